// The typeface's metrics: the reader of the metrics file (hostile input: every number is
// checked against its bounds and every rectangle against the atlas), strike choice, kerning
// lookup, measuring, and the colour escape sequences of console lines.
#include "ui/font.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/common.h"
#include "common/console.h"
#include "files/data.h"

namespace {

// Holds the one typeface the game draws with: font_load replaces it, while font_current and
// text_width read it.
struct FontState {
    Font *font;   // the game's typeface, or null when none could be read
};
// Zero-initialised as a namespace-scope object, so the pointer is null until a font_load succeeds,
// and text_width gives 0 until then.
FontState g_font;

// A cursor over the metrics text, one line at a time.
struct Reader {
    // at .. end is the unread rest of the whole text; each line taken moves at past its newline.
    const char *at, *end;
    // Counts every physical line taken, blank and comment lines included, so the message in
    // font_parse names the file's real line.
    int line;              // 1-based number of the line last taken
    const char *line_at;   // the current line's unread rest
    const char *line_end;
    // fail keeps only the first fault, so the message reports where reading first went wrong.
    const char *fault;     // first fault found, or null
};

// Moves to the next line that is neither empty nor a '#' comment; 0 at the end.
bool reader_next_line(Reader *r)
{
    while (r->at < r->end) {
        const char *start = r->at;
        const char *stop = (const char *)memchr(start, '\n', r->end - start);
        if (!stop)
            stop = r->end;
        // With no newline left, at becomes end, so the last line is still read and the next call
        // returns false.
        r->at = stop < r->end ? stop + 1 : stop;
        r->line++;
        const char *p = start;
        // A line holding only blanks or a lone '\r' counts as empty; a '#' after leading blanks
        // makes a comment.
        while (p < stop && (*p == ' ' || *p == '\t' || *p == '\r'))
            p++;
        if (p == stop || *p == '#')
            continue;
        r->line_at = p;
        r->line_end = stop;
        return true;
    }
    return false;
}

// The next word of the current line must be exactly word.
bool reader_word(Reader *r, const char *word)
{
    // The word must end at a blank or at the line's end, so "strike" does not match "strikes 12".
    while (r->line_at < r->line_end && (*r->line_at == ' ' || *r->line_at == '\t'))
        r->line_at++;
    size_t n = strlen(word);
    if ((size_t)(r->line_end - r->line_at) < n || memcmp(r->line_at, word, n) ||
        (r->line_at + n < r->line_end && r->line_at[n] != ' ' && r->line_at[n] != '\t'))
        return false;
    r->line_at += n;
    return true;
}

// The next number of the current line within lo .. hi.
bool reader_int(Reader *r, int lo, int hi, int *out)
{
    // An optional '-' and then at least one digit are required, so "-" alone or "x" fails; the
    // cursor moves only on success.
    const char *p = r->line_at;
    while (p < r->line_end && (*p == ' ' || *p == '\t'))
        p++;
    bool negative = p < r->line_end && *p == '-';
    if (negative)
        p++;
    if (p >= r->line_end || *p < '0' || *p > '9')
        return false;
    long value = 0;
    while (p < r->line_end && *p >= '0' && *p <= '9') {
        value = value * 10 + (*p++ - '0');
        // The magnitude is refused once it passes a billion, before the range check.
        if (value > 1000000000L)
            return false;
    }
    // The number must end at a blank, a '\r' or the line's end, so "12x" is refused rather than
    // read as 12.
    if (p < r->line_end && *p != ' ' && *p != '\t' && *p != '\r')
        return false;
    if (negative)
        value = -value;
    if (value < lo || value > hi)
        return false;
    r->line_at = p;
    *out = (int)value;
    return true;
}

// Nothing but blanks may follow the last number of a line.
bool reader_line_done(const Reader *r)
{
    for (const char *p = r->line_at; p < r->line_end; p++)
        if (*p != ' ' && *p != '\t' && *p != '\r')
            return false;
    return true;
}

// Returns false so callers can write return fail(...).
bool fail(Reader *r, const char *what)
{
    if (!r->fault)
        r->fault = what;
    return false;
}

// Reads one strike line, then exactly its announced glyph lines and kerning lines. previous_size
// forces sizes to rise strictly, which font_strike relies on to resolve ties towards the smaller
// size.
bool strike_read(Reader *r, const Font *font, int previous_size, FontStrike *s)
{
    int glyphs, kerns;
    if (!reader_next_line(r) || !reader_word(r, "strike"))
        return fail(r, "expected a strike");
    // The strike line's fields, in order: size, ascent, descent, line height, glyph count, kerning
    // count; nothing else may follow them.
    if (!reader_int(r, 1, FONT_MAX_SIZE, &s->size) || !reader_int(r, 0, 2 * FONT_MAX_SIZE, &s->ascent) ||
        !reader_int(r, 0, 2 * FONT_MAX_SIZE, &s->descent) ||
        !reader_int(r, 1, 4 * FONT_MAX_SIZE, &s->line_height) || !reader_int(r, 0, 256, &glyphs) ||
        !reader_int(r, 0, FONT_MAX_KERNING, &kerns) || !reader_line_done(r))
        return fail(r, "bad strike line");
    if (s->size <= previous_size)
        return fail(r, "strikes out of order");
    for (int i = 0; i < glyphs; i++) {
        int v[8];
        if (!reader_next_line(r) || !reader_word(r, "g"))
            return fail(r, "expected a glyph");
        // v[0] is the character code that indexes glyphs, v[1] .. v[4] a rectangle in the atlas,
        // and the rest are bounded by FONT_MAX_SIZE.
        if (!reader_int(r, 0, 255, &v[0]) || !reader_int(r, 0, font->atlas_width, &v[1]) ||
            !reader_int(r, 0, font->atlas_height, &v[2]) ||
            !reader_int(r, 0, 4 * FONT_MAX_SIZE, &v[3]) ||
            !reader_int(r, 0, 4 * FONT_MAX_SIZE, &v[4]) ||
            !reader_int(r, -4 * FONT_MAX_SIZE, 4 * FONT_MAX_SIZE, &v[5]) ||
            !reader_int(r, -4 * FONT_MAX_SIZE, 4 * FONT_MAX_SIZE, &v[6]) ||
            !reader_int(r, 0, 4 * FONT_MAX_SIZE, &v[7]) || !reader_line_done(r))
            return fail(r, "bad glyph line");
        // Each field alone fits the atlas, but their sum might not: for a 256-wide atlas, x 250
        // with width 10 reaches 260 and is refused.
        if (v[1] + v[3] > font->atlas_width || v[2] + v[4] > font->atlas_height)
            return fail(r, "glyph outside the atlas");
        FontGlyph &g = s->glyphs[v[0]];
        // present is clear for every glyph of a fresh strike because font_parse zeroes the strikes
        // with xcalloc.
        if (g.present)
            return fail(r, "glyph given twice");
        g = FontGlyph{(int16_t)v[1], (int16_t)v[2], (int16_t)v[3], (int16_t)v[4],
                      (int16_t)v[5], (int16_t)v[6], (int16_t)v[7], 1};
    }
    // Allocated before the kerning lines are read; if one is bad, font_free still releases these
    // arrays through the strike. With no pairs, the pointers stay null.
    if (kerns) {
        s->kerning_pairs = (uint16_t *)xmalloc(sizeof(uint16_t) * kerns);
        s->kerning_amounts = (int8_t *)xmalloc(kerns);
    }
    s->kerning_count = kerns;
    std::vector<int> order(kerns);
    for (int i = 0; i < kerns; i++) {
        int left, right, amount;
        if (!reader_next_line(r) || !reader_word(r, "k"))
            return fail(r, "expected a kerning pair");
        if (!reader_int(r, 0, 255, &left) || !reader_int(r, 0, 255, &right) ||
            !reader_int(r, -127, 127, &amount) || !reader_line_done(r))
            return fail(r, "bad kerning line");
        // The left code goes in the high byte: 'A' (65) before 'V' (86) packs as 0x4156, so
        // sorting the keys orders by left code, then right.
        s->kerning_pairs[i] = (uint16_t)(left << 8 | right);
        s->kerning_amounts[i] = (int8_t)amount;
        order[i] = i;
    }
    // Sorted for the lookup; the file need not be.
    std::sort(order.begin(), order.end(),
              [s](int a, int b) { return s->kerning_pairs[a] < s->kerning_pairs[b]; });
    std::vector<uint16_t> pairs(kerns);
    std::vector<int8_t> amounts(kerns);
    for (int i = 0; i < kerns; i++) {
        pairs[i] = s->kerning_pairs[order[i]];
        amounts[i] = s->kerning_amounts[order[i]];
        // After sorting, equal keys lie side by side, so one comparison with the neighbour finds
        // any repeated pair.
        if (i && pairs[i] == pairs[i - 1])
            return fail(r, "kerning pair given twice");
    }
    std::copy(pairs.begin(), pairs.end(), s->kerning_pairs);
    std::copy(amounts.begin(), amounts.end(), s->kerning_amounts);
    return true;
}

}  // namespace

Font *font_parse(const char *name, const char *bytes, int length)
{
    Reader r = {bytes, bytes + std::max(0, length), 0, nullptr, nullptr, nullptr};
    // Zeroed, so font_free can release a font that failed at any point, even before strikes exist.
    Font *font = (Font *)xcalloc(1, sizeof(Font));
    bool ok = false;
    if (!reader_next_line(&r) || !reader_word(&r, "font") ||
        !reader_int(&r, 1, FONT_MAX_ATLAS_SIDE, &font->atlas_width) ||
        !reader_int(&r, 1, FONT_MAX_ATLAS_SIDE, &font->atlas_height) ||
        !reader_int(&r, 1, FONT_MAX_STRIKES, &font->strike_count) || !reader_line_done(&r)) {
        fail(&r, "bad font line");
    } else {
        font->strikes = (FontStrike *)xcalloc(font->strike_count, sizeof(FontStrike));
        ok = true;
        for (int i = 0; ok && i < font->strike_count; i++)
            ok = strike_read(&r, font, i ? font->strikes[i - 1].size : 0, &font->strikes[i]);
        // Any line left after the announced strikes, other than blank or comment lines, makes the
        // whole font fail.
        if (ok && reader_next_line(&r))
            ok = fail(&r, "more than the strikes it announces");
    }
    if (!ok) {
        console_printf("Can't read font \"%.900s\": line %d: %s", name, r.line, r.fault);
        font_free(font);
        return nullptr;
    }
    return font;
}

Font *font_read(const char *name)
{
    DataStream *stream = data_open(name, "rb");
    if (!stream) {
        console_printf("Can't open font \"%.900s\"", name);
        return nullptr;
    }
    std::string bytes;
    char chunk[65536];
    int n;
    // The cap is checked before each append, so at most one chunk beyond it is kept, and an
    // oversized file is refused below rather than cut short.
    while ((n = data_read(stream, chunk, sizeof chunk)) > 0 &&
           bytes.size() <= (size_t)FONT_MAX_FILE_BYTES)
        bytes.append(chunk, n);
    data_close(stream);
    if (bytes.size() > (size_t)FONT_MAX_FILE_BYTES) {
        console_printf("Can't read font \"%.900s\": larger than %d bytes", name,
                       FONT_MAX_FILE_BYTES);
        return nullptr;
    }
    return font_parse(name, bytes.data(), (int)bytes.size());
}

void font_free(Font *font)
{
    if (!font)
        return;
    // strikes stays null when the font line failed, though strike_count may already have been
    // read.
    for (int i = 0; font->strikes && i < font->strike_count; i++) {
        free(font->strikes[i].kerning_pairs);
        free(font->strikes[i].kerning_amounts);
    }
    free(font->strikes);
    free(font);
}

// Picks the strike whose size is nearest; with strikes 12, 16 and 24 and height 20, 16 and 24 are
// both 4 away and the earlier, 16, wins because only a strictly nearer size replaces best.
const FontStrike *font_strike(const Font *font, int height)
{
    if (!font || font->strike_count < 1)
        return nullptr;
    const FontStrike *best = &font->strikes[0];
    for (int i = 1; i < font->strike_count; i++)
        if (abs(font->strikes[i].size - height) < abs(best->size - height))
            best = &font->strikes[i];
    return best;
}

int font_kerning(const FontStrike *strike, int left, int right)
{
    if (!strike || !strike->kerning_count)
        return 0;
    // The same packing as in strike_read, so lower_bound over the sorted keys finds the pair or
    // returns 0 for it.
    uint16_t key = (uint16_t)((left & 255) << 8 | (right & 255));
    const uint16_t *begin = strike->kerning_pairs, *end = begin + strike->kerning_count;
    const uint16_t *at = std::lower_bound(begin, end, key);
    return at != end && *at == key ? strike->kerning_amounts[at - begin] : 0;
}

int font_text_width(const Font *font, const char *text, int height)
{
    const FontStrike *strike = font_strike(font, height);
    if (!strike || !text)
        return 0;
    int width = 0, previous = -1;
    // Escape sequences add no width and keep previous, so kerning still applies across a colour
    // change. A missing glyph adds nothing and breaks kerning: "AV" with advances 10 and 11 and a
    // kerning of -2 measures 19.
    for (const char *t = text; *t;) {
        if (*t == 27) {
            t += font_escape_length(t);
            continue;
        }
        int code = (unsigned char)*t++;
        const FontGlyph &g = strike->glyphs[code];
        if (!g.present) {
            previous = -1;
            continue;
        }
        if (previous >= 0)
            width += font_kerning(strike, previous, code);
        width += g.advance;
        previous = code;
    }
    return width;
}

int font_escape_length(const char *text)
{
    if (!text || text[0] != 27)
        return 0;
    // An ESC not followed by '[' is one byte long.
    if (text[1] != '[')
        return 1;
    int n = 2;
    // Runs to the first byte from 64 to 126, which belongs to the sequence: "\x1b[31m" is 5 long.
    // An unterminated sequence stops at the string's end.
    while (text[n] && !(text[n] >= 64 && text[n] <= 126))
        n++;
    return text[n] ? n + 1 : n;
}

int font_escape_color(const char *text, int length, float rgb[3])
{
    static const float COLORS[16][3] = {
        {0, 0, 0},          {0.8f, 0, 0},    {0, 0.8f, 0},    {0.8f, 0.8f, 0},
        {0.2f, 0.3f, 0.9f}, {0.8f, 0, 0.8f}, {0, 0.8f, 0.8f}, {0.85f, 0.85f, 0.85f},
        {0.5f, 0.5f, 0.5f}, {1, 0.3f, 0.3f}, {0.3f, 1, 0.3f}, {1, 1, 0.3f},
        {0.4f, 0.5f, 1},    {1, 0.4f, 1},    {0.4f, 1, 1},    {1, 1, 1},
    };
    // Only a whole sequence ending in 'm' counts; any other byte in its parameters gives 0.
    if (length < 3 || text[0] != 27 || text[1] != '[' || text[length - 1] != 'm')
        return 0;
    int result = 0, value = 0;
    bool digits = false;
    for (int i = 2; i < length; i++) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            // Clamped at 1000, so a long run of digits cannot overflow and simply matches no
            // colour.
            value = std::min(value * 10 + (c - '0'), 1000);
            digits = true;
            continue;
        }
        if (c != ';' && c != 'm')
            return 0;
        // An empty or 0 parameter gives 2. 30 .. 37 map to 0 .. 7 and 90 .. 97 to 8 .. 15; other
        // values are ignored. The last parameter that matches decides: "\x1b[0;91m" gives 1 with
        // (1, 0.3, 0.3).
        if (!digits || value == 0) {
            result = 2;
        } else if ((value >= 30 && value <= 37) || (value >= 90 && value <= 97)) {
            int index = value >= 90 ? value - 90 + 8 : value - 30;
            std::copy(COLORS[index], COLORS[index] + 3, rgb);
            result = 1;
        }
        value = 0;
        digits = false;
    }
    return result;
}

int font_load(const char *name)
{
    // The old font is freed first; if reading fails, g_font stays null and 0 is returned.
    font_free(g_font.font);
    g_font.font = font_read(name);
    return g_font.font != nullptr;
}

const Font *font_current() { return g_font.font; }

int text_width(const char *text, int height) { return font_text_width(g_font.font, text, height); }
