// Packing and applying bike snapshots: fixed-point fields stored least significant byte
// first, read back as lo + n / M * (hi - lo).
#include "bike/snapshot.h"

#include <cmath>

#include "bike/bike.h"
#include "bike/bike_local.h"
#include "bike/pose.h"
#include "bike/rider.h"
#include "track/terrain.h"

namespace {

// The largest value a 3-, 2- or 1-byte field holds; quantise maps [lo, hi] onto 0..m and
// dequantise maps back.
const double M24 = 16777215.0, M16 = 65535.0, M8 = 255.0;
const float PI_4 = PI_F / 4.0f;

// Clamps v into [lo, hi], scales it to 0..m and floors, so a decoded value sits at or up to one
// step below the packed one. Example: v = 0.5 in [-1, 1] with M8 gives floor(1.5 / 2 * 255) = 191,
// read back as -1 + 191 / 255 * 2 = 0.498.
uint32_t quantise(double v, double lo, double hi, double m) {
    if (!(v >= lo)) v = lo;   // NaN packs as the low end
    if (v > hi) v = hi;
    double n = std::floor((v - lo) / (hi - lo) * m);
    return n > m ? uint32_t(m) : uint32_t(n);
}
double dequantise(uint32_t n, double lo, double hi, double m) { return lo + (n / m) * (hi - lo); }

// Writes the low bytes of n, least significant first; get reads them back in the same order.
void put(uint8_t *out, uint32_t n, int bytes) {
    for (int i = 0; i < bytes; i++) out[i] = uint8_t(n >> (8 * i));
}
uint32_t get(const uint8_t *in, int bytes) {
    uint32_t n = 0;
    for (int i = 0; i < bytes; i++) n |= uint32_t(in[i]) << (8 * i);
    return n;
}

// x and z are packed over 0..size, and y over floor..floor + size; positions outside the square
// are clamped to its edge.
struct Square {
    double size, floor;   // W and H0
};
Square square_of(const Terrain *terrain) {
    // With no terrain, or a size that is not positive, the range falls back to 0..1 on every axis.
    if (!terrain || !(terrain->world_size > 0)) return {1.0, 0.0};
    return {terrain->world_size, terrain->min_height};
}

void put_quat(uint8_t *out, const dReal *q) {
    for (int i = 0; i < 4; i++) put(out + 2 * i, quantise(q[i], -1, 1, M16), 2);
}
// Each component is rounded on its own, so the result is renormalised. A near-zero length falls
// back to the identity.
void get_quat(const uint8_t *in, dQuaternion q) {
    for (int i = 0; i < 4; i++) q[i] = dequantise(get(in + 2 * i, 2), -1, 1, M16);
    double len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (len < 1e-6) {
        q[0] = 1;
        q[1] = q[2] = q[3] = 0;
        return;
    }
    for (int i = 0; i < 4; i++) q[i] /= len;
}

Mat3 rotation_of(dBodyID body) { return rot_from_ode(dBodyGetRotation(body)); }
void set_rotation(dBodyID body, const Mat3 &r) {
    dMatrix3 m;
    rot_to_ode(r, m);
    dBodySetRotation(body, m);
}
void set_position(dBodyID body, Vec3 p) { dBodySetPosition(body, p.x, p.y, p.z); }
// World point of a local point of a body posed at (p, r).
Vec3 point_of(Vec3 p, const Mat3 &r, Vec3 local) { return p + rot_apply(r, local); }

// Rotation vector (axis times angle) that turns a into b.
Vec3 rotation_between(const Mat3 &a, const Mat3 &b) {
    // r = b * transpose(a) is the turn from a to b. Its antisymmetric part is axis * 2 sin(angle)
    // and c is cos(angle), so v is rescaled by angle / (2 s). Example: 90 degrees about z gives
    // |v| = 2, s = 1, c = 0, and the result is z * pi/2.
    Mat3 r = rot_mul(b, rot_transpose(a));
    Vec3 v = vec3(r.m[2][1] - r.m[1][2], r.m[0][2] - r.m[2][0], r.m[1][0] - r.m[0][1]);
    float s = 0.5f * vec_length(v);
    float c = 0.5f * (r.m[0][0] + r.m[1][1] + r.m[2][2] - 1.0f);
    // For tiny turns sin(angle) is about angle, so half of v is the rotation vector directly.
    if (s < 1e-7f) return v * 0.5f;
    float angle = std::atan2(s, c);
    return v * (angle / (2.0f * s));
}

}  // namespace

// Unknown versions give 0.
int snapshot_size(int version) {
    return version == 5 ? SNAPSHOT_BYTES : version == 4 ? SNAPSHOT_V4_BYTES : 0;
}

// Version 5 layout: frame position 0-8, frame quaternion 9-16, steering 17, swingarm 18, fork 19,
// rider offset from the frame 20-25, rider quaternion 26-33, wheel angles 34-35, status 36, engine
// speed 37-38.
void snapshot_pack(const Bike *bike, const Terrain *terrain, uint8_t out[SNAPSHOT_BYTES]) {
    Square sq = square_of(terrain);
    const BikeModel &m = bike->model;
    dBodyID frame = bike->body[BODY_FRAME], rider = bike->body[BODY_RIDER];
    const dReal *p = dBodyGetPosition(frame);
    put(out + 0, quantise(p[0], 0, sq.size, M24), 3);
    put(out + 3, quantise(p[1], sq.floor, sq.floor + sq.size, M24), 3);
    put(out + 6, quantise(p[2], 0, sq.size, M24), 3);
    put_quat(out + 9, dBodyGetQuaternion(frame));
    out[17] = uint8_t(quantise(dJointGetHingeAngle(bike->joint[JOINT_STEERING_HEAD]), -PI_4, PI_4, M8));
    // The low bit of byte 18 is always set and that of byte 19 always clear, costing one step of
    // resolution. snapshot_blend restores both bits after mixing.
    out[18] = uint8_t(quantise(dJointGetHingeAngle(bike->joint[JOINT_SWINGARM_PIVOT]),
                               -m.swingarm_travel, 0, M8) | 1);
    out[19] = uint8_t(quantise(dJointGetSliderPosition(bike->joint[JOINT_FORK_SLIDER]),
                               -m.fork_travel, 0, M8) & ~1u);
    const dReal *r = dBodyGetPosition(rider);
    for (int i = 0; i < 3; i++) put(out + 20 + 2 * i, quantise(r[i] - p[i], -16, 16, M16), 2);
    put_quat(out + 26, dBodyGetQuaternion(rider));
    out[34] = uint8_t(quantise(dJointGetHingeAngle(bike->joint[JOINT_FRONT_AXLE]), -PI_F, PI_F, M8));
    out[35] = uint8_t(quantise(dJointGetHingeAngle(bike->joint[JOINT_REAR_AXLE]), -PI_F, PI_F, M8));
    uint8_t status;
    if (bike->crash_timer > 0) {
        // Crashed: the low three bits are 7, which a gear never reaches. The timer goes into the
        // high nibble: a timer of 1 packs as 0, and 128 packs as (1920 - 15) / 127 = 15.
        int t = (15 * bike->crash_timer - 15) / 127;
        status = uint8_t(7 | ((t < 0 ? 0 : t > 15 ? 15 : t) << 4));
    } else {
        // Otherwise the gear (0..6) fills bits 0-2, bit 3 marks the dab and the throttle in
        // sixteenths fills the high nibble.
        int gear = bike->gear < 0 ? 0 : bike->gear > 6 ? 6 : bike->gear;
        int throttle = int(bike->throttle * 15.0f);
        throttle = throttle < 0 ? 0 : throttle > 15 ? 15 : throttle;
        status = uint8_t(gear | (bike->dab_anim > 0 ? 8 : 0) | (throttle << 4));
    }
    out[36] = status;
    // Engine speed in rpm over 0..32768, about half an rpm per step.
    put(out + 37, quantise(bike->engine_speed * RPM_PER_RAD_S, 0, 32768, M16), 2);
}

// Only the frame and rider poses are stored. Every other body is rebuilt from the frame pose and
// the joint values, so the order matters: the fork upper follows the frame, the fork lower follows
// the fork upper, and each wheel follows its fork lower or swingarm.
void snapshot_apply(Bike *bike, const Terrain *terrain, const uint8_t *rec, int version,
                    int steps) {
    if (version != 4 && version != 5) return;
    Square sq = square_of(terrain);
    const BikeModel &m = bike->model;
    dBodyID *b = bike->body;
    int counting = physics_step_count() > 0;
    Mat3 old_rotation[BIKE_BODY_COUNT];
    // Rotations are read before any body moves, because the angular velocities at the end are
    // differences against them.
    if (counting)
        for (int i = 0; i < BIKE_BODY_COUNT; i++) old_rotation[i] = rotation_of(b[i]);

    // Frame.
    Vec3 fp = vec3(float(dequantise(get(rec + 0, 3), 0, sq.size, M24)),
                   float(dequantise(get(rec + 3, 3), sq.floor, sq.floor + sq.size, M24)),
                   float(dequantise(get(rec + 6, 3), 0, sq.size, M24)));
    dQuaternion q;
    get_quat(rec + 9, q);
    set_position(b[BODY_FRAME], fp);
    dBodySetQuaternion(b[BODY_FRAME], q);
    Mat3 fr = rotation_of(b[BODY_FRAME]);

    // Fork upper: turned by the steering angle about the steering axis.
    float steer = float(dequantise(rec[17], -PI_4, PI_4, M8));
    Vec3 axis = vec_normalize(m.fork_upper - m.fork_lower);
    Vec3 up = point_of(fp, fr, m.fork_upper - m.frame_centre);
    Mat3 ur = rot_mul(fr, rot_axis_angle(axis, steer));
    set_position(b[BODY_FORK_UPPER], up);
    set_rotation(b[BODY_FORK_UPPER], ur);

    // Swingarm about its pivot.
    float theta = float(m.swingarm_travel * (rec[18] / M8) - m.swingarm_travel);
    Mat3 rs = rot_axis_angle(vec3(1, 0, 0), theta);
    Vec3 sp = point_of(fp, fr, m.swingarm_pivot - m.frame_centre +
                                   rot_apply(rs, m.swingarm_centre - m.swingarm_pivot));
    Mat3 sr = rot_mul(fr, rs);
    set_position(b[BODY_SWINGARM], sp);
    set_rotation(b[BODY_SWINGARM], sr);

    // Fork lower: compression moves it up the fork.
    float s = float(m.fork_travel * (rec[19] / M8) - m.fork_travel);
    Vec3 e = m.fork_lower - m.fork_upper;
    Vec3 lp = point_of(up, ur, e + vec_normalize(e) * s);
    set_position(b[BODY_FORK_LOWER], lp);
    set_rotation(b[BODY_FORK_LOWER], ur);

    // Rider.
    int at = version == 5 ? 34 : 21;
    if (version == 5) {
        Vec3 offset = vec3(float(dequantise(get(rec + 20, 2), -16, 16, M16)),
                           float(dequantise(get(rec + 22, 2), -16, 16, M16)),
                           float(dequantise(get(rec + 24, 2), -16, 16, M16)));
        set_position(b[BODY_RIDER], fp + offset);
        dQuaternion rq;
        get_quat(rec + 26, rq);
        dBodySetQuaternion(b[BODY_RIDER], rq);
    } else {
        float along = float(dequantise(rec[20], m.torso_line_range[0], m.torso_line_range[1], M8));
        Vec3 local = m.torso_point - m.frame_centre + vec_normalize(m.torso_line_dir) * along;
        set_position(b[BODY_RIDER], point_of(fp, fr, local));
        set_rotation(b[BODY_RIDER], fr);
    }

    // Wheels.
    float front = float(dequantise(rec[at], -PI_F, PI_F, M8));
    float rear = float(dequantise(rec[at + 1], -PI_F, PI_F, M8));
    set_position(b[BODY_FRONT_WHEEL], point_of(lp, ur, m.front.centre - m.fork_lower));
    set_rotation(b[BODY_FRONT_WHEEL], rot_mul(ur, rot_axis_angle(vec3(-1, 0, 0), front)));
    set_position(b[BODY_REAR_WHEEL], point_of(sp, sr, m.rear.centre - m.swingarm_centre));
    set_rotation(b[BODY_REAR_WHEEL], rot_mul(sr, rot_axis_angle(vec3(-1, 0, 0), rear)));

    // Status.
    int status = rec[at + 2];
    int crashed = (status & 7) == 7;
    if (crashed) {
        // rider_crash runs only on entering the crash; the timer inverts the packing: nibble 15
        // gives 15 * 127 / 15 + 1 = 128.
        if (bike->crash_timer <= 0) rider_crash(bike);
        dJointAttach(bike->joint[JOINT_RIDER_MOUNT], 0, 0);
        bike->throttle = 0;
        bike->crash_timer = (status >> 4) * 127 / 15 + 1;
    } else {
        if (bike->crash_timer > 0) {
            // rider_remount moves the rider, so the pose this record gave is saved and put back.
            Vec3 rp = body_pos(b[BODY_RIDER]);
            Mat3 rr = rotation_of(b[BODY_RIDER]);
            rider_remount(bike);
            set_position(b[BODY_RIDER], rp);
            set_rotation(b[BODY_RIDER], rr);
        }
        bike->crash_timer = 0;
        int gear = status & 7;
        // Gear 6 is read as 5; after that, gears whose ratio is not positive are passed down to a
        // lower one.
        if (gear > 5) gear = 5;
        while (gear > 0 && m.gear_ratio[gear] <= 0) gear--;
        bike->gear = gear;
        bike->throttle = (status >> 4) / 15.0f;
    }
    crash_feet_step(bike);
    // Each record adds 8 * STEP_F to the dab animation, up to 1. Nothing here lowers it.
    if (crashed || (status & 8)) bike->dab_anim = std::fmin(1.0f, bike->dab_anim + 8.0f * STEP_F);
    // Converts rpm to rad/s.
    bike->engine_speed = float(dequantise(get(rec + at + 3, 2), 0, 32768, M16) * (M_PI / 30.0));

    // Velocities from the previous record.
    if (steps > 0 && counting) {
        // Velocities are differences over steps * STEP_SECONDS. Example: 0.5 ft moved over a dt of
        // 1/32 s gives 16 ft/s.
        float dt = float(steps * STEP_SECONDS);
        for (int i = 0; i < BIKE_BODY_COUNT; i++) {
            Vec3 v = (body_pos(b[i]) - bike->stored_position[i]) * (1.0f / dt);
            Vec3 w = rotation_between(old_rotation[i], rotation_of(b[i])) * (1.0f / dt);
            dBodySetLinearVel(b[i], v.x, v.y, v.z);
            dBodySetAngularVel(b[i], w.x, w.y, w.z);
        }
    }
    // Stored on every call, so the next record differences against this one even when no velocity
    // was set.
    for (int i = 0; i < BIKE_BODY_COUNT; i++) bike->stored_position[i] = body_pos(b[i]);
}

// Blends two version 5 records field by field on their packed integers, with t clamped to 0..1.
// Quaternions are interpolated along the shorter way and renormalised, and status is not mixed.
void snapshot_blend(const uint8_t *a, const uint8_t *b, float t, uint8_t out[SNAPSHOT_BYTES]) {
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    auto mix = [t](uint32_t x, uint32_t y) {
        return uint32_t(std::lround(double(x) + (double(y) - double(x)) * t));
    };
    for (int i = 0; i < 9; i += 3) put(out + i, mix(get(a + i, 3), get(b + i, 3)), 3);
    const int rotations[2] = {9, 26};   // frame and rider
    for (int at : rotations) {
        dQuaternion qa, qb, q;
        get_quat(a + at, qa);
        get_quat(b + at, qb);
        double dot = qa[0] * qb[0] + qa[1] * qb[1] + qa[2] * qb[2] + qa[3] * qb[3];
        double sign = dot < 0 ? -1 : 1;   // q and -q are the same turn
        double len = 0;
        for (int i = 0; i < 4; i++) {
            q[i] = qa[i] + (sign * qb[i] - qa[i]) * t;
            len += q[i] * q[i];
        }
        len = std::sqrt(len);
        for (int i = 0; i < 4 && len > 1e-9; i++) q[i] /= len;
        put_quat(out + at, q);
    }
    for (int i = 17; i < 20; i++) out[i] = uint8_t(mix(a[i], b[i]));
    out[18] |= 1;
    out[19] &= uint8_t(~1u);
    for (int i = 20; i < 26; i += 2) put(out + i, mix(get(a + i, 2), get(b + i, 2)), 2);
    for (int i = 34; i < 36; i++) {
        // The byte difference taken as signed wraps round. Example: a = 250, b = 5 gives d = 11,
        // and t = 0.5 gives 250 + 6 = 256, stored as 0.
        int d = int(int8_t(uint8_t(b[i] - a[i])));   // the shorter way round
        out[i] = uint8_t(int(a[i]) + int(std::lround(d * t)));
    }
    out[36] = t < 0.5f ? a[36] : b[36];
    put(out + 37, mix(get(a + 37, 2), get(b + 37, 2)), 2);
}
