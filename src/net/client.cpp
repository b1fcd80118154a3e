// The multiplayer client's connection: the state machine from contact to racing, the
// reliable channel both ways, received states and crossings, chat and the file transfer.
#include "net/net.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "bike/bike.h"
#include "bike/snapshot.h"
#include "common/common.h"
#include "common/console.h"
#include "common/mt19937.h"
#include "files/data.h"
#include "net/net_local.h"
#include "platform/log.h"
#include "race/demo.h"
#include "race/timing.h"
#include "settings/settings.h"
#include "settings/setup.h"
#include "track/track.h"

namespace {

// The three ring sizes bound memory: a reliable message queued while OUT_QUEUE_MAX are waiting is
// dropped, a held-ahead message past IN_QUEUE_MAX is ignored until it is sent again, and a
// datagram arriving while LAG_QUEUE_MAX are delayed is lost.
enum {
    OUT_QUEUE_MAX = 4096,          // reliable messages waiting to go out
    IN_QUEUE_MAX = 64,             // reliable messages received ahead of their turn
    LAG_QUEUE_MAX = 1024,          // datagrams held back by the fake lag
    SILENT_STEPS = 128,            // a rider heard nothing from for a second
    WARMUP_DELAY_STEPS = 127,      // the warm-up replays remote riders this far behind
};

// A server heard nothing from this long is taken for gone. It answers every packet of the
// handshake and relays states many times a second while racing; it lets a silent rider go
// after 10 s, so twice that is well past any lag or a busy server's pause.
constexpr double SERVER_SILENT_SECONDS = 20;
// The most one gap between two network steps counts towards the silence: a longer one is
// this client's own (loading the server's track after the join, a stalled frame), when it
// could not listen.
constexpr double STEP_GAP_SECONDS = 1;

// One reliable message as it will go out. data holds the 4-byte sequence, the subtype byte and the
// payload, in the form reliable_queue builds; head_send puts the 9-byte packet head in front of
// it.
struct OutMessage {
    uint32_t seq;
    int length;                    // of data
    uint8_t data[14 + NET_RELIABLE_PAYLOAD];
    // file_step reads the next block of the file only when no message with this flag is still
    // waiting. This keeps one file block unacknowledged at a time.
    int file_block;                // 1: a block of the file being sent
};

// A reliable body that arrived ahead of its turn, kept as sequence, subtype and payload so
// reliable_handle can take it unchanged.
struct InMessage {
    uint32_t seq;
    int length;
    uint8_t data[NET_MAX_DATAGRAM];
};

// Per-slot record of received snapshots. net_step also fills the local rider's own slot, so
// net_history_state can answer for it too.
struct Remote {
    int ping;                      // steps
    int last_applied;              // step of the newest state applied, 0 none
    int heard_step;                // client step the newest state arrived at
    // history_store advances this before writing. Walking back from it therefore meets entries
    // from newest to oldest.
    int history_at;                // ring position of the newest entry, -1 empty
    int history_count;             // entries held, up to NET_HISTORY
    int history_step[NET_HISTORY];
    uint8_t history[NET_HISTORY][SNAPSHOT_BYTES];
};

// A datagram held back by the fake lag. It is handled once arrival + fake_lag is reached.
struct LagEntry {
    double arrival;
    int length;
    NetAddress from;
    uint8_t data[NET_MAX_DATAGRAM];
};

// The client's whole state lives in the single g_net below. It is zero-initialised and given its
// defaults by client_init.
struct NetClient {
    NetHooks hooks;
    // open_connection refuses to connect while this is 0.
    int fixed_files_ok;
    // Seconds, clamped to 0..1 by net_set_fake. 0 hands each datagram straight to net_handle.
    double fake_lag;
    // A percentage, 0..100. fake_dropped compares it against a 15-bit random value.
    int fake_loss;
    Mt19937 loss_random;           // the fake loss's own generator, not the simulation's
    // The generator is seeded from the clock on the first loss check, not at start.
    int loss_seeded;

    char wanted[128];              // server name waiting to be connected to, "" none
    char password[128];
    // An attached transport has open set while fd stays -1 and send_hook is set. send_raw prefers
    // the hook whenever one is set.
    int open;                      // a connection exists (socket or attached transport)
    int fd;                        // -1 without a socket
    void (*send_hook)(const uint8_t *, int);
    NetAddress server;
    // One of the NET_ states. net_handle accepts each packet type only in the states listed there,
    // so the handshake moves forward one step at a time.
    int state;
    // Set to -1e9 to make the next net_step send the current state's periodic packet at once
    // rather than up to a second later.
    double last_periodic;          // wall-clock seconds of the last periodic packet
    double stepped_at;             // wall-clock seconds of the last network step, < 0 none
    double silent_for;             // seconds of listening since the server was last heard
    int asked_to_leave;            // this side asked to disconnect
    // net_take_lost reads this and clears it.
    int lost;                      // the connection ended without this side asking
    // NET_NO_SLOT until the server's hello. Any value of NET_SLOTS or more counts as unassigned in
    // net_handle.
    int my_slot;
    uint32_t cookie;
    // 0 until a track packet arrives. A restart acknowledgment can only raise it.
    uint32_t race_id;
    // NET_NO_SLOT while watching. Only a riding client sends states and crossings and applies
    // received states to bikes.
    int riding_slot;
    // The highest slot whose rider info was taken. Bike acknowledgments carry it, and infos for
    // this slot or lower are treated as repeats.
    int last_info_slot;
    // The highest server step seen. 0 means none yet, which makes the next sync set the local step
    // count outright.
    int last_server_step;
    // Copied from each newer sync and advanced by one per net_step in between. net_pace_factor
    // compares it with the local step.
    int server_estimate;
    int my_ping;

    // The race the server set.
    int time_limit, laps, gate_drop;
    char track[152];
    // track_received takes this from the track packet. join_received compares it with the loaded
    // track's digest.
    uint8_t digest[20];
    // The present flag marks occupied slots. join_received makes each present slot a network
    // rider.
    RiderInfo riders[NET_SLOTS];
    Remote remote[NET_SLOTS];

    // Reliable channel.
    OutMessage *out;               // ring of OUT_QUEUE_MAX
    // out_head is the oldest unacknowledged message. Only it is ever sent, so messages reach the
    // server strictly one after another.
    int out_head, out_count;
    // The sequence the next queued message takes. It restarts at 0 with each connection.
    uint32_t out_seq;
    double head_sent;              // when the head last went out, < 0 not yet
    // The sequence the next handled message must carry. Older ones are acknowledged and dropped.
    InMessage *in;                 // IN_QUEUE_MAX, sorted by seq
    int in_count;
    uint32_t in_expected;

    // The local rider's look as the server was last told it (the update's room).
    char info_sent[NET_RELIABLE_PAYLOAD];
    // rider_info_step looks for a change at most four times a second.
    double info_checked;           // wall-clock seconds of the last look for a change

    // Crossing reports: what the server was last told of the local rider's list.
    int reported[NET_CROSSINGS_MAX];
    int reported_count;

    // -1e9 at start lets the first chat through the two-second check.
    double last_chat;              // seconds, < 0 none yet
    // Defaults 10 and 1.5, changed by the server's off_course commands and restored by
    // connection_clear.
    double off_course_bias, off_course_scale;

    // File transfer.
    DataStream *file;
    char file_name[128];
    int file_allowed;
    double file_next;

    // Allocated on the first datagram the fake lag holds.
    LagEntry *lag;                 // ring of LAG_QUEUE_MAX
    int lag_head, lag_count;

    // Counted per datagram with 28 header bytes added.
    long bytes_sent, bytes_received;
    void (*latency)(int slot, int steps);
};

// The client has this one instance. g_net_ready records that client_init has run.
NetClient g_net = {};
int g_net_ready = 0;

// A remote rider silent for a second does not hold up this client's results. The race server
// shares the timing code with a rule of its own (a rider gone from its slot), so the hook is
// taken whenever a connection opens.
int silent_now(int slot) { return g_net.open && net_rider_silent(slot, physics_step_count()); }

// Idempotent: the public entry points call it first, so the defaults below are in place however
// the client is first used. It also gives the demo code net_history_state as its source of past
// rider states.
void client_init() {
    if (g_net_ready)
        return;
    g_net_ready = 1;
    demo_set_history(net_history_state);
    g_net.fd = -1;
    g_net.state = NET_CONTACTING;
    g_net.my_slot = NET_NO_SLOT;
    g_net.riding_slot = NET_NO_SLOT;
    g_net.last_info_slot = NET_NO_SLOT;
    g_net.fixed_files_ok = 1;
    g_net.last_chat = -1e9;
    g_net.off_course_bias = 10;
    g_net.off_course_scale = 1.5;
}

// ---- Sending ----

void send_raw(const uint8_t *data, int length) {
    // 20 bytes of IPv4 header and 8 of UDP. A 13-byte contact packet is counted as 41.
    g_net.bytes_sent += length + 28;   // UDP and IPv4 headers
    if (g_net.send_hook) {
        g_net.send_hook(data, length);
        return;
    }
    // Without a hook or a socket the datagram is quietly dropped.
    if (g_net.fd < 0)
        return;
    // An error is printed only when net_error_text gives some text.
    if (!net_send(g_net.fd, data, length, &g_net.server) && *net_error_text())
        console_printf("sendto error (%.100s)", net_error_text());
}

// The common 13-byte head: type, then slot, cookie and race id as 32-bit fields at offsets 1, 5
// and 9.
void header(uint8_t *p, int type) {
    p[0] = uint8_t(type);
    net_put_u32(p + 1, uint32_t(g_net.my_slot));
    net_put_u32(p + 5, g_net.cookie);
    net_put_u32(p + 9, g_net.race_id);
}

// A local_rider hook fills in the rider instead of the settings. Otherwise texture names are cut
// to 63 characters, the number to 3 and the name to 63.
void local_info(RiderInfo *info) {
    *info = RiderInfo{};
    if (g_net.hooks.local_rider) {
        g_net.hooks.local_rider(info);
        return;
    }
    snprintf(info->bike, sizeof info->bike, "%s", choice_text(&settings.setup.bike));
    const char *files[4] = {setup_texture_file(SETUP_TEXTURE_RIDER),
                            setup_texture_file(SETUP_TEXTURE_BIKE),
                            setup_texture_file(SETUP_TEXTURE_WHEEL),
                            setup_texture_file(SETUP_TEXTURE_HEAD)};
    char *fields[4] = {info->gear, info->graphics, info->wheels, info->helmet};
    for (int i = 0; i < 4; i++)
        snprintf(fields[i], 64, "%s", files[i] ? files[i] : "");
    snprintf(info->number, sizeof info->number, "%.3s", settings.setup.number.text);
    snprintf(info->name, sizeof info->name, "%.63s", settings.setup.name.text);
}

// Byte 1 tells the server whether a password will follow. The protocol number sits at offset 9,
// and the bytes between stay zero.
void send_contact() {
    uint8_t p[13] = {};
    p[0] = PKT_CONTACT;
    p[1] = g_net.password[0] ? 1 : 0;
    net_put_u32(p + 9, NET_CLIENT_PROTOCOL);
    send_raw(p, 13);
    console_print("Contacting server\n");
}

// After type, slot and cookie, a 32-byte password proof fills offsets 9 to 40, and the rider text
// starts at 41. The same text is kept in info_sent, so rider_info_step later sends only real
// changes.
void send_client_info() {
    uint8_t p[41 + NET_CLIENT_INFO_TEXT] = {};
    p[0] = PKT_CLIENT_INFO;
    net_put_u32(p + 1, uint32_t(g_net.my_slot));
    net_put_u32(p + 5, g_net.cookie);
    net_password_proof(g_net.password, g_net.cookie, p + 9);
    RiderInfo info;
    local_info(&info);
    int n = rider_info_format(&info, reinterpret_cast<char *>(p + 41), NET_CLIENT_INFO_TEXT);
    send_raw(p, 41 + n);
    n = rider_info_format(&info, g_net.info_sent, NET_RELIABLE_PAYLOAD - 1);
    g_net.info_sent[n] = 0;
    console_print("Sending client info\n");
}

void send_small(int type) {
    uint8_t p[13];
    header(p, type);
    send_raw(p, 13);
}

// The server learns from the carried slot how far the rider list has arrived. With none yet,
// NET_NO_SLOT goes out cast to unsigned.
void send_bike_ack() {
    uint8_t p[17];
    header(p, PKT_BIKE_ACK);
    net_put_u32(p + 13, uint32_t(g_net.last_info_slot));
    send_raw(p, 17);
    console_printf("Sending bike acknowledgment %d\n", g_net.last_info_slot);
}

// 9 bytes with no race id: the server can match it by slot and cookie alone.
void send_disconnect() {
    uint8_t p[9];
    p[0] = PKT_DISCONNECT;
    net_put_u32(p + 1, uint32_t(g_net.my_slot));
    net_put_u32(p + 5, g_net.cookie);
    send_raw(p, 9);
    console_print("Disconnecting\n");
}

// Echoes the sequence of the reliable message just received.
void send_ack(uint32_t seq) {
    uint8_t p[13];
    p[0] = PKT_ACK;
    net_put_u32(p + 1, uint32_t(g_net.my_slot));
    net_put_u32(p + 5, g_net.cookie);
    net_put_u32(p + 9, seq);
    send_raw(p, 13);
}

// The state packet that goes with the current state, once per second outside racing.
void send_periodic() {
    // Each state repeats its packet once a second until the server's reply moves the state on.
    // Racing and any other state send nothing here.
    switch (g_net.state) {
    case NET_CONTACTING: send_contact(); break;
    case NET_HELLO: send_client_info(); break;
    case NET_TRACK_ACCEPTED:
        send_small(PKT_TRACK_ACK);
        console_print("Sending track acknowledgment\n");
        break;
    case NET_RIDERS: send_bike_ack(); break;
    case NET_WAITING: send_small(PKT_READY); break;
    case NET_NEW_RACE:
        send_small(PKT_RESTART_ACK);
        console_print("Sending restart\n");
        break;
    case NET_LEAVING: send_disconnect(); break;
    default: break;
    }
}

// ---- Reliable channel, this side to the server ----

void head_send() {
    // Only the oldest queued message goes out. net_step sends it again every half second until the
    // server acknowledges that exact sequence.
    OutMessage *m = &g_net.out[g_net.out_head];
    uint8_t p[14 + NET_RELIABLE_PAYLOAD];
    p[0] = PKT_RELIABLE;
    net_put_u32(p + 1, uint32_t(g_net.my_slot));
    net_put_u32(p + 5, g_net.cookie);
    memcpy(p + 9, m->data, size_t(m->length));
    send_raw(p, 9 + m->length);
}

// Queues a message: sequence, subtype, payload (cut to the payload room). 0 when the queue
// is full (the message is dropped and said so).
int reliable_queue(int subtype, const void *payload, int length, int file_block) {
    // The queue is allocated on first use and freed only by net_shutdown.
    if (!g_net.out)
        g_net.out = static_cast<OutMessage *>(xmalloc(sizeof(OutMessage) * OUT_QUEUE_MAX));
    if (g_net.out_count >= OUT_QUEUE_MAX) {
        log("Reliable queue full: message dropped\n");
        return 0;
    }
    if (length > NET_RELIABLE_PAYLOAD)
        length = NET_RELIABLE_PAYLOAD;
    // The tail follows the head around the ring: with the head at 4090 and 10 queued, the new
    // message goes to (4090 + 10) % 4096 = 4.
    OutMessage *m = &g_net.out[(g_net.out_head + g_net.out_count) % OUT_QUEUE_MAX];
    m->seq = g_net.out_seq++;
    net_put_u32(m->data, m->seq);
    m->data[4] = uint8_t(subtype);
    memcpy(m->data + 5, payload, size_t(length));
    m->length = 5 + length;
    m->file_block = file_block;
    // A message entering an empty queue sets head_sent to -1, so the next net_step sends it
    // without waiting.
    if (g_net.out_count++ == 0)
        g_net.head_sent = -1;
    return 1;
}

// Scans every waiting message, so file_step holds back while any file block is unacknowledged.
int file_block_in_flight() {
    for (int i = 0; i < g_net.out_count; i++)
        if (g_net.out[(g_net.out_head + i) % OUT_QUEUE_MAX].file_block)
            return 1;
    return 0;
}

// data[4] is the subtype byte written by reliable_queue.
int subtype_in_flight(int subtype) {
    for (int i = 0; i < g_net.out_count; i++)
        if (g_net.out[(g_net.out_head + i) % OUT_QUEUE_MAX].data[4] == subtype)
            return 1;
    return 0;
}

// ---- Connection lifetime ----

void connection_clear() {
    if (g_net.fd >= 0)
        net_socket_close(g_net.fd);
    g_net.fd = -1;
    g_net.open = 0;
    g_net.send_hook = nullptr;
    g_net.state = NET_CONTACTING;
    g_net.my_slot = NET_NO_SLOT;
    g_net.race_id = 0;
    g_net.cookie = 0;
    g_net.riding_slot = NET_NO_SLOT;
    g_net.last_info_slot = NET_NO_SLOT;
    g_net.last_server_step = 0;
    g_net.server_estimate = 0;
    g_net.my_ping = 0;
    g_net.stepped_at = -1;
    g_net.silent_for = 0;
    g_net.out_seq = 0;
    g_net.out_count = 0;
    g_net.in_expected = 0;
    g_net.in_count = 0;
    g_net.reported_count = 0;
    g_net.lag_count = 0;
    g_net.off_course_bias = 10;
    g_net.off_course_scale = 1.5;
    g_net.file_allowed = 0;
    data_close(g_net.file);
    g_net.file = nullptr;
    memset(g_net.riders, 0, sizeof g_net.riders);
    race.connected = 0;
    race.warmup = 0;
}

// The connection ends: the race state goes with it, and one this side did not end is
// reported lost (the game goes back to its menu).
void connection_end() {
    // This is computed before the clear. asked_to_leave is then reset so the next connection
    // starts without it.
    g_net.lost = !g_net.asked_to_leave;
    g_net.asked_to_leave = 0;
    connection_clear();
}

void disconnected() {
    console_print("Disconnected\n");
    connection_end();
}

// The server fell silent: it is told once, in case only its way here is broken.
void timed_out() {
    // While contacting the server has given no slot or cookie, so there is nothing to send.
    if (g_net.state != NET_CONTACTING)
        send_disconnect();
    console_printf("No word from server for %.0f seconds - disconnected\n", SERVER_SILENT_SECONDS);
    connection_end();
}

// LEAVING makes the periodic packet a disconnect, repeated each second until the server's
// disconnect or the silence timeout ends the connection. -1e9 sends the first one at once.
void leave() {
    g_net.state = NET_LEAVING;
    g_net.last_periodic = -1e9;
}

// ---- Received reliable payloads ----

int installed(const char *name) {
    if (g_net.hooks.track_installed)
        return g_net.hooks.track_installed(name);
    const TrackList *list = track_list();
    for (int i = 0; list && i < list->count; i++)
        if (strcmp(list->names[i], name) == 0)
            return 1;
    return 0;
}

// The payload is race id, count, then 12-byte records of slot, crossing index and step. The count
// is capped by the records present: a 32-byte payload holds (32 - 8) / 12 = 2.
void crossings_received(const uint8_t *p, int length) {
    if (length < 8 || net_get_u32(p) != g_net.race_id)
        return;
    uint32_t count = net_get_u32(p + 4);
    if (count > uint32_t((length - 8) / 12))
        count = uint32_t((length - 8) / 12);
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t *r = p + 8 + 12 * i;
        uint32_t slot = net_get_u32(r), index = net_get_u32(r + 4);
        int32_t step = int32_t(net_get_u32(r + 8));
        // The local rider's own crossings come from this side (crossings_report), so records for
        // my_slot are skipped. So are empty slots and steps below -1.
        if (slot >= NET_SLOTS || int(slot) == g_net.my_slot || !race.bike[slot] ||
            index >= NET_CROSSINGS_MAX || step < -1)
            continue;
        net_crossing_apply(int(slot), int(index), step);
    }
    // The finish check and bookkeeping run once for the whole message, after all records are
    // applied.
    net_finish_check();
    race_bookkeeping();
}

void command_received(const char *text) {
    // Matched as a 9-character prefix, so any text starting "no_arcade" turns arcade physics off.
    if (strncmp(text, "no_arcade", 9) == 0) {
        if (settings.setup.arcade.index) {
            settings.setup.arcade.index = 0;
            console_print("Arcade physics disabled");
        }
    } else if (strncmp(text, "off_course_bias ", 16) == 0) {
        g_net.off_course_bias = atof(text + 16);
    } else if (strncmp(text, "off_course_scale ", 17) == 0) {
        g_net.off_course_scale = atof(text + 17);
    } else if (strcmp(text, "sendready") == 0) {
        g_net.file_allowed = 1;
    } else {
        // "senddenied" may have leading blanks and must end the text or be followed by a blank. It
        // stops the transfer and closes the file.
        const char *t = text + strspn(text, " \t");
        if (strncmp(t, "senddenied", 10) == 0 && (t[10] == 0 || t[10] == ' ' || t[10] == '\t')) {
            console_print("Send file denied");
            g_net.file_allowed = 0;
            data_close(g_net.file);
            g_net.file = nullptr;
        }
    }
}

// The body is the 4-byte sequence, the subtype byte and the payload. The payload is copied into
// text so commands and chat can be read as a terminated string. Unknown subtypes are ignored, but
// their sequence still counts as handled.
void reliable_handle(const uint8_t *p, int length) {
    if (length < 5)
        return;
    int subtype = p[4];
    const uint8_t *payload = p + 5;
    int n = length - 5;
    char text[NET_MAX_DATAGRAM + 1];
    memcpy(text, payload, size_t(n));
    text[n] = 0;
    switch (subtype) {
    case SUB_TEXT: console_print(text); break;
    case SUB_CROSSINGS: crossings_received(payload, n); break;
    case SUB_COMMAND: command_received(text); break;
    default: break;
    }
}

// A reliable message from the server: acknowledged at once, handled in sequence order.
void reliable_received(const uint8_t *data, int length) {
    // At least a type byte, a 4-byte sequence and a subtype.
    if (length < 6)
        return;
    uint32_t seq = net_get_u32(data + 1);
    // Every copy is acknowledged, repeats included, since a repeat means the server missed the
    // earlier acknowledgment.
    send_ack(seq);
    const uint8_t *body = data + 1;   // sequence, subtype, payload
    int body_length = length - 1;
    // Already handled: acknowledged again above and otherwise dropped.
    if (seq < g_net.in_expected)
        return;
    if (seq > g_net.in_expected) {
        if (!g_net.in)
            g_net.in = static_cast<InMessage *>(xmalloc(sizeof(InMessage) * IN_QUEUE_MAX));
        // Finds the sorted position. With 5 and 7 held while 4 is expected, an arriving 6 goes to
        // index 1.
        int at = 0;
        while (at < g_net.in_count && g_net.in[at].seq < seq)
            at++;
        if (at < g_net.in_count && g_net.in[at].seq == seq)
            return;
        // Held messages are bounded: one too far ahead comes again, its sender repeats it.
        if (g_net.in_count >= IN_QUEUE_MAX)
            return;
        memmove(&g_net.in[at + 1], &g_net.in[at], sizeof(InMessage) * size_t(g_net.in_count - at));
        g_net.in[at].seq = seq;
        g_net.in[at].length = body_length;
        memcpy(g_net.in[at].data, body, size_t(body_length));
        g_net.in_count++;
        return;
    }
    // Handled in order, then any held messages that have become due. With 4 expected and 5 and 7
    // held, handling 4 lets 5 through; 7 stays until 6 arrives.
    reliable_handle(body, body_length);
    g_net.in_expected++;
    // Held entries below the expected sequence are thrown away. The loop stops if the connection
    // has closed meanwhile.
    while (g_net.open && g_net.in_count > 0 && g_net.in[0].seq <= g_net.in_expected) {
        InMessage m = g_net.in[0];
        memmove(&g_net.in[0], &g_net.in[1], sizeof(InMessage) * size_t(g_net.in_count - 1));
        g_net.in_count--;
        if (m.seq == g_net.in_expected) {
            reliable_handle(m.data, m.length);
            g_net.in_expected++;
        }
    }
}

// ---- Received states ----

void history_store(Remote *r, int step, const uint8_t *snapshot) {
    if (r->history_at >= 0 && r->history_step[r->history_at] == step)
        return;
    r->history_at = (r->history_at + 1) % NET_HISTORY;
    if (r->history_count < NET_HISTORY)
        r->history_count++;
    r->history_step[r->history_at] = step;
    memcpy(r->history[r->history_at], snapshot, SNAPSHOT_BYTES);
}

// Layout: race id at 1, server step at 5, and at 9 a client step the server echoes back. Steps
// outside 0..2^28 are ignored.
void step_sync(const uint8_t *data, int length) {
    int server_step = int(net_get_u32(data + 5));
    uint32_t echo = net_get_u32(data + 9);
    if (server_step < 0 || server_step > (1 << 28))
        return;
    // The first sync of a race puts the local physics clock on the server's step.
    if (g_net.last_server_step == 0)
        physics_set_step_count(server_step);
    if (server_step > g_net.last_server_step) {
        g_net.last_server_step = server_step;
        g_net.server_estimate = server_step;
    }
    // The echoed step is one this client sent, so the difference is the round trip in steps. An
    // echo of 0 or one from the future is ignored.
    if (echo != 0 && echo <= uint32_t(physics_step_count()))
        g_net.my_ping = physics_step_count() - int(echo);
    // The first sync while waiting announces the race format and starts racing. A limit of 38400
    // steps gives 38400 / 128 / 60 = 5, printed as "5 minutes".
    if (g_net.state == NET_WAITING) {
        if (g_net.time_limit == 0) {
            console_printf("%d laps", g_net.laps);
        } else {
            int minutes = int(g_net.time_limit / 128.0 / 60.0 + 0.5);
            if (g_net.laps == 0)
                console_printf("%d minutes", minutes);
            else
                console_printf("%d minutes + %d laps", minutes, g_net.laps);
        }
        g_net.state = NET_RACING;
    }
}

// After the sync fields, the count at 13 gives up to 64 records of NET_STATE_RECORD_BYTES each.
// Every record holds a word (slot in the low 16 bits, ping in the high 16), a step, and the
// snapshot from offset 8.
void states_received(const uint8_t *data, int length) {
    step_sync(data, length);
    uint32_t count = net_get_u32(data + 13);
    const Terrain *terrain = physics_terrain();
    for (uint32_t i = 0; i < count && i < 64; i++) {
        const uint8_t *r = data + 17 + NET_STATE_RECORD_BYTES * i;
        // Processing stops at the first record that would run past the datagram. Earlier records
        // stay applied.
        if (17 + NET_STATE_RECORD_BYTES * int(i + 1) > length) {
            console_print("State packet too small");
            return;
        }
        uint32_t word = net_get_u32(r);
        int slot = int(word & 0xffff);
        int step = int(net_get_u32(r + 4));
        // Points at slot 0 for an out-of-range slot. The next test rejects that slot before
        // anything is read through the pointer.
        Remote *rem = &g_net.remote[slot < NET_SLOTS ? slot : 0];
        if (slot >= NET_SLOTS || slot == g_net.my_slot || !race.bike[slot] ||
            race.controller[slot] != CONTROL_OUTSIDE || step <= rem->last_applied)
            continue;
        // 4096 steps is 32 seconds at 128 steps a second.
        if (step > physics_step_count() + 4096) {
            // Far past this client's step (it has fallen behind the clock): not applied, but
            // the rider was heard from.
            if (rem->last_applied > 0)
                rem->heard_step = physics_step_count();
            continue;
        }
        // Only a riding client moves the bike now. A watcher only records the state, and
        // net_remotes_to_step replays it later. The last argument is the steps since the previous
        // applied state, 0 for the first.
        if (g_net.riding_slot != NET_NO_SLOT)
            snapshot_apply(race.bike[slot], terrain, r + 8, 5,
                           rem->last_applied ? step - rem->last_applied : 0);
        rem->ping = int(word >> 16);
        rem->last_applied = step;
        rem->heard_step = physics_step_count();
        history_store(rem, step, r + 8);
        if (g_net.latency)
            g_net.latency(slot, physics_step_count() - step);
    }
}

// ---- Handshake packets ----

void track_received(const uint8_t *data, int length) {
    if (length < 37)
        return;
    uint32_t id = net_get_u32(data + 1);
    if (g_net.race_id != 0 && id != g_net.race_id && g_net.state != NET_NEW_RACE)
        return;
    char name[152];
    int n = length - 37;
    if (n > 150)
        n = 150;
    memcpy(name, data + 37, size_t(n));
    name[n] = 0;
    int32_t limit = int32_t(net_get_u32(data + 5)), laps = int32_t(net_get_u32(data + 9));
    int32_t drop = int32_t(net_get_u32(data + 13));
    // The strlen test rejects names with an embedded zero byte, since their length would differ
    // from n.
    if (!name[0] || strlen(name) != size_t(n) || !installed(name)) {
        console_printf("Can't find track '%.150s'\n", name);
        leave();
        return;
    }
    // Settings beyond any race the game runs are refused as a broken server.
    if (limit < 0 || limit > 24 * 3600 * 128 || laps < 0 || laps > 1000 || drop < 0 ||
        drop > 3600 * 128 || (limit == 0 && laps == 0)) {
        console_print("Bad race settings from server\n");
        leave();
        return;
    }
    g_net.race_id = id;
    g_net.time_limit = limit;
    g_net.laps = laps;
    g_net.gate_drop = drop;
    snprintf(g_net.track, sizeof g_net.track, "%s", name);
    memcpy(g_net.digest, data + 17, 20);
    // A new race starts with no known riders, empty histories and no reported crossings.
    memset(g_net.riders, 0, sizeof g_net.riders);
    for (Remote &r : g_net.remote) {
        r.ping = 0;
        r.last_applied = 0;
        r.heard_step = 0;
        r.history_at = -1;
        r.history_count = 0;
    }
    g_net.riding_slot = NET_NO_SLOT;
    g_net.last_info_slot = NET_NO_SLOT;
    g_net.last_server_step = 0;
    g_net.server_estimate = 0;
    g_net.reported_count = 0;
    g_net.state = NET_TRACK_ACCEPTED;
    g_net.last_periodic = -1e9;
}

// Layout: race id at 1, slot at 5, rider text from 9. The server sends riders in rising slot
// order, which the repeat test below relies on.
void rider_info_received(const uint8_t *data, int length) {
    if (length < 9 || net_get_u32(data + 1) != g_net.race_id)
        return;
    uint32_t slot = net_get_u32(data + 5);
    if (slot >= NET_SLOTS)
        return;
    if (g_net.last_info_slot != NET_NO_SLOT && int(slot) <= g_net.last_info_slot) {
        // Already have it: say so again, the acknowledgment may have been lost.
        send_bike_ack();
        return;
    }
    rider_info_parse(reinterpret_cast<const char *>(data + 9), length - 9, &g_net.riders[slot]);
    g_net.riders[slot].present = 1;
    g_net.last_info_slot = int(slot);
    g_net.state = NET_RIDERS;
    send_bike_ack();   // each rider is acknowledged at once
    g_net.last_periodic = -1e9;
}

// Layout: race id at 1, the slot this client rides at 5 (NET_NO_SLOT to watch, anything above is
// refused), then the local rider's text as the server has it.
void join_received(const uint8_t *data, int length, double now) {
    if (length < 9 || net_get_u32(data + 1) != g_net.race_id || g_net.my_slot >= NET_SLOTS)
        return;
    uint32_t riding = net_get_u32(data + 5);
    if (riding > NET_NO_SLOT)
        return;
    rider_info_parse(reinterpret_cast<const char *>(data + 9), length - 9, &g_net.riders[g_net.my_slot]);
    g_net.riders[g_net.my_slot].present = 1;
    g_net.riding_slot = int(riding);
    NetRaceSetup setup = {};
    for (int s = 0; s < NET_SLOTS; s++)
        setup.start_types[s] = g_net.riders[s].present ? int(START_NETWORK) : int(START_EMPTY);
    setup.start_types[g_net.my_slot] = START_HUMAN;
    setup.time_limit = g_net.time_limit;
    setup.laps = g_net.laps;
    setup.gate_drop = g_net.gate_drop;
    setup.track = g_net.track;
    setup.watching = riding == NET_NO_SLOT;
    // The state becomes WAITING before race_start runs, so a failing start or digest check can
    // still replace it with LEAVING.
    g_net.state = NET_WAITING;
    g_net.last_periodic = -1e9;
    if (g_net.hooks.race_start && !g_net.hooks.race_start(&setup)) {
        console_printf("Can't find track '%.150s'\n", g_net.track);
        leave();
        return;
    }
    // The digest is compared after the race has loaded the track, using the hook's digest when one
    // is set.
    const uint8_t *mine = g_net.hooks.track_digest ? g_net.hooks.track_digest() : track_digest();
    if (memcmp(mine, g_net.digest, 20) != 0) {
        console_printf("Client track modified - does not match server's track (%.100s)\n",
                       g_net.track);
        leave();
        return;
    }
    (void)now;
}

// ---- The fake lag queue ----

int fake_dropped() {
    if (g_net.fake_loss <= 0)
        return 0;
    if (!g_net.loss_seeded) {
        mt_seed_state(&g_net.loss_random, uint32_t(time(nullptr)));
        g_net.loss_seeded = 1;
    }
    return int(mt_next_state(&g_net.loss_random) & 32767) < g_net.fake_loss * 327;
}

}  // namespace

// ---- Public ----

void net_set_hooks(const NetHooks *hooks) { g_net.hooks = hooks ? *hooks : NetHooks{}; }
void net_set_fixed_files_ok(int ok) {
    client_init();
    g_net.fixed_files_ok = ok;
}
void net_set_fake(double lag_seconds, int loss_percent) {
    // Lag is clamped to 0..1 seconds and loss to 0..100 percent.
    g_net.fake_lag = lag_seconds < 0 ? 0 : lag_seconds > 1 ? 1 : lag_seconds;
    g_net.fake_loss = loss_percent < 0 ? 0 : loss_percent > 100 ? 100 : loss_percent;
}
void net_set_latency_hook(void (*sample)(int, int)) { g_net.latency = sample; }

// Only records the request. The next net_step resolves the name and opens the socket. Name and
// password are cut to 127 characters.
void net_connect(const char *name, const char *password) {
    client_init();
    snprintf(g_net.wanted, sizeof g_net.wanted, "%s", name ? name : "");
    snprintf(g_net.password, sizeof g_net.password, "%s", password ? password : "");
}

// Still contacting, there is nothing to tell the server, so the connection ends at once. Otherwise
// the client leaves and waits for the server's reply.
void net_disconnect() {
    client_init();
    g_net.wanted[0] = 0;
    if (!g_net.open)
        return;
    g_net.asked_to_leave = 1;
    if (g_net.state == NET_CONTACTING) {
        disconnected();
        return;
    }
    leave();
}

void net_request_restart() {
    if (!g_net.open || g_net.state != NET_RACING)
        return;
    uint8_t p[13];
    p[0] = PKT_RESTART_REQUEST;
    net_put_u32(p + 1, uint32_t(g_net.my_slot));
    net_put_u32(p + 5, g_net.cookie);
    net_put_u32(p + 9, 1);
    send_raw(p, 13);
    console_print("Requesting restart\n");
}

// One chat per two seconds. A refused or unconnected attempt does not restart the wait, and text
// past the payload room is cut by reliable_queue.
void net_chat(const char *text, double now) {
    client_init();
    if (now - g_net.last_chat < 2.0) {
        console_print("No one likes a spammer");
        return;
    }
    if (!g_net.open) {
        console_print("Not connected to server");
        return;
    }
    g_net.last_chat = now;
    reliable_queue(SUB_TEXT, text, int(strlen(text)), 0);
}

int net_send_file(const char *name) {
    client_init();
    for (const char *c = name; *c; c++) {
        if (!((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') ||
              *c == '_' || *c == '.')) {
            console_print("Filename may only contain alphanumeric characters, '_' or '.'");
            return 0;
        }
    }
    // The 10 characters of "@outgoing/" must fit with the name in the 1024-byte path.
    if (!*name || strlen(name) + 10 > 1023 || strlen(name) > sizeof g_net.file_name - 1) {
        console_print(*name ? "Filename too long" : "Can't open file");
        return 0;
    }
    if (g_net.file) {
        console_print("Stopping previous transfer");
        data_close(g_net.file);
        g_net.file = nullptr;
        g_net.file_allowed = 0;
    }
    char path[1024];
    snprintf(path, sizeof path, "@outgoing/%s", name);
    DataStream *file = data_open(path, "rb");
    if (!file) {
        console_print("Can't open file");
        return 0;
    }
    if (!g_net.open) {
        data_close(file);
        console_print("Not connected to server");
        return 0;
    }
    g_net.file = file;
    snprintf(g_net.file_name, sizeof g_net.file_name, "%s", name);
    g_net.file_next = 0;
    // Nothing is sent yet: file_step waits for the server's "sendready" command.
    reliable_queue(SUB_COMMAND, "sendfile", 8, 0);
    console_print("Sending file");
    return 1;
}

// Uses a transport in place of a socket. net_step reads only a socket, so datagrams for this
// connection must be passed to net_handle. Unlike open_connection, traffic counts are not reset.
void net_attach(const NetAddress *server, void (*send)(const uint8_t *, int)) {
    client_init();
    connection_clear();
    g_net.server = *server;
    g_net.send_hook = send;
    g_net.open = 1;
    g_net.asked_to_leave = 0;
    g_net.lost = 0;
    race_set_silent_hook(silent_now);
    g_net.state = NET_CONTACTING;
    g_net.last_periodic = -1e9;
}

// A single disconnect, then the rings are freed. Later use allocates them again.
void net_shutdown() {
    if (g_net.open && g_net.state != NET_CONTACTING) {
        g_net.state = NET_LEAVING;
        send_disconnect();   // one try: the program is ending
    }
    connection_clear();
    free(g_net.out);
    free(g_net.in);
    free(g_net.lag);
    g_net.out = nullptr;
    g_net.in = nullptr;
    g_net.lag = nullptr;
}

// Datagrams from any other address, or with no connection open, are ignored. Any accepted one
// restarts the silence count.
void net_handle(const uint8_t *data, int length, const NetAddress *from, double now) {
    if (!g_net.open || length < 1 || !net_address_equal(&g_net.server, from))
        return;
    g_net.bytes_received += length + 28;
    g_net.silent_for = 0;
    int type = data[0];
    int assigned = g_net.my_slot < NET_SLOTS;
    int st = g_net.state;
    int same_race = length >= 5 && net_get_u32(data + 1) == g_net.race_id;
    switch (type) {
    case PKT_FULL: console_print("Server is full\n"); break;
    case PKT_HELLO:
        if (st != NET_CONTACTING || length < 13)
            break;
        // Hello layout: slot at 1, cookie at 5, server protocol at 9. A mismatched protocol
        // leaves; an out-of-range slot is ignored and contact goes on.
        if (net_get_u32(data + 9) != NET_SERVER_PROTOCOL) {
            console_print("Server version does not match client version\n");
            leave();
            break;
        }
        if (net_get_u32(data + 1) >= NET_SLOTS)
            break;
        g_net.my_slot = int(net_get_u32(data + 1));
        g_net.cookie = net_get_u32(data + 5);
        g_net.state = NET_HELLO;
        g_net.last_periodic = -1e9;
        break;
    case PKT_TRACK:
        if (assigned && (st == NET_HELLO || st == NET_NEW_RACE))
            track_received(data, length);
        break;
    case PKT_RIDER_INFO:
        if (assigned && (st == NET_TRACK_ACCEPTED || st == NET_RIDERS))
            rider_info_received(data, length);
        break;
    case PKT_JOIN:
        if (assigned && (st == NET_TRACK_ACCEPTED || st == NET_RIDERS))
            join_received(data, length, now);
        break;
    case PKT_SYNC:
        if (assigned && (st == NET_WAITING || st == NET_RACING) && same_race && length >= 13)
            step_sync(data, length);
        break;
    case PKT_STATE:
        if (assigned && (st == NET_WAITING || st == NET_RACING) && same_race && length >= 17)
            states_received(data, length);
        break;
    case PKT_RESTART_REQUEST: break;   // restart votes: nothing to show
    // Only a race id above the current one starts a new race. The client then repeats restart
    // acknowledgments until a track packet with that id arrives.
    case PKT_RESTART_ACK:
        if (assigned && (st == NET_WAITING || st == NET_RACING) && length >= 5 &&
            net_get_u32(data + 1) > g_net.race_id) {
            g_net.race_id = net_get_u32(data + 1);
            g_net.state = NET_NEW_RACE;
            g_net.last_periodic = -1e9;
        }
        break;
    case PKT_DISCONNECT: disconnected(); break;
    case PKT_ERROR_TEXT: {
        char text[NET_MAX_DATAGRAM + 1];
        memcpy(text, data + 1, size_t(length - 1));
        text[length - 1] = 0;
        console_print(text);
        g_net.state = NET_LEAVING;
        disconnected();
        break;
    }
    case PKT_RELIABLE: reliable_received(data, length); break;
    // Only an acknowledgment of the head's sequence removes it. head_sent -1 then sends the next
    // message on the coming net_step.
    case PKT_ACK:
        if (length >= 5 && g_net.out_count > 0 &&
            net_get_u32(data + 1) == g_net.out[g_net.out_head].seq) {
            g_net.out_head = (g_net.out_head + 1) % OUT_QUEUE_MAX;
            g_net.out_count--;
            g_net.head_sent = -1;
        }
        break;
    default: break;
    }
}

// Takes a received datagram through the fake lag and loss, or straight to its handler.
static void receive(const uint8_t *data, int length, const NetAddress *from, double now) {
    // Loss is decided before the lag, so a dropped datagram never takes a lag slot.
    if (fake_dropped())
        return;
    if (g_net.fake_lag <= 0) {
        net_handle(data, length, from, now);
        return;
    }
    if (!g_net.lag)
        g_net.lag = static_cast<LagEntry *>(xmalloc(sizeof(LagEntry) * LAG_QUEUE_MAX));
    // With the lag ring full the datagram is lost.
    if (g_net.lag_count >= LAG_QUEUE_MAX)
        return;
    LagEntry *e = &g_net.lag[(g_net.lag_head + g_net.lag_count++) % LAG_QUEUE_MAX];
    e->arrival = now;
    e->length = length;
    e->from = *from;
    memcpy(e->data, data, size_t(length));
}

// The wanted name is cleared first, so a failed attempt is not retried every step; net_connect
// must be called again.
static void open_connection(double now) {
    char name[128];
    snprintf(name, sizeof name, "%s", g_net.wanted);
    g_net.wanted[0] = 0;
    if (!g_net.fixed_files_ok) {
        console_print("Fixed file mismatch\n");
        return;
    }
    NetAddress server;
    if (!net_resolve(name, NET_DEFAULT_PORT, &server)) {
        console_print("Can't resolve address\n");
        return;
    }
    int fd = net_socket_open(&server, 0);
    if (fd < 0) {
        console_print("Can't create socket\n");
        return;
    }
    connection_clear();
    g_net.fd = fd;
    g_net.server = server;
    g_net.open = 1;
    g_net.asked_to_leave = 0;
    g_net.lost = 0;
    race_set_silent_hook(silent_now);
    g_net.state = NET_CONTACTING;
    g_net.last_periodic = -1e9;
    // Traffic counts start again with each socket connection.
    g_net.bytes_sent = g_net.bytes_received = 0;
    (void)now;
}

// The local rider's crossing list against what the server was told: every entry from the
// first that changed on is reported, so a gate ridden back for reaches everyone.
static void crossings_report() {
    int slot = g_net.my_slot;
    const Bike *bike = slot < NET_SLOTS ? race.bike[slot] : nullptr;
    if (!bike || g_net.riding_slot == NET_NO_SLOT)
        return;
    // Crossings past NET_CROSSINGS_MAX are never reported.
    int n = bike->crossings.count < NET_CROSSINGS_MAX ? bike->crossings.count : NET_CROSSINGS_MAX;
    int first = n;
    // With [100, 250, 400] reported and [100, 260] now, first is 1 and only index 1 goes out. With
    // [100, 250] now, nothing is sent but the count drops to 2.
    for (int k = 0; k < n; k++) {
        int step = *array_get<int>(&bike->crossings, k);
        if (k >= g_net.reported_count || g_net.reported[k] != step) {
            first = k;
            break;
        }
    }
    if (first == n && n == g_net.reported_count)
        return;
    for (int k = first; k < n; k++) {
        uint8_t p[12];
        int step = *array_get<int>(&bike->crossings, k);
        net_put_u32(p, g_net.race_id);
        net_put_u32(p + 4, uint32_t(k));
        net_put_u32(p + 8, uint32_t(step));
        reliable_queue(SUB_CROSSINGS, p, 12, 0);
        g_net.reported[k] = step;
    }
    g_net.reported_count = n;
}

// The local rider's choices changed during the race: the new look goes to the server, one
// update at a time, the next once the last was acknowledged.
static void rider_info_step(double now) {
    // Waits while an earlier update is unacknowledged, so the server gets one at a time.
    if (now - g_net.info_checked < 0.25 || subtype_in_flight(SUB_RIDER_INFO))
        return;
    g_net.info_checked = now;
    RiderInfo info;
    local_info(&info);
    char text[NET_RELIABLE_PAYLOAD];
    int n = rider_info_format(&info, text, NET_RELIABLE_PAYLOAD - 1);
    text[n] = 0;
    if (strcmp(text, g_net.info_sent) == 0)
        return;
    // info_sent changes only if the message was queued, so a dropped update is tried again on a
    // later check.
    if (reliable_queue(SUB_RIDER_INFO, text, n, 0))
        memcpy(g_net.info_sent, text, size_t(n) + 1);
}

// Each block is "sendpart -" followed by up to NET_FILE_BLOCK bytes. Blocks go out at least a
// quarter second apart and only once the previous one is acknowledged.
static void file_step(double now) {
    if (!g_net.file || !g_net.file_allowed || now < g_net.file_next || file_block_in_flight())
        return;
    uint8_t block[10 + NET_FILE_BLOCK];
    memcpy(block, "sendpart -", 10);
    int n = data_read(g_net.file, block + 10, NET_FILE_BLOCK);
    if (n > 0) {
        reliable_queue(SUB_COMMAND, block, 10 + n, 1);
        g_net.file_next = now + 0.25;
        // A full block may have more behind it. A short or empty read (or a failing one) ends the
        // transfer with the "filename" command, so a file of exactly two blocks ends on a third,
        // empty read.
        if (n == NET_FILE_BLOCK)
            return;
    }
    data_close(g_net.file);
    g_net.file = nullptr;
    g_net.file_allowed = 0;
    char text[160];
    int length = snprintf(text, sizeof text, "filename %s", g_net.file_name);
    reliable_queue(SUB_COMMAND, text, length, 0);
}

// Called once per frame. It opens a wanted connection, counts silence, reads the socket, releases
// lagged datagrams, checks the timeout, sends periodic and racing traffic, and then repeats the
// reliable head. Each block stops once the connection has ended.
void net_step(double now) {
    client_init();
    if (g_net.wanted[0] && g_net.fd < 0 && !g_net.send_hook)
        open_connection(now);
    if (!g_net.open)
        return;
    // Each gap counts at most one second, so a five-second track load adds only 1 s towards the 20
    // s timeout.
    if (g_net.stepped_at >= 0 && now > g_net.stepped_at)
        g_net.silent_for += now - g_net.stepped_at < STEP_GAP_SECONDS ? now - g_net.stepped_at
                                                                      : STEP_GAP_SECONDS;
    g_net.stepped_at = now;
    if (g_net.fd >= 0) {
        uint8_t buffer[NET_MAX_DATAGRAM];
        NetAddress from;
        int n;
        // Handling a datagram can close the socket, so fd is checked again before each read.
        while (g_net.fd >= 0 && (n = net_receive(g_net.fd, buffer, sizeof buffer, &from)) >= 0)
            receive(buffer, n, &from, now);
    }
    while (g_net.open && g_net.lag_count > 0 &&
           g_net.lag[g_net.lag_head].arrival + g_net.fake_lag <= now) {
        LagEntry *e = &g_net.lag[g_net.lag_head];
        g_net.lag_head = (g_net.lag_head + 1) % LAG_QUEUE_MAX;
        g_net.lag_count--;
        net_handle(e->data, e->length, &e->from, now);
    }
    if (g_net.open && g_net.silent_for > SERVER_SILENT_SECONDS)
        timed_out();
    if (!g_net.open)
        return;
    if (now - g_net.last_periodic >= 1.0) {
        g_net.last_periodic = now;
        // A watcher sends no states: its ready packet, once a second, tells the server it
        // is still there.
        if (g_net.state != NET_RACING)
            send_periodic();
        else if (g_net.riding_slot == NET_NO_SLOT)
            send_small(PKT_READY);
    }
    if (!g_net.open)
        return;
    int step = physics_step_count();
    if (g_net.state == NET_RACING) {
        int slot = g_net.my_slot;
        Bike *bike = slot < NET_SLOTS ? race.bike[slot] : nullptr;
        if (bike) {
            uint8_t snapshot[SNAPSHOT_BYTES];
            snapshot_pack(bike, physics_terrain(), snapshot);
            // The local rider's own snapshots go into its history too, so net_history_state can
            // answer for its slot.
            history_store(&g_net.remote[slot], step, snapshot);
            // A riding client sends its state on every fourth step, 32 a second at 128 steps a
            // second. The packet carries the last server step at 13, its own step at 17, and the
            // snapshot from 21.
            if (g_net.riding_slot != NET_NO_SLOT && step % 4 == 0) {
                uint8_t p[60];
                header(p, PKT_STATE);
                net_put_u32(p + 13, uint32_t(g_net.last_server_step));
                net_put_u32(p + 17, uint32_t(step));
                memcpy(p + 21, snapshot, SNAPSHOT_BYTES);
                send_raw(p, 60);
            }
        }
        crossings_report();
        rider_info_step(now);
        file_step(now);
    }
    // The unacknowledged head is sent again every half second.
    if (g_net.out_count > 0 && (g_net.head_sent < 0 || now - g_net.head_sent >= 0.5)) {
        g_net.head_sent = now;
        head_send();
    }
    // Between syncs the estimate grows by one per call. A newer sync sets it back to the server's
    // step.
    if (g_net.server_estimate > 0)
        g_net.server_estimate++;
}

int net_state() { return g_net.open ? g_net.state : -1; }
int net_connected() { return g_net.open; }
int net_watching() { return g_net.open && g_net.riding_slot == NET_NO_SLOT; }
int net_my_slot() { return g_net_ready ? g_net.my_slot : NET_NO_SLOT; }
// The local slot reports its own measured round trip. Other slots report the ping the server
// relayed, 0 out of range.
int net_ping(int slot) {
    if (slot == g_net.my_slot)
        return g_net.my_ping;
    return slot >= 0 && slot < NET_SLOTS ? g_net.remote[slot].ping : 0;
}
int net_server_step() { return g_net.server_estimate; }
const RiderInfo *net_rider(int slot) {
    return slot >= 0 && slot < NET_SLOTS ? &g_net.riders[slot] : nullptr;
}
int net_pending() { return g_net.open ? g_net.out_count : 0; }
int net_take_lost() {
    int lost = g_net.lost;
    g_net.lost = 0;
    return lost;
}
void net_traffic(long *sent, long *received) {
    *sent = g_net.bytes_sent;
    *received = g_net.bytes_received;
}

// g is how many seconds the server estimate is ahead. With an estimate of 1000 at step 935, g =
// 0.5: 2.5 before the start, 1.125 during the race. At step 1065, g is about -0.52, giving about
// 0.74.
double net_pace_factor(int step_count, int race_start) {
    if (!g_net.open || g_net.server_estimate <= 0)
        return 1.0;
    double g = (g_net.server_estimate - step_count - 1) * (1.0 / 128.0);
    auto clamp01 = [](double x) { return x < 0 ? 0 : x > 1 ? 1 : x; };
    if (g >= 0)
        return step_count < race_start ? 1 + 3 * clamp01(g) : 1 + 0.125 * clamp01(8 * g);
    return 0.5 + 0.5 * clamp01(g + 1);
}

// Never heard, or heard from 128 or more steps ago. Slots out of range count as silent.
int net_rider_silent(int slot, int step) {
    if (slot < 0 || slot >= NET_SLOTS)
        return 1;
    const Remote *r = &g_net.remote[slot];
    return r->last_applied == 0 || step - r->heard_step >= SILENT_STEPS;
}

// A watcher replays each remote rider from its history a second behind. A riding client pushes
// each rider forward from its last received state by up to 64 steps.
void net_remotes_to_step(int step) {
    if (!g_net.open)
        return;
    const Terrain *terrain = physics_terrain();
    for (int slot = 0; slot < NET_SLOTS; slot++) {
        Bike *bike = race.bike[slot];
        if (!bike || race.controller[slot] != CONTROL_OUTSIDE)
            continue;
        Remote *r = &g_net.remote[slot];
        if (g_net.riding_slot == NET_NO_SLOT) {
            // The warm-up replays each rider a second behind, late packets included; one
            // silent for a second stays where it was.
            uint8_t state[SNAPSHOT_BYTES];
            if (net_history_state(slot, step - WARMUP_DELAY_STEPS, state))
                snapshot_apply(bike, terrain, state, 5, 1);
        } else if (r->last_applied > 0 && r->last_applied < step) {
            int n = step - r->last_applied;
            bike_extrapolate(bike, n > 64 ? 64 : n);
        }
    }
}

// out is always zero-filled first. It returns 0 when closed, for a bad slot, with no history, for
// a silent remote rider, or when every entry is later than step.
int net_history_state(int slot, int step, uint8_t out[SNAPSHOT_BYTES]) {
    memset(out, 0, SNAPSHOT_BYTES);
    if (!g_net.open || slot < 0 || slot >= NET_SLOTS)
        return 0;
    const Remote *r = &g_net.remote[slot];
    if (r->history_count == 0 || (slot != g_net.my_slot && net_rider_silent(slot, physics_step_count())))
        return 0;
    // Entries run oldest to newest by step: the newest at or before step, and the one after.
    for (int i = 0; i < r->history_count; i++) {
        int at = (r->history_at - i + NET_HISTORY) % NET_HISTORY;
        int from = r->history_step[at];
        if (from > step)
            continue;
        // The newest entry at or before step is copied as it is, since nothing later exists to
        // blend with. With entries at 96 and 100, step 98 blends the two halfway.
        if (i == 0 || from == step) {
            memcpy(out, r->history[at], SNAPSHOT_BYTES);
        } else {
            int next = (at + 1) % NET_HISTORY;
            float t = float(step - from) / float(r->history_step[next] - from);
            snapshot_blend(r->history[at], r->history[next], t, out);
        }
        return 1;
    }
    return 0;
}
