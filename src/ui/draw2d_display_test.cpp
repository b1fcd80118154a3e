// The rectangle queue on the test display: single-colour quads are drawn flat shaded, and a
// quad with a colour per corner queued among them keeps its gradient; the caller's shading
// comes back after each draw. A backdrop cut around the boxes lying on it gives the picture
// of the whole backdrop with the boxes blended over it; boxes drawn as wide lines look as
// quads. A picture drawn magnified looks as its
// texture's filters draw it, one drawn smaller in either direction still takes its smaller
// levels, and the texture keeps its filters.
#include "ui/draw2d.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <vector>

#include "ui/ui_test_gl.h"

namespace {

const int W = 320, H = 200;

struct Draw2dTest : UiGlTest {
    int cut_differs(const std::function<void()> &boxes);
};

// The window in a different colour at each corner, blended across: a pixel blended twice,
// left out or laid in the wrong order over it shows.
void background_with_detail() {
    const float xy[8] = {0, 0, W, 0, W, H, 0, H};
    const float rgba[16] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 0, 1};
    draw2d_quad(xy, rgba);
    draw2d_flush();
}

TEST_F(Draw2dTest, CornerColoursStillBlendAcrossAQuad)
{
    text_begin(W, H);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    draw2d_box(0, 0, 100, 100, 0, 0, 1, 1);   // one colour, queued with the gradient
    const float xy[8] = {100, 0, 300, 0, 300, 100, 100, 100};
    const float rgba[16] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 1, 0, 0, 1};
    draw2d_quad(xy, rgba);
    draw2d_flush();
    draw2d_box(0, 120, 300, 180, 0.5f, 0.5f, 0.5f, 1);   // a flat batch after it
    draw2d_flush();
    text_end();
    Frame f = read_frame(W, H);
    // Red on the left, green on the right, a mix half way.
    EXPECT_GT(f.at(105, 50)[0], 230);
    EXPECT_GT(f.at(295, 50)[1], 230);
    EXPECT_NEAR(f.at(200, 50)[0], 128, 12);
    EXPECT_NEAR(f.at(200, 50)[1], 128, 12);
    EXPECT_GT(f.at(50, 50)[2], 250);
    EXPECT_NEAR(f.at(150, 150)[1], 128, 2);
    GLint shade = 0;
    glGetIntegerv(GL_SHADE_MODEL, &shade);
    EXPECT_EQ(shade, GL_SMOOTH);
}

// A frame over the background with detail: the backdrop cut around boxes() against the
// backdrop drawn whole under them, pixels more than a step apart counted.
int Draw2dTest::cut_differs(const std::function<void()> &boxes) {
    Frame frames[2];
    for (int cut : {0, 1}) {
        text_begin(W, H);
        background_with_detail();
        if (cut) {
            draw2d_backdrop(0, 0, W, H, 0.2f, 0.3f, 0.4f, 0.5f);
        } else {
            draw2d_box(0, 0, W, H, 0.2f, 0.3f, 0.4f, 0.5f);
        }
        boxes();
        draw2d_flush();
        text_end();
        frames[cut] = read_frame(W, H);
    }
    int apart = 0;
    for (size_t i = 0; i < frames[0].rgb.size(); i++)
        apart += abs(frames[0].rgb[i] - frames[1].rgb[i]) > 2;
    return apart;
}

TEST_F(Draw2dTest, CutBackdropLooksAsTheWholeOneUnderTheBoxes)
{
    const struct {
        const char *name;
        std::function<void()> boxes;
    } cases[] = {
        {"rows of boxes a few pixels apart",
         [] {
             for (int row = 0; row < 6; row++)
                 for (int col = 0; col < 4; col++) {
                     float x = 10 + col * 75.0f, y = 10 + row * 31.0f;
                     draw2d_box(x, y, x + 40, y + 25, 0, 0, 0, 0.25f);
                     draw2d_box(x + 41 + col, y, x + 72, y + 25, 0.9f, 0.9f, 0.9f, 0.8f);
                 }
         }},
        {"boxes of different heights side by side",
         [] {
             draw2d_box(10, 10, 50, 100, 0.9f, 0.9f, 0.9f, 0.8f);
             draw2d_box(60, 10, 100, 40, 0, 0, 0, 0.25f);
             draw2d_box(60, 60, 100, 100, 0, 0, 0, 0.25f);
             draw2d_box(110, 30, 150, 80, 0.1f, 0.75f, 0.2f, 0.3f);
             draw2d_box(110, 85, 150, 160, 0.5f, 0.5f, 0.5f, 0.35f);
         }},
        {"edges between pixels, a box touching the window's edge, one of no size",
         [] {
             draw2d_box(0, 0, 60.5f, 33.3f, 0.1f, 0.6f, 0.2f, 0.8f);
             draw2d_box(60.5f, 10.7f, 130.2f, 20.2f, 0.9f, 0.5f, 0.1f, 0.3f);
             draw2d_box(200, 150, W, H, 0.5f, 0.5f, 0.5f, 0.6f);
             draw2d_box(90, 90, 90, 120, 1, 1, 1, 1);
         }},
        {"boxes over boxes, a gradient among them, a box reaching out of the window",
         [] {
             draw2d_box(20, 20, 200, 120, 0.1f, 0.1f, 0.1f, 0.6f);
             draw2d_box(20, 20, 110, 120, 0.95f, 0.8f, 0.2f, 0.9f);   // a slider's fill
             const float xy[8] = {150, 100, 300, 130, 280, 190, 140, 170};
             const float rgba[16] = {1, 1, 1, 0.5f, 0, 0, 0, 0.5f, 1, 0, 1, 1, 0, 1, 1, 0.2f};
             draw2d_quad(xy, rgba);
             draw2d_box(250, 160, 310, 195, 0, 0, 1, 0.7f);
             draw2d_box(-30, 150, 40, 230, 1, 1, 0, 0.5f);
         }},
        {"more boxes than are cut around",
         [] {
             for (int i = 0; i < 1100; i++)
                 draw2d_box(float(i % 50) * 6, float(i / 50) * 8, float(i % 50) * 6 + 5, float(i / 50) * 8 + 7,
                            0.5f, 0.2f, 0.9f, 0.4f);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cut_differs(c.boxes), 0);
    }
}

// Boxes go to the rasteriser as wide lines where they can: every pixel as the same boxes
// drawn as quads leaves it, over a background with detail everywhere.
TEST_F(Draw2dTest, BoxesDrawnAsLinesLookAsQuads)
{
    struct Box {
        float x0, y0, x1, y1, a;
    };
    const Box boxes[] = {
        {10, 10, 160, 40, 0.25f},      // wide, an even height
        {10, 45, 161, 76, 0.8f},       // an odd height and width
        {170, 10, 201, 150, 0.6f},     // tall, an odd width
        {210, 10, 211, 190, 1},        // a pixel wide
        {220, 20, 300, 21, 0.5f},      // a pixel high
        {0, 150, W, H, 0.35f},         // touching the window's edges
        {100, 90, 150, 130, 0.9f},     // lying over the next one
        {90, 80, 160, 140, 0.3f},
        {240, -20, 300, 40, 0.7f},     // reaching out of the window: its middle outside
        {-40, 60, 20, 100, 0.7f},
        {230, 60, 300.5f, 99.5f, 0.4f},   // edges between pixels
    };
    Frame frames[2];
    for (int as_lines : {0, 1}) {
        text_begin(W, H);
        background_with_detail();
        std::vector<Box> all(std::begin(boxes), std::end(boxes));
        for (int w = 1; w <= 8; w++)   // short boxes of odd and even sizes both ways
            for (int extra = 0; extra <= 5; extra++) {
                float x = 10 + (w - 1) * 38.0f, y = 100 + extra * 16.0f;
                all.push_back({x, y, x + float(w + extra), y + float(w), 0.5f});
                all.push_back({x + 18, y, x + 18 + float(w), y + float(w + extra), 0.5f});
            }
        for (const Box &b : all) {
            float r = b.x0 / W, g = b.y1 / H, bl = 1 - b.a;
            if (as_lines) {
                draw2d_box(b.x0, b.y0, b.x1, b.y1, r, g, bl, b.a);
            } else {
                const float corners[8] = {b.x0, b.y0, b.x1, b.y0, b.x1, b.y1, b.x0, b.y1};
                const float colours[16] = {r, g, bl, b.a, r, g, bl, b.a, r, g, bl, b.a, r, g, bl, b.a};
                draw2d_quad(corners, colours);
            }
        }
        draw2d_flush();
        text_end();
        frames[as_lines] = read_frame(W, H);
    }
    int apart = 0;
    for (size_t i = 0; i < frames[0].rgb.size(); i++)
        apart += frames[0].rgb[i] != frames[1].rgb[i];
    EXPECT_EQ(apart, 0);
    GLfloat width = 0;
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_EQ(width, 1.0f);
}

// A 4 x 4 red and blue checker whose smaller levels are green, sampled as the game's pictures.
GLuint checker_texture() {
    uint8_t level0[16 * 4], green[4 * 4];
    for (int i = 0; i < 16; i++) {
        int red = (i % 4 + i / 4) % 2;
        const uint8_t texel[4] = {uint8_t(red ? 255 : 0), 0, uint8_t(red ? 0 : 255), 255};
        memcpy(&level0[i * 4], texel, 4);
    }
    for (int i = 0; i < 4; i++) {
        const uint8_t texel[4] = {0, 255, 0, 255};
        memcpy(&green[i * 4], texel, 4);
    }
    GLuint tid = 0;
    glGenTextures(1, &tid);
    gl_state_bind_texture(0, tid);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, level0);
    glTexImage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, green);
    glTexImage2D(GL_TEXTURE_2D, 2, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, green);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    return tid;
}

TEST_F(Draw2dTest, PicturesLookAsTheirFiltersAndTintDrawThem)
{
    GLuint tid = checker_texture();
    // Pictures over (10, 10): 64 x 64 (magnified), 64 x 2 (4 rows in 2: smaller in one
    // direction), 2 x 2 (smaller in both).
    auto draw = [&] {
        text_begin(W, H);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        draw2d_picture(tid, 10, 10, 74, 74, 0, 0, 1, 1, 1, 1, 1, 1);
        draw2d_picture(tid, 100, 10, 164, 12, 0, 0, 1, 1, 1, 1, 1, 1);
        draw2d_picture(tid, 200, 10, 202, 12, 0, 0, 1, 1, 1, 1, 1, 1);
        draw2d_picture(tid, 10, 100, 74, 164, 0, 0, 1, 1, 0, 1, 1, 1);   // tinted: no red
        text_end();
        return read_frame(W, H);
    };
    Frame drawn = draw();
    GLint min_filter = 0;
    gl_state_bind_texture(0, tid);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min_filter);
    EXPECT_EQ(min_filter, GL_LINEAR_MIPMAP_NEAREST);
    GLint env = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
    EXPECT_EQ(env, GL_MODULATE);   // text drawn next is tinted by its colour
    // The same magnified picture with the texture's minifying filter made its magnifying one.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    Frame reference = draw();
    int apart = 0, green = 0;
    for (int y = 10; y < 74; y++)
        for (int x = 10; x < 74; x++) {
            apart += memcmp(drawn.at(x, y), reference.at(x, y), 3) != 0;
            green += drawn.at(x, y)[1] > 0;
        }
    EXPECT_EQ(apart, 0);
    EXPECT_EQ(green, 0);
    // A checker blended bilinearly across its texels, not picked nearest.
    EXPECT_GT(drawn.at(42, 42)[0], 60);
    EXPECT_GT(drawn.at(42, 42)[2], 60);
    int red = 0;
    for (int y = 100; y < 164; y++)
        for (int x = 10; x < 74; x++)
            red += drawn.at(x, y)[0] > 0;
    EXPECT_EQ(red, 0);
    EXPECT_GT(drawn.at(42, 132)[2], 60);
    for (int x : {101, 130, 162, 200, 201})
        EXPECT_GT(drawn.at(x, 10)[1], 200) << x;
    glDeleteTextures(1, &tid);
    gl_state_forget_texture(tid);
}

}  // namespace
