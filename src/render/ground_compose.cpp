// Software composition of ground textures and the light-map chunks. Every position is fixed
// point (16 fractional bits) so that the plain loops and the row-at-a-time loops of the MMX
// flag compute exactly the same bytes.
#include "render/ground_compose.h"

#include <cmath>
#include <cstring>

#include "common/common.h"
#include "track/decals.h"
#include "track/terrain.h"

namespace {

enum { MAX_DIM = 4096, MAX_LEVEL = 6, MAX_SQUARE_SAMPLES = 2 << MAX_LEVEL };

// Clamps v into lo .. hi inclusive; it assumes lo <= hi.
inline int clampi(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Texel i of dim across span units, as 16.16 fixed point at the texel's centre.
inline int64_t texel_centre(int i, int span, int dim) {
    // The centre of texel i is (2i + 1) * span / (2 * dim) units, scaled by 65536. For example, i
    // = 0, span = 1, dim = 4 gives 32768 / 4 = 8192, which is 0.125. The product is 64-bit because
    // 8191 * 128 * 32768 does not fit in 32 bits.
    return ((int64_t)(2 * i + 1) * span * 32768) / dim;
}

// A light byte times a colour byte, doubled as the blend dst * src * 2 does.
inline uint8_t lit(int colour, uint32_t light) {
    // The + 127 rounds to nearest, and the doubled product can pass 255, so it is clamped. For
    // example, colour 200 with light 128 gives (51200 + 127) / 255 = 201.
    uint32_t v = ((uint32_t)colour * light * 2 + 127) / 255;
    return (uint8_t)(v > 255 ? 255 : v);
}

struct TileLevel {
    const uint8_t *pixels;      // null: grey
    int width, height, components;
};

// A picture without pixels or with an empty side gives the grey level. Otherwise this walks the
// chain, which is stored level after level, halving each side but never below 1, until it reaches
// the chosen level.
TileLevel tile_level(const GroundPicture &p, float texels) {
    TileLevel t = {nullptr, 1, 1, 3};
    if (!p.pixels || p.width <= 0 || p.height <= 0) return t;
    int level = ground_picture_level(p.width < p.height ? p.width : p.height, p.levels, texels);
    const uint8_t *at = p.pixels;
    int w = p.width, h = p.height;
    for (int k = 0; k < level; k++) {
        at += (size_t)w * h * p.components;
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    return TileLevel{at, w, h, p.components};
}

const uint8_t GREY[4] = {128, 128, 128, 255};

// fu and fv are 16-bit fractions below 65536, so x and y always land in 0 .. width - 1 and 0 ..
// height - 1.
inline const uint8_t *tile_texel(const TileLevel &t, uint32_t fu, uint32_t fv) {
    if (!t.pixels) return GREY;
    int x = (int)(((uint64_t)fu * t.width) >> 16), y = (int)(((uint64_t)fv * t.height) >> 16);
    return t.pixels + ((size_t)y * t.width + x) * t.components;
}

// A square of this level spans k tiles per side, so each tile gets dim / k texels, and that figure
// picks each picture's mip level. Tiles outside the field clamp to its edge. A missing tile map
// reads surface 0, and a surface index past tile_count or SURFACE_MAX reads grey.
void compose_tiles(const GroundComposeInput *in, int level, int sx, int sy, int dim, uint8_t *out) {
    const Terrain *t = in->terrain;
    int k = 1 << level, side = 1 << t->tile_bits;
    int tx0 = sx * k, ty0 = sy * k;
    float texels = (float)dim / (float)k;
    TileLevel levels[SURFACE_MAX];
    for (int s = 0; s < in->tile_count && s < SURFACE_MAX; s++) levels[s] = tile_level(in->tiles[s], texels);
    TileLevel grey = {nullptr, 1, 1, 3};
    auto tile_at = [&](int tx, int ty) -> const TileLevel & {
        int x = clampi(tx0 + tx, 0, side - 1), y = clampi(ty0 + ty, 0, side - 1);
        int s = t->tilemap ? t->tilemap[(size_t)y * side + x] : 0;
        return s < in->tile_count && s < SURFACE_MAX ? levels[s] : grey;
    };
    if (!in->fast) {
        for (int j = 0; j < dim; j++)
            for (int i = 0; i < dim; i++) {
                int64_t pu = texel_centre(i, k, dim), pv = texel_centre(j, k, dim);
                const TileLevel &tl = tile_at((int)(pu >> 16), (int)(pv >> 16));
                const uint8_t *p = tile_texel(tl, (uint32_t)(pu & 0xFFFF), (uint32_t)(pv & 0xFFFF));
                memcpy(out + ((size_t)j * dim + i) * 3, p, 3);
            }
        return;
    }
    // Row at a time: the column positions once, then one tile lookup per run of texels.
    static thread_local int col_tile[MAX_DIM];
    static thread_local uint32_t col_frac[MAX_DIM];
    for (int i = 0; i < dim; i++) {
        int64_t pu = texel_centre(i, k, dim);
        col_tile[i] = (int)(pu >> 16);
        col_frac[i] = (uint32_t)(pu & 0xFFFF);
    }
    for (int j = 0; j < dim; j++) {
        int64_t pv = texel_centre(j, k, dim);
        int ty = (int)(pv >> 16);
        uint32_t fv = (uint32_t)(pv & 0xFFFF);
        uint8_t *row = out + (size_t)j * dim * 3;
        int i = 0;
        while (i < dim) {
            int tx = col_tile[i];
            const TileLevel &tl = tile_at(tx, ty);
            if (!tl.pixels) {
                for (; i < dim && col_tile[i] == tx; i++) memcpy(row + 3 * i, GREY, 3);
                continue;
            }
            // Within one run the tile and its row y stay the same, so the source line is found
            // once.
            int y = (int)(((uint64_t)fv * tl.height) >> 16);
            const uint8_t *line = tl.pixels + (size_t)y * tl.width * tl.components;
            for (; i < dim && col_tile[i] == tx; i++) {
                int x = (int)(((uint64_t)col_frac[i] * tl.width) >> 16);
                memcpy(row + 3 * i, line + (size_t)x * tl.components, 3);
            }
        }
    }
}

void compose_decals(const GroundComposeInput *in, int level, int sx, int sy, int dim, uint8_t *out) {
    const Terrain *t = in->terrain;
    // Any other element size means the array does not hold Decal records, so no decal is drawn.
    if (t->decals.elem_size != sizeof(Decal)) return;
    // world is the square's side in world units, and per_texel is the world distance per output
    // texel.
    float world = t->tile_size * (float)(1 << level);
    float x0 = sx * world, z0 = sy * world;
    float per_texel = world / (float)dim;
    int count = t->decals.count < in->decal_count ? t->decals.count : in->decal_count;
    for (int k = 0; k < count; k++) {
        const Decal &d = ((const Decal *)t->decals.data)[k];
        const GroundPicture &pic = in->decals[k];
        if (!pic.pixels || pic.width <= 0 || pic.height <= 0) continue;
        float c = std::cos(d.angle), s = std::sin(d.angle);
        // Writing !(size > 0) also rejects NaN sizes. A non-finite position, angle or area skips
        // the decal.
        if (!std::isfinite(d.x) || !std::isfinite(d.z) || !std::isfinite(c) || !std::isfinite(s) ||
            !(d.size_x > 0.0f) || !(d.size_z > 0.0f) || !std::isfinite(d.size_x * d.size_z))
            continue;
        // These are the half extents, along x and z, of the bounding box of the rotated rectangle.
        float ex = 0.5f * (std::fabs(d.size_x * c) + std::fabs(d.size_z * s));
        float ez = 0.5f * (std::fabs(d.size_x * s) + std::fabs(d.size_z * c));
        float fi0 = std::floor((d.x - ex - x0) / per_texel), fi1 = std::ceil((d.x + ex - x0) / per_texel);
        float fj0 = std::floor((d.z - ez - z0) / per_texel), fj1 = std::ceil((d.z + ez - z0) / per_texel);
        // A box wholly off the square is skipped. Otherwise the texel range is clamped to 0 ..
        // dim.
        if (!(fi1 > 0.0f && fj1 > 0.0f && fi0 < (float)dim && fj0 < (float)dim)) continue;
        int i0 = fi0 < 0.0f ? 0 : (int)fi0, i1 = fi1 > (float)dim ? dim : (int)fi1;
        int j0 = fj0 < 0.0f ? 0 : (int)fj0, j1 = fj1 > (float)dim ? dim : (int)fj1;
        // The number of texels across the decal's shorter side chooses its mip level.
        float span = (d.size_x < d.size_z ? d.size_x : d.size_z) / per_texel;
        TileLevel tl = tile_level(pic, span);
        float inv_x = 1.0f / d.size_x, inv_z = 1.0f / d.size_z;
        for (int j = j0; j < j1; j++) {
            float pz = z0 + (j + 0.5f) * per_texel - d.z;
            for (int i = i0; i < i1; i++) {
                float px = x0 + (i + 0.5f) * per_texel - d.x;
                // This rotates the offset into the decal's axes and scales it so the rectangle
                // covers 0 .. 1 with its centre at 0.5. Texels outside the rectangle are left as
                // they are.
                float du = (px * c + pz * s) * inv_x + 0.5f;
                float dv = (pz * c - px * s) * inv_z + 0.5f;
                if (!(du >= 0.0f && du < 1.0f && dv >= 0.0f && dv < 1.0f)) continue;
                int x = clampi((int)(du * tl.width), 0, tl.width - 1);
                int y = clampi((int)(dv * tl.height), 0, tl.height - 1);
                const uint8_t *p = tl.pixels + ((size_t)y * tl.width + x) * tl.components;
                uint8_t *o = out + ((size_t)j * dim + i) * 3;
                // An RGBA texel blends over the tile by its alpha, with rounding. An RGB texel
                // replaces the tile texel.
                if (tl.components == 4) {
                    int a = p[3];
                    for (int ch = 0; ch < 3; ch++) o[ch] = (uint8_t)((p[ch] * a + o[ch] * (255 - a) + 127) / 255);
                } else {
                    memcpy(o, p, 3);
                }
            }
        }
    }
}

// side is 2 << level samples, which is two per tile. sample clamps to the last row and column, so
// texels near the far edge reuse edge samples.
void compose_light(const GroundComposeInput *in, int level, int sx, int sy, int dim, uint8_t *out) {
    const Terrain *t = in->terrain;
    int side = 2 << level, last = t->grid_size - 1;
    int c0 = sx * side, r0 = sy * side;
    const uint8_t *map = t->shading;
    auto sample = [&](int c, int r) { return map + ((size_t)clampi(r, 0, last) * t->grid_size + clampi(c, 0, last)) * 3; };
    if (!in->fast) {
        for (int j = 0; j < dim; j++) {
            int64_t pv = ((int64_t)r0 << 16) + texel_centre(j, side, dim);
            int r = (int)(pv >> 16);
            // fx and fy keep bits 8 .. 15 of the fraction as weights 0 .. 255. The four products
            // sum to 65536 times the light, and + 32768 >> 16 rounds. For example, four samples of
            // 100 at fx = fy = 128 give 100.
            uint32_t fy = (uint32_t)(pv >> 8) & 255;
            for (int i = 0; i < dim; i++) {
                int64_t pu = ((int64_t)c0 << 16) + texel_centre(i, side, dim);
                int c = (int)(pu >> 16);
                uint32_t fx = (uint32_t)(pu >> 8) & 255;
                const uint8_t *l00 = sample(c, r), *l10 = sample(c + 1, r);
                const uint8_t *l01 = sample(c, r + 1), *l11 = sample(c + 1, r + 1);
                uint8_t *o = out + ((size_t)j * dim + i) * 3;
                for (int ch = 0; ch < 3; ch++) {
                    uint32_t sum = l00[ch] * (256 - fx) * (256 - fy) + l10[ch] * fx * (256 - fy) +
                                   l01[ch] * (256 - fx) * fy + l11[ch] * fx * fy;
                    o[ch] = lit(o[ch], (sum + 32768) >> 16);
                }
            }
        }
        return;
    }
    // Separable: each row first blends its two sample rows over the square's columns, then
    // every texel blends two neighbours of that line. The same products, grouped.
    static thread_local uint32_t line[(MAX_SQUARE_SAMPLES + 2) * 3];
    static thread_local int col_c[MAX_DIM];
    static thread_local uint32_t col_fx[MAX_DIM];
    for (int i = 0; i < dim; i++) {
        int64_t pu = ((int64_t)c0 << 16) + texel_centre(i, side, dim);
        // col_c is relative to c0 so that it indexes line directly.
        col_c[i] = (int)(pu >> 16) - c0;
        col_fx[i] = (uint32_t)(pu >> 8) & 255;
    }
    for (int j = 0; j < dim; j++) {
        int64_t pv = ((int64_t)r0 << 16) + texel_centre(j, side, dim);
        int r = (int)(pv >> 16);
        uint32_t fy = (uint32_t)(pv >> 8) & 255;
        for (int c = 0; c <= side + 1; c++) {
            const uint8_t *a = sample(c0 + c, r), *b = sample(c0 + c, r + 1);
            for (int ch = 0; ch < 3; ch++) line[3 * c + ch] = a[ch] * (256 - fy) + b[ch] * fy;
        }
        uint8_t *o = out + (size_t)j * dim * 3;
        for (int i = 0; i < dim; i++, o += 3) {
            const uint32_t *v0 = line + 3 * col_c[i], *v1 = v0 + 3;
            uint32_t fx = col_fx[i];
            for (int ch = 0; ch < 3; ch++)
                o[ch] = lit(o[ch], (v0[ch] * (256 - fx) + v1[ch] * fx + 32768) >> 16);
        }
    }
}

}  // namespace

// This steps down while the next level is still at least texels wide. For example, width 256, 9
// levels and 64 texels pass 128 and 64 and stop at 32, giving level 2.
int ground_picture_level(int width, int levels, float texels) {
    int level = 0;
    while (level + 1 < levels && (float)(width >> (level + 1)) >= texels && (width >> (level + 1)) >= 1)
        level++;
    return level;
}

void ground_compose_software(const GroundComposeInput *in, int level, int sx, int sy, int dim,
                             uint8_t *out) {
    // An out-of-range dim or level leaves out untouched. The light pass runs only when the terrain
    // has shading.
    if (dim <= 0 || dim > MAX_DIM || level < 0 || level > MAX_LEVEL) return;
    compose_tiles(in, level, sx, sy, dim, out);
    compose_decals(in, level, sx, sy, dim, out);
    if (in->terrain->shading) compose_light(in, level, sx, sy, dim, out);
}

int ground_chunk_count(int tile_bits) {
    // The field has 2^(tile_bits + 1) samples per side. Counting in units of 128 and rounding up
    // by thirds gives chunks of 384 core samples. For example, tile_bits 9 gives 1024 / 128 = 8,
    // then (8 + 2) / 3 = 3, and 3 * 384 covers 1024.
    return (((1 << (tile_bits + 1)) / 128) + 2) / 3;
}

void ground_chunk_extent(int grid_size, int i, int *first, int *size) {
    *first = GROUND_CHUNK_CORE * i - GROUND_CHUNK_BORDER;
    // The size is the smallest power of two at least as large as the remaining samples plus both
    // borders, capped at 512. For example, grid_size 1025 at i = 2 leaves 257 samples, which needs
    // 385 and gives 512. At i = 0 the need of 1153 is capped to 512, which is the 384 core plus
    // two 64-sample borders.
    int remaining = grid_size - GROUND_CHUNK_CORE * i;
    int need = (remaining > 1 ? remaining : 1) + 2 * GROUND_CHUNK_BORDER;
    int s = 1;
    while (s < need && s < GROUND_CHUNK_MAX) s <<= 1;
    *size = s;
}

int ground_chunk_of(int tile_bits, int c0, int side) {
    // The chunk is picked by the square's centre, clamped to the existing chunks.
    return clampi((c0 + side / 2) / GROUND_CHUNK_CORE, 0, ground_chunk_count(tile_bits) - 1);
}

void ground_chunk_fill(const Terrain *t, const uint8_t *map, int ci, int cj, int u0, int v0,
                       int u1, int v1, uint8_t *out, int stride) {
    int fx, fz, size;
    // Only the first samples fx and fz are used here. Clamping to last repeats the edge samples
    // outside the field.
    ground_chunk_extent(t->grid_size, ci, &fx, &size);
    ground_chunk_extent(t->grid_size, cj, &fz, &size);
    int last = t->grid_size - 1;
    for (int v = v0; v < v1; v++) {
        const uint8_t *row = map + (size_t)clampi(fz + v, 0, last) * t->grid_size * 3;
        uint8_t *o = out + (size_t)(v - v0) * stride * 3;
        for (int u = u0; u < u1; u++, o += 3) memcpy(o, row + (size_t)clampi(fx + u, 0, last) * 3, 3);
    }
}

void ground_mip_halve(const uint8_t *in, int width, int height, uint8_t *out) {
    const int w = width > 1 ? width / 2 : 1, h = height > 1 ? height / 2 : 1;
    // When a side is 1, dx or dy is 0, so the same texel is read twice and the mean stays a 1 x 2
    // or 2 x 1 average.
    const int dx = width > 1 ? 1 : 0, dy = height > 1 ? 1 : 0;
    for (int y = 0; y < h; y++) {
        const uint8_t *r0 = in + (size_t)(2 * y) * width * 3;
        const uint8_t *r1 = r0 + (size_t)dy * width * 3;
        uint8_t *o = out + (size_t)y * w * 3;
        for (int x = 0; x < w; x++) {
            // a is 6 * x, the byte offset of source column 2x. The + 2 >> 2 is a rounded mean of
            // four.
            const int a = 6 * x, b = a + dx * 3;
            for (int k = 0; k < 3; k++) o[3 * x + k] = (uint8_t)((r0[a + k] + r0[b + k] + r1[a + k] + r1[b + k] + 2) >> 2);
        }
    }
}
