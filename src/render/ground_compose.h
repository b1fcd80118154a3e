// Composing ground textures without GL: the "Software" method's texels (tile pictures at the
// mip level that fits, decals, the light map laid over bilinearly as the driver would) and
// the light-map chunks the hardware methods blend with. The renderer uploads the results.
#pragma once

#include <cstdint>

struct Terrain;

enum {
    GROUND_CHUNK_CORE = 384,    // samples per chunk side without its borders
    GROUND_CHUNK_BORDER = 64,   // samples of border on each side
    GROUND_CHUNK_MAX = 512,     // largest chunk texture side
};

// A picture as the composer reads it: level 0 and, when levels > 1, its chain after it.
struct GroundPicture {
    const uint8_t *pixels;      // null: the tile reads mid grey, the decal is left out
    int width, height;
    int components;             // 3 RGB or 4 RGBA (decals blend by their alpha)
    int levels;                 // 1, or the full chain down to 1 x 1
};

struct GroundComposeInput {
    const Terrain *terrain;
    const GroundPicture *tiles;     // one per surface type, indexed by the tile map
    int tile_count;
    const GroundPicture *decals;    // one per entry of terrain->decals
    int decal_count;
    int fast;                       // the MMX flag: row-at-a-time loops (same bytes)
};

// Composes the square (sx, sy) of a level (0 .. 6; a square covers 2^level x 2^level tiles)
// at dim x dim texels (1 .. 4096) into out (dim * dim RGB, row 0 at the square's smallest
// z): each tile picture, the decals over it, then the light map times 2.
void ground_compose_software(const GroundComposeInput *input, int level, int sx, int sy,
                             int dim, uint8_t *out);
// The next mip level of an RGB picture (width x height, both at least 2 or 1): each texel
// the rounded mean of the 2 x 2 it covers (of the 1 x 2 or 2 x 1 once a side is 1), into out
// (max(1, width / 2) x max(1, height / 2)). An odd side leaves out its last row or column.
void ground_mip_halve(const uint8_t *in, int width, int height, uint8_t *out);
// The mip level of a picture of side width whose texels fit texels_per_tile best: the
// smallest picture still at least that wide (level 0 when even that is narrower).
int ground_picture_level(int width, int levels, float texels_per_tile);

// Light-map chunks per side for a field of 2^tile_bits tiles.
int ground_chunk_count(int tile_bits);
// First sample (may be negative) and texture side of chunk i along an axis of grid_size
// samples.
void ground_chunk_extent(int grid_size, int i, int *first, int *size);
// The chunk along an axis that holds a square of samples c0 .. c0 + side.
int ground_chunk_of(int tile_bits, int c0, int side);
// Fills texels u0 .. u1 - 1, v0 .. v1 - 1 of chunk (ci, cj) (size x size, RGB, row 0 at the
// smallest z) from map (grid_size^2 RGB: shading or ground_normals); texels outside the
// field repeat the nearest edge sample. out points at texel (u0, v0), rows stride texels
// apart.
void ground_chunk_fill(const Terrain *terrain, const uint8_t *map, int ci, int cj, int u0,
                       int v0, int u1, int v1, uint8_t *out, int stride);
