// Bikes on screen: the skinned rider gives one silhouette whether the program or the CPU
// skins it, the riding views hide what they should, every bike's plate texture goes with the
// bike, and the racing line's markers show at debug level 2 only.
#include "render/bike_draw.h"

#include <GL/gl.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "bike/bike.h"
#include "bike/bike_test_support.h"
#include "bike/snapshot.h"
#include "bike/pose.h"
#include "ai/lines.h"
#include "race/timing.h"
#include "render/model_draw.h"
#include "render/render_test_gl.h"
#include "render/scene.h"

// Every allocation through new in this program is counted: a drawn frame makes none.
static long g_news;
void *operator new(size_t size) {
    g_news++;
    void *p = malloc(size ? size : 1);
    if (!p) abort();
    return p;
}
void operator delete(void *p) noexcept { free(p); }
void operator delete(void *p, size_t) noexcept { free(p); }

namespace {

// A rider of nine flat limbs, one per bone, in the T-pose: each limb a quad from its bone's
// centre outwards, facing both ways (as the closed gear shows a front face from every side),
// weighted wholly to that bone, plus a tenth quad naming bone 12 (a file
// may name more bones than the programs take), which must weigh nothing anywhere.
std::string skinned_rider() {
    struct Limb { float x0, y0, x1, y1; } limbs[9] = {
        {-1.456f, 0.875f, -2.606f, 0.875f}, {1.456f, 0.875f, 2.606f, 0.875f},
        {-0.556f, 0.875f, -1.456f, 0.875f}, {0.556f, 0.875f, 1.456f, 0.875f},
        {-0.269f, -2.208f, -0.269f, -3.909f}, {0.269f, -2.208f, 0.269f, -3.909f},
        {-0.269f, -0.88f, -0.269f, -2.208f}, {0.269f, -0.88f, 0.269f, -2.208f},
        {0, -0.88f, 0, 0.875f},
    };
    std::string out = "JM2\n13 rider\n";
    char line[512];
    snprintf(line, sizeof line, "32 1 1 1 1 %d %d\n", 4 * 9, 4 * 9);
    out += line;
    for (int b = 0; b < 9; b++) {
        const Limb &l = limbs[b];
        float dx = l.x1 - l.x0, dy = l.y1 - l.y0;
        float len = std::sqrt(dx * dx + dy * dy);
        float px = -dy / len * 0.15f, py = dx / len * 0.15f;
        const float corners[4][2] = {{l.x0 - px, l.y0 - py}, {l.x0 + px, l.y0 + py},
                                     {l.x1 + px, l.y1 + py}, {l.x1 - px, l.y1 - py}};
        for (const auto &c : corners) {
            snprintf(line, sizeof line, "%g %g 0.01 0 0 1 0 0", c[0], c[1]);
            out += line;
            for (int w = 0; w < 13; w++) out += w == b ? " 1" : " 0";
            out += "\n";
        }
    }
    for (int b = 0; b < 9; b++) {
        snprintf(line, sizeof line, "%d %d %d\n%d %d %d\n%d %d %d\n%d %d %d\n", 4 * b,
                 4 * b + 1, 4 * b + 2, 4 * b, 4 * b + 2, 4 * b + 3, 4 * b, 4 * b + 2, 4 * b + 1,
                 4 * b, 4 * b + 3, 4 * b + 2);
        out += line;
    }
    return out;
}

// A box of a given half size round the origin (frame, head and plate stand-ins).
std::string box_model(float h) {
    std::string out = "8 12\n";
    char line[128];
    for (int i = 0; i < 8; i++) {
        snprintf(line, sizeof line, "%g %g %g 0 1 0 0 0\n", i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h);
        out += line;
    }
    out += "0 1 3\n0 3 2\n4 6 7\n4 7 5\n0 4 5\n0 5 1\n2 3 7\n2 7 6\n0 2 6\n0 6 4\n1 5 7\n1 7 3\n";
    return out;
}

class BikeDrawTest : public RenderGlTest {
protected:
    void SetUp() override {
        RenderGlTest::SetUp();
        ASSERT_EQ(physics_init(), 1);
        put("rider_body.jm", skinned_rider());
        put("rider_head.jm", box_model(0.4f));
    }
    void TearDown() override {
        if (bike) bike_destroy(bike);
        models_gl_shutdown();   // the lists go before the models they were compiled from
        physics_shutdown();
        RenderGlTest::TearDown();
    }
    Bike *bike = nullptr;

    // Looks at the rider from in front (orthographic, 9 ft across).
    void camera_on_rider() {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-4.5, 4.5, -4.5, 4.5, -50, 50);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        Vec3 p = vec3(0, 0, 0);
        const dReal *t = dBodyGetPosition(bike->body[BODY_RIDER]);
        p = vec3(float(t[0]), float(t[1]) - 1.0f, float(t[2]));
        glTranslatef(-p.x, -p.y, -p.z);
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // Looks from the view's eye along -z through a square frustum of half-angle tan t, and
    // clears to the blue background.
    static void camera_ahead(const SceneView &view, float t) {
        const float near_plane = 0.5f;
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glFrustum(-near_plane * t, near_plane * t, -near_plane * t, near_plane * t, near_plane, 100);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(-view.pos.x, -view.pos.y, -view.pos.z);
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // Pixels that are not the blue background.
    static std::vector<int> coverage() {
        std::vector<uint8_t> rgb = read_view_pixels();
        std::vector<int> mask(TEST_VIEW * TEST_VIEW);
        for (int i = 0; i < TEST_VIEW * TEST_VIEW; i++)
            mask[i] = !(rgb[3 * i] < 8 && rgb[3 * i + 1] < 8 && rgb[3 * i + 2] > 247);
        return mask;
    }
    static int count(const std::vector<int> &m) {
        int n = 0;
        for (int v : m) n += v;
        return n;
    }
};

}  // namespace

TEST_F(BikeDrawTest, ProgramAndCpuSkinningGiveOneSilhouette) {
    ASSERT_EQ(shaders_init(), 1) << "the skinning programs did not build";
    bike = bike_create("yz125", 0, "7", nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(bike->graphics.body, nullptr);
    RiderPose pose;
    rider_pose(bike, &pose);
    ModelBones bones = {RIDER_BONES, bike->model.bone_centres, pose.translations, pose.rotations};
    // 1: the program skins the vertices sent each time, 0: the CPU skins them, 2: the
    // program skins the mesh's compiled list.
    std::vector<int> masks[3];
    for (int mode : {1, 0, 2}) {
        if (mode == 2) model_gl_prepare(bike->graphics.body);
        model_draw_configure(1, 0, 1, mode != 0);
        camera_on_rider();
        shader_use(mode ? SHADER_LIT : SHADER_FIXED);
        model_draw(bike->graphics.body, vec3(0, 0, 10), &bones);
        shader_use(SHADER_FIXED);
        masks[mode] = coverage();
    }
    int covered = count(masks[1]), differ = 0, listed = 0;
    for (int i = 0; i < TEST_VIEW * TEST_VIEW; i++) {
        differ += masks[0][i] != masks[1][i];
        listed += masks[2][i] != masks[1][i];
    }
    EXPECT_GT(covered, 60) << "the rider is not on screen";
    EXPECT_LE(differ, covered / 20) << "GPU and CPU skinning differ";
    EXPECT_EQ(listed, 0) << "the compiled list is not posed like the vertices sent";
    // Posed, the arms reach forward to the bars: narrower than the T-pose's 5.2 ft span.
    int left = TEST_VIEW, right = -1;
    for (int i = 0; i < TEST_VIEW * TEST_VIEW; i++)
        if (masks[1][i]) {
            left = std::min(left, i % TEST_VIEW);
            right = std::max(right, i % TEST_VIEW);
        }
    EXPECT_LT(right - left, int(float(TEST_VIEW) * 5.2f / 9.0f));
}

TEST_F(BikeDrawTest, RidingViewsHideTheRiderAndCrashedEyesShowIt) {
    bike = bike_create("yz125", 0, "7", nullptr, nullptr, nullptr, nullptr);
    BikeDrawConfig config = {};
    bike_draw_configure(&config);
    // View 0: rider and head; view 1: nothing of the rider; view 2: the body without the head.
    int seen[3];
    for (int view = 0; view < 3; view++) {
        camera_on_rider();
        bike_draw(bike, view, vec3(0, 0, 100), 1);
        seen[view] = count(coverage());
    }
    EXPECT_GT(seen[0], seen[2]);
    EXPECT_GT(seen[2], 0);
    EXPECT_EQ(seen[1], 0);
    // Crashed, the rider seen through is drawn whole, in either riding view: as seen from
    // outside.
    bike->crash_timer = 300;
    int crashed[3];
    for (int view = 0; view < 3; view++) {
        camera_on_rider();
        bike_draw(bike, view, vec3(0, 0, 100), 1);
        crashed[view] = count(coverage());
    }
    EXPECT_GT(crashed[0], 0);
    EXPECT_EQ(crashed[1], crashed[0]);
    EXPECT_EQ(crashed[2], crashed[0]);
    // Once a bike has been drawn, drawing it allocates nothing.
    long before = g_news;
    for (int i = 0; i < 10; i++) bike_draw(bike, i % 3, vec3(0, 0, 100), 1);
    EXPECT_EQ(g_news, before);
    EXPECT_EQ(bike_view_for(1, 1), 1);
    EXPECT_EQ(bike_view_for(1, 0), 2);
    EXPECT_EQ(bike_view_for(0, 1), 0);
}

TEST_F(BikeDrawTest, PlatesGoWithTheirBikes) {
    BikeDrawConfig config = {};
    bike_draw_configure(&config);
    unsigned first = 0;
    for (int i = 0; i < 50; i++) {
        Bike *b = bike_create("yz125", 0, "42", nullptr, nullptr, nullptr, nullptr);
        bike_draw_prepare(b);
        unsigned plate = b->graphics.plate_texture;
        ASSERT_NE(plate, 0u);
        ASSERT_TRUE(glIsTexture(plate));
        if (i == 0) first = plate;
        bike_destroy(b);
        EXPECT_FALSE(glIsTexture(plate)) << "reset " << i;
    }
    EXPECT_NE(first, 0u);
}

// The plates of distant bikes share one texture: each bike's window there holds its own plate
// picture at half size (every texel the mean of four), two bikes alive hold two places, and a
// destroyed bike gives its place back, so a long run of resets still finds one.
TEST_F(BikeDrawTest, DistantPlatesShareOneTexturePlaceByPlace) {
    BikeDrawConfig config = {};
    bike_draw_configure(&config);
    auto texels = [](unsigned texture, int *width, int *height) {
        gl_state_bind_texture(0, texture);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, height);
        std::vector<uint8_t> rgb(size_t(*width) * size_t(*height) * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        return rgb;
    };
    Bike *pair[2] = {bike_create("yz125", 0, "42", nullptr, nullptr, nullptr, nullptr),
                     bike_create("yz125", 1, "7", nullptr, nullptr, nullptr, nullptr)};
    float window[2][4];
    unsigned shared[2];
    for (int i = 0; i < 2; i++) {
        bike_draw_prepare(pair[i]);
        shared[i] = bike_plate_window(pair[i], window[i]);
        ASSERT_NE(shared[i], 0u);
    }
    EXPECT_EQ(shared[0], shared[1]);
    EXPECT_TRUE(window[0][2] != window[1][2] || window[0][3] != window[1][3]);
    int w = 0, h = 0;
    const std::vector<uint8_t> all = texels(shared[0], &w, &h);
    for (int i = 0; i < 2; i++) {
        int pw = 0, ph = 0;
        const std::vector<uint8_t> plate = texels(pair[i]->graphics.plate_texture, &pw, &ph);
        ASSERT_EQ(pw, 128);
        // The window spans the place but half a texel at each side.
        const int x0 = int(std::lround(window[i][2] * float(w) - 0.5f));
        const int y0 = int(std::lround(window[i][3] * float(h) - 0.5f));
        const int side = int(std::lround(window[i][0] * float(w))) + 1;
        ASSERT_EQ(side, pw / 2);
        int wrong = 0;
        for (int y = 0; y < side; y++)
            for (int x = 0; x < side; x++)
                for (int c = 0; c < 3; c++) {
                    int sum = 0;
                    for (int k = 0; k < 4; k++)
                        sum += plate[((2 * y + k / 2) * pw + 2 * x + k % 2) * 3 + c];
                    const int got = all[(size_t(y0 + y) * size_t(w) + size_t(x0 + x)) * 3 + c];
                    wrong += std::abs(got - (sum + 2) / 4) > 1;
                }
        EXPECT_EQ(wrong, 0) << "bike " << i;
    }
    for (Bike *b : pair) bike_destroy(b);
    for (int i = 0; i < 100; i++) {
        Bike *b = bike_create("yz125", 0, "42", nullptr, nullptr, nullptr, nullptr);
        bike_draw_prepare(b);
        float cell[4];
        EXPECT_EQ(bike_plate_window(b, cell), shared[0]) << "reset " << i;
        bike_destroy(b);
    }
    // The shared texture goes with the window's shutdown, so a context made after it never
    // writes plates into a name that context gave to another picture.
    bike_draw_shutdown();
    EXPECT_FALSE(glIsTexture(shared[0]));
    Bike *b = bike_create("yz125", 0, "42", nullptr, nullptr, nullptr, nullptr);
    bike_draw_prepare(b);
    float cell[4];
    const unsigned again = bike_plate_window(b, cell);
    EXPECT_TRUE(again && glIsTexture(again)) << "a new shared texture after the shutdown";
    int w2 = 0, h2 = 0;
    EXPECT_EQ(texels(again, &w2, &h2).size(), all.size());
    bike_destroy(b);
}

// Drawing reads the bodies and writes none of their bits: a ride drawn every step packs the
// same snapshots as the same ride not drawn.
TEST_F(BikeDrawTest, DrawnRideSnapshotsEqualTheHeadlessOnes) {
    BikeDrawConfig config = {};
    bike_draw_configure(&config);
    auto ride_once = [&](int drawn) {
        physics_shutdown();
        EXPECT_EQ(physics_init(), 1);
        physics_set_step_count(0);
        physics_set_race_start(0);
        std::vector<uint8_t> packed;
        TestGround ground{6, 2.0f};
        Bike *bikes[3];
        for (int i = 0; i < 3; i++) {
            bikes[i] = bike_create("yz125", i, "7", nullptr, nullptr, nullptr, nullptr);
            Vec3 rest = bikes[i]->model.frame_centre;
            bike_translate(bikes[i], 100 + 10.0f * float(i) - rest.x, 0, 200 - rest.z);
            bike_set_down(bikes[i], &ground.terrain);
            bike_set_clutch(bikes[i], 1);
        }
        for (int step = 0; step < 384; step++) {
            for (int i = 0; i < 3; i++) {
                bike_set_throttle(bikes[i], 0.3f + 0.2f * float(i));
                bike_set_steer(bikes[i], step > 200 ? 0.3f : 0.0f);
            }
            ride_step(bikes, 3);
            if (drawn) {
                glMatrixMode(GL_PROJECTION);
                glLoadIdentity();
                glOrtho(-20, 20, -20, 20, -100, 100);
                glMatrixMode(GL_MODELVIEW);
                glLoadIdentity();
                glTranslatef(-110, -2, -200);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                for (int i = 0; i < 3; i++) bike_draw(bikes[i], i, vec3(0, 10, 0), 1);
            }
            for (Bike *b : bikes) {
                uint8_t record[SNAPSHOT_BYTES];
                snapshot_pack(b, &ground.terrain, record);
                packed.insert(packed.end(), record, record + SNAPSHOT_BYTES);
            }
        }
        for (Bike *b : bikes) bike_destroy(b);
        return packed;
    };
    std::vector<uint8_t> headless = ride_once(0);
    std::vector<uint8_t> drawn = ride_once(1);
    ASSERT_EQ(headless.size(), drawn.size());
    EXPECT_TRUE(headless == drawn) << "drawing changed the ride";
}

// The pilot line of the marker test: a target point, one on the ground and one in the air.
static const Array *marker_line(int slot, int *target) {
    static Array line;
    if (slot != 0) return nullptr;
    if (!line.data) {
        array_init(&line, sizeof(LinePoint));
        const LinePoint points[3] = {{-1.5f, 1, 0, 20, 0}, {0, 2, 0, 20, 0}, {1.5f, 1, 0, -1, 0}};
        for (const LinePoint &p : points) array_push(&line, &p);
    }
    *target = 0;
    return &line;
}

TEST_F(BikeDrawTest, DebugLevelTwoMarksTheRacingLine) {
    bike = bike_create("yz125", 0, "7", nullptr, nullptr, nullptr, nullptr);
    Vec3 rest = bike->model.frame_centre;
    bike_translate(bike, -rest.x, -rest.y, -15 - rest.z);   // 20 ft ahead of the eye
    race.bike[0] = bike;
    // The eye 5 ft behind the markers, looking along -z with a 60 degree view.
    SceneView view = {vec3(0, 1, 5), vec3(1, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1), 60,
                      TEST_VIEW, TEST_VIEW, 0};
    const float t = std::tan(30.0f * 3.14159265f / 180.0f);
    // Where a marker at (x, y, 0) lands, and the colour it must show there.
    struct Marker { float x, y; uint8_t r, g, b; } markers[3] = {
        {-1.5f, 1, 255, 255, 255}, {0, 2, 128, 128, 128}, {1.5f, 1, 128, 128, 255}};
    for (int debug : {2, 0}) {
        BikeDrawConfig config = {};
        config.debug = debug;
        config.pilot_line = marker_line;
        bike_draw_configure(&config);
        camera_ahead(view, t);
        bikes_draw(&view);
        std::vector<uint8_t> rgb = read_view_pixels();
        for (const Marker &m : markers) {
            int px = int((m.x / (5 * t) + 1) * 0.5f * float(TEST_VIEW));
            int py = int(((m.y - view.pos.y) / (5 * t) + 1) * 0.5f * float(TEST_VIEW));
            const uint8_t *c = &rgb[3 * (py * TEST_VIEW + px)];
            int shown = std::abs(c[0] - m.r) <= 2 && std::abs(c[1] - m.g) <= 2 &&
                        std::abs(c[2] - m.b) <= 2;
            EXPECT_EQ(shown, debug == 2) << "debug " << debug << ", marker at x " << m.x
                                         << ": " << int(c[0]) << " " << int(c[1]) << " "
                                         << int(c[2]);
        }
    }
    race.bike[0] = nullptr;
}

// Bikes afar are drawn together, part group by part group: the picture is the one each bike
// drawn alone in turn gives.
TEST_F(BikeDrawTest, BikesAfarDrawnTogetherLookAsDrawnOneByOne) {
    put("yz125_frame.jm", box_model(1.2f));
    put("yz125_frame_lod4.jm", box_model(1.1f));
    put("rider_body_lod4.jm", skinned_rider());
    put("rider_head_lod4.jm", box_model(0.35f));
    BikeDrawConfig config = {};
    bike_draw_configure(&config);
    Bike *bikes[3];
    for (int i = 0; i < 3; i++) {
        bikes[i] = bike_create("yz125", i, "7", nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(bikes[i]->graphics.frame, nullptr);
        Vec3 rest = bikes[i]->model.frame_centre;
        // Side by side 30 ft ahead, the middle one a little further: the simpler versions.
        bike_translate(bikes[i], 4.0f * float(i - 1) - rest.x, -rest.y, -30 - 3.0f * float(i == 1) - rest.z);
        race.bike[i] = bikes[i];
    }
    SceneView view = {vec3(0, 2, 0), vec3(1, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1), 40,
                      TEST_VIEW, TEST_VIEW, 0};
    const float t = std::tan(20.0f * 3.14159265f / 180.0f);
    std::vector<uint8_t> pictures[2];
    for (int together : {1, 0}) {
        gl_state_depth(1, 1);
        camera_ahead(view, t);
        if (together) {
            bikes_draw(&view);
        } else {
            for (Bike *b : bikes) bike_draw(b, 0, view.pos, 1);
        }
        pictures[together] = read_view_pixels();
    }
    for (int i = 0; i < 3; i++) {
        race.bike[i] = nullptr;
        bike_destroy(bikes[i]);
    }
    int covered = 0;
    for (size_t i = 0; i < pictures[0].size(); i += 3)
        covered += !(pictures[0][i] < 8 && pictures[0][i + 1] < 8 && pictures[0][i + 2] > 247);
    EXPECT_GT(covered, 100) << "the bikes are not on screen";
    EXPECT_TRUE(pictures[0] == pictures[1]) << "drawn together, the bikes look otherwise";
}

// The scene may draw the opaque bikes before the ground and the faded riders after it: the
// opaque bikes look the same either way (their pictures' part-clear pixels, here a wheel
// picture three quarters opaque, are cut out or kept, never blended with what lies behind;
// an open shell, here a frame of one square with its back to the eye, shows whether the
// pass before left culling on, as the ground's does, or off, as the ground pictures' does),
// and a ghost near the viewed rider waits for the faded half.
TEST_F(BikeDrawTest, OpaqueBikesLookTheSameDrawnBeforeTheGround) {
    put("yz125_frame.jm", box_model(1.2f));
    put("yz125_frame_lod4.jm", "4 2\n-1.5 -1 0.5 0 0 -1 0 0\n1.5 -1 0.5 0 0 -1 1 0\n"
                               "1.5 1 0.5 0 0 -1 1 1\n-1.5 1 0.5 0 0 -1 0 1\n0 2 1\n0 3 2\n");
    put("front_wheel.jm", box_model(1.0f));
    put("front_wheel_lod4.jm", box_model(0.9f));
    put("rider_body_lod4.jm", skinned_rider());
    put("rider_head_lod4.jm", box_model(0.35f));
    BikeDrawConfig config = {};
    config.ghost_fade_distance = 6;   // a rider 4 ft from the viewed one shows a third
    bike_draw_configure(&config);
    std::vector<uint8_t> grey(4 * 4 * 4);
    for (size_t i = 0; i < grey.size(); i++) grey[i] = i % 4 == 3 ? 191 : 200;
    unsigned wheel_picture = texture_upload(grey.data(), 4, 4, 4, 1, TEXTURE_NO_MIPMAPS);
    Bike *bikes[2];
    for (int i = 0; i < 2; i++) {
        bikes[i] = bike_create("yz125", i, "7", nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(bikes[i]->graphics.front_wheel, nullptr);
        bike_draw_prepare(bikes[i]);
        bikes[i]->graphics.texture_id[1] = wheel_picture;
        Vec3 rest = bikes[i]->model.frame_centre;
        bike_translate(bikes[i], 4.0f * float(i) - 2 - rest.x, -rest.y, -30 - rest.z);
        race.bike[i] = bikes[i];
        race.present[i] = 1;
    }
    race.controller[1] = CONTROL_OUTSIDE;   // played back, 4 ft from the viewed rider
    race.viewed = 0;
    SceneView view = {vec3(0, 2, 0), vec3(1, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1), 40,
                      TEST_VIEW, TEST_VIEW, 0};
    const float t = std::tan(20.0f * 3.14159265f / 180.0f);
    auto ground = [] {
        gl_state_cull(1);
        glDisable(GL_LIGHTING);
        glDisable(GL_TEXTURE_2D);
        gl_state_blend(BLEND_OFF);
        glColor3f(0, 1, 0);
        glBegin(GL_QUADS);
        glVertex3f(-100, -50, -60);
        glVertex3f(100, -50, -60);
        glVertex3f(100, 50, -60);
        glVertex3f(-100, 50, -60);
        glEnd();
    };
    // 0: ground, then every bike; 1: opaque bikes, ground, faded riders; 2: opaque bikes only.
    std::vector<uint8_t> pictures[3];
    for (int order = 0; order < 3; order++) {
        gl_state_depth(1, 1);
        camera_ahead(view, t);
        if (order == 0) {
            ground();
            bikes_draw(&view);
        } else {
            gl_state_cull(0);
            bikes_draw_opaque(&view);
            ground();
            if (order == 1) bikes_draw_faded(&view);
        }
        pictures[order] = read_view_pixels();
    }
    for (int i = 0; i < 2; i++) {
        race.bike[i] = nullptr;
        race.present[i] = 0;
        race.controller[i] = 0;
        bike_destroy(bikes[i]);
    }
    glDeleteTextures(1, &wheel_picture);
    EXPECT_TRUE(pictures[0] == pictures[1]) << "the order of the opaque bikes shows";
    // The ghost shows in the faded half alone: with it, fewer pixels are the plain ground.
    auto ground_pixels = [](const std::vector<uint8_t> &rgb) {
        int n = 0;
        for (size_t i = 0; i < rgb.size(); i += 3) n += rgb[i] < 8 && rgb[i + 1] > 247 && rgb[i + 2] < 8;
        return n;
    };
    EXPECT_LT(ground_pixels(pictures[1]), ground_pixels(pictures[2]));
    EXPECT_LT(ground_pixels(pictures[2]), TEST_VIEW * TEST_VIEW) << "no bike on screen";
}
