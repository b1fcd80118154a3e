// The shipped engine sounds: every class's description and sound table load without a
// message, and a recording at steady rpm repeats at the firing frequency, max(minimum rpm,
// rpm) x firings per revolution / 60, within 3 %.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/console.h"
#include "files/data.h"
#include "platform/mixer.h"
#include "sound/engine_sound.h"
#include "sound/sound.h"
#include "sound/sound_test_support.h"
#include "sound/soundtable.h"
#include "testsupport/testsupport.h"

namespace {

// The shipped data beside the test executable, with an empty home directory.
struct ShippedData {
    TempDir user;
    ScopedEnv xdg{"XDG_DATA_HOME", user.path.c_str()};
    ScopedEnv qz{"QZ_HOME", nullptr};
    ShippedData() { reset(); }
    ~ShippedData() { reset(); }
    static void reset() {
        data_reset();
        soundtable_cache_clear();
    }
};

const char *const CLASSES[] = {"50", "125", "250", "250f", "450f"};

TEST(ShippedSounds, EveryDescriptionAndTableLoadsWithoutAMessage) {
    ShippedData data;
    console_print("-- loading the shipped engine sounds --");
    for (const char *c : CLASSES) {
        EngineDescription d;
        const char *file = braap_load(&d, nullptr, c);
        EXPECT_STREQ(file, (std::string("@default") + c + ".braap").c_str());
        ASSERT_NE(d.table, nullptr);
        EXPECT_EQ(std::string(d.table->name), std::string("@sounds/") + c + ".soundtable");
        EXPECT_GE(d.table->columns, 3);
        EXPECT_GE(d.table->rows, 20);
        // Rows reach from below the idle floor past the rev limit, close enough to blend.
        EXPECT_LE(d.table->row_keys[0], d.min_rpm);
        EXPECT_GE(d.table->row_keys[d.table->rows - 1], 11000);
        for (int r = 1; r < d.table->rows; r++)
            EXPECT_LE(d.table->row_keys[r] / d.table->row_keys[r - 1], 1.5f);
    }
    EXPECT_STREQ(console_ring_line(0), "-- loading the shipped engine sounds --");
}

TEST(ShippedSounds, RecordingsRepeatAtTheFiringFrequency) {
    ShippedData data;
    struct Case { const char *engine_class, *texture; float limiter; };
    const Case cases[] = {
        {"125", "@yz125.png", 12800},
        {"450f", "@crf450-2013.png", 11800},
        {"50", "@rs50yz.png", 13200},
        {"250", "@yz250.png", 10300},
        {"250f", "@yz250f.png", 13800},
    };
    for (const Case &c : cases) {
        for (float rpm : {0.0f, 4000.0f, 8000.0f, c.limiter}) {
            // Steady rpm comes with load: idle off the throttle, the rest pulling.
            for (float load : {rpm == 0 ? 0.1f : 0.5f, 0.9f}) {
                Mixer *m = mixer_create(RECORD_RATE_HZ, 1, 16, RECORD_STEP_SAMPLES);
                EngineSound *e = engine_sound_create(m, c.engine_class, c.texture);
                const EngineDescription &d = e->desc;
                float torque = d.low_torque + load * (d.high_torque - d.low_torque);
                SoundListener l = {vec3(0, 0, 0), vec3(0, 0, 0), vec3(1, 0, 0)};
                std::vector<int16_t> out;
                int16_t step[RECORD_STEP_SAMPLES];
                for (int s = 0; s < 128 * 2; s++) {
                    engine_sound_update(e, rpm, torque, vec3(0, 0, 0), vec3(0, 0, 0), 1, &l);
                    mixer_mix16(m, step, RECORD_STEP_SAMPLES);
                    if (s >= 128) out.insert(out.end(), step, step + RECORD_STEP_SAMPLES);
                }
                double want = std::fmax(d.min_rpm, rpm) * d.firings_per_rev / 60.0;
                double got = firing_hz(out, RECORD_RATE_HZ, 5, c.limiter * d.firings_per_rev / 60 * 1.5);
                printf("%-4s rpm %5.0f load %.2f: expected %6.2f Hz, measured %6.2f Hz (%+.1f %%)\n",
                       c.engine_class, double(rpm), double(load), want, got, 100 * (got / want - 1));
                EXPECT_NEAR(got, want, 0.03 * want) << c.engine_class << " at " << rpm;
                engine_sound_free(e);
                mixer_destroy(m);
            }
        }
    }
}

}  // namespace
