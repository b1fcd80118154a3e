// The ground mesh without a display: windows that stay inside the field, a mesh without
// cracks or T-junctions wherever the camera is, full detail under the camera, nothing behind
// it, window slots that never stand in for another square, and dirty marking by area.
#include "render/ground_mesh.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "track/ground_shading.h"
#include "track/terrain.h"

namespace {

struct Field {
    Terrain t{};
    Field(int n, float spacing, unsigned seed) {
        int size = (1 << (n + 1)) + 1;
        std::vector<float> h((size_t)size * size);
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> bump(-1.0f, 1.0f);
        for (int r = 0; r < size; r++)
            for (int c = 0; c < size; c++)
                h[(size_t)r * size + c] = 8.0f * std::sin(c * 0.07f) * std::cos(r * 0.05f) + bump(rng);
        EXPECT_EQ(terrain_create(&t, n, spacing, h.data()), 1);
    }
    ~Field() { terrain_free(&t); }
};

// Every interior edge of the mesh is shared by exactly two triangles running it in opposite
// directions; edges on the field's border belong to one. A crack or T-junction breaks this.
::testing::AssertionResult watertight(const GroundMesh &m, const Terrain &t) {
    std::map<std::tuple<int, int, int, int>, int> edges;
    auto key = [&](const GroundVertex &v) {
        return std::make_pair((int)std::lround(v.x / t.spacing), (int)std::lround(v.z / t.spacing));
    };
    for (size_t k = 0; k < m.vertices.size(); k += 3)
        for (int e = 0; e < 3; e++) {
            auto a = key(m.vertices[k + e]), b = key(m.vertices[k + (e + 1) % 3]);
            edges[{a.first, a.second, b.first, b.second}]++;
        }
    int last = t.grid_size - 1;
    for (const auto &[edge, count] : edges) {
        auto [c0, r0, c1, r1] = edge;
        bool border = (c0 == c1 && (c0 == 0 || c0 == last)) || (r0 == r1 && (r0 == 0 || r0 == last));
        int back = edges.count({c1, r1, c0, r0}) ? edges.at({c1, r1, c0, r0}) : 0;
        if (count != 1 || back != (border ? 0 : 1))
            return ::testing::AssertionFailure() << "edge (" << c0 << "," << r0 << ")-(" << c1 << ","
                                                 << r1 << ") used " << count << " times, back " << back;
    }
    return ::testing::AssertionSuccess();
}

TEST(GroundWindow, FirstSquareKeepsTheCameraInTheMiddleAndTheWindowInTheField) {
    struct Case { int g, shift, count, first, size; };
    const Case cases[] = {
        {0, 1, 64, 0, 4},        // at the field's start
        {40, 1, 64, 18, 4},      // (40 - 1) >> 1 = 19, minus one
        {41, 2, 32, 8, 4},       // level 1: (41 - 2) >> 2 = 9, minus one
        {127, 1, 64, 60, 4},     // at the far edge: limited to count - 4
        {-500, 3, 16, 0, 4},     // camera off the field
        {1 << 20, 3, 16, 12, 4},
        {64, 6, 2, 0, 2},        // a field two squares wide: the window is the field
        {0, 7, 1, 0, 1},
    };
    for (const Case &c : cases) {
        int size = -1;
        EXPECT_EQ(ground_window_first(c.g, c.shift, c.count, &size), c.first) << c.g << " " << c.shift;
        EXPECT_EQ(size, c.size);
    }
    EXPECT_EQ(ground_camera_sample(NAN, 2.0f), 0);
    EXPECT_EQ(ground_camera_sample(-INFINITY, 2.0f), 0);
    EXPECT_EQ(ground_camera_sample(1e30f, 2.0f), 1 << 24);
    EXPECT_EQ(ground_camera_sample(-3.0f, 2.0f), -2);
}

TEST(GroundMesh, NoCracksOrTJunctionsWhereverTheCameraIs) {
    for (int n : {6, 7}) {
        Field f(n, 2.0f, 7u + n);
        GroundMesh m;
        ground_mesh_init(&m, &f.t);
        float w = f.t.world_size;
        const Vec3 cameras[] = {{w * 0.5f, 10, w * 0.5f}, {3, 5, 3}, {w - 1, 50, 7},
                                {-300, 20, w * 2}, {NAN, 0, INFINITY}, {w * 0.3f, 2000, w * 0.6f}};
        for (Vec3 cam : cameras) {
            ground_mesh_split(&m, &f.t, cam);
            ground_mesh_build(&m, &f.t, nullptr, nullptr);
            EXPECT_TRUE(watertight(m, f.t)) << "n " << n << " camera " << cam.x << "," << cam.z;
        }
    }
}

TEST(GroundMesh, FullDetailUnderTheCameraAndCoarserFarAway) {
    Field f(7, 2.0f, 3);
    GroundMesh m;
    ground_mesh_init(&m, &f.t);
    Vec3 cam = {100.5f, 12, 60.5f};
    ground_mesh_split(&m, &f.t, cam);
    int n = f.t.tile_bits;
    int ti = (int)(cam.x / f.t.tile_size), tj = (int)(cam.z / f.t.tile_size);
    for (int dj = -1; dj <= 1; dj++)
        for (int di = -1; di <= 1; di++) EXPECT_TRUE(ground_mesh_is_split(&m, n, ti + di, tj + dj));
    ground_mesh_build(&m, &f.t, nullptr, nullptr);
    int brute = 8 << (2 * n);
    EXPECT_LT(ground_mesh_triangles(&m), brute / 4);
    ground_mesh_split_all(&m, &f.t);
    ground_mesh_build(&m, &f.t, nullptr, nullptr);
    EXPECT_EQ(ground_mesh_triangles(&m), brute);
    EXPECT_TRUE(watertight(m, f.t));
}

TEST(GroundMesh, NothingBehindTheCameraOrBesideTheViewIsBuilt) {
    Field f(7, 2.0f, 5);
    GroundMesh m;
    ground_mesh_init(&m, &f.t);
    float mid = f.t.world_size * 0.5f;
    // Looking along +x from the middle, level: 90 degrees wide.
    Vec3 pos = {mid, 20, mid};
    GroundView view = ground_view_make(pos, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}, 1.0f, 0.75f);
    ground_mesh_split(&m, &f.t, pos);
    ground_mesh_build(&m, &f.t, nullptr, nullptr);
    int all = ground_mesh_triangles(&m);
    ground_mesh_build(&m, &f.t, nullptr, &view);
    EXPECT_GT(m.nodes_culled, 0);
    EXPECT_LT(ground_mesh_triangles(&m), all / 2);
    for (size_t k = 0; k < m.vertices.size(); k += 3) {
        // Every triangle belongs to a node reaching in front of the camera.
        float best_x = -INFINITY;
        for (int e = 0; e < 3; e++) best_x = std::max(best_x, m.vertices[k + e].x - pos.x);
        // A node is kept when any corner of its box is in front: allow one block's size.
        ASSERT_GT(best_x, -f.t.tile_size * 64);
    }
}

TEST(GroundMesh, ANodeForcedToFullDetailIsDrawnInTilesFarFromTheCamera) {
    Field f(7, 2.0f, 13);
    int n = f.t.tile_bits;
    // A node of depth 3 (16 x 16 tiles) in the far corner from a camera at the origin.
    int d = 3, a = 7, b = 6, k = ground_lod_index(d, a, b);
    f.t.lod_forced[k >> 3] |= uint8_t(1 << (k & 7));
    Vec3 cam = {1.5f, 10, 1.5f};
    GroundMesh m;
    ground_mesh_init(&m, &f.t);
    ground_mesh_split(&m, &f.t, cam);
    int span = 1 << (n - d);
    for (int j = 0; j < span; j++)
        for (int i = 0; i < span; i++) ASSERT_TRUE(ground_mesh_is_split(&m, n, a * span + i, b * span + j));
    EXPECT_FALSE(ground_mesh_is_split(&m, n, (a - 1) * span, b * span));
    ground_mesh_build(&m, &f.t, nullptr, nullptr);
    EXPECT_TRUE(watertight(m, f.t));
    // Its area is all full tiles: eight triangles per tile.
    float x0 = a * span * f.t.tile_size, z0 = b * span * f.t.tile_size, x1 = x0 + span * f.t.tile_size,
          z1 = z0 + span * f.t.tile_size;
    int inside = 0;
    for (size_t v = 0; v < m.vertices.size(); v += 3) {
        float cx = (m.vertices[v].x + m.vertices[v + 1].x + m.vertices[v + 2].x) / 3;
        float cz = (m.vertices[v].z + m.vertices[v + 1].z + m.vertices[v + 2].z) / 3;
        inside += cx > x0 && cx < x1 && cz > z0 && cz < z1;
    }
    EXPECT_EQ(inside, 8 * span * span);
}

TEST(GroundMesh, SeenFromACameraTheNearestGroundComesFirst) {
    // Drawn nearest first, the depth test turns away ground hidden behind a rise before it is
    // textured. From near the last block, looking back across the field towards the first.
    Field f(8, 2.0f, 11);
    float w = f.t.world_size, r = std::sqrt(0.5f);
    Vec3 pos = {w - 10.5f, 30, w - 10.5f};
    GroundView view = ground_view_make(pos, {r, 0, -r}, {0, 1, 0}, {r, 0, r}, 1.0f, 0.75f);
    GroundMesh m;
    ground_mesh_init(&m, &f.t);
    ground_mesh_split(&m, &f.t, pos);
    ground_mesh_build(&m, &f.t, nullptr, &view);
    int side = 1 << (f.t.tile_bits - 6);
    float block = 64 * f.t.tile_size;
    std::vector<float> dist;
    for (const GroundBatch &b : m.batches) {
        ASSERT_GE(b.key, GROUND_BLOCK_KEY);
        int bx = (b.key - GROUND_BLOCK_KEY) % side, by = (b.key - GROUND_BLOCK_KEY) / side;
        dist.push_back(std::hypot((bx + 0.5f) * block - pos.x, (by + 0.5f) * block - pos.z));
    }
    ASSERT_GE(dist.size(), 6u);
    EXPECT_EQ(m.batches.front().key, GROUND_BLOCK_KEY + side * side - 1);
    size_t half = dist.size() / 2;
    float near_sum = 0, far_sum = 0;
    for (size_t i = 0; i < dist.size(); i++) (i < half ? near_sum : far_sum) += dist[i];
    EXPECT_LT(near_sum / half, far_sum / (dist.size() - half));
    // The whole field for the reference stays in key order.
    ground_mesh_build(&m, &f.t, nullptr, nullptr);
    for (size_t i = 1; i < m.batches.size(); i++) EXPECT_LT(m.batches[i - 1].key, m.batches[i].key);
    EXPECT_TRUE(watertight(m, f.t));
}

TEST(GroundCache, AMovingCameraNeverDrawsASlotComposedForAnotherSquare) {
    Field f(7, 2.0f, 9);
    GroundCache cache;
    ground_cache_init(&cache, f.t.tile_bits, 1);
    GroundMesh m;
    ground_mesh_init(&m, &f.t);
    GroundJob job;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> place(0.0f, f.t.world_size);
    Vec3 cam = {40, 10, 40};
    for (int frame = 0; frame < 60; frame++) {
        ground_cache_move(&cache, &f.t, cam);
        // Compose only a few per frame, so that windows are often half done.
        for (int k = 0; k < 3 && ground_cache_next(&cache, &f.t, cam, &job); k++) ground_cache_done(&cache, &job);
        ground_mesh_split(&m, &f.t, cam);
        ground_mesh_build(&m, &f.t, &cache, nullptr);
        for (const GroundBatch &b : m.batches)
            for (int v = b.first; v < b.first + b.count; v++) {
                ASSERT_GE(m.vertices[v].u, -1e-5f) << "frame " << frame << " key " << b.key;
                ASSERT_LE(m.vertices[v].u, 1 + 1e-5f) << "frame " << frame << " key " << b.key;
                ASSERT_GE(m.vertices[v].v, -1e-5f);
                ASSERT_LE(m.vertices[v].v, 1 + 1e-5f);
            }
        cam = frame % 10 == 9 ? Vec3{place(rng), 10, place(rng)} : Vec3{cam.x + 7, 10, cam.z + 3};
    }
    // Blocks go first; once everything is composed nothing is left.
    GroundCache fresh;
    ground_cache_init(&fresh, f.t.tile_bits, 1);
    ground_cache_move(&fresh, &f.t, cam);
    ASSERT_TRUE(ground_cache_next(&fresh, &f.t, cam, &job));
    EXPECT_EQ(job.level, GROUND_BLOCK_LEVEL);
    int jobs = 0;
    while (ground_cache_next(&fresh, &f.t, cam, &job)) ground_cache_done(&fresh, &job), jobs++;
    EXPECT_EQ(jobs, 4 + 5 * 16);   // four blocks, levels 1 .. 5 of 16 each
}

TEST(GroundCache, DirtyRectangleUncomposesOnlyTheTexturesOverIt) {
    Field f(7, 2.0f, 13);
    GroundCache cache;
    ground_cache_init(&cache, f.t.tile_bits, 0);
    Vec3 cam = {60, 10, 60};
    ground_cache_move(&cache, &f.t, cam);
    GroundJob job;
    while (ground_cache_next(&cache, &f.t, cam, &job)) ground_cache_done(&cache, &job);
    int rect[4] = {31, 31, 31, 31};   // the centre sample of the tile under the camera
    ground_cache_mark_dirty(&cache, rect);
    int again = 0;
    while (ground_cache_next(&cache, &f.t, cam, &job)) {
        int c0, r0, side;
        ground_square_samples(job.level, job.sx, job.sy, &c0, &r0, &side);
        EXPECT_TRUE(c0 <= 31 && c0 + side >= 31 && r0 <= 31 && r0 + side >= 31) << job.level;
        ground_cache_done(&cache, &job);
        again++;
    }
    // One texture per window level and the block under it.
    EXPECT_EQ(again, GROUND_LEVELS + 1);

    // Ruts far away make their block stale, not urgent: the near textures go first.
    int far[4] = {220, 220, 222, 222}, near[4] = {31, 31, 31, 31};
    ground_cache_mark_dirty(&cache, far);
    ground_cache_mark_dirty(&cache, near);
    std::vector<int> order;
    while (ground_cache_next(&cache, &f.t, cam, &job)) {
        order.push_back(job.key);
        ground_cache_done(&cache, &job);
    }
    // Near: a texture per level and the block; far: its block and the level-5 square over it
    // (level 5's window spans this whole field).
    ASSERT_EQ((int)order.size(), GROUND_LEVELS + 3);
    // Block (1, 1) of the 2 x 2 comes among the last two, after everything near.
    int at = (int)(std::find(order.begin(), order.end(), GROUND_BLOCK_KEY + 3) - order.begin());
    EXPECT_GE(at, (int)order.size() - 2);
}

}  // namespace
