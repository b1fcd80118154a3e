// Part collisions: the sphere shapes of frame, forks, swingarm, wheels and rider against the
// ground, against each other, against tyres, between bikes and against track objects; the
// crashes they cause and the bump timer a bike hit puts on the stability assists.
#pragma once

#include "bike/bike.h"
#include "bike/shape.h"

struct Terrain;

// A shape placed on one body: a copy of the cached spheres. A moving shape's world centres are
// worked out for every test on the testing thread; a fixed one keeps them.
struct PartShape {
    const Shape *shape;
    int count;
    ShapeSphere *spheres;    // count, copied
    Vec3 *world;             // count world centres of a fixed shape, else null
    float bounding_radius;
    int fixed;               // 1: world holds the one placement the shape is tested at
};

// Contact handling of shape tests.
enum {
    CONTACT_DETECT = -1,     // report only
    CONTACT_JOINT = 0,       // soft contact joints
    CONTACT_PENALTY = 1,     // direct spring-damper forces, at most 1000 lbf a sphere pair
};

// A placed copy of a shape (null for a null shape); the caller keeps it and frees it.
PartShape *part_shape_make(const Shape *shape);
void part_shape_free(PartShape *part);
// Fixes a track object's shape at its placement: tests then read its world centres without
// writing them, so riders on several threads can test against it at once.
void part_shape_fix(PartShape *part, Vec3 position, const Mat3 &rotation);
// Loads the bike's seven part shapes (frame, fork upper, fork lower, swingarm, rider,
// front wheel, rear wheel); a missing shape leaves that part without collisions.
void parts_load_shapes(Bike *bike);
void parts_free_shapes(Bike *bike);

// Each sphere against the ground; with a body, one soft contact joint per touching sphere.
int shape_ground(PartShape *part, dBodyID body, Vec3 position, const Mat3 &rotation,
                 const Terrain *terrain);
int shape_shape(PartShape *a, dBodyID body_a, Vec3 pos_a, const Mat3 &rot_a, PartShape *b,
                dBodyID body_b, Vec3 pos_b, const Mat3 &rot_b, int mode);
// A shape against a tyre torus. Without a ground contact this step, the tyre's deepest hit
// is kept in its WheelContact as if it were ground.
int shape_tyre(PartShape *part, dBodyID body, Vec3 position, const Mat3 &rotation,
               WheelContact *wheel, int mode);
// Part bits (HIT_*) of bike that the shape touches; a remote bike's parts only detect.
int parts_hit_by(Bike *bike, PartShape *part, dBodyID body, Vec3 position, const Mat3 &rotation,
                 int mode, int remote);
// 0 when a sphere of radius around position is surely clear of every part and tyre of the
// bike (a cheap test before the part by part ones); 1 when it may touch.
int bike_near(Bike *bike, Vec3 position, float radius);
// Every part of a against every part of b; sets bump timers; returns b's part bits hit.
int bike_bike(Bike *a, Bike *b, int remote);
// Keeps the bike's reach (the radius round its frame that holds every part) for this step, so
// that bike_bike_touch reads it on any thread.
void bike_reach_update(Bike *bike);
// 1 when a part of a touches a part or tyre of b, exactly when bike_bike would find a hit;
// writes to neither bike, so pairs are tested on several threads at once.
int bike_bike_touch(Bike *a, Bike *b);
// A track object (body null when fixed) against the bike's parts; a rider hit faster than
// 20 ft/s crashes the rider. Returns the bike's part bits hit.
int bike_object(Bike *bike, PartShape *object, dBodyID body, Vec3 position, const Mat3 &rotation);
// The five part shapes against the ground (inside bike_collide): crash when the upside-down
// rider hits the ground moving, stopped flag when a fork, swingarm or rider touches.
int parts_ground(Bike *bike);
