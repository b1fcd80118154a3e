// The step driver on a shipped track: one step of every rider with 1, 8, 20, 40 and 160
// robots from the start gate on 1 and 2 threads (wall-clock time, microseconds per
// rider-step alongside, the share of the step inside the world step and the whole step
// divided by the world step) and, for 20, with the demo recording on.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "bike/bike.h"
#include "bike/sim_threads.h"
#include "core/bench_track.h"
#include "core/race_reset.h"
#include "core/startup.h"
#include "core/step.h"
#include "files/data.h"
#include "race/demo.h"
#include "race/timing.h"
#include "settings/settings.h"
#include "track/track.h"

namespace {

bool prepare() { return bench_track_prepare("rabbithill"); }

void BM_StepAll(benchmark::State &state) {
    if (!prepare()) {
        state.SkipWithError("no shipped track");
        return;
    }
    sim_threads_set(int(state.range(2)));
    int types[RIDER_SLOTS] = {};
    for (int i = 0; i < state.range(0); i++)
        types[i] = START_ROBOT;
    if (!race_reset(types, 0, int(state.range(1)), 0, 3, 1)) {
        state.SkipWithError("reset failed");
        return;
    }
    double world_before = sim_threads_world_seconds();
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        step_all();
    double whole = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double world = sim_threads_world_seconds() - world_before;
    state.counters["world_step_share"] = world / whole;
    state.counters["step_over_world"] = whole / world;
    state.counters["steps/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["us/rider-step"] = benchmark::Counter(
        double(state.iterations()) * double(state.range(0)),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
    demo_record_close();
}
BENCHMARK(BM_StepAll)
    ->ArgsProduct({{1, 8, 20, 40, 160}, {0}, {1, 2}})
    ->Args({20, 1, 1})
    ->ArgNames({"robots", "record", "threads"})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
