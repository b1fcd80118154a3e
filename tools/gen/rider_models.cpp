// The rider's models: the skinned body in its bind pose (a T-pose: arms along x at
// shoulder height, legs straight down; nine bones, each vertex on at most two, blended
// across the shoulders, elbows, hips and knees), the first-person body without head, neck
// and upper chest, the helmet (origin at the head point, face towards -z) and the back
// number skinned to the spine.
#include <algorithm>
#include <cmath>

#include "bike_art.h"

namespace {

// Bones of the skinned rider; odd numbers are the right-hand limbs.
enum {
    BONE_LEFT_FOREARM, BONE_RIGHT_FOREARM, BONE_LEFT_UPPER_ARM, BONE_RIGHT_UPPER_ARM,
    BONE_LEFT_SHIN, BONE_RIGHT_SHIN, BONE_LEFT_THIGH, BONE_RIGHT_THIGH, BONE_SPINE
};

// Bind pose joints (ft), right side; the left mirrors them.
const float SHOULDER_X = 0.556f, ARM_Y = 0.875f, ELBOW_X = 1.456f, GRIP_X = 2.606f;
const float HIP_X = 0.269f, HIP_Y = -0.88f, KNEE_Y = -2.208f, FOOT_Y = -3.909f;
const float BONE_Z = 0.01f;

UvRect G(PixelRect r) { return uv_of(r, GEAR_PICTURE); }
UvRect H(PixelRect r) { return uv_of(r, HELMET_PICTURE); }

float clamp01(float t) { return std::min(1.0f, std::max(0.0f, t)); }

// Right-side weights by bind position: the torso on the spine, an arm from the spine to the
// upper arm across the shoulder and to the forearm across the elbow, a leg likewise across
// the hip and the knee.
void torso_weights(V3 p, float *w)
{
    float arm = clamp01((fabsf(p.x) - 0.32f) / 0.26f) * clamp01((p.y - 0.5f) / 0.3f) * 0.6f;
    float leg = clamp01((-0.95f - p.y) / 0.2f) * clamp01((fabsf(p.x) - 0.05f) / 0.2f) * 0.5f;
    w[BONE_SPINE] = 1 - arm - leg;
    w[p.x < 0 ? BONE_LEFT_UPPER_ARM : BONE_RIGHT_UPPER_ARM] = arm;
    w[p.x < 0 ? BONE_LEFT_THIGH : BONE_RIGHT_THIGH] += leg;
}

void arm_weights(V3 p, float *w)
{
    float x = p.x;
    if (x < ELBOW_X - 0.2f) {
        float upper = clamp01((x - 0.42f) / 0.3f);
        w[BONE_SPINE] = 1 - upper;
        w[BONE_RIGHT_UPPER_ARM] = upper;
    } else {
        float fore = clamp01((x - (ELBOW_X - 0.12f)) / 0.24f);
        w[BONE_RIGHT_UPPER_ARM] = 1 - fore;
        w[BONE_RIGHT_FOREARM] = fore;
    }
}

void leg_weights(V3 p, float *w)
{
    float y = p.y;
    if (y > HIP_Y - 0.4f) {
        float thigh = clamp01((-0.7f - y) / 0.32f);
        w[BONE_SPINE] = 1 - thigh;
        w[BONE_RIGHT_THIGH] = thigh;
    } else {
        float shin = clamp01((KNEE_Y + 0.11f - y) / 0.22f);
        w[BONE_RIGHT_THIGH] = 1 - shin;
        w[BONE_RIGHT_SHIN] = shin;
    }
}

void foot_weights(V3, float *w) { w[BONE_RIGHT_SHIN] = 1; }

// One ring of a limb or the torso: centre and half sizes.
struct Ring {
    float at, cx, cy, cz, r1, r2;
};

// The rings a simpler version keeps: the ends and every other one between.
std::vector<Ring> fewer_rings(const std::vector<Ring> &rings, int detail)
{
    if (detail == 0 || rings.size() <= 2)
        return rings;
    std::vector<Ring> kept;
    int step = detail == 1 ? 2 : 3;
    for (size_t i = 0; i + 1 < rings.size(); i += step)
        kept.push_back(rings[i]);
    kept.push_back(rings.back());
    return kept;
}

// Rings along y (torso, legs: r1 across x, r2 across z) or along x (arms: r1 across y,
// r2 across z). The torso's seam is at its front, so the back shows the picture's middle.
void loft_rings(GenMesh *m, const std::vector<Ring> &rings, char axis, float roundness,
                int sides, UvRect uv, bool caps)
{
    std::vector<Section> s;
    for (const Ring &r : rings) {
        if (axis == 'x')
            s.push_back({v3(r.at, r.cy, r.cz), v3(0, 1, 0), v3(0, 0, 1), r.r1, r.r2, roundness});
        else if (axis == 'y')   // upwards: -z x -x = y
            s.push_back({v3(r.cx, r.at, r.cz), v3(0, 0, -1), v3(-1, 0, 0), r.r2, r.r1, roundness});
        else                    // downwards: x x z = -y
            s.push_back({v3(r.cx, r.at, r.cz), v3(1, 0, 0), v3(0, 0, 1), r.r1, r.r2, roundness});
    }
    mesh_loft(m, s, sides, uv, caps, caps);
}

// The body; first_person leaves out what would stand in front of the eye.
GenModel body_model(bool first_person, int detail)
{
    GenMesh gear = {6, {0.1f, 0.1f, 0.1f}, {}, {}};
    // The simpler versions keep a body of six sides (at four the jersey shows a box's
    // corners) and limbs of four, and lose rings.
    int n = detail == 0 ? 16 : 6, limb = detail == 0 ? 12 : 4;
    // Pelvis in the pants, the torso in the jersey up to the collar and neck.
    loft_rings(&gear,
               fewer_rings({{-1.14f, 0, 0, 0.03f, 0.3f, 0.25f}, {-0.88f, 0, 0, 0.02f, 0.43f, 0.3f},
                            {-0.55f, 0, 0, 0.02f, 0.4f, 0.28f}},
                           detail),
               'y', 2.5f, n, G(gear_art::PANTS), !detail);
    std::vector<Ring> torso = {{-0.62f, 0, 0, 0.02f, 0.41f, 0.29f},
                               {-0.3f, 0, 0, 0.02f, 0.39f, 0.27f},
                               {0.1f, 0, 0, 0, 0.45f, 0.3f},
                               {0.45f, 0, 0, -0.01f, 0.5f, 0.32f}};
    if (!first_person) {
        torso.push_back({0.8f, 0, 0, 0.01f, 0.5f, 0.28f});
        torso.push_back({0.98f, 0, 0, 0.03f, 0.25f, 0.2f});
    }
    loft_rings(&gear, fewer_rings(torso, detail), 'y', 2.5f, n, G(gear_art::JERSEY), !detail);
    if (!first_person && detail < 2)
        loft_rings(&gear, {{0.95f, 0, 0, 0.04f, 0.15f, 0.15f}, {1.25f, 0, 0, 0.0f, 0.13f, 0.13f}},
                   'y', 2, mesh_sides(10, detail), G(gear_art::COLLAR), true);
    mesh_weigh(&gear, 0, torso_weights);
    // Right arm along +x; the left mirrors it.
    size_t arm = gear.vertices.size();
    std::vector<Ring> sleeve = {{first_person ? 0.5f : 0.34f, 0, ARM_Y, BONE_Z, 0.22f, 0.21f},
                                {SHOULDER_X, 0, ARM_Y, BONE_Z, 0.21f, 0.19f},
                                {0.95f, 0, ARM_Y, BONE_Z, 0.17f, 0.16f},
                                {ELBOW_X, 0, ARM_Y, BONE_Z, 0.135f, 0.14f},
                                {1.65f, 0, ARM_Y, BONE_Z, 0.14f, 0.14f},
                                {2.05f, 0, ARM_Y, BONE_Z, 0.115f, 0.11f},
                                {2.36f, 0, ARM_Y, BONE_Z, 0.085f, 0.085f}};
    if (detail == 2) {   // far away the forearm tapers straight from the elbow into the fist
        sleeve.pop_back();
        sleeve.push_back({GRIP_X + 0.12f, 0, ARM_Y, BONE_Z, 0.1f, 0.1f});
    }
    loft_rings(&gear, fewer_rings(sleeve, detail), 'x', 2, limb, G(gear_art::SLEEVE), !detail);
    if (!detail)   // the cuff
        loft_rings(&gear,
                   {{2.3f, 0, ARM_Y, BONE_Z, 0.1f, 0.1f}, {2.46f, 0, ARM_Y, BONE_Z, 0.11f, 0.11f}},
                   'x', 2, mesh_sides(10, detail), G(gear_art::GLOVE), true);
    // The fist round the grip.
    if (detail < 2)
        mesh_ellipsoid(&gear, v3(GRIP_X - 0.02f, ARM_Y, BONE_Z), v3(0.17f, 0.1f, 0.12f),
                   detail ? 4 : 12, detail ? 2 : 8, G(gear_art::GLOVE));
    mesh_weigh(&gear, arm, arm_weights);
    // Right leg: thigh in the pants, shin in the boot, the foot with its ball on the peg.
    size_t leg = gear.vertices.size();
    loft_rings(&gear,
               fewer_rings({{-0.72f, HIP_X, 0, 0.02f, 0.23f, 0.27f},
                            {HIP_Y, HIP_X, 0, 0.02f, 0.25f, 0.28f},
                            {-1.35f, HIP_X, 0, 0, 0.22f, 0.24f},
                            {-1.9f, HIP_X, 0, -0.01f, 0.17f, 0.18f},
                            {KNEE_Y, HIP_X, 0, -0.02f, 0.16f, 0.17f},
                            {-2.4f, HIP_X, 0, 0, 0.16f, 0.16f}},
                           detail),
               'd', 2.2f, detail ? limb : n, G(gear_art::PANTS), !detail);
    loft_rings(&gear,
               fewer_rings({{-2.3f, HIP_X, 0, 0, 0.17f, 0.18f},
                            {-2.8f, HIP_X, 0, 0.01f, 0.155f, 0.165f},
                            {-3.45f, HIP_X, 0, 0.03f, 0.14f, 0.16f},
                            {-3.7f, HIP_X, 0, 0.05f, 0.13f, 0.17f}},
                           detail),
               'd', 3, detail ? limb : n, G(gear_art::BOOT), !detail);
    mesh_weigh(&gear, leg, leg_weights);
    size_t foot = gear.vertices.size();
    mesh_block(&gear, v3(HIP_X, FOOT_Y + 0.13f, 0.02f), v3(0.13f, 0.115f, 0.43f), 4,
               mesh_sides(12, detail), G(gear_art::BOOT));
    mesh_weigh(&gear, foot, foot_weights);
    mesh_mirror_x(&gear, arm);
    return {{gear}, MESH_BONES};
}

// The back number: the plate picture across the back of the jersey, read from behind.
GenModel plate_model(int detail)
{
    GenMesh m = {20, {0.3f, 0.3f, 0.3f}, {}, {}};
    // From afar two columns round the back: the curve's kink is under a pixel there.
    const int columns = detail ? 2 : 4;
    const float y0 = -0.25f, y1 = 0.55f, half = 0.3f;
    for (int c = 0; c < columns; c++) {
        float xa = -half + 2 * half * c / columns, xb = -half + 2 * half * (c + 1) / columns;
        float za = 0.37f - 0.6f * xa * xa, zb = 0.37f - 0.6f * xb * xb;
        float ua = (float)c / columns, ub = (float)(c + 1) / columns;
        mesh_quad(&m, v3(xa, y0, za), v3(xb, y0, zb), v3(xb, y1, zb), v3(xa, y1, za),
                  {ua, 0, ub, 1}, false);
    }
    mesh_weigh(&m, 0, [](V3, float *w) { w[BONE_SPINE] = 1; });
    return {{m}, MESH_BONES};
}

// The helmet about the head point: shell, chin bar, peak and goggles with strap and lens.
GenModel head_model(int detail)
{
    using namespace helmet_art;
    GenMesh shell = {50, {0.5f, 0.5f, 0.5f}, {}, {}};
    GenMesh soft = {4, {0.05f, 0.05f, 0.05f}, {}, {}};
    GenMesh lens = {80, {0.9f, 0.9f, 0.9f}, {}, {}};
    // The simpler shells stay round: six sides and four rings.
    mesh_ellipsoid(&shell, v3(0, 0.06f, 0.03f), v3(0.36f, 0.4f, 0.43f), detail ? 6 : 20,
                   detail ? 4 : 14, H(SHELL));
    std::vector<SweepPoint> chin = {
        {v3(-0.3f, -0.12f, -0.12f), 0.09f, 0.09f}, {v3(-0.22f, -0.26f, -0.36f), 0.1f, 0.1f},
        {v3(0, -0.31f, -0.5f), 0.1f, 0.1f}, {v3(0.22f, -0.26f, -0.36f), 0.1f, 0.1f},
        {v3(0.3f, -0.12f, -0.12f), 0.09f, 0.09f}};
    if (detail == 2)   // far away the chin bar's three points
        chin = {chin[0], chin[2], chin[4]};
    mesh_sweep(&shell, chin, 2, mesh_sides(10, detail), H(TRIM), !detail, detail ? 0 : 2);
    // The peak: two panels raised along the middle.
    const V3 back_l = v3(-0.3f, 0.3f, -0.3f), back_c = v3(0, 0.36f, -0.36f),
             back_r = v3(0.3f, 0.3f, -0.3f);
    const V3 tip_l = v3(-0.26f, 0.33f, -0.74f), tip_c = v3(0, 0.4f, -0.8f),
             tip_r = v3(0.26f, 0.33f, -0.74f);
    mesh_quad(&shell, back_l, back_c, tip_c, tip_l, {0.02f, 0.12f, 0.48f, 0.34f}, true);
    mesh_quad(&shell, back_c, back_r, tip_r, tip_c, {0.5f, 0.12f, 0.98f, 0.34f}, true);
    // Goggles: strap round the shell, frame and lens across the face opening.
    // From afar the strap has five points and the frame three sides; far away only the lens.
    const int strap_points = detail ? 4 : 16;
    std::vector<V3> strap;
    for (int k = 0; k <= strap_points; k++) {
        float a = -2.3f + 4.6f * k / strap_points;
        strap.push_back(v3(sinf(a) * 0.38f, 0.08f, cosf(a) * 0.45f));
    }
    if (detail < 2)
        mesh_pipe(&soft, strap, 0.035f, detail ? 3 : 4, H(STRAP), !detail);
    std::vector<V3> frame = {v3(-0.3f, 0.08f, -0.3f), v3(-0.17f, 0.09f, -0.43f),
                             v3(0, 0.07f, -0.47f), v3(0.17f, 0.09f, -0.43f),
                             v3(0.3f, 0.08f, -0.3f)};
    if (detail < 2)
        mesh_pipe(&soft, frame, 0.07f, mesh_sides(8, detail), H(STRAP), !detail);
    for (int k = 0; k + 1 < (int)frame.size(); k++) {
        V3 a = frame[k] + v3(0, 0, -0.05f), b = frame[k + 1] + v3(0, 0, -0.05f);
        float ua = (float)k / (frame.size() - 1), ub = (float)(k + 1) / (frame.size() - 1);
        UvRect r = H(LENS);
        UvRect part = {r.u0 + (r.u1 - r.u0) * ua, r.v0, r.u0 + (r.u1 - r.u0) * ub, r.v1};
        // Counter-clockwise seen from the front (-z): right to left in x.
        mesh_quad(&lens, b + v3(0, -0.06f, 0), a + v3(0, -0.06f, 0), a + v3(0, 0.06f, 0),
                  b + v3(0, 0.06f, 0), part, false);
    }
    GenModel model = {{shell, soft, lens}, 0};
    for (GenMesh *shiny : {&shell, &lens}) {   // the shell glints; the lens mirrors
        GenMesh layer = *shiny;
        layer.material = -1;
        float strength = shiny == &lens ? 0.7f : 0.25f;
        layer.color[0] = layer.color[1] = layer.color[2] = strength;
        model.meshes.push_back(layer);
    }
    return model;
}

}   // namespace

void rider_models_write()
{
    mesh_write_lods("@rider_body.jm", [](int detail) { return body_model(false, detail); });
    mesh_write_lods("@rider_body_fp.jm", [](int detail) { return body_model(true, detail); });
    mesh_write_lods("@rider_head.jm", head_model);
    mesh_write_lods("@rider_plate.jm", plate_model);
}
