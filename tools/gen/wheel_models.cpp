// The two wheel models every bike shares, centred on the axle (x): a knobby tyre whose knobs
// reach the physics' tyre (outer radius 1.167 ft front, 1.083 ft rear), the rim, laced
// spokes, the hub, the brake disc and on the rear the sprocket.
#include <algorithm>
#include <cmath>

#include "bike_art.h"

namespace {

using namespace wheel_art;

UvRect W(PixelRect r) { return uv_of(r, WHEEL_PICTURE); }

struct WheelSize {
    const char *name;
    float outer;       // tip of the knobs, ft
    float rim;         // rim radius
    float width;       // half the tyre's width
    int rows;          // rows of knobs round the tyre
    float disc_x;      // the disc's side and place
    float disc_r;
    bool sprocket;
};

// A knob standing out from radius base at angle a round the axle, its top at base + height.
void knob(GenMesh *m, float a, float x, float base, float height, float along, float across)
{
    // Four sides with the outline's axes turned half a right angle: a square block, its
    // corners where the tangent and axle directions meet.
    V3 radial = v3(0, cosf(a), sinf(a)), tangent = v3(0, -sinf(a), cosf(a));
    V3 e1 = (tangent + v3(1, 0, 0)) * 0.70710678f, e2 = (v3(1, 0, 0) - tangent) * 0.70710678f;
    float r = 0.70710678f * (along + across);
    mesh_loft(m,
              {{v3(x, 0, 0) + radial * base, e1, e2, r, r, 2},
               {v3(x, 0, 0) + radial * (base + height), e1, e2, r * 0.9f, r * 0.9f, 2}},
              4, W(KNOB), false, true);
}

// The wheel from afar: a smooth tyre with the tread painted round its crown, the rim's side,
// the hub, one two-sided square showing the spokes (transparent between them), and nearer
// the disc and sprocket. Nothing shines.
GenModel simple_wheel_model(const WheelSize &w, int detail)
{
    GenMesh rubber = {4, {0.06f, 0.06f, 0.06f}, {}, {}};
    GenMesh metal = {60, {0.7f, 0.7f, 0.7f}, {}, {}};
    float crown = w.outer - 0.012f;
    float h = w.width, r0 = w.rim - 0.005f, span = crown - r0;
    // Twelve sides, and ten far away: at eight a wheel 50 pixels across shows its corners,
    // at ten they stand a pixel off the circle.
    const int round = detail == 1 ? 12 : 10;
    float mid = r0 + span * 0.55f, rw = h * 0.72f;
    if (detail == 1) {
        mesh_turned(&rubber, v3(0, 0, 0), {{-h * 0.7f, r0}, {-h, mid}}, round, W(TYRE));
        // The tread band runs once round the crown.
        mesh_turned(&rubber, v3(0, 0, 0), {{-h, mid}, {0, crown}, {h, mid}}, round, W(KNOB_BAND));
        mesh_turned(&rubber, v3(0, 0, 0), {{h, mid}, {h * 0.7f, r0}}, round, W(TYRE));
        mesh_turned(&metal, v3(0, 0, 0),
                    {{-rw, w.rim - 0.05f}, {0, w.rim + 0.015f}, {rw, w.rim - 0.05f}}, round,
                    W(RIM));
        // The tyre's inside, facing the hub, closes it round the rim.
        mesh_turned(&rubber, v3(0, 0, 0), {{h * 0.7f, r0}, {-h * 0.7f, r0}}, round, W(TYRE));
        mesh_turned(&metal, v3(0, 0, 0),
                    {{-0.19f, 0}, {-0.19f, 0.035f}, {0, 0.17f}, {0.19f, 0.035f}, {0.19f, 0}}, 6,
                    W(HUB));
    } else {   // far away the tyre is a ring and the spoke picture shows rim and hub
        mesh_turned(&rubber, v3(0, 0, 0), {{-h * 0.8f, r0}, {0, crown}, {h * 0.8f, r0}}, round,
                    W(KNOB_BAND));
        // Its inside, facing the hub, closes it.
        mesh_turned(&rubber, v3(0, 0, 0), {{h * 0.8f, r0}, {-h * 0.8f, r0}}, round, W(TYRE));
    }
    // The spoke picture reaches over the rim, whose colour its outer ring wears; clear
    // between the spokes, it keeps its picture where the rest is drawn in its colours.
    GenMesh spokes = {60, {0.7f, 0.7f, 0.7f}, {}, {}};
    spokes.cut_out = true;
    float r = w.rim + 0.015f;
    mesh_quad(&spokes, v3(0, -r, r), v3(0, -r, -r), v3(0, r, -r), v3(0, r, r), W(SPOKE_DISC), true);
    if (detail == 1) {   // disc and sprocket as flat rings, seen from either side
        for (float side : {-1.0f, 1.0f}) {
            float d = w.disc_x + side * 0.006f;
            mesh_turned(&metal, v3(0, 0, 0),
                        side < 0 ? std::vector<std::pair<float, float>>{{d, 0.2f}, {d, w.disc_r}}
                                 : std::vector<std::pair<float, float>>{{d, w.disc_r}, {d, 0.2f}},
                        8, W(DISC));
            if (w.sprocket) {
                float x = -0.17f + side * 0.01f;
                mesh_turned(&metal, v3(0, 0, 0),
                            side < 0 ? std::vector<std::pair<float, float>>{{x, 0.16f}, {x, 0.35f}}
                                     : std::vector<std::pair<float, float>>{{x, 0.35f}, {x, 0.16f}},
                            8, W(SPROCKET));
            }
        }
    }
    return {{rubber, metal, spokes}, 0};
}

GenModel wheel_model(const WheelSize &w, int detail)
{
    if (detail)
        return simple_wheel_model(w, detail);
    GenMesh rubber = {4, {0.06f, 0.06f, 0.06f}, {}, {}};
    GenMesh metal = {60, {0.7f, 0.7f, 0.7f}, {}, {}};
    const float knob_height = 0.045f;
    float crown = w.outer - (detail ? 0.012f : knob_height);
    float h = w.width, r0 = w.rim - 0.005f, span = crown - r0;
    int round = mesh_sides(48, detail);
    mesh_turned(&rubber, v3(0, 0, 0),
                {{-h * 0.7f, r0},
                 {-h * 0.92f, r0 + span * 0.28f},
                 {-h, r0 + span * 0.55f},
                 {-h * 0.9f, r0 + span * 0.82f},
                 {-h * 0.55f, r0 + span * 0.97f},
                 {0, crown},
                 {h * 0.55f, r0 + span * 0.97f},
                 {h * 0.9f, r0 + span * 0.82f},
                 {h, r0 + span * 0.55f},
                 {h * 0.92f, r0 + span * 0.28f},
                 {h * 0.7f, r0}},
                round, W(TYRE));
    if (detail == 0) {
        for (int row = 0; row < w.rows; row++) {
            float a = 6.2831853f * row / w.rows;
            if (row % 2) {
                knob(&rubber, a, -h * 0.32f, crown - 0.01f, knob_height + 0.01f, 0.045f, 0.04f);
                knob(&rubber, a, h * 0.32f, crown - 0.01f, knob_height + 0.01f, 0.045f, 0.04f);
            } else {
                knob(&rubber, a, 0, crown - 0.01f, knob_height + 0.01f, 0.045f, 0.05f);
                knob(&rubber, a, -h * 0.82f, r0 + span * 0.8f, knob_height, 0.04f, 0.035f);
                knob(&rubber, a, h * 0.82f, r0 + span * 0.8f, knob_height, 0.04f, 0.035f);
            }
        }
    }
    // Rim: a closed channel section, turned.
    float rw = h * 0.72f;
    mesh_turned(&metal, v3(0, 0, 0),
                {{-rw, w.rim - 0.05f}, {-rw, w.rim + 0.015f}, {-rw * 0.6f, w.rim + 0.01f},
                 {rw * 0.6f, w.rim + 0.01f}, {rw, w.rim + 0.015f}, {rw, w.rim - 0.05f},
                 {-rw, w.rim - 0.05f}},
                round, W(RIM));
    GenMesh shiny = metal;   // the rim shines in the reflection pass
    mesh_turned(&metal, v3(0, 0, 0),
                {{-0.19f, 0.035f}, {-0.19f, 0.1f}, {-0.11f, 0.11f}, {-0.1f, 0.18f},
                 {-0.075f, 0.18f}, {-0.065f, 0.11f}, {0.065f, 0.11f}, {0.075f, 0.18f},
                 {0.1f, 0.18f}, {0.11f, 0.11f}, {0.19f, 0.1f}, {0.19f, 0.035f},
                 {-0.19f, 0.035f}},
                mesh_sides(24, detail), W(HUB));
    mesh_tube(&metal, v3(-0.26f, 0, 0), v3(0.26f, 0, 0), 0.03f, 0.03f, 6, W(AXLE), true);
    // Spokes: from the hub flanges, crossing, to the rim; none on the simplest version.
    int spokes = detail == 0 ? 36 : detail == 1 ? 12 : 0;
    for (int k = 0; k < spokes; k++) {
        float a = 6.2831853f * k / spokes, side = k % 2 ? 1.0f : -1.0f;
        float lean = ((k / 2) % 2 ? 0.5f : -0.5f);
        V3 hub = v3(side * 0.088f, cosf(a) * 0.17f, sinf(a) * 0.17f);
        V3 rim = v3(side * 0.03f, cosf(a + lean) * (w.rim - 0.05f), sinf(a + lean) * (w.rim - 0.05f));
        mesh_tube(&metal, hub, rim, 0.011f, 0.011f, 3, W(SPOKE), false);
    }
    // The brake disc, and on the rear the sprocket with its teeth.
    float d = w.disc_x;
    std::vector<std::pair<float, float>> disc = {
        {d - 0.006f, 0.2f}, {d - 0.006f, w.disc_r}, {d + 0.006f, w.disc_r}, {d + 0.006f, 0.2f},
        {d - 0.006f, 0.2f}};
    mesh_turned(&shiny, v3(0, 0, 0), disc, round, W(DISC));
    mesh_turned(&metal, v3(0, 0, 0), disc, round, W(DISC));
    if (w.sprocket) {
        float sx = -0.17f;
        mesh_turned(&metal, v3(0, 0, 0),
                    {{sx - 0.01f, 0.16f}, {sx - 0.01f, 0.33f}, {sx + 0.01f, 0.33f},
                     {sx + 0.01f, 0.16f}, {sx - 0.01f, 0.16f}},
                    round, W(SPROCKET));
        int teeth = detail == 0 ? 48 : 0;
        for (int k = 0; k < teeth; k++)
            knob(&metal, 6.2831853f * k / teeth, sx, 0.32f, 0.04f, 0.015f, 0.01f);
    }
    GenModel model = {{rubber, metal}, 0};
    shiny.material = -1;
    shiny.color[0] = shiny.color[1] = shiny.color[2] = 0.45f;
    model.meshes.push_back(shiny);
    return model;
}

}   // namespace

void wheel_models_write()
{
    const WheelSize wheels[2] = {
        {"@front_wheel.jm", 1.1666667f, 0.875f, 0.14f, 36, -0.15f, 0.45f, false},
        {"@rear_wheel.jm", 1.0833333f, 0.75f, 0.19f, 40, 0.16f, 0.38f, true}};
    for (const WheelSize &w : wheels)
        mesh_write_lods(w.name, [&](int detail) { return wheel_model(w, detail); });
}
