// One bike's engine voice: every firing plays a recorded combustion cycle blended from the
// four sound-table cells around the firing rpm and the engine load, through a comb-filter
// exhaust pipe, synthesised at 44100 Hz about 0.1 s ahead of playback into a looping 8-bit
// mixer voice whose rate, volume and pan follow Doppler, distance and direction.
#pragma once

#include <cstdint>

#include "common/vec.h"
#include "sound/braap.h"

struct Mixer;
struct Voice;

enum {
    ENGINE_SLOTS = 4,
    ENGINE_AHEAD = 37178,          // the ring stays this far, less a ring, ahead of playback
    ENGINE_MAX_UPDATE = 8820,      // samples synthesised at most per update
    ENGINE_START_WRITE = 11025,
};

constexpr float ENGINE_MAX_FIRING_HZ = 2205.0f;   // 20 samples a firing; keeps the phase sane
constexpr float ENGINE_MIN_FIRING_HZ = 5.0f;

// Where the engine is heard from: the camera.
struct SoundListener {
    Vec3 position;           // ft
    Vec3 velocity;           // ft/s
    Vec3 right;              // unit right axis
};

struct EngineSlot {
    const float *data;       // the cell's samples
    int count;               // samples in data
    int64_t position;        // 22.10 fixed point sample index
    int64_t increment;       // 22.10 per output sample
    float gain;
};

struct EngineSound {
    EngineDescription desc;
    const char *file;        // the description file read, or null for the built-in default
    float ring[SOUND_RING];  // output history and the pipe's delay line
    int write;               // next ring index written
    uint32_t phase;          // firing phase, 24-bit fraction
    uint32_t firings;        // firing counter
    float frequency;         // firing frequency, Hz
    float previous_rpm;      // rpm at the end of the last update
    EngineSlot slot[ENGINE_SLOTS];
    Voice *voice;            // the mixer voice, null when synthesising without output
    uint8_t bytes[ENGINE_MAX_UPDATE];   // 8-bit conversion of one update
};

// An engine sound for an engine class from the description found from name (texture or
// sound file name, may be null). With a mixer it opens a 32768-sample looping voice of
// silence at volume 0, playing. Never fails.
EngineSound *engine_sound_create(Mixer *mixer, const char *engine_class, const char *name);
// Frees the sound and its voice. Null is ignored.
void engine_sound_free(EngineSound *sound);
// Synthesises n samples (at most ENGINE_MAX_UPDATE) at this rpm and engine torque into the
// ring, the rpm moving linearly from the last update's; returns the index of the first.
int engine_sound_synthesise(EngineSound *sound, float rpm, float torque, int n);
// Once per frame (or recorded step): synthesises what the voice will play next and sets its
// rate, volume and pan for an engine at position/velocity heard by listener. volume 0 .. 1.
void engine_sound_update(EngineSound *sound, float rpm, float torque, Vec3 position,
                         Vec3 velocity, float volume, const SoundListener *listener);
// The voice parameters heard from listener: rate Hz, volume 0 .. 32767, pan.
void engine_sound_voice_params(Vec3 position, Vec3 velocity, float volume,
                               const SoundListener *listener, int *rate, int *level, int *pan);
