// What both engine sound fuzz targets check: a second of synthesis with rpm and torque
// sweeping far beyond any engine's range gives finite samples inside the ring's clamp.
#pragma once

#include <cmath>
#include <cstdlib>

#include "sound/engine_sound.h"

inline void fuzz_synthesise_second(EngineSound *e) {
    for (int k = 0; k < 5; k++) {
        float rpm = -5000.0f + 12000.0f * float(k * k);   // -5000 .. 187000
        float torque = -400.0f + 200.0f * float(k);
        int first = engine_sound_synthesise(e, rpm, torque, ENGINE_MAX_UPDATE);
        for (int i = 0; i < ENGINE_MAX_UPDATE; i++) {
            float s = e->ring[(first + i) & (SOUND_RING - 1)];
            if (!std::isfinite(s) || std::fabs(s) > 16.0f)
                abort();
        }
    }
}
