// The race server: takes riders in over the race protocol, runs warm-up, restart, race and
// results in turn, relays states, crossings and chat, keeps the standings with the game's
// own timing code and takes files into "@uploads/". Datagrams come in through
// server_handle (bytes, sender, time) and go out through the send hook, so tests and
// fuzzers need no socket; rutmoor-server puts a socket under it.
#pragma once

#include <cstdint>

#include "net/socket.h"

struct ServerConfig {
    char track[128];               // track directory name
    int laps;                      // 0 with minutes: a timed race
    int minutes;                   // 0: laps only
    char password[128];            // "" for none
    int max_riders;                // 1 .. 160
    int min_riders;                // riders that end the warm-up
    int port;                      // 0: any
    int races;                     // races before the server ends, 0 for no end
    double fake_lag;               // seconds added to received datagrams, 0 .. 1
    int fake_loss;                 // percent of received datagrams dropped
    char listen[64];               // address to listen on
    double gate_seconds;           // from a restart to the gate drop
    int upload_bytes;              // largest file taken into "@uploads/"
};

// Defaults: rabbithill, 3 laps, 40 riders, 1 to start, port 19800, gate 10 s, 1 MiB uploads.
void server_config_defaults(ServerConfig *config);
// One setting by key ("track", "laps", "minutes", "password", "max-riders" or
// "max_riders", ...). 0 with a reason in error when the key or value is bad.
int server_config_set(ServerConfig *config, const char *key, const char *value, char *error,
                      int room);
// A configuration text: key=value lines, '#' comments and blank lines. 0 on the first bad
// line, with its number and reason in error.
int server_config_parse(ServerConfig *config, const char *text, int length, char *error, int room);

// What the server needs from the program around it; members may be null.
struct ServerHooks {
    // Resets the race: the track, START_NETWORK in the slots that ride, time limit (steps),
    // laps and gate-drop step; 1 when the track loaded.
    int (*race_start)(const char *track, const int *start_types, int time_limit, int laps,
                      int gate_drop);
    const uint8_t *(*track_digest)();
    void (*send)(const NetAddress *to, const uint8_t *data, int length);
    // Called when a race's results are final.
    void (*results)();
};

// Takes the configuration and the hooks; no riders, the warm-up of race 1 at time now.
// Returns 0 when the track does not load.
int server_start(const ServerConfig *config, const ServerHooks *hooks, double now);
// One datagram from a sender at wall-clock time now.
void server_handle(const uint8_t *data, int length, const NetAddress *from, double now);
// Runs the server's steps up to now: relays, repeats, time-outs and the race's phases.
void server_tick(double now);
// 1 once the configured number of races has been run.
int server_done();
// Tells every rider the server is going away and forgets them.
void server_stop();
// Riders connected, of which racing in the current race.
int server_riders(int *racing);
// The progress line the log gets every 30 s: the warm-up's riders, or the race's time from
// the gate drop, riders in, racing and finished, the rider whose newest state is oldest (a
// client falling behind the clock) and each racer's completed laps and gates reached, as
// "slot:laps(gates)", "f" after it when finished.
void server_progress(char *text, int room);
// The rider info of a slot for the race's bikes (null when nobody holds it).
const struct RiderInfo *server_rider(int slot);
// CPU-free counters for the figures: datagrams and bytes sent and received.
void server_traffic(long *sent, long *received);
