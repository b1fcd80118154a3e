// The audio output on SDL2: the device's callback thread is the audio thread and asks for
// bytes; we hand them out of fragments of R/64 samples that our mixer fills (unsigned 8-bit
// at the output rate, mono for a one-channel device, else stereo; SDL converts to what the
// device wants). A per-frame watchdog reopens a device that stopped asking.
#include "platform/audio_out.h"

#include <SDL.h>

#include <atomic>
#include <cstring>

#include "common/common.h"
#include "platform/log.h"
#include "platform/mixer.h"

namespace {

constexpr uint64_t WATCHDOG_MS = 1000;

struct AudioOut {
    SDL_AudioDeviceID device;      // 0 while silent
    Mixer *mixer;                  // null when not open
    int rate;                      // R
    int channels;                  // 1 or 2
    int fragment;                  // F = R / 64 samples
    int mixahead;                  // M fragments in the device buffer
    uint8_t *buffer;               // one mixed fragment, F x channels bytes
    int used;                      // bytes of buffer already handed to the device
    std::atomic<int> fragments;    // fragments mixed
    std::atomic<uint64_t> last_call_ms;   // when the device last asked
    std::atomic<int> began;        // the callback ran at least once
};
AudioOut g_out;

void SDLCALL audio_callback(void *, Uint8 *stream, int length) {
    if (!g_out.began.exchange(1))
        log("Audio thread begin\n");
    int size = g_out.fragment * g_out.channels;
    while (length > 0) {
        if (g_out.used >= size) {
            mixer_mix(g_out.mixer, g_out.buffer, g_out.fragment);
            g_out.used = 0;
            g_out.fragments.fetch_add(1);
        }
        int n = size - g_out.used < length ? size - g_out.used : length;
        memcpy(stream, g_out.buffer + g_out.used, size_t(n));
        g_out.used += n;
        stream += n;
        length -= n;
    }
    g_out.last_call_ms.store(SDL_GetTicks64());
}

SDL_AudioDeviceID device_open() {
    SDL_AudioSpec want, have;
    SDL_zero(want);
    want.freq = g_out.rate;
    want.format = AUDIO_U8;
    want.channels = Uint8(g_out.channels);
    // The device buffer: the power of two nearest M fragments.
    int frames = g_out.mixahead * g_out.fragment;
    int samples = 64;
    while (samples * 3 / 2 < frames && samples < 32768)
        samples *= 2;
    want.samples = Uint16(samples);
    want.callback = audio_callback;
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device) {
        g_out.last_call_ms.store(SDL_GetTicks64());
        SDL_PauseAudioDevice(device, 0);
    }
    return device;
}

}  // namespace

Mixer *audio_out_open() {
    option_flag("dsnd", 1);   // the other back-end's switch: read, nothing to choose
    if (!option_flag("waveout", 1))
        return nullptr;
    log("Opening waveOut audio...\n");
    if (g_out.mixer) {
        log("Audio already open\n");
        return g_out.mixer;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log("No audio device: %s\n", SDL_GetError());
        return nullptr;
    }
    const char *name = SDL_GetNumAudioDevices(0) > 0 ? SDL_GetAudioDeviceName(0, 0) : nullptr;
    log("Found a %s\n", name ? name : SDL_GetCurrentAudioDriver());
    int rate = option_int("sound-rate", 22050);
    g_out.rate = rate < 4000 ? 4000 : rate > 192000 ? 192000 : rate;
    int limit = option_int("sound-channels", 16);
    int mixahead = int(int64_t(option_int("sound-mixahead", 125)) * 64 / 1000);
    g_out.mixahead = mixahead < 1 ? 1 : mixahead > 32 ? 32 : mixahead;
    g_out.fragment = g_out.rate / 64;
    SDL_AudioSpec spec;
    g_out.channels = SDL_GetAudioDeviceSpec(0, 0, &spec) == 0 && spec.channels == 1 ? 1 : 2;
    log("Waveout rate: %d\n", g_out.rate);
    log("Waveout channels: %d\n", limit);
    log("Waveout mixahead: %d\n", g_out.mixahead * 1000 / 64);
    g_out.mixer = mixer_create(g_out.rate, g_out.channels, limit, g_out.fragment);
    g_out.buffer = static_cast<uint8_t *>(xmalloc(size_t(g_out.fragment * g_out.channels)));
    g_out.used = g_out.fragment * g_out.channels;   // empty: the first call mixes
    g_out.fragments.store(0);
    g_out.began.store(0);
    g_out.device = device_open();
    if (!g_out.device) {
        log("Can't open waveOut: %s\n", SDL_GetError());
        mixer_destroy(g_out.mixer);
        free(g_out.buffer);
        g_out.mixer = nullptr;
        g_out.buffer = nullptr;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    log("Audio opened!\n");
    return g_out.mixer;
}

void audio_out_close() {
    if (!g_out.mixer) {
        log("Can't close audio, not open\n");
        return;
    }
    log("Closing audio\n");
    if (g_out.device)
        SDL_CloseAudioDevice(g_out.device);   // waits for a running callback
    if (g_out.began.load())
        log("Audio thread end\n");
    g_out.device = 0;
    mixer_destroy(g_out.mixer);
    free(g_out.buffer);
    g_out.mixer = nullptr;
    g_out.buffer = nullptr;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

Mixer *audio_out_mixer() { return g_out.mixer; }

void audio_out_update() {
    if (!g_out.device)
        return;
    uint64_t now = SDL_GetTicks64();
    if (now - g_out.last_call_ms.load() < WATCHDOG_MS)
        return;
    log("Audio thread: Timeout on fragment %d\n", g_out.fragments.load());
    SDL_CloseAudioDevice(g_out.device);
    g_out.device = device_open();
    if (!g_out.device)
        log("Can't open waveOut: %s\n", SDL_GetError());
}

int audio_out_fragments() { return g_out.fragments.load(); }

int audio_out_mixahead() { return g_out.mixer ? g_out.mixahead : 0; }
