// The client fed any datagrams from its server: each input is a sequence of datagrams, each
// a 2-byte little-endian length and its bytes. The seeds walk a whole handshake into racing.
#include <cstdint>
#include <cstring>

#include <arpa/inet.h>

#include "net/net.h"

static NetAddress server_address() {
    NetAddress a = {};
    sockaddr_in *in = reinterpret_cast<sockaddr_in *>(&a.addr);
    in->sin_family = AF_INET;
    in->sin_port = htons(19800);
    in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.length = sizeof *in;
    return a;
}

static int installed(const char *name) { return strcmp(name, "rabbithill") == 0; }
static const uint8_t *digest() {
    static const uint8_t zero[20] = {};
    return zero;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static NetAddress server = server_address();
    NetHooks hooks = {};
    hooks.track_installed = installed;
    hooks.track_digest = digest;
    net_set_hooks(&hooks);
    net_attach(&server, nullptr);
    double now = 0;
    while (size >= 2) {
        size_t n = size_t(data[0] | data[1] << 8);
        data += 2;
        size -= 2;
        if (n > size)
            n = size;
        if (n > NET_MAX_DATAGRAM)
            n = NET_MAX_DATAGRAM;
        net_handle(data, int(n), &server, now);
        net_step(now);
        net_remotes_to_step(int(now * 128));
        now += 0.3;
        data += n;
        size -= n;
    }
    net_shutdown();
    return 0;
}
