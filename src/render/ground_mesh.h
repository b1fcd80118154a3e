// The ground mesh and the bookkeeping of the ground texture caches, without GL: the camera
// windows of composed textures (which square each slot holds and whether it is composed),
// the split bitmap of the quadtree rebuilt every frame, and the triangles of the nodes drawn,
// grouped by the texture they are drawn with. render/ground.h draws what is built here.
//
// Units: samples are grid columns and rows (x = column * spacing); a tile is 2 x 2 samples;
// a texture of level o covers 2^o x 2^o tiles, level 6 is the 64 x 64-tile block texture.
#pragma once

#include <cstdint>
#include <vector>

#include "common/vec.h"

struct Terrain;

enum {
    GROUND_LEVELS = 6,          // camera-window texture levels 0 .. 5
    GROUND_BLOCK_LEVEL = 6,     // the 64 x 64-tile block textures, always available
    GROUND_WINDOW = 4,          // textures per side of a camera window
    GROUND_SLOTS = GROUND_WINDOW * GROUND_WINDOW,
    GROUND_BLOCK_KEY = GROUND_LEVELS * GROUND_SLOTS,   // texture keys: window slots first,
                                                       // then one per block
};

enum GroundBlockState {
    GROUND_BLOCK_EMPTY = 0,     // never composed: shows nothing yet
    GROUND_BLOCK_CURRENT,       // composed as the ground is now
    GROUND_BLOCK_STALE,         // composed, but the ground under it changed since
};

// One slot of a camera window: the square it holds and whether that is composed.
struct GroundSlot {
    int sx, sy;                 // square held, in textures of the level; -1 when none yet
    int composed;               // 1 when the texture shows square (sx, sy) as it is now
};

struct GroundLevel {
    int first[2];               // window's first square along x and z
    int size;                   // squares per window side: 4, or fewer on a small field
    GroundSlot slots[GROUND_SLOTS];   // slot of square (sx, sy): (sx & 3) + 4 * (sy & 3)
};

struct GroundCache {
    int tile_bits;              // n of the field
    int start_level;            // finest level drawn, 0 .. 6
    GroundLevel levels[GROUND_LEVELS];
    int block_side;             // 2^(n - 6) blocks per side
    std::vector<uint8_t> block_composed;   // GroundBlockState per block, row-major
};

// The next texture to compose: level (0 .. 6), square and its texture key.
struct GroundJob {
    int level;
    int sx, sy;
    int key;                    // slot key (level * 16 + slot) or GROUND_BLOCK_KEY + block
};

// What the mesh is seen from: the position, the view direction (unit) and up to four side
// planes (n . p + d >= 0 inside); plane_count 0 draws everything in front of the camera.
struct GroundView {
    Vec3 pos;
    Vec3 dir;
    int plane_count;
    float planes[4][4];
};

struct GroundVertex {
    float x, y, z;              // feet
    float u, v;                 // within the texture of the batch
};

// A run of triangles drawn with one texture.
struct GroundBatch {
    int key;                    // texture key as in GroundJob
    int first, count;           // vertices
};

struct GroundLeaf {
    int depth, a, b;            // node
    int full;                   // 1: a tile at full detail (eight triangles round its centre)
    int key;                    // texture key
};

struct GroundMesh {
    int tile_bits;
    std::vector<uint64_t> split;          // one bit per quadtree node
    std::vector<GroundLeaf> leaves;       // nodes drawn this frame, in walk order
    std::vector<GroundLeaf> sorted;       // the same, grouped by texture key
    std::vector<int> key_counts;          // leaves per texture key
    std::vector<uint8_t> key_seen;        // scratch: key met in this walk (all 0 between builds)
    std::vector<int> key_order;           // keys in the order the walk first met them
    std::vector<GroundVertex> vertices;   // three per triangle, grouped by batch
    std::vector<GroundBatch> batches;
    int nodes_culled;                     // nodes skipped with everything below them
};

// The first square of a window along one axis: g the camera in samples, shift the log2 of a
// square's side in samples, count the squares per side of the field. The window has
// min(4, count) squares and always lies inside the field (also on fields narrower than
// four squares). *size receives the window's side.
int ground_window_first(int g, int shift, int count, int *size);
// The camera position in samples along one axis (floor(coord / spacing)), kept within
// +-2^24 so that shifts stay defined; a non-finite coordinate reads as 0.
int ground_camera_sample(float coord, float spacing);

// A cache for a field of 2^tile_bits tiles whose finest drawn level is start_level (limited
// to 0 .. 6). Every slot and block starts uncomposed.
void ground_cache_init(GroundCache *cache, int tile_bits, int start_level);
// Moves the windows to the camera (x and z of pos). Slots keep the square they hold: a slot
// now wanted for another square is no longer used until that square is composed into it.
void ground_cache_move(GroundCache *cache, const Terrain *terrain, Vec3 pos);
// Texture key to draw square (sx, sy) of level with, or -1 when the window does not hold it
// composed. Level 6 answers the block's key whether or not it is composed.
int ground_cache_lookup(const GroundCache *cache, int level, int sx, int sy);
// The uncomposed texture nearest to pos: blocks never composed first, then stale blocks and
// window squares together. 0 when everything in the windows and blocks is composed.
int ground_cache_next(const GroundCache *cache, const Terrain *terrain, Vec3 pos, GroundJob *job);
// Records job as composed: its slot now holds its square.
void ground_cache_done(GroundCache *cache, const GroundJob *job);
// Marks every slot and block whose square touches the rectangle of samples (c0, r0, c1, r1
// inclusive) as needing composition again.
void ground_cache_mark_dirty(GroundCache *cache, const int rect[4]);
// Samples covered by a square of level (0 .. 6): first column, first row and side.
void ground_square_samples(int level, int sx, int sy, int *c0, int *r0, int *side);

// Sizes the split bitmap for the terrain.
void ground_mesh_init(GroundMesh *mesh, const Terrain *terrain);
// Rebuilds the split bitmap for a camera at pos: block depths, camera windows, error test,
// then every node the terrain forces to full detail (lod_forced) split down to its tiles.
void ground_mesh_split(GroundMesh *mesh, const Terrain *terrain, Vec3 pos);
// Marks every node split: the whole heightfield at full detail (the reference the speed
// figures compare against).
void ground_mesh_split_all(GroundMesh *mesh, const Terrain *terrain);
// 1 when node (depth, a, b) is marked split.
int ground_mesh_is_split(const GroundMesh *mesh, int depth, int a, int b);
// Walks the split tree and fills the triangles, grouped into batches by texture key. With a
// view the batches come nearest first (the order the walk first meets their keys, children
// on the camera's side first); view null draws everything (no culling) in key order. Textures come from cache (null: the blocks).
// Allocates only while the buffers grow past their largest size so far.
void ground_mesh_build(GroundMesh *mesh, const Terrain *terrain, const GroundCache *cache,
                       const GroundView *view);
// Triangles built by the last ground_mesh_build.
inline int ground_mesh_triangles(const GroundMesh *mesh) { return (int)mesh->vertices.size() / 3; }

// A view from a camera's axes (right x, up y, back z; the view looks along -z) with side
// planes for a frustum of half-extents half_w and half_h at unit distance.
GroundView ground_view_make(Vec3 pos, Vec3 right, Vec3 up, Vec3 back, float half_w, float half_h);
