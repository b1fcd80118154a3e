// The auto pilot's riding: normal riding turns the line into speed, lean and steering
// within the grip, jumps and riders ahead allow; careful riding creeps to the target after
// the rider stopped reaching it, and after longer an invisible hand walks it there.
#include <cmath>

#include "ai/autopilot_local.h"
#include "race/timing.h"
#include "track/surface.h"
#include "track/terrain.h"
#include "track/track.h"

// Lean the ground allows at (x, z) around the current roll: [lo, hi].
static void grip_window(const Bike *bike, const Mat3 &rot, float roll, float x, float z,
                        float *lo, float *hi) {
    const Terrain *terrain = physics_terrain();
    Vec3 n = vec3(0, 1, 0);
    float grip = 1;
    if (terrain) {
        terrain_face_normal(terrain, x, z, &n);
        const Surface *s = surface_under(terrain, x, z);
        if (s)
            grip = s->friction_value[0];
    }
    Vec3 ln = to_local(rot, n);
    float bank = std::atan2(ln.x, ln.y);
    float gamma = std::atan(grip);
    gamma = gamma < 67.5f * PI_F / 180 ? gamma : 67.5f * PI_F / 180;
    float lo2 = roll - bank - gamma, hi2 = roll - bank + gamma;
    *lo = lo2 > *lo ? lo2 : *lo;
    *hi = hi2 < *hi ? hi2 : *hi;
}

// First j in [i, min(i + 20, length)) where points j and j + 1 are airborne, or -1.
static int jump_ahead(const Array *line, int i) {
    int end = i + 20 < line->count ? i + 20 : line->count;
    for (int j = i < 0 ? 0 : i; j < end && j + 1 < line->count; j++)
        if (line_at(line, j)->speed < 0 && line_at(line, j + 1)->speed < 0)
            return j;
    return -1;
}

static Vec3 line_lerp(const Array *line, float u) {
    int i = int(std::floor(u));
    float f = u - float(i);
    Vec3 a = point_pos(line_at(line, i)), b = point_pos(line_at(line, i + 1));
    return a + (b - a) * f;
}

void autopilot_ride_normal(Pilot *p, Bike *bike, int now) {
    if (float(now - p->progress_step) * STEP_F > 3) {
        p->recover = 3;
        p->careful_step = now;
        return;
    }
    bike_set_dab(bike, 0);
    const Array *line = &p->line;
    dBodyID frame = bike->body[BODY_FRAME];
    Mat3 rot = body_rotation(frame);
    Vec3 pos = bike_position(bike), vel = bike_velocity(bike);
    float v = vec_length(vel);
    float u = autopilot_line_position(bike->slot, bike);
    int i = int(u);
    float f = u - float(i);
    float si = std::fabs(line_at(line, i)->speed), si1 = std::fabs(line_at(line, i + 1)->speed);
    float wanted = si + (si1 - si) * f;

    int j = jump_ahead(line, i);
    float to_jump = 1000000;
    if (j >= 0)
        to_jump = float(j - i) * 0.25f +
                  (v > 0 ? vec_length(pos - point_pos(line_at(line, i))) / v : 1000000.0f);

    Vec3 back = v > 0 ? vel * (-1 / v) : vec3(0, 0, 1);
    Vec3 side = vec3(back.z, 0, -back.x);
    Vec3 fwd = back * -1;
    float load = (contact_load(bike, 0) + contact_load(bike, 1)) / (GRAVITY_FT_S2 * bike->total_mass) - 1;
    float g = load > 1 ? load : 1;
    float rate_max = PI_F / g;
    float roll = bike_lean_angle(bike);
    float tan_roll = std::tan(roll);
    float rho = std::fabs(tan_roll) > 1e-6f ? -v * v / (tan_roll * g * GRAVITY_FT_S2)
                                            : (tan_roll >= 0 ? -1e6f : 1e6f);

    wanted = autopilot_avoid_riders(bike, v, wanted, rho, side, now);

    // Aim point.
    float gain = 4;
    Vec3 aim;
    if (bike->next_lap_entry == 0) {
        aim = line_lerp(line, u + 4);
    } else {
        int end = i + 7 < line->count ? i + 7 : line->count;
        int k = i + 1;
        for (; k < end; k++) {
            Vec3 d = point_pos(line_at(line, k)) - pos;
            float ahead = vec_dot(d, fwd);
            float lateral = std::fabs(vec_dot(d, side));
            if (!(ahead > 0 && lateral <= ahead / 8))
                break;
        }
        int n = k - (i + 1);
        float s = clampf(float(n - 20) * (-1.0f / 17), 0, 1);
        gain = 4 * s;
        rate_max *= s;
        if (to_jump >= 2) {
            aim = line_lerp(line, u + (n > 4 && std::fabs(roll) < PI_F / 8 ? 3.0f : 2.0f));
        } else {
            float w = clampf((to_jump - 2) * -2, 0, 1);
            Vec3 p3 = point_pos(line_at(line, i + 3));
            Vec3 take = point_pos(line_at(line, j + 3)) - point_pos(line_at(line, j)) + pos;
            aim = p3 + (take - p3) * w;
        }
    }

    // Wanted radius and roll.
    Vec3 off = aim - pos;
    float sd = vec_dot(off, side), fd = vec_dot(off, fwd);
    float radius;
    if (fd <= 0) {
        radius = sd >= 0 ? 10.0f : -10.0f;
    } else {
        float qs, qf;
        if (std::fabs(rho) < 1e5f) {
            float dx = sd - rho, dl = std::hypot(dx, fd);
            qs = dl > 1e-6f ? rho + dx / dl * std::fabs(rho) : sd;
            qf = dl > 1e-6f ? fd / dl * std::fabs(rho) : fd;
        } else {
            qs = 0;
            qf = fd;
        }
        float ms = 3 * sd - 2 * qs, mf = 3 * fd - 2 * qf;
        if (std::fabs(ms) < 1e-6f)
            ms = ms < 0 ? -1e-6f : 1e-6f;
        radius = (ms * ms + mf * mf) / (2 * ms);
    }
    float lean = std::atan2(-v * v / radius, GRAVITY_FT_S2 * g);

    // Grip.
    float lo = -1e9f, hi = 1e9f;
    for (int k = i + 4; k >= i; k--) {
        const LinePoint *q = line_at(line, k);
        grip_window(bike, rot, roll, q->x, q->z, &lo, &hi);
    }
    Vec3 front = body_position(bike->body[BODY_FRONT_WHEEL]) +
                 body_velocity(bike->body[BODY_FRONT_WHEEL]) * 0.25f;
    grip_window(bike, rot, roll, front.x, front.z, &lo, &hi);
    float clamped = clampf(lean, lo, hi);
    if (clamped != lean) {
        float limit = std::sqrt(std::tan(std::fabs(clamped)) * g * std::fabs(radius) * GRAVITY_FT_S2);
        wanted = wanted < limit ? wanted : limit;
        p->speed_limit_step = now;
    }
    lean = clamped;

    // Front sliding and low speed.
    float slide = touches(bike, 0) ? front_sliding(bike) : 0;
    float k = touches(bike, 0) ? clampf((slide - 16) * (-1.0f / 16), 0, 1) : 1;
    if (v < 7.5f) {
        // At walking pace, as when careful riding hands back, a foot goes down: upright on
        // the wheels alone a bike this slow falls over.
        lean = 0;
        k = 1;
        bike_set_dab(bike, 1);
    } else if (v < 10) {
        float a = (v - 7.5f) * 0.4f;
        lean *= a;
        k = 1 - (1 - k) * a;
    }
    if (to_jump < 3) {
        float a = clampf((to_jump - 3) * -0.5f, 0, 1);
        k += (1 - k) * a;
        float floor_speed = v > si + 2 ? v : si + 2;
        wanted += (floor_speed - wanted) * a;
        float lim = PI_F / 2 - 1.3744469f * a;
        lean = clampf(lean, -lim, lim);
        rate_max += (PI_F / 8 - rate_max) * clampf((to_jump - 3) * (-1.0f / 3), 0, 1);
    }

    // Steering.
    float e = (lean - roll) * gain;
    if ((roll >= 0 && e < 0) || (roll < 0 && e >= 0))
        rate_max *= 2;
    float rate = clampf(e, -rate_max, rate_max);
    bike_set_full_lock_speed(bike, 1);
    bike_set_restricted_lock_speed(bike, 50);
    bike_set_restricted_lock_angle(bike, (1 + 4 * clampf(std::fabs(rate) / PI_F, 0, 1)) * PI_F / 180);
    const dReal *av = dBodyGetAngularVel(frame);
    float w_roll = to_local(rot, vec3(float(av[0]), float(av[1]), float(av[2]))).z;
    float rate2 = rate - clampf(rate - w_roll, -0.125f, 0.125f);
    // Zero steering input lets the bars follow the front wheel's own direction of travel.
    float base = 0;
    float steer = base;
    if (touches(bike, 0))
        steer = base + (4 * (w_roll - rate2) - base) * clampf((slide - 4) * -0.25f, 0, 1);
    bike_set_steer(bike, clampf(steer, -1, 1));

    float throttle = k * autopilot_speed_control(bike, v, wanted);
    if (now - p->speed_limit_step < STEPS_PER_SECOND / 8) {
        float top = p->throttle_memory + 1.0f / 32;
        throttle = throttle < 0 ? 0 : throttle < top ? throttle : top;
    } else {
        float bottom = p->throttle_memory - 1.0f / 32;
        throttle = throttle > bottom ? throttle : bottom;
    }
    throttle = bike_crashed(bike) ? 0 : clampf(throttle, 0, 1);
    bike_set_throttle(bike, throttle);
    p->throttle_memory = throttle;
}

void autopilot_ride_recover(Pilot *p, Bike *bike, int now) {
    Array *line = &p->line;
    if (float(now - p->progress_step) * STEP_F > 40) {
        p->recover = 3;
        p->careful_step = now;
        p->target = now % line->count;
        p->progress_step = now;
    }
    const LinePoint *target = line_at(line, p->target);
    Vec3 aim = point_pos(target);
    int i0 = int(autopilot_line_position(bike->slot, bike));
    int jump = jump_ahead(line, i0);
    dBodyID frame = bike->body[BODY_FRAME];
    Mat3 rot = body_rotation(frame);
    float roll = bike_lean_angle(bike);
    int crashed = bike_crashed(bike);
    float v = vec_length(bike_velocity(bike));
    if (float(now - p->progress_step) * STEP_F <= 19) {
        float dab = 0, limit = 0.5f;
        if (v < 10) {
            limit = 1.0f / 6;
            dab = 1;
        } else if (v < 20) {
            limit = ((v - 10) * 0.1f * 2 / 3 + 1.0f / 3) * 0.5f;
        }
        Vec3 local = to_local(rot, aim - bike_position(bike));
        float lx = local.x, lz = local.z;
        float lean;
        if (std::fabs(lx) <= -lz)
            lean = clampf(0.5f * lx / lz, -limit, limit);
        else
            lean = lx >= 0 ? -limit : limit;
        // A target off the nose is turned to at walking pace: at 15 ft/s the lean limit
        // makes a circle of some 40 ft, ridden in bursts between stops whenever the lean
        // passes the limit, where at 5 ft/s the same lean turns the bike round in its length.
        int turning = -lz < 4 * std::fabs(lx);
        // A target off the nose keeps the rider careful only for the first 8 s of the spell;
        // then the next three points reached hand it back to normal riding, turning or not.
        // In a long bend every point 30 ft on is off the nose, and riders kept careful by each
        // point they reached walked the bend for minutes, knocked about by the field.
        int young = float(now - p->careful_step) * STEP_F < 8;
        // A target more than 45 degrees off the nose keeps it careful however long the spell
        // has lasted: a rider handed back facing across its line (as one that turned back for
        // a checkpoint stands when it counts it) rode off at speed the way it faced, a wide
        // loop away from the line, since normal riding finds its place on the line, and so
        // its aim, along the way the bike faces.
        int across = -lz < std::fabs(lx);
        if ((turning && young) || across || (jump >= 0 && jump - i0 < 8))
            p->recover = 3;
        const dReal *av = dBodyGetAngularVel(frame);
        float w_roll = to_local(rot, vec3(float(av[0]), float(av[1]), float(av[2]))).z;
        float steer = clampf(2 * (w_roll - clampf(4 * (lean - roll), -4, 4)), -1, 1);
        // Below 7.5 ft/s the foot is down and holds the bike at its lean, so leaning no longer
        // turns it: once it is near upright the bars are turned towards the target instead.
        if (turning && v < 7.5f && std::fabs(roll) < 0.25f)
            steer = -clampf(std::atan2(lx, -lz), -1, 1);
        // Leaned past the limit at that pace, the bars are turned full the way of the lean,
        // where the foot pushes the bike up. The lean steering turned them into the lean at
        // a walk, the foot held the bike there, and it circled leaned at 5 ft/s for seconds
        // on end, a crowd's bumps leaning it over again as soon as it stood.
        if (v < 7.5f && std::fabs(roll) > limit)
            steer = roll >= 0 ? 1.0f : -1.0f;
        bike_set_steer(bike, steer);
        bike_set_dab(bike, dab);
        // A lean past the limit slows the rider to a walk, but not once it walks: there the
        // foot holds the bike at its lean, and only the speed that lifts the foot lets the
        // lean steering right it (held to 5 ft/s a rider leaned by its foot walked a lap).
        int leaning = std::fabs(roll) > limit && v >= 7.5f;
        float cruise = leaning || turning ? 5.0f : 15.0f;
        // A rider lying crashed ahead is waited for, as normal riding slows to a stop behind
        // it: it gets up once it has lain still for a while. A careful rider turning at a walk
        // pushed a fallen bike before it for 20 s: moved along at the walk, its rider never lay
        // still, so never got up, and the bike it moved as fast as the rider behind never
        // slowed it.
        if (autopilot_crashed_rider_ahead(bike))
            cruise = 0;
        float throttle = autopilot_speed_control(bike, v, cruise);
        // A rear wheel spinning over the ground is eased off until it grips again: at full
        // throttle in first gear on a loose rise it spun at 13,000 rpm, and the rider crept
        // up at 2 ft/s for ten seconds and more.
        float spin = touches(bike, 1) ? vec_length(bike->wheel[1].slip_velocity) : 0;
        throttle *= clampf((24 - spin) * (1.0f / 16), 0, 1);
        bike_set_throttle(bike, crashed ? 0 : throttle);
        p->throttle_memory = crashed ? 0 : throttle;
        return;
    }
    // Pushed: an invisible hand walks the front wheel to the target and holds half the weight.
    if (p->pushed_run == 0 && p->fetch_entry < 0) {
        // A rider stuck beyond its target (it went on beside the line, too far off to reach
        // it) is walked to the line where it is, not back: of the target and the next dozen
        // points, the nearest. But never past the checkpoint its bike still needs: the points
        // end at the first one within its radius. Walked beside it to a point beyond, the bike
        // counted no gate after it until it came round again a lap later.
        int checkpoint = lap_entry_gate(bike->next_lap_entry, nullptr);
        const Gate *gate = checkpoint >= 0 ? &track_get()->timing.gates[checkpoint] : nullptr;
        Vec3 at = bike_position(bike);
        float best = 1e30f;
        int nearest = p->target;
        for (int i = p->target; i < line->count && i <= p->target + 12; i++) {
            const LinePoint *q = line_at(line, i);
            float d = (q->x - at.x) * (q->x - at.x) + (q->z - at.z) * (q->z - at.z);
            if (d < best) {
                best = d;
                nearest = i;
            }
            if (gate && std::hypot(q->x - gate->pos.x, q->z - gate->pos.z) <= gate->radius)
                break;
        }
        p->target = nearest;
        aim = point_pos(line_at(line, nearest));
    }
    p->pushed_seconds += STEP_F;
    p->pushed_run += STEP_F;
    p->pushed_longest = p->pushed_run > p->pushed_longest ? p->pushed_run : p->pushed_longest;
    dBodyID wheel = bike->body[BODY_FRONT_WHEEL];
    Vec3 to = aim - body_position(wheel);
    float len = vec_length(to);
    // The hand walks at 5 ft/s, but faster, up to 20 ft/s, where that would not bring the
    // target within reach by 3.5 s into the spell: a rider stuck well off its line (its
    // nearest point 60 ft and more away) stood out of the race, walked, for 6 to 20 s at a
    // time. A rider turning back for a checkpoint is let go only once its bike counts it, so
    // there the whole way to the target (a point inside the checkpoint) is walked in that time:
    // reckoned to 30 ft short of it, a rider 50 ft off was walked at 6 ft/s for 6 s. From
    // 3 s into the spell the rest of the way is reckoned in half a second: reckoned in a
    // second, the walk slowed the way it shrank, and a rider 100 ft off took 5 s.
    Vec3 at = bike_position(bike);
    float reach = p->fetch_entry >= 0 ? 0.0f : p->recover == 3 ? 30.0f : 60.0f;
    float out = std::hypot(aim.x - at.x, aim.z - at.z) - reach;
    float left = 3.5f - p->pushed_run;
    float pace = clampf(out / (left > 0.5f ? left : 0.5f), 5, 20);
    Vec3 want = len > 1e-6f ? to * (pace / len) : vec3(0, 0, 0);
    Vec3 diff = body_velocity(wheel) - want;
    float dl = vec_length(diff);
    if (dl > 0.25f) {
        Vec3 force = diff * (-2000 * clampf((dl - 0.25f) * 0.8f, 0, 1) / dl);
        dBodyAddForce(wheel, force.x, force.y, force.z);
    }
    // The hand holds half the weight up by a point 4 ft above the frame, where the foot lifts
    // a leaned bike too, not at the frame's centre: lifted below the rider's weight, a bike
    // walked above a walk (up to 20 ft/s) with its bars centred fell on its side within half
    // a second and was dragged there, lying, until the hand let it go.
    dBodyAddForceAtRelPos(frame, 0, 16 * bike->total_mass, 0, 0, 4, 0);
    dJointID head = bike->joint[JOINT_STEERING_HEAD];
    float steer = clampf(-float(dJointGetHingeAngle(head) + dJointGetHingeAngleRate(head)) * 0.25f,
                         -1, 1);
    autopilot_set_controls(bike, 0, 0, 0, 0, steer, crashed ? 0 : 1);
    p->throttle_memory = 0;
}
