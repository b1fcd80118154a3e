// A scripted race server for tests and benchmarks: the packets of a join handed to the
// client's handler, with no socket between them.
#include <arpa/inet.h>
#include <cstring>
#include <vector>

#include "net/net.h"
#include "track/track.h"

// Builds the loopback address on the default port that every scripted packet is handed over as
// coming from. net_script_join attaches the client to this same address before it sends anything,
// so the packets arrive from the server the client is attached to.
static NetAddress script_server() {
    NetAddress a = {};
    sockaddr_in *in = reinterpret_cast<sockaddr_in *>(&a.addr);
    in->sin_family = AF_INET;
    in->sin_port = htons(NET_DEFAULT_PORT);
    in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.length = sizeof *in;
    return a;
}

// Lays out a packet as one type byte, then each word as four bytes through net_put_u32, then the
// raw tail bytes. For example, words {7, 1} with a 3-byte tail make 1 + 8 + 3 = 12 bytes. The
// packet goes straight to net_handle with the scripted server as sender, so no socket is involved.
void net_script_packet(int type, std::initializer_list<uint32_t> words, const void *tail, int length) {
    std::vector<uint8_t> p(1 + 4 * words.size());
    p[0] = uint8_t(type);
    size_t at = 1;
    for (uint32_t w : words) {
        net_put_u32(&p[at], w);
        at += 4;
    }
    const uint8_t *bytes = static_cast<const uint8_t *>(tail);
    if (length > 0)
        p.insert(p.end(), bytes, bytes + length);
    NetAddress server = script_server();
    net_handle(p.data(), int(p.size()), &server, 0);
}

static void text_packet(int type, std::initializer_list<uint32_t> words, const char *text) {
    net_script_packet(type, words, text, int(strlen(text)));
}

// Plays a whole join in the order the server sends it: the hello with the slot, the track, one
// rider info per other rider, then the join. A sync follows only when sync_step is positive.
// Returns the client's state once all of these have been handled.
int net_script_join(const NetScriptJoin *join) {
    NetAddress server = script_server();
    net_attach(&server, nullptr);
    uint32_t id = join->race_id;
    net_script_packet(PKT_HELLO, {uint32_t(join->my_slot), 1, NET_SERVER_PROTOCOL});
    // The track tail is 20 digest bytes followed by the track name without its terminator. Without
    // a given digest the local track_digest() is used, so the client sees the track it already
    // has.
    std::vector<uint8_t> tail(20);
    memcpy(tail.data(), join->digest ? join->digest : track_digest(), 20);
    tail.insert(tail.end(), join->track, join->track + strlen(join->track));
    net_script_packet(PKT_TRACK, {id, 0, uint32_t(join->laps), uint32_t(join->gate_drop)},
                      tail.data(), int(tail.size()));
    for (int i = 0; i < join->riders; i++)
        text_packet(PKT_RIDER_INFO, {id, uint32_t(join->slots[i])}, join->infos[i]);
    text_packet(PKT_JOIN, {id, uint32_t(join->my_slot)}, join->my_info);
    if (join->sync_step > 0)
        net_script_packet(PKT_SYNC, {id, uint32_t(join->sync_step), 0});
    return net_state();
}
