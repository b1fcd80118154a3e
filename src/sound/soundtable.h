// Sound tables: recorded combustion cycles in cells by rpm (rows) and engine load (columns),
// read from "SOUNDTABLE" files with their raw 16-bit sample files, the two built-in tables,
// and the run-long cache every bike shares.
#pragma once

#include <cstddef>
#include <cstdint>

enum {
    SOUNDTABLE_MAX_ROWS = 256,
    SOUNDTABLE_MAX_COLUMNS = 64,
    SOUNDTABLE_MAX_CELLS = 4096,
    SOUNDTABLE_MAX_REMAP = 4096,       // entries of one cell's remap list
    SOUNDTABLE_MAX_CYCLES = 65536,
    SOUNDTABLE_MAX_SAMPLES = 1 << 21,  // per sample file: 22.10 positions must not overflow
};

struct SoundCell {
    const float *data;       // sample data, -1 .. 1, shared with other cells and tables
    int count;               // samples, at least cycles
    int cycles;              // firing cycles the sample holds, >= 1
    const int *remap;        // cycle to play for firing c: remap[c % remap_count]; null for c
    int remap_count;
    float row_key;           // rpm
    float column_key;        // load 0 .. 1
};

struct SoundTable {
    const char *name;        // file or built-in name
    int rows, columns;
    float *row_keys;         // rising
    float *column_keys;      // rising
    SoundCell *cells;        // row major: cells[row * columns + column]
    int *remap_store;        // every cell's remap entries
};

// Where a table's sample files come from: the samples of a file (-1 .. 1) and their count,
// or null when the file cannot be read. The data must outlive the table.
struct SampleSource {
    const float *(*read)(void *context, const char *name, int *count);
    void *context;
};

// Reads a "SOUNDTABLE" text. Null when it is malformed, says why on the console for a bad
// remap list ("(%d, %d) Bad remap entry"), an unreadable or too short sample file
// ("(%d, %d) Error reading '%.512s'") or keys that do not rise.
SoundTable *soundtable_parse(const char *name, const char *text, size_t length,
                             const SampleSource *samples);
void soundtable_free(SoundTable *table);

// Raw signed 16-bit little-endian mono bytes as samples (value / 32768); at most
// SOUNDTABLE_MAX_SAMPLES. The caller frees the result; *count 0 gives null.
float *soundtable_samples_decode(const uint8_t *bytes, size_t length, int *count);

// The built-in "default_four_stroke" or "default_two_stroke"; null for another name.
const SoundTable *soundtable_builtin(const char *name);
// A built-in table by that name, else the table file of that data name, loaded once per run
// with its sample files (also cached by name); null when it cannot be loaded.
const SoundTable *soundtable_get(const char *name);
// Forgets every loaded table and sample file (tests; nothing may still use them).
void soundtable_cache_clear();
