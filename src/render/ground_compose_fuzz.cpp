// The software composer over arbitrary inputs: odd tile picture sizes with their chains and
// bytes, tile maps naming missing surfaces, decals with huge or non-finite places, sizes and
// angles, any light map, any level, square and texture size. The fast loops must give the
// plain loops' bytes.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/common.h"
#include "render/ground_compose.h"
#include "render/ground_fuzz.h"
#include "track/decals.h"
#include "track/terrain.h"

namespace {

// A picture of width x height with its full chain (or level 0 only), bytes from the input.
GroundPicture picture(GroundFuzzReader &in, std::vector<uint8_t> &store) {
    int w = 1 + in.byte() % 70, h = 1 + in.byte() % 70, components = in.byte() & 1 ? 4 : 3;
    int chain = in.byte() & 1;
    size_t bytes = 0;
    int levels = 0;
    for (int lw = w, lh = h;; lw = lw > 1 ? lw / 2 : 1, lh = lh > 1 ? lh / 2 : 1) {
        bytes += (size_t)lw * lh * components;
        levels++;
        if (!chain || (lw == 1 && lh == 1)) break;
    }
    store.resize(bytes);
    for (size_t k = 0; k < bytes; k++) store[k] = in.byte() ^ (uint8_t)k;
    return GroundPicture{store.data(), w, h, components, levels};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    GroundFuzzReader in = {data, size, 0};
    Terrain t{};
    if (!terrain_create(&t, 6, 0.5f + (in.byte() % 8), nullptr)) return 0;
    int tiles = in.byte() % 5;
    std::vector<uint8_t> stores[8];
    GroundPicture pics[4];
    for (int k = 0; k < tiles; k++) pics[k] = picture(in, stores[k]);
    t.surface_count = tiles;
    for (int k = 0; k < 64 * 64; k++) t.tilemap[k] = (uint8_t)(in.byte() % 6);
    int decal_count = in.byte() % 4;
    GroundPicture decal_pics[3];
    for (int k = 0; k < decal_count; k++) {
        Decal d{};
        d.x = in.number(), d.z = in.number(), d.angle = in.number();
        d.size_x = in.number(), d.size_z = in.number();
        array_push(&t.decals, &d);
        decal_pics[k] = picture(in, stores[4 + k]);
    }
    size_t light = (size_t)t.grid_size * t.grid_size * 3;
    for (size_t k = 0; k < light; k++) t.shading[k] = size > 0 ? data[(k * 31) % size] : 0;
    int level = in.byte() % 7;
    int per_side = 64 >> level;
    int sx = in.byte() % per_side, sy = in.byte() % per_side;
    int dim = 1 + (in.byte() | (in.byte() & 1) << 8);
    std::vector<uint8_t> plain((size_t)dim * dim * 3), fast(plain.size());
    GroundComposeInput input = {&t, pics, tiles, decal_pics, decal_count, 0};
    ground_compose_software(&input, level, sx, sy, dim, plain.data());
    input.fast = 1;
    ground_compose_software(&input, level, sx, sy, dim, fast.data());
    if (plain != fast) abort();
    terrain_free(&t);
    return 0;
}
