// Engine descriptions from arbitrary text: every line applied to a class default (the first
// byte picks the class), then a second of synthesis with rpm and torque out of range.
#include <cstddef>
#include <cstdint>

#include "files/fuzz_local.h"
#include "sound/braap.h"
#include "sound/engine_sound.h"
#include "sound/sound_fuzz_local.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_scratch_dir();
    static const char *const CLASSES[] = {"50", "125", "250", "250f", "450f", "other"};
    const char *engine_class = CLASSES[size ? data[0] % 6 : 0];
    EngineSound *e = engine_sound_create(nullptr, engine_class, nullptr);
    braap_text(&e->desc, reinterpret_cast<const char *>(data), size);
    fuzz_synthesise_second(e);
    engine_sound_free(e);
    return 0;
}
