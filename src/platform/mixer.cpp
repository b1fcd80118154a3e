// The software mixer: voices with shared, reference-counted sample data; each playing voice
// has an entry per output channel whose priority is its current level, and the loudest
// entries up to the voice limit are heard while the rest only keep time. Integer arithmetic
// throughout the mix: 31-bit position fractions, nearest sample below, level tables.
#include "platform/mixer.h"

#include <cstring>
#include <mutex>

#include "common/common.h"
#include "platform/log.h"

namespace {

constexpr int FRACTION_BITS = 31;
constexpr int64_t MAX_STORED_LENGTH = int64_t(1) << 28;
constexpr int MAX_RATE = 4000000;

struct VoiceData {
    int users;               // voices sharing this data
    int length;              // samples
    uint8_t *bytes;          // length samples, 128 = silence
};

// level_table[L][u]: sample byte u scaled to level L (row 0 is all zero).
int16_t g_level_table[MIXER_LEVELS][256];
std::once_flag g_level_once;

void level_tables_build() {
    for (int level = 1; level < MIXER_LEVELS; level++) {
        for (int u = 0; u < 256; u++) {
            int s = u - 128;
            int v;
            if (s == -128)
                v = -(127 * level / 32);
            else if (s >= 0)
                v = s == 0 ? 0 : (s - 1) * level / 32;
            else
                v = -((-s - 1) * level / 32);
            g_level_table[level][u] = int16_t(v);
        }
    }
}

}  // namespace

struct Voice {
    Mixer *mixer;
    VoiceData *data;
    Voice *prev, *next;      // the mixer's list, in creation order
    int rate;                // Hz; 0 plays at the mixer's rate
    int volume;              // 0 .. 32767
    int pan;                 // -32768 .. 32767 (held at -32768 on a mono mixer)
    int loop, playing, stop_pending;
    uint64_t position;       // sample index << 31 | 31-bit fraction
    int level[MIXER_MAX_CHANNELS];     // levels being mixed now
    int pending[MIXER_MAX_CHANNELS];   // levels that apply at the next sign change
    int negative;            // the last mixed sample was below 128
    int heard;               // bit c: channel c's entry is heard in this chunk
};

struct Mixer {
    std::mutex mutex;        // the device mutex: every voice operation and every mix
    int rate;                // output samples per second
    int channels;            // 1 or 2
    int limit;               // most channel entries heard at once
    int fragment;            // accumulator length
    int *accumulator[MIXER_MAX_CHANNELS];
    Voice *first, *last;
};

namespace {

void levels_compute(const Voice *v, int out[MIXER_MAX_CHANNELS]) {
    int64_t volume = v->volume, pan = v->pan;
    out[0] = int(((32767 - pan) * volume) >> 26);
    out[1] = int((volume * (pan + 32768)) >> 26);
}

// New levels wait for the waveform's next sign change while the voice plays.
void levels_set(Voice *v) {
    levels_compute(v, v->pending);
    if (!v->playing) {
        v->level[0] = v->pending[0];
        v->level[1] = v->pending[1];
    }
}

uint64_t increment_of(const Voice *v) {
    int64_t rate = v->rate ? v->rate : v->mixer->rate;
    return uint64_t((rate << FRACTION_BITS) / v->mixer->rate);
}

// Mixes (or, with no audible entry, only walks) n samples of one voice.
void voice_mix(Voice *v, int n, const int audible[MIXER_MAX_CHANNELS]) {
    Mixer *m = v->mixer;
    const uint8_t *bytes = v->data->bytes;
    uint64_t end = uint64_t(v->data->length) << FRACTION_BITS;
    uint64_t inc = increment_of(v);
    int channels = m->channels;
    int changing = v->pending[0] != v->level[0] || (channels == 2 && v->pending[1] != v->level[1]);
    if (!audible[0] && !audible[1] && !changing) {
        // Nothing heard and nothing to wait for: keep time only.
        uint64_t to = v->position + inc * uint64_t(n);
        if (to >= end) {
            if (v->loop)
                to %= end;
            else {
                v->stop_pending = 1;
                to = 0;
            }
        }
        v->position = to;
        return;
    }
    int *acc0 = m->accumulator[0], *acc1 = m->accumulator[1];
    const int16_t *t0 = g_level_table[v->level[0]];
    const int16_t *t1 = g_level_table[v->level[1]];
    uint64_t pos = v->position;
    for (int i = 0; i < n; i++) {
        unsigned u = bytes[pos >> FRACTION_BITS];
        int negative = u < 128;
        if (negative != v->negative) {
            v->negative = negative;
            if (changing) {
                v->level[0] = v->pending[0];
                v->level[1] = v->pending[1];
                t0 = g_level_table[v->level[0]];
                t1 = g_level_table[v->level[1]];
                changing = 0;
            }
        }
        if (audible[0])
            acc0[i] += t0[u];
        if (audible[1])
            acc1[i] += t1[u];
        pos += inc;
        if (pos >= end) {
            if (!v->loop) {
                v->stop_pending = 1;
                pos = 0;
                break;
            }
            pos %= end;
        }
    }
    v->position = pos;
}

// One chunk of at most the fragment length into the accumulators.
void mix_chunk(Mixer *m, int n) {
    for (int c = 0; c < m->channels; c++)
        memset(m->accumulator[c], 0, sizeof(int) * size_t(n));
    // Entries are heard loudest first (levels as they stand when the chunk starts), one
    // from each channel's list in turn, until the voice limit is reached.
    int budget = m->limit;
    for (Voice *v = m->first; v; v = v->next)
        v->heard = 0;
    for (int priority = MIXER_LEVELS - 1; priority >= 1 && budget > 0; priority--) {
        for (Voice *v = m->first; v && budget > 0; v = v->next) {
            if (!v->playing)
                continue;
            for (int c = 0; c < m->channels && budget > 0; c++) {
                if (v->level[c] == priority) {
                    v->heard |= 1 << c;
                    budget--;
                }
            }
        }
    }
    for (Voice *v = m->first; v; v = v->next) {
        if (!v->playing)
            continue;
        int audible[MIXER_MAX_CHANNELS] = {v->heard & 1, (v->heard >> 1) & 1};
        voice_mix(v, n, audible);
    }
    for (Voice *v = m->first; v; v = v->next) {
        if (v->stop_pending) {
            v->playing = 0;
            v->stop_pending = 0;
            v->level[0] = v->pending[0];
            v->level[1] = v->pending[1];
        }
    }
}

int clamp_sample(int a) { return a < -128 ? -128 : a > 127 ? 127 : a; }

void voice_unlink(Voice *v) {
    Mixer *m = v->mixer;
    (v->prev ? v->prev->next : m->first) = v->next;
    (v->next ? v->next->prev : m->last) = v->prev;
    v->prev = v->next = nullptr;
}

void voice_link(Mixer *m, Voice *v) {
    v->mixer = m;
    v->prev = m->last;
    v->next = nullptr;
    (m->last ? m->last->next : m->first) = v;
    m->last = v;
}

void data_release(VoiceData *d) {
    if (--d->users == 0) {
        free(d->bytes);
        free(d);
    }
}

}  // namespace

Mixer *mixer_create(int rate, int channels, int voice_limit, int fragment_samples) {
    if (rate < 1 || (channels != 1 && channels != 2) || fragment_samples < 1 ||
        fragment_samples > (1 << 20)) {
        log("Mixer: bad format %d Hz, %d channels, %d samples\n", rate, channels,
            fragment_samples);
        return nullptr;
    }
    std::call_once(g_level_once, level_tables_build);
    Mixer *m = new (xcalloc(1, sizeof(Mixer))) Mixer();
    m->rate = rate;
    m->channels = channels;
    m->limit = voice_limit < 0 ? 0 : voice_limit;
    m->fragment = fragment_samples;
    for (int c = 0; c < MIXER_MAX_CHANNELS; c++)
        m->accumulator[c] = static_cast<int *>(xcalloc(size_t(fragment_samples), sizeof(int)));
    return m;
}

void mixer_destroy(Mixer *m) {
    if (!m)
        return;
    while (m->first) {
        Voice *v = m->first;
        voice_unlink(v);
        data_release(v->data);
        free(v);
    }
    for (int c = 0; c < MIXER_MAX_CHANNELS; c++)
        free(m->accumulator[c]);
    m->~Mixer();
    free(m);
}

int mixer_rate(const Mixer *m) { return m->rate; }
int mixer_channels(const Mixer *m) { return m->channels; }
int mixer_fragment_samples(const Mixer *m) { return m->fragment; }

void mixer_mix(Mixer *m, uint8_t *out, int frames) {
    std::lock_guard<std::mutex> lock(m->mutex);
    while (frames > 0) {
        int n = frames < m->fragment ? frames : m->fragment;
        mix_chunk(m, n);
        for (int i = 0; i < n; i++)
            for (int c = 0; c < m->channels; c++)
                *out++ = uint8_t(clamp_sample(m->accumulator[c][i]) + 128);
        frames -= n;
    }
}

void mixer_mix16(Mixer *m, int16_t *out, int frames) {
    std::lock_guard<std::mutex> lock(m->mutex);
    while (frames > 0) {
        int n = frames < m->fragment ? frames : m->fragment;
        mix_chunk(m, n);
        for (int i = 0; i < n; i++)
            for (int c = 0; c < m->channels; c++)
                *out++ = int16_t(clamp_sample(m->accumulator[c][i]) * 256);
        frames -= n;
    }
}

Voice *voice_create(Mixer *m, int length, const uint8_t *data, int rate) {
    if (!m || length < 1 || rate < 0 || !data) {
        log("Can't create a voice of %d samples at %d Hz\n", length, rate);
        return nullptr;
    }
    int64_t stored = rate == 0 ? length : int64_t(length) * m->rate / rate;
    if (stored < 1 || stored > MAX_STORED_LENGTH) {
        log("Can't create a voice of %d samples at %d Hz\n", length, rate);
        return nullptr;
    }
    VoiceData *d = static_cast<VoiceData *>(xmalloc(sizeof(VoiceData)));
    d->users = 1;
    d->length = int(stored);
    d->bytes = static_cast<uint8_t *>(xmalloc(size_t(stored)));
    if (rate == 0) {
        memcpy(d->bytes, data, size_t(stored));
    } else {
        for (int64_t k = 0; k < stored; k++)
            d->bytes[k] = data[k * length / stored];
    }
    Voice *v = static_cast<Voice *>(xcalloc(1, sizeof(Voice)));
    v->data = d;
    v->volume = MIXER_VOLUME_MAX;
    std::lock_guard<std::mutex> lock(m->mutex);
    v->pan = m->channels == 1 ? -32768 : 0;
    v->mixer = m;
    levels_set(v);
    voice_link(m, v);
    return v;
}

Voice *voice_duplicate(Voice *src) {
    if (!src)
        return nullptr;
    Voice *v = static_cast<Voice *>(xcalloc(1, sizeof(Voice)));
    Mixer *m = src->mixer;
    std::lock_guard<std::mutex> lock(m->mutex);
    v->data = src->data;
    v->data->users++;
    v->rate = src->rate;
    v->volume = src->volume;
    v->pan = src->pan;
    v->loop = src->loop;
    v->mixer = m;
    levels_set(v);
    voice_link(m, v);
    return v;
}

void voice_free(Voice *v) {
    if (!v)
        return;
    std::lock_guard<std::mutex> lock(v->mixer->mutex);
    voice_unlink(v);
    data_release(v->data);
    free(v);
}

void voice_play(Voice *v) {
    std::lock_guard<std::mutex> lock(v->mixer->mutex);
    v->playing = 1;
}

void voice_stop(Voice *v) {
    std::lock_guard<std::mutex> lock(v->mixer->mutex);
    v->playing = 0;
    v->level[0] = v->pending[0];
    v->level[1] = v->pending[1];
}

int voice_playing(const Voice *v) {
    std::lock_guard<std::mutex> lock(v->mixer->mutex);
    return v->playing;
}

void voice_set_rate(Voice *v, int hz) {
    std::lock_guard<std::mutex> lock(v->mixer->mutex);
    v->rate = hz < 0 ? 0 : hz > MAX_RATE ? MAX_RATE : hz;
}

void voice_set_volume(Voice *v, int volume) {
    std::lock_guard<std::mutex> lock(v->mixer->mutex);
    v->volume = volume < 0 ? 0 : volume > MIXER_VOLUME_MAX ? MIXER_VOLUME_MAX : volume;
    levels_set(v);
}

void voice_set_pan(Voice *v, int pan) {
    std::lock_guard<std::mutex> lock(v->mixer->mutex);
    if (v->mixer->channels == 1)
        return;   // a mono output keeps every voice hard left, its one channel
    v->pan = pan < -32767 ? -32767 : pan > 32767 ? 32767 : pan;
    levels_set(v);
}

void voice_set_loop(Voice *v, int loop) {
    std::lock_guard<std::mutex> lock(v->mixer->mutex);
    v->loop = loop != 0;
}

int voice_position(const Voice *v) {
    std::lock_guard<std::mutex> lock(v->mixer->mutex);
    return int(v->position >> FRACTION_BITS);
}

void voice_write(Voice *v, int count, const uint8_t *data, int position) {
    std::lock_guard<std::mutex> lock(v->mixer->mutex);
    int length = v->data->length;
    if (count <= 0)
        return;
    if (count > length) {
        data += count - length;   // only the last length samples survive the wrap
        position += count - length;
        count = length;
    }
    position %= length;
    if (position < 0)
        position += length;
    int first = length - position < count ? length - position : count;
    memcpy(v->data->bytes + position, data, size_t(first));
    memcpy(v->data->bytes, data + first, size_t(count - first));
}

void voice_levels(const Voice *v, int *left, int *right) {
    std::lock_guard<std::mutex> lock(v->mixer->mutex);
    *left = v->level[0];
    *right = v->level[1];
}

int mixer_level_value(int level, int u) {
    std::call_once(g_level_once, level_tables_build);
    if (level < 0 || level >= MIXER_LEVELS || u < 0 || u > 255)
        return 0;
    return g_level_table[level][u];
}
