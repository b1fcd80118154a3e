// Engine sound descriptions (".braap" files): which sound table a bike plays, its firings per
// revolution, the torque span mapped to engine load, the idle floor, per-firing rpm offsets
// and factors, and the exhaust pipe's comb-filter taps; the built-in defaults per engine
// class and the search for a bike's description file.
#pragma once

#include <cstddef>

struct SoundTable;

enum {
    BRAAP_LIST_MAX = 100,      // bias and scale entries
    PIPE_TAPS = 16,
    SOUND_RING = 32768,        // samples of output history, also the pipe's delay line
};

constexpr float SOUND_RATE_HZ = 44100.0f;
constexpr float SPEED_OF_SOUND_FT_S = 1140.63f;

struct EngineDescription {
    const SoundTable *table;
    float firings_per_rev;     // 0.5 four-stroke, 1 two-stroke
    float low_torque;          // lbf ft mapped to load 0
    float high_torque;         // lbf ft mapped to load 1
    float min_rpm;             // firing rpm is never below it
    float bias[BRAAP_LIST_MAX];    // rpm offsets, one per firing, cyclic
    int bias_count;
    float scale[BRAAP_LIST_MAX];   // rpm factors, one per firing, cyclic
    int scale_count;
    int tap_delay[PIPE_TAPS];  // samples back into the ring, 1 .. SOUND_RING - 1
    float tap_gain[PIPE_TAPS];
};

// The built-in description of an engine class: "50", a class ending in "f" (four-stroke) or
// any other (two-stroke).
void braap_default(const char *engine_class, EngineDescription *out);
// Sets taps first .. last (clamped to 0 .. 15) of a pipe of length ft, spread ft and total
// gain; the other taps keep theirs.
void braap_pipe(EngineDescription *d, float length, float spread, float gain, int first,
                int last);
// Applies one description line ("pipe ...", "minrpm ...", "soundtable NAME", ...); lines
// that match nothing, and numbers that are not finite, are ignored.
void braap_line(EngineDescription *d, const char *line);
// Applies every line of a description text.
void braap_text(EngineDescription *d, const char *text, size_t length);
// The class default file: "@default50.braap" ... or null for another class.
const char *braap_class_file(const char *engine_class);
// The class default, then the description file found from name (a bike texture or sound
// file name; null tries only the class file): ".braap" in place of the ending, then cut at
// each "-" from the end, then the class file. Returns the file read, or null for none.
const char *braap_load(EngineDescription *d, const char *name, const char *engine_class);
