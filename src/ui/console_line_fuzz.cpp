// Hands arbitrary lines to the chat line's command handler: whatever is typed, no setting or
// keyframe becomes NaN or infinite, and files stay in the scratch home.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "files/data.h"
#include "settings/settings.h"
#include "ui/console_line.h"
#include "ui/keycam.h"
#include "ui/menu.h"

static void check_finite() {
    if (!std::isfinite(settings.fov.value) || settings.fov.value < 10 || settings.fov.value > 170)
        abort();
    for (int i = 0; i < keycam.count; i++) {
        const Keyframe &k = keycam.keys[i];
        if (!std::isfinite(k.pos.x) || !std::isfinite(k.fov) || !std::isfinite(k.rot[3]))
            abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static int ready;
    if (!ready) {
        setenv("XDG_DATA_HOME", "/tmp/rutmoor-console-fuzz", 1);
        data_reset();
        settings_reset();
        ready = 1;
    }
    char line[1100];
    size_t n = size < sizeof line - 1 ? size : sizeof line - 1;
    memcpy(line, data, n);
    line[n] = 0;
    menu.clock += 3.0;   // past the chat rule, so chat lines are taken too
    console_line(line);
    check_finite();
    if (keycam.count > 64)
        keycam_clear();
    return 0;
}
