// The race protocol's bytes: packet types and sizes, little-endian fields, the password
// proof and the rider info text. Nothing here touches a socket: the client and the server
// build and read their datagrams with these.
#pragma once

#include <cstddef>
#include <cstdint>

enum {
    NET_DEFAULT_PORT = 19800,
    NET_CLIENT_PROTOCOL = 16,
    NET_SERVER_PROTOCOL = 6,
    NET_MAX_DATAGRAM = 1023,       // received datagrams are cut to this
    NET_SLOTS = 160,               // rider slots; NET_NO_SLOT means none
    NET_NO_SLOT = 160,
    NET_HEADER_BYTES = 13,         // type, slot, cookie, race id
    NET_STATE_RECORD_BYTES = 47,   // slot and ping, step, 39-byte snapshot
    NET_STATE_RECORDS_MAX = 21,    // records of one server state datagram
    NET_RELIABLE_PAYLOAD = 466,    // payload bytes of one reliable message
    NET_HISTORY = 128,             // received states kept per slot
    NET_CLIENT_INFO_TEXT = 982,    // room for the rider info in the client info packet
    NET_UPDATE_TEXT = 465,         // room for the rider info in a reliable update
    NET_FILE_BLOCK = 256,          // bytes of one file block
};

// Packet types (byte 0). Client to server and server to client share some numbers.
enum NetPacket {
    PKT_CONTACT = 0,
    PKT_FULL = 1,
    PKT_HELLO = 2,
    PKT_CLIENT_INFO = 3,
    PKT_TRACK = 4,
    PKT_TRACK_ACK = 5,
    PKT_RIDER_INFO = 6,
    PKT_BIKE_ACK = 7,
    PKT_JOIN = 8,
    PKT_READY = 9,
    PKT_SYNC = 10,
    PKT_STATE = 11,
    PKT_RESTART_REQUEST = 13,      // client; from the server: restart votes
    PKT_RESTART_ACK = 14,          // client; from the server: new race
    PKT_DISCONNECT = 15,           // client; from the server: disconnected
    PKT_ERROR_TEXT = 16,
    PKT_RELIABLE = 17,
    PKT_ACK = 18,
};

// Reliable message subtypes.
enum NetSubtype {
    SUB_RIDER_INFO = 3,
    SUB_TEXT = 19,
    SUB_CROSSINGS = 21,
    SUB_COMMAND = 24,
};

inline uint32_t net_get_u32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void net_put_u32(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// The 4 proof bytes of a password for a cookie: RIPEMD-160 of the password's bytes then the
// cookie's 4 little-endian bytes; out gets digest bytes 3, 2, 1, 0. No password: zeros.
void net_password_proof(const char *password, uint32_t cookie, uint8_t out[4]);

// What a rider looks like: the text a client announces and the server relays.
struct RiderInfo {
    char bike[64];                 // model name
    char gear[64];                 // riding gear texture name, empty for the default
    char graphics[64];             // bike graphics name
    char wheels[64];               // wheel graphics name
    char helmet[64];               // helmet name
    char number[4];                // number plate, up to 3 characters
    char name[64];                 // rider's name
    int present;                   // 1 once received for this race
};

// Writes the rider info text into out (room bytes, not terminated) and returns its length:
// the long form when it fits, else the short form (bike, number, name), cut to room.
int rider_info_format(const RiderInfo *info, char *out, int room);
// Reads a rider info text of length bytes (either form). Fields longer than their room are
// cut; returns 0 when the text has no line break (neither form).
int rider_info_parse(const char *text, int length, RiderInfo *info);
