// "--frame-bench": measures the main loop's frame pacing on the window: 20 robots race while
// the views only clear (nothing but the loop's own cost), a thread presses a key at random
// moments, and one line of figures comes out at the end: frames per second against the cap,
// steps per frame, game seconds per wall second and how late a key reached its step.
#include "core/game.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

#include "bike/bike.h"
#include "core/race_reset.h"
#include "core/startup.h"
#include "platform/input.h"
#include "settings/settings.h"
#include "track/track.h"
#include "ui/menu.h"

namespace {

const int BENCH_KEY = KEY_SCAN_BASE + 0x44;   // F10: bound to nothing
const int BENCH_ROBOTS = 20;

struct Pacing {
    std::vector<double> lateness;             // steps from a key's moment to its step running
    std::vector<double> step_lag;             // steps from its moment to the moment its step stands for
    long steps_per_frame[FRAME_BINS];         // 0 .. 6 steps, 7 or more
    long frames;
    std::atomic<int> stop;
};
Pacing g_pacing;

// Presses and releases the bench key at random moments, as a player's fingers would.
void presser() {
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> pause_ms(20, 120);
    while (!g_pacing.stop.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms(random)));
        input_push_event(BENCH_KEY, 1, time_now());
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        input_push_event(BENCH_KEY, 0, time_now());
    }
}

double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    size_t at = size_t(p * double(v.size() - 1) + 0.5);
    return v[at < v.size() ? at : v.size() - 1];
}

}  // namespace

void pacing_event(int code, int pressed, double stamp, double deadline) {
    if (code != BENCH_KEY || !pressed)
        return;
    g_pacing.lateness.push_back((frame_seconds(time_now()) - stamp) / STEP_SECONDS);
    g_pacing.step_lag.push_back((deadline - stamp) / STEP_SECONDS);
}

void pacing_frame(int steps) {
    g_pacing.frames++;
    g_pacing.steps_per_frame[steps < FRAME_BINS - 1 ? steps : FRAME_BINS - 1]++;
}

int pacing_run(float seconds) {
    if (!track_get()->name && !race_select_track("rabbithill"))
        return 1;
    for (int i = 0; i < START_GATES; i++)
        settings.slot[i].index = i < BENCH_ROBOTS ? START_ROBOT : START_EMPTY;
    settings.laps.value = 100;
    settings.minutes.value = 0;
    settings.record.index = 0;
    if (!race_new())
        return 1;
    menu_open(MENU_NONE);
    game.clear_only = 1;
    game.pacing = 1;
    g_pacing.lateness.reserve(4096);
    g_pacing.step_lag.reserve(4096);
    std::thread thread(presser);
    double start = frame_seconds(time_now());
    game.quit_at = start + seconds;
    main_loop();
    double wall = frame_seconds(time_now()) - start;
    g_pacing.stop = 1;
    thread.join();

    double fps = double(g_pacing.frames) / wall;
    printf("frame_bench track=%s robots=%d cap=%g seconds=%.1f frames=%ld fps=%.2f", track_get()->name,
           BENCH_ROBOTS, double(startup.lock_fps), wall, g_pacing.frames, fps);
    if (startup.lock_fps > 0)
        printf(" fps_over_cap=%.4f", fps / double(startup.lock_fps));
    printf(" game_per_wall=%.5f steps_per_frame=", game.clock.game / wall);
    for (int k = 0; k < FRAME_BINS; k++)
        printf("%s%ld", k ? "," : "", g_pacing.steps_per_frame[k]);
    auto largest = [](const std::vector<double> &v) {
        return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
    };
    printf(" key_presses=%zu lateness_steps_median=%.2f p99=%.2f max=%.2f"
           " step_moment_lag_median=%.2f p99=%.2f max=%.2f\n",
           g_pacing.lateness.size(), percentile(g_pacing.lateness, 0.5),
           percentile(g_pacing.lateness, 0.99), largest(g_pacing.lateness),
           percentile(g_pacing.step_lag, 0.5), percentile(g_pacing.step_lag, 0.99),
           largest(g_pacing.step_lag));
    fflush(stdout);
    return 0;
}
