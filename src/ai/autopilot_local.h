// What the auto pilot's files share: body state of the bike, line access, the controls the
// start and the riding write, and the riding steps themselves.
#pragma once

#include <cmath>

#include "ai/autopilot.h"
#include "ai/lines.h"
#include "bike/bike.h"
#include "bike/contact.h"

constexpr float PI_F = 3.14159265f;
constexpr float STEP_F = float(STEP_SECONDS);

inline float clampf(float x, float lo, float hi) { return x < lo ? lo : x > hi ? hi : x; }

inline Vec3 body_position(dBodyID body) {
    const dReal *p = dBodyGetPosition(body);
    return vec3(float(p[0]), float(p[1]), float(p[2]));
}

inline Vec3 body_velocity(dBodyID body) {
    const dReal *v = dBodyGetLinearVel(body);
    return vec3(float(v[0]), float(v[1]), float(v[2]));
}

inline Mat3 body_rotation(dBodyID body) { return rot_from_ode(dBodyGetRotation(body)); }

// World vector into the body's frame.
inline Vec3 to_local(const Mat3 &r, Vec3 w) { return rot_apply(rot_transpose(r), w); }

inline Vec3 chassis_forward(const Bike *bike) {
    Mat3 r = body_rotation(bike->body[BODY_FRAME]);
    return rot_apply(r, vec3(0, 0, -1));
}

inline Vec3 point_pos(const LinePoint *p) { return vec3(p->x, p->y, p->z); }

inline const LinePoint *line_at(const Array *line, int i) {
    i = i < 0 ? 0 : i >= line->count ? line->count - 1 : i;
    return array_get<LinePoint>(line, i);
}

inline int touches(const Bike *bike, int wheel) { return bike->wheel[wheel].depth > 0; }

inline float contact_load(const Bike *bike, int wheel) {
    if (!touches(bike, wheel))
        return 0;
    const dReal *f = bike->wheel[wheel].feedback.f1;
    return float(std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]));
}

inline float front_sliding(const Bike *bike) {
    const WheelContact &w = bike->wheel[0];
    Vec3 n = w.contact_normal;
    Vec3 s = w.slip_velocity - n * vec_dot(w.slip_velocity, n);
    return vec_length(s);
}

// Writes throttle, clutch, both brakes, steering and dab at once.
void autopilot_set_controls(Bike *bike, float throttle, float clutch, float front, float rear,
                            float steer, float dab);
// Throttle, brakes and clutch for speed v towards the wanted speed; returns the throttle.
float autopilot_speed_control(Bike *bike, float v, float wanted);
// The wanted speed lowered behind the nearest rider ahead whose footprint overlaps this one's
// (rho the current turn radius, side the bike's side axis).
float autopilot_avoid_riders(Bike *bike, float v, float wanted, float rho, Vec3 side, int now);
// 1 when the nearest rider ahead whose footprint overlaps this one's lies crashed.
int autopilot_crashed_rider_ahead(const Bike *bike);
// 1 while the start procedure owns the controls.
int autopilot_start(Pilot *p, Bike *bike, int now);
// Normal riding along the line: speed, lean and steering.
void autopilot_ride_normal(Pilot *p, Bike *bike, int now);
// Careful and pushed riding after the rider stopped reaching its targets.
void autopilot_ride_recover(Pilot *p, Bike *bike, int now);
