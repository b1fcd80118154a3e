// A scratch home directory for sound tests: description, table and sample files written by
// name ("@name" reads them), the caches forgotten before and after.
#pragma once

#include <string>
#include <vector>

#include "common/console.h"
#include "files/data.h"
#include "sound/soundtable.h"
#include "testsupport/testsupport.h"

struct SoundHome {
    TempDir user;
    ScopedEnv xdg{"XDG_DATA_HOME", user.path.c_str()};
    ScopedEnv qz{"QZ_HOME", user.at("install").c_str()};
    SoundHome() { reset(); }
    ~SoundHome() { reset(); }
    static void reset() {
        data_reset();
        soundtable_cache_clear();
    }
    void put(const std::string &name, const std::string &bytes) const {
        user.write("Rutmoor/" + name, bytes);
    }
    // count samples of value v (-32768 .. 32767) as a raw sample file.
    void samples(const std::string &name, const std::vector<int> &values) const {
        std::string bytes;
        for (int v : values) {
            bytes += char(v & 255);
            bytes += char((v >> 8) & 255);
        }
        put(name, bytes);
    }
};

// 1 when one of the newest 40 console lines is exactly text.
inline int console_shown(const std::string &text) {
    for (int i = 0; i < 40 && console_ring_line(i); i++)
        if (text == console_ring_line(i))
            return 1;
    return 0;
}
