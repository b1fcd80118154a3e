// The scene: the decisions it makes each frame (statue culling and facing, billboard order,
// flagger pictures, marshals, flare rules) as tables, and frames drawn on the test display
// from a small hand-made track: the sky stays behind a statue, a near tree covers a far one,
// a self-lit mesh ignores the sun and the haze, a covered sun shows no flare, and the level of detail
// follows the distance.
#include <GL/gl.h>
#include <cmath>
#include <cstring>

#include "render/model_draw.h"
#include "render/png_write.h"
#include "render/render_test_gl.h"
#include "render/scene.h"
#include "render/scene_local.h"
#include "track/billboards.h"
#include "track/flaggers.h"
#include "track/gates.h"
#include "track/statues.h"
#include "track/track.h"

namespace {

// ---- Decisions ----

TEST(SceneDecisions, StatuesAreCulledByTheGroundGeometricDetail)
{
    const struct {
        float distance;
        double detail;
        int visible;
    } cases[] = {
        {5000, 50, 1},     // above 10 nothing is culled
        {1999, 10, 1},     // 20 x 10^2 = 2000 ft
        {2001, 10, 0},
        {79, 2, 1},        // 20 x 2^2 = 80 ft
        {81, 2, 0},
        {1, 0.0025, 0},    // the derived 0.125 / ground_detail would hide everything
    };
    for (const auto &c : cases)
        EXPECT_EQ(statue_visible(c.distance, c.detail), c.visible) << c.distance << " " << c.detail;
}

TEST(SceneDecisions, StatuesFaceTheViewerFromTheirLevelOfDetailDistance)
{
    Statue s = {};
    const struct {
        float face_size, distance, scale, bias;
        int facing;
    } cases[] = {
        {16, 15, 1, 0, 0}, {16, 17, 1, 0, 1}, {16, 9, 2, 0, 1}, {0, 1000, 1, 0, 0},
        {16, 5, 1, 20, 1},  // |16 - 20| = 4
        {16, 3, 1, 20, 0},
    };
    for (const auto &c : cases) {
        s.face_size = c.face_size;
        EXPECT_EQ(statue_faces_viewer(&s, c.distance, c.scale, c.bias), c.facing)
            << c.face_size << " at " << c.distance;
    }
    // A facing statue's back (+z) turns to the eye about the vertical, its up stays up.
    s.pos = vec3(10, 2, 10);
    s.orient = Mat3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    float m[16];
    statue_matrix(&s, vec3(10, 50, 0), 1, m);
    EXPECT_NEAR(m[8], 0, 1e-5f);
    EXPECT_NEAR(m[10], -1, 1e-5f);
    EXPECT_NEAR(m[5], 1, 1e-5f);
    EXPECT_NEAR(m[0] * m[8] + m[1] * m[9] + m[2] * m[10], 0, 1e-5f);
    EXPECT_FLOAT_EQ(m[13], 2);
}

TEST(SceneDecisions, BillboardsSortBackToFrontAndStaySortedAsTheEyeMoves)
{
    Array boards;
    array_init(&boards, sizeof(Billboard));
    const float xs[] = {10, 50, 30, 90, 70, NAN};
    for (float x : xs) {
        Billboard b = {};
        b.pos = vec3(x, 0, 0);
        array_push(&boards, &b);
    }
    int order[6] = {0, 1, 2, 3, 4, 5};
    float dist[6];
    billboard_order_sort(order, dist, 6, &boards, vec3(0, 0, 0));
    const int far_first[6] = {3, 4, 1, 2, 0, 5};   // a broken position goes last
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(order[i], far_first[i]) << i;
    // The eye walks past them all: the order turns round.
    billboard_order_sort(order, dist, 6, &boards, vec3(100, 0, 0));
    const int reversed[6] = {0, 2, 1, 4, 3, 5};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(order[i], reversed[i]) << i;
    array_free(&boards);
}

TEST(SceneDecisions, FlaggersWaveWhileARidersNextGateIsOneTheyWatch)
{
    Timing *timing = static_cast<Timing *>(xcalloc(1, sizeof(Timing)));
    timing->gate_count = 10;
    Array boards;
    array_init(&boards, sizeof(Billboard));
    Billboard b = {};
    array_push(&boards, &b);
    Flaggers f = {};
    array_init(&f.list, sizeof(Flagger));
    Flagger flagger = {};
    flagger.billboard = 0;
    flagger.texture = 11;
    flagger.texture_active = 12;
    const int watched[4] = {3, 7, -1, 99};
    memcpy(flagger.gates, watched, sizeof watched);
    array_push(&f.list, &flagger);
    const struct {
        std::vector<int> next;
        int texture;
    } cases[] = {{{7}, 12}, {{5, 2}, 11}, {{0, 3, 9}, 12}, {{}, 11}, {{99, -4}, 11}};
    for (const auto &c : cases) {
        scene_gate_highlights(timing, c.next.data(), int(c.next.size()));
        scene_flaggers_update(&f, &boards, timing, 100);
        EXPECT_EQ(array_get<Billboard>(&boards, 0)->texture, c.texture) << c.next.size();
    }
    // Only a change of picture counts.
    EXPECT_EQ(scene_flaggers_update(&f, &boards, timing, 101), 0);
    array_free(&f.list);
    array_free(&boards);
    free(timing);
}

TEST(SceneDecisions, MarshalsShowTheBoardsOfTheRaceState)
{
    const struct {
        float to_drop;
        int picture;
        float along;
    } start[] = {{-40, 0, 0}, {-20, 1, 0}, {-8, 2, 0}, {-3, 3, 0.5f}, {0.5f, 4, 1}, {100, 4, 1}};
    for (const auto &c : start) {
        float along = -1;
        EXPECT_EQ(start_marshal_picture(c.to_drop, 6, &along), c.picture) << c.to_drop;
        EXPECT_NEAR(along, c.along, 1e-5f) << c.to_drop;
    }
    float along;
    EXPECT_EQ(start_marshal_picture(NAN, NAN, &along), 4);   // nonsense lands somewhere sane
    const struct {
        int left, final_, picture;
    } lap[] = {{5, 0, 3}, {2, 0, 0}, {1, 0, 1}, {0, 0, 2}, {3, 1, 2}};
    for (const auto &c : lap)
        EXPECT_EQ(lap_marshal_picture(c.left, c.final_), c.picture) << c.left;
}

TEST(SceneDecisions, FlareDepthAndBorderRules)
{
    const struct {
        int directional;
        float fraction, distance, far_plane;
        int passes;
    } cases[] = {
        {1, 0.39f, 0, 5000, 0},
        {1, 0.4f, 0, 5000, 1},
        {0, 0.6f, 3000.25f, 5000, 1},     // the point's own depth
        {0, 0.58f, 3000.25f, 5000, 0},    // something well in front of it
        // With a far plane of 6000 a lamp at 3000 ft lies at half the range; the fixed
        // factor 0.00020001 (a 5000 ft range) would ask for 0.6 and never show it.
        {0, 0.49996f, 3000, 6000, 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(flare_depth_passes(c.directional, c.fraction, c.distance, 0.25f, c.far_plane),
                  c.passes)
            << c.fraction << " " << c.distance;
    EXPECT_NEAR(depth_linear_fraction(0, 0.25f, 5000), 0, 1e-6f);
    EXPECT_NEAR(depth_linear_fraction(1, 0.25f, 5000), 1, 1e-6f);
    // The depth a point at 1000 ft gets from a (0.25, 5000) projection.
    float n = 0.25f, f = 5000, z = 1000;
    float ndc = (f + n) / (f - n) - 2 * f * n / ((f - n) * z);
    EXPECT_NEAR(depth_linear_fraction(0.5f * (ndc + 1), n, f), (z - n) / (f - n), 1e-4f);
    EXPECT_FLOAT_EQ(flare_border_fade(640, 360, 1280, 720), 1);
    EXPECT_FLOAT_EQ(flare_border_fade(0, 360, 1280, 720), 0);
    EXPECT_NEAR(flare_border_fade(640, 5.625f, 1280, 720), 0.5f, 1e-5f);   // 720 / 64 = 11.25
}

TEST(SceneDecisions, CullingLeavesOutOnlySpheresWhollyBehindOrBesideTheView)
{
    // Looking along -z with a 90 degree field of view in a square window: the sides are the
    // planes x = +-depth and y = +-depth.
    SceneView view = {vec3(0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1), 90, 100, 100};
    SceneCull cull;
    scene_cull_make(&view, &cull);
    const struct {
        Vec3 centre;
        float radius;
        int visible;
    } cases[] = {
        {{0, 0, -50}, 1, 1},
        {{0, 0, 50}, 1, 0},       // behind
        {{0, 0, 0.5f}, 1, 1},     // behind, but reaching in front of the eye
        {{40, 0, -50}, 1, 1},
        {{60, 0, -50}, 1, 0},     // 10 / sqrt(2) = 7.07 ft beside the right side
        {{60, 0, -50}, 7.2f, 1},  // just reaching it
        {{0, -60, -50}, 7.0f, 0},
        {{0, -60, -50}, 7.2f, 1},
        {{NAN, 0, -50}, 1, 0},
        {{0, 0, -50}, NAN, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(scene_cull_sphere(&cull, c.centre, c.radius), c.visible)
            << c.centre.x << " " << c.centre.y << " " << c.centre.z << " r " << c.radius;
}

TEST(SceneDecisions, AtlasCellsKeepTheirBordersApartOnTheLevelGrid)
{
    AtlasCell cells[] = {
        {128, 256, 0, 0}, {32, 64, 0, 0}, {256, 64, 0, 0}, {512, 512, 0, 0}, {400, 16, 0, 0},
        {24, 32, 0, 0},     // not on the grid of the last level
        {1024, 32, 0, 0},   // too wide
        {0, 32, 0, 0},
    };
    const int count = int(sizeof cells / sizeof cells[0]);
    int height = atlas_layout(cells, count);
    ASSERT_GT(height, 0);
    EXPECT_EQ(height & (height - 1), 0);
    for (int i = 0; i < count; i++) {
        const AtlasCell &a = cells[i];
        if (i >= 5) {
            EXPECT_EQ(a.x, -1) << i;
            continue;
        }
        ASSERT_GE(a.x, ATLAS_BORDER) << i;
        EXPECT_EQ(a.x % ATLAS_BORDER, 0) << i;
        EXPECT_EQ(a.y % ATLAS_BORDER, 0) << i;
        EXPECT_LE(a.x + a.width + ATLAS_BORDER, ATLAS_WIDTH) << i;
        EXPECT_LE(a.y + a.height + ATLAS_BORDER, height) << i;
        for (int j = 0; j < i; j++) {
            const AtlasCell &b = cells[j];
            bool apart = a.x + a.width + ATLAS_BORDER <= b.x - ATLAS_BORDER ||
                         b.x + b.width + ATLAS_BORDER <= a.x - ATLAS_BORDER ||
                         a.y + a.height + ATLAS_BORDER <= b.y - ATLAS_BORDER ||
                         b.y + b.height + ATLAS_BORDER <= a.y - ATLAS_BORDER;
            EXPECT_TRUE(apart) << i << " overlaps " << j;
        }
    }
    // More than the tallest atlas holds: the rest keep their own textures.
    std::vector<AtlasCell> many(40, AtlasCell{512, 512, 0, 0});
    EXPECT_EQ(atlas_layout(many.data(), 40), ATLAS_HEIGHT_MAX);
    int placed = 0;
    for (const AtlasCell &c : many)
        placed += c.x >= 0;
    EXPECT_EQ(placed, 3);   // one 544-texel cell a row, three rows in 2048
}

// Bilinear sample of channel k at (s, t) of a w x h RGBA picture, clamped at its edges.
double bilinear(const uint8_t *p, int w, int h, double s, double t, int k)
{
    double u = s * w - 0.5, v = t * h - 0.5;
    int i = int(std::floor(u)), j = int(std::floor(v));
    double fu = u - i, fv = v - j;
    auto at = [&](int x, int y) {
        x = x < 0 ? 0 : x >= w ? w - 1 : x;
        y = y < 0 ? 0 : y >= h ? h - 1 : y;
        return double(p[(size_t(y) * w + x) * 4 + k]);
    };
    return (1 - fv) * ((1 - fu) * at(i, j) + fu * at(i + 1, j)) +
           fv * ((1 - fu) * at(i, j + 1) + fu * at(i + 1, j + 1));
}

TEST(SceneDecisions, AtlasSamplesEqualThePicturesOwnAtEveryLevelItKeeps)
{
    AtlasCell cells[] = {{64, 32, 0, 0}, {16, 48, 0, 0}, {32, 32, 0, 0}};
    int height = atlas_layout(cells, 3);
    ASSERT_GT(height, 0);
    uint32_t seed = 7;
    auto next = [&seed]() { return uint8_t((seed = seed * 1664525u + 1013904223u) >> 24); };
    for (int level = 0; level < ATLAS_LEVELS; level++) {
        int aw = ATLAS_WIDTH >> level, ah = height >> level;
        std::vector<uint8_t> atlas_level(size_t(aw) * ah * 4, 0);
        std::vector<std::vector<uint8_t>> pictures;
        for (const AtlasCell &c : cells) {
            std::vector<uint8_t> picture(size_t(c.width >> level) * (c.height >> level) * 4);
            for (uint8_t &b : picture)
                b = next();
            atlas_fill(atlas_level.data(), ATLAS_WIDTH, &c, level, picture.data());
            pictures.push_back(picture);
        }
        // Later cells must not have written over earlier ones: check every picture after all.
        for (size_t n = 0; n < pictures.size(); n++) {
            const AtlasCell &c = cells[n];
            int w = c.width >> level, h = c.height >> level;
            for (double s = 0; s <= 1.0; s += 1.0 / 37)
                for (double t = 0; t <= 1.0; t += 1.0 / 41)
                    for (double ss : {s, 1.0})
                        for (int k = 0; k < 4; k++) {
                            double as = (c.x + ss * c.width) / double(ATLAS_WIDTH);
                            double at = (c.y + t * c.height) / height;
                            ASSERT_NEAR(bilinear(atlas_level.data(), aw, ah, as, at, k),
                                        bilinear(pictures[n].data(), w, h, ss, t, k), 1e-6)
                                << "picture " << n << " level " << level << " at " << ss << ", " << t;
                        }
        }
    }
}

// ---- Frames on the test display ----

// A box from (-h, 0, -h) to (h, 2h, h) as a ".jm" mesh of the given material and colour.
std::string box_mesh(float h, float material, float r, float g, float b, float alpha = 1)
{
    // Per face: its normal and the two axes across it, counter-clockwise from outside.
    const float faces[6][3][3] = {
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
        {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
    };
    char line[256];
    snprintf(line, sizeof line, "%g %g %g %g %g 24 12\n", material, alpha, r, g, b);
    std::string out = line;
    for (const auto &f : faces)
        for (int k = 0; k < 4; k++) {
            float su = (k == 1 || k == 2) ? 1.0f : -1.0f, sv = k >= 2 ? 1.0f : -1.0f;
            float p[3];
            for (int i = 0; i < 3; i++)
                p[i] = h * (f[0][i] + su * f[1][i] + sv * f[2][i]);
            snprintf(line, sizeof line, "%g %g %g %g %g %g %g %g\n", p[0], p[1] + h, p[2],
                     f[0][0], f[0][1], f[0][2], 0.5f * (su + 1), 0.5f * (sv + 1));
            out += line;
        }
    for (int face = 0; face < 6; face++) {
        int a = 4 * face;
        snprintf(line, sizeof line, "%d %d %d\n%d %d %d\n", a, a + 1, a + 2, a, a + 2, a + 3);
        out += line;
    }
    return out;
}

std::string ppm(int w, int h, uint8_t r, uint8_t g, uint8_t b)
{
    std::string out = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int i = 0; i < w * h; i++)
        out += std::string{char(r), char(g), char(b)};
    return out;
}

class SceneTest : public RenderGlTest {
protected:
    Track *track = nullptr;

    void SetUp() override
    {
        RenderGlTest::SetUp();
        put("white.ppm", ppm(8, 8, 255, 255, 255));
        put("red.ppm", ppm(8, 8, 255, 0, 0));
        put("green.ppm", ppm(8, 8, 0, 255, 0));
        put("sky.ppm", ppm(8, 8, 40, 90, 200));
        put("box.jm", "JM1\n" + box_mesh(2, 8, 0, 0, 0));
        put("lamp.jm", "JM1\n" + box_mesh(2, -2, 0.5f, 0.5f, 0.5f));
        track = track_get();
        track->name = "scenetest";
        lighting_defaults(&track->lighting);
        track->lighting.far_plane = 1000;
        array_init(&track->statues, sizeof(Statue));
        array_init(&track->billboards, sizeof(Billboard));
        array_init(&track->flaggers.list, sizeof(Flagger));
        sky("@sky.ppm");
        SceneConfig config = {1, 0, 50, 1, 0, 1};
        scene_configure(&config);
        scene_set_hooks(nullptr);
    }
    void TearDown() override
    {
        scene_shutdown();
        lighting_free(&track->lighting);
        array_free(&track->statues);
        array_free(&track->billboards);
        array_free(&track->flaggers.list);
        static const Track empty = {};
        *track = empty;
        RenderGlTest::TearDown();
    }
    void sky(const char *name)
    {
        for (const char *&face : track->lighting.sky)
            face = name;
    }
    void statue(const char *model, const char *texture, Vec3 at)
    {
        Statue s = {};
        s.model = model_get(model);
        s.model_name = model;
        s.texture_name = texture;
        s.pos = at;
        s.orient = Mat3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
        array_push(&track->statues, &s);
    }
    void board(const char *texture, Vec3 at, float size)
    {
        Billboard b = {};
        b.pos = at;
        b.width = b.height = size;
        b.texture_name = texture;
        memset(b.color, 255, 4);
        array_push(&track->billboards, &b);
    }
    // One frame from the origin 2 ft up, looking along -z (pitch up by pitch radians).
    std::vector<uint8_t> frame(float pitch = 0)
    {
        scene_track_changed();
        SceneView view = {vec3(0, 2, 0), vec3(1, 0, 0),
                          vec3(0, std::cos(pitch), std::sin(pitch)),
                          vec3(0, -std::sin(pitch), std::cos(pitch)), 60, TEST_VIEW, TEST_VIEW};
        scene_draw(&view);
        return read_view_pixels();
    }
    static const uint8_t *centre(const std::vector<uint8_t> &rgb)
    {
        return &rgb[(size_t(TEST_VIEW / 2) * TEST_VIEW + TEST_VIEW / 2) * 3];
    }
};

TEST_F(SceneTest, SkyNeverCoversAStatueAndTakesNoFog)
{
    statue("@box.jm", "@white.ppm", vec3(0, 0, -20));
    track->lighting.fog_density = 0.01f;   // red haze: the statue turns redder, the sky not
    track->lighting.fog_color[0] = 1;
    track->lighting.fog_color[1] = track->lighting.fog_color[2] = 0;
    track->lighting.sun_color = vec3(0.3f, 0.3f, 0.3f);
    track->lighting.ambient = vec3(0.3f, 0.3f, 0.3f);
    track->lighting.global_ambient = vec3(0, 0, 0);
    std::vector<uint8_t> rgb = frame();
    const uint8_t *c = centre(rgb);
    EXPECT_GT(c[0], 100) << "the statue's white lit face, not the blue sky";
    EXPECT_GT(c[0], c[2] + 20);
    const uint8_t *top = &rgb[(size_t(TEST_VIEW - 2) * TEST_VIEW + 2) * 3];
    EXPECT_EQ(top[0], 40);
    EXPECT_EQ(top[1], 90);
    EXPECT_EQ(top[2], 200);
    EXPECT_EQ(scene_stats()->statues, 1);
}

TEST_F(SceneTest, NearTreeCoversAFarOneWhateverTheirOrderInTheList)
{
    board("@green.ppm", vec3(0, 2, -20), 6);   // near, first in the list
    board("@red.ppm", vec3(0, 2, -60), 30);    // far and large, drawn over it when unsorted
    std::vector<uint8_t> rgb = frame();
    const uint8_t *c = centre(rgb);
    EXPECT_LT(c[0], 40);
    EXPECT_GT(c[1], 200);
    EXPECT_EQ(scene_stats()->billboards, 2);
}

TEST_F(SceneTest, SelfLitMeshIgnoresSunAndHazeWhileALitOneFollowsTheSun)
{
    statue("@lamp.jm", "@white.ppm", vec3(0, 0, -20));
    // Black haze thick enough to take a third of the light from 20 ft: a lamp shines through.
    track->lighting.fog_density = 0.02f;
    for (int c = 0; c < 3; c++)
        track->lighting.fog_color[c] = 0;
    uint8_t seen[2][2];
    for (int lit = 0; lit < 2; lit++) {
        track->lighting.sun_color = vec3(lit, lit, lit);
        track->lighting.ambient = vec3(0.1f * lit, 0.1f * lit, 0.1f * lit);
        track->lighting.global_ambient = vec3(0, 0, 0);
        seen[0][lit] = centre(frame())[1];
    }
    EXPECT_NEAR(seen[0][0], 128, 3);
    EXPECT_EQ(seen[0][0], seen[0][1]);
    array_get<Statue>(&track->statues, 0)->model = model_get("@box.jm");
    for (int lit = 0; lit < 2; lit++) {
        track->lighting.sun_color = vec3(lit, lit, lit);
        track->lighting.ambient = vec3(0.1f * lit, 0.1f * lit, 0.1f * lit);
        seen[1][lit] = centre(frame())[1];
    }
    EXPECT_LT(seen[1][0], 10);
    EXPECT_GT(seen[1][1], 40);
    // Self-lit white at alpha 0.5: half its white over the black clear colour behind it (the
    // sky comes later and only where nothing was drawn).
    put("glass.jm", "JM1\n" + box_mesh(2, -2, 1, 1, 1, 0.5f));
    array_get<Statue>(&track->statues, 0)->model = model_get("@glass.jm");
    const uint8_t *c = centre(frame());
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(c[i], 128, 4) << i;
}

TEST_F(SceneTest, SunFlareShowsUntilAStatueCoversTheSun)
{
    sky("@white.ppm");
    Flare flare = {};
    flare.directional = 1;
    flare.anchor = vec3(0, 0, -1);   // straight ahead
    flare.element_count = 1;
    flare.elements[0] = FlareElement{0, 0.2f, vec3(1, 0.5f, 0.5f), 0, "@red.ppm", 0};
    array_push(&track->lighting.flares, &flare);
    frame();
    EXPECT_EQ(scene_stats()->flares, 1);
    statue("@box.jm", "@white.ppm", vec3(0, 0, -20));
    track->lighting.sun_color = vec3(0.2f, 0.2f, 0.2f);
    track->lighting.ambient = vec3(0.1f, 0.1f, 0.1f);
    frame();
    EXPECT_EQ(scene_stats()->flares, 0);
    // Behind the eye it is not looked for at all.
    array_get<Flare>(&track->lighting.flares, 0)->anchor = vec3(0, 0, 1);
    track->statues.count = 0;
    frame();
    EXPECT_EQ(scene_stats()->flares, 0);
}

TEST_F(SceneTest, ReflectiveLayerAddsTheEnvironmentOnlyWithReflectionsOn)
{
    // A black lit box under a white reflection layer, in the dark.
    put("shiny.jm", "JM1\n" + box_mesh(2, 8, 0, 0, 0) + box_mesh(2.01f, -1, 0.6f, 0.6f, 0.6f));
    statue("@shiny.jm", "@white.ppm", vec3(0, 0, -20));
    track->lighting.sky_env = "@white.ppm";
    track->lighting.sun_color = vec3(0, 0, 0);
    track->lighting.ambient = vec3(0, 0, 0);
    track->lighting.global_ambient = vec3(0, 0, 0);
    uint8_t seen[2];
    for (int reflections = 0; reflections < 2; reflections++) {
        SceneConfig config = {1, 0, 50, reflections, 0, 1};
        scene_configure(&config);
        seen[reflections] = centre(frame())[0];
    }
    EXPECT_LT(seen[0], 10);
    EXPECT_NEAR(seen[1], 153, 6);   // 0.6 of the white environment, added
}

TEST_F(SceneTest, HostileTrackDrawsWhatItCan)
{
    Lighting &l = track->lighting;
    l.near_plane = 2;
    l.far_plane = 0.1f;
    l.fog_density = NAN;
    l.sun_vector = vec3(NAN, NAN, NAN);
    sky("@missing.png");
    statue("@missing.jm", "@white.ppm", vec3(0, 0, -20));
    statue("@box.jm", "@missing.png", vec3(0, 0, -20));
    statue("@box.jm", "@white.ppm", vec3(NAN, INFINITY, -20));
    board("@green.ppm", vec3(NAN, 0, -10), 4);
    board("@green.ppm", vec3(0, 2, -10), -4);
    board("@missing.png", vec3(0, 2, -10), 4);
    Flare flare = {};
    flare.anchor = vec3(NAN, 0, 0);
    flare.element_count = 1;
    flare.elements[0] = FlareElement{NAN, INFINITY, vec3(1, 1, 1), 0, "@red.ppm", 0};
    array_push(&l.flares, &flare);
    flare.directional = 1;
    flare.anchor = vec3(0, 0, -1);
    array_push(&l.flares, &flare);
    std::vector<uint8_t> rgb = frame();
    EXPECT_EQ(rgb.size(), size_t(TEST_VIEW * TEST_VIEW * 3));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(SceneTest, LevelOfDetailFollowsTheDistance)
{
    // The full box (12 triangles), "_lod4" of one face (2) and "_lod6" of one triangle.
    put("tree.jm", "JM1\n" + box_mesh(1, 8, 0, 0, 0));
    put("tree_lod4.jm", "JM1\n8 1 0 0 0 4 2\n-1 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n1 2 0 0 0 1 1 1\n"
                        "-1 2 0 0 0 1 0 1\n0 1 2\n0 2 3\n");
    put("tree_lod6.jm", "JM1\n8 1 0 0 0 3 1\n-1 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 2 0 0 0 1 0.5 1\n"
                        "0 1 2\n");
    const Model *tree = model_get("@tree.jm");
    ASSERT_NE(tree, nullptr);
    model_gl_prepare(tree);
    model_draw_configure(1, 0, 1, 0);
    const struct {
        float distance;
        long triangles;
    } cases[] = {{10, 12}, {15.9f, 12}, {16, 2}, {63, 2}, {64, 1}, {500, 1}};
    model_triangles_take();
    for (const auto &c : cases) {
        model_draw(tree, vec3(0, 0, c.distance), nullptr);
        EXPECT_EQ(model_triangles_take(), c.triangles) << c.distance;
    }
    EXPECT_EQ(models_gl_purge(), 0);   // the current generation keeps it
}

// A w x h RGBA picture: colours that change from texel to texel, clear in its left quarter,
// opaque to its other edges, written where "@" + name finds it.
void pattern_png(const char *name, int w, int h, int seed)
{
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint8_t *p = &rgba[(size_t(y) * w + x) * 4];
            p[0] = uint8_t(x * 255 / (w - 1));
            p[1] = uint8_t(((x / 3 + y / 2 + seed) % 4) * 80);
            p[2] = uint8_t(y * 255 / (h - 1));
            p[3] = x < w / 4 ? 0 : 255;
        }
    ASSERT_EQ(png_write((std::string("@") + name).c_str(), w, h, 4, 8, rgba.data()), 1);
}

TEST_F(SceneTest, BillboardsDrawnFromTheAtlasLookAsFromTheirOwnPictures)
{
    pattern_png("tree.png", 64, 32, 0);
    pattern_png("person.png", 32, 64, 1);
    for (float distance : {6.0f, 25.0f, 60.0f}) {
        track->billboards.count = 0;
        board("@tree.png", vec3(0, 2, -distance), 5);
        std::vector<uint8_t> alone = frame();
        EXPECT_EQ(billboard_atlas_texture(), 0u) << "one picture needs no atlas";
        // A second picture behind the eye: both go into the atlas, the view is the same.
        board("@person.png", vec3(0, 2, 30), 5);
        std::vector<uint8_t> together = frame();
        ASSERT_NE(billboard_atlas_place(texture_get("@tree.png")), nullptr);
        ASSERT_NE(billboard_atlas_place(texture_get("@person.png")), nullptr);
        int differ = 0;
        for (size_t i = 0; i < alone.size(); i++)
            differ += std::abs(int(alone[i]) - int(together[i])) > 1;
        EXPECT_EQ(differ, 0) << "at " << distance << " ft";
        EXPECT_EQ(scene_stats()->billboards, 1) << "the one behind the eye is left out";
    }
}

TEST_F(SceneTest, StatuesOutsideTheViewAreLeftOut)
{
    statue("@box.jm", "@white.ppm", vec3(0, 0, -20));
    statue("@box.jm", "@white.ppm", vec3(0, 0, 20));     // behind
    statue("@box.jm", "@white.ppm", vec3(-60, 0, -20));  // far to the left
    statue("@box.jm", "@white.ppm", vec3(3, 0, 1.5f));   // behind, but near enough to reach ahead
    frame();
    EXPECT_EQ(scene_stats()->statues, 2);
}

}   // namespace
