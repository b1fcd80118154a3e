// rutmoor-server: the race server over the race protocol, headless, on one UDP socket.
// Options over an optional key=value configuration file; the game's track loader and timing
// keep the standings and write "@results.txt" after every race.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "bike/bike.h"
#include "build_info.h"
#include "common/mt19937.h"
#include "core/command_line.h"
#include "core/race_reset.h"
#include "core/startup.h"
#include "net/packet.h"
#include "net/server.h"
#include "net/socket.h"
#include "platform/log.h"
#include "race/timing.h"
#include "track/track.h"

namespace {

// Printed for --help and after any bad argument. Its exit statuses match main's returns: 1 for
// socket failures, 2 for argument and configuration errors, 3 when startup or the track fails.
const char USAGE[] =
    "usage: rutmoor-server [--config FILE] [--track NAME] [--laps N] [--minutes N]\n"
    "                      [--password TEXT] [--max-riders N] [--min-riders N] [--port N]\n"
    "                      [--listen ADDRESS] [--races N] [--gate-seconds N]\n"
    "                      [--upload-bytes N] [--fake-lag MS] [--fake-loss PERCENT]\n"
    "       rutmoor-server --version | --help\n"
    "Runs races on a track for the game's multiplayer clients. --port 0 takes any free port\n"
    "and prints it. --races N ends the server after N races. The results of each race go to\n"
    "\"results.txt\" in the home directory, uploaded files to \"uploads/\".\n"
    "Exit status: 0 done or stopped by a signal, 1 the socket failed, 2 bad arguments,\n"
    "3 no game data or the track does not load.\n";

// Only the signal handler sets this, and only the main loop's condition reads it, so SIGTERM or
// SIGINT ends the loop after the current pass.
volatile sig_atomic_t g_stop = 0;
void on_signal(int) { g_stop = 1; }

// One datagram held back by the fake lag. due holds its arrival time, and the main loop releases
// it once that time plus the lag has passed.
struct Delayed {
    double due;
    NetAddress from;
    std::string bytes;
};

// State shared by the receive loop and the send hook: the socket, the fake lag and loss settings,
// and the held-back datagrams in arrival order.
struct ServerMain {
    int fd;
    double lag;
    int loss;
    Mt19937 loss_random;           // the fake loss's own generator
    std::deque<Delayed> delayed;
};
ServerMain g_main;

double now_seconds() {
    TimeStamp t = time_now();
    return double(t.sec) + double(t.usec) * 1e-6;
}

void send_datagram(const NetAddress *to, const uint8_t *data, int length) {
    net_send(g_main.fd, data, length, to);
}

// Hook the server calls to begin a race. It selects the track, resets the race with the rider
// types and limits, then sets the gate drop; if either of the first two steps fails it returns 0
// and leaves the gate unset.
int race_start(const char *track, const int *types, int time_limit, int laps, int gate_drop) {
    if (!race_select_track(track))
        return 0;
    if (!race_reset(types, 0, 0, time_limit, laps, 0))
        return 0;
    physics_set_race_start(gate_drop);
    return 1;
}

const uint8_t *digest() { return track_digest(); }

// Results hook: prints place, slot, plate, rider name, laps and time from the race start step to
// the rider's last step, skipping slots whose bike is gone.
void results() {
    const StandingsEntry *list = race.final_order;
    printf("Results of the race on %s:\n", track_get()->name);
    int start = physics_race_start();
    for (int i = 0; i < race.final_count; i++) {
        const Bike *bike = race.bike[list[i].slot];
        if (!bike)
            continue;
        const RiderInfo *info = server_rider(list[i].slot);
        printf("%3d %4d %-4s %-20s %4d laps %9.3f s%s\n", i + 1, list[i].slot, bike_plate_text(bike),
               info ? info->name : "", laps_for_progress(list[i].progress),
               (list[i].step - start) * STEP_SECONDS, bike->finished ? "" : " (not finished)");
    }
    fflush(stdout);
}

// The size limit is checked before each 4096-byte chunk, so the text can pass 1 MiB by one chunk.
// A missing file gives 0; an empty one gives 1 with empty text.
int read_file(const char *path, std::string *text) {
    FILE *f = fopen(path, "rb");
    if (!f)
        return 0;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0 && text->size() < (1 << 20))
        text->append(buffer, n);
    fclose(f);
    return 1;
}

}  // namespace

int main(int argc, char **argv) {
    ServerConfig config;
    server_config_defaults(&config);
    char error[200];
    // The first pass only reads --config files and answers --help and --version, so configuration
    // files apply before any other option, whatever the order on the command line.
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--help") || !strcmp(argv[i], "-h")) {
            fputs(USAGE, stdout);
            return 0;
        }
        if (!strcmp(argv[i], "--version")) {
            printf("rutmoor-server (Rutmoor) %s\n", RUTMOOR_VERSION);
            return 0;
        }
        if (!strcmp(argv[i], "--config")) {
            std::string text;
            if (i + 1 >= argc || !read_file(argv[i + 1], &text)) {
                fprintf(stderr, "rutmoor-server: can't read the configuration %s\n", i + 1 < argc ? argv[i + 1] : "");
                return 2;
            }
            if (!server_config_parse(&config, text.data(), int(text.size()), error, sizeof error)) {
                fprintf(stderr, "rutmoor-server: %s: %s\n", argv[i + 1], error);
                return 2;
            }
            i++;
        }
    }
    // Every other argument must be a --name followed by a value, passed without the dashes; a
    // trailing option with no value is rejected. --config pairs are skipped because the first pass
    // took them.
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--config")) {
            i++;
            continue;
        }
        if (strncmp(argv[i], "--", 2) != 0 || i + 1 >= argc) {
            fprintf(stderr, "rutmoor-server: bad argument '%s'\n%s", argv[i], USAGE);
            return 2;
        }
        if (!server_config_set(&config, argv[i] + 2, argv[i + 1], error, sizeof error)) {
            fprintf(stderr, "rutmoor-server: %s\n%s", error, USAGE);
            return 2;
        }
        i++;
    }
    if (config.minutes == 0 && config.laps == 0) {
        fprintf(stderr, "rutmoor-server: a race needs laps or minutes\n");
        return 2;
    }

    // The game's startup sees only the program name, so none of the server options reach it. Any
    // status other than COMMAND_LINE_GO_ON ends here: 0 stays 0, anything else becomes 3.
    std::vector<char *> game = {argv[0]};
    int status = startup_before_window(int(game.size()), game.data());
    if (status != COMMAND_LINE_GO_ON)
        return status == 0 ? 0 : 3;
    if (!startup_simulation())
        return 3;
    race_set_network_rider(server_rider);

    NetAddress address;
    if (!net_resolve(config.listen, config.port, &address)) {
        fprintf(stderr, "rutmoor-server: can't resolve %s (%s)\n", config.listen, net_error_text());
        return 1;
    }
    // The listen text's own port, when it names one, gives way to --port.
    char host[256];
    int port;
    if (net_split_address(config.listen, config.port, host, sizeof host, &port) && port != config.port)
        net_resolve(host, config.port, &address);
    g_main.fd = net_socket_open(&address, 1);
    if (g_main.fd < 0) {
        fprintf(stderr, "rutmoor-server: can't open the socket (%s)\n", net_error_text());
        return 1;
    }
    g_main.lag = config.fake_lag;
    g_main.loss = config.fake_loss;
    mt_seed_state(&g_main.loss_random, uint32_t(time(nullptr)));
    signal(SIGTERM, on_signal);
    signal(SIGINT, on_signal);

    ServerHooks hooks = {race_start, digest, send_datagram, results};
    // A track that selects but has no name also counts as failed; the socket is closed on this
    // path.
    if (!race_select_track(config.track) || !server_start(&config, &hooks, now_seconds()) ||
        !track_get()->name) {
        fprintf(stderr, "rutmoor-server: the track '%s' could not be loaded\n", config.track);
        net_socket_close(g_main.fd);
        return 3;
    }
    char where[80];
    net_address_text(&address, where, sizeof where);
    // The port is read back from the socket, so with --port 0 this shows the port the system
    // chose.
    printf("rutmoor-server: listening on %s port %d, track %s\n", where, net_socket_port(g_main.fd),
           config.track);
    fflush(stdout);
    log("Server on port %d\n", net_socket_port(g_main.fd));

    double began = now_seconds();
    while (!g_stop && !server_done()) {
        net_wait(g_main.fd, 2);
        double now = now_seconds();
        uint8_t buffer[NET_MAX_DATAGRAM];
        NetAddress from;
        int n;
        while ((n = net_receive(g_main.fd, buffer, sizeof buffer, &from)) >= 0) {
            // The low 15 bits give 0..32767, and the datagram is dropped below loss × 327. For 10
            // percent that is 3270 of 32768 values, about 10 percent.
            if (g_main.loss > 0 && int(mt_next_state(&g_main.loss_random) & 32767) < g_main.loss * 327)
                continue;
            if (g_main.lag > 0) {
                // At most 1024 datagrams wait; arrivals beyond that are dropped.
                if (g_main.delayed.size() < 1024)
                    g_main.delayed.push_back({now, from, std::string(reinterpret_cast<char *>(buffer), size_t(n))});
                continue;
            }
            server_handle(buffer, n, &from, now);
        }
        // With one lag for all and arrival order kept, the front is always the first due, so the
        // loop stops at the first entry not yet due.
        while (!g_main.delayed.empty() && g_main.delayed.front().due + g_main.lag <= now) {
            Delayed d = std::move(g_main.delayed.front());
            g_main.delayed.pop_front();
            server_handle(reinterpret_cast<const uint8_t *>(d.bytes.data()), int(d.bytes.size()), &d.from, now);
        }
        server_tick(now);
    }
    // After a signal the server has not finished by itself, so it is stopped here.
    if (!server_done())
        server_stop();
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    long sent, received;
    server_traffic(&sent, &received);
    double seconds = now_seconds() - began;
    // ms/s is CPU milliseconds per second run. For example, 2 s of CPU over 100 s gives 20; a zero
    // run time prints 0.
    printf("rutmoor-server: ran %.1f s, cpu %.2f s (%.2f ms/s), sent %ld B, received %ld B\n",
           seconds, cpu, seconds > 0 ? cpu * 1000.0 / seconds : 0.0, sent, received);
    net_socket_close(g_main.fd);
    ShutdownHooks shut = {};
    game_shutdown(&shut, 0);
    return 0;
}
