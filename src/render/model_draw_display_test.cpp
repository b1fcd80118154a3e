// Models on screen: the skipping of a material equal to the last one set still applies a
// material that differs in one value only, simpler levels coloured from a picture show that
// picture's colours untextured and put GL back as it was, the batch's split mesh shares the
// corners of near colours only, and the batch of far models draws what model_draw draws,
// takes windows of pictures, culls when asked, and draws with one fog factor as GL's fog at
// that depth.
#include "render/model_draw.h"

#include <GL/gl.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "render/model.h"
#include "render/model_draw_local.h"
#include "render/render_test_gl.h"

namespace {

// One versioned mesh: a square of side 2 round the origin facing +z, picture coordinates
// from u0 to u1 across it (v from 0 to 1), material and specular colour as given.
std::string square(float material, float r, float g, float b, float u0 = 0, float u1 = 1) {
    char text[512];
    snprintf(text, sizeof text,
             "%g 1 %g %g %g 4 2\n"
             "-1 -1 0 0 0 1 %g 0\n1 -1 0 0 0 1 %g 0\n1 1 0 0 0 1 %g 1\n-1 1 0 0 0 1 %g 1\n"
             "0 1 2\n0 2 3\n",
             material, r, g, b, u0, u1, u1, u0);
    return text;
}

class ModelDrawTest : public RenderGlTest {
protected:
    void TearDown() override {
        model_draw_keep_materials(0);
        model_draw_set_tint(0);
        models_gl_shutdown();   // the lists go before the models they were compiled from
        RenderGlTest::TearDown();
    }
    static void camera_on_square() {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-1, 1, -1, 1, -10, 10);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // The view drawn with model seen from distance ft under the tint of picture tint (the
    // bound picture stays as the caller left it).
    static std::vector<uint8_t> drawn_tinted(const Model *model, unsigned tint, float distance) {
        camera_on_square();
        model_draw_set_tint(tint);
        model_draw(model, vec3(0, 0, distance), nullptr);
        model_draw_set_tint(0);
        return read_view_pixels();
    }
    // The pixel of the middle row quarters quarters of the way across.
    static const uint8_t *middle_row(const std::vector<uint8_t> &rgb, int quarters) {
        return &rgb[3 * size_t(TEST_VIEW / 2 * TEST_VIEW + quarters * TEST_VIEW / 4)];
    }
    // Each model with a simpler version ("_lod4") of the same text, which a far eye chooses.
    void put_with_simpler(std::initializer_list<const char *> stems, const std::string &text) {
        for (const char *stem : stems) {
            put(std::string(stem) + ".jm", text);
            put(std::string(stem) + "_lod4.jm", text);
        }
    }
    // GL as the bike pass sets it up round the batch: lit by light 0, depth-tested, pictures
    // modulated by the light, room for a few squares.
    static void batch_gl_begin() {
        model_draw_configure(1, 0, 1, 0);
        model_batch_reserve(16);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_TEXTURE_2D);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    }
};

struct Material {
    float specular[4];
    float shininess;
};

Material material_in_gl() {
    Material m;
    glGetMaterialfv(GL_FRONT, GL_SPECULAR, m.specular);
    glGetMaterialfv(GL_FRONT, GL_SHININESS, &m.shininess);
    return m;
}

}  // namespace

TEST_F(ModelDrawTest, MaterialSkipStillAppliesAChangeOfOneValue) {
    put("first.jm", "JM1\n" + square(32, 0.5f, 0.5f, 0.5f));
    Model *first = model_get("@first.jm");
    ASSERT_NE(first, nullptr);
    model_draw_configure(1, 0, 1, 0);
    model_draw_keep_materials(1);
    camera_on_square();
    // Each second mesh differs from the first in one value only.
    struct Case {
        const char *what;
        float material, r, g, b;
    } cases[] = {
        {"shininess", 33, 0.5f, 0.5f, 0.5f},
        {"specular red", 32, 0.75f, 0.5f, 0.5f},
        {"specular blue", 32, 0.5f, 0.5f, 0.25f},
    };
    for (const Case &c : cases) {
        std::string name = std::string("second_") + std::to_string(&c - cases) + ".jm";
        put(name, "JM1\n" + square(c.material, c.r, c.g, c.b));
        Model *second = model_get(("@" + name).c_str());
        ASSERT_NE(second, nullptr);
        model_draw(first, vec3(0, 0, 5), nullptr);
        model_draw(second, vec3(0, 0, 5), nullptr);
        Material m = material_in_gl();
        EXPECT_FLOAT_EQ(m.shininess, c.material) << c.what;
        EXPECT_FLOAT_EQ(m.specular[0], c.r) << c.what;
        EXPECT_FLOAT_EQ(m.specular[2], c.b) << c.what;
    }
    // The same material again is left alone: what GL holds meanwhile stays.
    model_draw(first, vec3(0, 0, 5), nullptr);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 7);
    model_draw(first, vec3(0, 0, 5), nullptr);
    EXPECT_FLOAT_EQ(material_in_gl().shininess, 7);
    // Turned off, every draw sets its material.
    model_draw_keep_materials(0);
    model_draw(first, vec3(0, 0, 5), nullptr);
    EXPECT_FLOAT_EQ(material_in_gl().shininess, 32);
}

// A square whose simpler version is two halves, the left one over the red half of a picture
// and the right one over its green half, drawn from afar with the picture's tint.
TEST_F(ModelDrawTest, TintedSimplerLevelShowsThePictureColoursUntextured) {
    put("tinted.jm", "JM1\n" + square(32, 0, 0, 0));
    // Two meshes: the left half over the picture's left half, the right over its right.
    const std::string halves = "JM1\n"
                               "16 1 0 0 0 4 2\n"
                               "-1 -1 0 0 0 1 0 0\n0 -1 0 0 0 1 0.5 0\n0 1 0 0 0 1 0.5 1\n"
                               "-1 1 0 0 0 1 0 1\n0 1 2\n0 2 3\n"
                               "16 1 0 0 0 4 2\n"
                               "0 -1 0 0 0 1 0.5 0\n1 -1 0 0 0 1 1 0\n1 1 0 0 0 1 1 1\n"
                               "0 1 0 0 0 1 0.5 1\n0 1 2\n0 2 3\n";
    put("tinted_lod4.jm", halves);
    Model *model = model_get("@tinted.jm");
    ASSERT_NE(model, nullptr);
    ASSERT_NE(model->next_lod, nullptr);
    // 8 x 8: the left four columns red, the right four green.
    std::vector<uint8_t> pixels(8 * 8 * 3);
    for (int i = 0; i < 64; i++) {
        pixels[3 * i] = i % 8 < 4 ? 255 : 0;
        pixels[3 * i + 1] = i % 8 < 4 ? 0 : 255;
        pixels[3 * i + 2] = 0;
    }
    unsigned picture = texture_upload(pixels.data(), 8, 8, 3, 1, TEXTURE_NO_MIPMAPS);
    ASSERT_NE(picture, 0u);
    model_gl_prepare(model);
    model_tint_prepare(model, picture, 0);

    model_draw_configure(1, 0, 1, 0);
    glDisable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    // A white picture bound: were it sampled, white times the colour would show it.
    std::vector<uint8_t> white(8 * 8 * 3, 255);
    unsigned bound = texture_upload(white.data(), 8, 8, 3, 1, TEXTURE_NO_MIPMAPS);
    gl_state_bind_texture(0, bound);
    std::vector<uint8_t> rgb = drawn_tinted(model, picture, 100);   // afar: the simpler level
    const uint8_t *left = middle_row(rgb, 1), *right_px = middle_row(rgb, 3);
    EXPECT_GT(left[0], 200);
    EXPECT_LT(left[1], 50);
    EXPECT_LT(right_px[0], 50);
    EXPECT_GT(right_px[1], 200);
    // Put back: the picture on, vertex colours no longer the material.
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_COLOR_MATERIAL));

    // Near, the model itself is drawn with the bound picture, tint or not.
    rgb = drawn_tinted(model, picture, 2);
    const uint8_t *near_px = middle_row(rgb, 1);
    EXPECT_GT(near_px[0], 200);
    EXPECT_GT(near_px[1], 200);
    EXPECT_GT(near_px[2], 200);

    // The picture deleted and a track change's purge run, its colours go too (GL may give
    // its name to another picture): the simpler level is drawn with the bound white picture.
    glDeleteTextures(1, &picture);
    models_gl_purge();
    gl_state_bind_texture(0, bound);
    rgb = drawn_tinted(model, picture, 100);
    EXPECT_GT(middle_row(rgb, 1)[1], 200) << "the deleted picture's red is still used";
}

// Colours worked out for the simplest level alone: the middle level keeps its picture.
TEST_F(ModelDrawTest, TintOfTheSimplestLevelLeavesTheMiddleOnePictured) {
    const std::string text = "JM1\n" + square(16, 0, 0, 0);
    put("graded.jm", text);
    put("graded_lod4.jm", text);
    put("graded_lod6.jm", text);
    Model *model = model_get("@graded.jm");
    ASSERT_TRUE(model && model->next_lod && model->next_lod->next_lod);
    std::vector<uint8_t> red(8 * 8 * 3, 0), white(8 * 8 * 3, 255);
    for (size_t i = 0; i < red.size(); i += 3) red[i] = 255;
    unsigned picture = texture_upload(red.data(), 8, 8, 3, 1, TEXTURE_NO_MIPMAPS);
    unsigned bound = texture_upload(white.data(), 8, 8, 3, 1, TEXTURE_NO_MIPMAPS);
    ASSERT_TRUE(picture && bound);
    model_gl_prepare(model);
    model_tint_prepare(model, picture, 1);
    model_draw_configure(1, 0, 1, 0);
    glDisable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    // The white picture bound: a level without colours shows white, the tinted one red.
    const struct {
        float distance;
        int tinted;
    } cases[2] = {{30, 0}, {100, 1}};
    for (const auto &c : cases) {
        gl_state_bind_texture(0, bound);
        std::vector<uint8_t> rgb = drawn_tinted(model, picture, c.distance);
        const uint8_t *middle = middle_row(rgb, 2);
        EXPECT_GT(middle[0], 200) << c.distance;
        EXPECT_EQ(middle[1] > 200, !c.tinted) << c.distance << " ft";
    }
    glDeleteTextures(1, &picture);
    glDeleteTextures(1, &bound);
}

// Each triangle takes the mean of the picture under its picture points: over one half of a
// half-red, half-green picture it is that half's colour, across both an even mix, and a point
// past the picture's edge clamps to it.
TEST_F(ModelDrawTest, TintColoursAreThePictureUnderEachTriangle) {
    put("spans.jm", "JM1\n"
                    "16 1 0 0 0 6 3\n"
                    "0 0 0 0 0 1 0 0\n1 0 0 0 0 1 0.5 0\n0 1 0 0 0 1 0 1\n"
                    "1 1 0 0 0 1 1.5 1\n2 0 0 0 0 1 1 0\n2 1 0 0 0 1 0.5 1\n"
                    "0 1 2\n1 4 3\n0 4 5\n");
    const Model *mesh = model_get("@spans.jm");
    ASSERT_NE(mesh, nullptr);
    uint8_t pixels[8 * 8 * 3];
    for (int i = 0; i < 64; i++) {
        pixels[3 * i] = i % 8 < 4 ? 255 : 0;
        pixels[3 * i + 1] = i % 8 < 4 ? 0 : 255;
        pixels[3 * i + 2] = 0;
    }
    uint8_t rgba[3 * 4];
    model_tint_colours(mesh, pixels, 8, 8, 3, rgba);
    struct Case {
        const char *what;
        int red_min, red_max, green_min, green_max;
    } cases[3] = {
        {"over the red half", 250, 255, 0, 5},
        {"over the green half, one point past the edge", 0, 5, 250, 255},
        {"across both halves", 100, 155, 100, 155},
    };
    for (int t = 0; t < 3; t++) {
        const uint8_t *c = rgba + 4 * t;
        EXPECT_GE(c[0], cases[t].red_min) << cases[t].what;
        EXPECT_LE(c[0], cases[t].red_max) << cases[t].what;
        EXPECT_GE(c[1], cases[t].green_min) << cases[t].what;
        EXPECT_LE(c[1], cases[t].green_max) << cases[t].what;
        EXPECT_EQ(c[3], 255);
    }
}

// A strip of three squares over a picture of three grey bands, 100, 108 and 200 levels: the
// batch's split mesh shares the corners between the first two bands (colours a painted panel
// could give) and splits them between the last two, and every corner keeps its triangle's
// colour within the levels shared.
TEST_F(ModelDrawTest, TintSplitSharesCornersOfNearColoursOnly) {
    std::string text = "JM1\n16 1 0 0 0 8 6\n";
    for (int row = 0; row < 2; row++)
        for (int k = 0; k < 4; k++) {
            char line[96];
            snprintf(line, sizeof line, "%d %d 0 0 0 1 %g %d\n", k, row, k / 3.0, row);
            text += line;
        }
    for (int k = 0; k < 3; k++) {
        char line[96];
        snprintf(line, sizeof line, "%d %d %d\n%d %d %d\n", k, k + 1, k + 5, k, k + 5, k + 4);
        text += line;
    }
    put_with_simpler({"bands"}, text);
    Model *model = model_get("@bands.jm");
    ASSERT_TRUE(model && model->next_lod);
    const int grey[3] = {100, 108, 200};
    std::vector<uint8_t> pixels(6 * 6 * 3);
    for (size_t i = 0; i < 36; i++)
        for (int c = 0; c < 3; c++) pixels[3 * i + size_t(c)] = uint8_t(grey[i % 6 / 2]);
    unsigned picture = texture_upload(pixels.data(), 6, 6, 3, 1, TEXTURE_NO_MIPMAPS);
    ASSERT_NE(picture, 0u);
    model_tint_prepare(model, picture, 0);
    const Model *mesh = model->next_lod;
    const TintEntry *tint = model_tint_find(mesh, picture);
    ASSERT_NE(tint, nullptr);
    // Four corners of the first band, two more of the second, four of the third.
    EXPECT_EQ(tint->split_count, 10);
    for (int corner = 0; corner < 18; corner++) {
        const int band = corner / 6, v = tint->split_indices[corner];
        ASSERT_GE(v, 0);
        ASSERT_LT(v, tint->split_count);
        EXPECT_EQ(tint->split_from[v], mesh->indices[corner]) << corner;
        const int level = tint->split_colours[4 * v];
        EXPECT_LE(std::abs(level - int(tint->colours[4 * (corner / 3)])), 12) << corner;
        EXPECT_LE(std::abs(level - grey[band]), 12) << "band " << band << ", corner " << corner;
    }
    glDeleteTextures(1, &picture);
}

// A mesh over clear places of its picture (spokes between their gaps) keeps the picture
// for its cut-outs; a mesh of the same level over the opaque part is coloured.
TEST_F(ModelDrawTest, MeshOverClearTexelsKeepsItsPicture) {
    put_with_simpler({"spoked"}, "JM1\n"
                                 "16 1 0 0 0 3 1\n"
                                 "0 0 0 0 0 1 0 0\n1 0 0 0 0 1 0.5 0\n0 1 0 0 0 1 0 1\n0 1 2\n"
                                 "16 1 0 0 0 3 1\n"
                                 "0 0 0 0 0 1 0.5 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0.5 1\n0 1 2\n");
    Model *model = model_get("@spoked.jm");
    ASSERT_TRUE(model && model->next_lod && model->next_lod->next_mesh);
    // 8 x 8: the left half opaque grey, the right half clear.
    std::vector<uint8_t> pixels(8 * 8 * 4);
    for (int i = 0; i < 64; i++) {
        for (int c = 0; c < 3; c++) pixels[4 * size_t(i) + size_t(c)] = 90;
        pixels[4 * size_t(i) + 3] = i % 8 < 4 ? 255 : 0;
    }
    unsigned picture = texture_upload(pixels.data(), 8, 8, 4, 1, TEXTURE_NO_MIPMAPS);
    ASSERT_NE(picture, 0u);
    model_tint_prepare(model, picture, 0);
    const TintEntry *opaque = model_tint_find(model->next_lod, picture);
    ASSERT_NE(opaque, nullptr);
    EXPECT_EQ(opaque->colours[3], 255);
    EXPECT_EQ(model_tint_find(model->next_lod->next_mesh, picture), nullptr);
    glDeleteTextures(1, &picture);
}

// Where a loft's picture wraps round, two vertices stand at one place with one normal and
// different picture coordinates: the split mesh, which sends no picture coordinates, makes
// them one. A vertex at that place with another normal (a crease) stays apart.
TEST_F(ModelDrawTest, TintSplitJoinsSeamsButNotCreases) {
    put_with_simpler({"seam"}, "JM1\n16 1 0 0 0 7 3\n"
                               "0 0 0 0 0 1 0 0\n1 0 0 0 0 1 0.2 0\n0 1 0 0 0 1 0 0.2\n"
                               "0 0 0 0 0 1 1 0\n0 1 0 0 0 1 1 0.2\n-1 0 0 0 0 1 0.8 0\n"
                               "1 0 0 0 1 0 0.2 0\n"
                               "0 1 2\n3 4 5\n0 6 2\n");
    Model *model = model_get("@seam.jm");
    ASSERT_TRUE(model && model->next_lod);
    std::vector<uint8_t> grey(4 * 4 * 3, 128);
    unsigned picture = texture_upload(grey.data(), 4, 4, 3, 1, TEXTURE_NO_MIPMAPS);
    ASSERT_NE(picture, 0u);
    model_tint_prepare(model, picture, 0);
    const TintEntry *tint = model_tint_find(model->next_lod, picture);
    ASSERT_NE(tint, nullptr);
    // Vertices 0, 1, 2, 5 and the crease's 6; 3 and 4 are 0 and 2 again.
    EXPECT_EQ(tint->split_count, 5);
    EXPECT_EQ(tint->split_indices[3], tint->split_indices[0]);
    EXPECT_EQ(tint->split_indices[4], tint->split_indices[2]);
    EXPECT_NE(tint->split_indices[7], tint->split_indices[1]);
    glDeleteTextures(1, &picture);
}

// The batch of far models draws what model_draw draws under the same placing: a picture
// on a square turned and moved by a matrix (lit, so a normal left unturned shows), a square
// tinted from a picture split along its diagonal (the two triangles share two corners of
// different colours) and a skinned square posed by its bone, pictured and tinted.
TEST_F(ModelDrawTest, BatchDrawsWhatModelDrawDraws) {
    const std::string plain = "JM1\n" + square(16, 0, 0, 0);
    std::string skinned = "JM2\n1 rig\n16 1 0 0 0 4 2\n"
                          "-1 -1 0 0 0 1 0 0 1\n1 -1 0 0 0 1 1 0 1\n1 1 0 0 0 1 1 1 1\n"
                          "-1 1 0 0 0 1 0 1 1\n0 1 2\n0 2 3\n";
    put_with_simpler({"placed", "pictured"}, plain);
    put_with_simpler({"skinned", "skinned_tinted"}, skinned);
    // 8 x 8: red on one side of the diagonal the square's triangles meet along, green on
    // the other.
    std::vector<uint8_t> pixels(8 * 8 * 3, 0);
    for (int i = 0; i < 64; i++) pixels[3 * i + (i % 8 + i / 8 >= 8 ? 0 : 1)] = 255;
    unsigned picture = texture_upload(pixels.data(), 8, 8, 3, 1, TEXTURE_NO_MIPMAPS);
    ASSERT_NE(picture, 0u);
    Model *placed = model_get("@placed.jm"), *pictured = model_get("@pictured.jm");
    Model *rigged = model_get("@skinned.jm"), *rigged_tinted = model_get("@skinned_tinted.jm");
    ASSERT_TRUE(placed && placed->next_lod && pictured && pictured->next_lod && rigged &&
                rigged->next_lod && rigged_tinted && rigged_tinted->next_lod);
    for (Model *m : {placed, pictured, rigged, rigged_tinted}) model_gl_prepare(m);
    model_tint_prepare(placed, picture, 0);
    model_tint_prepare(rigged_tinted, picture, 1);
    // Turned 40 degrees about y and 20 about z, moved right and up.
    const float c1 = std::cos(0.7f), s1 = std::sin(0.7f), c2 = std::cos(0.35f), s2 = std::sin(0.35f);
    const float matrix[16] = {c1 * c2, s2, -s1 * c2, 0, -c1 * s2, c2, s1 * s2, 0,
                              s1, 0, c1, 0, 0.1f, 0.2f, 0, 1};
    // One bone turned 30 degrees about z at the origin and moved left.
    const float centre[3] = {0, 0, 0}, shift[3] = {-0.2f, 0, 0};
    const float turn[9] = {std::cos(0.5f), -std::sin(0.5f), 0, std::sin(0.5f), std::cos(0.5f), 0,
                           0, 0, 1};
    const ModelBones bones = {1, centre, shift, turn};
    struct Case {
        const char *what;
        const Model *model;
        const float *matrix;
        const ModelBones *bones;
        int tinted;
    } cases[4] = {{"pictured and placed", pictured, matrix, nullptr, 0},
                  {"tinted and placed", placed, matrix, nullptr, 1},
                  {"skinned", rigged, nullptr, &bones, 0},
                  {"skinned and tinted", rigged_tinted, nullptr, &bones, 1}};
    const Vec3 afar = vec3(0, 0, 100);
    batch_gl_begin();
    for (const Case &c : cases) {
        std::vector<uint8_t> drawn[2];
        for (int batch = 0; batch < 2; batch++) {
            camera_on_square();
            if (batch) {
                model_batch_add(c.model, afar, c.matrix, c.bones, picture, 0, 0, nullptr);
                model_batch_draw();
            } else {
                gl_state_bind_texture(0, picture);
                model_draw_set_tint(c.tinted ? picture : 0);
                glPushMatrix();
                if (c.matrix) glMultMatrixf(c.matrix);
                model_draw(c.model, afar, c.bones);
                glPopMatrix();
                model_draw_set_tint(0);
            }
            drawn[batch] = read_view_pixels();
        }
        int covered = 0, differ = 0, red = 0, green = 0;
        for (size_t i = 0; i < drawn[0].size(); i += 3) {
            covered += drawn[0][i + 2] < 128;   // the clear colour is blue
            red += drawn[1][i] > 2 * drawn[1][i + 1] + 40;
            green += drawn[1][i + 1] > 2 * drawn[1][i] + 40;
            for (int k = 0; k < 3; k++) differ += std::abs(drawn[0][i + k] - drawn[1][i + k]) > 3;
        }
        EXPECT_GT(covered, TEST_VIEW * TEST_VIEW / 4) << c.what << ": the square is not on screen";
        EXPECT_LE(differ, TEST_VIEW) << c.what << ": the batch draws it otherwise";
        // Either way both halves show their colours, unblended across the diagonal.
        EXPECT_GT(red, TEST_VIEW * TEST_VIEW / 16) << c.what;
        EXPECT_GT(green, TEST_VIEW * TEST_VIEW / 16) << c.what;
    }
    model_batch_add(placed, afar, matrix, nullptr, picture, 0, 0, nullptr);
    model_batch_draw();
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_COLOR_MATERIAL));
    glDisable(GL_LIGHTING);
    glDeleteTextures(1, &picture);
}

// The batch shows the window of the picture it is given (a place in a shared texture, half a
// texel in from its edges) and nothing from outside it, culls the back faces of what it is
// told to cull, draws the back of the rest, and leaves culling as it found it.
TEST_F(ModelDrawTest, BatchTakesPictureWindowsAndCullsWhenAsked) {
    put_with_simpler({"square"}, "JM1\n" + square(16, 0, 0, 0));
    // 8 x 8: red in the left half, green in the right.
    std::vector<uint8_t> pixels(8 * 8 * 3, 0);
    for (int i = 0; i < 64; i++) pixels[3 * i + (i % 8 < 4 ? 0 : 1)] = 255;
    unsigned picture = texture_upload(pixels.data(), 8, 8, 3, 1, TEXTURE_NO_MIPMAPS);
    ASSERT_NE(picture, 0u);
    Model *model = model_get("@square.jm");
    ASSERT_TRUE(model && model->next_lod);
    model_gl_prepare(model);
    // The right half: s from 4.5 to 7.5 texels, t whole.
    const float right[4] = {3.0f / 8, 1, 4.5f / 8, 0};
    // Turned half a turn about y: its back to the eye.
    const float away[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
    struct Case {
        const char *what;
        const float *window, *matrix;
        int flags, culled_before, shown, red;
    } cases[] = {
        {"whole picture", nullptr, nullptr, 0, 0, 1, 1},
        {"right half", right, nullptr, 0, 1, 1, 0},
        {"right half, culled, facing the eye", right, nullptr, MODEL_BATCH_CULL, 0, 1, 0},
        {"back to the eye, culled", nullptr, away, MODEL_BATCH_CULL, 0, 0, 0},
        {"back to the eye, not culled", nullptr, away, 0, 1, 1, 1},
    };
    batch_gl_begin();
    glDisable(GL_LIGHTING);   // the back shows unlit as the front
    for (const Case &c : cases) {
        camera_on_square();
        gl_state_cull(c.culled_before);
        model_batch_add(model, vec3(0, 0, 100), c.matrix, nullptr, picture, 0, c.flags, c.window);
        model_batch_draw();
        EXPECT_EQ(glIsEnabled(GL_CULL_FACE), c.culled_before ? GL_TRUE : GL_FALSE) << c.what;
        const std::vector<uint8_t> rgb = read_view_pixels();
        int covered = 0, red = 0, green = 0;
        for (size_t i = 0; i < rgb.size(); i += 3) {
            covered += rgb[i + 2] < 128;   // the clear colour is blue
            red += rgb[i] > 128 && rgb[i + 1] < 64;
            green += rgb[i + 1] > 128 && rgb[i] < 64;
        }
        EXPECT_EQ(covered > TEST_VIEW * TEST_VIEW / 2, c.shown != 0) << c.what;
        EXPECT_EQ(red > TEST_VIEW, c.red != 0) << c.what;
        EXPECT_EQ(green > TEST_VIEW, c.shown != 0) << c.what;
    }
    gl_state_cull(0);
    glDeleteTextures(1, &picture);
}

// The batch under one fog factor looks as GL's fog draws it at that depth, for a pictured
// and a tinted model (the fog colour's share comes after the picture and the lighting, not
// under them), and GL's fog, lights and texture environment are put back.
TEST_F(ModelDrawTest, BatchHazeLooksAsFogAtItsDepth) {
    const std::string plain = "JM1\n" + square(16, 0, 0, 0);
    put_with_simpler({"hazed", "tinted_hazed"}, plain);
    std::vector<uint8_t> pixels(8 * 8 * 3, 0);
    for (int i = 0; i < 64; i++) pixels[3 * i + (i % 8 < 4 ? 0 : 1)] = 255;
    unsigned picture = texture_upload(pixels.data(), 8, 8, 3, 1, TEXTURE_NO_MIPMAPS);
    ASSERT_NE(picture, 0u);
    Model *pictured = model_get("@hazed.jm"), *tinted = model_get("@tinted_hazed.jm");
    ASSERT_TRUE(pictured && pictured->next_lod && tinted && tinted->next_lod);
    model_gl_prepare(pictured);
    model_gl_prepare(tinted);
    model_tint_prepare(tinted, picture, 0);
    // Lit below white, so no sum is clamped; a thick fog 5 units deep.
    const float diffuse[4] = {0.5f, 0.5f, 0.5f, 1}, ambient[4] = {0.2f, 0.2f, 0.2f, 1};
    const float global[4] = {0.1f, 0.1f, 0.1f, 1}, sun[4] = {0, 0, 1, 0};
    const float fog_colour[4] = {0.9f, 0.8f, 0.3f, 1}, density = 0.2f;
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_SPECULAR, diffuse);
    glLightfv(GL_LIGHT0, GL_POSITION, sun);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, global);
    glFogi(GL_FOG_MODE, GL_EXP);
    glFogf(GL_FOG_DENSITY, density);
    glFogfv(GL_FOG_COLOR, fog_colour);
    const float moved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1};
    batch_gl_begin();
    for (const Model *model : {pictured, tinted}) {
        std::vector<uint8_t> drawn[2];
        for (int hazed = 0; hazed < 2; hazed++) {
            camera_on_square();
            glEnable(GL_FOG);
            if (hazed) model_batch_set_haze(std::exp(-5 * density), fog_colour);
            model_batch_add(model, vec3(0, 0, 100), moved, nullptr, picture, 0, 0, nullptr);
            model_batch_draw();
            drawn[hazed] = read_view_pixels();
            EXPECT_TRUE(glIsEnabled(GL_FOG));
        }
        const char *what = model == tinted ? "tinted" : "pictured";
        int worst = 0, fogged = 0;
        for (size_t i = 0; i < drawn[0].size(); i++) {
            worst = std::max(worst, std::abs(drawn[0][i] - drawn[1][i]));
            fogged += i % 3 == 2 && drawn[0][i] > 40 && drawn[0][i] < 200;   // blue: fog's alone
        }
        EXPECT_LE(worst, 2) << what;
        EXPECT_GT(fogged, TEST_VIEW * TEST_VIEW / 2) << what << ": the square is not fogged";
    }
    GLint mode = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    EXPECT_EQ(mode, GL_MODULATE);
    float light[4], emission[4];
    glGetLightfv(GL_LIGHT0, GL_DIFFUSE, light);
    glGetMaterialfv(GL_FRONT, GL_EMISSION, emission);
    EXPECT_FLOAT_EQ(light[0], 0.5f);
    EXPECT_FLOAT_EQ(emission[0], 0);
    glDisable(GL_FOG);
    glDisable(GL_LIGHTING);
    glDeleteTextures(1, &picture);
}
