// The multiplayer client: the connection to a race server, its join handshake, the track
// check, the race reset to the server's riders, the remote riders' received states, gate
// crossing reports both ways, chat, restart requests and sending a file. The menus and the
// console call the verbs below; the loop calls net_step once per simulation step, before
// the step driver. Received datagrams are handled by net_handle (bytes, sender, time), so
// tests and fuzzers drive the client without a socket.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "bike/snapshot.h"
#include "net/packet.h"
#include "net/socket.h"

struct Bike;

// Connection states.
enum NetState {
    NET_CONTACTING = 0,
    NET_HELLO = 3,
    NET_TRACK_ACCEPTED = 5,
    NET_RIDERS = 7,
    NET_WAITING = 9,
    NET_RACING = 11,
    NET_NEW_RACE = 14,
    NET_LEAVING = 15,
};

// The race the server set up, handed to the reset.
struct NetRaceSetup {
    int start_types[NET_SLOTS];    // START_NETWORK for the server's riders, START_HUMAN for mine
    int time_limit;                // steps, 0 for laps only
    int laps;
    int gate_drop;                 // step of the gate drop
    const char *track;             // an installed track's directory name
    int watching;                  // 1: this client only watches (the warm-up)
};

// What the client needs from the rest of the program; every member may be null.
struct NetHooks {
    // Resets the race to the server's; 1 when the track loaded and the riders stand.
    int (*race_start)(const NetRaceSetup *setup);
    // 1 when a track of this exact directory name is installed (default: the track list).
    int (*track_installed)(const char *name);
    // The loaded track's digest (default: the track loader's).
    const uint8_t *(*track_digest)();
    // The local rider's look (default: the settings' bike, number, name and textures).
    void (*local_rider)(RiderInfo *info);
};
void net_set_hooks(const NetHooks *hooks);
// Whether the shipped bike shapes matched at start-up; a mismatch refuses every connection.
void net_set_fixed_files_ok(int ok);
// "--fake-lag" seconds (0 .. 1) and "--fake-loss" percent (0 .. 100) for received datagrams.
void net_set_fake(double lag_seconds, int loss_percent);

// ---- The verbs of the menus and the console ----

// Records the server name and password (null: none); the next network step connects.
void net_connect(const char *name, const char *password);
// Leaves the server: at once while contacting, else by the disconnect packet until answered.
void net_disconnect();
// While racing: asks the server for a restart ("Requesting restart").
void net_request_restart();
// A chat line; refused within 2 s of the previous one or without a connection. now: seconds.
void net_chat(const char *text, double now);
// Sends "@outgoing/<name>" to the server (the console's sendfile). 1 when it was queued.
int net_send_file(const char *name);

// ---- The loop's side ----

// Once per simulation step, before the step driver: connects when asked, drains the socket,
// handles what arrived and sends what is due. now: wall-clock seconds.
void net_step(double now);
// One received datagram from a sender at wall-clock time now (seconds).
void net_handle(const uint8_t *data, int length, const NetAddress *from, double now);
// Takes a transport instead of a socket (tests, fuzzers): the connection starts contacting
// server at once; send gets every outgoing datagram (null drops them).
void net_attach(const NetAddress *server, void (*send)(const uint8_t *data, int length));
// Closes the socket and clears the connection (program exit).
void net_shutdown();

// ---- What the step driver and the screens read ----

int net_state();                   // NetState, or -1 without a connection
int net_connected();               // 1 while a connection is open
int net_watching();                // 1 while connected with the riding slot 160 (the warm-up)
int net_my_slot();                 // NET_NO_SLOT when none
int net_ping(int slot);            // steps
int net_server_step();             // the server step estimate, 0 before the first
const RiderInfo *net_rider(int slot);
// The pace factor of the frame length: 1 when not connected; from how far this client's
// step count is behind the server's estimate, and whether the gate has dropped.
double net_pace_factor(int step_count, int race_start);
// Brings the riders driven from the network to step: in the warm-up each takes its state
// of step - 127 from its history (blended; one silent for a second stays put), else a rider
// whose last state is older than step is extrapolated.
void net_remotes_to_step(int step);
// A rider's state for a past step from its history (the local rider's own included), blended
// between the entries either side: 1 with the record; 0 with a zeroed one when the history
// does not reach back that far or the rider has been silent for a second.
int net_history_state(int slot, int step, uint8_t out[SNAPSHOT_BYTES]);
// 1 when the slot's rider has sent nothing for a second of steps before step.
int net_rider_silent(int slot, int step);
// Reliable messages not yet acknowledged by the server (a leaving robot waits for its last
// crossings to arrive).
int net_pending();
// 1 once after a connection ended that this side did not end: the server let it go or
// refused it, the track check failed, or the server fell silent for 20 s (a gap between two
// network steps counts at most a second of that: the client itself was busy). Clears it.
int net_take_lost();
// Bytes sent and received since connecting, for the figures of the robot client.
void net_traffic(long *sent, long *received);
// Latency figures: for every state applied, steps between the rider's step and this
// client's step; the callback gets each sample (null stops collecting).
void net_set_latency_hook(void (*sample)(int slot, int steps));

// ---- A scripted server, for tests and benchmarks: its packets go straight to net_handle ----

// A race as a scripted server hands it to the client: a laps race of one riding slot.
struct NetScriptJoin {
    int my_slot;                   // the slot the hello gives, which also rides
    uint32_t race_id;
    int laps;
    int gate_drop;                 // step of the gate drop
    const char *track;             // an installed track's directory name
    const uint8_t *digest;         // its 20-byte digest; null: the loaded track's
    int riders;                    // other riders: slots[i] with rider info texts infos[i]
    const int *slots;
    const char *const *infos;
    const char *my_info;           // the join's rider info text
    int sync_step;                 // the first sync's server step; 0: no sync yet
};
// Attaches the client to the scripted server (127.0.0.1:19800) and hands it hello, track,
// each rider's info, the join and, with a sync step, the first sync. Returns net_state().
int net_script_join(const NetScriptJoin *join);
// One datagram from the scripted server: type, the 32-bit words, then length bytes of tail.
void net_script_packet(int type, std::initializer_list<uint32_t> words, const void *tail = nullptr,
                       int length = 0);
