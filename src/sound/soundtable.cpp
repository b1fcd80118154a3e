// Sound table files, their sample files, the built-in tables and the run-long cache.
#include "sound/soundtable.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/common.h"
#include "common/console.h"
#include "files/data.h"

namespace {

// Whitespace-separated words of a text, the way the table's fields are laid out.
struct Words {
    // A reference, not a copy, so a Words must not outlive the string it reads; soundtable_parse
    // gives it a local copy for that reason.
    const std::string &text;
    // Offset of the next unread character; it only moves forward.
    size_t at;
    // The next word, or "" at the end.
    std::string next() {
        // strchr also matches the terminating NUL, so the text[at] test is what keeps an embedded
        // NUL byte from counting as whitespace. A NUL stops both loops, so from that point every
        // call returns "" without advancing, and parsing ends there.
        while (at < text.size() && strchr(" \t\r\n\v\f", text[at]) && text[at])
            at++;
        size_t start = at;
        while (at < text.size() && !strchr(" \t\r\n\v\f", text[at]) && text[at])
            at++;
        return text.substr(start, at - start);
    }
    // Reads one decimal word into *out and returns 1. It returns 0 and leaves *out alone when
    // there is no word, when characters trail the digits ("12x"), on overflow (errno), or when the
    // value falls outside ±2147483647, so int() on the result is always exact.
    int integer(long *out) {
        std::string w = next();
        if (w.empty())
            return 0;
        char *end;
        errno = 0;
        long v = strtol(w.c_str(), &end, 10);
        if (*end || errno || v < -2147483647L || v > 2147483647L)
            return 0;
        *out = v;
        return 1;
    }
    // strtof accepts "nan" and "inf", and it turns "1e50" into infinity. The isfinite check
    // rejects all three, along with trailing characters.
    int number(float *out) {
        std::string w = next();
        if (w.empty())
            return 0;
        char *end;
        float v = strtof(w.c_str(), &end);
        if (*end || !std::isfinite(v))
            return 0;
        *out = v;
        return 1;
    }
};

// Returns 1 when all count keys are read and each one is strictly above the one before it. It
// returns 0 when a word is missing or is not a number, and -1 for equal or falling keys: "500 500"
// and "900 500" both give -1. Keys read before a failure stay written in keys.
int keys_read(Words *words, int count, float *keys) {
    for (int i = 0; i < count; i++) {
        if (!words->number(&keys[i]))
            return 0;
        if (i > 0 && !(keys[i] > keys[i - 1]))
            return -1;   // equal or falling keys would divide by zero in the blend
    }
    return 1;
}

// Every array is zeroed, so remap, remap_store, the cell data and the row keys start null or 0.
// This lets soundtable_free release a partly filled table. rows * columns is computed in int;
// callers keep it within SOUNDTABLE_MAX_CELLS.
SoundTable *table_alloc(const char *name, int rows, int columns) {
    SoundTable *t = static_cast<SoundTable *>(xcalloc(1, sizeof(SoundTable)));
    t->name = intern_string(name);
    t->rows = rows;
    t->columns = columns;
    t->row_keys = static_cast<float *>(xcalloc(size_t(rows), sizeof(float)));
    t->column_keys = static_cast<float *>(xcalloc(size_t(columns), sizeof(float)));
    t->cells = static_cast<SoundCell *>(xcalloc(size_t(rows * columns), sizeof(SoundCell)));
    return t;
}

// ---- Built-in tables ----

struct Builtin {
    const char *name;
    SoundTable *table;
    // The cells of a built-in table point into this array, so their data lives as long as the
    // program and is never freed.
    float wave[2][1024];
};
// The index is the which passed to builtin_wave: 0 is the four-stroke and 1 is the two-stroke. A
// table is built the first time it is asked for.
Builtin g_builtin[2] = {{"default_four_stroke", nullptr, {}}, {"default_two_stroke", nullptr, {}}};

// x runs from 0 to 1. Over the first quarter, sin(16πx) makes two cycles and sin(8πx) makes one,
// and both fade linearly to 0 at x = 0.25 through (1 - 4x). The two-stroke is silent after that
// point.
float builtin_wave(int which, float x) {
    const float pi = 3.14159265f;
    if (which == 0) {
        float s = (std::fabs(std::sin(3 * pi * x + 0.5246f)) - 0.5f) * 0.5f;
        if (x < 0.25f)
            s += std::sin(16 * pi * x) * (1 - 4 * x);
        return s;
    }
    return x < 0.25f ? std::sin(8 * pi * x) * (1 - 4 * x) : 0.0f;
}

// The table has one row at key 0 and two columns at loads 0 and 1. Each cell holds one 1024-sample
// cycle with no remap list, and column 0 plays at a quarter of the level. Sample i is taken at x =
// i / 1023, so the last sample lands exactly on x = 1.
void builtin_make(Builtin *b, int which) {
    SoundTable *t = table_alloc(b->name, 1, 2);
    t->row_keys[0] = 0;
    t->column_keys[0] = 0;
    t->column_keys[1] = 1;
    for (int c = 0; c < 2; c++) {
        for (int i = 0; i < 1024; i++)
            b->wave[c][i] = builtin_wave(which, float(i) / 1023.0f) * (c == 0 ? 0.25f : 1.0f);
        SoundCell *cell = &t->cells[c];
        cell->data = b->wave[c];
        cell->count = 1024;
        cell->cycles = 1;
        cell->column_key = t->column_keys[c];
    }
    b->table = t;
}

// ---- The cache ----

struct SampleFile {
    // Owned by the cache and freed in soundtable_cache_clear. It is null with count 0 for a file
    // that decodes to no samples.
    float *data;
    int count;
};

// Both maps are keyed by data name. Cached tables point into the sample data, so the two maps are
// only cleared together.
struct Cache {
    std::map<std::string, SoundTable *> tables;
    std::map<std::string, SampleFile> samples;
};
Cache *g_cache;

// Created on first use. After soundtable_cache_clear, the next call creates a fresh cache.
Cache *cache() {
    if (!g_cache)
        g_cache = new Cache();
    return g_cache;
}

// *ok is 1 whenever the file opens, even if it is empty. Reading stops once more than 2 * 2097152
// + 2 bytes are held, so a huge file is never loaded in full; decoding cuts it to
// SOUNDTABLE_MAX_SAMPLES anyway.
std::string file_bytes(const char *name, int *ok) {
    std::string bytes;
    DataStream *s = data_open(name, "rb");
    *ok = s != nullptr;
    if (!s)
        return bytes;
    char buffer[65536];
    int n;
    while ((n = data_read(s, buffer, int(sizeof buffer))) > 0) {
        bytes.append(buffer, size_t(n));
        if (bytes.size() > size_t(SOUNDTABLE_MAX_SAMPLES) * 2 + 2)
            break;   // longer files are cut anyway
    }
    data_close(s);
    return bytes;
}

// The context is unused, since the cache is global. A file that opens is cached even when it
// decodes to null, and soundtable_parse then rejects it. A file that fails to open is not cached,
// so it is tried again on each request.
const float *sample_file_read(void *, const char *name, int *count) {
    auto found = cache()->samples.find(name);
    if (found != cache()->samples.end()) {
        *count = found->second.count;
        return found->second.data;
    }
    int ok;
    std::string bytes = file_bytes(name, &ok);
    if (!ok)
        return nullptr;
    SampleFile f;
    f.data = soundtable_samples_decode(reinterpret_cast<const uint8_t *>(bytes.data()),
                                       bytes.size(), &f.count);
    cache()->samples[name] = f;
    *count = f.count;
    return f.data;
}

}  // namespace

float *soundtable_samples_decode(const uint8_t *bytes, size_t length, int *count) {
    // An odd trailing byte is dropped: the one-byte file "x" gives n = 0, a null result and count
    // 0.
    size_t n = length / 2;
    if (n > size_t(SOUNDTABLE_MAX_SAMPLES))
        n = SOUNDTABLE_MAX_SAMPLES;
    *count = int(n);
    if (n == 0)
        return nullptr;
    float *data = static_cast<float *>(xmalloc(n * sizeof(float)));
    for (size_t i = 0; i < n; i++)
        data[i] = float(int16_t(uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8))) / 32768.0f;
    return data;
}

SoundTable *soundtable_parse(const char *name, const char *text, size_t length,
                             const SampleSource *samples) {
    // The input need not end in a NUL, and Words keeps a reference, so the text is copied into a
    // string that lives as long as the parse.
    std::string copy(text, length);
    Words words = {copy, 0};
    long rows, columns;
    // The header word is case-sensitive. "soundtable" fails with no console message.
    if (words.next() != "SOUNDTABLE" || !words.integer(&rows) || !words.integer(&columns))
        return nullptr;
    // The row and column limits are tested before the product, so rows * columns never overflows.
    // The product limit still matters: 256 × 64 is 16384, above the 4096-cell limit. A count of 0
    // is also reported as "too large".
    if (rows < 1 || columns < 1 || rows > SOUNDTABLE_MAX_ROWS ||
        columns > SOUNDTABLE_MAX_COLUMNS || rows * columns > SOUNDTABLE_MAX_CELLS) {
        console_printf("Sound table too large: %ld x %ld", rows, columns);
        return nullptr;
    }
    SoundTable *t = table_alloc(name, int(rows), int(columns));
    std::vector<int> remap;
    // Each finished cell appends two values to starts: its offset into remap, then its entry
    // count. Cell i therefore reads starts[2i] and starts[2i+1].
    std::vector<int> starts;   // per cell: first remap entry, then count
    int ok = keys_read(&words, t->rows, t->row_keys);
    if (ok > 0)
        ok = keys_read(&words, t->columns, t->column_keys);
    // Only falling or equal keys are reported. A missing or non-numeric key (ok == 0) fails
    // silently.
    if (ok < 0)
        console_printf("Sound table keys must rise: '%.512s'", name);
    // Each cell, in row-major order, is written as remap integers closed by -1, then a cycle
    // count, then a sample file name.
    for (int r = 0; ok > 0 && r < t->rows; r++) {
        for (int c = 0; ok > 0 && c < t->columns; c++) {
            SoundCell *cell = &t->cells[r * t->columns + c];
            cell->row_key = t->row_keys[r];
            cell->column_key = t->column_keys[c];
            size_t first = remap.size();
            long entry;
            for (;;) {
                if (!words.integer(&entry) || entry < -1 ||
                    remap.size() - first >= size_t(SOUNDTABLE_MAX_REMAP)) {
                    console_printf("(%d, %d) Bad remap entry", r, c);
                    ok = 0;
                    break;
                }
                if (entry == -1)
                    break;
                remap.push_back(int(entry));
            }
            if (!ok)
                break;
            float cycles;
            std::string file;
            // The cycle count may be fractional, and the file name must be present and at most
            // 1023 characters. Failures here print nothing.
            if (!words.number(&cycles) || (file = words.next()).empty() || file.size() > 1023) {
                ok = 0;
                break;
            }
            int count = 0;
            const float *data = samples->read(samples->context, file.c_str(), &count);
            // !(cycles >= 1) rejects 0 and negatives. The sample count is compared with the
            // truncated cycle count: 5 cycles over a 4-sample file fails, while 1 cycle over the
            // same file passes.
            if (!(cycles >= 1) || cycles > float(SOUNDTABLE_MAX_CYCLES) || !data || count < int(cycles)) {
                // No cycles, or fewer samples than cycles: playback would leave the data.
                console_printf("(%d, %d) Error reading '%.512s'", r, c, file.c_str());
                ok = 0;
                break;
            }
            cell->data = data;
            cell->count = count;
            // Truncates, so 2.7 cycles becomes 2.
            cell->cycles = int(cycles);
            for (size_t k = first; k < remap.size(); k++)
                remap[k] %= cell->cycles;
            starts.push_back(int(first));
            starts.push_back(int(remap.size() - first));
        }
    }
    // Sample data belongs to the source, not the table, so a failed table frees only its own
    // arrays.
    if (ok <= 0) {
        soundtable_free(t);
        return nullptr;
    }
    // Entries are copied into one block only after every cell is parsed, because the vector may
    // reallocate while it grows; pointers into it taken earlier could go stale.
    if (!remap.empty()) {
        t->remap_store = static_cast<int *>(xmalloc(remap.size() * sizeof(int)));
        memcpy(t->remap_store, remap.data(), remap.size() * sizeof(int));
    }
    for (int i = 0; i < t->rows * t->columns; i++) {
        t->cells[i].remap_count = starts[size_t(2 * i + 1)];
        // Cells with an empty list get a null remap rather than a pointer into remap_store.
        t->cells[i].remap = t->cells[i].remap_count ? t->remap_store + starts[size_t(2 * i)] : nullptr;
    }
    return t;
}

// Cell data belongs to the sample source, and the name comes from intern_string, so neither is
// freed here.
void soundtable_free(SoundTable *t) {
    if (!t)
        return;
    free(t->row_keys);
    free(t->column_keys);
    free(t->cells);
    free(t->remap_store);
    free(t);
}

// Built-in tables live outside the cache, so soundtable_cache_clear leaves them alone.
const SoundTable *soundtable_builtin(const char *name) {
    for (int i = 0; i < 2; i++) {
        if (!strcmp(name, g_builtin[i].name)) {
            if (!g_builtin[i].table)
                builtin_make(&g_builtin[i], i);
            return g_builtin[i].table;
        }
    }
    return nullptr;
}

const SoundTable *soundtable_get(const char *name) {
    // Built-in names are checked first, so a data file with a built-in's name is never read.
    if (const SoundTable *b = soundtable_builtin(name))
        return b;
    auto found = cache()->tables.find(name);
    if (found != cache()->tables.end())
        return found->second;
    int ok;
    std::string text = file_bytes(name, &ok);
    if (!ok)
        return nullptr;
    // The context is null because sample_file_read works from the global cache.
    SampleSource source = {sample_file_read, nullptr};
    SoundTable *t = soundtable_parse(name, text.data(), text.size(), &source);
    // A table that fails to parse is not cached, so a later call reads the file again.
    if (t)
        cache()->tables[name] = t;
    return t;
}

// Every pointer handed out by soundtable_get or sample_file_read for a loaded file dangles after
// this call. Built-in tables are not affected.
void soundtable_cache_clear() {
    if (!g_cache)
        return;
    for (auto &t : g_cache->tables)
        soundtable_free(t.second);
    for (auto &s : g_cache->samples)
        free(s.second.data);
    delete g_cache;
    g_cache = nullptr;
}
