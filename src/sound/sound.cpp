// The engine sounds of the rider slots, the listener, the "pipe" setting and recording.
#include "sound/sound.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "bike/bike.h"
#include "bike/drivetrain.h"
#include "platform/log.h"
#include "platform/mixer.h"

namespace {

// One global instance holds every engine sound and the recording. The sound and bike entries of a
// slot are set together and cleared together, so a slot has both or neither.
struct SoundState {
    Mixer *mixer;                       // where engine sounds play; null none
    EngineSound *sound[SOUND_SLOTS];    // per slot
    const Bike *bike[SOUND_SLOTS];      // the bike each sound belongs to (compared, never read)
    // Made by sound_record_open and set as the current mixer; only sound_record_close destroys it.
    Mixer *record_mixer;                // the recording's own mixer
    FILE *record_file;
    int record_wav;                     // a WAV header leads the samples
    // Counts sample bytes only, so the header's RIFF size is 36 plus this and its data size is
    // this.
    long record_bytes;                  // sample bytes written
    int16_t record_samples[RECORD_STEP_SAMPLES];
    // Holds the little-endian bytes of one step's samples, so the file's byte order does not
    // depend on the host.
    uint8_t record_bytes_le[RECORD_STEP_SAMPLES * 2];
};
SoundState g_sound;

// Writes the 44-byte PCM header. Open writes it with zero sizes as a placeholder, and close
// rewrites it with the real count: 200 steps of 1380 bytes give data 276000 and RIFF 276036.
void wav_header(FILE *f, long bytes) {
    uint8_t h[44];
    // Stores v low byte first, at byte offsets at .. at+3 of the header.
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; i++) h[at + i] = uint8_t(v >> (8 * i));
    };
    memcpy(h, "RIFF", 4);
    put32(4, uint32_t(36 + bytes));
    memcpy(h + 8, "WAVEfmt ", 8);
    put32(16, 16);
    // Packs two 16-bit fields into one write: format tag 1 at offset 20 and channel count 1 at
    // offset 22.
    put32(20, 1 | 1u << 16);                 // PCM, mono
    put32(24, RECORD_RATE_HZ);
    // The byte rate is the sample rate times two bytes per mono 16-bit sample, which is 176640.
    put32(28, RECORD_RATE_HZ * 2);
    put32(32, 2 | 16u << 16);                // block align 2, 16 bits
    memcpy(h + 36, "data", 4);
    put32(40, uint32_t(bytes));
    fwrite(h, 1, sizeof h, f);
}

}  // namespace

// Returns early for the same mixer, so its sounds survive. Otherwise every sound is freed and none
// is made again here; a slot stays empty until sound_bike_created runs for it.
void sound_set_mixer(Mixer *mixer) {
    if (mixer == g_sound.mixer)
        return;
    sound_free_all();
    g_sound.mixer = mixer;
}

Mixer *sound_mixer() { return g_sound.mixer; }

// Frees the slot's old sound first, so a null mixer or a null bike still leaves the slot empty.
void sound_bike_created(int slot, Bike *bike, const char *bike_texture) {
    if (slot < 0 || slot >= SOUND_SLOTS)
        return;
    engine_sound_free(g_sound.sound[slot]);
    g_sound.sound[slot] = nullptr;
    g_sound.bike[slot] = nullptr;
    if (!g_sound.mixer || !bike)
        return;
    // A null texture falls back to the model's own texture file.
    const char *name = bike_texture ? bike_texture : bike->model.files[FILE_BIKE_TEXTURE];
    g_sound.sound[slot] = engine_sound_create(g_sound.mixer, bike_model_class(bike), name);
    g_sound.bike[slot] = bike;
}

void sound_free_all() {
    for (int slot = 0; slot < SOUND_SLOTS; slot++) {
        engine_sound_free(g_sound.sound[slot]);
        g_sound.sound[slot] = nullptr;
        g_sound.bike[slot] = nullptr;
    }
}

EngineSound *sound_of_slot(int slot) {
    return slot >= 0 && slot < SOUND_SLOTS ? g_sound.sound[slot] : nullptr;
}

// The check !(seconds > 0) also zeroes the velocity for zero, negative or NaN time. For example,
// moving 1 ft in 0.5 s gives a velocity of 2.
void sound_listener_move(SoundListener *l, Vec3 position, Vec3 right, float seconds, int cut) {
    if (cut || !(seconds > 0))
        l->velocity = vec3(0, 0, 0);
    else
        l->velocity = (position - l->position) * (1.0f / seconds);
    // Position and right are updated even on a cut, so the next frame measures from the new place.
    l->position = position;
    l->right = right;
}

void sound_listener_ride(SoundListener *l, const Bike *bike, float seconds) {
    // r[0], r[4] and r[8] are the first column of ODE's row-major 3x4 rotation, which is the
    // body's x axis in world space.
    const dReal *r = dBodyGetRotation(bike_body(bike));
    Vec3 right = vec3(float(r[0]), float(r[4]), float(r[8]));
    sound_listener_move(l, bike_position(bike), right, seconds, 0);
}

void sound_frame_update(Bike *const *bikes, int count, float volume,
                        const SoundListener *listener) {
    // Visits every slot, not just count of them; slots at or past count count as having no bike
    // and lose their sound.
    for (int slot = 0; slot < SOUND_SLOTS; slot++) {
        EngineSound *s = g_sound.sound[slot];
        if (!s)
            continue;
        const Bike *bike = slot < count ? bikes[slot] : nullptr;
        // Compares pointers only. A null or different bike frees the sound, and this function
        // never creates one.
        if (bike != g_sound.bike[slot]) {
            engine_sound_free(s);
            g_sound.sound[slot] = nullptr;
            g_sound.bike[slot] = nullptr;
            continue;
        }
        engine_sound_update(s, bike_rpm(bike), engine_torque(bike), bike_position(bike),
                            bike_velocity(bike), volume, listener);
    }
}

void sound_pipe_command(const char *args) {
    // A null args still gives the line "pipe ".
    std::string line = std::string("pipe ") + (args ? args : "");
    for (EngineSound *s : g_sound.sound)
        if (s)
            braap_line(&s->desc, line.c_str());
}

int sound_record_open(const char *path) {
    // Any open recording is finished first, which can clear the current mixer and free every
    // sound.
    sound_record_close();
    FILE *f = path ? fopen(path, "wb") : nullptr;
    if (!f) {
        log("Can't write the audio recording '%.512s'\n", path ? path : "");
        return 0;
    }
    log("Opening readback audio...\n");
    g_sound.record_mixer = mixer_create(RECORD_RATE_HZ, 1, option_int("sound-channels", 16),
                                        RECORD_STEP_SAMPLES);
    log("Audio opened!\n");
    g_sound.record_file = f;
    // path is non-null here, because fopen was only tried with a non-null path.
    size_t n = strlen(path);
    // The suffix test is case-sensitive: only a name ending in ".wav" gets a header.
    g_sound.record_wav = n >= 4 && !strcmp(path + n - 4, ".wav");
    g_sound.record_bytes = 0;
    if (g_sound.record_wav)
        wav_header(f, 0);
    // Installing the recording mixer frees every engine sound; new ones come from
    // sound_bike_created or from callers using sound_mixer().
    sound_set_mixer(g_sound.record_mixer);
    return 1;
}

int sound_recording() { return g_sound.record_file != nullptr; }

void sound_record_step() {
    if (!g_sound.record_file)
        return;
    // Each call adds exactly RECORD_STEP_SAMPLES samples, 1380 bytes.
    mixer_mix16(g_sound.record_mixer, g_sound.record_samples, RECORD_STEP_SAMPLES);
    for (int i = 0; i < RECORD_STEP_SAMPLES; i++) {
        // The cast keeps the two's-complement bits, so the low and high bytes reproduce the signed
        // value.
        uint16_t v = uint16_t(g_sound.record_samples[i]);
        g_sound.record_bytes_le[2 * i] = uint8_t(v);
        g_sound.record_bytes_le[2 * i + 1] = uint8_t(v >> 8);
    }
    if (fwrite(g_sound.record_bytes_le, 1, sizeof g_sound.record_bytes_le, g_sound.record_file) !=
        sizeof g_sound.record_bytes_le) {
        log("Can't write the audio recording\n");
        // A short write ends the recording. What was already written stays, and a WAV header gets
        // the sizes counted so far.
        sound_record_close();
        return;
    }
    g_sound.record_bytes += long(sizeof g_sound.record_bytes_le);
}

void sound_record_close() {
    if (!g_sound.record_file)
        return;
    // The sizes are patched only when the seek succeeds; otherwise the WAV keeps its zero sizes.
    if (g_sound.record_wav && fseek(g_sound.record_file, 0, SEEK_SET) == 0)
        wav_header(g_sound.record_file, g_sound.record_bytes);
    fclose(g_sound.record_file);
    g_sound.record_file = nullptr;
    // Clears the mixer only while it is still the recording's, so engine sounds are freed before
    // their mixer is destroyed; a mixer set meanwhile keeps its sounds.
    if (g_sound.mixer == g_sound.record_mixer)
        sound_set_mixer(nullptr);
    mixer_destroy(g_sound.record_mixer);
    g_sound.record_mixer = nullptr;
}
