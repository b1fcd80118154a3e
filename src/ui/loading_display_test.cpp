// The loading screen on the test display: the title picture covers the window and is cropped
// only by the 2 : 1 rule, the progress text sits top-left in white and reaches the log, the
// build label sits bottom-right in grey.
#include "ui/loading.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>

#include "ui/draw2d.h"
#include "ui/ui_test_gl.h"

namespace {

using LoadingTest = UiGlTest;

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t *at(int x, int y) const { return &rgb[((size_t)y * width + x) * 3]; }
};

Picture title_read()
{
    Picture p;
    Image *image = image_read_png("@title.png");
    if (!image || image->components != 3) {
        ADD_FAILURE() << "no RGB title picture";
        image_free(image);
        return p;
    }
    p.width = image->width;
    p.height = image->height;
    p.rgb.assign(image->pixels, image->pixels + (size_t)p.width * p.height * 3);
    image_free(image);
    return p;
}

// Mean difference between a line of the frame (a column at x, or a row at y, over the given
// span of the other axis) and the picture's line at index k, the picture scaled by scale px
// per window px and shifted by offset along the other axis.
double line_difference(const Frame &f, const Picture &p, bool column, int at, int from, int to,
                       int k, double scale, double offset)
{
    double sum = 0;
    int n = 0;
    for (int i = from; i < to; i++) {
        int j = (int)floor((i + 0.5 - offset) * scale);
        if (j < 0 || j >= (column ? p.height : p.width))
            continue;
        const uint8_t *a = column ? f.at(at, i) : f.at(i, at);
        const uint8_t *b = column ? p.at(k, j) : p.at(j, k);
        for (int c = 0; c < 3; c++)
            sum += fabs((double)a[c] - b[c]);
        n += 3;
    }
    return n ? sum / n : 1e9;
}

// The picture line (0 .. count-1) that matches the frame's line best.
int best_line(const Frame &f, const Picture &p, bool column, int at, int from, int to,
              int count, double scale, double offset)
{
    int best = -1;
    double least = 1e18;
    for (int k = 0; k < count; k++) {
        double d = line_difference(f, p, column, at, from, to, k, scale, offset);
        if (d < least)
            least = d, best = k;
    }
    return best;
}

int count_color(const Frame &f, int x0, int y0, int x1, int y1, int r, int g, int b)
{
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(f.height, y1); y++)
        for (int x = std::max(0, x0); x < std::min(f.width, x1); x++) {
            const uint8_t *p = f.at(x, y);
            n += p[0] == r && p[1] == g && p[2] == b;
        }
    return n;
}

}  // namespace

TEST_F(LoadingTest, TitleIsCroppedOnlyByTheTwoToOneRule)
{
    ASSERT_EQ(text_prepare(), 1);
    Picture title = title_read();
    ASSERT_EQ(title.width, 2 * title.height);
    const struct {
        int width, height;
        const char *shot;
    } sizes[] = {{1280, 720, "loading_1280x720.png"}, {1600, 600, "loading_1600x600.png"},
                 {1200, 600, nullptr}};
    for (const auto &s : sizes) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        loading_screen_sized("Loading bikes...", s.width, s.height);
        Frame f = read_frame(s.width, s.height);
        if (s.shot)
            shot(f, s.shot);
        float left, top, w, h;
        loading_title_rect(s.width, s.height, &left, &top, &w, &h);
        EXPECT_NEAR(w / h, 2.0, 1e-6);
        EXPECT_TRUE(w >= s.width && h >= s.height);
        EXPECT_TRUE(w == s.width || h == s.height);   // covers, never more than it must
        double scale = title.width / w;               // picture px per window px
        // The picture columns at the window's left and right edges, and its rows at the top
        // and bottom, away from the text in the corners.
        int expect_left = (int)floor((0.5 - left) * scale);
        int expect_right = (int)floor((s.width - 0.5 - left) * scale);
        int expect_top = (int)floor((0.5 - top) * scale);
        int expect_bottom = (int)floor((s.height - 0.5 - top) * scale);
        int mid_from = s.height / 6, mid_to = s.height - s.height / 6;
        EXPECT_NEAR(best_line(f, title, true, 0, mid_from, mid_to, title.width / 4, scale, top),
                    expect_left, 2);
        EXPECT_NEAR(best_line(f, title, true, s.width - 1, mid_from, mid_to, title.width,
                              scale, top),
                    expect_right, 2);
        EXPECT_NEAR(best_line(f, title, false, 0, s.width / 2, s.width, title.height / 4, scale, left),
                    expect_top, 2);
        EXPECT_NEAR(best_line(f, title, false, s.height - 1, 0, s.width / 2, title.height, scale, left),
                    expect_bottom, 2);
        if (s.width > 2 * s.height) {
            EXPECT_GT(expect_top, 20);   // wider than 2 : 1: cut at the top and bottom
            EXPECT_EQ(expect_left, 0);
        } else if (s.width < 2 * s.height) {
            EXPECT_GT(expect_left, 20);  // narrower: cut at the sides
            EXPECT_EQ(expect_top, 0);
        }

        // The progress text in white in the first of 25 rows, the label grey at bottom right.
        int row = s.height / 25;
        int text_w = text_width("Loading bikes...", row);
        EXPECT_GT(count_color(f, 0, 0, row / 2 + text_w + 2, row + row / 2, 255, 255, 255), row * 3);
        int label = std::max(1, (int)lroundf(s.height / 32.0f));
        int label_w = text_width(loading_build_label(), label);
        EXPECT_GT(count_color(f, s.width - label_w - label, s.height - 2 * label, s.width,
                              s.height, 191, 191, 191),
                  label * 2);
        EXPECT_EQ(count_color(f, 0, s.height - 2 * label, s.width / 2, s.height, 191, 191, 191), 0);
    }
}

// The title under an open menu, its backdrop laid over the picture in the same pass, looks as
// the backdrop blended over the plain title does (within rounding), and differs from the plain
// title everywhere the picture is not already the backdrop's grey.
TEST_F(LoadingTest, DimmedTitleIsTheBackdropOverThePicture)
{
    ASSERT_EQ(text_prepare(), 1);
    const int w = 640, h = 320;
    loading_title_view(w, h, 0);
    Frame plain = read_frame(w, h);
    text_begin(w, h);
    draw2d_box(0, 0, float(w), float(h), 0.2f, 0.2f, 0.2f, 0.5f);
    draw2d_flush();
    text_end();
    Frame layered = read_frame(w, h);
    loading_title_view(w, h, 1);
    Frame dimmed = read_frame(w, h);
    int worst = 0, changed = 0;
    // Away from the build label, which only the plain view writes.
    for (int y = 0; y < h - h / 16; y++)
        for (int x = 0; x < w; x++)
            for (int c = 0; c < 3; c++) {
                worst = std::max(worst, std::abs(dimmed.at(x, y)[c] - layered.at(x, y)[c]));
                changed += std::abs(dimmed.at(x, y)[c] - plain.at(x, y)[c]) > 8;
            }
    EXPECT_LE(worst, 2);
    EXPECT_GT(changed, w * h);   // most pixels of the picture darken visibly
    // Drawn plain again afterwards: the texture stage is back to modulating.
    loading_title_view(w, h, 0);
    Frame again = read_frame(w, h);
    EXPECT_EQ(again.rgb, plain.rgb);
}

TEST_F(LoadingTest, TextReachesTheLogOnlyWhenThereIsSome)
{
    ASSERT_EQ(text_prepare(), 1);
    std::string before = log_text();
    loading_screen_sized("", 640, 480);
    loading_screen_sized("Loading track...", 640, 480);
    std::string log = log_text().substr(before.size());
    EXPECT_TRUE(std::regex_match(log, std::regex("\\[[0-9:.]+\\] Loading track\\.\\.\\.\n"))) << log;
    EXPECT_TRUE(std::regex_match(loading_build_label(), std::regex("Rutmoor [0-9]+\\.[0-9]+ [0-9a-z]+")))
        << loading_build_label();
}

TEST_F(LoadingTest, MissingTitleLeavesBlackAndSaysSoOnce)
{
    ASSERT_EQ(text_prepare(), 1);
    put_home("title.png", "broken");
    data_reset();
    console_clear();
    for (int i = 0; i < 3; i++)
        loading_screen_sized("Loading bikes...", 400, 200);
    Frame f = read_frame(400, 200);
    EXPECT_EQ(count_color(f, 0, 50, 400, 150, 0, 0, 0), 400 * 100);   // black but for the texts
    int lines = 0;
    for (int i = 0; console_ring_line(i); i++)
        lines += strstr(console_ring_line(i), "title") != nullptr;
    EXPECT_EQ(lines, 1);
}

TEST_F(LoadingTest, ZeroSizedWindowDrawsWithoutFault)
{
    ASSERT_EQ(text_prepare(), 1);
    for (int size : {0, -3})
        loading_screen_sized("Loading bikes...", size, size);
    float left, top, w, h;
    loading_title_rect(0, 0, &left, &top, &w, &h);
    EXPECT_TRUE(std::isfinite(left) && std::isfinite(top) && w > 0 && h > 0);
}
