// The ground mesh over arbitrary fields and cameras: field sizes of 2^6 .. 2^9 tiles, extreme
// heights, cameras anywhere (also non-finite), windows moved and half composed. Every vertex
// must lie inside the texture square of its batch and on the grid.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "render/ground_fuzz.h"
#include "render/ground_mesh.h"
#include "track/terrain.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    GroundFuzzReader in = {data, size, 0};
    uint8_t head = in.byte();
    // Larger fields are rarer: they cost more per input.
    int n = 6 + (head & 3 ? (head & 1) : 2 + ((head >> 2) & 1));
    float spacing = 0.25f + (in.byte() % 16);
    float scale = in.number();
    if (!std::isfinite(scale)) scale = 1e30f;
    int grid = (1 << (n + 1)) + 1;
    std::vector<float> heights((size_t)grid * grid);
    size_t body = in.at;
    for (size_t k = 0; k < heights.size(); k++) {
        uint8_t b = size > body ? data[body + k % (size - body)] : 0;
        heights[k] = (float)(int8_t)b * scale * (float)((k * 2654435761u) % 7) / 7.0f;
    }
    Terrain t{};
    if (!terrain_create(&t, n, spacing, heights.data())) return 0;
    t.lod_tolerance = 0.001f + (in.byte() % 100) * 0.01f;
    ground_lod_step(&t, 0);
    GroundCache cache;
    ground_cache_init(&cache, n, in.byte() % 8);
    GroundMesh mesh;
    ground_mesh_init(&mesh, &t);
    // Full detail on a large field is millions of vertices: fewer frames there.
    int frames = n >= 8 ? 1 : 2;
    for (int frame = 0; frame < frames && in.at < size; frame++) {
        Vec3 pos = {in.number(), in.number(), in.number()};
        Vec3 dir = {in.number(), in.number(), in.number()};
        ground_cache_move(&cache, &t, pos);
        GroundJob job;
        for (int k = in.byte() % 40; k > 0 && ground_cache_next(&cache, &t, pos, &job); k--)
            ground_cache_done(&cache, &job);
        int rect[4] = {in.byte() * 4, in.byte() * 4, in.byte() * 4, in.byte() * 4};
        ground_cache_mark_dirty(&cache, rect);
        ground_mesh_split(&mesh, &t, pos);
        GroundView view = ground_view_make(pos, {1, 0, 0}, {0, 1, 0}, dir, 1.0f, 0.75f);
        // The largest field is always seen through the view: the whole of it at full detail
        // would be six million vertices per input.
        ground_mesh_build(&mesh, &t, &cache, (in.byte() & 1) || n == 9 ? &view : nullptr);
        for (const GroundBatch &b : mesh.batches)
            for (int v = b.first; v < b.first + b.count; v++) {
                const GroundVertex &gv = mesh.vertices[v];
                if (!(gv.u >= -1e-4f && gv.u <= 1.0001f && gv.v >= -1e-4f && gv.v <= 1.0001f)) abort();
                if (!(gv.x >= 0 && gv.x <= t.world_size && gv.z >= 0 && gv.z <= t.world_size)) abort();
            }
    }
    terrain_free(&t);
    return 0;
}
