// The server fed datagrams from several senders: each input is a sequence of records of a
// sender byte (one of four loopback ports), a 2-byte little-endian length and the bytes.
#include <cstdint>
#include <cstring>

#include <arpa/inet.h>

#include "net/server.h"

static NetAddress sender(int k) {
    NetAddress a = {};
    sockaddr_in *in = reinterpret_cast<sockaddr_in *>(&a.addr);
    in->sin_family = AF_INET;
    in->sin_port = htons(uint16_t(40000 + (k & 3)));
    in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.length = sizeof *in;
    return a;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ServerConfig config;
    server_config_defaults(&config);
    config.min_riders = 2;
    config.upload_bytes = 0;   // nothing is written to the disk while fuzzing
    ServerHooks hooks = {};
    server_start(&config, &hooks, 0);
    double now = 0;
    while (size >= 3) {
        NetAddress from = sender(data[0]);
        size_t n = size_t(data[1] | data[2] << 8);
        data += 3;
        size -= 3;
        if (n > size)
            n = size;
        if (n > 1023)
            n = 1023;
        server_handle(data, int(n), &from, now);
        now += 0.05;
        server_tick(now);
        data += n;
        size -= n;
    }
    server_stop();
    return 0;
}
