// A small toolkit for building the ".jm" models of bikes and riders: vectors, lofted
// sections (tubes, pipes, ellipsoids, turned parts), extruded outlines, boxes, bone weights
// and writing a model with its simpler "_lod" versions as gzip members.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct V3 {
    float x, y, z;
};
inline V3 v3(float x, float y, float z) { return {x, y, z}; }
inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 cross(V3 a, V3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float length(V3 a);
V3 normalised(V3 a);   // (0, 1, 0) for a zero vector
V3 lerp(V3 a, V3 b, float t);

enum { MESH_BONES = 9 };   // the skinned rider's bones

struct MeshVertex {
    V3 p, n;
    float u, v;              // v runs up the picture
    float w[MESH_BONES];     // bone weights (skinned models only)
};

struct GenMesh {
    float material;          // shininess; -1 reflection layer
    float color[3];          // specular colour (reflection strength for -1)
    std::vector<MeshVertex> vertices;
    std::vector<int> triangles;
    // Shows its picture's clear places (spokes): the simpler versions keep it apart, so it
    // keeps its picture where the rest may be drawn in the picture's colours.
    bool cut_out = false;
};

// A rectangle of the picture: u0..u1 left to right, v0..v1 bottom to top (0..1).
struct UvRect {
    float u0, v0, u1, v1;
};
// The rectangle of pixels x0..x1, y0..y1 (rows top first) of a size x size picture.
UvRect uv_pixels(int size, int x0, int y0, int x1, int y1);

// One cross-section of a loft: the outline centred on c in the plane of e1, e2,
// r1 and r2 its half sizes along them; roundness 2 is an ellipse, larger values squarer.
struct Section {
    V3 c, e1, e2;
    float r1, r2;
    float roundness;
};

// Joins the sections with `sides` segments round each; u runs round the outline, v along
// the loft; caps close the first and last sections.
void mesh_loft(GenMesh *m, const std::vector<Section> &sections, int sides, UvRect uv,
               bool cap_first, bool cap_last);
// A round tube from a to b, radius ra at a and rb at b.
void mesh_tube(GenMesh *m, V3 a, V3 b, float ra, float rb, int sides, UvRect uv, bool caps);
// A tube of radius r along a polyline, smoothed round its bends.
void mesh_pipe(GenMesh *m, const std::vector<V3> &points, float r, int sides, UvRect uv,
               bool caps);
// A swept outline along a polyline with its half sizes per point: r1 across the path in the
// plane the path starts in with the x axis (up for a path in the y-z plane), r2 along x;
// `smooth` passes of corner cutting round the bends.
struct SweepPoint {
    V3 p;
    float r1, r2;
};
void mesh_sweep(GenMesh *m, const std::vector<SweepPoint> &points, float roundness, int sides,
                UvRect uv, bool caps, int smooth);
// A rounded box of half sizes h about c (roundness as in Section, along x, y, z); a plain
// box in the simpler versions.
void mesh_block(GenMesh *m, V3 c, V3 h, float roundness, int sides, UvRect uv);
// A plain box of half sizes h about c: six quads, each mapped onto uv.
void mesh_box(GenMesh *m, V3 c, V3 h, UvRect uv);
// An ellipsoid of half sizes h about c.
void mesh_ellipsoid(GenMesh *m, V3 c, V3 h, int sides, int rings, UvRect uv);
// A turned part round the x axis through c: profile points (x offset, radius), from one
// end to the other; open at both ends (give radius 0 to close).
void mesh_turned(GenMesh *m, V3 c, const std::vector<std::pair<float, float>> &profile,
                 int sides, UvRect uv);
// An outline in the y-z plane (pairs z, y, any winding) extruded from x0 to x1: both faces
// map the outline's bounds onto face_uv, read from outside (the +x face with u along -z,
// the -x face with u along +z); the rim maps onto rim_uv (none at the simplest level of
// detail). Faces only on the sides given (bit 0 the -x face, bit 1 the +x face; 3 both).
void mesh_slab(GenMesh *m, const std::vector<std::pair<float, float>> &outline, float x0,
               float x1, UvRect face_uv, UvRect rim_uv, int faces = 3);
// A flat quad a, b, c, d (counter-clockwise seen from its front) mapped onto uv with a at
// (u0, v0), b at (u1, v0), c at (u1, v1).
void mesh_quad(GenMesh *m, V3 a, V3 b, V3 c, V3 d, UvRect uv, bool two_sided);
// Moves every vertex from index first on by d.
void mesh_move(GenMesh *m, size_t first, V3 d);
// Mirrors the vertices from index first on across x = 0 into new geometry.
void mesh_mirror_x(GenMesh *m, size_t first);
// Sets the bone weights of the vertices from index first on by their rest position.
void mesh_weigh(GenMesh *m, size_t first, const std::function<void(V3, float *)> &weights);

// A model of meshes (the first is drawn first); bones 0 or MESH_BONES.
struct GenModel {
    std::vector<GenMesh> meshes;
    int bones;
};
// The model's ".jm" text ("JM1", or "JM2" with its bone weights).
std::string mesh_model_text(const GenModel &model);
// One lit mesh of every lit mesh of the model, of one soft sheen shared by every simpler
// version, and one more of the cut-out ones; the reflection layers are left out. The simpler versions are drawn so: from afar
// one draw per part, with no material change between parts, costs less than the shine of
// each material shows, and the reflection pass is left out with them.
GenModel mesh_simplify_materials(const GenModel &model);
// Writes "@name.jm" and, from the same builder at detail 1 and 2, "@name_lod4.jm" and
// "@name_lod6.jm" (their materials simplified), each as a gzip member ("name.jm.gz").
// build(detail) returns the model. Returns the three models' triangle counts summed.
int mesh_write_lods(const char *name, const std::function<GenModel(int detail)> &build);
// Sides of a round part at a level of detail (0 full, 1 and 2 simpler), at least 3.
int mesh_sides(int sides, int detail);
// The level of detail mesh_write_lods is building (0 outside it): pipes lose their rounded
// bends and blocks become plain boxes above 0.
int mesh_detail();
