// The typeface's metrics: the shipped file, broken files, strike choice, measuring with
// kerning and the colour sequences that are never drawn.
#include "ui/font.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "common/console.h"
#include "files/data.h"
#include "testsupport/testsupport.h"

namespace {

int console_lines()
{
    int n = 0;
    while (console_ring_line(n))
        n++;
    return n;
}

// A font of four strikes (10, 12, 16, 24); in each, 'A' advances 10, 'V' 9, 'W' 12, and the
// pair "AV" closes by 2.
std::string small_font()
{
    std::string text = "# a test font\nfont 256 128 4\n";
    for (int size : {10, 12, 16, 24}) {
        text += "strike " + std::to_string(size) + " 9 3 13 4 2\n";
        text += "g 32 0 0 0 0 0 0 4\n";
        text += "g 65 0 0 9 10 0 10 10\n";
        text += "g 86 10 0 9 10 0 10 9\n";
        text += "g 87 20 0 12 10 0 10 12\n";
        text += "k 86 65 -1\n";   // out of order on purpose: the reader sorts
        text += "k 65 86 -2\n";
    }
    return text;
}

Font *parse(const std::string &text) { return font_parse("test", text.data(), (int)text.size()); }

}  // namespace

// The build's archive holds the typeface: every Latin-1 character in every strike, strikes
// from about 10 to 64 px no more than 25 % apart, every rectangle inside a power-of-two atlas.
TEST(Font, ShippedMetricsCoverLatin1AtEveryStrike)
{
    TempDir home;
    ScopedEnv xdg("XDG_DATA_HOME", home.path.c_str());
    ScopedEnv qz("QZ_HOME", RUTMOOR_DATA_DIR);
    data_reset();
    Font *font = font_read("@font.txt");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->atlas_width & (font->atlas_width - 1), 0);
    EXPECT_EQ(font->atlas_height & (font->atlas_height - 1), 0);
    ASSERT_GE(font->strike_count, 2);
    EXPECT_LE(font->strikes[0].size, 11);
    EXPECT_GE(font->strikes[font->strike_count - 1].size, 60);
    for (int i = 0; i < font->strike_count; i++) {
        const FontStrike &s = font->strikes[i];
        if (i) {
            EXPECT_LE(s.size, font->strikes[i - 1].size * 1.25) << s.size;
        }
        for (int code = 0; code < 256; code++) {
            bool latin1 = (code >= 32 && code <= 126) || code >= 160;
            EXPECT_EQ(s.glyphs[code].present, latin1 ? 1 : 0) << code << " at " << s.size;
        }
        EXPECT_GT(s.glyphs['M'].advance, s.size / 2);
        EXPECT_EQ(s.glyphs[' '].width, 0);
        EXPECT_GE(s.ascent + s.descent, s.size);
    }
    // "AV" closes up at every size where a pixel of kerning survives hinting.
    const FontStrike *big = font_strike(font, 48);
    EXPECT_LT(font_kerning(big, 'A', 'V'), 0);
    EXPECT_LT(font_text_width(font, "AV", 48), big->glyphs['A'].advance + big->glyphs['V'].advance);
    font_free(font);
    data_reset();
}

TEST(Font, BrokenMetricsFailWithOneLine)
{
    const std::string good = small_font();
    struct Case {
        const char *what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"comments only", "# nothing\n\n"},
        {"no strikes announced", "font 256 128 0\n"},
        {"too many strikes", "font 256 128 65\n"},
        {"atlas too large", "font 99999 128 1\n"},
        {"truncated in a glyph", good.substr(0, good.find("g 86"))},
        {"truncated mid-line", good.substr(0, good.find("g 86") + 6)},
        {"truncated in kerning", good.substr(0, good.rfind("k 65"))},
        {"strike missing", "font 256 128 2\nstrike 10 9 3 13 0 0\n"},
        {"extra strike", good + "strike 30 9 3 13 0 0\n"},
        {"glyph outside the atlas", "font 256 128 1\nstrike 10 9 3 13 1 0\ng 65 250 0 9 10 0 10 10\n"},
        {"negative width", "font 256 128 1\nstrike 10 9 3 13 1 0\ng 65 0 0 -9 10 0 10 10\n"},
        {"code past 255", "font 256 128 1\nstrike 10 9 3 13 1 0\ng 256 0 0 9 10 0 10 10\n"},
        {"glyph twice", "font 256 128 1\nstrike 10 9 3 13 2 0\ng 65 0 0 9 10 0 10 10\ng 65 0 0 9 10 0 10 10\n"},
        {"strikes out of order", "font 256 128 2\nstrike 12 9 3 13 0 0\nstrike 10 9 3 13 0 0\n"},
        {"huge glyph count", "font 256 128 1\nstrike 10 9 3 13 2147483647 0\n"},
        {"huge kerning count", "font 256 128 1\nstrike 10 9 3 13 0 99999999\n"},
        {"overflowing number", "font 256 128 1\nstrike 99999999999999999999 9 3 13 0 0\n"},
        {"junk after a number", "font 256 128 1\nstrike 10x 9 3 13 0 0\n"},
        {"junk at the line end", "font 256 128 1\nstrike 10 9 3 13 0 0 7\n"},
        {"kerning out of range", "font 256 128 1\nstrike 10 9 3 13 0 1\nk 65 86 -200\n"},
        {"kerning pair twice", "font 256 128 1\nstrike 10 9 3 13 0 2\nk 65 86 -1\nk 65 86 -2\n"},
        {"wrong keyword", "font 256 128 1\nstrike 10 9 3 13 1 0\nglyph 65 0 0 9 10 0 10 10\n"},
        {"NUL in a line", std::string("font 256 128 1\nstrike 10\0 9 3 13 0 0\n", 38)},
    };
    for (const Case &c : cases) {
        console_clear();
        int before = console_lines();
        EXPECT_EQ(parse(c.text), nullptr) << c.what;
        EXPECT_EQ(console_lines(), before + 1) << c.what;
        const char *line = console_ring_line(0);
        EXPECT_TRUE(line && strstr(line, "Can't read font \"test\"")) << c.what;
    }
    Font *font = parse(good);   // the fixture itself is sound
    EXPECT_NE(font, nullptr);
    font_free(font);
}

TEST(Font, NearestStrikeToTheHeight)
{
    Font *font = parse(small_font());
    ASSERT_NE(font, nullptr);
    const struct {
        int height, size;
    } cases[] = {{-5, 10}, {0, 10}, {10, 10}, {11, 10}, {12, 12}, {13, 12}, {14, 12},
                 {15, 16}, {19, 16}, {20, 16}, {21, 24}, {24, 24}, {1000, 24}};
    for (const auto &c : cases)
        EXPECT_EQ(font_strike(font, c.height)->size, c.size) << c.height;
    EXPECT_EQ(font_strike(nullptr, 12), nullptr);
    font_free(font);
}

TEST(Font, WidthKernsAndSkipsEscapes)
{
    Font *font = parse(small_font());
    ASSERT_NE(font, nullptr);
    const struct {
        const char *text;
        int width;
    } cases[] = {
        {"", 0},
        {"A", 10},
        {"AV", 17},                     // 10 + 9 - 2
        {"VA", 18},                     // 9 + 10 - 1
        {"AW", 22},                     // no pair
        {"A V", 23},                    // the space breaks the pair
        {"A\x1b[31mV", 17},             // a colour change between the two still kerns
        {"\x1b[1;32mAV\x1b[0m", 17},
        {"A\x1b" "V", 17},              // a lone ESC is dropped and the pair still meets
        {"AV\x1b[12", 17},              // an unfinished sequence runs to the end
        {"A\x01V", 19},                 // a character the font lacks: blank, breaks the pair
        {"\xe9\xe9", 0},                // Latin-1 letters this font lacks take no room
    };
    for (const auto &c : cases)
        EXPECT_EQ(font_text_width(font, c.text, 12), c.width) << c.text;
    EXPECT_EQ(font_text_width(nullptr, "AV", 12), 0);
    EXPECT_EQ(font_text_width(font, nullptr, 12), 0);
    font_free(font);
}

TEST(Font, EscapeSequences)
{
    const struct {
        const char *text;
        int length;
        int color;          // font_escape_color's result
        float r, g, b;      // when it is 1
    } cases[] = {
        {"\x1b[31mred", 5, 1, 0.8f, 0, 0},
        {"\x1b[1;92mx", 7, 1, 0.3f, 1, 0.3f},
        {"\x1b[0m", 4, 2, 0, 0, 0},
        {"\x1b[m", 3, 2, 0, 0, 0},
        {"\x1b[1m", 4, 0, 0, 0, 0},
        {"\x1b[2J", 4, 0, 0, 0, 0},      // not a colour: skipped all the same
        {"\x1b" "A", 1, 0, 0, 0, 0},     // lone ESC
        {"\x1b[31", 4, 0, 0, 0, 0},      // unfinished
        {"\x1b[38;5;196m", 11, 0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        int length = font_escape_length(c.text);
        EXPECT_EQ(length, c.length) << c.text + 1;
        float rgb[3] = {-1, -1, -1};
        EXPECT_EQ(font_escape_color(c.text, length, rgb), c.color) << c.text + 1;
        if (c.color == 1) {
            EXPECT_FLOAT_EQ(rgb[0], c.r);
            EXPECT_FLOAT_EQ(rgb[1], c.g);
            EXPECT_FLOAT_EQ(rgb[2], c.b);
        }
    }
    EXPECT_EQ(font_escape_length("plain"), 0);
}
