// The password proof and the rider info text of the race protocol.
#include "net/packet.h"

#include <cstdio>
#include <cstring>

#include "common/ripemd160.h"

void net_password_proof(const char *password, uint32_t cookie, uint8_t out[4]) {
    if (!password || !*password) {
        memset(out, 0, 4);
        return;
    }
    Ripemd160 ctx;
    ripemd160_init(&ctx);
    ripemd160_update(&ctx, password, strlen(password));
    uint8_t c[4];
    net_put_u32(c, cookie);
    ripemd160_update(&ctx, c, 4);
    uint8_t digest[20];
    ripemd160_final(&ctx, digest);
    for (int i = 0; i < 4; i++)
        out[i] = digest[3 - i];
}

int rider_info_format(const RiderInfo *info, char *out, int room) {
    char text[1024];
    int n = snprintf(text, sizeof text, "%s|%s|%s|%s|%s\n%s\n%s", info->bike, info->gear,
                     info->graphics, info->wheels, info->helmet, info->number, info->name);
    if (n < 0 || n > room)
        n = snprintf(text, sizeof text, "%s\n%s\n%s", info->bike, info->number, info->name);
    if (n < 0)
        n = 0;
    if (n > room)
        n = room;
    if (n > int(sizeof text) - 1)
        n = int(sizeof text) - 1;
    memcpy(out, text, size_t(n));
    return n;
}

// Copies [begin, end) into a field of room bytes, cut and terminated; control characters
// become blanks so a relayed name cannot break a log line or the results file.
static void field_copy(char *field, int room, const char *begin, const char *end) {
    int n = int(end - begin);
    if (n > room - 1)
        n = room - 1;
    for (int i = 0; i < n; i++) {
        unsigned char c = static_cast<unsigned char>(begin[i]);
        field[i] = c < 32 || c == 127 ? ' ' : char(c);
    }
    field[n] = 0;
}

int rider_info_parse(const char *text, int length, RiderInfo *info) {
    *info = RiderInfo{};
    const char *end = text + (length > 0 ? length : 0);
    const char *nl1 = static_cast<const char *>(memchr(text, '\n', size_t(end - text)));
    if (!nl1)
        return 0;
    const char *nl2 = static_cast<const char *>(memchr(nl1 + 1, '\n', size_t(end - nl1 - 1)));
    const char *number_end = nl2 ? nl2 : end;
    const char *name_begin = nl2 ? nl2 + 1 : end;
    // The first line: five fields split by '|', or the bike alone.
    char *fields[5] = {info->bike, info->gear, info->graphics, info->wheels, info->helmet};
    const char *p = text;
    for (int i = 0; i < 5; i++) {
        const char *bar = i < 4 ? static_cast<const char *>(memchr(p, '|', size_t(nl1 - p))) : nullptr;
        const char *stop = bar ? bar : nl1;
        field_copy(fields[i], 64, p, stop);
        if (!bar)
            break;
        p = bar + 1;
    }
    field_copy(info->number, sizeof info->number, nl1 + 1, number_end);
    field_copy(info->name, sizeof info->name, name_begin, end);
    info->present = 1;
    return 1;
}
