// The step driver and the track's objects: a computer rider being walked back to its line by
// the invisible hand passes through them and through other riders; a robot race steps the
// same on one thread and two.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "ai/autopilot.h"
#include "ai/lines.h"
#include "bike/bike.h"
#include "bike/sim_threads.h"
#include "core/race_reset.h"
#include "core/race_test_support.h"
#include "core/step.h"
#include "race/timing.h"
#include "track/track.h"

namespace {

class StepObjects : public RaceWorldTest {
protected:
    void TearDown() override {
        for (int slot = 0; slot < RIDER_SLOTS; slot++)
            bike_destroy(race.bike[slot]);
        race_clear();
        data_reset();
    }
};

uint64_t fold(uint64_t h, const dReal *values, int count) {
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(values);
    for (size_t i = 0; i < size_t(count) * sizeof(dReal); i++)
        h = (h ^ bytes[i]) * 1099511628211ull;
    return h;
}

// Every body's position, rotation and velocities of every rider, to the last bit.
uint64_t world_digest() {
    uint64_t h = 14695981039346656037ull;
    for (Bike *bike : race.bike) {
        if (!bike)
            continue;
        for (dBodyID body : bike->body) {
            h = fold(h, dBodyGetPosition(body), 3);
            h = fold(h, dBodyGetRotation(body), 12);
            h = fold(h, dBodyGetLinearVel(body), 3);
            h = fold(h, dBodyGetAngularVel(body), 3);
        }
    }
    return h;
}

// The digest after every step of a seeded 40-robot expert race on ironbowl, from the gate
// until the leader has ridden a lap, stepped on the given number of threads.
std::vector<uint64_t> race_digests(int threads) {
    EXPECT_EQ(sim_threads_set(threads), threads);
    race_test_start();
    EXPECT_TRUE(race_select_track("ironbowl"));
    int types[RIDER_SLOTS] = {};
    for (int i = 0; i < 40; i++)
        types[i] = START_ROBOT;
    std::vector<uint64_t> digests;
    if (!race_reset(types, 0, 0, 0, 1, 2))
        return digests;
    for (int step = 0; step < 200 * 128; step++) {
        step_all();
        digests.push_back(world_digest());
        int leader = race_leader();
        if (leader >= 0 && completed_laps(race.bike[leader]) >= 1)
            break;
    }
    for (int slot = 0; slot < RIDER_SLOTS; slot++)
        bike_destroy(race.bike[slot]);
    race_clear();
    return digests;
}

}  // namespace

TEST_F(StepObjects, RobotLapIsTheSameOnOneThreadAndTwo) {
    std::vector<uint64_t> one = race_digests(1);
    std::vector<uint64_t> two = race_digests(2);
    sim_threads_set(sim_threads_cores());
    ASSERT_GT(one.size(), size_t(60 * 128));   // the leader's lap took a minute or more
    ASSERT_LT(one.size(), size_t(200 * 128));
    ASSERT_EQ(one.size(), two.size());
    for (size_t i = 0; i < one.size(); i++)
        ASSERT_EQ(one[i], two[i]) << "the riders part at step " << i;
}

TEST_F(StepObjects, PushedRobotPassesThroughTrackObjects) {
    race_test_start();
    int types[RIDER_SLOTS] = {};
    types[0] = START_ROBOT;
    ASSERT_TRUE(race_reset(types, 0, 0, 0, 2, 1));
    Bike *bike = race.bike[0];
    ASSERT_NE(bike, nullptr);
    const Array *statues = &track_get()->statues;
    int index = track_get()->first_statue;   // past the start gates, which fall at the drop
    while (index < statues->count && !array_get<Statue>(statues, index)->shape)
        index++;
    ASSERT_LT(index, statues->count);
    Vec3 at = array_get<Statue>(statues, index)->pos;
    physics_set_step_count(physics_race_start() + 40 * 128);

    // Standing still with its front wheel in the middle of a hay bale, stuck for 20 s.
    const dReal *wheel = dBodyGetPosition(bike->body[BODY_FRONT_WHEEL]);
    bike_translate(bike, at.x - float(wheel[0]), 0, at.z - float(wheel[2]));
    bike_set_down(bike, physics_terrain());
    bike_stop(bike);
    step_all();   // the first step splices the robot's first segment
    Pilot *p = autopilot_pilot(0);
    ASSERT_GT(p->line.count, 0);
    p->recover = 3;
    p->progress_step = physics_step_count() - 20 * 128;
    Vec3 from = bike_position(bike);
    for (int i = 0; i < 2 * 128; i++)
        step_all();
    Vec3 d = bike_position(bike) - from;
    EXPECT_GT(p->pushed_seconds, 1.9f);
    EXPECT_GT(std::sqrt(d.x * d.x + d.z * d.z), 5.0f);   // walked out through the bale
}

namespace {

// Horizontal unit vector a bike faces.
Vec3 facing(const Bike *bike) {
    const dReal *r = dBodyGetRotation(bike->body[BODY_FRAME]);
    Vec3 f = vec3(-float(r[2]), 0, -float(r[10]));
    return f * (1 / vec_length(f));
}

// The hand walks the robot towards at: the stuck-for-20-s state with the target and the
// points after it, among which the hand picks, all at that place.
void walk_towards(int slot, Vec3 at) {
    Pilot *p = autopilot_pilot(slot);
    for (int i = p->target; i < p->line.count && i <= p->target + 12; i++) {
        LinePoint *q = array_get<LinePoint>(&p->line, i);
        q->x = at.x;
        q->z = at.z;
    }
    p->recover = 3;
    p->progress_step = physics_step_count() - 20 * 128;
}

}  // namespace

// Two robots nose to nose, each walked by the hand to a place behind the other, pass through
// each other instead of pushing each other to a standstill.
TEST_F(StepObjects, PushedRobotsPassThroughEachOther) {
    race_test_start();
    int types[RIDER_SLOTS] = {};
    types[0] = types[1] = START_ROBOT;
    ASSERT_TRUE(race_reset(types, 0, 0, 0, 2, 1));
    Bike *a = race.bike[0], *b = race.bike[1];
    ASSERT_TRUE(a && b);
    physics_set_step_count(physics_race_start() + 40 * 128);
    for (int i = 0; i < 4; i++)
        step_all();   // the first steps splice each robot's first segments
    Vec3 at = bike_position(a), ahead = facing(a);
    Vec3 to = at + ahead * 6.5f, rest = b->model.frame_centre;
    bike_reset_pose(b);
    bike_translate(b, -rest.x, 0, -rest.z);
    bike_turn(b, vec3(0, 1, 0), std::atan2(-ahead.x, -ahead.z) + 3.14159265f);
    bike_translate(b, to.x, 0, to.z);
    for (Bike *bike : {a, b}) {
        bike_set_down(bike, physics_terrain());
        bike_stop(bike);
    }
    walk_towards(0, at + ahead * 40);
    walk_towards(1, at - ahead * 40);
    Vec3 a0 = bike_position(a), b0 = bike_position(b);
    for (int i = 0; i < 2 * 128; i++)
        step_all();
    EXPECT_GT(autopilot_pilot(0)->pushed_seconds, 1.0f);
    EXPECT_GT(autopilot_pilot(1)->pushed_seconds, 1.0f);
    EXPECT_GT(vec_dot(bike_position(a) - a0, ahead), 6.0f);
    EXPECT_LT(vec_dot(bike_position(b) - b0, ahead), -6.0f);
}
