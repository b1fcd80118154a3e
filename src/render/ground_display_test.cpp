// The ground on the test display: the three methods compose the same textures (each tile
// picture times the light map), no background shows through the ground looking down or
// along a rough field, and after the ground is dug only the textures over the brush are
// composed again while the light-map chunk follows the new light.
#include "render/ground.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "render/ground_mesh.h"
#include "render/png_write.h"
#include "render/render_test_gl.h"
#include "render/scene.h"
#include "track/deform.h"
#include "track/terrain.h"

namespace {

const char *const TILE_NAMES[4] = {"@t0.png", "@t1.png", "@t2.png", "@t3.png"};

class GroundTest : public RenderGlTest {
protected:
    Terrain t{};

    void SetUp() override {
        RenderGlTest::SetUp();
        if (HasFatalFailure()) return;
        // Each tile picture: two colours side by side, so that a turned or mirrored tile shows.
        const uint8_t colours[4][2][3] = {{{200, 60, 40}, {120, 90, 30}},
                                          {{40, 180, 60}, {90, 220, 90}},
                                          {{60, 60, 200}, {20, 140, 220}},
                                          {{230, 230, 180}, {160, 150, 120}}};
        for (int s = 0; s < 4; s++) {
            std::vector<uint8_t> rgb(16 * 16 * 3);
            for (int k = 0; k < 16 * 16; k++) memcpy(&rgb[k * 3], colours[s][(k % 16) >= 8], 3);
            ASSERT_EQ(png_write(TILE_NAMES[s], 16, 16, 3, 8, rgb.data()), 1);
        }
        // A rough 128 ft field of 64 x 64 tiles, the four surfaces in blotches, light varying.
        int size = 129;
        std::vector<float> h(size * size);
        for (int r = 0; r < size; r++)
            for (int c = 0; c < size; c++)
                h[r * size + c] = 3.0f * std::sin(c * 0.21f) * std::cos(r * 0.17f) + 0.05f * ((c * 7 + r * 13) % 11);
        ASSERT_EQ(terrain_create(&t, 6, 1.0f, h.data()), 1);
        t.surface_count = 4;
        for (int s = 0; s < 4; s++) t.surfaces[s].texture_name = TILE_NAMES[s];
        for (int j = 0; j < 64; j++)
            for (int i = 0; i < 64; i++) t.tilemap[j * 64 + i] = (uint8_t)(((i / 5) + (j / 7)) % 4);
        for (int r = 0; r < size; r++)
            for (int c = 0; c < size; c++) {
                uint8_t *p = t.shading + (r * size + c) * 3;
                p[0] = (uint8_t)(70 + (c * 90) / 128), p[1] = (uint8_t)(128 - (r * 40) / 128), p[2] = 110;
            }
        t.ground_texture_dim = 64;
        ground_render_configure(1, 1, 1, 1000.0, 0);
    }
    void TearDown() override {
        ground_shutdown();
        terrain_free(&t);
        RenderGlTest::TearDown();
    }

    // A view from pos along heading (rad about y, 0 looks along -z) and pitch, 90 degrees
    // wide on the test area, with its projection and camera loaded.
    SceneView look(Vec3 pos, float heading, float pitch) {
        float ch = std::cos(heading), sh = std::sin(heading), cp = std::cos(pitch), sp = std::sin(pitch);
        Vec3 forward = {-sh * cp, sp, -ch * cp};
        Vec3 right = {ch, 0, -sh};
        Vec3 back = -forward;
        Vec3 up = vec_cross(back, right);
        SceneView v = {pos, right, up, back, 90.0f, TEST_VIEW, TEST_VIEW};
        glViewport(0, 0, TEST_VIEW, TEST_VIEW);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glFrustum(-0.1, 0.1, -0.1, 0.1, 0.1, 1000.0);
        glMatrixMode(GL_MODELVIEW);
        GLfloat m[16] = {right.x, up.x, back.x, 0, right.y, up.y, back.y, 0, right.z, up.z, back.z, 0,
                         -vec_dot(right, pos), -vec_dot(up, pos), -vec_dot(back, pos), 1};
        glLoadMatrixf(m);
        return v;
    }
    // Composes until nothing waits around view.
    int compose_all(const SceneView &view) {
        int total = 0;
        for (int k = 0; k < 200; k++) {
            ground_update_textures(&view);
            total += ground_stats()->composed;
            if (!ground_stats()->pending) break;
        }
        return total;
    }
    std::vector<uint8_t> texels(int key) {
        int dim = ground_texture_dim();
        std::vector<uint8_t> out((size_t)dim * dim * 3);
        EXPECT_EQ(ground_read_texture(key, 0, out.data()), 1) << "key " << key;
        return out;
    }
};

TEST_F(GroundTest, TheThreeMethodsComposeTheSameTextures) {
    Vec3 cam = {40.5f, 10, 70.5f};
    // The block and the finest window texture under the camera.
    GroundCache cache;
    ground_cache_init(&cache, 6, 1);
    ground_cache_move(&cache, &t, cam);
    int fine = ground_cache_lookup(&cache, 1, 0, 0);   // nothing composed yet: -1
    EXPECT_EQ(fine, -1);
    int sx = (int)(cam.x / t.tile_size) >> 1, sy = (int)(cam.z / t.tile_size) >> 1;
    int keys[2] = {GROUND_BLOCK_KEY, 1 * GROUND_SLOTS + (sx & 3) + 4 * (sy & 3)};
    std::vector<uint8_t> reference[2];
    for (int method : {1, 2, 3}) {
        ASSERT_EQ(ground_setup(&t, method), method);
        ASSERT_EQ(ground_texture_dim(), 64);
        SceneView view = look(cam, 0, -1.2f);
        compose_all(view);
        for (int k = 0; k < 2; k++) {
            std::vector<uint8_t> got = texels(keys[k]);
            if (method == 1) {
                reference[k] = got;
                continue;
            }
            int far = 0;
            long sum = 0;
            for (size_t i = 0; i < got.size(); i++) {
                int d = std::abs(got[i] - reference[k][i]);
                sum += d;
                far += d > 12;
            }
            // Filtering differs at the colour edges inside a tile; everything else agrees.
            EXPECT_LT(far, (int)got.size() / 20) << "method " << method << " key " << keys[k];
            EXPECT_LT((double)sum / got.size(), 3.0) << "method " << method << " key " << keys[k];
        }
    }
    // The software texels are the tile picture times the light map: a texel in the middle of
    // the left half of tile (20, 35)'s picture, under the lit light map.
    int dim = 64, tile_texels = 32;   // level 1: 2 x 2 tiles at 64 texels
    int ti = 20, tj = 35;
    ASSERT_EQ(sx, 10);
    int i = (ti - 2 * sx) * tile_texels + 4, j = (tj - 2 * sy) * tile_texels + 10;
    const uint8_t left[4][3] = {{200, 60, 40}, {40, 180, 60}, {60, 60, 200}, {230, 230, 180}};
    int s = t.tilemap[tj * 64 + ti];
    float u = (2 * sx * 2 + (i + 0.5f) * 4.0f / dim), v = (2 * sy * 2 + (j + 0.5f) * 4.0f / dim);
    const uint8_t *light = t.shading + ((int)v * 129 + (int)u) * 3;
    for (int ch = 0; ch < 3; ch++)
        EXPECT_NEAR(reference[1][(j * dim + i) * 3 + ch], left[s][ch] * light[ch] * 2 / 255.0, 2.5) << ch;
}

TEST_F(GroundTest, NoBackgroundShowsThroughTheGround) {
    for (int method : {1, 2, 3}) {
        ASSERT_EQ(ground_setup(&t, method), method);
        struct Look { Vec3 pos; float heading, pitch; int rows; };
        float h = terrain_height(&t, 12, 64);
        const Look looks[] = {
            {{64, 30, 64}, 0.0f, -1.5707f, TEST_VIEW},              // straight down: all ground
            {{12, h + 6, 64}, -1.5707963f, -0.3f, TEST_VIEW / 2},   // along the field: lower half
            {{100, h + 2, 20}, 2.3f, -0.5f, TEST_VIEW / 2},
        };
        for (const Look &l : looks) {
            SceneView view = look(l.pos, l.heading, l.pitch);
            ground_update_textures(&view);
            view = look(l.pos, l.heading, l.pitch);
            glClearColor(1, 0, 1, 0);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            ground_draw(&view);
            EXPECT_GT(ground_stats()->triangles, 0);
            std::vector<uint8_t> rgb = read_view_pixels();
            int background = 0;
            for (int y = 0; y < l.rows; y++)
                for (int x = 0; x < TEST_VIEW; x++) {
                    const uint8_t *p = &rgb[(y * TEST_VIEW + x) * 3];
                    background += p[0] == 255 && p[1] == 0 && p[2] == 255;
                }
            EXPECT_EQ(background, 0) << "method " << method << " heading " << l.heading;
            if (getenv("RUTMOOR_GROUND_SHOTS")) {
                std::vector<uint8_t> flipped(rgb.size());
                for (int y = 0; y < TEST_VIEW; y++)
                    memcpy(&flipped[y * TEST_VIEW * 3], &rgb[(TEST_VIEW - 1 - y) * TEST_VIEW * 3], TEST_VIEW * 3);
                std::string name = std::string(getenv("RUTMOOR_GROUND_SHOTS")) + "/method" +
                                   std::to_string(method) + "-" + std::to_string((int)(l.heading * 10)) + ".png";
                png_write(name.c_str(), TEST_VIEW, TEST_VIEW, 3, 8, flipped.data());
            }
        }
    }
}

TEST_F(GroundTest, DiggingRecomposesOnlyTheTexturesOverTheBrush) {
    ASSERT_EQ(ground_setup(&t, 3), 3);
    Vec3 cam = {70, 12, 50};
    SceneView view = look(cam, 0.4f, -0.8f);
    int first = compose_all(view);
    EXPECT_EQ(first, 4 * 16 + 4);   // windows of levels 1 .. 4, level 5 is 2 x 2 on this field
    EXPECT_EQ(compose_all(view), 0);
    terrain_deform(&t, 71.0f, 51.0f, 2.0f, 1.5f);
    ground_keep_current();
    int again = compose_all(view);
    EXPECT_GE(again, 6);        // at least one texture per level and the block
    EXPECT_LE(again, 5 * 4 + 1);
    // The chunk holds the new light.
    std::vector<uint8_t> chunk(512 * 512 * 3);
    gl_state_bind_texture(0, ground_chunk_texture(0, 0));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, chunk.data());
    for (int r = 46; r <= 56; r++)
        for (int c = 66; c <= 76; c++)
            ASSERT_EQ(memcmp(&chunk[((r + 64) * 512 + c + 64) * 3], t.shading + (r * 129 + c) * 3, 3), 0)
                << c << "," << r;
}

}  // namespace

namespace {

// The light map is in the composed texture; nothing darkens the ground a second time.
TEST_F(GroundTest, TheGroundIsLitOnce) {
    Terrain flat{};
    ASSERT_EQ(terrain_create(&flat, 6, 1.0f, nullptr), 1);
    flat.surfaces[0].texture_name = TILE_NAMES[3];
    memset(flat.shading, 96, (size_t)flat.grid_size * flat.grid_size * 3);   // light 0.75
    flat.ground_texture_dim = 64;
    for (int method : {1, 3}) {
        for (int arrays : {1, 0}) {
            ground_render_configure(1, 1, arrays, 1000.0, 0);
            ASSERT_EQ(ground_setup(&flat, method), method);
            SceneView view = look({64, 20, 64}, 0.0f, -1.5707f);
            compose_all(view);
            view = look({64, 20, 64}, 0.0f, -1.5707f);
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            ground_draw(&view);
            std::vector<uint8_t> rgb = read_view_pixels();
            // Tile 3's picture is (230, 230, 180) and (160, 150, 120) side by side: its mean
            // red 195 at light 0.75 is about 146, far from the 110 of the light laid on twice.
            long red = 0;
            for (int k = 0; k < TEST_VIEW * TEST_VIEW; k++) red += rgb[k * 3];
            EXPECT_NEAR(red / (TEST_VIEW * TEST_VIEW), 195 * 0.75, 12) << "method " << method << " arrays " << arrays;
        }
    }
    ground_shutdown();
    terrain_free(&flat);
}

// Method 2 draws its textures in the back buffer: they never outgrow the window.
TEST_F(GroundTest, CopiedTexturesFitTheWindow) {
    t.ground_texture_dim = 256;
    struct Case { int view, method, dim; };
    for (Case c : {Case{48, 2, 32}, Case{TEST_VIEW, 2, 64}, Case{48, 3, 256}, Case{48, 1, 256}}) {
        glViewport(0, 0, c.view, c.view);
        t.ground_texture_dim = 256;
        ASSERT_EQ(ground_setup(&t, c.method), c.method);
        EXPECT_EQ(ground_texture_dim(), c.dim) << "window " << c.view << " method " << c.method;
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], c.view);
    }
}

}  // namespace

namespace {

// A ground loaded again without a new setup (a failed load, another field) is not drawn from
// the old buffers.
TEST_F(GroundTest, AnotherLoadWithoutSetupDrawsNothing) {
    ASSERT_EQ(ground_setup(&t, 3), 3);
    terrain_free(&t);
    ASSERT_EQ(terrain_create(&t, 7, 1.0f, nullptr), 1);
    t.surface_count = 9;
    SceneView view = look({64, 20, 64}, 0.0f, -1.5707f);
    ground_update_textures(&view);
    ground_keep_current();
    glClearColor(1, 0, 1, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    ground_draw(&view);
    std::vector<uint8_t> rgb = read_view_pixels();
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[1], 0);
    ASSERT_EQ(ground_setup(&t, 3), 3);
    ground_draw(&view);
    EXPECT_GT(ground_stats()->triangles, 0);
}

}  // namespace

namespace {

// With shaders and dynamic lighting the hardware methods compose three textures per square:
// the colour without the light, the ground normal with the light factor, and the specular
// map; the mesh is drawn with the ground program.
TEST_F(GroundTest, NormalMapsComposeColourNormalAndSpecular) {
    ASSERT_EQ(shaders_init(), 1) << log_text();
    Terrain flat{};
    ASSERT_EQ(terrain_create(&flat, 6, 1.0f, nullptr), 1);
    flat.surfaces[0].texture_name = TILE_NAMES[3];
    memset(flat.shading, 64, (size_t)flat.grid_size * flat.grid_size * 3);   // light 0.5
    flat.ground_normals = (uint8_t *)xcalloc((size_t)flat.grid_size * flat.grid_size, 3);
    for (int k = 0; k < flat.grid_size * flat.grid_size; k++) {
        flat.ground_normals[3 * k] = 128, flat.ground_normals[3 * k + 1] = 200, flat.ground_normals[3 * k + 2] = 128;
    }
    flat.ground_normal_maps = 1;
    flat.ground_texture_dim = 64;
    for (int method : {2, 3}) {
        ASSERT_EQ(ground_setup(&flat, method), method);
        ASSERT_EQ(flat.ground_normal_maps, 1);
        std::vector<uint8_t> colour(64 * 64 * 3), normal(colour.size()), specular(colour.size());
        ASSERT_EQ(ground_read_texture(GROUND_BLOCK_KEY, 0, colour.data()), 1);
        ASSERT_EQ(ground_read_texture(GROUND_BLOCK_KEY, 1, normal.data()), 1);
        ASSERT_EQ(ground_read_texture(GROUND_BLOCK_KEY, 2, specular.data()), 1);
        int mid = (32 * 64 + 32) * 3;
        // The colour is the tile's own (mean red 195), not darkened by the light map.
        EXPECT_NEAR(colour[mid], 195, 30) << "method " << method;
        // No tile normal map: the ground's own normal, straight up, with its light factor.
        EXPECT_NEAR(normal[mid], 128, 3) << "method " << method;
        EXPECT_NEAR(normal[mid + 1], 200, 3) << "method " << method;
        EXPECT_NEAR(normal[mid + 2], 128, 3) << "method " << method;
        // No specular map: matt.
        EXPECT_EQ(specular[mid], 0) << "method " << method;
        SceneView view = look({64, 20, 64}, 0.0f, -1.5707f);
        compose_all(view);
        view = look({64, 20, 64}, 0.0f, -1.5707f);
        glClearColor(1, 0, 1, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        ground_draw(&view);
        EXPECT_EQ(shader_current(), SHADER_FIXED);
        std::vector<uint8_t> rgb = read_view_pixels();
        int background = 0;
        for (int k = 0; k < TEST_VIEW * TEST_VIEW; k++)
            background += rgb[3 * k] == 255 && rgb[3 * k + 1] == 0 && rgb[3 * k + 2] == 255;
        EXPECT_EQ(background, 0) << "method " << method;
    }
    ground_shutdown();
    terrain_free(&flat);
}

}  // namespace
