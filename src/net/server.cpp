// The race server: riders' handshakes, the race phases, relaying and the standings.
#include "net/server.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <sys/random.h>

#include "bike/bike.h"
#include "bike/snapshot.h"
#include "files/data.h"
#include "net/net_local.h"
#include "net/packet.h"
#include "platform/log.h"
#include "race/timing.h"
#include "settings/settings.h"

namespace {

enum {
    OUT_MAX = 512,                 // reliable messages waiting per rider
    IN_MAX = 32,                   // reliable messages held ahead of their turn per rider
    // Each crossing record is 12 bytes (slot, index, step) after an 8-byte header of race id and
    // record count. This is how many whole records fit in one reliable payload.
    RECORDS_PER_MESSAGE = (NET_RELIABLE_PAYLOAD - 8) / 12,
};

constexpr double SILENT_SECONDS = 10;      // a rider heard nothing from this long is let go
// A handshake not done by then is let go. A client told to join loads the track and says
// nothing until it has: on a busy machine, with forty clients loading at once, that takes
// many seconds, so a joining rider (or one asked to start a new race meanwhile) is held to
// this limit alone.
constexpr double HANDSHAKE_SECONDS = 60;
constexpr double RESULTS_SECONDS = 5;      // results shown before the next restart
constexpr double PROGRESS_SECONDS = 30;    // between the log's progress lines

// Warm-up has no racers and races race to the results, which are shown for RESULTS_SECONDS. Once
// the phase is over, server_handle and server_tick return at once.
enum Phase { PHASE_WARMUP, PHASE_RACE, PHASE_RESULTS, PHASE_OVER };

// Where a rider's handshake stands, as the server sees it.
enum RiderStep {
    // The order of these steps matters: code tests step >= RS_TRACK to mean a rider past the
    // password check (ready_riders, race_begin, chat). RS_RESTART counts as past it too.
    RS_NONE,
    RS_HELLO,                      // hello sent, waiting for client info
    RS_TRACK,                      // track sent, waiting for its acknowledgment
    RS_RIDERS,                     // rider infos one at a time
    RS_JOIN,                       // join sent, waiting for ready
    RS_RACING,                     // states flow
    RS_RESTART,                    // new race announced, waiting for its acknowledgment
};

// One queued reliable message, stored already framed as its 4-byte sequence, subtype byte and
// payload, so head_send only has to put the packet type in front.
struct Message {
    uint32_t seq;
    int length;
    uint8_t data[5 + NET_RELIABLE_PAYLOAD];   // sequence, subtype, payload
};

// A reliable message that arrived ahead of in_expected, kept from its sequence number on until its
// turn comes.
struct Held {
    uint32_t seq;
    int length;
    uint8_t data[NET_MAX_DATAGRAM];
};

// Everything one slot knows. rider_free resets all of it to zero, which makes step RS_NONE, and
// RS_NONE is what marks the slot as free.
struct Rider {
    int step;                      // RiderStep
    NetAddress address;
    uint32_t cookie;
    double handshake_at;           // when its handshake began: the contact, or a new race's
    double heard;                  // last datagram
    double repeat;                 // next repeat of the handshake packet
    RiderInfo info;
    int racing;                    // rides the current race
    int info_next;                 // next slot whose rider info goes to it
    // state_step, snapshot and ping only mean something while this is set; race_begin clears it
    // for each new race.
    int have_state;
    int state_step;                // the rider's step of its newest state
    uint8_t snapshot[SNAPSHOT_BYTES];
    int echo;                      // its newest client step, echoed back
    // Server steps between now and the rider's newest state, clamped to 0..65535 so it fits the
    // upper 16 bits of a relayed record's first word.
    int ping;
    // Set once per race by a restart request; race_begin clears it.
    int vote;
    // Reliable channel.
    Message *out;
    int out_head, out_count;
    uint32_t out_seq;
    // When the head message was last sent; -1 makes the next tick send it at once.
    double head_sent;
    // Held messages sorted by ascending seq, at most IN_MAX of them; in_expected is the next
    // sequence number that will be handled.
    Held *in;
    int in_count;
    uint32_t in_expected;
    // Crossings to relay to it, (slot, index, step) triples.
    std::string relay;
    // An upload.
    int uploading;
    std::string upload;
};

struct Server {
    ServerConfig config;
    ServerHooks hooks;
    // The index in this array is the rider's slot number, as slot_of computes it.
    Rider rider[NET_SLOTS];
    int phase;
    uint32_t race_id;
    double race_t0;                // wall clock of the race's step 0
    int step;                      // current server step
    // Kept on a multiple of 4 steps; see server_tick.
    int last_relay;                // step of the last state relay
    int gate_drop;
    double results_until;
    int races_run;
    double refused_logged;         // rate limit of refusal lines
    double progress_at;            // next progress line in the log
    int refused_quiet;             // refusals not logged since
    // Each datagram counts its length plus 28 bytes, the IPv4 and UDP headers.
    long sent, received;
};
// As a global it starts zeroed, phase included, which is PHASE_WARMUP; server_start sets it up
// properly.
Server g_server;

// Traffic is counted even when no send hook is set.
void send_to(const NetAddress *to, const uint8_t *data, int length) {
    g_server.sent += length + 28;
    if (g_server.hooks.send)
        g_server.hooks.send(to, data, length);
}

void refused(const NetAddress *from, const char *why, double now) {
    if (now - g_server.refused_logged < 1.0) {
        g_server.refused_quiet++;
        return;
    }
    char who[80];
    net_address_text(from, who, sizeof who);
    log("Refused %s: %s (%d more not logged)\n", who, why, g_server.refused_quiet);
    g_server.refused_logged = now;
    g_server.refused_quiet = 0;
}

// The text goes after the type byte with a newline added; the terminating zero is not sent.
void error_text(const NetAddress *to, const char *text) {
    uint8_t p[256];
    int n = snprintf(reinterpret_cast<char *>(p + 1), sizeof p - 1, "%s\n", text);
    p[0] = PKT_ERROR_TEXT;
    send_to(to, p, 1 + n);
}

// Never returns zero: it loops until the value is nonzero. When getrandom cannot fill all four
// bytes, rand() mixed by a multiplication stands in for it.
uint32_t random_cookie() {
    uint32_t c = 0;
    while (c == 0)
        if (getrandom(&c, sizeof c, 0) != sizeof c)
            c = uint32_t(rand()) * 2654435761u + 1;
    return c;
}

// r must point into g_server.rider; the slot is its offset in that array.
int slot_of(const Rider *r) { return int(r - g_server.rider); }

// ---- Reliable channel to a rider ----

void queue(Rider *r, int subtype, const void *payload, int length) {
    if (!r->out)
        r->out = static_cast<Message *>(xmalloc(sizeof(Message) * OUT_MAX));
    if (r->out_count >= OUT_MAX) {
        log("Rider %d: reliable queue full, message dropped\n", slot_of(r));
        return;
    }
    if (length > NET_RELIABLE_PAYLOAD)
        length = NET_RELIABLE_PAYLOAD;
    // Ring slot after the last waiting message: with out_head 510 and out_count 3 it is (510 + 3)
    // % 512 = 1.
    Message *m = &r->out[(r->out_head + r->out_count) % OUT_MAX];
    m->seq = r->out_seq++;
    net_put_u32(m->data, m->seq);
    m->data[4] = uint8_t(subtype);
    memcpy(m->data + 5, payload, size_t(length));
    m->length = 5 + length;
    if (r->out_count++ == 0)
        r->head_sent = -1;
}

void queue_text(Rider *r, int subtype, const char *text) {
    queue(r, subtype, text, int(strlen(text)));
}

// Only the head is ever on the wire, and the next message goes out after the head is acknowledged.
// The caller must make sure out_count > 0.
void head_send(Rider *r) {
    uint8_t p[6 + NET_RELIABLE_PAYLOAD];
    const Message *m = &r->out[r->out_head];
    p[0] = PKT_RELIABLE;
    memcpy(p + 1, m->data, size_t(m->length));
    send_to(&r->address, p, 1 + m->length);
}

// Frees both buffers, runs the destructor for the strings, then value-constructs the rider in
// place, so every field is zero and the slot reads as RS_NONE.
void rider_free(Rider *r) {
    free(r->out);
    free(r->in);
    r->~Rider();
    new (r) Rider{};
}

// ---- Packets to a rider ----

void send_hello(Rider *r) {
    // Type, slot, cookie and protocol, 13 bytes. The client must repeat slot and cookie in every
    // later packet, since server_handle checks both.
    uint8_t p[13];
    p[0] = PKT_HELLO;
    net_put_u32(p + 1, uint32_t(slot_of(r)));
    net_put_u32(p + 5, r->cookie);
    net_put_u32(p + 9, NET_SERVER_PROTOCOL);
    send_to(&r->address, p, 13);
}

// Race id, time limit in steps (128 steps a second, so 3 minutes is 23040), laps, gate drop step,
// a 20-byte digest (zeros without the hook) and the track name without its terminator. The buffer
// leaves 128 bytes for the name.
void send_track(Rider *r) {
    uint8_t p[37 + 128];
    p[0] = PKT_TRACK;
    net_put_u32(p + 1, g_server.race_id);
    const ServerConfig *c = &g_server.config;
    net_put_u32(p + 5, uint32_t(c->minutes * 60 * 128));
    net_put_u32(p + 9, uint32_t(c->laps));
    net_put_u32(p + 13, uint32_t(g_server.gate_drop));
    const uint8_t *digest = g_server.hooks.track_digest ? g_server.hooks.track_digest() : nullptr;
    if (digest)
        memcpy(p + 17, digest, 20);
    else
        memset(p + 17, 0, 20);
    int n = int(strlen(c->track));
    memcpy(p + 37, c->track, size_t(n));
    send_to(&r->address, p, 37 + n);
}

// The next rider of this race it has not been told of, or NET_SLOTS.
int next_info(const Rider *r) {
    // Starts at info_next, so slots already acknowledged are not sent again, and skips the rider
    // itself.
    for (int s = r->info_next; s < NET_SLOTS; s++)
        if (g_server.rider[s].racing && &g_server.rider[s] != r)
            return s;
    return NET_SLOTS;
}

void send_rider_info(Rider *r, int slot) {
    uint8_t p[9 + NET_MAX_DATAGRAM];
    p[0] = PKT_RIDER_INFO;
    net_put_u32(p + 1, g_server.race_id);
    net_put_u32(p + 5, uint32_t(slot));
    int n = rider_info_format(&g_server.rider[slot].info, reinterpret_cast<char *>(p + 9),
                              NET_MAX_DATAGRAM - 9);
    send_to(&r->address, p, 9 + n);
}

// Sends NET_NO_SLOT instead of the rider's slot when it is not in this race, that is, when it came
// in after race_begin set racing.
void send_join(Rider *r) {
    uint8_t p[9 + NET_MAX_DATAGRAM];
    p[0] = PKT_JOIN;
    net_put_u32(p + 1, g_server.race_id);
    net_put_u32(p + 5, uint32_t(r->racing ? slot_of(r) : NET_NO_SLOT));
    int n = rider_info_format(&r->info, reinterpret_cast<char *>(p + 9), NET_MAX_DATAGRAM - 9);
    send_to(&r->address, p, 9 + n);
}

// Announces a new race under the packet type that the rider also answers with, carrying the new
// race id.
void send_new_race(Rider *r) {
    uint8_t p[5];
    p[0] = PKT_RESTART_ACK;
    net_put_u32(p + 1, g_server.race_id);
    send_to(&r->address, p, 5);
}

void send_disconnected(const NetAddress *to) {
    uint8_t p[1] = {PKT_DISCONNECT};
    send_to(to, p, 1);
}

// The handshake packet of the rider's step, now and again once a second.
void handshake_send(Rider *r, double now) {
    // Every call pushes the next repeat a second further. In RS_RIDERS, once no rider info is
    // left, the step moves to RS_JOIN and the join goes out in the same call.
    r->repeat = now + 1.0;
    switch (r->step) {
    case RS_HELLO: send_hello(r); break;
    case RS_TRACK: send_track(r); break;
    case RS_RIDERS: {
        int next = next_info(r);
        if (next < NET_SLOTS) {
            send_rider_info(r, next);
        } else {
            r->step = RS_JOIN;
            send_join(r);
        }
        break;
    }
    case RS_JOIN: send_join(r); break;
    case RS_RESTART: send_new_race(r); break;
    default: break;
    }
}

// Every crossing of every racer, for a rider that comes in after the start.
void relay_all_crossings(Rider *to) {
    // Fills the rider's relay with every crossing of every other bike; relay_crossings sends them
    // as reliable messages on the next ticks.
    for (int s = 0; s < NET_SLOTS; s++) {
        const Bike *bike = race.bike[s];
        if (!bike || &g_server.rider[s] == to)
            continue;
        for (int k = 0; k < bike->crossings.count; k++) {
            uint8_t rec[12];
            net_put_u32(rec, uint32_t(s));
            net_put_u32(rec + 4, uint32_t(k));
            net_put_u32(rec + 8, uint32_t(*array_get<int>(&bike->crossings, k)));
            to->relay.append(reinterpret_cast<char *>(rec), 12);
        }
    }
}

// Tells the address it is disconnected and frees the slot. racing is read first because rider_free
// zeroes it, and race_bookkeeping runs afterwards so that rider_gone already sees the slot as
// empty.
void leave(Rider *r, const char *why) {
    char who[80];
    net_address_text(&r->address, who, sizeof who);
    log("Rider %d (%s, %s) leaves: %s\n", slot_of(r), r->info.name, who, why);
    send_disconnected(&r->address);
    int racing = r->racing;
    rider_free(r);
    // A rider gone from the race no longer holds the results up (rider_gone), but its bike
    // and crossings stay in them, as they do on every client, which only hears it fall silent.
    if (racing && g_server.phase == PHASE_RACE)
        race_bookkeeping();
}

// The timing code's silence rule on the server: a racer whose slot is no longer its own.
int rider_gone(int slot) { return slot < 0 || slot >= NET_SLOTS || !g_server.rider[slot].racing; }

// ---- Race phases ----

void race_begin(double now, int warmup) {
    g_server.race_id++;
    g_server.race_t0 = now;
    g_server.step = 0;
    g_server.last_relay = 0;
    // Gate drop in steps: 10 seconds gives 1280.
    g_server.gate_drop = int(g_server.config.gate_seconds * 128.0);
    int types[NET_SLOTS];
    int riders = 0;
    for (int s = 0; s < NET_SLOTS; s++) {
        Rider *r = &g_server.rider[s];
        r->racing = !warmup && r->step >= RS_TRACK;
        r->have_state = 0;
        r->vote = 0;
        r->relay.clear();
        types[s] = r->racing ? int(START_NETWORK) : int(START_EMPTY);
        riders += r->racing;
    }
    const ServerConfig *c = &g_server.config;
    if (g_server.hooks.race_start)
        g_server.hooks.race_start(c->track, types, c->minutes * 60 * 128, c->laps, g_server.gate_drop);
    race.connected = 1;
    race.warmup = warmup;
    g_server.phase = warmup ? PHASE_WARMUP : PHASE_RACE;
    log("Race %u: %s, %d riders, %s\n", g_server.race_id, warmup ? "warm-up" : "restart", riders,
        c->track);
    for (int s = 0; s < NET_SLOTS; s++) {
        Rider *r = &g_server.rider[s];
        // A rider still in RS_TRACK is not moved: its repeated track packet now carries the new
        // race id, and its ack of the old one is ignored.
        if (r->step == RS_RACING || r->step == RS_JOIN || r->step == RS_RIDERS) {
            r->step = RS_RESTART;
            r->handshake_at = now;
            handshake_send(r, now);
        }
    }
}

// 1 when no rider is in the middle of its handshake. A restart would strand it: a client
// hears a new race only once it has the join, and a join lost on the way is repeated only
// while the rider waits for it, so the restart waits for every join to be answered.
int handshakes_settled() {
    for (const Rider &r : g_server.rider)
        if (r.step == RS_HELLO || r.step == RS_TRACK || r.step == RS_RIDERS || r.step == RS_JOIN)
            return 0;
    return 1;
}

// Returns the occupied slots and, through racing when it is not null, how many of them ride the
// current race.
int riders_in(int *racing) {
    int n = 0, k = 0;
    for (const Rider &r : g_server.rider) {
        n += r.step != RS_NONE;
        k += r.step != RS_NONE && r.racing;
    }
    if (racing)
        *racing = k;
    return n;
}

// Counts riders past the password check, those waiting to acknowledge a new race included.
int ready_riders() {
    int n = 0;
    for (const Rider &r : g_server.rider)
        n += r.step >= RS_TRACK;
    return n;
}

// ---- Received ----

void contact(const uint8_t *data, int length, const NetAddress *from, double now) {
    // A contact holds at least 13 bytes, with the client protocol at offset 9.
    if (length < 13) {
        refused(from, "short contact", now);
        return;
    }
    for (Rider &r : g_server.rider) {
        if (r.step != RS_NONE && net_address_equal(&r.address, from)) {
            // A repeated contact keeps its slot and cookie.
            if (r.step == RS_HELLO)
                send_hello(&r);
            return;
        }
    }
    if (net_get_u32(data + 9) != NET_CLIENT_PROTOCOL) {
        error_text(from, "Client version does not match server version");
        refused(from, "protocol", now);
        return;
    }
    int count = riders_in(nullptr);
    Rider *free_rider = nullptr;
    // The lowest free slot is taken.
    for (Rider &r : g_server.rider)
        if (r.step == RS_NONE && !free_rider)
            free_rider = &r;
    // max_riders is compared with the occupied slots, so it can refuse a rider while free slots
    // remain.
    if (count >= g_server.config.max_riders || !free_rider) {
        uint8_t p[1] = {PKT_FULL};
        send_to(from, p, 1);
        refused(from, "server full", now);
        return;
    }
    Rider *r = free_rider;
    r->step = RS_HELLO;
    r->address = *from;
    r->cookie = random_cookie();
    r->handshake_at = now;
    r->heard = now;
    r->info_next = 0;
    char who[80];
    net_address_text(from, who, sizeof who);
    log("Contact from %s: slot %d\n", who, slot_of(r));
    handshake_send(r, now);
}

// The 4-byte password proof at offset 9 is computed from the password and this rider's cookie; the
// rider info text starts at offset 41. Either failure frees the slot, so the client has to make
// contact again.
void client_info(Rider *r, const uint8_t *data, int length, double now) {
    if (r->step != RS_HELLO || length < 41)
        return;
    uint8_t proof[4];
    net_password_proof(g_server.config.password, r->cookie, proof);
    if (memcmp(proof, data + 9, 4) != 0) {
        error_text(&r->address, "Wrong password");
        refused(&r->address, "wrong password", now);
        rider_free(r);
        return;
    }
    if (!rider_info_parse(reinterpret_cast<const char *>(data + 41), length - 41, &r->info)) {
        error_text(&r->address, "Bad rider info");
        rider_free(r);
        return;
    }
    log("Rider %d is %s (%s, %s)\n", slot_of(r), r->info.name, r->info.number, r->info.bike);
    r->step = RS_TRACK;
    handshake_send(r, now);
}

void crossing_received(Rider *r, const uint8_t *p, int length, double now) {
    // The payload holds the race id, the crossing index and the step, four bytes each.
    if (length < 12 || net_get_u32(p) != g_server.race_id || !r->racing ||
        g_server.phase != PHASE_RACE)
        return;
    int slot = slot_of(r);
    uint32_t index = net_get_u32(p + 4);
    int32_t step = int32_t(net_get_u32(p + 8));
    // A crossing must name an entry within the race and a step that has been.
    int limit = lap_end_entry(race.total_laps < LAPS_UNKNOWN ? race.total_laps + 1 : 1000) + 1;
    if (!race.bike[slot] || index >= uint32_t(NET_CROSSINGS_MAX) || int(index) > limit ||
        step < -1 || step > g_server.step + 128) {
        refused(&r->address, "bad crossing", now);
        return;
    }
    // After the crossing is applied and the results updated, the record is queued for every other
    // occupied slot, riders not in this race included.
    net_crossing_apply(slot, int(index), step);
    net_finish_check();
    physics_set_step_count(g_server.step);
    race_bookkeeping();
    uint8_t rec[12];
    net_put_u32(rec, uint32_t(slot));
    net_put_u32(rec + 4, index);
    net_put_u32(rec + 8, uint32_t(step));
    for (Rider &o : g_server.rider)
        if (&o != r && o.step != RS_NONE)
            o.relay.append(reinterpret_cast<char *>(rec), 12);
}

// The upload name rule: letters, digits, '_' and '.', not "." or "..", at most 64.
int upload_name_ok(const char *name) {
    // "a.b" passes and "a/b" fails; dots are allowed anywhere, so "..." passes, and only the names
    // "." and ".." are refused.
    size_t n = strlen(name);
    if (n == 0 || n > 64 || !strcmp(name, ".") || !strcmp(name, ".."))
        return 0;
    for (const char *c = name; *c; c++)
        if (!((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') ||
              *c == '_' || *c == '.'))
            return 0;
    return 1;
}

// The upload exchange: "sendfile" opens it (answered "senddenied" when the limit is 0), each
// "sendpart -" appends what follows its 10 characters, and "filename " writes the data under
// @uploads/ and ends it. Parts and names that arrive outside an open upload are dropped.
void command_received(Rider *r, const uint8_t *p, int length) {
    std::string text(reinterpret_cast<const char *>(p), size_t(length));
    if (text == "sendfile") {
        if (g_server.config.upload_bytes <= 0) {
            queue_text(r, SUB_COMMAND, "senddenied");
            return;
        }
        r->uploading = 1;
        r->upload.clear();
        queue_text(r, SUB_COMMAND, "sendready");
    } else if (text.compare(0, 10, "sendpart -") == 0) {
        if (!r->uploading)
            return;
        // With a limit of 1048576 bytes, 1048570 held and a 10-byte part, the total of 1048580 is
        // over, so the whole upload is dropped.
        if (r->upload.size() + text.size() - 10 > size_t(g_server.config.upload_bytes)) {
            r->uploading = 0;
            r->upload.clear();
            queue_text(r, SUB_COMMAND, "senddenied");
            log("Rider %d: upload over %d bytes refused\n", slot_of(r), g_server.config.upload_bytes);
            return;
        }
        r->upload.append(text, 10, std::string::npos);
    } else if (text.compare(0, 9, "filename ") == 0) {
        std::string name = text.substr(9);
        // A name with a zero byte inside is refused, because c_str() would cut it short before the
        // check.
        if (!r->uploading || name.find('\0') != std::string::npos || !upload_name_ok(name.c_str())) {
            log("Rider %d: upload name refused\n", slot_of(r));
            r->uploading = 0;
            r->upload.clear();
            return;
        }
        std::string path = "@uploads/" + name;
        DataStream *out = data_open(path.c_str(), "wb");
        if (out) {
            data_write(out, r->upload.data(), int(r->upload.size()));
            data_close(out);
            log("Rider %d uploaded \"%s\" (%d bytes)\n", slot_of(r), name.c_str(), int(r->upload.size()));
        } else {
            log("Can't write \"%s\"\n", path.c_str());
        }
        r->uploading = 0;
        r->upload.clear();
    }
}

void reliable_handle(Rider *r, const uint8_t *body, int length, double now) {
    // The body starts with the 4-byte sequence number, so the subtype is at byte 4 and the payload
    // follows it.
    if (length < 5)
        return;
    int subtype = body[4];
    const uint8_t *p = body + 5;
    int n = length - 5;
    switch (subtype) {
    case SUB_TEXT: {
        char line[NET_RELIABLE_PAYLOAD + 80];
        int k = snprintf(line, sizeof line, "%s: ", r->info.name);
        // Control characters become spaces. The line is cut to fit the buffer and prefixed with
        // the sender's name, then queued to every rider past the password check, sender included.
        for (int i = 0; i < n && k < int(sizeof line) - 1; i++)
            line[k++] = p[i] < 32 ? ' ' : char(p[i]);
        line[k] = 0;
        log("Chat %s\n", line);
        for (Rider &o : g_server.rider)
            if (o.step >= RS_TRACK)
                queue_text(&o, SUB_TEXT, line);
        break;
    }
    case SUB_RIDER_INFO: {
        RiderInfo info;
        if (rider_info_parse(reinterpret_cast<const char *>(p), n, &info))
            r->info = info;   // shown from the next race on
        break;
    }
    case SUB_CROSSINGS: crossing_received(r, p, n, now); break;
    case SUB_COMMAND: command_received(r, p, n); break;
    default: break;
    }
}

// The sequence number sits at offset 9, after the type, slot and cookie; 14 bytes is that header
// plus sequence number and subtype. Every copy is acknowledged, duplicates too, since the earlier
// acknowledgment may have been lost.
void reliable_received(Rider *r, const uint8_t *data, int length, double now) {
    if (length < 14)
        return;
    uint32_t seq = net_get_u32(data + 9);
    uint8_t ack[5];
    ack[0] = PKT_ACK;
    net_put_u32(ack + 1, seq);
    send_to(&r->address, ack, 5);
    const uint8_t *body = data + 9;
    int body_length = length - 9;
    if (seq < r->in_expected)
        return;
    // A message ahead of its turn is stored in sequence order. A duplicate, or one arriving while
    // IN_MAX are already held, is dropped; the sender repeats it until it is acknowledged.
    if (seq > r->in_expected) {
        if (!r->in)
            r->in = static_cast<Held *>(xmalloc(sizeof(Held) * IN_MAX));
        int at = 0;
        while (at < r->in_count && r->in[at].seq < seq)
            at++;
        if ((at < r->in_count && r->in[at].seq == seq) || r->in_count >= IN_MAX)
            return;
        memmove(&r->in[at + 1], &r->in[at], sizeof(Held) * size_t(r->in_count - at));
        r->in[at].seq = seq;
        r->in[at].length = body_length;
        memcpy(r->in[at].data, body, size_t(body_length));
        r->in_count++;
        return;
    }
    reliable_handle(r, body, body_length, now);
    r->in_expected++;
    // Drains held messages that are now in turn. With in_expected 5, and 6 and 8 held: handling 5
    // makes it 6, then 6 is handled and it becomes 7, while 8 stays held. Held entries below the
    // expected number are removed without being handled.
    while (r->step != RS_NONE && r->in_count > 0 && r->in[0].seq <= r->in_expected) {
        Held h = r->in[0];
        memmove(&r->in[0], &r->in[1], sizeof(Held) * size_t(r->in_count - 1));
        r->in_count--;
        if (h.seq == r->in_expected) {
            reliable_handle(r, h.data, h.length, now);
            r->in_expected++;
        }
    }
}

void state_received(Rider *r, const uint8_t *data, int length) {
    // A state needs 60 bytes: race id at offset 9, step at offset 17 and the snapshot from offset
    // 21.
    if (length < 60 || r->step != RS_RACING || !r->racing || net_get_u32(data + 9) != g_server.race_id)
        return;
    int step = int(net_get_u32(data + 17));
    // Only newer steps are taken, and at most 1024 steps (8 s) ahead of the server's clock.
    if (step < 0 || step > g_server.step + 1024 || (r->have_state && step <= r->state_step))
        return;
    r->have_state = 1;
    r->state_step = step;
    r->echo = step;
    memcpy(r->snapshot, data + 21, SNAPSHOT_BYTES);
    // Server step 1000 and a state from step 990 give a ping of 10.
    int lag = g_server.step - step;
    r->ping = lag < 0 ? 0 : lag > 65535 ? 65535 : lag;
}

// ---- Outgoing every tick ----

void relay_states(Rider *to) {
    uint8_t p[17 + NET_STATE_RECORD_BYTES * NET_STATE_RECORDS_MAX];
    int count = 0;
    auto flush = [&]() {
        p[0] = PKT_STATE;
        net_put_u32(p + 1, g_server.race_id);
        net_put_u32(p + 5, uint32_t(g_server.step));
        net_put_u32(p + 9, uint32_t(to->echo));
        net_put_u32(p + 13, uint32_t(count));
        send_to(&to->address, p, 17 + NET_STATE_RECORD_BYTES * count);
        count = 0;
    };
    int any = 0;
    for (int s = 0; s < NET_SLOTS; s++) {
        const Rider *r = &g_server.rider[s];
        if (r == to || !r->racing || !r->have_state || r->step != RS_RACING)
            continue;
        uint8_t *rec = p + 17 + NET_STATE_RECORD_BYTES * count;
        net_put_u32(rec, uint32_t(s) | uint32_t(r->ping) << 16);
        net_put_u32(rec + 4, uint32_t(r->state_step));
        memcpy(rec + 8, r->snapshot, SNAPSHOT_BYTES);
        any = 1;
        if (++count == NET_STATE_RECORDS_MAX)
            flush();
    }
    // The final packet goes out if records remain, or as an empty one when no rider had a state at
    // all.
    if (count > 0 || !any)
        flush();   // with no records it still carries the step (sync)
}

void relay_crossings(Rider *to) {
    // Splits the pending relay into reliable messages of up to RECORDS_PER_MESSAGE records, each
    // with the race id and record count in front.
    while (!to->relay.empty()) {
        int records = int(to->relay.size() / 12);
        if (records > RECORDS_PER_MESSAGE)
            records = RECORDS_PER_MESSAGE;
        uint8_t p[8 + 12 * RECORDS_PER_MESSAGE];
        net_put_u32(p, g_server.race_id);
        net_put_u32(p + 4, uint32_t(records));
        memcpy(p + 8, to->relay.data(), size_t(records) * 12);
        queue(to, SUB_CROSSINGS, p, 8 + 12 * records);
        to->relay.erase(0, size_t(records) * 12);
    }
}

// Appends to a text of room bytes that holds n; nothing once it is full.
__attribute__((format(printf, 4, 5))) void text_append(char *text, int room, int *n,
                                                       const char *format, ...) {
    // vsnprintf returns the length it would have written, so after a cut *n passes room - 1 and
    // later calls do nothing. A negative result (an error) counts as full.
    if (*n >= room - 1)
        return;
    va_list args;
    va_start(args, format);
    int k = vsnprintf(text + *n, size_t(room - *n), format, args);
    va_end(args);
    *n = k < 0 ? room : *n + k;
}

}  // namespace

// ---- Configuration ----

void server_config_defaults(ServerConfig *c) {
    *c = ServerConfig{};
    // Defaults that server_config_set and server_config_parse then override one key at a time.
    snprintf(c->track, sizeof c->track, "rabbithill");
    c->laps = 3;
    c->max_riders = 40;
    c->min_riders = 1;
    c->port = NET_DEFAULT_PORT;
    snprintf(c->listen, sizeof c->listen, "::");
    c->gate_seconds = 10;
    c->upload_bytes = 1 << 20;
}

int server_config_set(ServerConfig *c, const char *key, const char *value, char *error, int room) {
    // Underscores in the key become dashes, so max_riders and max-riders name the same setting;
    // messages still quote the key as given.
    std::string k = key;
    for (char &ch : k)
        if (ch == '_')
            ch = '-';
    auto number = [&](long lo, long hi, long *out) {
        char *end = nullptr;
        long v = strtol(value, &end, 10);
        // Refuses an empty value, anything after the digits, and values outside lo..hi.
        if (!*value || *end || v < lo || v > hi) {
            snprintf(error, size_t(room), "bad value for %s: '%.60s' (want %ld .. %ld)", key, value, lo, hi);
            return 0;
        }
        *out = v;
        return 1;
    };
    auto text = [&](char *field, size_t size) {
        if (strlen(value) >= size) {
            snprintf(error, size_t(room), "%s too long", key);
            return 0;
        }
        snprintf(field, size, "%s", value);
        return 1;
    };
    long v = 0;
    if (k == "track") {
        // The track must be a plain name: not empty, with no '/' and no "..".
        if (!*value || strchr(value, '/') || strstr(value, "..")) {
            snprintf(error, size_t(room), "bad track name '%.60s'", value);
            return 0;
        }
        return text(c->track, sizeof c->track);
    }
    if (k == "password")
        return text(c->password, sizeof c->password);
    if (k == "listen")
        return text(c->listen, sizeof c->listen);
    if (k == "laps" && number(0, 1000, &v)) { c->laps = int(v); return 1; }
    if (k == "minutes" && number(0, 600, &v)) { c->minutes = int(v); return 1; }
    if (k == "max-riders" && number(1, NET_SLOTS, &v)) { c->max_riders = int(v); return 1; }
    if (k == "min-riders" && number(1, NET_SLOTS, &v)) { c->min_riders = int(v); return 1; }
    if (k == "port" && number(0, 65535, &v)) { c->port = int(v); return 1; }
    if (k == "races" && number(0, 1000000, &v)) { c->races = int(v); return 1; }
    if (k == "fake-loss" && number(0, 100, &v)) { c->fake_loss = int(v); return 1; }
    // Given in milliseconds, stored in seconds: 250 becomes 0.25.
    if (k == "fake-lag" && number(0, 1000, &v)) { c->fake_lag = v * 0.001; return 1; }
    if (k == "gate-seconds" && number(3, 600, &v)) { c->gate_seconds = double(v); return 1; }
    if (k == "upload-bytes" && number(0, 64 << 20, &v)) { c->upload_bytes = int(v); return 1; }
    // A known key whose number was refused returns here, keeping the range message instead of
    // "unknown setting".
    if (k == "laps" || k == "minutes" || k == "max-riders" || k == "min-riders" || k == "port" ||
        k == "races" || k == "fake-loss" || k == "fake-lag" || k == "gate-seconds" ||
        k == "upload-bytes")
        return 0;
    snprintf(error, size_t(room), "unknown setting '%.60s'", key);
    return 0;
}

// Reads key=value lines, trimming a trailing '\r' and whitespace and skipping blank lines and
// lines starting with '#'. The first bad line stops parsing with its line number in the error;
// settings already applied stay in c.
int server_config_parse(ServerConfig *c, const char *text, int length, char *error, int room) {
    int line_number = 0;
    const char *p = text, *end = text + length;
    while (p < end) {
        const char *nl = static_cast<const char *>(memchr(p, '\n', size_t(end - p)));
        const char *stop = nl ? nl : end;
        std::string line(p, size_t(stop - p));
        p = nl ? nl + 1 : end;
        line_number++;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#')
            continue;
        size_t eq = line.find('=');
        char reason[160] = "";
        if (eq == std::string::npos || line.find('\0') != std::string::npos) {
            snprintf(error, size_t(room), "line %d: want key=value", line_number);
            return 0;
        }
        // The key is trimmed on both sides and the value on the left, so "  laps = 5 " gives key
        // "laps" and value "5"; the value may itself contain '='.
        std::string key = line.substr(first, eq - first);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t'))
            key.pop_back();
        std::string value = line.substr(eq + 1);
        value.erase(0, value.find_first_not_of(" \t") == std::string::npos ? value.size()
                                                                            : value.find_first_not_of(" \t"));
        if (!server_config_set(c, key.c_str(), value.c_str(), reason, sizeof reason)) {
            snprintf(error, size_t(room), "line %d: %s", line_number, reason);
            return 0;
        }
    }
    return 1;
}

// ---- Running ----

int server_start(const ServerConfig *config, const ServerHooks *hooks, double now) {
    // Frees any riders from an earlier run, starts the race id at a random 16-bit value and begins
    // in warm-up with rider_gone as the timing code's silence rule. Always returns 1.
    for (Rider &r : g_server.rider)
        rider_free(&r);
    g_server.config = *config;
    g_server.hooks = hooks ? *hooks : ServerHooks{};
    g_server.race_id = uint32_t(random_cookie() & 0xffff);
    g_server.races_run = 0;
    g_server.sent = g_server.received = 0;
    g_server.refused_logged = -1e9;
    g_server.progress_at = now + PROGRESS_SECONDS;
    race_set_silent_hook(rider_gone);
    race_begin(now, 1);
    return 1;
}

void server_handle(const uint8_t *data, int length, const NetAddress *from, double now) {
    // Nothing is handled once the server is over; counting traffic and dispatching start only
    // after this check.
    if (length < 1 || g_server.phase == PHASE_OVER)
        return;
    g_server.received += length + 28;
    int type = data[0];
    // A contact is handled before the slot check because the client has no slot or cookie yet.
    if (type == PKT_CONTACT) {
        contact(data, length, from, now);
        return;
    }
    // Everything else names its slot and cookie and must come from that slot's address.
    if (length < 9) {
        refused(from, "short packet", now);
        return;
    }
    uint32_t slot = net_get_u32(data + 1);
    Rider *r = slot < NET_SLOTS ? &g_server.rider[slot] : nullptr;
    if (!r || r->step == RS_NONE || r->cookie != net_get_u32(data + 5) ||
        !net_address_equal(&r->address, from)) {
        refused(from, "unknown slot or cookie", now);
        return;
    }
    // Only packets that pass the slot, cookie and address checks keep a rider from counting as
    // silent.
    r->heard = now;
    switch (type) {
    case PKT_CLIENT_INFO: client_info(r, data, length, now); break;
    case PKT_TRACK_ACK:
        // The race id must match, so an ack of a previous race's track cannot move the rider on.
        if (r->step == RS_TRACK && length >= 13 && net_get_u32(data + 9) == g_server.race_id) {
            r->step = RS_RIDERS;
            r->info_next = 0;
            handshake_send(r, now);
        }
        break;
    case PKT_BIKE_ACK:
        if (r->step == RS_RIDERS && length >= 17 && net_get_u32(data + 9) == g_server.race_id) {
            uint32_t acked = net_get_u32(data + 13);
            // Older or repeated acks are ignored; an ack moves info_next to the slot after the
            // acknowledged one and sends the next info or the join.
            if (acked < NET_SLOTS && int(acked) >= r->info_next) {
                r->info_next = int(acked) + 1;
                handshake_send(r, now);
            }
        }
        break;
    case PKT_READY:
        if ((r->step == RS_RIDERS || r->step == RS_JOIN) && length >= 13 &&
            net_get_u32(data + 9) == g_server.race_id) {
            // A rider that comes in during a running race gets every crossing so far and a state
            // relay at once.
            r->step = RS_RACING;
            r->in_expected = r->in_expected;   // the channel runs on across races
            if (g_server.phase == PHASE_RACE && g_server.step > 0)
                relay_all_crossings(r);
            relay_states(r);
        }
        break;
    case PKT_STATE: state_received(r, data, length); break;
    case PKT_RESTART_REQUEST:
        // One vote per rider per race; race_begin clears the votes.
        if (r->step == RS_RACING && r->racing && !r->vote) {
            r->vote = 1;
            log("Rider %d asks for a restart\n", int(slot));
        }
        break;
    case PKT_RESTART_ACK:
        if (r->step == RS_RESTART && length >= 13 && net_get_u32(data + 9) == g_server.race_id) {
            // The new race's handshake has its own time, however long the rider was here.
            r->step = RS_TRACK;
            r->handshake_at = now;
            handshake_send(r, now);
        }
        break;
    case PKT_DISCONNECT: leave(r, "disconnected"); break;
    case PKT_RELIABLE: reliable_received(r, data, length, now); break;
    case PKT_ACK:
        // Only the head message can be acknowledged; an ack of any other sequence number is
        // ignored. head_sent is reset so the next message goes out on the next tick.
        if (length >= 13 && r->out_count > 0 && net_get_u32(data + 9) == r->out[r->out_head].seq) {
            r->out_head = (r->out_head + 1) % OUT_MAX;
            r->out_count--;
            r->head_sent = -1;
        }
        break;
    default: refused(from, "unknown packet", now); break;
    }
}

void server_tick(double now) {
    if (g_server.phase == PHASE_OVER)
        return;
    // The step comes from the wall clock at 128 steps a second: 2.5 s after race_t0 is step 320.
    g_server.step = int((now - g_server.race_t0) * 128.0);
    physics_set_step_count(g_server.step);
    // Time-outs.
    for (Rider &r : g_server.rider) {
        if (r.step == RS_NONE)
            continue;
        // A rider at RS_JOIN or RS_RESTART may be loading a track and quiet, so only the handshake
        // limit applies to it; a racing rider has only the silence limit.
        int loading = r.step == RS_JOIN || r.step == RS_RESTART;
        if (!loading && now - r.heard > SILENT_SECONDS)
            leave(&r, "silent");
        else if (r.step != RS_RACING && now - r.handshake_at > HANDSHAKE_SECONDS)
            leave(&r, "handshake timed out");
    }
    int racing = 0;
    int riders = riders_in(&racing);
    // The phases.
    if (g_server.phase == PHASE_WARMUP) {
        // The warm-up ends once enough riders are past the password check and no handshake is in
        // the middle.
        if (ready_riders() >= g_server.config.min_riders && handshakes_settled())
            race_begin(now, 0);
    } else if (g_server.phase == PHASE_RACE) {
        int votes = 0;
        for (const Rider &r : g_server.rider)
            votes += r.racing && r.vote;
        if (racing == 0 && riders == 0) {
            race_begin(now, 1);   // everybody left: back to the warm-up
        } else if (votes * 2 > racing && handshakes_settled()) {
            log("Restart by vote (%d of %d)\n", votes, racing);
            race_begin(now, 0);
        } else {
            // Runs only on a tick whose step is the last of a 512-step (4 s) block.
            if (g_server.step % 512 == 511)
                race_bookkeeping();
            if (race.results_final) {
                g_server.phase = PHASE_RESULTS;
                g_server.results_until = now + RESULTS_SECONDS;
                g_server.races_run++;
                log("Race %u over\n", g_server.race_id);
                if (g_server.hooks.results)
                    g_server.hooks.results();
            }
        }
    } else if (g_server.phase == PHASE_RESULTS && now >= g_server.results_until) {
        // With a race limit reached, the server stops once no rider has queued reliable messages
        // or pending crossings, or 5 seconds after the results at the latest.
        if (g_server.config.races > 0 && g_server.races_run >= g_server.config.races) {
            // Last crossings still on their way are given their chance first.
            int busy = 0;
            for (const Rider &r : g_server.rider)
                busy |= r.step != RS_NONE && (r.out_count > 0 || !r.relay.empty());
            if (!busy || now >= g_server.results_until + 5) {
                server_stop();
                return;
            }
        } else if (handshakes_settled()) {
            // The next race is a warm-up when too few riders are ready.
            race_begin(now, ready_riders() < g_server.config.min_riders);
        }
    }
    // A progress line every PROGRESS_SECONDS while the server runs.
    if (now >= g_server.progress_at && g_server.phase != PHASE_OVER) {
        g_server.progress_at = now + PROGRESS_SECONDS;
        char line[2048];
        server_progress(line, sizeof line);
        // Flushed at once, with whatever came before it, so the file shows where a race is.
        log("\x13" "FLUSH");
        log("%s\n", line);
        log("\x13" "NOFLUSH");
    }
    // Relays.
    int relay = g_server.step - g_server.last_relay >= 4;
    if (relay)
        g_server.last_relay = g_server.step - g_server.step % 4;
    for (Rider &r : g_server.rider) {
        if (r.step == RS_NONE)
            continue;
        // The handshake packet is repeated each second until the rider answers.
        if (r.step != RS_RACING && now >= r.repeat)
            handshake_send(&r, now);
        if (r.step == RS_RACING) {
            relay_crossings(&r);
            if (relay)
                relay_states(&r);
        }
        // The head message is resent every 0.5 s until it is acknowledged.
        if (r.out_count > 0 && (r.head_sent < 0 || now - r.head_sent >= 0.5)) {
            r.head_sent = now;
            head_send(&r);
        }
    }
}

int server_done() { return g_server.phase == PHASE_OVER; }

// Tells every occupied slot it is disconnected and frees it; once the phase is over, server_handle
// and server_tick do nothing.
void server_stop() {
    for (Rider &r : g_server.rider) {
        if (r.step == RS_NONE)
            continue;
        send_disconnected(&r.address);
        rider_free(&r);
    }
    g_server.phase = PHASE_OVER;
}

int server_riders(int *racing) { return riders_in(racing); }

// In the race and results phases the clock counts from the gate drop, truncated toward zero. Step
// 1000 with the gate at 1280 gives -280 / 128 = -2, shown as "-0:02". The laps list gives
// slot:laps(progress), with "f" for a finished bike.
void server_progress(char *text, int room) {
    int racing = 0, riders = riders_in(&racing);
    int n = 0;
    text[0] = 0;
    if (g_server.phase == PHASE_WARMUP) {
        text_append(text, room, &n, "Warm-up: %d riders in, %d wanted", riders,
                    g_server.config.min_riders);
        return;
    }
    int seconds = (g_server.step - g_server.gate_drop) / 128;
    int finished = 0, behind_slot = -1, behind = 0;
    for (int s = 0; s < NET_SLOTS; s++) {
        const Rider *r = &g_server.rider[s];
        finished += r->racing && race.bike[s] && race.bike[s]->finished;
        // Worked out for every slot, but only racing riders with a state count toward the furthest
        // behind.
        int lag = g_server.step - r->state_step;
        if (r->racing && r->have_state && r->step == RS_RACING && lag > behind) {
            behind = lag;
            behind_slot = s;
        }
    }
    text_append(text, room, &n, "Race %u at %s%d:%02d: %d riders in, %d racing, %d finished",
                g_server.race_id, seconds < 0 ? "-" : "", abs(seconds) / 60, abs(seconds) % 60,
                riders, racing, finished);
    if (behind_slot >= 0)
        text_append(text, room, &n, "; furthest behind: rider %d by %.1f s", behind_slot,
                    behind / 128.0);
    text_append(text, room, &n, "; laps (gates):");
    for (int s = 0; s < NET_SLOTS; s++)
        if (g_server.rider[s].racing && race.bike[s])
            text_append(text, room, &n, " %d:%d(%d)%s", s, completed_laps(race.bike[s]),
                        rider_progress(race.bike[s]), race.bike[s]->finished ? "f" : "");
}

// Returns null for a free slot or one outside the range.
const RiderInfo *server_rider(int slot) {
    if (slot < 0 || slot >= NET_SLOTS || g_server.rider[slot].step == RS_NONE)
        return nullptr;
    return &g_server.rider[slot].info;
}

// Both totals include 28 header bytes per datagram, as counted in send_to and server_handle.
void server_traffic(long *sent, long *received) {
    *sent = g_server.sent;
    *received = g_server.received;
}
