// The software mixer every audio output uses: 8-bit unsigned mono voices (128 is silence)
// with their own rate, volume, pan and looping, mixed with integer level tables into 8-bit
// output fragments (an audio device) or 16-bit samples (recording). Needs no audio device:
// headless tools record with it. Every voice operation takes the mixer's mutex, so a voice
// never changes in the middle of a mix.
#pragma once

#include <cstdint>

struct Mixer;
struct Voice;

enum {
    MIXER_LEVELS = 32,           // channel levels 0 .. 31; 0 is never heard
    MIXER_MAX_CHANNELS = 2,
    MIXER_VOLUME_MAX = 32767,
};

// A mixer at rate Hz (>= 1) into 1 or 2 channels, hearing at most voice_limit channel entries
// at once (< 1 hears none), mixing in fragments of fragment_samples (>= 1). Null (logged) on
// bad arguments.
Mixer *mixer_create(int rate, int channels, int voice_limit, int fragment_samples);
// Frees the mixer and every voice still on it; their handles become invalid.
void mixer_destroy(Mixer *mixer);
int mixer_rate(const Mixer *mixer);
int mixer_channels(const Mixer *mixer);
int mixer_fragment_samples(const Mixer *mixer);

// Mixes frames output samples (per channel) into out as unsigned 8-bit, channels interleaved.
void mixer_mix(Mixer *mixer, uint8_t *out, int frames);
// The same mix as signed 16-bit samples: the 8-bit value less 128, times 256.
void mixer_mix16(Mixer *mixer, int16_t *out, int frames);

// A stopped, not looping voice at volume 32767 and pan 0 holding a copy of length bytes.
// Rate 0 keeps the data as it is and plays it at the mixer's rate; another rate converts it
// to the mixer's rate (stored length length x R / rate, nearest sample below). Null (logged)
// for a length below 1, a negative rate or a converted length of 0.
Voice *voice_create(Mixer *mixer, int length, const uint8_t *data, int rate);
// A new voice sharing the sample data of voice (stopped, position 0, same rate and levels).
Voice *voice_duplicate(Voice *voice);
// Stops and releases the voice; the data goes with its last user. Null is ignored.
void voice_free(Voice *voice);
void voice_play(Voice *voice);               // from the current position
void voice_stop(Voice *voice);
int voice_playing(const Voice *voice);
void voice_set_rate(Voice *voice, int hz);   // playback rate, clamped to 0 .. 4000000
void voice_set_volume(Voice *voice, int volume);   // 0 .. 32767, 0 silent
void voice_set_pan(Voice *voice, int pan);   // -32767 left .. 32767 right
void voice_set_loop(Voice *voice, int loop); // looping voices wrap, others stop at the end
// The current play position in samples.
int voice_position(const Voice *voice);
// Overwrites count samples starting at position (wrapping at the end) while the voice plays.
void voice_write(Voice *voice, int count, const uint8_t *data, int position);
// Levels 0 .. 31 the voice's channel entries mix at now (left, right; mono uses left).
void voice_levels(const Voice *voice, int *left, int *right);

// The scaled value of sample byte u at level 1 .. 31 (the shared level tables).
int mixer_level_value(int level, int u);
