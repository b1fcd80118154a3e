// Sound table files: a good table with remap lists, the faults that must fail the table,
// the built-in tables and the run-long cache.
#include "sound/soundtable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "sound/sound_test_support.h"

namespace {

// Cell lines in row-major order: cell (0,0) remaps "3 4" over 2 cycles of a.raw, and cell (0,1)
// has an empty list. Sample 16384 decodes to 0.5 and -32768 to -1.0.
TEST(SoundTable, ReadsKeysCellsRemapsAndSamples) {
    SoundHome home;
    home.samples("a.raw", {0, 16384, -16384, 32767, -32768, 1, 2, 3});
    home.samples("b.raw", {100, 200});
    home.put("t.table",
             "SOUNDTABLE 2 2\n1000 9000\n0 1\n"
             "3 4 -1 2 @a.raw\n"     // remap 3 4, two cycles
             "-1 1 @b.raw\n"
             "-1 4 @a.raw\n"
             "0 -1 1 @b.raw\n");
    const SoundTable *t = soundtable_get("@t.table");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->rows, 2);
    EXPECT_EQ(t->row_keys[1], 9000);
    const SoundCell &c = t->cells[0];
    ASSERT_EQ(c.remap_count, 2);
    EXPECT_EQ(c.remap[0], 1);   // taken modulo the cycles
    EXPECT_EQ(c.remap[1], 0);
    EXPECT_EQ(c.count, 8);
    EXPECT_FLOAT_EQ(c.data[1], 0.5f);
    EXPECT_FLOAT_EQ(c.data[4], -1.0f);
    // The list of "-1 1 @b.raw" closes right away, so the cell has no entries.
    EXPECT_EQ(t->cells[1].remap_count, 0);
    EXPECT_EQ(t->cells[2].data, c.data);   // one sample file, loaded once
    EXPECT_EQ(t->cells[3].column_key, 1);
    EXPECT_EQ(soundtable_get("@t.table"), t);   // cached for the run
}

TEST(SoundTable, FaultsFailTheWholeTable) {
    SoundHome home;
    home.samples("s.raw", {1, 2, 3, 4});
    home.put("empty.raw", "");
    home.put("odd.raw", "x");
    struct Case { const char *text, *message; };
    // In order, the cases cover: equal row keys, falling row keys, falling column keys, an entry
    // below -1, a non-integer entry, 0 cycles, 5 cycles over 4 samples, an empty file, a one-byte
    // file, a missing file, an oversized table, a nan key, a missing file name, zero rows and a
    // lowercase header. Cases with a null message fail without output.
    const Case cases[] = {
        {"SOUNDTABLE 2 1\n500 500\n0\n-1 1 @s.raw\n-1 1 @s.raw\n", "Sound table keys must rise: '@f.table'"},
        {"SOUNDTABLE 2 1\n900 500\n0\n-1 1 @s.raw\n-1 1 @s.raw\n", "Sound table keys must rise: '@f.table'"},
        {"SOUNDTABLE 1 2\n500\n1 0\n-1 1 @s.raw\n-1 1 @s.raw\n", "Sound table keys must rise: '@f.table'"},
        {"SOUNDTABLE 1 1\n500\n0\n-5 -1 1 @s.raw\n", "(0, 0) Bad remap entry"},
        {"SOUNDTABLE 1 1\n500\n0\n1 x -1 1 @s.raw\n", "(0, 0) Bad remap entry"},
        {"SOUNDTABLE 1 1\n500\n0\n-1 0 @s.raw\n", "(0, 0) Error reading '@s.raw'"},
        {"SOUNDTABLE 1 1\n500\n0\n-1 5 @s.raw\n", "(0, 0) Error reading '@s.raw'"},
        {"SOUNDTABLE 1 1\n500\n0\n-1 1 @empty.raw\n", "(0, 0) Error reading '@empty.raw'"},
        {"SOUNDTABLE 1 1\n500\n0\n-1 1 @odd.raw\n", "(0, 0) Error reading '@odd.raw'"},
        {"SOUNDTABLE 1 2\n500\n0 1\n-1 1 @s.raw\n-1 1 @none.raw\n", "(0, 1) Error reading '@none.raw'"},
        {"SOUNDTABLE 100000 100000\n", "Sound table too large: 100000 x 100000"},
        {"SOUNDTABLE 1 1\nnan\n0\n-1 1 @s.raw\n", nullptr},
        {"SOUNDTABLE 1 1\n500\n0\n-1 1\n", nullptr},
        {"SOUNDTABLE 0 1\n", "Sound table too large: 0 x 1"},
        {"soundtable 1 1\n", nullptr},
    };
    for (const Case &c : cases) {
        // Clears before each case so that f.table is read again and no earlier result is reused.
        soundtable_cache_clear();
        home.put("f.table", c.text);
        EXPECT_EQ(soundtable_get("@f.table"), nullptr) << c.text;
        if (c.message) {
            // Looks among the newest 40 console lines.
            EXPECT_TRUE(console_shown(c.message)) << c.message;
        }
    }
}

// No SoundHome is needed, since built-in tables read no files. soundtable_get finds built-in names
// too.
TEST(SoundTable, BuiltInTablesHaveTheirWaveforms) {
    const SoundTable *four = soundtable_builtin("default_four_stroke");
    const SoundTable *two = soundtable_get("default_two_stroke");
    ASSERT_NE(four, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(soundtable_builtin("other"), nullptr);
    for (const SoundTable *t : {four, two}) {
        EXPECT_EQ(t->rows, 1);
        ASSERT_EQ(t->columns, 2);
        // Checks samples 0, 97, … up to 970.
        EXPECT_EQ(t->cells[1].count, 1024);
        for (int i = 0; i < 1024; i += 97)   // load 0 plays a quarter of the level
            EXPECT_NEAR(t->cells[0].data[i], t->cells[1].data[i] / 4, 1e-6f);
    }
    // The two-stroke's pulse: silent after the first quarter.
    EXPECT_EQ(two->cells[1].data[600], 0.0f);
    // Matches builtin_make's sample position i / 1023.
    float x = 100 / 1023.0f;
    EXPECT_NEAR(two->cells[1].data[100], std::sin(8 * 3.14159265f * x) * (1 - 4 * x), 1e-5f);
    x = 700 / 1023.0f;
    EXPECT_NEAR(four->cells[1].data[700],
                (std::fabs(std::sin(3 * 3.14159265f * x + 0.5246f)) - 0.5f) * 0.5f, 1e-5f);
}

}  // namespace
