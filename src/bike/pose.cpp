// The rider's pose from the bodies of the simulation: two-segment limbs, the nine bones of
// the skinned rider, the head's look, the display lean-back on a copy of the torso, and the
// feet on the pegs, on the ground or flailing after a crash.
#include "bike/pose.h"

#include <cmath>

#include "bike/bike_local.h"
#include "track/terrain.h"

namespace {

constexpr float TINY = 1e-6f;

// Unit vector of v, or fallback when v is too short (or not finite) to have a direction.
Vec3 unit_or(Vec3 v, Vec3 fallback) {
    float len = vec_length(v);
    if (!(len > TINY) || !std::isfinite(len)) return fallback;
    return v * (1.0f / len);
}

// Any unit vector at right angles to unit u.
Vec3 perpendicular(Vec3 u) {
    Vec3 other = std::fabs(u.x) < 0.9f ? vec3(1, 0, 0) : vec3(0, 1, 0);
    return unit_or(vec_cross(u, other), vec3(0, 0, 1));
}

Vec3 frame_point(const PoseFrame &f, Vec3 local) { return f.pos + rot_apply(f.rot, local); }
Vec3 frame_vector(const PoseFrame &f, Vec3 local) { return rot_apply(f.rot, local); }
Vec3 frame_axis(const PoseFrame &f, int c) { return vec3(f.rot.m[0][c], f.rot.m[1][c], f.rot.m[2][c]); }

Mat3 from_columns(Vec3 x, Vec3 y, Vec3 z) {
    Mat3 r;
    const Vec3 c[3] = {x, y, z};
    for (int row = 0; row < 3; row++)
        for (int col = 0; col < 3; col++) r.m[row][col] = (&c[col].x)[row];
    return r;
}

// A rotation from its leading column a (index lead: 0 for x, 1 for y) and a second column
// made by the cross product the bone table names; degenerate crosses fall back to the
// torso's own axis so the bone stays a rotation.
Mat3 arm_rotation(Vec3 x_dir, Vec3 y_cross, const PoseFrame &torso) {
    Vec3 x = unit_or(x_dir, frame_axis(torso, 0));
    Vec3 y = unit_or(vec_cross(y_cross, x), Vec3{});
    if (vec_length(y) == 0) y = unit_or(vec_cross(frame_axis(torso, 2), x), perpendicular(x));
    Vec3 z = vec_cross(x, y);
    return from_columns(x, y, z);
}

// Upper arms: x along the limb, z = x cross the spine, y = z cross x.
Mat3 upper_arm_rotation(Vec3 x_dir, Vec3 sp, const PoseFrame &torso) {
    Vec3 x = unit_or(x_dir, frame_axis(torso, 0));
    Vec3 z = unit_or(vec_cross(x, sp), Vec3{});
    if (vec_length(z) == 0) z = unit_or(vec_cross(x, frame_axis(torso, 1)), perpendicular(x));
    Vec3 y = vec_cross(z, x);
    return from_columns(x, y, z);
}

// Legs and spine: y along the limb, z = reference cross y, x = y cross z.
Mat3 leg_rotation(Vec3 y_dir, Vec3 reference, const PoseFrame &torso) {
    Vec3 y = unit_or(y_dir, frame_axis(torso, 1));
    Vec3 z = unit_or(vec_cross(unit_or(reference, Vec3{}), y), Vec3{});
    if (vec_length(z) == 0) z = unit_or(vec_cross(frame_axis(torso, 0), y), perpendicular(y));
    Vec3 x = vec_cross(y, z);
    return from_columns(x, y, z);
}

}  // namespace

Vec3 limb_solve(Vec3 a, Vec3 b, float l1, float l2, Vec3 h) {
    l1 = std::isfinite(l1) && l1 > 0 ? l1 : 0;
    l2 = std::isfinite(l2) && l2 > 0 ? l2 : 0;
    Vec3 d = b - a;
    Vec3 u = unit_or(d, unit_or(h - a, vec3(0, -1, 0)));
    float len = vec_length(d);
    if (!std::isfinite(len)) len = 0;
    // The limb never straightens fully, and cannot fold tighter than its two lengths allow.
    float far = 0.95f * (l1 + l2), near = std::fabs(l1 - l2);
    float dist = len < far ? len : far;
    if (dist < near) dist = near;
    if (!(dist > TINY)) {
        // Both segments of one length folded onto the root: the joint sits out along the hint.
        Vec3 side = unit_or(h - a, perpendicular(u));
        return a + side * l1;
    }
    float x = (dist * dist + l1 * l1 - l2 * l2) / (2 * dist);
    float r2 = l1 * l1 - x * x;
    float r = r2 > 0 ? std::sqrt(r2) : 0;
    Vec3 ha = h - a;
    Vec3 p = unit_or(ha - u * vec_dot(ha, u), perpendicular(u));
    Vec3 joint = a + u * x + p * r;
    return vec_finite(joint) ? joint : a;
}

PoseFrame pose_frame_of(dBodyID body) {
    return PoseFrame{body_pos(body), rot_from_ode(dBodyGetRotation(body))};
}

int rider_lean_back(const Bike *bike, PoseFrame *torso) {
    const BikeModel &m = bike->model;
    Vec3 mid_shoulder = frame_point(*torso, vec3(0, m.shoulder[0].y, m.shoulder[0].z));
    Vec3 mid_grip = body_point(bike->body[BODY_FORK_UPPER], vec3(0, m.grip[0].y, m.grip[0].z));
    float d = vec_length(mid_shoulder - mid_grip);
    if (!(d < 1.25f)) return 0;
    float a = 1.25f - d;
    if (a > 1) a = 1;
    Vec3 hip = frame_point(*torso, m.hip[0]);
    Vec3 x = frame_axis(*torso, 0), y = frame_axis(*torso, 1), z = frame_axis(*torso, 2);
    Vec3 ny = unit_or(y + z * (0.375f * a), y);
    Vec3 nz = vec_cross(x, ny);
    torso->rot = from_columns(x, ny, nz);
    // The left hip stays where it was; the turn is about the hip line.
    torso->pos = hip - rot_apply(torso->rot, m.hip[0]);
    return 1;
}

void rider_arm_bones(const Bike *bike, const PoseFrame *torso, PoseBone bones[4],
                     Vec3 elbows[2]) {
    const BikeModel &m = bike->model;
    const PoseFrame &t = *torso;
    dBodyID fork = bike->body[BODY_FORK_UPPER];
    Vec3 sl = frame_point(t, m.shoulder[0]), sr = frame_point(t, m.shoulder[1]);
    Vec3 gl = body_point(fork, m.grip[0]), gr = body_point(fork, m.grip[1]);
    Vec3 g = gr - gl;
    Vec3 sp = frame_vector(t, vec3(0, m.shoulder[0].y - m.hip[0].y, m.shoulder[0].z - m.hip[0].z));
    float dy = sr.y - sl.y;
    // Elbows out and back; the lower shoulder's drops, and the throttle hand's with the throttle.
    Vec3 hint_l = frame_point(t, m.shoulder[0] + vec3(-0.5f, -(1.0f + 1.5f * fmaxf(0, dy)), 2)) - g;
    Vec3 hint_r = frame_point(t, m.shoulder[1] + vec3(0.5f, -(0.9f + 0.125f * bike->throttle +
                                                              1.5f * fmaxf(0, -dy)), 2)) + g;
    Vec3 el = limb_solve(sl, gl, m.upper_arm, m.forearm, hint_l);
    Vec3 er = limb_solve(sr, gr, m.upper_arm, m.forearm, hint_r);
    bones[0] = PoseBone{el, arm_rotation(el - gl, gl - gr, t)};
    bones[1] = PoseBone{er, arm_rotation(gr - er, g, t)};
    bones[2] = PoseBone{sl, upper_arm_rotation(sl - el, sp, t)};
    bones[3] = PoseBone{sr, upper_arm_rotation(er - sr, sp, t)};
    if (elbows) {
        elbows[0] = el;
        elbows[1] = er;
    }
}

void rider_leg_bones(const Bike *bike, const PoseFrame *torso, PoseBone bones[4], Vec3 knees[2],
                     Vec3 feet[2], float weights[2]) {
    const BikeModel &m = bike->model;
    const PoseFrame &t = *torso;
    Vec3 hip[2] = {frame_point(t, m.hip[0]), frame_point(t, m.hip[1])};
    Vec3 h = hip[1] - hip[0];
    // Knees forward and out.
    Vec3 hint[2] = {frame_point(t, m.hip[0] + vec3(-0.5f, 0, -2)),
                    frame_point(t, m.hip[1] + vec3(0.5f, 0, -2))};
    Vec3 foot[2];
    float w[2];
    rider_foot_targets(bike, foot, w);
    for (int s = 0; s < 2; s++) {
        Vec3 k = limb_solve(hip[s], foot[s], m.thigh, m.shin, hint[s]);
        // A foot on its peg keeps the knee turned like the hips; a foot put down turns the
        // shin with its own leg plane.
        Vec3 n = vec_cross(hip[s] - k, foot[s] - k);
        Vec3 r = vec_length_sq(n) >= 0.001f ? h + (n - h) * w[s] : h;
        bones[s] = PoseBone{k, leg_rotation(k - foot[s], r, t)};
        bones[2 + s] = PoseBone{hip[s], leg_rotation(hip[s] - k, h, t)};
        if (knees) knees[s] = k;
        if (feet) feet[s] = foot[s];
        if (weights) weights[s] = w[s];
    }
}

PoseBone rider_spine_bone(const Bike *bike, const PoseFrame *torso) {
    const BikeModel &m = bike->model;
    const PoseFrame &t = *torso;
    Vec3 mid_hip = frame_point(t, vec3(0, m.hip[0].y, m.hip[0].z));
    Vec3 mid_shoulder = frame_point(t, vec3(0, m.shoulder[0].y, m.shoulder[0].z));
    Vec3 x = frame_axis(t, 0);
    Vec3 y = unit_or(mid_shoulder - mid_hip, frame_axis(t, 1));
    Vec3 z = unit_or(vec_cross(x, y), frame_axis(t, 2));
    x = vec_cross(y, z);
    return PoseBone{mid_hip, from_columns(x, y, z)};
}

void rider_head_pose(const Bike *bike, const PoseFrame *torso, Vec3 *pos, Mat3 *rot) {
    const PoseFrame &t = *torso;
    Vec3 X = frame_axis(t, 0), Y = frame_axis(t, 1), Z = frame_axis(t, 2);
    Vec3 v = body_vel(bike->body[BODY_RIDER]);
    if (!vec_finite(v)) v = Vec3{};
    *pos = frame_point(t, bike->model.head);
    // The back of the head points against the travel and up: the face looks ahead and down,
    // more steeply when slow.
    Vec3 vp = v;
    if (vec_dot(v, Z) >= 0) vp = vp - Z * vec_dot(v, Z);
    Vec3 d = Z - vp;
    float dl = vec_length(d);
    if (dl < 32) d = Z - vp * (dl / 32);
    float hxz = std::sqrt(d.x * d.x + d.z * d.z);
    Vec3 n = unit_or(vec3(d.x, fmaxf(0, hxz * (60 - hxz) * 0.0058333333f) + 0.25f * hxz, d.z), Z);
    Vec3 P = (Y * 1.5f - Z) * 0.5547002f, Q = (Y * 1.5f + Z) * 0.5547002f;
    Vec3 U = vec3(0, 1, 0);
    Vec3 up = U - P;
    float upl = vec_length(up);
    if (upl > 0.5f) U = P + up * (0.5f / upl);
    Vec3 mm = n + P * (2 * vec_dot(n, P));
    Vec3 mq = mm - Q;
    float mql = vec_length(mq);
    if (mql > 0.75f) mm = Q + mq * (0.75f / mql);
    mm = mm - P * ((2.0f / 3.0f) * vec_dot(mm, P));
    Vec3 z = unit_or(mm, Z);
    Vec3 x = unit_or(vec_cross(U, z), Vec3{});
    if (vec_length(x) == 0) x = unit_or(vec_cross(Y, z), unit_or(vec_cross(X, z), perpendicular(z)));
    Vec3 y = unit_or(vec_cross(z, x), Y);
    *rot = from_columns(x, y, z);
}

void rider_pose(const Bike *bike, RiderPose *pose) {
    pose->torso = pose_frame_of(bike->body[BODY_RIDER]);
    pose->leaned = rider_lean_back(bike, &pose->torso);
    rider_arm_bones(bike, &pose->torso, pose->bones, pose->elbow);
    rider_leg_bones(bike, &pose->torso, pose->bones + 4, pose->knee, pose->feet, pose->weights);
    pose->bones[BONE_SPINE] = rider_spine_bone(bike, &pose->torso);
    rider_head_pose(bike, &pose->torso, &pose->head, &pose->head_rot);
    for (int b = 0; b < RIDER_BONES; b++) {
        const PoseBone &bone = pose->bones[b];
        pose->translations[3 * b] = bone.t.x;
        pose->translations[3 * b + 1] = bone.t.y;
        pose->translations[3 * b + 2] = bone.t.z;
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++) pose->rotations[9 * b + 3 * r + c] = bone.r.m[r][c];
    }
}

void rider_foot_targets(const Bike *bike, Vec3 feet[2], float weights[2]) {
    const BikeModel &m = bike->model;
    dBodyID frame = bike->body[BODY_FRAME], rider = bike->body[BODY_RIDER];
    int c = bike->crash_timer;
    Vec3 peg[2] = {m.peg[0], m.peg[1]};
    if (c > 0) {
        float k = (float)(c < 128 ? c : 128) / 128.0f;
        float a = 0.5f * clampf(2 * (k - 0.5f), 0, 1), b = clampf(2 * k, 0, 1), e = clampf(k * 4 / 3, 0, 1);
        peg[0] = peg[0] + vec3(-a, 1.75f * b, e);
        peg[1] = peg[1] + vec3(a, 1.75f * b, e);
    }
    for (int s = 0; s < 2; s++) {
        peg[s] = body_point(frame, peg[s]);
        feet[s] = peg[s];
        weights[s] = 0;
    }
    const Terrain *terrain = physics_terrain();
    if (bike->dab_anim != 0 && c < 128) {
        float lean = bike_lean_angle(bike);
        float t = clampf(fabsf(lean) * 4 / PI_F, 0, 1);
        Vec3 u = -body_axis(frame, 2);
        float s = clampf(vec_dot(u, body_vel(frame)) / 15, 0, 1);
        Vec3 o = u * ((1.25f * s - 0.25f) * t * 2.5f);
        Vec3 hl = body_point(rider, m.hip[0]), hr = body_point(rider, m.hip[1]);
        Vec3 h = hr - hl;
        Vec3 target[2] = {hl + h * (0.5f * t - 0.5f) + o, hr + h * (0.5f - 0.5f * t) + o};
        int down[2] = {lean > -0.1f, lean < 0.1f};
        for (int side = 0; side < 2; side++) {
            if (!down[side]) continue;
            Vec3 tg = target[side];
            if (terrain) tg.y = terrain_height(terrain, tg.x, tg.z) + 0.125f;
            feet[side] = peg[side] + (tg - peg[side]) * bike->dab_anim;
            weights[side] = bike->dab_anim;
        }
    }
    if (c > 0) {
        int jj = 2 * c - 128;
        float j = (float)(jj < 1 ? 1 : (jj > 128 ? 128 : jj)) / 128.0f;
        for (int side = 0; side < 2; side++) {
            feet[side] = feet[side] + (bike->crash_foot[side] - feet[side]) * j;
            weights[side] = 1;
        }
    }
}

void crash_feet_start(Bike *bike) {
    Vec3 feet[2];
    float weights[2];
    rider_foot_targets(bike, feet, weights);
    for (int side = 0; side < 2; side++) {
        bike->crash_foot[side] = feet[side];
        bike->crash_foot_velocity[side] = body_point_vel(bike->body[BODY_RIDER], feet[side]);
    }
}

void crash_feet_get_up(Bike *bike) {
    int high = bike_lean_angle(bike) < 0 ? 0 : 1;
    Vec3 target = body_point(bike->body[BODY_FRAME], bike->model.peg[high] + vec3(0, 3, 1));
    Vec3 d = (target - bike->crash_foot[high]) * 32;
    if (vec_length(d) > 1) d = vec_normalize(d);
    bike->crash_foot_velocity[high] = d * 4;
}

void crash_feet_step(Bike *bike) {
    bike->dab_anim = fmaxf(0, bike->dab_anim - 4 * STEP_F);
    if (bike->crash_timer <= 0) return;
    const BikeModel &m = bike->model;
    const Terrain *terrain = physics_terrain();
    dBodyID rider = bike->body[BODY_RIDER];
    Vec3 down = body_to_world(rider, vec3(0, -1, 0));
    Vec3 hl = body_point(rider, m.hip[0]);
    Vec3 o = hl + down;
    float reach = m.thigh + m.shin;
    for (int side = 0; side < 2; side++) {
        Vec3 &q = bike->crash_foot[side];
        Vec3 &w = bike->crash_foot_velocity[side];
        q = q + w * STEP_F;
        w.y -= GRAVITY_FT_S2 * STEP_F;
        if (terrain) {
            float ground = terrain_height(terrain, q.x, q.z) + 0.25f;
            if (q.y < ground) {
                q.y = ground;
                w = vec3(0, 0, 0);
            }
        }
        w = w * 0.9375f;
        Vec3 hip = body_point(rider, m.hip[side]);
        Vec3 d = q - hip;
        float len = vec_length(d);
        if (len >= reach && len > 0) {
            Vec3 e = d * (1.0f / len);
            q = hip + e * reach;
            w = w - e * vec_dot(w, e) + e * vec_dot(body_point_vel(rider, hip), e);
        }
        float below = vec_dot(q - o, down);
        if (below < 0) {
            q = q + down * -below;
            w = w - down * vec_dot(w, down) + down * vec_dot(body_point_vel(rider, o), down);
            // Pushed down out of reach: onto the circle where the plane meets the leg's reach.
            Vec3 off = q - hip;
            if (vec_length(off) > reach) {
                float depth = vec_dot(o - hip, down);
                Vec3 centre = hip + down * depth;
                Vec3 along = q - centre;
                along = along - down * vec_dot(along, down);
                float r2 = reach * reach - depth * depth;
                float spread = vec_length(along);
                if (r2 > 0 && spread > 0) q = centre + along * (std::sqrt(r2) / spread);
            }
        }
    }
}
