// Sphere-shape collisions of bike parts with the ground, with each other, with tyres, with
// other bikes and with track objects.
#include "bike/collide.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "bike/bike_local.h"
#include "bike/contact.h"
#include "common/common.h"
#include "track/terrain.h"

namespace {

// Each sphere centre is rotated and then offset by the position. world must hold part->count
// entries.
void place_into(const PartShape *part, Vec3 position, const Mat3 &rotation, Vec3 *world) {
    for (int i = 0; i < part->count; i++) {
        const float *c = part->spheres[i].centre;
        world[i] = rot_apply(rotation, vec3(c[0], c[1], c[2])) + position;
    }
}

// This thread's world centres of the two shapes of a test: a moving shape is placed anew for
// every test, so several threads may test the same bike at once. Grows, never shrinks.
struct Placed {
    // Scratch for the centres; grows to the largest count seen on this thread and is freed at
    // thread exit.
    Vec3 *world = nullptr;
    int capacity = 0;
    ~Placed() { free(world); }
};
// Two slots so shape_shape can hold both placements at once. Slot 0 is also reused by shape_ground
// and tyre_test.
thread_local Placed placed[2];

// The shape's world centres for this test (slot 0 or 1 of this thread's scratch).
const Vec3 *place(const PartShape *part, Vec3 position, const Mat3 &rotation, int slot) {
    // A fixed shape returns its stored centres; the position and rotation passed in are ignored.
    if (part->fixed) return part->world;
    Placed &p = placed[slot];
    // The slot grows to exactly the count needed; smaller shapes later reuse the larger block.
    if (p.capacity < part->count) {
        p.capacity = part->count;
        p.world = (Vec3 *)xrealloc(p.world, sizeof(Vec3) * (size_t)p.capacity);
    }
    place_into(part, position, rotation, p.world);
    return p.world;
}

// A null body counts as static, with zero velocity at every point.
Vec3 point_velocity(dBodyID body, Vec3 p) { return body ? body_point_vel(body, p) : vec3(0, 0, 0); }

// One sphere pair's contact: a is pushed along -n, b along +n.
void pair_contact(dBodyID a, dBodyID b, Vec3 point, Vec3 n, float depth, float mu, float k,
                  float c, int mode) {
    if (mode == CONTACT_JOINT) {
        // b is passed first because contact_soft separates its first body along +n, and
        // pair_contact pushes b along +n.
        contact_soft(b, a, point, n, depth, mu, k, c);
    } else if (mode == CONTACT_PENALTY) {
        // The damper resists the closing speed: parts coming together are pushed apart
        // harder, parts already separating less.
        Vec3 va = point_velocity(a, point), vb = point_velocity(b, point);
        // n points from a toward b, so the first term is the closing speed. Example: closing speed
        // 2, c = 120, depth 0.1, k = 2500 gives 240 + 250 = 490. Fast separation can make f
        // negative; either way it is capped at 1000 in size.
        float f = clampf((vec_dot(va, n) - vec_dot(vb, n)) * c + depth * k, -1000, 1000);
        // Disabled bodies receive no force, so they are not pushed.
        if (a && dBodyIsEnabled(a)) dBodyAddForceAtPos(a, -f * n.x, -f * n.y, -f * n.z, point.x, point.y, point.z);
        if (b && dBodyIsEnabled(b)) dBodyAddForceAtPos(b, f * n.x, f * n.y, f * n.z, point.x, point.y, point.z);
    }
}

Mat3 body_rotation(dBodyID body) { return rot_from_ode(dBodyGetRotation(body)); }

// Any value that is not one of the six listed parts maps to the rider body.
int part_body(int part) {
    switch (part) {
    case PART_FRAME: return BODY_FRAME;
    case PART_FORK_UPPER: return BODY_FORK_UPPER;
    case PART_FORK_LOWER: return BODY_FORK_LOWER;
    case PART_SWINGARM: return BODY_SWINGARM;
    case PART_FRONT_WHEEL: return BODY_FRONT_WHEEL;
    case PART_REAR_WHEEL: return BODY_REAR_WHEEL;
    default: return BODY_RIDER;
    }
}

float body_speed(dBodyID body) { return vec_length(body_vel(body)); }

}  // namespace

PartShape *part_shape_make(const Shape *shape) {
    // A null or empty shape gives null, which every test treats as a part with no collisions.
    if (!shape || shape->count <= 0) return nullptr;
    PartShape *part = (PartShape *)xcalloc(1, sizeof(PartShape));
    part->shape = shape;
    part->count = shape->count;
    part->spheres = (ShapeSphere *)xmalloc(sizeof(ShapeSphere) * (size_t)shape->count);
    // The spheres are copied, so the part owns its array. world stays null until part_shape_fix is
    // called.
    memcpy(part->spheres, shape->spheres, sizeof(ShapeSphere) * (size_t)shape->count);
    part->bounding_radius = shape->bounding_radius;
    return part;
}

void part_shape_fix(PartShape *part, Vec3 position, const Mat3 &rotation) {
    if (!part) return;
    // The centre array is allocated on the first fix; fixing again overwrites it.
    if (!part->world) part->world = (Vec3 *)xcalloc((size_t)part->count, sizeof(Vec3));
    place_into(part, position, rotation, part->world);
    part->fixed = 1;
}

void part_shape_free(PartShape *part) {
    if (!part) return;
    free(part->spheres);
    free(part->world);
    free(part);
}

void parts_load_shapes(Bike *bike) {
    const BikeModel &m = bike->model;
    // Loading order: frame, fork upper, fork lower, swingarm, rider, front and rear wheel.
    const int order[PART_COUNT][2] = {
        {PART_FRAME, FILE_FRAME_SHAPE},           {PART_FORK_UPPER, FILE_FORK_UPPER_SHAPE},
        {PART_FORK_LOWER, FILE_FORK_LOWER_SHAPE}, {PART_SWINGARM, FILE_SWINGARM_SHAPE},
        {PART_RIDER, FILE_RIDER_SHAPE},           {PART_FRONT_WHEEL, FILE_FRONT_WHEEL_SHAPE},
        {PART_REAR_WHEEL, FILE_REAR_WHEEL_SHAPE},
    };
    for (const auto &o : order) bike->shape[o[0]] = part_shape_make(shape_load(m.files[o[1]]));
}

void parts_free_shapes(Bike *bike) {
    // Each entry is set to null after it is freed, so a repeated call finds nothing left to free.
    for (PartShape *&part : bike->shape) {
        part_shape_free(part);
        part = nullptr;
    }
}

int shape_ground(PartShape *part, dBodyID body, Vec3 position, const Mat3 &rotation,
                 const Terrain *terrain) {
    if (!part || !terrain) return 0;
    const Vec3 *world = place(part, position, rotation, 0);
    int hit = 0;
    for (int i = 0; i < part->count; i++) {
        Vec3 point, normal;
        float depth;
        if (!sphere_ground(terrain, world[i], part->spheres[i].radius, &point, &normal, &depth))
            continue;
        hit = 1;
        // Without a body, the spheres are only tested. The spring and damper are always 2500 and
        // 250, whatever the sphere's own values.
        if (body) contact_soft(body, 0, point, normal, depth, part->spheres[i].friction, 2500, 250);
    }
    return hit;
}

int shape_shape(PartShape *a, dBodyID body_a, Vec3 pos_a, const Mat3 &rot_a, PartShape *b,
                dBodyID body_b, Vec3 pos_b, const Mat3 &rot_b, int mode) {
    if (!a || !b) return 0;
    float reach = a->bounding_radius + b->bounding_radius;
    // The bounding spheres are tested first. Shapes whose centres are at least the two radii apart
    // are skipped before either shape is placed.
    if (vec_length_sq(pos_b - pos_a) >= reach * reach) return 0;
    const Vec3 *world_a = place(a, pos_a, rot_a, 0);
    // Slot 1 keeps b's placement from overwriting a's.
    const Vec3 *world_b = place(b, pos_b, rot_b, 1);
    int hit = 0;
    for (int i = 0; i < a->count; i++) {
        const ShapeSphere &sa = a->spheres[i];
        for (int j = 0; j < b->count; j++) {
            const ShapeSphere &sb = b->spheres[j];
            Vec3 d = world_b[j] - world_a[i];
            float sum = sa.radius + sb.radius;
            // Spheres plainly apart are passed over before the root; the slack leaves every
            // close call to the exact test below.
            float dist_sq = vec_dot(d, d);
            // Example with sum = 1: dist_sq = 1.00005 passes this test, then the square root,
            // about 1.000025, is rejected below.
            if (dist_sq >= sum * sum * 1.0001f) continue;
            float dist = std::sqrt(dist_sq);
            // Written as a negated less-than, this test also rejects a NaN distance.
            if (!(dist < sum)) continue;
            hit = 1;
            // When the centres coincide, the normal falls back to straight up.
            Vec3 n = dist > 1e-9f ? d * (1.0f / dist) : vec3(0, 1, 0);
            float depth = sum - dist;
            // The point sits in the middle of the overlap. Example: radii 0.5 and 0.3 at distance
            // 0.6 give depth 0.2, and the point lies 0.4 from a's centre, halfway between a's
            // surface at 0.5 and b's at 0.3.
            Vec3 point = world_a[i] + n * (sa.radius - depth / 2);
            // The lower friction, stiffness and damping of the two spheres are used.
            pair_contact(body_a, body_b, point, n, depth, fminf(sa.friction, sb.friction),
                         fminf(sa.stiffness, sb.stiffness), fminf(sa.damping, sb.damping), mode);
        }
    }
    return hit;
}

namespace {

// shape_tyre; record 0 leaves the wheel's contact alone (a test that writes nothing).
int tyre_test(PartShape *part, dBodyID body, Vec3 position, const Mat3 &rotation,
              WheelContact *wheel, int mode, int record) {
    if (!part) return 0;
    Vec3 c = body_pos(wheel->body);
    float reach = wheel->ring_radius + wheel->tube_radius + part->bounding_radius;
    // Rejects shapes beyond the torus's outer edge plus the shape's bounding radius, before the
    // shape is placed.
    if (vec_length_sq(position - c) >= reach * reach) return 0;
    const Vec3 *world = place(part, position, rotation, 0);
    Vec3 axle = vec_normalize(body_to_world(wheel->body, wheel->axle));
    int ground = wheel->depth > 0;
    float deepest = 0;
    int hit = 0;
    for (int i = 0; i < part->count; i++) {
        const ShapeSphere &s = part->spheres[i];
        Vec3 v = world[i] - c;
        // The offset along the axle is removed. Scaling what is left to the ring radius gives the
        // nearest point on the tube's core circle; a sphere on the axle itself uses the wheel
        // centre.
        v = v - axle * vec_dot(axle, v);
        float len = vec_length(v);
        Vec3 core = len > 1e-9f ? c + v * (wheel->ring_radius / len) : c;
        Vec3 d = core - world[i];
        float dist = vec_length(d);
        float sum = s.radius + wheel->tube_radius;
        if (!(dist < sum)) continue;
        hit = 1;
        Vec3 n = dist > 1e-9f ? d * (1.0f / dist) : vec3(0, 1, 0);
        float depth = sum - dist;
        Vec3 point = world[i] + n * (s.radius - depth / 2);
        // The part's body is pushed against n (away from the core) and the wheel along it. The
        // sphere's values are capped at friction 1, stiffness 25000 and damping 2500.
        pair_contact(body, wheel->body, point, n, depth, fminf(s.friction, 1.0f),
                     fminf(s.stiffness, 25000.0f), fminf(s.damping, 2500.0f), mode);
        // ground is read before the loop, so later spheres of this test can still replace a
        // shallower record. Any later test of this wheel in the same step sees depth above 0 and
        // records nothing.
        if (record && !ground && depth > deepest) {
            deepest = depth;
            wheel->contact_point = point;
            wheel->contact_normal = n;
            wheel->depth = depth;
            wheel->slip_velocity = body_point_vel(wheel->body, point);
        }
    }
    return hit;
}

// parts_hit_by; record 0 only reports, writing nothing.
int parts_test(Bike *bike, PartShape *part, dBodyID body, Vec3 position, const Mat3 &rotation,
               int mode, int remote, int record) {
    int mask = 0;
    // Tyres use the caller's mode even for a remote bike; only the five rigid parts drop to
    // detection.
    if (tyre_test(part, body, position, rotation, &bike->wheel[0], mode, record)) mask |= HIT_FRONT_WHEEL;
    if (tyre_test(part, body, position, rotation, &bike->wheel[1], mode, record)) mask |= HIT_REAR_WHEEL;
    const int parts[5][2] = {{PART_FRAME, HIT_FRAME}, {PART_FORK_UPPER, HIT_FORK_UPPER},
                             {PART_FORK_LOWER, HIT_FORK_LOWER}, {PART_SWINGARM, HIT_SWINGARM},
                             {PART_RIDER, HIT_RIDER}};
    int part_mode = remote ? CONTACT_DETECT : mode;
    for (const auto &p : parts) {
        PartShape *shape = bike->shape[p[0]];
        // With a null part nothing is tested; tyre_test has already returned 0 for it.
        if (!part || !shape) continue;
        dBodyID b = bike->body[part_body(p[0])];
        Vec3 at = body_pos(b);
        // shape_shape's own first test, made before the part's rotation is worked out.
        float reach = part->bounding_radius + shape->bounding_radius;
        if (vec_length_sq(at - position) >= reach * reach) continue;
        if (shape_shape(part, body, position, rotation, shape, b, at, body_rotation(b), part_mode))
            mask |= p[1];
    }
    return mask;
}

// Radius around the frame centre that holds every part shape and both tyres of the bike (a
// crashed rider can be far from the frame): the one kept for this step and place, or worked
// out anew without keeping it.
float reach_of(const Bike *bike) {
    Vec3 centre = body_pos(bike->body[BODY_FRAME]);
    Vec3 was = bike->reach_centre;
    // The kept reach is reused only in the step it was kept and only while the frame centre has
    // not moved at all. Otherwise it is worked out again, and the result is not stored.
    if (bike->reach_step == physics_step_count() && was.x == centre.x && was.y == centre.y && was.z == centre.z)
        return bike->reach;
    float reach = 0;
    for (int part = 0; part < PART_COUNT; part++) {
        const PartShape *shape = bike->shape[part];
        // Each part counts as its body's distance from the frame centre plus its bounding radius.
        if (shape) reach = fmaxf(reach, vec_length(body_pos(bike->body[part_body(part)]) - centre) + shape->bounding_radius);
    }
    for (const WheelContact &w : bike->wheel)
        reach = fmaxf(reach, vec_length(body_pos(w.body) - centre) + w.ring_radius + w.tube_radius);
    return reach;
}

float bike_reach(Bike *bike) {
    // Stores the reach and its step and centre in the bike, so two threads must not call this for
    // the same bike at once.
    bike->reach = reach_of(bike);
    bike->reach_step = physics_step_count();
    bike->reach_centre = body_pos(bike->body[BODY_FRAME]);
    return bike->reach;
}

int near_of(const Bike *bike, float reach, Vec3 position, float radius) {
    // The foot of slack keeps rounding in the reach from ever hiding a touch.
    reach += radius + 1.0f;
    return vec_length_sq(position - body_pos(bike->body[BODY_FRAME])) < reach * reach;
}

}  // namespace

int shape_tyre(PartShape *part, dBodyID body, Vec3 position, const Mat3 &rotation,
               WheelContact *wheel, int mode) {
    return tyre_test(part, body, position, rotation, wheel, mode, 1);
}

int parts_hit_by(Bike *bike, PartShape *part, dBodyID body, Vec3 position, const Mat3 &rotation,
                 int mode, int remote) {
    return parts_test(bike, part, body, position, rotation, mode, remote, 1);
}

int bike_near(Bike *bike, Vec3 position, float radius) {
    return near_of(bike, bike_reach(bike), position, radius);
}

void bike_reach_update(Bike *bike) { bike_reach(bike); }

int bike_bike_touch(Bike *a, Bike *b) {
    // reach_of only reads the bike, which is what lets pairs be tested on several threads.
    float reach_a = reach_of(a), reach_b = reach_of(b);
    float reach = reach_a + reach_b;
    if (vec_length_sq(body_pos(a->body[BODY_FRAME]) - body_pos(b->body[BODY_FRAME])) >= reach * reach)
        return 0;
    for (int part = 0; part < PART_COUNT; part++) {
        PartShape *shape = a->shape[part];
        if (!shape) continue;
        dBodyID body = a->body[part_body(part)];
        Vec3 at = body_pos(body);
        if (!near_of(b, reach_b, at, shape->bounding_radius)) continue;
        // Detection only with record 0, so neither bike is written; the first touch ends the test.
        if (parts_test(b, shape, body, at, body_rotation(body), CONTACT_DETECT, 0, 0)) return 1;
    }
    return 0;
}

int bike_bike(Bike *a, Bike *b, int remote) {
    // Both bikes' kept reaches are refreshed here, since bike_near below reads them.
    float reach = bike_reach(a) + bike_reach(b);
    if (vec_length_sq(body_pos(a->body[BODY_FRAME]) - body_pos(b->body[BODY_FRAME])) >= reach * reach)
        return 0;
    int step = physics_step_count();
    // If either bike was already bumped this step, direct forces are used instead of joints. In
    // the benchmark, bikes 0 and 1 meeting makes bike 0's later pair with bike 2 use penalty
    // forces.
    int mode = a->last_bump_step == step || b->last_bump_step == step ? CONTACT_PENALTY : CONTACT_JOINT;
    const int order[PART_COUNT] = {PART_FRONT_WHEEL, PART_REAR_WHEEL, PART_FRAME, PART_FORK_UPPER,
                                   PART_FORK_LOWER, PART_SWINGARM, PART_RIDER};
    int h = 0, af = 0;
    for (int part : order) {
        PartShape *shape = a->shape[part];
        if (!shape) continue;
        dBodyID body = a->body[part_body(part)];
        Vec3 at = body_pos(body);
        if (!bike_near(b, at, shape->bounding_radius)) continue;
        int hits = parts_hit_by(b, shape, body, at, body_rotation(body), mode, remote);
        h |= hits;
        // af uses the HIT_ bits for a's own front parts that hit anything, while h holds b's parts
        // that were hit.
        if (hits && part == PART_FRONT_WHEEL) af |= HIT_FRONT_WHEEL;
        if (hits && part == PART_FORK_LOWER) af |= HIT_FORK_LOWER;
    }
    if (h == 0) return 0;
    float va = body_speed(a->body[BODY_FRAME]), vb = body_speed(b->body[BODY_FRAME]);
    // Three cases: a's front end touched nothing; it touched only parts of b other than the
    // matching front parts; or it touched and the matching part of b was also hit. fmaxf means a
    // timer is only ever lengthened.
    if ((af & h) == 0 && af == 0) {
        // a hit b's front end with something else: b's assists turn against it.
        if ((h & (HIT_FRONT_WHEEL | HIT_FORK_LOWER)) && a->crash_timer <= 0 && va >= 5 && vb >= 10)
            b->bump_timer = fmaxf(b->bump_timer, 256);
    } else if ((af & h) == 0) {
        // a's front end hit b elsewhere.
        if (b->crash_timer <= 0 && vb >= 5 && va >= 10) a->bump_timer = fmaxf(a->bump_timer, 256);
    } else {
        // Both front ends involved: each bike moving at 10 ft/s or more gets a 192 timer.
        if (va >= 10) a->bump_timer = fmaxf(a->bump_timer, 192);
        if (vb >= 10) b->bump_timer = fmaxf(b->bump_timer, 192);
    }
    // Marks both bikes, so their later pairs in this step use penalty mode.
    a->last_bump_step = b->last_bump_step = step;
    a->autopilot_picked = b->autopilot_picked = 0;
    return h;
}

int bike_object(Bike *bike, PartShape *object, dBodyID body, Vec3 position, const Mat3 &rotation) {
    // Track objects always use joints and are never treated as remote.
    int hits = parts_hit_by(bike, object, body, position, rotation, CONTACT_JOINT, 0);
    if ((hits & HIT_RIDER) && bike->crash_timer <= 0) {
        Vec3 v = body_vel(bike->body[BODY_RIDER]);
        if (body) v = v - body_vel(body);
        // 400 is 20 squared, in the rider's speed relative to a moving object. Example: (15, 15,
        // 0) gives 450 and a crash.
        if (vec_length_sq(v) > 400) rider_crash(bike);
    }
    return hits;
}

int parts_ground(Bike *bike) {
    const Terrain *terrain = physics_terrain();
    // Wheels are left out here; wheel_contact handles them in bike_collide.
    const int parts[5] = {PART_FRAME, PART_FORK_UPPER, PART_FORK_LOWER, PART_SWINGARM, PART_RIDER};
    int mask = 0;
    for (int part : parts) {
        dBodyID body = bike->body[part_body(part)];
        if (!shape_ground(bike->shape[part], body, body_pos(body), body_rotation(body), terrain)) continue;
        // The bit is the part index itself, not a HIT_ flag.
        mask |= 1 << part;
        if (part != PART_FRAME) bike->stopped = 1;
        if (part == PART_RIDER && bike->crash_timer <= 0) {
            dBodyID rider = bike->body[BODY_RIDER];
            // The rider's local y axis points below horizontal, and the rider moves faster than 5
            // ft/s (25 is 5 squared).
            if (body_axis(rider, 1).y < 0 && vec_length_sq(body_vel(rider)) > 25) rider_crash(bike);
        }
    }
    return mask;
}

int bike_collide(Bike *bike) {
    const Terrain *terrain = physics_terrain();
    float scale = 1.0f;
    if (bike->flags & BIKE_ARCADE)
        scale = 1.0f - 0.375f * fminf(1.0f, 4.0f * fabsf(bike_lean_angle(bike)) / PI_F);
    int touched = wheel_contact(terrain, &bike->wheel[0], scale);
    touched |= wheel_contact(terrain, &bike->wheel[1], scale);
    // The part mask is folded to 1, so the result only says whether anything touched.
    touched |= parts_ground(bike) != 0;
    return touched;
}
