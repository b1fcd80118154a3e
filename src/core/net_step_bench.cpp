// A client's step while racing online on a shipped track: the network step and the step
// driver with 2, 16 and 40 riders (one ridden here, the rest from the server, their states
// arriving every 4 steps), with roost thrown and without, on 2 simulation threads and 1 (the
// robot client throws no roost and runs one thread). CPU time counts every thread.
// Wall-clock microseconds per step (x 0.128: milliseconds per second of racing).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "bike/contact.h"
#include "bike/sim_threads.h"
#include "bike/snapshot.h"
#include "core/bench_track.h"
#include "core/race_reset.h"
#include "core/startup.h"
#include "core/step.h"
#include "files/data.h"
#include "net/net.h"
#include "race/timing.h"
#include "settings/settings.h"
#include "track/track.h"

namespace {

const char *const TRACK = "rabbithill";
const uint32_t RACE_ID = 1;

bool prepare() {
    static bool ready = [] {
        int types[RIDER_SLOTS] = {START_ROBOT};
        // One reset loads the track, whose digest the server's track packet carries.
        return bench_track_prepare(TRACK) && race_reset(types, 0, 0, 0, 3, 1);
    }();
    return ready;
}

// Contact to racing: this client in slot 0, riders 1 .. riders - 1 from the server.
bool join(int riders) {
    std::vector<int> slots;
    std::vector<std::string> texts;
    std::vector<const char *> infos;
    for (int s = 1; s < riders; s++) {
        slots.push_back(s);
        texts.push_back("kx125\n" + std::to_string(s) + "\nR");
    }
    for (const std::string &t : texts)
        infos.push_back(t.c_str());
    NetScriptJoin script = {0, RACE_ID, 3, 1, TRACK, nullptr, riders - 1, slots.data(),
                            infos.data(), "kx250f\n1\nMe", 1};
    return net_script_join(&script) == NET_RACING && race.bike[0] && race.bike[riders - 1];
}

void BM_ClientStep(benchmark::State &state) {
    if (!prepare()) {
        state.SkipWithError("no shipped track");
        return;
    }
    const int riders = int(state.range(0));
    if (!join(riders)) {
        state.SkipWithError("join failed");
        net_shutdown();
        return;
    }
    int roost = roost_frequency();
    roost_set_frequency(int(state.range(1)));
    sim_threads_set(int(state.range(2)));
    // The remote riders' states as they stand on the grid, relayed every 4 steps.
    std::vector<std::vector<uint8_t>> snapshots(static_cast<size_t>(riders));
    for (int s = 1; s < riders; s++) {
        snapshots[size_t(s)].resize(SNAPSHOT_BYTES);
        snapshot_pack(race.bike[s], physics_terrain(), snapshots[size_t(s)].data());
    }
    std::vector<uint8_t> states;
    double now = 0;
    for (auto _ : state) {
        int step = physics_step_count();
        if (step % 4 == 0) {
            for (int first = 1; first < riders; first += NET_STATE_RECORDS_MAX) {
                int count = riders - first < NET_STATE_RECORDS_MAX ? riders - first : NET_STATE_RECORDS_MAX;
                states.clear();
                for (int s = first; s < first + count; s++) {
                    uint8_t head[8];
                    net_put_u32(head, uint32_t(s) | 3u << 16);
                    net_put_u32(head + 4, uint32_t(step - 3));
                    states.insert(states.end(), head, head + 8);
                    states.insert(states.end(), snapshots[size_t(s)].begin(), snapshots[size_t(s)].end());
                }
                net_script_packet(PKT_STATE, {RACE_ID, uint32_t(step + 1), 0, uint32_t(count)},
                                  states.data(), int(states.size()));
            }
        }
        now += 1.0 / 128.0;
        net_step(now);
        step_all();
    }
    state.counters["us/step"] = benchmark::Counter(double(state.iterations()),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                   benchmark::Counter::kIs1000);
    roost_set_frequency(roost);
    net_shutdown();
}
BENCHMARK(BM_ClientStep)
    ->ArgsProduct({{2, 16, 40}, {1000, 0}, {2, 1}})
    ->ArgNames({"riders", "roost", "threads"})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
