// Text on the test display: glyphs land texel for pixel where the metrics put them, in both
// colourings; centring by text_width; colour sequences and missing characters draw nothing;
// a broken typeface draws nothing and says so once; labels from the cache of rendered
// strings show the same pixels, also when more of them are asked for than it holds.
#include "ui/text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "ui/ui_test_gl.h"

namespace {

using TextTest = UiGlTest;

struct Rgb8 {
    int r, g, b;
};

void clear(Rgb8 bg)
{
    glViewport(0, 0, UI_TEST_WIDTH, UI_TEST_HEIGHT);
    glClearColor(bg.r / 255.0f, bg.g / 255.0f, bg.b / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// The atlas's coverage, read like the game reads it.
struct Atlas {
    int width = 0, height = 0;
    std::vector<uint8_t> alpha;
};

Atlas atlas_read()
{
    Atlas a;
    Image *image = image_read_png("@font.png");
    if (!image || image->components != 4) {
        ADD_FAILURE() << "no RGBA atlas";
        image_free(image);
        return a;
    }
    a.width = image->width;
    a.height = image->height;
    a.alpha.resize((size_t)a.width * a.height);
    for (size_t i = 0; i < a.alpha.size(); i++)
        a.alpha[i] = image->pixels[i * 4 + 3];
    image_free(image);
    return a;
}

// The frame text should give: every glyph's atlas coverage blended over the background at
// the place the metrics give, whole pixels, glyphs in order.
std::vector<float> expected_frame(const Atlas &atlas, const FontStrike *s, int x, int y,
                                  const char *text, Rgb8 bg, Rgb8 fg)
{
    std::vector<float> out((size_t)UI_TEST_WIDTH * UI_TEST_HEIGHT * 3);
    for (size_t i = 0; i < out.size(); i += 3)
        out[i] = bg.r, out[i + 1] = bg.g, out[i + 2] = bg.b;
    int previous = -1, baseline = y + s->ascent;
    for (const unsigned char *t = (const unsigned char *)text; *t; t++) {
        const FontGlyph &g = s->glyphs[*t];
        if (previous >= 0)
            x += font_kerning(s, previous, *t);
        for (int gy = 0; gy < g.height; gy++)
            for (int gx = 0; gx < g.width; gx++) {
                float a = atlas.alpha[(size_t)(g.y + gy) * atlas.width + g.x + gx] / 255.0f;
                float *p = &out[((size_t)(baseline - g.top + gy) * UI_TEST_WIDTH + x + g.left + gx) * 3];
                p[0] += (fg.r - p[0]) * a;
                p[1] += (fg.g - p[1]) * a;
                p[2] += (fg.b - p[2]) * a;
            }
        x += g.advance;
        previous = *t;
    }
    return out;
}

// Columns of the frame holding anything but the background: first and last, -1 for none.
void ink_columns(const Frame &f, Rgb8 bg, int *first, int *last)
{
    *first = *last = -1;
    for (int x = 0; x < f.width; x++)
        for (int y = 0; y < f.height; y++) {
            const uint8_t *p = f.at(x, y);
            if (p[0] != bg.r || p[1] != bg.g || p[2] != bg.b) {
                if (*first < 0)
                    *first = x;
                *last = x;
                break;
            }
        }
}

void draw(int x, int y, int height, const char *text, Rgb8 fg)
{
    text_begin(UI_TEST_WIDTH, UI_TEST_HEIGHT);
    text_draw(x, y, height, text, fg.r / 255.0f, fg.g / 255.0f, fg.b / 255.0f, 1);
    text_end();
}

}  // namespace

TEST_F(TextTest, GlyphsLandTexelForPixelInBothColourings)
{
    ASSERT_EQ(text_prepare(), 1);
    Atlas atlas = atlas_read();
    ASSERT_EQ(atlas.width, font_current()->atlas_width);
    const struct {
        const char *what;
        Rgb8 bg, fg;
    } colourings[] = {{"light on dark", {18, 22, 30}, {255, 255, 255}},
                      {"dark on light", {236, 232, 220}, {10, 10, 26}}};
    const char *text = "Wavy Hg, fx! 0123";
    for (const auto &c : colourings)
        for (int size : {12, 16, 22, 32, 48}) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(size));
            const FontStrike *s = font_strike(font_current(), size);
            clear(c.bg);
            draw(41, 27, size, text, c.fg);
            Frame f = read_frame(UI_TEST_WIDTH, UI_TEST_HEIGHT);
            std::vector<float> want = expected_frame(atlas, s, 41, 27, text, c.bg, c.fg);
            int wrong = 0, full = 0;
            for (size_t i = 0; i < want.size(); i++) {
                if (fabsf(f.rgb[i] - want[i]) > 2.5f)
                    wrong++;
                if (i % 3 == 0 && f.rgb[i] == c.fg.r && f.rgb[i + 1] == c.fg.g && f.rgb[i + 2] == c.fg.b)
                    full++;
            }
            EXPECT_EQ(wrong, 0);
            EXPECT_GT(full, size * 3);   // stems at full ink: nothing smeared across pixels
        }
}

TEST_F(TextTest, CentringByTextWidthLandsWithinAPixel)
{
    ASSERT_EQ(text_prepare(), 1);
    const Rgb8 bg = {0, 0, 0}, fg = {255, 255, 255};
    const struct {
        const char *text;
        int size;
    } cases[] = {{"AVA Tow", 32}, {"Loading bikes...", 20}, {"Wavy", 48}, {"Yo. TAV", 13}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const FontStrike *s = font_strike(font_current(), c.size);
        int width = text_width(c.text, c.size);
        int x = (UI_TEST_WIDTH - width) / 2;
        clear(bg);
        draw(x, 100, c.size, c.text, fg);
        Frame f = read_frame(UI_TEST_WIDTH, UI_TEST_HEIGHT);
        int first, last;
        ink_columns(f, bg, &first, &last);
        const FontGlyph &head = s->glyphs[(unsigned char)c.text[0]];
        const FontGlyph &tail = s->glyphs[(unsigned char)c.text[strlen(c.text) - 1]];
        // The ink runs from the first glyph's left bearing to the last glyph's right edge.
        EXPECT_NEAR(first, x + head.left, 1);
        EXPECT_NEAR(last + 1, x + width - tail.advance + tail.left + tail.width, 1);
        EXPECT_NEAR(x + width / 2.0, (int)UI_TEST_WIDTH / 2.0, 1);
    }
}

TEST_F(TextTest, ColourSequencesAndMissingCharactersDrawNothing)
{
    ASSERT_EQ(text_prepare(), 1);
    const Rgb8 bg = {0, 0, 0}, white = {255, 255, 255};
    clear(bg);
    draw(100, 100, 32, "RGW", white);
    Frame plain = read_frame(UI_TEST_WIDTH, UI_TEST_HEIGHT);
    clear(bg);
    draw(100, 100, 32, "\x01R\x1b[32mG\x1b[0mW\x02\x1b[1m", white);
    Frame marked = read_frame(UI_TEST_WIDTH, UI_TEST_HEIGHT);
    int a0, a1, b0, b1;
    ink_columns(plain, bg, &a0, &a1);
    ink_columns(marked, bg, &b0, &b1);
    EXPECT_EQ(a0, b0);
    EXPECT_EQ(a1, b1);
    // Same coverage everywhere; the G green, R and W white.
    const FontStrike *s = font_strike(font_current(), 32);
    const FontGlyph &g = s->glyphs['G'];
    int g_left = 100 + s->glyphs['R'].advance + font_kerning(s, 'R', 'G') + g.left;
    int g_right = g_left + g.width;
    int green = 0, off = 0;
    for (int y = 0; y < 200; y++)
        for (int x = 90; x < 300; x++) {
            const uint8_t *p = plain.at(x, y), *q = marked.at(x, y);
            if (x >= g_left && x < g_right) {
                if (p[0] == 255 && q[0] == 0 && q[1] == 204 && q[2] == 0)
                    green++;
            } else if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2]) {
                off++;
            }
        }
    EXPECT_GT(green, 20);
    EXPECT_EQ(off, 0);
}

TEST_F(TextTest, BrokenTypefaceDrawsNothingAndSaysSoOnce)
{
    const struct {
        const char *what;
        const char *file;
        std::string bytes;
        const char *said;
    } cases[] = {
        {"truncated metrics", "font.txt", "font 1024 2048 18\nstrike 10 10 3 12 191 75\ng 32 2",
         "Can't read font"},
        {"metrics of another atlas", "font.txt",
         "font 512 512 1\nstrike 10 10 3 12 1 0\ng 65 0 0 5 5 0 5 6\n", "its size differs"},
        {"atlas that is no picture", "font.png", "not a picture at all", "font.png"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        put_home(c.file, c.bytes);
        data_reset();
        console_clear();
        EXPECT_EQ(text_prepare(), 0);
        EXPECT_EQ(text_ready(), 0);
        int lines = 0;
        for (int i = 0; console_ring_line(i); i++)
            lines++;
        EXPECT_EQ(lines, 1);
        EXPECT_TRUE(console_ring_line(0) && strstr(console_ring_line(0), c.said))
            << (console_ring_line(0) ? console_ring_line(0) : "(none)");
        clear({0, 0, 0});
        draw(10, 10, 24, "Nothing to see", {255, 255, 255});
        Frame f = read_frame(200, 100);
        int first, last;
        ink_columns(f, {0, 0, 0}, &first, &last);
        EXPECT_EQ(first, -1);
        std::remove(home.at("Rutmoor/" + std::string(c.file)).c_str());
        textures_shutdown();
        images_clear();
    }
}

// A sheet of sizes 12 to 48 px, light on dark at the left and dark on light at the right,
// each line centred in its half: every line's ink stays in its own band and half.
TEST_F(TextTest, SheetOfSizesInBothColourings)
{
    ASSERT_EQ(text_prepare(), 1);
    const Rgb8 dark = {24, 28, 36}, light = {238, 234, 224};
    const int sizes[] = {12, 14, 16, 18, 20, 22, 24, 26, 28, 32, 36, 40, 44, 48};
    const char *line = "Rutmoor 0123 AVA \xc9t\xe9 \x1b[31mjumps\x1b[0m!";
    const int half = UI_TEST_WIDTH / 2;
    glViewport(0, 0, UI_TEST_WIDTH, UI_TEST_HEIGHT);
    glEnable(GL_SCISSOR_TEST);
    for (int side = 0; side < 2; side++) {
        Rgb8 bg = side ? light : dark;
        glScissor(side * half, 0, half, UI_TEST_HEIGHT);
        glClearColor(bg.r / 255.0f, bg.g / 255.0f, bg.b / 255.0f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
    // Each line's band: from its tallest glyph's top to its deepest glyph's foot.
    std::vector<int> tops, bottoms;
    text_begin(UI_TEST_WIDTH, UI_TEST_HEIGHT);
    int y = 4;
    for (int size : sizes) {
        const FontStrike *s = font_strike(font_current(), size);
        int above = 0, below = 0;
        for (const char *t = line; *t; t++) {
            if (*t == 27) {
                t += font_escape_length(t) - 1;
                continue;
            }
            const FontGlyph &g = s->glyphs[(unsigned char)*t];
            above = std::max<int>(above, g.top);
            below = std::max<int>(below, g.height - g.top);
        }
        int line_y = y + above - s->ascent;   // the line box's top, so that the band starts at y
        for (int side = 0; side < 2; side++) {
            float k = side ? 0.05f : 1.0f;
            text_draw(side * half + (half - text_width(line, size)) / 2, line_y, size, line, k,
                      k, k, 1);
        }
        tops.push_back(y);
        bottoms.push_back(y + above + below);
        y += above + below + 4;
    }
    text_end();
    ASSERT_LE(y, UI_TEST_HEIGHT);
    Frame f = read_frame(UI_TEST_WIDTH, UI_TEST_HEIGHT);
    shot(f, "text_sheet.png");
    // Every ink pixel lies in the band of its line; the 4 rows
    // between bands stay clear, and every band holds ink on both halves.
    std::vector<int> ink_left(tops.size()), ink_right(tops.size());
    int stray = 0, edge = 0;
    for (int py = 0; py < UI_TEST_HEIGHT; py++)
        for (int px = 0; px < UI_TEST_WIDTH; px++) {
            Rgb8 bg = px >= half ? light : dark;
            const uint8_t *p = f.at(px, py);
            if (p[0] == bg.r && p[1] == bg.g && p[2] == bg.b)
                continue;
            int band = -1;
            for (size_t i = 0; i < tops.size(); i++)
                if (py >= tops[i] && py < bottoms[i])
                    band = (int)i;
            if (px % half < 2 || px % half >= half - 2)
                edge++;   // a line too wide for its half
            if (band < 0)
                stray++;
            else
                (px >= half ? ink_right : ink_left)[band]++;
        }
    EXPECT_EQ(stray, 0);
    EXPECT_EQ(edge, 0);
    for (size_t i = 0; i < tops.size(); i++) {
        EXPECT_GT(ink_left[i], sizes[i] * 20) << sizes[i];
        EXPECT_GT(ink_right[i], sizes[i] * 20) << sizes[i];
    }
}

struct FrameReader : UiGlTest {
    using UiGlTest::read_frame;
};

// What one frame of draw shows over bg.
template <class Draw>
Frame frame_of(Rgb8 bg, Draw draw)
{
    clear(bg);
    text_begin(UI_TEST_WIDTH, UI_TEST_HEIGHT);
    draw();
    text_end();
    return FrameReader::read_frame(UI_TEST_WIDTH, UI_TEST_HEIGHT);
}

// Pixels of a and b more than a rounding step apart in any channel.
int pixels_apart(const Frame &a, const Frame &b)
{
    int apart = 0;
    for (size_t i = 0; i < a.rgb.size(); i += 3)
        for (int k = 0; k < 3; k++)
            if (abs(a.rgb[i + k] - b.rgb[i + k]) > 2) {
                apart++;
                break;
            }
    return apart;
}

// Two strings in white on black at (20, 20) and (20, 300), glyph by glyph or from the label
// cache, with whatever between draws in the same frame between them.
struct TwoLines {
    const char *top;
    int top_size;
    const char *bottom;
    int bottom_size;
};
template <class Between>
Frame two_lines(const TwoLines &t, int labels, Between between)
{
    return frame_of({0, 0, 0}, [&] {
        auto put = labels ? text_label : text_draw;
        put(20, 20, t.top_size, t.top, 1, 1, 1, 1);
        between();
        put(20, 300, t.bottom_size, t.bottom, 1, 1, 1, 1);
    });
}

// Labels come from the cache of rendered strings: the same pixels as glyph by glyph (kerned
// pairs, colour sequences, part alpha, light on dark and dark on light), the same pen, and a
// label asked for again is not rendered again.
TEST_F(TextTest, LabelsShowWhatGlyphsShowAndAreRenderedOnce)
{
    ASSERT_EQ(text_prepare(), 1);
    const struct {
        const char *text;
        int size;
        Rgb8 bg;
        float k, alpha;
    } cases[] = {
        {"Wavy Hg, fx! 0123", 12, {18, 22, 30}, 1.0f, 1.0f},
        {"AVA Tow, LT Yo.", 22, {236, 232, 220}, 0.05f, 1.0f},
        {"R\x1b[32mG\x1b[0mW \x01missing\x02", 32, {0, 0, 0}, 0.9f, 1.0f},
        {"Although this software depicts", 48, {60, 90, 120}, 0.9f, 0.4f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        int pen_glyphs = 0, pen_label = 0;
        Frame glyphs = frame_of(c.bg, [&] { pen_glyphs = text_draw(37, 41, c.size, c.text, c.k, c.k, c.k * 0.9f, c.alpha); });
        Frame label = frame_of(c.bg, [&] { pen_label = text_label(37, 41, c.size, c.text, c.k, c.k, c.k * 0.9f, c.alpha); });
        EXPECT_EQ(pen_label, pen_glyphs);
        EXPECT_EQ(pixels_apart(glyphs, label), 0);
        int ink = 0;
        for (size_t i = 0; i < label.rgb.size(); i += 3)
            ink += label.rgb[i] != c.bg.r || label.rgb[i + 1] != c.bg.g || label.rgb[i + 2] != c.bg.b;
        EXPECT_GT(ink, c.size * 10);
    }
    int rendered = text_labels_rendered();
    EXPECT_EQ(rendered, 4);
    frame_of({0, 0, 0}, [&] {
        for (const auto &c : cases)
            text_label(37, 41, c.size, c.text, c.k, c.k, c.k * 0.9f, 0.7f);   // alpha is not part of it
    });
    EXPECT_EQ(text_labels_rendered(), rendered);
    frame_of({0, 0, 0}, [&] { text_label(37, 41, 12, cases[0].text, 0.5f, 1, 1, 1); });   // a new colour
    EXPECT_EQ(text_labels_rendered(), rendered + 1);
}

// More labels in one frame than the sheet holds: a label queued earlier in the frame (on a
// shelf the crowd could take) still shows its own pixels when the sheet is started again, and
// labels that find no room (the sheet started again a moment ago) are drawn glyph by glyph.
TEST_F(TextTest, LabelsBeyondTheSheetStillShow)
{
    ASSERT_EQ(text_prepare(), 1);
    const TwoLines lines = {"First of the crowd: a long wide label to fill the sheet", 48, "Last label, AVA", 32};
    Frame want = two_lines(lines, 0, [] {});
    // Many wide labels out of sight fill the sheet several times over.
    auto crowd = [](int round) {
        char text[128];
        for (int i = 0; i < 300; i++) {
            snprintf(text, sizeof text, "Crowd %d-%d: a long wide label to fill the sheet", round, i);
            text_label(-4000, 600, 48, text, 1, 1, 1, 1);
        }
    };
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE(round);
        Frame got = two_lines(lines, 1, [&] { crowd(round); });
        EXPECT_EQ(pixels_apart(want, got), 0);
        for (int i = 0; i < 61; i++)   // 60 frames on: the sheet may be started again
            frame_of({0, 0, 0}, [] {});
    }
}

// A full sheet makes room from the shelves drawn least lately: a label drawn every frame is
// never rendered again, one not drawn for a while (on a shelf the crowd shares) is, and both
// still show their own pixels.
TEST_F(TextTest, LabelsInUseStayWhenOlderOnesGiveWay)
{
    ASSERT_EQ(text_prepare(), 1);
    const TwoLines lines = {"Kept label, Wavy", 32, "Crowd of old: a long wide label to fill the sheet", 48};
    Frame want = two_lines(lines, 0, [] {});
    frame_of({0, 0, 0}, [&] { text_label(20, 300, 48, lines.bottom, 1, 1, 1, 1); });
    int rendered = text_labels_rendered();
    char text[128];
    for (int round = 0; round < 8; round++) {   // ten wide labels a frame: the sheet holds about 17
        frame_of({0, 0, 0}, [&] {
            text_label(20, 20, 32, lines.top, 1, 1, 1, 1);
            for (int i = 0; i < 10; i++) {
                snprintf(text, sizeof text, "Crowd %d-%d: a long wide label to fill the sheet", round, i);
                text_label(-4000, 600, 48, text, 1, 1, 1, 1);
            }
        });
    }
    EXPECT_EQ(text_labels_rendered(), rendered + 1 + 80);   // the kept label once, the crowd
    Frame got = two_lines(lines, 1, [] {});
    EXPECT_EQ(text_labels_rendered(), rendered + 1 + 80 + 1);   // the old label gave way
    EXPECT_EQ(pixels_apart(want, got), 0);
}
