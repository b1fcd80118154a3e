// Figures for the engine sounds as the game plays them: 1, 8 and 40 engines (the shipped
// 125 and 450 descriptions and tables when the data archive is beside the program, else the
// built-in defaults) synthesised at their rpm and mixed into 22050 Hz stereo fragments of
// 1/64 s. Counters: synthesis µs per voice-second, mixer µs per fragment, and the share of
// one core the whole sound takes in real time (thread processor time).
#include <benchmark/benchmark.h>

#include <ctime>
#include <vector>

#include "platform/mixer.h"
#include "sound/engine_sound.h"

static void BM_EngineVoices(benchmark::State &state) {
    const int voices = int(state.range(0));
    const int rate = 22050, fragment = rate / 64;
    Mixer *m = mixer_create(rate, 2, 16, fragment);
    std::vector<EngineSound *> engines;
    for (int i = 0; i < voices; i++)
        engines.push_back(engine_sound_create(m, i % 2 ? "450f" : "125", nullptr));
    std::vector<uint8_t> out(size_t(fragment * 2));
    SoundListener l = {vec3(0, 0, 0), vec3(0, 0, 0), vec3(1, 0, 0)};
    double synth_seconds = 0, mix_seconds = 0;
    long fragments = 0;
    // Processor time of this thread: the figures hold on a machine shared with other work.
    auto now = [] {
        timespec t;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    };
    for (auto _ : state) {
        double t0 = now();
        for (int i = 0; i < voices; i++) {
            float rpm = 3000.0f + 250.0f * float(i) + float(fragments % 512) * 15.0f;
            engine_sound_update(engines[size_t(i)], rpm, 3, vec3(float(i) * 10, 0, -40),
                                vec3(30, 0, 0), 1, &l);
        }
        double t1 = now();
        mixer_mix(m, out.data(), fragment);
        double t2 = now();
        benchmark::DoNotOptimize(out.data());
        synth_seconds += t1 - t0;
        mix_seconds += t2 - t1;
        fragments++;
    }
    double audio_seconds = double(fragments) / 64.0;
    state.counters["synth_us_per_voice_s"] = synth_seconds * 1e6 / (audio_seconds * voices);
    state.counters["mix_us_per_fragment"] = mix_seconds * 1e6 / double(fragments);
    state.counters["core_share_pct"] = 100.0 * (synth_seconds + mix_seconds) / audio_seconds;
    for (EngineSound *e : engines)
        engine_sound_free(e);
    mixer_destroy(m);
}
BENCHMARK(BM_EngineVoices)->Arg(1)->Arg(8)->Arg(40)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
