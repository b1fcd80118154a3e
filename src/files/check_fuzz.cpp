// Fuzzes the start-up check of the game data: the input is the "zzzz.saf" of the
// installation directory, checked against the digest of its own first megabyte so that
// every input gets past the digest to the reading of its member lines.
#include <algorithm>
#include <cstdint>

#include "common/ripemd160.h"
#include "files/data.h"
#include "files/files_local.h"
#include "files/fuzz_local.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!fuzz_write("install/zzzz.saf", data, size))
        return 0;
    uint8_t digest[20];
    char hex[41];
    ripemd160(data, std::min<size_t>(size, 1048576), digest);
    ripemd160_hex(digest, hex);
    data_reset();
    data_check_digest(hex);
    data_check_places();
    return 0;
}
