// The ground's level of detail: camera windows of composed textures, the split bitmap of the
// quadtree and the triangle fans of the nodes drawn. No GL: the renderer hands the batches to
// the driver.
#include "render/ground_mesh.h"

#include <algorithm>
#include <cmath>

#include "track/terrain.h"

namespace {

// Clamps v into lo .. hi, both ends included.
inline int clampi(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Block keys follow GROUND_BLOCK_KEY in row order with side blocks per row: with 2 blocks per row,
// block (1, 1) is GROUND_BLOCK_KEY + 3.
inline int block_key(int side, int bx, int by) { return GROUND_BLOCK_KEY + by * side + bx; }

// Marks node (d, a, b) split, then each ancestor, stopping at the first one already set. Bits are
// only set here or all at once, so every split node has a split parent, and an ancestor found set
// means every node above it is set too.
void split_set(GroundMesh *m, int d, int a, int b) {
    for (;;) {
        // Flat index of the node, whose bit is k mod 64 in word k / 64.
        int k = ground_lod_index(d, a, b);
        uint64_t bit = uint64_t(1) << (k & 63);
        if (m->split[k >> 6] & bit) return;
        m->split[k >> 6] |= bit;
        if (d == 0) return;
        // The parent of (d, a, b) is (d - 1, a / 2, b / 2).
        d--, a >>= 1, b >>= 1;
    }
}

inline int split_get(const GroundMesh *m, int d, int a, int b) {
    int k = ground_lod_index(d, a, b);
    return (int)((m->split[k >> 6] >> (k & 63)) & 1);
}

// Error test from a node down: split where the bound exceeds the squared horizontal distance
// from the camera to the node's centre.
void error_test(GroundMesh *m, const Terrain *t, float cx, float cz, int d, int a, int b) {
    // n is the depth of single tiles.
    int n = t->tile_bits;
    // Node width in world units: world_size / 2^d.
    float side = t->world_size * std::ldexp(1.0f, -d);
    float dx = (a + 0.5f) * side - cx, dz = (b + 0.5f) * side - cz;
    int split = split_get(m, d, a, b);
    // Only an unsplit node is tested; a node that a window or the block rule already split stays
    // split.
    if (!split && t->lod_error[ground_lod_index(d, a, b)] > dx * dx + dz * dz) {
        split_set(m, d, a, b);
        split = 1;
    }
    // Children are tested only below split nodes, down to depth n; a node split for another reason
    // is still descended, so a child with a large error can split.
    if (!split || d == n) return;
    for (int k = 0; k < 4; k++) error_test(m, t, cx, cz, d + 1, 2 * a + (k & 1), 2 * b + (k >> 1));
}

// Nodes the terrain forces to full detail: each one split down to its tiles (and its
// ancestors with it, so that the walk reaches it).
void forced_split(GroundMesh *m, const Terrain *t) {
    // lod_forced holds one bit per node in ground_lod_index order; without it nothing is forced.
    const uint8_t *forced = t->lod_forced;
    if (!forced) return;
    int n = t->tile_bits, count = t->lod_node_count;
    for (int byte = 0; byte < (count + 7) / 8; byte++) {
        // A zero byte skips eight nodes at once.
        if (!forced[byte]) continue;
        for (int bit = 0; bit < 8; bit++) {
            int k = byte * 8 + bit;
            if (k >= count || !((forced[byte] >> bit) & 1)) continue;
            // The node's depth is the last d whose first index, ground_lod_index(d, 0, 0), is not
            // past k.
            int d = 0;
            while (d < n && ground_lod_index(d + 1, 0, 0) <= k) d++;
            int off = k - ground_lod_index(d, 0, 0);
            // Within one depth the index runs along a first, then b: off = a + (b << d).
            int a = off & ((1 << d) - 1), b = off >> d;
            // Every descendant from depth d down to n, 2^(dd - d) per side, is split; split_set
            // brings the ancestors along.
            for (int dd = d; dd <= n; dd++) {
                int span = 1 << (dd - d);
                for (int j = 0; j < span; j++)
                    for (int i = 0; i < span; i++) split_set(m, dd, a * span + i, b * span + j);
            }
        }
    }
}

// What one walk of the quadtree reads, and the mesh it adds leaves to; cache and view may be null.
struct Walk {
    GroundMesh *mesh;
    const Terrain *terrain;
    const GroundCache *cache;
    const GroundView *view;
};

// 1 when the node's box lies wholly behind the camera or outside a side plane.
int node_hidden(const Walk &w, int d, int a, int b) {
    // Without a view nothing is culled.
    if (!w.view) return 0;
    const Terrain *t = w.terrain;
    float side = t->world_size * std::ldexp(1.0f, -d);
    // The box spans the node's square and the terrain's whole height range.
    float lo[3] = {a * side, t->min_height, b * side};
    float hi[3] = {(a + 1) * side, t->max_height, (b + 1) * side};
    const Vec3 &v = w.view->dir;
    // The box corner farthest along the view direction; when even this one lies behind the camera,
    // the whole box does.
    float corner[3] = {v.x >= 0 ? hi[0] : lo[0], v.y >= 0 ? hi[1] : lo[1], v.z >= 0 ? hi[2] : lo[2]};
    const Vec3 &p = w.view->pos;
    if ((corner[0] - p.x) * v.x + (corner[1] - p.y) * v.y + (corner[2] - p.z) * v.z < 0.0f) return 1;
    for (int k = 0; k < w.view->plane_count; k++) {
        const float *q = w.view->planes[k];
        // Value of the corner farthest to the plane's inner side; below zero the whole box is
        // outside that plane.
        float far = (q[0] >= 0 ? hi[0] : lo[0]) * q[0] + (q[1] >= 0 ? hi[1] : lo[1]) * q[1] +
                    (q[2] >= 0 ? hi[2] : lo[2]) * q[2] + q[3];
        if (far < 0.0f) return 1;
    }
    return 0;
}

int leaf_key(const Walk &w, int d, int a, int b) {
    int n = w.terrain->tile_bits;
    // tx, ty is the node's first tile; a node at depth d spans 2^(n - d) tiles per side.
    int tx = a << (n - d), ty = b << (n - d);
    if (w.cache) {
        // A level-o square spans 2^o tiles, so levels from n - d up hold the whole node; the
        // finest composed one from start_level on wins.
        for (int o = std::max(w.cache->start_level, n - d); o < GROUND_LEVELS; o++) {
            int key = ground_cache_lookup(w.cache, o, tx >> o, ty >> o);
            if (key >= 0) return key;
        }
    }
    // Otherwise the node's 64-tile block, with 1 << (n - 6) blocks per row.
    return block_key(1 << (n - 6), tx >> 6, ty >> 6);
}

void add_leaf(const Walk &w, int d, int a, int b, int full) {
    w.mesh->leaves.push_back(GroundLeaf{d, a, b, full, leaf_key(w, d, a, b)});
}

// Walks the four children of a split node; the walk starts at the root, which ground_mesh_split
// always marks split.
void visit(const Walk &w, int d, int a, int b) {
    int n = w.terrain->tile_bits;
    // Seen from a camera the child on the camera's side comes first and the one across from
    // it last: the leaves come out roughly nearest first.
    int near = 0;
    if (w.view) {
        float half = w.terrain->world_size * std::ldexp(1.0f, -d - 1);
        near = (w.view->pos.x >= (2 * a + 1) * half ? 1 : 0) |
               (w.view->pos.z >= (2 * b + 1) * half ? 2 : 0);
    }
    for (int order = 0; order < 4; order++) {
        // order ^ near puts the near child first, the two beside it next, and the child diagonally
        // across last.
        int k = order ^ near;
        int ca = 2 * a + (k & 1), cb = 2 * b + (k >> 1);
        // A hidden child is counted and neither drawn nor descended.
        if (node_hidden(w, d + 1, ca, cb)) {
            w.mesh->nodes_culled++;
            continue;
        }
        // An unsplit child is a leaf; a split child at depth n is a single tile drawn as a full
        // leaf; a split child above depth n is walked on.
        if (!split_get(w.mesh, d + 1, ca, cb))
            add_leaf(w, d + 1, ca, cb, 0);
        else if (d + 1 == n)
            add_leaf(w, d + 1, ca, cb, 1);
        else
            visit(w, d + 1, ca, cb);
    }
}

// The samples strictly inside one side of a leaf that a finer neighbour puts there, in
// ascending order: node (d, a, b) is the neighbour, adj the side of it that touches the leaf
// (0 its first row or column, 1 its last), along_x whether that side runs along x.
void edge_points(const GroundMesh *m, int n, int d, int a, int b, int along_x, int adj,
                 int *out, int *count) {
    int side = 1 << d;
    // A neighbour outside the field or unsplit adds no points: it meets the leaf along one whole
    // edge.
    if (a < 0 || b < 0 || a >= side || b >= side || d > n || !split_get(m, d, a, b)) return;
    // s is the neighbour's width in samples, 2^(n - d + 1).
    int s = 1 << (n - d + 1);
    // The neighbour's midpoint along the shared side, in samples.
    int mid = (along_x ? a : b) * s + s / 2;
    if (d < n) {
        // The neighbour's two children on the touching side: along x they sit in row 2b + adj,
        // otherwise in column 2a + adj.
        int fa = along_x ? 2 * a : 2 * a + adj, fb = along_x ? 2 * b + adj : 2 * b;
        edge_points(m, n, d + 1, fa, fb, along_x, adj, out, count);
        // The first child's points, then this midpoint, then the second child's, so the list comes
        // out ascending.
        out[(*count)++] = mid;
        edge_points(m, n, d + 1, along_x ? fa + 1 : fa, along_x ? fb : fb + 1, along_x, adj,
                    out, count);
    } else {
        // A split tile adds only its midpoint, since tiles have no children.
        out[(*count)++] = mid;
    }
}

// A cursor into the vertex buffer, with the sample origin and inverse width of the current batch's
// texture square.
struct Emit {
    const Terrain *t;
    GroundVertex *out;
    int q0c, q0r;
    float inv_side;
};

inline void vertex(Emit &e, int c, int r) {
    const Terrain *t = e.t;
    GroundVertex &v = *e.out++;
    v.x = c * t->spacing;
    v.z = r * t->spacing;
    // Height of sample (c, r) in the row-major grid.
    v.y = t->heights[(size_t)r * t->grid_size + c];
    // Texture coordinates run 0 to 1 across the square: for a square at sample 8 that is 8 wide,
    // sample 12 gets u = 0.5.
    v.u = (c - e.q0c) * e.inv_side;
    v.v = (r - e.q0r) * e.inv_side;
}

inline void triangle(Emit &e, int c0, int r0, int c1, int r1, int c2, int r2) {
    vertex(e, c0, r0);
    vertex(e, c1, r1);
    vertex(e, c2, r2);
}

// Boundary of a leaf counter-clockwise seen from above (+z first, then +x), with the points
// its finer neighbours put on its sides; the full tile takes every side's midpoint.
int leaf_loop(const GroundMesh *m, int n, const GroundLeaf &leaf, int (*loop)[2]) {
    int d = leaf.depth, a = leaf.a, b = leaf.b;
    // The leaf spans s samples, from (c0, r0) to (c1, r1).
    int s = 1 << (n - d + 1);
    int c0 = a * s, r0 = b * s, c1 = c0 + s, r1 = r0 + s;
    // Scratch for one side's points, one per thread.
    static thread_local int pts[1 << 13];
    int count = 0, k = 0;
    loop[count][0] = c0, loop[count][1] = r0, count++;
    // Left side, rows ascending.
    k = 0;
    // A full tile takes the side's midpoint; otherwise the left neighbour, a - 1, gives points
    // from its last column (adj 1).
    if (leaf.full) pts[k++] = r0 + s / 2;
    else edge_points(m, n, d, a - 1, b, 0, 1, pts, &k);
    for (int i = 0; i < k; i++) loop[count][0] = c0, loop[count][1] = pts[i], count++;
    loop[count][0] = c0, loop[count][1] = r1, count++;
    // Bottom side, columns ascending.
    k = 0;
    // The neighbour below, b + 1, gives points from its first row.
    if (leaf.full) pts[k++] = c0 + s / 2;
    else edge_points(m, n, d, a, b + 1, 1, 0, pts, &k);
    for (int i = 0; i < k; i++) loop[count][0] = pts[i], loop[count][1] = r1, count++;
    loop[count][0] = c1, loop[count][1] = r1, count++;
    // Right side, rows descending.
    k = 0;
    // The right neighbour, a + 1, gives points from its first column; they are added descending to
    // keep going round.
    if (leaf.full) pts[k++] = r0 + s / 2;
    else edge_points(m, n, d, a + 1, b, 0, 0, pts, &k);
    for (int i = k - 1; i >= 0; i--) loop[count][0] = c1, loop[count][1] = pts[i], count++;
    loop[count][0] = c1, loop[count][1] = r0, count++;
    // Top side, columns descending.
    k = 0;
    // The neighbour above, b - 1, gives points from its last row, added descending.
    if (leaf.full) pts[k++] = c0 + s / 2;
    else edge_points(m, n, d, a, b - 1, 1, 1, pts, &k);
    for (int i = k - 1; i >= 0; i--) loop[count][0] = pts[i], loop[count][1] = r0, count++;
    // 4 when no side gains a point, 8 for a full tile.
    return count;
}

}  // namespace

int ground_camera_sample(float coord, float spacing) {
    // A non-finite place, or a spacing that is zero, negative or NaN, gives sample 0.
    if (!std::isfinite(coord) || !(spacing > 0.0f)) return 0;
    float g = std::floor(coord / spacing);
    // 2^24: the floored quotient is clamped to it so that the int conversion cannot overflow. 10.2
    // with spacing 1.5 gives floor(6.8) = 6.
    const float limit = 16777216.0f;
    if (!(g > -limit)) return -(1 << 24);
    if (g > limit) return 1 << 24;
    return (int)g;
}

int ground_window_first(int g, int shift, int count, int *size) {
    // A window of up to GROUND_WINDOW squares, never more than the field's count of squares.
    int w = count < GROUND_WINDOW ? count : GROUND_WINDOW;
    *size = w;
    // Squares start every 2^shift samples, and shift must be at least 1. With shift 1 and g = 10
    // the camera is in square 5 and the window starts at ((10 - 1) >> 1) - 1 = 3; the clamp keeps
    // the window inside the field.
    int first = ((g - (1 << (shift - 1))) >> shift) - 1;
    return clampi(first, 0, count - w);
}

// A level-L square spans 2 << L samples: level 1, sx 3 starts at sample 12 and is 4 wide.
void ground_square_samples(int level, int sx, int sy, int *c0, int *r0, int *side) {
    *side = 2 << level;
    *c0 = sx * *side;
    *r0 = sy * *side;
}

void ground_cache_init(GroundCache *cache, int tile_bits, int start_level) {
    cache->tile_bits = tile_bits;
    // start_level stays in 0 .. GROUND_BLOCK_LEVEL; levels below it are never composed or looked
    // up.
    cache->start_level = clampi(start_level, 0, GROUND_BLOCK_LEVEL);
    for (GroundLevel &l : cache->levels) {
        l.first[0] = l.first[1] = 0;
        l.size = 0;
        // sx = -1 marks a slot never used; ground_cache_mark_dirty skips those.
        for (GroundSlot &s : l.slots) s = GroundSlot{-1, -1, 0};
    }
    // One block per 64 tiles along a side: 1 for tile_bits 6, 2 for 7, so tile_bits must be at
    // least 6.
    cache->block_side = 1 << (tile_bits - 6);
    cache->block_composed.assign((size_t)cache->block_side * cache->block_side, 0);
}

void ground_cache_move(GroundCache *cache, const Terrain *t, Vec3 pos) {
    int g[2] = {ground_camera_sample(pos.x, t->spacing), ground_camera_sample(pos.z, t->spacing)};
    for (int o = 0; o < GROUND_LEVELS; o++) {
        GroundLevel &l = cache->levels[o];
        // Level-o squares span 2^(o + 1) samples, hence the shift, and the field holds
        // 2^(tile_bits - o) of them per side; size comes out the same for both axes.
        for (int axis = 0; axis < 2; axis++)
            l.first[axis] = ground_window_first(g[axis], o + 1, 1 << (cache->tile_bits - o), &l.size);
    }
}

int ground_cache_lookup(const GroundCache *cache, int level, int sx, int sy) {
    if (level >= GROUND_BLOCK_LEVEL) {
        int side = cache->block_side;
        // Block levels always answer, with the square clamped onto the field.
        return block_key(side, clampi(sx, 0, side - 1), clampi(sy, 0, side - 1));
    }
    if (level < cache->start_level) return -1;
    const GroundLevel &l = cache->levels[level];
    if (sx < l.first[0] || sx >= l.first[0] + l.size || sy < l.first[1] || sy >= l.first[1] + l.size)
        return -1;
    // Each square maps to one of 16 slots by its coordinates mod 4: sx 10, sy 7 take slot 2 + 12 =
    // 14. The slot answers only when composed and holding this very square.
    int slot = (sx & 3) + 4 * (sy & 3);
    const GroundSlot &s = l.slots[slot];
    return s.composed && s.sx == sx && s.sy == sy ? level * GROUND_SLOTS + slot : -1;
}

int ground_cache_next(const GroundCache *cache, const Terrain *t, Vec3 pos, GroundJob *job) {
    // A non-finite camera place counts as 0.
    float px = std::isfinite(pos.x) ? pos.x : 0.0f, pz = std::isfinite(pos.z) ? pos.z : 0.0f;
    float best = INFINITY;
    int found = 0;
    auto consider = [&](int level, int sx, int sy, int key) {
        // Square width in world units at this level; the nearest square centre wins, and ties keep
        // the first found.
        float side = t->tile_size * (float)(1 << level);
        float dx = (sx + 0.5f) * side - px, dz = (sy + 0.5f) * side - pz;
        float dist = dx * dx + dz * dz;
        if (!found || dist < best) {
            best = dist;
            *job = GroundJob{level, sx, sy, key};
            found = 1;
        }
    };
    // Blocks never composed come first: they stand in for everything else. Blocks that
    // only went stale queue with the windows, so that ruts far away cannot starve them.
    int side = cache->block_side;
    for (int by = 0; by < side; by++)
        for (int bx = 0; bx < side; bx++)
            if (cache->block_composed[(size_t)by * side + bx] == GROUND_BLOCK_EMPTY)
                consider(GROUND_BLOCK_LEVEL, bx, by, block_key(side, bx, by));
    // While any block is empty, only empty blocks are offered.
    if (found) return 1;
    for (int by = 0; by < side; by++)
        for (int bx = 0; bx < side; bx++)
            if (cache->block_composed[(size_t)by * side + bx] == GROUND_BLOCK_STALE)
                consider(GROUND_BLOCK_LEVEL, bx, by, block_key(side, bx, by));
    for (int o = cache->start_level; o < GROUND_LEVELS; o++) {
        const GroundLevel &l = cache->levels[o];
        for (int y = 0; y < l.size; y++)
            for (int x = 0; x < l.size; x++) {
                int sx = l.first[0] + x, sy = l.first[1] + y;
                int slot = (sx & 3) + 4 * (sy & 3);
                const GroundSlot &s = l.slots[slot];
                // A square is due when its slot is not composed or holds another square.
                if (!(s.composed && s.sx == sx && s.sy == sy))
                    consider(o, sx, sy, o * GROUND_SLOTS + slot);
            }
    }
    return found;
}

void ground_cache_done(GroundCache *cache, const GroundJob *job) {
    if (job->level >= GROUND_BLOCK_LEVEL) {
        // Block keys index block_composed once GROUND_BLOCK_KEY is taken off.
        cache->block_composed[job->key - GROUND_BLOCK_KEY] = GROUND_BLOCK_CURRENT;
        return;
    }
    GroundSlot &s = cache->levels[job->level].slots[job->key % GROUND_SLOTS];
    // The slot now holds this square, composed; whatever square it held before is dropped.
    s = GroundSlot{job->sx, job->sy, 1};
}

void ground_cache_mark_dirty(GroundCache *cache, const int rect[4]) {
    // rect is in samples, lowest column and row first; the comparisons include equality, so a
    // square whose border sample lies on rect's edge counts as touched.
    auto touches = [&](int level, int sx, int sy) {
        int c0, r0, side;
        ground_square_samples(level, sx, sy, &c0, &r0, &side);
        return c0 <= rect[2] && c0 + side >= rect[0] && r0 <= rect[3] && r0 + side >= rect[1];
    };
    // Every used slot over the rect loses composed, so ground_cache_next offers its square again.
    for (int o = 0; o < GROUND_LEVELS; o++)
        for (GroundSlot &s : cache->levels[o].slots)
            if (s.sx >= 0 && touches(o, s.sx, s.sy)) s.composed = 0;
    int side = cache->block_side;
    // Only current blocks go stale; an empty block stays empty and keeps its place ahead of
    // everything.
    for (int by = 0; by < side; by++)
        for (int bx = 0; bx < side; bx++)
            if (touches(GROUND_BLOCK_LEVEL, bx, by) &&
                cache->block_composed[(size_t)by * side + bx] == GROUND_BLOCK_CURRENT)
                cache->block_composed[(size_t)by * side + bx] = GROUND_BLOCK_STALE;
}

void ground_mesh_init(GroundMesh *mesh, const Terrain *t) {
    mesh->tile_bits = t->tile_bits;
    // Nodes at depths 0 .. tile_bits in all, the first index past the deepest.
    int nodes = ground_lod_index(t->tile_bits + 1, 0, 0);
    // One bit per node, rounded up to whole 64-bit words.
    mesh->split.assign((size_t)(nodes + 63) / 64, 0);
    // A counter per key: window keys below GROUND_BLOCK_KEY, then one per block, 4^(tile_bits - 6)
    // of them.
    mesh->key_counts.assign(GROUND_BLOCK_KEY + ((size_t)1 << (2 * (t->tile_bits - 6))), 0);
    mesh->key_seen.assign(mesh->key_counts.size(), 0);
    mesh->key_order.clear();
    mesh->key_order.reserve(mesh->key_counts.size());
    mesh->leaves.clear();
    mesh->sorted.clear();
    mesh->vertices.clear();
    mesh->batches.clear();
    mesh->nodes_culled = 0;
}

void ground_mesh_split(GroundMesh *m, const Terrain *t, Vec3 pos) {
    int n = t->tile_bits;
    // The splits are rebuilt from nothing on each call.
    std::fill(m->split.begin(), m->split.end(), 0);
    // Every node drawn lies inside one block texture.
    for (int d = 0; d <= n - 6; d++)
        for (int b = 0; b < (1 << d); b++)
            for (int a = 0; a < (1 << d); a++) split_set(m, d, a, b);
    // Camera windows, finest first; each coarser one reaches past the finer by a node.
    int g[2] = {ground_camera_sample(pos.x, t->spacing), ground_camera_sample(pos.z, t->spacing)};
    int prev_lo[2] = {-1, -1}, prev_hi[2] = {-1, -1};
    // From the finest depth up; a depth-d node spans 2^(n - d + 1) samples, which is the shift the
    // window takes.
    for (int d = n; d >= 1; d--) {
        int count = 1 << d, lo[2], hi[2];
        for (int axis = 0; axis < 2; axis++) {
            int size;
            int first = ground_window_first(g[axis], n - d + 1, count, &size);
            lo[axis] = first;
            hi[axis] = first + size;
            // When the finer window ends exactly on this window's end, counted in finer nodes,
            // this one grows by a node: finer hi 20 and coarse hi 10 make coarse hi 11. The start
            // does the same on its side.
            if (d < n && prev_hi[axis] == 2 * hi[axis]) hi[axis]++;
            if (d < n && prev_lo[axis] == 2 * lo[axis]) lo[axis]--;
            // Growing may pass the field's edge, so both ends are clamped to 0 .. count.
            lo[axis] = clampi(lo[axis], 0, count);
            hi[axis] = clampi(hi[axis], 0, count);
        }
        for (int b = lo[1]; b < hi[1]; b++)
            for (int a = lo[0]; a < hi[0]; a++) split_set(m, d, a, b);
        for (int axis = 0; axis < 2; axis++) prev_lo[axis] = lo[axis], prev_hi[axis] = hi[axis];
    }
    // The error test runs only when the terrain has per-node errors.
    if (t->lod_error) error_test(m, t, pos.x, pos.z, 0, 0, 0);
    forced_split(m, t);
}

void ground_mesh_split_all(GroundMesh *m, const Terrain *t) {
    // Every bit set, so the walk goes down to single tiles everywhere.
    std::fill(m->split.begin(), m->split.end(), ~uint64_t(0));
}

int ground_mesh_is_split(const GroundMesh *mesh, int depth, int a, int b) {
    return split_get(mesh, depth, a, b);
}

void ground_mesh_build(GroundMesh *m, const Terrain *t, const GroundCache *cache,
                       const GroundView *view) {
    int n = t->tile_bits;
    Walk w = {m, t, cache, view};
    m->leaves.clear();
    m->batches.clear();
    m->nodes_culled = 0;
    visit(w, 0, 0, 0);

    // Group the leaves by texture key (counting sort) and size the vertex buffer.
    std::fill(m->key_counts.begin(), m->key_counts.end(), 0);
    size_t vertex_count = 0;
    // Room for one leaf's loop: four corners and the points on its sides, one buffer per thread.
    static thread_local int loop[4 * (1 << 12) + 8][2];
    for (const GroundLeaf &leaf : m->leaves) {
        m->key_counts[leaf.key]++;
        int corners = leaf_loop(m, n, leaf, loop);
        // A four-point loop makes two triangles, 6 vertices; any other loop becomes a fan of one
        // triangle per point, so a full tile's 8 points take 24.
        vertex_count += corners == 4 ? 6 : 3 * (size_t)corners;
    }
    int total = 0;
    if (view) {
        // Batches in the order their first leaf was walked, nearest first, so that the depth
        // test turns away the ground behind a rise before it is textured.
        m->key_order.clear();
        for (const GroundLeaf &leaf : m->leaves)
            if (m->key_seen[leaf.key] == 0) {
                m->key_seen[leaf.key] = 1;
                m->key_order.push_back(leaf.key);
            }
        for (int key : m->key_order) {
            int here = m->key_counts[key];
            // The counts become each key's first place in sorted, and key_seen is cleared again so
            // it is all zero for the next build.
            m->key_counts[key] = total;
            total += here;
            m->key_seen[key] = 0;
        }
    } else {
        // Without a view the batches follow key order: a running sum over every key.
        for (int &c : m->key_counts) {
            int here = c;
            c = total;
            total += here;
        }
    }
    m->sorted.resize(m->leaves.size());
    // Scatters each leaf to its key's next place; leaves of one key keep their walk order.
    for (const GroundLeaf &leaf : m->leaves) m->sorted[m->key_counts[leaf.key]++] = leaf;
    m->vertices.resize(vertex_count);

    Emit e = {t, m->vertices.data(), 0, 0, 1.0f};
    int key = -1;
    for (const GroundLeaf &leaf : m->sorted) {
        // A new key opens a new batch; sorted holds each key's leaves together, so each key gets
        // one batch.
        if (leaf.key != key) {
            key = leaf.key;
            int level, sx, sy;
            if (key >= GROUND_BLOCK_KEY) {
                int side = 1 << (n - 6);
                level = GROUND_BLOCK_LEVEL;
                sx = (key - GROUND_BLOCK_KEY) % side;
                sy = (key - GROUND_BLOCK_KEY) / side;
            } else {
                level = key / GROUND_SLOTS;
                // A window key takes its square from the cache slot; leaf_key gives window keys
                // only when a cache was passed.
                const GroundSlot &s = cache->levels[level].slots[key % GROUND_SLOTS];
                sx = s.sx, sy = s.sy;
            }
            int qside;
            ground_square_samples(level, sx, sy, &e.q0c, &e.q0r, &qside);
            // This batch's texture coordinates are relative to its square.
            e.inv_side = 1.0f / (float)qside;
            int first = (int)(e.out - m->vertices.data());
            m->batches.push_back(GroundBatch{key, first, 0});
        }
        int count = leaf_loop(m, n, leaf, loop);
        int s = 1 << (n - leaf.depth + 1);
        int c0 = leaf.a * s, r0 = leaf.b * s, c1 = c0 + s, r1 = r0 + s;
        if (count == 4) {
            // Two triangles along the node's chessboard diagonal.
            if (((leaf.a ^ leaf.b) & 1) == 0) {
                // Even a ^ b: the diagonal from (c0, r0) to (c1, r1).
                triangle(e, c0, r0, c0, r1, c1, r1);
                triangle(e, c0, r0, c1, r1, c1, r0);
            } else {
                // Odd a ^ b: the diagonal from (c1, r0) to (c0, r1).
                triangle(e, c0, r0, c0, r1, c1, r0);
                triangle(e, c1, r0, c0, r1, c1, r1);
            }
        } else {
            // A fan round the node's centre through every point on its sides.
            int cc = c0 + s / 2, cr = r0 + s / 2;
            for (int i = 0; i < count; i++) {
                // The last point closes the fan back to the first.
                int j = i + 1 == count ? 0 : i + 1;
                triangle(e, cc, cr, loop[i][0], loop[i][1], loop[j][0], loop[j][1]);
            }
        }
        // The batch's vertex count is brought up to date after each leaf.
        m->batches.back().count = (int)(e.out - m->vertices.data()) - m->batches.back().first;
    }
}

GroundView ground_view_make(Vec3 pos, Vec3 right, Vec3 up, Vec3 back, float half_w, float half_h) {
    GroundView v = {};
    v.pos = pos;
    // The view direction is the negated back axis.
    v.dir = -back;
    Vec3 fwd = v.dir;
    // Inward normals of the four sides: forward * half extent +- the side axis.
    Vec3 normals[4] = {
        fwd * half_w + right,             // left plane
        fwd * half_w - right,             // right plane
        fwd * half_h + up,                // bottom plane
        fwd * half_h - up,                // top plane
    };
    // A point at depth z along fwd and offset x along right is inside the left plane when z *
    // half_w + x >= 0, so half_w and half_h are half extents per unit of depth.
    for (int k = 0; k < 4; k++) {
        Vec3 nrm = normals[k];
        v.planes[k][0] = nrm.x;
        v.planes[k][1] = nrm.y;
        v.planes[k][2] = nrm.z;
        // Each plane passes through the camera's place.
        v.planes[k][3] = -vec_dot(nrm, pos);
    }
    // No near or far plane; node_hidden tests for boxes behind the camera with dir on its own.
    v.plane_count = 4;
    return v;
}
