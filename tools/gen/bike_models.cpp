// The bike part models of every graphics base: frame (with engine, plastics, seat and
// exhaust), fork upper (tubes, clamps, bars, front fender), fork lower, swingarm, side plates
// and front plate, each in its body's frame. One builder serves every base: the family sets
// the plastics' shapes and the frame, the engine the cylinder and exhaust, the generation the
// newer plastics. Parts are laid out at the bike's rest position (feet, +z backwards) and
// moved into their body's frame when written. The simpler versions are closed too (every
// tube, pipe and fender capped; thin plastics seen only from outside), so distant bikes are
// drawn with their back faces culled.
#include <cmath>
#include <string>

#include "bike_art.h"
#include "gen.h"

const GraphicsBase GRAPHICS_BASES[GRAPHICS_BASE_COUNT] = {
    {"crf450v2013", FAMILY_CR, ENGINE_450F, 2}, {"crf450", FAMILY_CR, ENGINE_450F, 0},
    {"cr250", FAMILY_CR, ENGINE_250, 0},        {"crf250v2010", FAMILY_CR, ENGINE_250F, 1},
    {"crf250", FAMILY_CR, ENGINE_250F, 0},      {"cr125", FAMILY_CR, ENGINE_125, 0},
    {"kx450f", FAMILY_KX, ENGINE_450F, 0},      {"kx250", FAMILY_KX, ENGINE_250, 0},
    {"kx250fv2013", FAMILY_KX, ENGINE_250F, 2}, {"kx250f", FAMILY_KX, ENGINE_250F, 0},
    {"kx125", FAMILY_KX, ENGINE_125, 0},        {"rmz450", FAMILY_RM, ENGINE_450F, 0},
    {"rm250", FAMILY_RM, ENGINE_250, 0},        {"rmz250v2010", FAMILY_RM, ENGINE_250F, 1},
    {"rmz250", FAMILY_RM, ENGINE_250F, 0},      {"rm125", FAMILY_RM, ENGINE_125, 0},
    {"yz450f", FAMILY_YZ, ENGINE_450F, 0},      {"yz250", FAMILY_YZ, ENGINE_250, 0},
    {"yz250fv2010", FAMILY_YZ, ENGINE_250F, 1}, {"yz250f", FAMILY_YZ, ENGINE_250F, 0},
    {"yz125", FAMILY_YZ, ENGINE_125, 0},        {"450sxfv2013", FAMILY_SX, ENGINE_450F, 2},
    {"350sxfv2013", FAMILY_SX, ENGINE_350F, 2}, {"450sxf", FAMILY_SX, ENGINE_450F, 0},
    {"350sxf", FAMILY_SX, ENGINE_350F, 0},      {"250sx", FAMILY_SX, ENGINE_250, 0},
    {"250sxfv2013", FAMILY_SX, ENGINE_250F, 2}, {"250sxf", FAMILY_SX, ENGINE_250F, 0},
    {"125sx", FAMILY_SX, ENGINE_125, 0},
};

namespace {

using namespace bike_art;

// Rest positions of the bodies the parts ride on.
const V3 FRAME_ORIGIN = {0, 1.98f, 3.6f};
const V3 FORK_UPPER_ORIGIN = {0, 2.9f, 2.16f};
const V3 FORK_LOWER_ORIGIN = {0, 1.77f, 1.59f};
const V3 SWINGARM_ORIGIN = {0, 1.34f, 4.99f};
const V3 SWINGARM_PIVOT = {0, 1.58f, 4.17f};
const V3 FRONT_AXLE = {0, 1.09f, 1.11f};
const V3 REAR_AXLE = {0, 1.04f, 6.0f};
const float FORK_X = 0.4166667f;   // half the fork spacing

// The steering axis, upwards from the fork lower point through the fork upper point.
V3 steering_up() { return normalised(FORK_UPPER_ORIGIN - FORK_LOWER_ORIGIN); }
// Along a fork leg: the leg runs parallel to the steering axis through the axle.
V3 fork_leg(float x, float s) { return v3(x, FRONT_AXLE.y, FRONT_AXLE.z) + steering_up() * s; }
// On the steering axis, s feet above the fork upper point.
V3 steering_at(float s) { return FORK_UPPER_ORIGIN + steering_up() * s; }

UvRect B(PixelRect r) { return uv_of(r, BIKE_PICTURE); }

// What the builder varies per base.
struct Style {
    BikeFamily family;
    BikeEngine engine;
    int generation;
    int detail;   // 0 full, 1 and 2 the simpler versions
};

bool two_stroke(const Style &s) { return s.engine == ENGINE_125 || s.engine == ENGINE_250; }

// The three lit meshes of a part and its reflection layer.
struct PartMeshes {
    GenMesh paint = {40, {0.45f, 0.45f, 0.45f}, {}, {}};   // glossy plastics
    GenMesh matte = {6, {0.08f, 0.08f, 0.08f}, {}, {}};    // frame, engine, seat, rubber
    GenMesh metal = {70, {0.8f, 0.8f, 0.8f}, {}, {}};      // tubes, pipes, discs
};

// The model in the body's frame: the reflection layer repeats the glossy plastics (lightly)
// and the metal (strongly). The plastics and the pipes outside come first: the frame and
// engine they cover then fail the depth test before the rasteriser shades their pixels.
GenModel finish(PartMeshes &parts, V3 origin)
{
    GenMesh *meshes[3] = {&parts.paint, &parts.matte, &parts.metal};
    for (GenMesh *m : meshes)
        mesh_move(m, 0, origin * -1);
    GenModel model = {{parts.paint, parts.metal, parts.matte}, 0};
    const struct {
        GenMesh *from;
        float strength;
    } shiny[2] = {{&parts.paint, 0.22f}, {&parts.metal, 0.55f}};
    for (const auto &s : shiny)
        if (!s.from->triangles.empty()) {
            GenMesh layer = *s.from;
            layer.material = -1;
            layer.color[0] = layer.color[1] = layer.color[2] = s.strength;
            model.meshes.push_back(layer);
        }
    return model;
}

int sides(const Style &s, int n) { return mesh_sides(n, s.detail); }

// Outlines in the y-z plane as (z, y) pairs.
using Outline = std::vector<std::pair<float, float>>;

Outline family_shroud(BikeFamily family)
{
    switch (family) {
    case FAMILY_KX:
        return {{2.35f, 2.9f}, {2.5f, 3.22f}, {3.45f, 3.3f}, {3.3f, 2.9f}, {2.8f, 2.12f},
                {2.45f, 2.2f}};
    case FAMILY_RM:
        return {{2.38f, 2.85f}, {2.45f, 3.25f}, {3.4f, 3.3f}, {3.05f, 2.35f}, {2.55f, 2.1f}};
    case FAMILY_YZ:
        return {{2.35f, 2.95f}, {2.55f, 3.28f}, {3.5f, 3.28f}, {3.4f, 3.0f}, {2.95f, 2.25f},
                {2.5f, 2.12f},  {2.35f, 2.4f}};
    case FAMILY_SX:
        return {{2.32f, 2.9f}, {2.6f, 3.3f}, {3.55f, 3.32f}, {3.25f, 2.6f}, {2.7f, 2.05f},
                {2.4f, 2.3f}};
    default:
        return {{2.35f, 2.9f}, {2.45f, 3.25f}, {3.5f, 3.3f}, {3.5f, 3.1f}, {3.0f, 2.3f},
                {2.55f, 2.1f}, {2.35f, 2.4f}};
    }
}

// Newer plastics reach higher up the tank and further forward, with a sharper lower edge.
Outline shroud_outline(const Style &s)
{
    Outline o = family_shroud(s.family);
    for (auto &p : o) {
        if (p.second > 3.0f)
            p.second += 0.035f * s.generation, p.first += 0.04f * s.generation;
        else if (p.second < 2.4f)
            p.first += 0.05f * s.generation, p.second -= 0.04f * s.generation;
        if (p.first < 2.45f)
            p.first -= 0.03f * s.generation;
    }
    return o;
}

Outline side_panel_outline(const Style &s)
{
    if (s.generation > 0) {
        float d = 0.04f * (int)s.family;
        return {{4.4f, 3.22f}, {5.45f + d, 3.36f}, {5.35f, 2.95f - d}, {4.85f, 2.55f},
                {4.45f, 2.7f + d}};
    }
    return {{4.45f, 3.2f}, {5.35f, 3.3f}, {5.3f, 2.75f}, {4.75f, 2.55f}, {4.4f, 2.8f}};
}

// The number plate on a side panel: inset from the panel's outline.
Outline side_plate_outline(const Style &s)
{
    Outline panel = side_panel_outline(s), plate;
    float cz = 0, cy = 0;
    for (const auto &p : panel)
        cz += p.first, cy += p.second;
    cz /= panel.size(), cy /= panel.size();
    for (const auto &p : panel)
        plate.push_back({cz + (p.first - cz) * 0.82f, cy + (p.second - cy) * 0.8f});
    return plate;
}

// Slabs on both sides, each read from outside; far away only the outer faces.
void slab_pair(GenMesh *m, const Outline &o, float x_in, float x_out, UvRect face, UvRect rim)
{
    bool far = mesh_detail() == 2;
    mesh_slab(m, o, x_in, x_out, face, rim, far ? 2 : 3);
    mesh_slab(m, o, -x_out, -x_in, face, rim, far ? 1 : 3);
}

void frame_tubes(PartMeshes &p, const Style &s)
{
    GenMesh *m = &p.matte;
    int n = sides(s, 8);
    if (s.detail < 2)   // far away the tank and the plate hide the head tube
        mesh_tube(m, steering_at(-0.42f), steering_at(0.45f), 0.11f, 0.11f, sides(s, 12),
                  B(FRAME), true);
    size_t first = m->vertices.size();
    if (s.family == FAMILY_SX) {   // a painted tube frame
        if (s.detail < 2)   // far away the loops alone
            mesh_pipe(m, {steering_at(0.25f), v3(0, 2.95f, 3.1f)}, 0.07f, n, B(FRAME), true);
        first = m->vertices.size();
        mesh_pipe(m, {v3(0.02f, 2.95f, 3.05f), v3(0.25f, 2.8f, 3.6f), v3(0.27f, 2.2f, 4.15f),
                      v3(0.25f, 1.3f, 4.05f)},
                  0.065f, n, B(FRAME), true);
    } else if (s.detail) {   // from afar: the spars' line from the head to the pivot
        std::vector<SweepPoint> spar = {{v3(0.12f, 3.0f, 2.3f), 0.13f, 0.05f},
                                        {v3(0.32f, 2.75f, 3.5f), 0.13f, 0.05f},
                                        {v3(0.28f, 2.0f, 4.2f), 0.14f, 0.05f},
                                        {v3(0.25f, 1.25f, 4.02f), 0.1f, 0.05f}};
        if (s.detail == 2)
            spar = {spar[0], spar[1], spar[3]};
        mesh_sweep(m, spar, 5, n, B(FRAME), true, 0);
    } else {   // aluminium twin spars, tall where they meet the head and the pivot
        mesh_sweep(m,
                   {{v3(0.12f, 3.0f, 2.3f), 0.13f, 0.05f}, {v3(0.3f, 2.95f, 2.8f), 0.15f, 0.05f},
                    {v3(0.32f, 2.75f, 3.5f), 0.13f, 0.05f}, {v3(0.3f, 2.45f, 3.95f), 0.12f, 0.05f},
                    {v3(0.28f, 2.0f, 4.2f), 0.14f, 0.05f}, {v3(0.27f, 1.55f, 4.2f), 0.15f, 0.05f},
                    {v3(0.25f, 1.25f, 4.02f), 0.1f, 0.05f}},
                   5, n, B(FRAME), true, s.detail ? 0 : 2);
    }
    if (s.detail) {   // cradle and subframe hide behind the engine and the side panels
        mesh_mirror_x(m, first);
        return;
    }
    // The cradle under the engine, the subframe under the seat.
    mesh_pipe(m, {v3(0.15f, 1.35f, 2.75f), v3(0.15f, 1.05f, 3.15f), v3(0.15f, 1.05f, 3.9f),
                  v3(0.22f, 1.25f, 4.08f)},
              0.055f, n, B(FRAME), true);
    mesh_pipe(m, {v3(0.26f, 2.8f, 4.05f), v3(0.24f, 3.15f, 5.5f)}, 0.045f, n, B(FRAME), true);
    mesh_pipe(m, {v3(0.26f, 1.95f, 4.25f), v3(0.24f, 3.05f, 5.4f)}, 0.04f, n, B(FRAME), true);
    mesh_mirror_x(m, first);
    mesh_pipe(m, {steering_at(-0.3f), v3(0, 1.95f, 2.35f), v3(0, 1.45f, 2.65f)}, 0.07f, n,
              B(FRAME), true);
    mesh_pipe(m, {v3(0, 1.45f, 2.65f), v3(0.15f, 1.35f, 2.75f)}, 0.055f, n, B(FRAME), false);
    mesh_pipe(m, {v3(0, 1.45f, 2.65f), v3(-0.15f, 1.35f, 2.75f)}, 0.055f, n, B(FRAME), false);
}

// Crankcase, covers, cylinder and exhaust of the engine class.
void engine(PartMeshes &p, const Style &s)
{
    GenMesh *m = &p.matte;
    int n = sides(s, 12);
    float size = s.engine == ENGINE_125 ? 0.85f : s.engine == ENGINE_250 ? 1.0f
               : s.engine == ENGINE_250F ? 0.92f : s.engine == ENGINE_350F ? 1.0f : 1.08f;
    mesh_block(m, v3(0, 1.62f, 3.42f), v3(0.22f, 0.4f, 0.52f), 3, n, B(ENGINE));
    if (!s.detail) {   // the covers stand out a pixel from afar
        mesh_turned(m, v3(0.2f, 1.62f, 3.55f),
                    {{0, 0}, {0, 0.3f}, {0.09f, 0.3f}, {0.13f, 0.2f}, {0.14f, 0}}, n, B(ENGINE));
        mesh_turned(m, v3(-0.34f, 1.72f, 3.72f),
                    {{0, 0}, {0, 0.2f}, {0.04f, 0.22f}, {0.14f, 0.22f}, {0.14f, 0}}, n, B(ACCENT));
    }
    V3 base = v3(0, 1.95f, 3.28f), up = normalised(v3(0, 0.72f, -0.22f));
    V3 e2 = cross(up, v3(1, 0, 0));
    std::vector<Section> cylinder;
    std::vector<SweepPoint> exhaust;
    if (two_stroke(s)) {
        // Air-cooled look: fins the whole height, a domed head.
        int fins = s.detail ? 1 : 7;
        if (s.detail == 2)   // far away a block
            fins = 0;
        for (int k = 0; fins && k <= fins * 2; k++) {
            float t = 0.62f * size * k / (fins * 2);
            float r = (k % 2 ? 0.25f : 0.19f) * size;
            if (k == 0 || k == fins * 2)
                r = 0.19f * size;
            cylinder.push_back({base + up * t, v3(1, 0, 0), e2, r * 0.95f, r, 4});
        }
        if (fins)
            cylinder.push_back({base + up * (0.68f * size), v3(1, 0, 0), e2, 0.1f, 0.1f, 2});
        else
            cylinder = {{base, v3(1, 0, 0), e2, 0.2f * size, 0.2f * size, 4},
                        {base + up * (0.62f * size), v3(1, 0, 0), e2, 0.22f * size, 0.22f * size, 4}};
        V3 port = base + up * (0.3f * size) + v3(0, 0, -0.2f);
        float belly = 0.15f * size + 0.02f;
        exhaust = {{port, 0.065f, 0.065f},
                   {v3(0.02f, 2.05f, 2.6f), 0.09f, 0.09f},
                   {v3(0.14f, 1.78f, 2.45f), belly * 0.85f, belly * 0.85f},
                   {v3(0.3f, 1.85f, 2.85f), belly, belly},
                   {v3(0.36f, 2.15f, 3.45f), belly * 0.9f, belly * 0.9f},
                   {v3(0.38f, 2.45f, 4.05f), 0.08f, 0.08f},
                   {v3(0.4f, 2.55f, 4.5f), 0.055f, 0.055f}};
        // Kick starter on the right.
        if (!s.detail)
            mesh_pipe(&p.metal, {v3(0.35f, 1.85f, 3.9f), v3(0.4f, 2.2f, 4.25f), v3(0.5f, 2.22f, 4.3f)},
                  0.025f, sides(s, 6), B(BAR), true);
    } else {
        // Water-cooled: a smooth barrel, a broad head with its cam cover, a thin header.
        for (float t : {0.0f, 0.5f})
            cylinder.push_back({base + up * (t * size), v3(1, 0, 0), e2, 0.2f * size, 0.2f * size, 5});
        cylinder.push_back({base + up * (0.52f * size), v3(1, 0, 0), e2, 0.27f * size, 0.27f * size, 5});
        cylinder.push_back({base + up * (0.78f * size), v3(1, 0, 0), e2, 0.27f * size, 0.25f * size, 5});
        if (s.detail == 2)   // far away barrel and head in one, widening upwards
            cylinder = {cylinder[0], cylinder[3]};
        V3 top = base + up * (0.8f * size);
        if (!s.detail)
            mesh_block(m, top + up * 0.03f, v3(0.24f * size, 0.05f, 0.26f * size), 5, n, B(ACCENT));
        V3 port = base + up * (0.65f * size) + v3(0, 0, -0.24f * size);
        float r = 0.058f + 0.008f * (s.engine - ENGINE_250F);
        exhaust = {{port, r, r},
                   {v3(0.02f, 2.3f, 2.42f), r, r},
                   {v3(0.14f, 1.9f, 2.35f), r, r},
                   {v3(0.3f, 1.8f, 2.8f), r * 1.1f, r * 1.1f},
                   {v3(0.35f, 2.05f, 3.5f), r * 1.2f, r * 1.2f},
                   {v3(0.38f, 2.4f, 4.15f), r * 1.2f, r * 1.2f},
                   {v3(0.4f, 2.55f, 4.5f), r * 1.2f, r * 1.2f}};
    }
    mesh_loft(m, cylinder, n, B(CYLINDER), true, true);
    if (s.detail == 1)   // from afar the pipe keeps its belly and loses its bends
        exhaust = {exhaust[0], exhaust[2], exhaust[3], exhaust[4], exhaust[6]};
    else if (s.detail == 2) {   // two straight pipes: one bent that sharply folds over itself
        mesh_sweep(&p.metal, {exhaust[0], exhaust[3]}, 2, n, B(PIPE), true, 0);
        exhaust = {exhaust[3], exhaust[6]};
    }
    mesh_sweep(&p.metal, exhaust, 2, n, B(PIPE), s.detail > 0, s.detail ? 0 : 3);
    float silencer = two_stroke(s) ? 0.12f : s.engine == ENGINE_450F ? 0.16f : 0.145f;
    std::vector<SweepPoint> can = {{v3(0.4f, 2.53f, 4.45f), silencer * 0.6f, silencer * 0.6f},
                                   {v3(0.41f, 2.58f, 4.65f), silencer, silencer},
                                   {v3(0.44f, 2.8f, 5.65f), silencer, silencer},
                                   {v3(0.445f, 2.82f, 5.75f), silencer * 0.5f, silencer * 0.5f}};
    if (s.detail == 2)
        can = {can[1], can[2]};
    mesh_sweep(&p.metal, can, two_stroke(s) ? 2 : 3, s.detail ? 4 : n, B(SILENCER), true, 0);
    // Skid plate under the cradle.
    mesh_slab(m, {{2.75f, 1.3f}, {3.1f, 1.0f}, {3.95f, 1.0f}, {4.05f, 1.12f}}, -0.22f, 0.22f,
              B(ENGINE), B(ENGINE));
}

void plastics(PartMeshes &p, const Style &s)
{
    int n = sides(s, 12);
    GenMesh *m = &p.paint;
    if (!s.detail)   // from afar the shrouds cover them
        slab_pair(&p.matte, {{2.45f, 2.85f}, {3.05f, 2.85f}, {3.05f, 2.05f}, {2.5f, 2.0f}},
                  0.22f, 0.33f, B(RADIATOR), B(FRAME));
    mesh_ellipsoid(m, v3(0, 3.0f, 3.05f), v3(0.3f, 0.3f, 0.62f), s.detail ? 4 : n,
                   s.detail ? 2 : sides(s, 10), B(PLASTIC));
    slab_pair(m, shroud_outline(s), 0.33f, 0.39f, B(SHROUD), B(SHROUD_RIM));
    slab_pair(m, side_panel_outline(s), 0.27f, 0.33f, B(SIDE_PANEL), B(SHROUD_RIM));
    // Air box behind the side panels.
    if (s.detail < 2)
        mesh_block(&p.matte, v3(0, 2.9f, 4.75f), v3(0.25f, 0.3f, 0.45f), 4, n, B(ENGINE));
    float tail = 3.6f + 0.07f * s.generation;
    std::vector<SweepPoint> fender = {{v3(0, 3.2f, 4.85f), 0.06f, 0.27f},
                                      {v3(0, 3.3f, 5.6f), 0.1f, 0.26f},
                                      {v3(0, 3.45f, 6.3f), 0.08f, 0.22f},
                                      {v3(0, tail, 6.75f), 0.03f, 0.15f}};
    if (s.detail == 2)
        fender = {fender[0], fender[2], fender[3]};
    mesh_sweep(m, fender, 3, s.detail ? 4 : sides(s, 16), B(FENDER), true,
               s.detail ? 0 : 2);
    // The seat: long and flat, its front over the tank.
    std::vector<Section> seat;
    const float zs[5] = {3.15f, 3.5f, 4.2f, 4.9f, 5.35f}, xs[5] = {0.13f, 0.2f, 0.25f, 0.22f, 0.14f};
    const float ys[5] = {3.3f, 3.32f, 3.32f, 3.36f, 3.42f}, hs[5] = {0.07f, 0.1f, 0.11f, 0.1f, 0.08f};
    for (int i = 0; i < 5; i++)
        if (!s.detail || i % 2 == 0)
            seat.push_back({v3(0, ys[i], zs[i]), v3(1, 0, 0), v3(0, 1, 0), xs[i], hs[i], 5});
    mesh_loft(&p.matte, seat, s.detail ? 4 : sides(s, 16), B(SEAT), true, true);
}

// Shock, pegs and levers.
void chassis_bits(PartMeshes &p, const Style &s)
{
    int n = sides(s, 8);
    if (s.detail < 2)   // far away the shock hides behind the side panels
        mesh_tube(&p.metal, v3(0, 2.95f, 4.35f), v3(0, 1.45f, 4.45f), 0.055f, 0.055f, n,
                  B(SLIDER), true);
    if (s.detail == 0) {   // the spring's coils
        std::vector<V3> coil;
        for (int k = 0; k <= 72; k++) {
            float t = k / 72.0f, a = t * 6.2831853f * 9;
            V3 c = lerp(v3(0, 2.75f, 4.36f), v3(0, 1.65f, 4.44f), t);
            coil.push_back(c + v3(cosf(a) * 0.1f, 0, sinf(a) * 0.1f));
        }
        mesh_pipe(&p.matte, coil, 0.022f, 4, B(SPRING), false);
    }
    if (s.detail) {   // from afar the pegs the boots stand on, no reservoir or levers
        if (s.detail == 2)   // far away the boots on them hide them
            return;
        mesh_tube(&p.matte, v3(0, 2.75f, 4.36f), v3(0, 1.65f, 4.44f), 0.11f, 0.11f, n,
                  B(SPRING), true);
        size_t first = p.metal.vertices.size();
        mesh_block(&p.metal, v3(0.61f, 1.423f, 4.184f), v3(0.15f, 0.035f, 0.08f), 6, 8, B(DISC));
        mesh_mirror_x(&p.metal, first);
        return;
    }
    mesh_tube(&p.matte, v3(0.13f, 2.8f, 4.45f), v3(0.13f, 2.3f, 4.5f), 0.05f, 0.05f, n, B(ACCENT), true);
    size_t first = p.metal.vertices.size();
    mesh_block(&p.metal, v3(0.61f, 1.423f, 4.184f), v3(0.15f, 0.035f, 0.08f), 6, 8, B(DISC));
    mesh_block(&p.metal, v3(0.38f, 1.45f, 4.2f), v3(0.09f, 0.06f, 0.06f), 4, 8, B(DISC));
    mesh_mirror_x(&p.metal, first);
    mesh_pipe(&p.metal, {v3(0.4f, 1.45f, 4.1f), v3(0.44f, 1.36f, 3.7f), v3(0.5f, 1.4f, 3.45f)},
              0.025f, sides(s, 6), B(BAR), true);
    mesh_pipe(&p.metal, {v3(-0.3f, 1.75f, 3.7f), v3(-0.42f, 1.6f, 3.45f), v3(-0.5f, 1.56f, 3.33f)},
              0.025f, sides(s, 6), B(BAR), true);
}

GenModel frame_model(const Style &s)
{
    PartMeshes p;
    frame_tubes(p, s);
    engine(p, s);
    plastics(p, s);
    chassis_bits(p, s);
    return finish(p, FRAME_ORIGIN);
}

// The front plate's corners: facing forward and up, square to the steering axis.
struct PlateFrame {
    V3 centre, across, up;   // across to the rider's right (+x), up along the steering axis
};
PlateFrame front_plate_frame()
{
    V3 up = steering_up();
    V3 centre = fork_leg(0, 1.95f) + cross(up, v3(1, 0, 0)) * 0.22f;   // ahead of the legs
    return {centre, v3(1, 0, 0), up};
}

GenModel fork_upper_model(const Style &s)
{
    PartMeshes p;
    int n = sides(s, 12);
    V3 up = steering_up();
    size_t first = p.metal.vertices.size();
    mesh_tube(&p.metal, fork_leg(FORK_X, 1.05f), fork_leg(FORK_X, 2.95f), 0.088f, 0.088f, n,
              B(FORK_TUBE), true);
    mesh_mirror_x(&p.metal, first);
    // Clamps: bars across the legs and the steering stem, square to the axis.
    V3 back = cross(v3(1, 0, 0), up) * -1;   // at right angles to the axis, backwards
    for (float s_leg : {1.7f, 2.78f}) {
        if (s.detail == 2 && s_leg < 2)   // far away the top clamp alone
            continue;
        V3 c = fork_leg(0, s_leg) + back * 0.09f;
        std::vector<Section> clamp = {
            {c + v3(-0.55f, 0, 0), up, back, 0.07f, 0.19f, 5},
            {c + v3(0.55f, 0, 0), up, back, 0.07f, 0.19f, 5}};
        if (dot(cross(up, back), v3(1, 0, 0)) < 0)
            std::swap(clamp[0].c, clamp[1].c);
        mesh_loft(&p.matte, clamp, sides(s, 8), B(ACCENT), true, true);
    }
    // Handlebar on risers, grips where the rider's hands close, levers forward of them.
    V3 top = fork_leg(0, 2.78f) + back * 0.2f;
    const float grip_y = 4.045f, grip_z = 2.913f;
    if (s.detail < 2)
        mesh_pipe(&p.metal, {top, v3(0, 3.9f, 2.82f)}, 0.06f, sides(s, 8), B(BAR), true);
    first = p.metal.vertices.size();
    std::vector<V3> bar = {v3(0, 3.93f, 2.82f), v3(0.35f, 3.95f, 2.84f), v3(0.6f, 4.02f, 2.9f),
                           v3(1.0f, grip_y, grip_z), v3(1.2f, grip_y + 0.005f, grip_z + 0.005f)};
    if (s.detail == 2)   // far away each half straight (its bend is under a pixel)
        bar = {bar[0], bar[4]};
    mesh_pipe(&p.metal, bar, 0.045f, sides(s, 8), B(BAR), true);
    if (!s.detail)   // the levers
        mesh_pipe(&p.metal,
                  {v3(0.85f, 4.02f, 2.86f), v3(1.05f, 3.99f, 2.7f), v3(1.22f, 3.97f, 2.68f)},
                  0.022f, sides(s, 6), B(BAR), true);
    mesh_mirror_x(&p.metal, first);
    first = p.matte.vertices.size();
    if (s.detail < 2)   // far away the fists closed round them hide them
        mesh_tube(&p.matte, v3(0.86f, grip_y, grip_z), v3(1.24f, grip_y + 0.005f, grip_z + 0.005f),
                  0.058f, 0.058f, sides(s, 10), B(RUBBER), true);
    if (!s.detail)
        mesh_block(&p.matte, v3(0.78f, 4.08f, 2.85f), v3(0.06f, 0.05f, 0.07f), 4, 8, B(ACCENT));
    mesh_mirror_x(&p.matte, first);
    if (!s.detail)
        mesh_block(&p.paint, v3(0, 4.03f, 2.82f), v3(0.2f, 0.05f, 0.05f), 4, 8, B(PLASTIC));
    // Front fender under the lower clamp, over the tyre.
    float lift = 0.035f * s.generation;
    std::vector<SweepPoint> fender = {{v3(0, 2.42f, 2.15f), 0.04f, 0.2f},
                                      {v3(0, 2.5f + lift, 1.65f), 0.055f, 0.25f},
                                      {v3(0, 2.5f + lift, 1.15f), 0.055f, 0.25f},
                                      {v3(0, 2.4f + lift, 0.7f), 0.05f, 0.22f},
                                      {v3(0, 2.25f + lift * 2, 0.35f), 0.025f, 0.14f}};
    if (s.detail == 2)
        fender = {fender[0], fender[2], fender[4]};
    mesh_sweep(&p.paint, fender, 3, s.detail ? 4 : sides(s, 16), B(FENDER), true,
               s.detail ? 0 : 2);
    // The plate's backing, a little larger than the plate.
    PlateFrame f = front_plate_frame();
    V3 behind = cross(f.across, f.up) * 0.015f;   // backwards from the plate face
    V3 c = f.centre + behind;
    V3 ax = f.across * 0.47f, ay = f.up * 0.45f;
    mesh_quad(&p.paint, c + ax - ay, c - ax - ay, c - ax + ay, c + ax + ay, B(PLASTIC), true);
    return finish(p, FORK_UPPER_ORIGIN);
}

GenModel fork_lower_model(const Style &s)
{
    PartMeshes p;
    int n = sides(s, 12);
    V3 up = steering_up();
    V3 forward = cross(up, v3(1, 0, 0));   // at right angles to the axis, forwards
    if (forward.z > 0)
        forward = forward * -1;
    size_t first = p.matte.vertices.size();
    mesh_tube(&p.matte, fork_leg(FORK_X, -0.12f), fork_leg(FORK_X, 1.3f), 0.11f, 0.11f, n,
              B(SLIDER), true);
    if (s.detail < 2)
        mesh_block(&p.matte, fork_leg(FORK_X, 0), v3(0.07f, 0.12f, 0.12f), 4, 8, B(SLIDER));
    mesh_mirror_x(&p.matte, first);
    first = p.paint.vertices.size();
    mesh_sweep(&p.paint,
               {{fork_leg(FORK_X, 0.15f) + forward * 0.07f, 0.12f, 0.05f},
                {fork_leg(FORK_X, 1.0f) + forward * 0.07f, 0.12f, 0.05f}},
               6, sides(s, 10), B(FORK_GUARD), true, 0);
    mesh_mirror_x(&p.paint, first);
    // Axle and the caliper on the left slider behind the disc.
    if (!s.detail)
        mesh_tube(&p.metal, FRONT_AXLE + v3(-0.5f, 0, 0), FRONT_AXLE + v3(0.5f, 0, 0), 0.035f,
              0.035f, sides(s, 8), B(DISC), true);
    if (s.detail < 2)
        mesh_block(&p.matte, FRONT_AXLE + v3(-0.3f, 0.22f, 0.32f), v3(0.06f, 0.12f, 0.08f), 4,
                   8, B(ACCENT));
    return finish(p, FORK_LOWER_ORIGIN);
}

GenModel swingarm_model(const Style &s)
{
    PartMeshes p;
    int n = sides(s, 8);
    size_t first = p.matte.vertices.size();
    V3 pivot = SWINGARM_PIVOT, axle = REAR_AXLE;
    std::vector<SweepPoint> arm = {
        {v3(0.3f, pivot.y, pivot.z + 0.05f), 0.15f, 0.05f},
        {v3(0.35f, lerp(pivot, axle, 0.35f).y, lerp(pivot, axle, 0.35f).z), 0.13f, 0.05f},
        {v3(0.36f, axle.y, axle.z + 0.08f), 0.085f, 0.045f}};
    if (s.detail == 2)   // far away one taper: the middle lies within a hundredth of a foot
        arm = {arm[0], arm[2]};
    mesh_sweep(&p.matte, arm, 5, n, B(SWINGARM), true, 0);
    if (s.detail < 2)
        mesh_block(&p.matte, v3(0.36f, axle.y, axle.z + 0.05f), v3(0.05f, 0.09f, 0.16f), 4, 8,
                   B(SWINGARM));
    mesh_mirror_x(&p.matte, first);
    if (s.detail < 2)
        mesh_tube(&p.metal, pivot + v3(-0.38f, 0, 0), pivot + v3(0.38f, 0, 0), 0.06f, 0.06f, n,
                  B(DISC), true);
    if (s.detail < 2)
        mesh_tube(&p.matte, lerp(pivot, axle, 0.22f) + v3(-0.3f, 0, 0),
                  lerp(pivot, axle, 0.22f) + v3(0.3f, 0, 0), 0.07f, 0.07f, n, B(SWINGARM), true);
    if (s.detail)   // the chain and its slider are a line of pixels from afar
        return finish(p, SWINGARM_ORIGIN);
    mesh_tube(&p.metal, axle + v3(-0.45f, 0, 0), axle + v3(0.45f, 0, 0), 0.035f, 0.035f, n,
              B(DISC), true);
    // Chain on the left, from the countershaft round the sprocket; its slider on the arm.
    const float cx = -0.25f, sprocket = 0.36f, shaft = 0.12f;
    V3 shaft_c = v3(cx, 1.72f, 3.88f), wheel_c = v3(cx, axle.y, axle.z);
    V3 along = normalised(wheel_c - shaft_c), normal = cross(along, v3(1, 0, 0));
    if (normal.y < 0)
        normal = normal * -1;
    mesh_sweep(&p.matte,
               {{shaft_c + normal * shaft, 0.018f, 0.035f},
                {wheel_c + normal * sprocket, 0.018f, 0.035f}},
               6, 4, B(CHAIN), true, 0);
    mesh_sweep(&p.matte,
               {{shaft_c - normal * shaft, 0.018f, 0.035f},
                {wheel_c - normal * sprocket, 0.018f, 0.035f}},
               6, 4, B(CHAIN), true, 0);
    mesh_block(&p.matte, lerp(pivot, axle, 0.25f) + v3(-0.3f, 0.12f, 0), v3(0.04f, 0.04f, 0.35f),
               4, 8, B(RUBBER));
    mesh_block(&p.matte, axle + v3(0.3f, 0.2f, -0.28f), v3(0.05f, 0.1f, 0.1f), 4, 8, B(ACCENT));
    return finish(p, SWINGARM_ORIGIN);
}

// The plate models show the plate picture whole on their outer faces; edges and backs take
// a corner of it, which is plain background.
const UvRect PLATE_FACE = {0, 0, 1, 1};
const UvRect PLATE_EDGE = {0.02f, 0.02f, 0.04f, 0.04f};

GenModel side_plates_model(const Style &s)
{
    GenMesh m = {20, {0.3f, 0.3f, 0.3f}, {}, {}};
    Outline o = side_plate_outline(s);
    mesh_slab(&m, o, 0.33f, 0.345f, PLATE_FACE, PLATE_EDGE, 2);
    mesh_slab(&m, o, -0.345f, -0.33f, PLATE_FACE, PLATE_EDGE, 1);
    mesh_move(&m, 0, FRAME_ORIGIN * -1);
    return {{m}, 0};
}

GenModel front_plate_model(const Style &)
{
    GenMesh m = {20, {0.3f, 0.3f, 0.3f}, {}, {}};
    PlateFrame f = front_plate_frame();
    V3 ax = f.across * 0.42f, ay = f.up * 0.4f, c = f.centre;
    // Seen from the front the rider's right (+x) is on the left of the picture.
    mesh_quad(&m, c + ax - ay, c - ax - ay, c - ax + ay, c + ax + ay, PLATE_FACE, false);
    V3 back = cross(f.across, f.up) * 0.01f;
    mesh_quad(&m, c - ax - ay + back, c + ax - ay + back, c + ax + ay + back, c - ax + ay + back,
              PLATE_EDGE, false);
    mesh_move(&m, 0, FORK_UPPER_ORIGIN * -1);
    return {{m}, 0};
}

// Writes the six part models of one base (or its variant with tag, like "-works").
int write_base(const std::string &base, const std::string &tag, Style style)
{
    const struct {
        const char *part;
        GenModel (*build)(const Style &);
    } parts[] = {{"frame", frame_model},           {"fork_upper", fork_upper_model},
                 {"fork_lower", fork_lower_model}, {"swingarm", swingarm_model},
                 {"side_plates", side_plates_model}, {"front_plate", front_plate_model}};
    int triangles = 0;
    for (const auto &part : parts) {
        std::string name = "@" + base + "_" + part.part + tag + ".jm";
        triangles += mesh_write_lods(name.c_str(), [&](int detail) {
            Style s = style;
            s.detail = detail;
            return part.build(s);
        });
    }
    return triangles;
}

}   // namespace

void bike_models_write_all()
{
    for (const GraphicsBase &b : GRAPHICS_BASES)
        write_base(b.name, "", {b.family, b.engine, b.generation, 0});
    // The works edition: the newest plastics on the small two-stroke.
    write_base(VARIANT_BASE, std::string("-") + VARIANT_TAG, {FAMILY_YZ, ENGINE_125, 2, 0});
}

void bike_art_write_all()
{
    liveries_write_all();
    bike_models_write_all();
    wheel_models_write();
    rider_models_write();
}
