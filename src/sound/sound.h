// The game's engine sounds: one engine sound per rider slot while an audio output or a
// recording is open, the camera as listener, the per-frame update, the "pipe" setting of
// every engine, and recording the mixed sound of each simulation step to a file.
#pragma once

#include "common/vec.h"
#include "sound/engine_sound.h"

struct Bike;
struct Mixer;

enum {
    SOUND_SLOTS = 160,
    RECORD_RATE_HZ = 88320,
    RECORD_STEP_SAMPLES = 690,     // 88320 / 128
};

// The mixer engine sounds play into: the audio output's or the recording's; null for none.
// Changing it frees every engine sound (they belong to the old mixer).
void sound_set_mixer(Mixer *mixer);
Mixer *sound_mixer();

// The reset sequence's hook for each bike it creates: an engine sound for the slot (found
// from the bike texture, null for the model's own) while a mixer is set; any older sound of
// the slot goes.
void sound_bike_created(int slot, Bike *bike, const char *bike_texture);
// Frees every engine sound (shutdown, and before the bikes go).
void sound_free_all();
// The engine sound of a slot, or null.
EngineSound *sound_of_slot(int slot);

// Moves the listener to the camera: its velocity is the movement over seconds of game time,
// zero after a cut (view, rider or track camera changed) or when no time passed (paused).
void sound_listener_move(SoundListener *listener, Vec3 position, Vec3 right, float seconds,
                         int cut);

// A listener riding with a bike: at its frame, facing as it does, moving with it over
// seconds of game time (the headless tools' recordings).
void sound_listener_ride(SoundListener *listener, const Bike *bike, float seconds);

// Once per frame: every slot with a bike and a sound synthesises ahead and sets its voice
// for the listener; volume 0 .. 1 (the loop's factor times the volume setting). A slot whose
// bike went away, or is another bike now, loses its sound.
void sound_frame_update(Bike *const *bikes, int count, float volume,
                        const SoundListener *listener);

// The console's "pipe" command: applies "pipe ARGS" to every engine sound.
void sound_pipe_command(const char *args);

// Opens path for the mixed sound and a recording mixer of 88320 Hz mono: each step appends
// 690 signed 16-bit little-endian samples, after a WAV header when the name ends in ".wav".
// Logs one line and returns 0 when the file cannot be written (the program stays silent).
int sound_record_open(const char *path);
int sound_recording();
// Mixes and writes one step's samples; nothing when no recording is open.
void sound_record_step();
// Finishes the file (the WAV sizes) and frees the recording mixer and every engine sound.
void sound_record_close();
