// The mesh toolkit of the bike and rider models: lofts and the shapes made from them,
// extruded outlines, mirroring, bone weights and the ".jm" writer.
#include "mesh.h"

#include <zlib.h>

#include <cmath>
#include <cstring>

#include "gen.h"

namespace {

// A full turn in radians; mesh_loft spaces the points of each outline TAU / sides apart.
const float TAU = 6.2831853f;

// The level of detail being built (0 full, 1 and 2 the simpler versions), set by
// mesh_write_lods around each build: bends and boxes follow it.
int g_detail = 0;

// Fixed decimals without trailing zeros: "1.5", "0", "-0.25".
void append_number(std::string *out, float value, int decimals)
{
    char text[32];
    // Any value below half of the last kept decimal is set to 0 before printing. With 3 decimals
    // the limit is 0.0005, so -0.0004 prints as "0" and not as "-0.000" or "-0".
    float limit = 0.5f * powf(10.0f, (float)-decimals);
    if (fabsf(value) < limit)
        value = 0;
    int n = snprintf(text, sizeof text, "%.*f", decimals, value);
    // Zeros are stripped only after a decimal point, so with 0 decimals 100 keeps its zeros. With
    // 3 decimals, 1.5 is printed as "1.500" and cut back to "1.5".
    if (strchr(text, '.')) {
        while (n > 0 && text[n - 1] == '0')
            n--;
        if (n > 0 && text[n - 1] == '.')
            n--;
    }
    // A value at the rounding boundary, such as -0.0005 with 3 decimals, can still print as
    // "-0.000". Stripping leaves "-0", which is written as "0".
    if (n == 2 && text[0] == '-' && text[1] == '0')
        text[0] = '0', n = 1;
    out->append(text, n);
}

// A unit vector at right angles to d.
V3 perpendicular(V3 d)
{
    // The y axis is used unless d points nearly along it. In that case the x axis is used, so the
    // cross product never comes from two almost parallel vectors. The 0.9 test assumes d has about
    // unit length, as every caller here passes. For d = (0, 0, 1) the result is (1, 0, 0).
    V3 other = fabsf(d.y) < 0.9f ? v3(0, 1, 0) : v3(1, 0, 0);
    return normalised(cross(other, d));
}

// Raises |c| to the power 2 / roundness and keeps the sign. Roundness 2 leaves c unchanged, which
// gives an ellipse. Roundness 4 takes the square root: cos 45° = 0.707 becomes 0.841, which pushes
// the outline towards the corners of its box.
float super_component(float c, float roundness)
{
    float m = powf(fabsf(c), 2.0f / roundness);
    return c < 0 ? -m : m;
}

// Adds triangle a, b, c turned so that its front faces along the vertices' normals.
void add_triangle(GenMesh *m, int a, int b, int c)
{
    const MeshVertex &va = m->vertices[a], &vb = m->vertices[b], &vc = m->vertices[c];
    // The winding is judged against the sum of the three vertex normals, so callers may list the
    // corners in either order.
    V3 face = cross(vb.p - va.p, vc.p - va.p);
    if (dot(face, va.n + vb.n + vc.n) < 0)
        std::swap(b, c);
    m->triangles.insert(m->triangles.end(), {a, b, c});
}

int add_vertex(GenMesh *m, V3 p, V3 n, float u, float v)
{
    // The empty braces set every bone weight to zero until mesh_weigh fills them.
    MeshVertex vertex = {p, n, u, v, {}};
    m->vertices.push_back(vertex);
    return (int)m->vertices.size() - 1;
}

// Corner cutting: each pass replaces a bend by two points a quarter along its edges.
std::vector<SweepPoint> smooth_path(const std::vector<SweepPoint> &points, int passes)
{
    // Blends the position and both half sizes, so a swept outline keeps changing size smoothly
    // across the new points.
    auto mixed = [](const SweepPoint &a, const SweepPoint &b, float t) {
        return SweepPoint{lerp(a.p, b.p, t), a.r1 + (b.r1 - a.r1) * t, a.r2 + (b.r2 - a.r2) * t};
    };
    std::vector<SweepPoint> path = points;
    // A path of two points has no bend, so it is returned as it stands.
    for (int pass = 0; pass < passes && path.size() > 2; pass++) {
        std::vector<SweepPoint> out = {path.front()};
        // Endpoints are kept. The first edge gets only its three-quarter point and the last edge
        // only its quarter point. A, B, C therefore becomes A, 0.75 along AB, 0.25 along BC, C,
        // and n points become 2n - 2. Four points give 6, 10 and then 18 over three passes.
        for (size_t i = 0; i + 1 < path.size(); i++) {
            if (i > 0)
                out.push_back(mixed(path[i], path[i + 1], 0.25f));
            if (i + 2 < path.size())
                out.push_back(mixed(path[i], path[i + 1], 0.75f));
        }
        out.push_back(path.back());
        path = out;
    }
    return path;
}

// Ear clipping of a simple polygon given counter-clockwise; appends index triples.
void triangulate(const std::vector<std::pair<float, float>> &poly, std::vector<int> *out)
{
    std::vector<int> left;
    for (int i = 0; i < (int)poly.size(); i++)
        left.push_back(i);
    // This is the z component of (b - a) x (c - a). It is positive when a, b, c turn
    // counter-clockwise.
    auto cross2 = [&](int a, int b, int c) {
        return (poly[b].first - poly[a].first) * (poly[c].second - poly[a].second) -
               (poly[b].second - poly[a].second) * (poly[c].first - poly[a].first);
    };
    int guard = 0;
    while (left.size() > 3 && guard++ < 10000) {
        int n = (int)left.size();
        bool clipped = false;
        for (int i = 0; i < n && !clipped; i++) {
            int a = left[(i + n - 1) % n], b = left[i], c = left[(i + 1) % n];
            // A corner that is reflex, or nearly straight, cannot be an ear.
            if (cross2(a, b, c) <= 1e-7f)
                continue;
            bool inside = false;
            // A remaining vertex inside the candidate triangle, or on one of its edges, stops the
            // clip. Otherwise the triangle would cover part of the polygon outside itself.
            for (int k : left)
                if (k != a && k != b && k != c && cross2(a, b, k) >= 0 && cross2(b, c, k) >= 0 &&
                    cross2(c, a, k) >= 0)
                    inside = true;
            if (inside)
                continue;
            // The ear's middle vertex is removed and the scan starts again from the front. For the
            // square (0,0), (1,0), (1,1), (0,1) the first ear is 3, 0, 1, and the fan then adds 1,
            // 2, 3.
            out->insert(out->end(), {a, b, c});
            left.erase(left.begin() + i);
            clipped = true;
        }
        if (!clipped)
            break;   // degenerate: fan the rest
    }
    // This also emits the last triangle once three vertices are left. A polygon of fewer than
    // three points adds nothing.
    for (size_t i = 1; i + 1 < left.size(); i++)
        out->insert(out->end(), {left[0], left[i], left[i + 1]});
}

std::string gzip(const std::string &text)
{
    z_stream z = {};
    // Window bits 15 + 16 make zlib write a gzip header and trailer instead of a zlib one. Level 6
    // is used with the largest memory level.
    deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    // The buffer is sized from deflateBound, so a single Z_FINISH call can write the whole stream.
    // The string is then cut back to total_out.
    std::string out(deflateBound(&z, text.size()) + 64, '\0');
    z.next_in = (Bytef *)text.data();
    z.avail_in = (uInt)text.size();
    z.next_out = (Bytef *)&out[0];
    z.avail_out = (uInt)out.size();
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

}   // namespace

float length(V3 a) { return sqrtf(dot(a, a)); }

V3 normalised(V3 a)
{
    float l = length(a);
    // Any vector of length 1e-9 or less counts as zero here, not only an exact zero.
    return l > 1e-9f ? a * (1 / l) : v3(0, 1, 0);
}

V3 lerp(V3 a, V3 b, float t) { return a + (b - a) * t; }

UvRect uv_pixels(int size, int x0, int y0, int x1, int y1)
{
    float s = 1.0f / size;
    // Half a pixel in from the edges so that filtering stays inside the rectangle.
    return {(x0 + 0.5f) * s, 1 - (y1 - 0.5f) * s, (x1 - 0.5f) * s, 1 - (y0 + 0.5f) * s};
}

int mesh_sides(int sides, int detail)
{
    // The simpler versions are seen from 16 ft and 64 ft on, a few pixels across per part:
    // a quarter and an eighth of the sides will do.
    int n = detail == 0 ? sides : detail == 1 ? sides / 4 : sides / 8;
    // For example, 16 sides give 16, 4, and then 2 raised to 3.
    return n < 3 ? 3 : n;
}

int mesh_detail() { return g_detail; }

void mesh_loft(GenMesh *m, const std::vector<Section> &sections, int sides, UvRect uv,
               bool cap_first, bool cap_last)
{
    int count = (int)sections.size();
    // Fewer than two sections make nothing.
    if (count < 2)
        return;
    // Each section gets sides + 1 points. The last repeats the first position (j % sides), so the
    // seam has two vertices with u0 and u1 that share one place.
    std::vector<V3> grid((size_t)count * (sides + 1));
    for (int i = 0; i < count; i++) {
        const Section &s = sections[i];
        for (int j = 0; j <= sides; j++) {
            float a = TAU * (j % sides) / sides;
            float fx = super_component(cosf(a), s.roundness);
            float fy = super_component(sinf(a), s.roundness);
            grid[i * (sides + 1) + j] = s.c + s.e1 * (s.r1 * fx) + s.e2 * (s.r2 * fy);
        }
    }
    auto at = [&](int i, int j) { return grid[i * (sides + 1) + j]; };
    int base = (int)m->vertices.size();
    for (int i = 0; i < count; i++) {
        const Section &s = sections[i];
        // This is the centre-to-centre direction, taken as a central difference and one-sided at
        // the two ends. It is used only for the fallback normal.
        V3 along = sections[i < count - 1 ? i + 1 : i].c - sections[i > 0 ? i - 1 : i].c;
        for (int j = 0; j <= sides; j++) {
            // Central differences round the outline (wrapping at the seam) and along the loft in
            // the same column. Their cross product is the smooth vertex normal.
            V3 around = at(i, (j + 1) % sides) - at(i, (j + sides - 1) % sides);
            V3 slope = at(i < count - 1 ? i + 1 : i, j) - at(i > 0 ? i - 1 : i, j);
            // Sections advancing along e1 x e2 face outwards; a profile turning back
            // (the inside of a rim) faces the other way, as it should.
            V3 n = cross(around, slope);
            V3 out = at(i, j) - s.c;
            // At a section of radius 0, such as an ellipsoid's pole, both differences and the
            // radial offset vanish. The normal then points along the loft: backwards at the first
            // section and forwards at the last.
            if (length(n) < 1e-6f)
                n = length(out) > 1e-6f ? out : along * (i == 0 ? -1.0f : 1.0f);
            // u goes from u0 to u1 round the outline. v goes from v0 at the first section to v1 at
            // the last; count is at least 2, so count - 1 is never 0.
            add_vertex(m, at(i, j), normalised(n), uv.u0 + (uv.u1 - uv.u0) * j / sides,
                       uv.v0 + (uv.v1 - uv.v0) * i / (count - 1));
        }
    }
    for (int i = 0; i + 1 < count; i++)
        for (int j = 0; j < sides; j++) {
            // a and b lie on section i, and c and d lie on section i + 1, in the next column. The
            // area tests drop zero-area halves, so a quad reaching a point-sized section gives a
            // single triangle.
            int a = base + i * (sides + 1) + j, b = a + 1, c = a + sides + 1, d = c + 1;
            if (length(cross(m->vertices[b].p - m->vertices[a].p,
                             m->vertices[c].p - m->vertices[a].p)) > 1e-9f)
                add_triangle(m, a, b, c);
            if (length(cross(m->vertices[d].p - m->vertices[b].p,
                             m->vertices[c].p - m->vertices[b].p)) > 1e-9f)
                add_triangle(m, b, d, c);
        }
    for (int end = 0; end < 2; end++) {
        if (!(end ? cap_last : cap_first))
            continue;
        int i = end ? count - 1 : 0;
        const Section &s = sections[i];
        // A section already closed to a point needs no cap.
        if (s.r1 <= 0 && s.r2 <= 0)
            continue;
        // The cap normal points outwards along the loft: against the direction to the second
        // section at the start, and along the direction from the one before at the end.
        V3 n = normalised((sections[end ? i : 1].c - sections[end ? i - 1 : 0].c) *
                          (end ? 1.0f : -1.0f));
        float uc = (uv.u0 + uv.u1) / 2, vc = end ? uv.v1 : uv.v0;
        // At the simplest level a cap of three or four corners (always convex) is one or two
        // triangles from its first corner, not a fan about its centre.
        bool corners = g_detail == 2 && sides <= 4;
        int centre = corners ? -1 : add_vertex(m, s.c, n, uc, vc);
        // Caps get their own vertices. If they shared the side's vertices, the flat cap normal
        // would blend with the side's normals.
        int first = (int)m->vertices.size();
        // A fan about the centre needs the repeated seam vertex to close its last triangle, so it
        // has sides + 1 rim vertices.
        for (int j = 0; j < sides + !corners; j++)
            add_vertex(m, at(i, j), n, uv.u0 + (uv.u1 - uv.u0) * j / sides, vc);
        // In corner mode, 4 sides give two triangles (j = 1, 2) and 3 sides give one. add_triangle
        // turns each triangle to face along the cap normal.
        for (int j = corners ? 1 : 0; j < sides - (corners ? 1 : 0); j++)
            add_triangle(m, corners ? first : centre, first + j, first + j + 1);
    }
}

void mesh_tube(GenMesh *m, V3 a, V3 b, float ra, float rb, int sides, UvRect uv, bool caps)
{
    // e2 = d x e1 makes e1, e2, d right-handed. Both ends share this frame, so the tube does not
    // twist.
    V3 d = normalised(b - a), e1 = perpendicular(d), e2 = cross(d, e1);
    mesh_loft(m, {{a, e1, e2, ra, ra, 2}, {b, e1, e2, rb, rb, 2}}, sides, uv, caps, caps);
}

void mesh_pipe(GenMesh *m, const std::vector<V3> &points, float r, int sides, UvRect uv,
               bool caps)
{
    std::vector<SweepPoint> path;
    for (V3 p : points)
        path.push_back({p, r, r});
    // Few points are bends to round off; many already trace a curve. From afar the bends
    // stay sharp.
    int smooth = g_detail ? 0 : points.size() <= 4 ? 3 : points.size() <= 8 ? 2 : 0;
    mesh_sweep(m, path, 2, sides, uv, caps, smooth);
}

void mesh_sweep(GenMesh *m, const std::vector<SweepPoint> &points, float roundness, int sides,
                UvRect uv, bool caps, int smooth)
{
    std::vector<SweepPoint> path = smooth_path(points, smooth);
    if (path.size() < 2)
        return;
    std::vector<Section> sections;
    // Starting with x cross the first tangent puts r1 across the path in its own plane. A path
    // heading along -z gets e1 = (0, 1, 0) and e2 = (1, 0, 0). A path starting nearly along x
    // falls back to perpendicular.
    V3 t0 = normalised(path[1].p - path[0].p);
    V3 e1 = cross(v3(1, 0, 0), t0);
    e1 = length(e1) > 0.1f ? normalised(e1) : perpendicular(t0);
    for (size_t i = 0; i < path.size(); i++) {
        V3 t = normalised(path[i < path.size() - 1 ? i + 1 : i].p - path[i > 0 ? i - 1 : i].p);
        // Removing the part of the previous e1 along the new tangent turns the frame only as much
        // as the path bends. e2 = t x e1 then completes it.
        e1 = normalised(e1 - t * dot(e1, t));   // carried along without twisting
        sections.push_back({path[i].p, e1, cross(t, e1), path[i].r1, path[i].r2, roundness});
    }
    mesh_loft(m, sections, sides, uv, caps, caps);
}

void mesh_block(GenMesh *m, V3 c, V3 h, float roundness, int sides, UvRect uv)
{
    if (g_detail) {   // from afar a plain box of twelve triangles
        // At any simpler level the box uses 95% of the half sizes.
        mesh_box(m, c, h * 0.95f, uv);
        return;
    }
    V3 ex = v3(1, 0, 0), ey = v3(0, 1, 0);
    std::vector<Section> s;
    // Four sections along z give a bevelled block. The outline runs at full size between ±0.85 h.z
    // and shrinks to 80% at the capped ends.
    const float z[4] = {-1, -0.85f, 0.85f, 1}, scale[4] = {0.8f, 1, 1, 0.8f};
    for (int i = 0; i < 4; i++)
        s.push_back({c + v3(0, 0, z[i] * h.z), ex, ey, h.x * scale[i], h.y * scale[i], roundness});
    mesh_loft(m, s, sides, uv, true, true);
}

void mesh_ellipsoid(GenMesh *m, V3 c, V3 h, int sides, int rings, UvRect uv)
{
    std::vector<Section> s;
    for (int i = 0; i <= rings; i++) {
        // The sections step from -90° to +90° up the y axis. With rings = 4, the radii are 0,
        // 0.707, 1, 0.707 and 0.
        float a = -1.5707963f + 3.1415927f * i / rings;
        // The poles close to a point: a rounded radius there would leave slivers of
        // triangles that cover no pixel but still cost setting up.
        float r = i == 0 || i == rings ? 0 : cosf(a);
        // e1 is z and e2 is x, so r1 scales h.z and r2 scales h.x.
        s.push_back({c + v3(0, sinf(a) * h.y, 0), v3(0, 0, 1), v3(1, 0, 0), h.z * r, h.x * r, 2});
    }
    mesh_loft(m, s, sides, uv, false, false);
}

void mesh_turned(GenMesh *m, V3 c, const std::vector<std::pair<float, float>> &profile,
                 int sides, UvRect uv)
{
    std::vector<Section> s;
    for (const auto &p : profile)
        s.push_back({c + v3(p.first, 0, 0), v3(0, 1, 0), v3(0, 0, 1), p.second, p.second, 2});
    mesh_loft(m, s, sides, uv, false, false);
}

void mesh_slab(GenMesh *m, const std::vector<std::pair<float, float>> &outline, float x0,
               float x1, UvRect face_uv, UvRect rim_uv, int faces)
{
    int n = (int)outline.size();
    if (n < 3)
        return;
    // Counter-clockwise seen from +x, where right is -z and up is y.
    std::vector<std::pair<float, float>> poly;
    float area = 0;
    for (int i = 0; i < n; i++) {
        const auto &a = outline[i], &b = outline[(i + 1) % n];
        // This is the shoelace sum in the ear clipper's (-z, y) coordinates. A negative sum
        // reverses the outline, so triangulate always receives it counter-clockwise.
        area += (-a.first) * b.second - (-b.first) * a.second;
    }
    for (int i = 0; i < n; i++)
        poly.push_back(outline[area > 0 ? i : n - 1 - i]);
    // These bounds map the outline onto face_uv.
    float zmin = poly[0].first, zmax = zmin, ymin = poly[0].second, ymax = ymin;
    for (const auto &p : poly) {
        zmin = std::min(zmin, p.first), zmax = std::max(zmax, p.first);
        ymin = std::min(ymin, p.second), ymax = std::max(ymax, p.second);
    }
    std::vector<std::pair<float, float>> flat;   // (-z, y) for the ear clipper
    for (const auto &p : poly)
        flat.push_back({-p.first, p.second});
    std::vector<int> tris;
    triangulate(flat, &tris);
    bool rim = g_detail < 2;   // far away a thin plate is its face
    for (int side = 0; side < 2; side++) {
        if (!(faces & (1 << side)))
            continue;
        float x = side ? x1 : x0;
        V3 normal = v3(side ? 1.0f : -1.0f, 0, 0);
        int base = (int)m->vertices.size();
        for (const auto &p : poly) {
            // The max keeps a zero-width outline from dividing by zero. With z from -1 to 1, the
            // point at z = -1 gets u = 0 on the -x face and u = 1 on the +x face.
            float t = (p.first - zmin) / std::max(zmax - zmin, 1e-6f);
            float u = side ? 1 - t : t;
            float v = (p.second - ymin) / std::max(ymax - ymin, 1e-6f);
            add_vertex(m, v3(x, p.second, p.first), normal,
                       face_uv.u0 + (face_uv.u1 - face_uv.u0) * u,
                       face_uv.v0 + (face_uv.v1 - face_uv.v0) * v);
        }
        // Both faces use the same triangles. add_triangle flips them to each face's normal.
        for (size_t t = 0; t < tris.size(); t += 3)
            add_triangle(m, base + tris[t], base + tris[t + 1], base + tris[t + 2]);
    }
    if (!rim)
        return;
    float perimeter = 0;
    for (int i = 0; i < n; i++) {
        const auto &a = poly[i], &b = poly[(i + 1) % n];
        perimeter += hypotf(b.first - a.first, b.second - a.second);
    }
    float run = 0;
    // Each edge gets four vertices of its own, so the rim keeps flat normals and hard corners.
    for (int i = 0; i < n; i++) {
        const auto &a = poly[i], &b = poly[(i + 1) % n];
        float edge = hypotf(b.first - a.first, b.second - a.second);
        // Zero-length edges add no quad and do not advance run.
        if (edge < 1e-6f)
            continue;
        // Outward in the y-z plane: the polygon runs counter-clockwise in (-z, y).
        V3 normal = normalised(v3(0, a.first - b.first, b.second - a.second) * -1);
        // u runs along the perimeter: a unit square gives its edges the quarters of the rim range.
        // v goes from v0 at x0 to v1 at x1.
        float ua = rim_uv.u0 + (rim_uv.u1 - rim_uv.u0) * run / perimeter;
        run += edge;
        float ub = rim_uv.u0 + (rim_uv.u1 - rim_uv.u0) * run / perimeter;
        int q = add_vertex(m, v3(x0, a.second, a.first), normal, ua, rim_uv.v0);
        add_vertex(m, v3(x1, a.second, a.first), normal, ua, rim_uv.v1);
        add_vertex(m, v3(x1, b.second, b.first), normal, ub, rim_uv.v1);
        add_vertex(m, v3(x0, b.second, b.first), normal, ub, rim_uv.v0);
        add_triangle(m, q, q + 1, q + 2);
        add_triangle(m, q, q + 2, q + 3);
    }
}

void mesh_quad(GenMesh *m, V3 a, V3 b, V3 c, V3 d, UvRect uv, bool two_sided)
{
    // The normal comes from the first three corners. The second, two-sided copy uses the reversed
    // normal, and add_triangle reverses its winding to match.
    V3 n = normalised(cross(b - a, c - a));
    for (int side = 0; side < (two_sided ? 2 : 1); side++) {
        V3 nn = side ? n * -1 : n;
        int q = add_vertex(m, a, nn, uv.u0, uv.v0);
        add_vertex(m, b, nn, uv.u1, uv.v0);
        add_vertex(m, c, nn, uv.u1, uv.v1);
        add_vertex(m, d, nn, uv.u0, uv.v1);
        add_triangle(m, q, q + 1, q + 2);
        add_triangle(m, q, q + 2, q + 3);
    }
}

void mesh_box(GenMesh *m, V3 c, V3 h, UvRect uv)
{
    for (int axis = 0; axis < 3; axis++)
        for (float side : {-1.0f, 1.0f}) {
            // The face's normal n and two edges a, b with a x b along n.
            V3 n = axis == 0 ? v3(side, 0, 0) : axis == 1 ? v3(0, side, 0) : v3(0, 0, side);
            // a x b points along +axis; for example, (0, h.y, 0) x (0, 0, h.z) = (h.y h.z, 0, 0).
            // The swap on the negative side turns it to -axis, so the corners run
            // counter-clockwise seen from outside.
            V3 a = axis == 0 ? v3(0, h.y, 0) : axis == 1 ? v3(0, 0, h.z) : v3(h.x, 0, 0);
            V3 b = axis == 0 ? v3(0, 0, h.z) : axis == 1 ? v3(h.x, 0, 0) : v3(0, h.y, 0);
            if (side < 0)
                std::swap(a, b);
            // f is the centre of the face.
            V3 f = c + v3(n.x * h.x, n.y * h.y, n.z * h.z);
            mesh_quad(m, f - a - b, f + a - b, f + a + b, f - a + b, uv, false);
        }
}

void mesh_move(GenMesh *m, size_t first, V3 d)
{
    for (size_t i = first; i < m->vertices.size(); i++)
        m->vertices[i].p = m->vertices[i].p + d;
}

void mesh_mirror_x(GenMesh *m, size_t first)
{
    size_t end = m->vertices.size();
    // The copy of vertex i is at i + shift.
    int shift = (int)(end - first);
    for (size_t i = first; i < end; i++) {
        MeshVertex v = m->vertices[i];
        v.p.x = -v.p.x;
        v.n.x = -v.n.x;
        // Weights 0-1, 2-3, 4-5 and 6-7 are swapped. The ninth weight, w[8], stays as it is.
        for (int b = 0; b + 1 < 8; b += 2)   // left and right limbs swap
            std::swap(v.w[b], v.w[b + 1]);
        m->vertices.push_back(v);
    }
    // The end is taken before appending, so the new triangles are not mirrored again.
    size_t tri_end = m->triangles.size();
    for (size_t t = 0; t < tri_end; t += 3) {
        int a = m->triangles[t], b = m->triangles[t + 1], c = m->triangles[t + 2];
        // Only triangles made wholly of vertices from first on are copied.
        if (a < (int)first || b < (int)first || c < (int)first)
            continue;
        // The reflection reverses handedness. Swapping b and c keeps the copy's winding in step
        // with its mirrored normals.
        m->triangles.insert(m->triangles.end(), {a + shift, c + shift, b + shift});
    }
}

void mesh_weigh(GenMesh *m, size_t first, const std::function<void(V3, float *)> &weights)
{
    for (size_t i = first; i < m->vertices.size(); i++) {
        MeshVertex &v = m->vertices[i];
        // Every weight is cleared first, so the callback sets only the bones it uses.
        memset(v.w, 0, sizeof v.w);
        weights(v.p, v.w);
    }
}

std::string mesh_model_text(const GenModel &model)
{
    // The material line is shininess, the number 1, the colour, then the vertex and triangle
    // counts.
    std::string out = model.bones ? gen_format("JM2\n%d rider\n", model.bones) : "JM1\n";
    for (const GenMesh &m : model.meshes) {
        // Empty meshes, such as an unused merged mesh, are left out of the file.
        if (m.triangles.empty())
            continue;
        out += gen_format("%g 1 %g %g %g %d %d\n", m.material, m.color[0], m.color[1],
                          m.color[2], (int)m.vertices.size(), (int)m.triangles.size() / 3);
        for (const MeshVertex &v : m.vertices) {
            const float numbers[8] = {v.p.x, v.p.y, v.p.z, v.n.x, v.n.y, v.n.z, v.u, v.v};
            for (int k = 0; k < 8; k++) {
                // Positions and texture coordinates keep 3 decimals and normals keep 2, so a
                // normal of 0.7071 is written as "0.71".
                append_number(&out, numbers[k], k < 3 ? 3 : k < 6 ? 2 : 3);
                out += ' ';
            }
            for (int b = 0; b < model.bones; b++) {
                append_number(&out, v.w[b], 3);
                out += ' ';
            }
            // Every vertex line has at least eight numbers, so its last character is always a
            // space, which becomes the newline.
            out.back() = '\n';
        }
        for (size_t t = 0; t < m.triangles.size(); t += 3)
            out += gen_format("%d %d %d\n", m.triangles[t], m.triangles[t + 1],
                              m.triangles[t + 2]);
    }
    return out;
}

GenModel mesh_simplify_materials(const GenModel &model)
{
    // A soft sheen: between the matt gear and the glossy plastics.
    GenMesh merged[2] = {{16, {0.25f, 0.25f, 0.25f}, {}, {}}, {16, {0.25f, 0.25f, 0.25f}, {}, {}}};
    merged[1].cut_out = true;
    for (const GenMesh &m : model.meshes) {
        // Negative materials, the reflection layers, are dropped.
        if (m.material < 0 || m.triangles.empty())
            continue;
        // Lit meshes go into merged[0] and cut-out meshes into merged[1]. Each mesh's indices are
        // offset by the vertices already merged.
        GenMesh &to = merged[m.cut_out];
        int base = (int)to.vertices.size();
        to.vertices.insert(to.vertices.end(), m.vertices.begin(), m.vertices.end());
        for (int index : m.triangles)
            to.triangles.push_back(base + index);
    }
    // The lit mesh always comes first. The cut-out one is added only when it has triangles.
    GenModel out = {{merged[0]}, model.bones};
    if (!merged[1].triangles.empty())
        out.meshes.push_back(merged[1]);
    return out;
}

int mesh_write_lods(const char *name, const std::function<GenModel(int detail)> &build)
{
    // For example, "@bike.jm" gives "bike", which writes "bike.jm.gz", "bike_lod4.jm.gz" and
    // "bike_lod6.jm.gz".
    std::string stem = name + 1;   // the home tree holds the name after '@'
    stem.resize(stem.size() - 3);  // without ".jm"
    const char *suffix[3] = {"", "_lod4", "_lod6"};
    int triangles = 0;
    for (int detail = 0; detail < 3; detail++) {
        // g_detail is set only while the builder runs, so mesh_detail reads 0 at any other time.
        g_detail = detail;
        GenModel model = build(detail);
        g_detail = 0;
        // The full version keeps its own materials.
        if (detail)
            model = mesh_simplify_materials(model);
        for (const GenMesh &m : model.meshes)
            triangles += (int)m.triangles.size() / 3;
        std::string bytes = gzip(mesh_model_text(model));
        gen_write((stem + suffix[detail] + ".jm.gz").c_str(), bytes.data(), bytes.size());
    }
    return triangles;
}
