// Engine sound descriptions: built-in class defaults, the line grammar, the exhaust pipe's
// taps and the search for a bike's ".braap" file.
#include "sound/braap.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/common.h"
#include "common/console.h"
#include "files/data.h"
#include "sound/soundtable.h"

namespace {

const char *skip_blanks(const char *p) {
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\v' || *p == '\f')
        p++;
    return p;
}

// The text after keyword when line starts with it and a blank or the end follows; else null.
const char *keyword(const char *line, const char *word) {
    size_t n = strlen(word);
    if (strncmp(line, word, n) != 0)
        return nullptr;
    char next = line[n];
    // A \v or \f right after the word does not count as a separator here, though skip_blanks skips
    // both.
    if (next && next != ' ' && next != '\t' && next != '\r' && next != '\n')
        return nullptr;
    return line + n;
}

// Up to max finite numbers; -1 when a number is not finite (the line is refused).
int numbers(const char *p, float *out, int max) {
    int n = 0;
    while (n < max) {
        char *end;
        // strtof skips leading blanks itself and stops at the first text that is not a number.
        // "inf" and "nan" do parse, so they reach the finiteness check.
        float v = strtof(p, &end);
        if (end == p)
            break;
        if (!std::isfinite(v))
            return -1;
        out[n++] = v;
        p = end;
    }
    return n;
}

int tap_delay(double d) {
    // The delay is the round trip of 2 * d ft at the speed of sound, in samples, truncated. A 5 ft
    // pipe gives 441000 / 1140.63 = 386.6, so 386.
    double samples = std::trunc(2.0 * d * double(SOUND_RATE_HZ) / double(SPEED_OF_SOUND_FT_S));
    // A pipe too long for the ring, or of no length, still reads the ring's past.
    if (!(samples >= 1))
        return 1;
    if (samples > SOUND_RING - 1)
        return SOUND_RING - 1;
    return int(samples);
}

void pipe_line(EngineDescription *d, const char *p) {
    // These defaults are the four-stroke pipe's for every class, so any trailing value left out
    // keeps them ("pipe 4" keeps spread 0.918 and gain -0.85).
    float v[3] = {5.0f, 0.918f, -0.85f};
    long taps[2] = {0, 15};
    int n = 0;
    for (; n < 3; n++) {
        char *end;
        float x = strtof(p, &end);
        if (end == p)
            break;
        // One non-finite number drops the whole line, and no tap changes.
        if (!std::isfinite(x))
            return;
        v[n] = x;
        p = end;
    }
    // Tap indexes are read only after all three numbers are given. They are clamped to ±1000 so
    // the int conversion cannot overflow, and braap_pipe then clamps them to 0 .. 15.
    for (int k = 0; n == 3 && k < 2; k++) {
        char *end;
        long x = strtol(p, &end, 10);
        if (end == p)
            break;
        taps[k] = x < -1000 ? -1000 : x > 1000 ? 1000 : x;
        p = end;
    }
    braap_pipe(d, v[0], v[1], v[2], int(taps[0]), int(taps[1]));
}

void list_line(const char *p, float *list, int *count, float empty) {
    int n = numbers(p, list == nullptr ? nullptr : list, BRAAP_LIST_MAX);
    if (n < 0)
        return;
    // An empty list becomes one neutral entry (bias 0, scale 1), so the count is never zero when
    // firing takes a firing number modulo it.
    if (n == 0) {
        list[0] = empty;
        n = 1;
    }
    *count = n;
}

}  // namespace

void braap_pipe(EngineDescription *d, float length, float spread, float gain, int first,
                int last) {
    int a = first < 0 ? 0 : first > PIPE_TAPS - 1 ? PIPE_TAPS - 1 : first;
    int b = last < 0 ? 0 : last > PIPE_TAPS - 1 ? PIPE_TAPS - 1 : last;
    // When last is below first, only tap first is set; "pipe 3 0.5 -0.6 2 1" sets tap 2 alone.
    if (b < a)
        b = a;
    int n = b - a + 1;
    double l = length, s = spread;
    // The taps shorten the distance in steps that grow with u. For the four-stroke pipe (5 ft,
    // spread 0.918, 16 taps), tap 15 is 5 - 30 * 0.918 / 16 = 3.28 ft, a delay of 253 samples.
    double reach = l < s ? l : s;
    for (int k = a; k <= b; k++) {
        double u = k - a;
        // A single tap takes the whole length, which also keeps b - a out of the divisor when it
        // is 0.
        double dist = n == 1 ? l : l - (u + u * u / double(b - a)) * reach / n;
        d->tap_delay[k] = tap_delay(dist);
        // The total gain is shared evenly, so -0.85 over 16 taps is -0.053 a tap; a gain that is
        // not finite silences the taps.
        d->tap_gain[k] = std::isfinite(gain) ? gain / float(n) : 0.0f;
    }
}

void braap_default(const char *engine_class, EngineDescription *d) {
    // Zeroing first clears every field the class defaults do not set.
    memset(d, 0, sizeof *d);
    const char *c = engine_class ? engine_class : "";
    size_t len = strlen(c);
    // A class counts as four-stroke when its last character is 'f'. Exactly "50" only lowers
    // high_torque, and any other name is two-stroke.
    int four = len > 0 && c[len - 1] == 'f';
    int fifty = !strcmp(c, "50");
    d->table = soundtable_builtin(four ? "default_four_stroke" : "default_two_stroke");
    d->firings_per_rev = four ? 0.5f : 1.0f;
    d->low_torque = four ? -2.5f : -3.5f;
    d->high_torque = four ? 2.5f : fifty ? 1.5f : 3.5f;
    d->min_rpm = 1000;
    d->bias[0] = 0;
    d->bias_count = 1;
    d->scale[0] = 1;
    d->scale_count = 1;
    if (four)
        braap_pipe(d, 5, 0.918f, -0.85f, 0, 15);
    else
        braap_pipe(d, 1.75f, 0.3f, -0.75f, 0, 15);
}

void braap_line(EngineDescription *d, const char *raw) {
    char line[1024];
    // Copying into a 1024-byte buffer truncates longer lines to 1023 characters; a '#' cuts off
    // the rest as a comment.
    snprintf(line, sizeof line, "%s", raw);
    if (char *hash = strchr(line, '#'))
        *hash = 0;
    const char *p = skip_blanks(line);
    const char *rest;
    float v;
    if ((rest = keyword(p, "pipe"))) {
        pipe_line(d, rest);
    } else if ((rest = keyword(p, "minrpm"))) {
        if (numbers(rest, &v, 1) == 1)
            d->min_rpm = v;
    } else if ((rest = keyword(p, "lowtorque"))) {
        if (numbers(rest, &v, 1) == 1)
            d->low_torque = v;
    } else if ((rest = keyword(p, "hightorque"))) {
        if (numbers(rest, &v, 1) == 1)
            d->high_torque = v;
    } else if ((rest = keyword(p, "bias"))) {
        list_line(rest, d->bias, &d->bias_count, 0.0f);
    } else if ((rest = keyword(p, "scale"))) {
        list_line(rest, d->scale, &d->scale_count, 1.0f);
    } else if ((rest = keyword(p, "soundtable"))) {
        std::string name = skip_blanks(rest);
        while (!name.empty() && strchr(" \t\r\n\v\f", name.back()))
            name.pop_back();
        // An empty or unknown name keeps the current table and logs the name, cut to 512
        // characters.
        const SoundTable *t = name.empty() ? nullptr : soundtable_get(name.c_str());
        if (t)
            d->table = t;
        else
            console_printf("Error reading '%.512s'", name.c_str());
    }
}

void braap_text(EngineDescription *d, const char *text, size_t length) {
    size_t at = 0;
    while (at < length) {
        size_t end = at;
        // A piece ends at a newline or after 1023 characters, so it fits braap_line's buffer; the
        // rest of a longer line is read as a new line.
        while (end < length && text[end] != '\n' && end - at < 1023)
            end++;
        std::string line(text + at, end - at);
        braap_line(d, line.c_str());
        at = end < length && text[end] == '\n' ? end + 1 : end;
    }
}

const char *braap_class_file(const char *engine_class) {
    // The class must match exactly, and the name is interned, so the pointer returned outlives
    // this call.
    static const char *const CLASSES[] = {"50", "125", "250f", "250", "450f"};
    for (const char *c : CLASSES) {
        if (engine_class && !strcmp(engine_class, c)) {
            std::string name = std::string("@default") + c + ".braap";
            return intern_string(name.c_str());
        }
    }
    return nullptr;
}

namespace {

int braap_file(EngineDescription *d, const std::string &name) {
    DataStream *s = data_open(name.c_str(), "rb");
    // Success means the file opened, even if no line matched, so the search stops at the first
    // file found.
    if (!s)
        return 0;
    char line[1024];
    while (data_gets(s, line, int(sizeof line)))
        braap_line(d, line);
    data_close(s);
    return 1;
}

}  // namespace

const char *braap_load(EngineDescription *d, const char *name, const char *engine_class) {
    // The defaults come first, so a file overrides them line by line, and a failed search leaves
    // them in place.
    braap_default(engine_class, d);
    if (name && *name) {
        std::string stem = name;
        size_t slash = stem.find_last_of('/');
        size_t base = slash == std::string::npos ? 0 : slash + 1;
        size_t dot = stem.find_last_of('.');
        // A dot counts only inside the last path part, so "@dir-x/file.png" never cuts at the
        // directory's dash or dot.
        if (dot != std::string::npos && dot >= base) {
            stem.erase(dot);
            if (braap_file(d, stem + ".braap"))
                return intern_string((stem + ".braap").c_str());
        }
        // Dashes are cut one at a time from the end: "@a-b-c-d.png" tries "@a-b-c-d", "@a-b-c" and
        // then "@a-b", each with ".braap".
        for (;;) {
            size_t dash = stem.find_last_of('-');
            if (dash == std::string::npos || dash < base)
                break;
            stem.erase(dash);
            if (braap_file(d, stem + ".braap"))
                return intern_string((stem + ".braap").c_str());
        }
    }
    // The class file is tried only when no name-based file was found.
    const char *file = braap_class_file(engine_class);
    if (file && braap_file(d, file))
        return file;
    return nullptr;
}
