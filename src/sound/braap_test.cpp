// Engine descriptions: class defaults, the file search, the grammar and the pipe's taps.
#include "sound/braap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "sound/sound_test_support.h"

namespace {

TEST(Braap, ClassDefaults) {
    // Each case gives the class with its expected table, firings per revolution, torque span and
    // pipe length; "unknown" checks that any other class falls back to two-stroke.
    struct Case { const char *engine_class, *table; float firings, low, high, pipe_length; };
    const Case cases[] = {
        {"450f", "default_four_stroke", 0.5f, -2.5f, 2.5f, 5.0f},
        {"250f", "default_four_stroke", 0.5f, -2.5f, 2.5f, 5.0f},
        {"125", "default_two_stroke", 1.0f, -3.5f, 3.5f, 1.75f},
        {"50", "default_two_stroke", 1.0f, -3.5f, 1.5f, 1.75f},
        {"unknown", "default_two_stroke", 1.0f, -3.5f, 3.5f, 1.75f},
    };
    for (const Case &c : cases) {
        EngineDescription d;
        braap_default(c.engine_class, &d);
        EXPECT_STREQ(d.table->name, c.table) << c.engine_class;
        EXPECT_EQ(d.firings_per_rev, c.firings);
        EXPECT_EQ(d.low_torque, c.low);
        EXPECT_EQ(d.high_torque, c.high);
        EXPECT_EQ(d.min_rpm, 1000);
        // The first tap reaches back twice the pipe's length at the speed of sound.
        EXPECT_EQ(d.tap_delay[0], int(2 * c.pipe_length * 44100 / 1140.63f)) << c.engine_class;
    }
}

TEST(Braap, FileSearchCutsAtEachDashThenTakesTheClassFile) {
    SoundHome home;
    home.put("yz125.braap", "minrpm 1111\n");
    home.put("a-b.braap", "minrpm 2222\n");
    home.put("default450f.braap", "minrpm 3333\n");
    struct Case { const char *name, *engine_class, *file; float min_rpm; };
    const Case cases[] = {
        {"@yz125-red.png", "125", "@yz125.braap", 1111},
        {"@a-b-c-d.png", "125", "@a-b.braap", 2222},
        {"@a-b-c-d", "125", "@a-b.braap", 2222},      // no ending: the dashes alone
        {"@plain", "450f", "@default450f.braap", 3333},   // neither "." nor "-"
        {"@dir-x/file.png", "450f", "@default450f.braap", 3333},   // a dash in the directory
        {nullptr, "450f", "@default450f.braap", 3333},
        {"@plain", "250", nullptr, 1000},           // no class file: the built-in default
        {"@plain", "odd", nullptr, 1000},
    };
    for (const Case &c : cases) {
        EngineDescription d;
        const char *file = braap_load(&d, c.name, c.engine_class);
        EXPECT_STREQ(file, c.file) << (c.name ? c.name : "null");
        EXPECT_EQ(d.min_rpm, c.min_rpm) << (c.name ? c.name : "null");
    }
}

TEST(Braap, GrammarLinesAndWhatItRefuses) {
    SoundHome home;
    EngineDescription d;
    braap_default("125", &d);
    // Each line checks one rule of the grammar. The later lines must leave earlier values alone,
    // since refused lines change nothing.
    const char text[] =
        "# a comment line\n"
        "minrpm 1500   # trailing comment\n"
        "lowtorque -4\nhightorque 12\n"
        "bias 0 50 0 -50\n"
        "scale\n"                        // empty list: [1]
        "biased 7\n"                     // not the keyword
        "minrpm inf\nhightorque nan\n"   // not finite: ignored
        "lowtorque\n"                    // no number: ignored
        "pipe 3 0.5 -0.6 2 1\n"          // last below first: one tap at 2
        "soundtable @missing.table\n";
    braap_text(&d, text, strlen(text));
    EXPECT_EQ(d.min_rpm, 1500);
    EXPECT_EQ(d.low_torque, -4);
    EXPECT_EQ(d.high_torque, 12);
    ASSERT_EQ(d.bias_count, 4);
    EXPECT_EQ(d.bias[1], 50);
    EXPECT_EQ(d.bias[3], -50);
    ASSERT_EQ(d.scale_count, 1);
    EXPECT_EQ(d.scale[0], 1);
    // With one tap, the distance is the whole 3 ft, so the delay is 2 * 3 * 44100 / 1140.63 =
    // 231.98, truncated to 231, and the tap gets the full -0.6.
    EXPECT_EQ(d.tap_delay[2], int(2 * 3 * 44100 / 1140.63f));
    EXPECT_FLOAT_EQ(d.tap_gain[2], -0.6f);
    // Tap 0 keeps the 125 class's two-stroke pipe gain, -0.75 shared over 16 taps.
    EXPECT_FLOAT_EQ(d.tap_gain[0], -0.75f / 16);   // untouched
    EXPECT_STREQ(d.table->name, "default_two_stroke");
    EXPECT_TRUE(console_shown("Error reading '@missing.table'"));
    // Missing trailing values take the four-stroke pipe's.
    braap_line(&d, "pipe 4");
    // Tap indexes default to 0 .. 15, so the four-stroke gain -0.85 is shared over all 16 taps.
    EXPECT_FLOAT_EQ(d.tap_gain[15], -0.85f / 16);
    EXPECT_EQ(d.tap_delay[0], int(2 * 4 * 44100 / 1140.63f));
}

TEST(Braap, PipeDelaysStayInsideTheRing) {
    EngineDescription d;
    braap_default("125", &d);
    // Each line pushes a limit: a huge length goes past the ring, a negative length goes below
    // zero, a zero length with one tap gives no delay, and a huge spread over out-of-range taps
    // drives later taps' distances negative.
    for (const char *line : {"pipe 1e30 1 -0.8", "pipe -50 1 -0.8", "pipe 0 0 -0.8 0 0",
                             "pipe 500 1e20 -0.8 -7 99"}) {
        braap_line(&d, line);
        for (int t = 0; t < PIPE_TAPS; t++) {
            EXPECT_GE(d.tap_delay[t], 1) << line;
            EXPECT_LT(d.tap_delay[t], SOUND_RING) << line;
        }
    }
}

}  // namespace
