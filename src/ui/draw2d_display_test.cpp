// The rectangle queue on the test display: single-colour quads are drawn flat shaded, and a
// quad with a colour per corner queued among them keeps its gradient; the caller's shading
// comes back after each draw.
#include "ui/draw2d.h"

#include "ui/ui_test_gl.h"

namespace {

using Draw2dTest = UiGlTest;

const int W = 320, H = 200;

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

}  // namespace
