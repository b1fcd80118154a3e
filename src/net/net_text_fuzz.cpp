// The texts from outside: a rider info text, a server address and a server configuration.
#include <cstdint>
#include <cstring>
#include <string>

#include "net/packet.h"
#include "net/server.h"
#include "net/socket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    RiderInfo info;
    if (rider_info_parse(text.data(), int(text.size()), &info)) {
        char out[1024];
        rider_info_format(&info, out, 465);
    }
    char host[256];
    int port;
    net_split_address(text.c_str(), 19800, host, sizeof host, &port);
    ServerConfig config;
    server_config_defaults(&config);
    char error[200];
    server_config_parse(&config, text.data(), int(text.size()), error, sizeof error);
    return 0;
}
