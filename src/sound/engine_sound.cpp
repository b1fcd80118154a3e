// Engine voice synthesis: the firing phase, the four-cell blend of recorded cycles, the
// exhaust pipe's taps over the output history, and the voice's Doppler, distance and pan.
#include "sound/engine_sound.h"

#include <cmath>
#include <cstring>

#include "common/common.h"
#include "platform/mixer.h"
#include "sound/soundtable.h"

namespace {

// SOUND_RING is 32768, a power of two, so masking wraps indexes into the ring, including w - delay
// when that falls below zero.
constexpr int RING_MASK = SOUND_RING - 1;
constexpr uint32_t PHASE_ONE = 1u << 24;

float clampf(float x, float lo, float hi) { return x < lo ? lo : x > hi ? hi : x; }

// The bracketing keys of x: the first key above x and the one before, both in the table.
void bracket(const float *keys, int count, float x, int *lo, int *hi, float *weight) {
    // A linear scan over keys taken as ascending. Below the first key, both indexes are 0; above
    // the last, both are count - 1. Either way the weight is 1. With keys {1000, 3000} and x 2000,
    // lo is 0, hi is 1 and the weight is 0.5.
    int h = 0;
    while (h < count && !(keys[h] > x))
        h++;
    int l = h - 1;
    if (h > count - 1) h = count - 1;
    if (l < 0) l = 0;
    *lo = l;
    *hi = h;
    float span = keys[h] - keys[l];
    *weight = l == h || !(span > 0) ? 1.0f : clampf((x - keys[l]) / span, 0, 1);
}

void slot_start(EngineSlot *s, const SoundCell *cell, uint32_t firing, float frequency,
                float gain) {
    // A remap chooses the recorded cycle for this firing. The cell's data is split into equal
    // cycles, and playback starts at cycle q, in 22.10 fixed point.
    uint32_t c = cell->remap_count ? uint32_t(cell->remap[firing % uint32_t(cell->remap_count)])
                                   : firing;
    int64_t q = int64_t(c % uint32_t(cell->cycles));
    s->data = cell->data;
    s->count = cell->count;
    s->position = (q * cell->count / cell->cycles) * 1024;
    // One firing period plays one cycle's count / cycles samples. A cycle of 882 samples at 50 Hz
    // advances one sample per output sample, an increment of 1024.
    s->increment = int64_t(double(frequency) / SOUND_RATE_HZ * cell->count / cell->cycles * 1024.0);
    s->gain = gain;
}

void firing(EngineSound *e, float rpm, int k, int n, float load) {
    const EngineDescription &d = e->desc;
    uint32_t c = e->firings;
    // The rpm moves from the last update's value toward this one by k / n within the update. Then
    // the cyclic bias for this firing is added and its scale applied.
    float r = (e->previous_rpm + (rpm - e->previous_rpm) * float(k) / float(n) +
               d.bias[c % uint32_t(d.bias_count)]) * d.scale[c % uint32_t(d.scale_count)];
    if (!(r >= d.min_rpm))
        r = d.min_rpm;   // also when not finite
    // A four-stroke at 6000 rpm fires 6000 * 0.5 / 60 = 50 times a second.
    float f = r * d.firings_per_rev / 60.0f;
    f = std::isfinite(f) ? clampf(f, ENGINE_MIN_FIRING_HZ, ENGINE_MAX_FIRING_HZ) : ENGINE_MIN_FIRING_HZ;
    const SoundTable *t = d.table;
    int r0, r1, c0, c1;
    float wr, wl;
    bracket(t->row_keys, t->rows, r, &r0, &r1, &wr);
    bracket(t->column_keys, t->columns, load, &c0, &c1, &wl);
    const SoundCell *cells = t->cells;
    int w = t->columns;
    // The four slots take bilinear weights over the rpm and load brackets that sum to 1; each
    // firing restarts all four slots, cutting off the previous cycle.
    slot_start(&e->slot[0], &cells[r0 * w + c0], c, f, (1 - wr) * (1 - wl));
    slot_start(&e->slot[1], &cells[r1 * w + c0], c, f, wr * (1 - wl));
    slot_start(&e->slot[2], &cells[r0 * w + c1], c, f, (1 - wr) * wl);
    slot_start(&e->slot[3], &cells[r1 * w + c1], c, f, wr * wl);
    e->frequency = f;
    e->firings = c + 1;
}

}  // namespace

EngineSound *engine_sound_create(Mixer *mixer, const char *engine_class, const char *name) {
    // Zeroed memory starts the ring silent and the phase and firing counter at 0. The slots get
    // gain 0, so they add nothing until the first firing.
    EngineSound *e = static_cast<EngineSound *>(xcalloc(1, sizeof(EngineSound)));
    e->file = braap_load(&e->desc, name, engine_class);
    e->write = ENGINE_START_WRITE;
    e->frequency = 10;
    e->previous_rpm = 1000;
    const SoundCell *first = &e->desc.table->cells[0];
    for (EngineSlot &s : e->slot) {
        s.data = first->data;
        s.count = first->count;
    }
    if (mixer) {
        static uint8_t silence[SOUND_RING];
        // 128 is the midpoint of unsigned 8-bit samples, so the voice starts silent.
        memset(silence, 128, sizeof silence);
        e->voice = voice_create(mixer, SOUND_RING, silence, 0);
        if (e->voice) {
            voice_set_loop(e->voice, 1);
            voice_set_volume(e->voice, 0);
            voice_play(e->voice);
        }
    }
    return e;
}

void engine_sound_free(EngineSound *e) {
    if (!e)
        return;
    voice_free(e->voice);
    free(e);
}

int engine_sound_synthesise(EngineSound *e, float rpm, float torque, int n) {
    if (n > ENGINE_MAX_UPDATE) n = ENGINE_MAX_UPDATE;
    if (n < 0) n = 0;
    const EngineDescription &d = e->desc;
    float span = d.high_torque - d.low_torque;
    float load;
    // The torque span maps linearly to load 0 .. 1; the 125 default (-3.5 .. 3.5) gives load 0.5
    // at 0 lbf ft.
    if (span != 0 && std::isfinite(span))
        load = clampf((torque - d.low_torque) / span, 0, 1);
    else
        load = torque >= d.low_torque ? 1.0f : 0.0f;   // an empty span is a step
    if (!std::isfinite(load)) load = 0;
    if (!std::isfinite(rpm)) rpm = d.min_rpm;
    int start = e->write;
    float *ring = e->ring;
    for (int k = 0; k < n; k++) {
        int w = e->write;
        float s = 0;
        for (int t = 0; t < PIPE_TAPS; t++)
            s += d.tap_gain[t] * ring[(w - d.tap_delay[t]) & RING_MASK];
        for (EngineSlot &slot : e->slot) {
            int64_t i = slot.position >> 10;
            // A slot falls silent once its position passes the end of the cell's data.
            if (i < slot.count) {
                s += slot.gain * slot.data[i];
                slot.position += slot.increment;
            }
        }
        // Clamping to ±16 bounds what the pipe feeds back into later samples.
        ring[w] = clampf(s, -16, 16);
        // At 50 Hz, the phase gains 50 * 2^24 / 44100 = 19021 a sample, and each wrap past one
        // starts a firing.
        e->phase += uint32_t(e->frequency * float(PHASE_ONE) / SOUND_RATE_HZ);
        if (e->phase >= PHASE_ONE) {
            e->phase -= PHASE_ONE;
            firing(e, rpm, k, n, load);
        }
        e->write = (w + 1) & RING_MASK;
    }
    // previous_rpm advances only when samples were made, so the next update's sweep starts where
    // this one ended.
    if (n > 0)
        e->previous_rpm = rpm;
    return start;
}

void engine_sound_voice_params(Vec3 position, Vec3 velocity, float volume,
                               const SoundListener *l, int *rate, int *level, int *pan) {
    const float c = SPEED_OF_SOUND_FT_S;
    Vec3 to = l->position - position;
    float distance = vec_length(to);
    float ratio = 1;
    *pan = 0;
    // Closer than 1/32 ft, the direction is unreliable, so the voice keeps ratio 1 and centre pan.
    if (distance >= 1.0f / 32.0f) {
        Vec3 u = to * (1.0f / distance);
        float a = 1 - vec_dot(l->velocity, u) / c;
        float b = 1 - vec_dot(velocity, u) / c;
        // The Doppler ratio is (c - listener speed toward u) / (c - source speed toward u), where
        // u points from engine to listener. An engine on the listener's right gives a positive
        // pan.
        ratio = a <= 8 * b ? a / b : 0.125f;
        *pan = int(clampf(-vec_dot(u, l->right), -1, 1) * 32767.0f);
    }
    float hz = 44100.0f * ratio;
    *rate = std::isfinite(hz) ? int(clampf(hz, 100, 1000000)) : 44100;
    // The level is full within 1 ft and half at 49 ft; the floor at 1 stops closer engines from
    // growing louder.
    float denominator = (distance - 1) / 48 + 1;
    if (!(denominator >= 1)) denominator = 1;
    float v = volume * 32767.0f / denominator;
    *level = std::isfinite(v) ? int(clampf(v, 0, 32767)) : 0;
}

void engine_sound_update(EngineSound *e, float rpm, float torque, Vec3 position, Vec3 velocity,
                         float volume, const SoundListener *listener) {
    if (!e->voice)
        return;   // nothing plays it
    int played = voice_position(e->voice);
    // ENGINE_AHEAD less the 32768 ring leaves 4410 samples, 0.1 s, of lead over playback. With
    // played 1000 and write 5410, nothing new is needed.
    int n = (played + ENGINE_AHEAD - e->write) & RING_MASK;
    if (n > ENGINE_MAX_UPDATE) n = ENGINE_MAX_UPDATE;
    int start = engine_sound_synthesise(e, rpm, torque, n);
    for (int k = 0; k < n; k++) {
        // Ring values from -1 to 1 map to bytes 0 .. 254 around 127, and values beyond that are
        // clamped.
        float v = std::trunc(e->ring[(start + k) & RING_MASK] * 127.0f + 127.0f);
        e->bytes[k] = uint8_t(clampf(v, 0, 255));
    }
    // The voice buffer is as long as the ring, so ring index start is also the voice position
    // written.
    voice_write(e->voice, n, e->bytes, start);
    int rate, level, pan;
    engine_sound_voice_params(position, velocity, volume, listener, &rate, &level, &pan);
    voice_set_rate(e->voice, rate);
    voice_set_volume(e->voice, level);
    voice_set_pan(e->voice, pan);
}
