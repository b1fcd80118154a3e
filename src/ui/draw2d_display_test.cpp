// The rectangle queue on the test display: boxes laid flattened give the picture of the same
// boxes blended one over another (over a background with detail, so a box blended twice, left
// out, or laid in the wrong order shows), and a quad with a colour per corner keeps its
// gradient while single-colour quads are drawn flat.
#include "ui/draw2d.h"

#include <algorithm>
#include <cstdlib>

#include "ui/ui_test_gl.h"

namespace {

const int W = 320, H = 200;

// Vertical stripes of four colours, then the boxes.
struct Box {
    float x0, y0, x1, y1, r, g, b, a;
};

void stripes()
{
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const float colours[4][3] = {{0.9f, 0.1f, 0.1f}, {0.1f, 0.8f, 0.2f}, {0.2f, 0.3f, 0.9f}, {1, 1, 1}};
    for (int x = 0; x < W; x += 8) {
        const float *c = colours[(x / 8) % 4];
        draw2d_box(float(x), 0, float(x + 8), float(H), c[0], c[1], c[2], 1);
    }
    draw2d_flush();
}

struct Draw2dTest : UiGlTest {
    static Frame draw_boxes(const Box *boxes, int count, int flattened);
};

Frame Draw2dTest::draw_boxes(const Box *boxes, int count, int flattened)
{
    text_begin(W, H);
    stripes();
    if (flattened)
        draw2d_layers_begin();
    for (int i = 0; i < count; i++) {
        const Box &b = boxes[i];
        draw2d_box(b.x0, b.y0, b.x1, b.y1, b.r, b.g, b.b, b.a);
    }
    if (flattened)
        draw2d_layers_end();
    draw2d_flush();
    text_end();
    return read_frame(W, H);
}

TEST_F(Draw2dTest, FlattenedBoxesGiveThePictureOfBoxesBlendedInTurn)
{
    // A backdrop, panels side by side and stacked, a bar over a panel, an opaque box, an
    // invisible one, boxes given right to left and bottom to top, edges off the pixel grid,
    // and a box reaching past the window.
    const Box boxes[] = {
        {0, 0, W, H, 0.2f, 0.2f, 0.2f, 0.5f},
        {20, 20, 150, 50, 0, 0, 0, 0.25f},
        {150, 20, 300, 50, 0.5f, 0.5f, 0.5f, 0.25f},
        {20, 60, 300, 90, 0.9f, 0.9f, 0.9f, 0.8f},
        {40, 65, 120, 85, 0.1f, 0.75f, 0.2f, 0.6f},
        {200, 100, 60, 140, 0.95f, 0.8f, 0.2f, 0.9f},
        {80, 180, 250, 120, 1, 0, 0, 1},
        {10, 10, 310, 190, 1, 1, 1, 0},
        {33.3f, 150.6f, 97.5f, 171.2f, 0, 0.4f, 1, 0.7f},
        {280, 150, 400, 260, 0.3f, 0.9f, 0.9f, 0.5f},
    };
    const int n = int(sizeof boxes / sizeof boxes[0]);
    // Every prefix as well: the order of the layers counts.
    for (int count = 1; count <= n; count++) {
        Frame stacked = draw_boxes(boxes, count, 0);
        Frame flat = draw_boxes(boxes, count, 1);
        int worst = 0;
        for (size_t i = 0; i < flat.rgb.size(); i++)
            worst = std::max(worst, std::abs(int(flat.rgb[i]) - int(stacked.rgb[i])));
        EXPECT_LE(worst, 2) << "with the first " << count << " boxes";
        if (count == n)
            shot(flat, "draw2d_flattened.png");
    }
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
    // The caller's shading comes back.
    GLint shade = 0;
    glGetIntegerv(GL_SHADE_MODEL, &shade);
    EXPECT_EQ(shade, GL_SMOOTH);
}

}  // namespace
