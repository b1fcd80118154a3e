// The headless robot client: connects, races the server's races with the auto pilot on the
// local rider, prints the standings and latency figures, writes "@results.txt".
#include "sim/net_client.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "bike/bike.h"
#include "bike/contact.h"
#include "bike/sim_threads.h"
#include "common/console.h"
#include "core/command_line.h"
#include "core/frame.h"
#include "core/loop_step.h"
#include "core/race_reset.h"
#include "core/step.h"
#include "core/startup.h"
#include "net/net.h"
#include "platform/log.h"
#include "race/timing.h"
#include "track/track.h"

namespace {

constexpr double PROGRESS_SECONDS = 30;    // between progress lines

struct ClientArgs {
    const char *send_file;
    const char *chat;
    int races;
    double max_seconds;
    std::vector<char *> game;
};

struct ClientRun {
    std::vector<int> latency;      // steps from a rider's step to this client applying it
    std::string last_line;         // newest console line printed
};
ClientRun g_run;

void latency_sample(int, int steps) {
    if (g_run.latency.size() < 4000000)
        g_run.latency.push_back(steps);
}

// New console lines go to the standard output, oldest first.
void console_echo() {
    std::vector<const char *> fresh;
    for (int i = 0; i < 50; i++) {
        const char *line = console_ring_line(i);
        if (!line || g_run.last_line == line)
            break;
        fresh.push_back(line);
    }
    if (fresh.empty())
        return;
    g_run.last_line = fresh.front();
    for (auto it = fresh.rbegin(); it != fresh.rend(); ++it)
        printf("server: %s\n", *it);
    fflush(stdout);
}

void print_results() {
    const StandingsEntry *list = race.results_final ? race.final_order : race.standings;
    int count = race.results_final ? race.final_count : race.standings_count;
    int start = physics_race_start();
    printf("%s\n", race.results_final ? "Final results" : "Standings (race not over)");
    for (int i = 0; i < count; i++) {
        const Bike *bike = race.bike[list[i].slot];
        if (!bike)
            continue;
        const RiderInfo *info = net_rider(list[i].slot);
        printf("%3d %4d %-4s %-20s %4d laps %9.3f s%s\n", i + 1, list[i].slot, bike_plate_text(bike),
               info ? info->name : "", laps_for_progress(list[i].progress),
               list[i].step > 0 ? (list[i].step - start) * STEP_SECONDS : 0.0,
               bike->finished ? "" : " (not finished)");
    }
}

double cpu_seconds() {
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

void print_figures(double seconds) {
    std::vector<int> &l = g_run.latency;
    std::sort(l.begin(), l.end());
    if (!l.empty())
        printf("latency: %zu states, median %d steps, 99th percentile %d steps\n", l.size(),
               l[l.size() / 2], l[std::min(l.size() - 1, l.size() * 99 / 100)]);
    long sent, received;
    net_traffic(&sent, &received);
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    double cpu = cpu_seconds();
    if (seconds > 0)
        printf("traffic: sent %.0f B/s, received %.0f B/s; cpu %.1f ms/s; rss %ld KiB\n",
               sent / seconds, received / seconds, cpu * 1000.0 / seconds, usage.ru_maxrss);
}

// Seconds since connecting, the step against the server's, the CPU so far (a client falling
// behind the clock shows it here), and the ridden rider: slot, laps and gates, where it is
// and how fast, crashed or carried by the auto pilot's hand (a robot stuck shows it here).
void print_progress(double seconds, const Bike *ridden) {
    int slot = net_my_slot();
    Bike *bike = slot < NET_SLOTS ? race.bike[slot] : nullptr;
    printf("progress: %.0f s, step %d of the server's %d, cpu %.1f ms/s", seconds,
           physics_step_count(), net_server_step(), cpu_seconds() * 1000.0 / std::max(seconds, 1.0));
    if (bike && bike == ridden) {
        Vec3 p = bike_position(bike), v = bike_velocity(bike);
        printf("; rider %d: %d laps (%d gates)%s at x %.0f z %.0f, %.1f ft/s%s%s", slot,
               completed_laps(bike), rider_progress(bike), bike->finished ? " finished" : "", p.x,
               p.z, vec_length(v), bike_crashed(bike) ? ", crashed" : "",
               race_ai()->pushed && race_ai()->pushed(slot) ? ", carried" : "");
    } else {
        printf("; watching");
    }
    printf("\n");
    fflush(stdout);
}

int finish(int status) {
    ShutdownHooks hooks = {net_shutdown, nullptr, nullptr, nullptr};
    game_shutdown(&hooks, 0);
    fflush(stdout);
    return status;
}

int usage(const char *what) {
    fprintf(stderr, "rutmoor-sim: %s\nusage: rutmoor-sim --connect HOST[:PORT] [--password P] "
                    "[--send-file NAME] [--chat TEXT] [--races N] [--max-seconds N]\n", what);
    return 2;
}

}  // namespace

int net_client_wanted(int argc, char **argv) {
    for (int i = 1; i < argc; i++)
        if (!strcmp(argv[i], "--connect"))
            return 1;
    return 0;
}

int net_client_main(int argc, char **argv) {
    ClientArgs args = {nullptr, nullptr, 1, -1, {argv[0]}};
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!strcmp(a, "--send-file") || !strcmp(a, "--chat") || !strcmp(a, "--races") ||
            !strcmp(a, "--max-seconds")) {
            if (!value)
                return usage("missing value");
            i++;
            if (!strcmp(a, "--send-file")) {
                args.send_file = value;
            } else if (!strcmp(a, "--chat")) {
                args.chat = value;
            } else if (!strcmp(a, "--races")) {
                char *end;
                long n = strtol(value, &end, 10);
                if (*end || n < 1 || n > 1000)
                    return usage("bad --races");
                args.races = int(n);
            } else {
                char *end;
                double s = strtod(value, &end);
                if (*end || !std::isfinite(s) || s < 0 || s > 1e6)
                    return usage("bad --max-seconds");
                args.max_seconds = s;
            }
            continue;
        }
        args.game.push_back(argv[i]);
    }
    StartupState scratch;
    startup_defaults(&scratch);
    int status = command_line_apply(&scratch, int(args.game.size()), args.game.data());
    if (status != COMMAND_LINE_GO_ON)
        return status == 0 ? 0 : usage("bad game option");
    if (!scratch.connect)
        return usage("--connect needs a server");

    status = startup_before_window(int(args.game.size()), args.game.data());
    if (status != COMMAND_LINE_GO_ON)
        return status == 0 ? 0 : 3;
    if (!startup_simulation())
        return finish(3);
    // One rider is simulated here and nobody watches: a second simulation thread would only
    // wait for it, and the remote riders' roost (a wheel contact search each, every step)
    // would fly for no one.
    sim_threads_set(1);
    roost_set_frequency(0);
    net_set_latency_hook(latency_sample);
    net_connect(startup.connect, startup.password);

    LoopStep step;
    loop_step_reset(&step);
    double began = frame_seconds(time_now()), last = began, target = 0, simulated = 0;
    double next_progress = began + PROGRESS_SECONDS;
    int races_done = 0, was_connected = 0, chatted = 0, sent_file = 0, counted = 0;
    const Bike *ridden = nullptr;
    int result = -1;
    while (result < 0) {
        double now = frame_seconds(time_now());
        if (args.max_seconds >= 0 && now - began > args.max_seconds) {
            fprintf(stderr, "rutmoor-sim: stopped after %.1f s\n", now - began);
            result = 1;
            break;
        }
        double elapsed = std::min(now - last, 0.125);
        last = now;
        target += elapsed * frame_pace();
        while (simulated + STEP_SECONDS <= target) {
            simulated += STEP_SECONDS;
            int slot = net_my_slot();
            Bike *bike = slot < NET_SLOTS ? race.bike[slot] : nullptr;
            // A new race (the reset cleared the personality): the auto pilot takes the new
            // local bike from the gate.
            if (bike && !race.personality[slot]) {
                ridden = bike;
                counted = 0;
                race.personality[slot] = "kallin";
                if (race_ai()->robot_reset)
                    race_ai()->robot_reset(slot, "kallin");
            }
            // Once the ridden rider is through, nothing here needs simulating: the steps only
            // count on, for the others' crossings and silence, until the results are final.
            if (bike && bike == ridden && bike->finished && net_state() == NET_RACING) {
                net_step(frame_seconds(time_now()));
                if (net_connected() && net_server_step() >= 1)
                    step_idle();
                continue;
            }
            if (bike && net_state() == NET_RACING && race_ai()->autopilot_step)
                race_ai()->autopilot_step(bike);
            loop_step_run(&step, nullptr, now, 1);
        }
        console_echo();
        if (now >= next_progress) {
            next_progress = now + PROGRESS_SECONDS;
            print_progress(now - began, ridden);
        }
        int connected = net_connected();
        if (connected)
            was_connected = 1;
        if (connected && net_state() == NET_RACING) {
            if (args.chat && !chatted) {
                net_chat(args.chat, now);
                chatted = 1;
            }
            if (args.send_file && !sent_file) {
                sent_file = 1;
                if (!net_send_file(args.send_file))
                    fprintf(stderr, "rutmoor-sim: can't send '%s'\n", args.send_file);
            }
        }
        if (connected && !net_watching() && race.results_final && !counted && ridden) {
            counted = 1;
            races_done++;
            print_results();
            if (races_done >= args.races) {
                // The last crossings reach the server before the rider leaves; the
                // disconnect is answered within a few repeats; the results stand either way.
                double until = now + 5;
                do {
                    net_step(frame_seconds(time_now()));   // reports this step's crossings
                    poll(nullptr, 0, 5);
                } while (net_connected() && net_pending() > 0 && frame_seconds(time_now()) < until);
                net_disconnect();
                until = frame_seconds(time_now()) + 3;
                while (net_connected() && frame_seconds(time_now()) < until) {
                    net_step(frame_seconds(time_now()));
                    poll(nullptr, 0, 5);
                }
                result = 0;
                break;
            }
        }
        if (was_connected && !connected) {
            console_echo();
            fprintf(stderr, "rutmoor-sim: disconnected: %s\n", g_run.last_line.c_str());
            result = 4;
            break;
        }
        if (!connected && !was_connected && now - began > 0.5 && net_state() < 0) {
            console_echo();
            fprintf(stderr, "rutmoor-sim: can't connect: %s\n", g_run.last_line.c_str());
            result = 4;
            break;
        }
        // Sleeps till two steps are due: a wake-up costs a robot client as much as a step's
        // network work, and its states go out every 4 steps either way.
        double wait = (simulated + 2 * STEP_SECONDS - target) / std::max(frame_pace(), 0.5);
        int ms = int(wait * 1000.0);
        poll(nullptr, 0, ms < 1 ? 1 : ms > 16 ? 16 : ms);
    }
    print_figures(frame_seconds(time_now()) - began);
    return finish(result);
}
