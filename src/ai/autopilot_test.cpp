// Auto-pilot tests, by riding: a robot on flat ground with a small line table; what it does
// at the gate, which segment it chooses, how it recovers when stuck, and that it rides a
// recorded line.
#include "ai/autopilot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ai/lines.h"
#include "ai/progress.h"
#include "bike/bike_local.h"
#include "bike/bike_test_support.h"
#include "bike/collide.h"
#include "race/timing.h"
#include "track/gates.h"
#include "track/track.h"

namespace {

// A flat field and a track of one line gate in each lap list: row 0 leads from the start to
// the gate, row 1 is the whole lap.
class AutopilotRide : public RideTest {
protected:
    TestGround ground{7, 4.0f};   // 1024 ft square
    Timing timing{};
    std::vector<Bike *> riders;

    void SetUp() override {
        RideTest::SetUp();
        timing_clear(&timing);
        timing.gate_count = 1;
        timing.lap_order[0] = 0;
        timing.lap_order[1] = 0;
        timing.first_lap_len = 1;
        timing.normal_lap_len = 1;
        lines_init(&timing, "circle");
        race_clear();
        autopilot_set_practice(0);
    }
    void TearDown() override {
        for (int i = 0; i < RIDER_SLOTS; i++)
            race.bike[i] = nullptr;
        lines_free();
        RideTest::TearDown();
    }
    Bike *robot(float x, float z, float heading, int personality) {
        Bike *bike = place("kx125", x, z, heading);
        race.bike[bike->slot] = bike;
        race.controller[bike->slot] = CONTROL_ROBOT;
        autopilot_reset(bike->slot, personality);
        return bike;
    }
    // One step of every robot, in the step driver's order: ground contacts, contacts between
    // bikes, the world's step, the auto pilots.
    void step() {
        for (Bike *b : bikes)
            bike_collide(b);
        for (size_t i = 0; i < bikes.size(); i++)
            for (size_t j = i + 1; j < bikes.size(); j++)
                bike_bike(bikes[i], bikes[j], 0);
        physics_step();
        for (Bike *b : bikes) {
            auto_pilot_step(b);
            bike_control_step(b, 1);
        }
        physics_set_step_count(physics_step_count() + 1);
    }
    void ride(float seconds) {
        for (int i = 0; i < int(seconds * 128); i++)
            step();
    }
    // A careful spell begun seconds_ago seconds before now, the start procedure long over.
    Pilot *careful_since(Bike *bike, float seconds_ago) {
        physics_set_race_start(-10 * 128);
        physics_set_step_count(40 * 128);
        step();
        Pilot *p = autopilot_pilot(bike->slot);
        p->recover = 3;
        p->progress_step = p->careful_step = physics_step_count() - int(seconds_ago * 128);
        return p;
    }
    // The auto pilot's decisions alone at a race time, the bike held still.
    static void decide_at(Bike *bike, float seconds) {
        physics_set_step_count(int(seconds * 128));
        auto_pilot_step(bike);
    }
};

// Points around a circle of radius r about (cx, cz), ridden anticlockwise seen from above
// (turning left), from angle a0 over span radians, spaced by a quarter second at speed.
std::vector<LinePoint> circle(float cx, float cz, float r, float a0, float span, float speed) {
    std::vector<LinePoint> out;
    float step = speed * 0.25f / r;
    for (float a = 0; a <= span + 1e-4f; a += step) {
        float t = a0 - a;
        out.push_back(LinePoint{cx + r * std::cos(t), 0, cz + r * std::sin(t), speed, 0});
    }
    return out;
}

LineSegment *put(int row, int slot, const std::vector<LinePoint> &pts, int tested, int own_sum) {
    LineSegment *s = line_segment(row, slot);
    free(s->points);
    s->points = static_cast<LinePoint *>(malloc(pts.size() * sizeof(LinePoint)));
    std::copy(pts.begin(), pts.end(), s->points);
    s->count = int(pts.size());
    s->own_time = s->through_time = 1000;
    s->tested = tested;
    s->own_sum = s->through_sum = own_sum;
    s->id = ++lines_table()->next_id;
    return s;
}

// Row 0's only segment: a line north (-z) along x from z0, a point every 3 ft, its first
// point airborne so that nothing blends the bike into it.
void put_line_north(float x, float z0) {
    std::vector<LinePoint> pts;
    for (int i = 0; i < 40; i++)
        pts.push_back(LinePoint{x, 0, z0 - 3.0f * float(i), 20, 0});
    pts[0].speed = -20;
    put(0, 0, pts, 0, 0);
}

TEST_F(AutopilotRide, EmptyTableHoldsAtTheGate) {
    physics_set_race_start(128);
    Bike *bike = robot(500, 500, 0, 2);
    Vec3 start = bike_position(bike);
    ride(4);
    EXPECT_EQ(bike->front_brake, 1.0f);
    EXPECT_EQ(bike->rear_brake, 1.0f);
    EXPECT_EQ(bike->dab, 1.0f);
    EXPECT_LT(vec_length(bike_position(bike) - start), 1.0f);
}

TEST_F(AutopilotRide, FirstSegmentStartsTenFeetOut) {
    Bike *bike = robot(500, 500, 0, 1);
    Vec3 at = bike_position(bike);
    std::vector<LinePoint> pts;
    for (int i = 0; i < 20; i++)
        pts.push_back(LinePoint{at.x, at.y, at.z - 3.0f * float(i), 20, 0});
    put(0, 0, pts, 0, 0);
    step();
    const Pilot *p = autopilot_pilot(bike->slot);
    // The segment is joined at its first point more than 10 ft out, 12 ft: five copies of
    // that point, then the segment from there on.
    ASSERT_EQ(p->line.count, 5 + 16);
    EXPECT_EQ(p->target, 5);
    EXPECT_FLOAT_EQ(array_get<LinePoint>(&p->line, p->target)->z, at.z - 12);
    EXPECT_EQ(p->progress_step, 30 * 128);
    EXPECT_EQ(p->next_gate, 1);
    EXPECT_EQ(line_rider(bike->slot)->picked[0], line_segment(0, 0)->id);
}

TEST_F(AutopilotRide, RiderBesideTheRecordedStartPlaceRidesIntoTheLine) {
    // The first segment was recorded from the start place 13 ft to the left: standing
    // there until the drop, then away north (-z).
    physics_set_race_start(128);
    Bike *bike = robot(500, 500, 0, 1);
    Vec3 at = bike_position(bike);
    std::vector<LinePoint> pts(40, LinePoint{at.x - 13, at.y, at.z, 0.05f, 0});
    for (int i = 1; i <= 80; i++)
        pts.push_back(LinePoint{at.x - 13, at.y, at.z - 4.0f * float(i), 16, 0});
    put(0, 0, pts, 0, 0);
    ride(6);   // the gate drops after 1 s; riding begins by 6 s
    ride(6);
    const Pilot *p = autopilot_pilot(bike->slot);
    Vec3 now = bike_position(bike);
    EXPECT_EQ(p->recover, 0);
    EXPECT_FALSE(bike_crashed(bike));
    EXPECT_LT(now.z, at.z - 100);
    EXPECT_NEAR(now.x, at.x - 13, 3);
}

TEST_F(AutopilotRide, StuckRiderGoesCarefulThenPushedThenMovesItsTarget) {
    Bike *bike = robot(500, 500, 0, 1);
    // The line starts 200 ft ahead: the target is never within reach of a bike held still.
    put_line_north(500, 300);
    const Pilot *p = autopilot_pilot(bike->slot);
    auto at = [&](float seconds) { decide_at(bike, seconds); };
    at(0);
    int target = p->target;
    at(32.9f);
    EXPECT_EQ(p->recover, 0);
    at(33.1f);   // progress was set to 30 s: 3 s without reaching a point
    EXPECT_EQ(p->recover, 3);
    at(48.9f);
    EXPECT_EQ(p->pushed_seconds, 0.0f);   // careful riding until 19 s
    at(49.1f);
    EXPECT_GT(p->pushed_seconds, 0.0f);
    EXPECT_EQ(p->target, target);
    at(70.1f);   // 40 s: the target jumps to step count mod line length
    int now = int(70.1f * 128);
    EXPECT_EQ(p->target, now % p->line.count);
    EXPECT_EQ(p->progress_step, now);
}

TEST_F(AutopilotRide, BikeFacingBackAlongItsLineStandsAtItsTarget) {
    // Facing south with its line running north from 100 ft south of it, every point up to
    // the target lies ahead of the bike: its place on the line is the target, not the
    // line's first point, where normal riding would aim back at the first point's speed.
    Bike *bike = robot(500, 500, 3.14159265f, 1);
    put_line_north(500, 600);
    Pilot *p = autopilot_pilot(bike->slot);
    decide_at(bike, 0);
    p->target = 12;
    EXPECT_EQ(autopilot_line_position(bike->slot, bike), 12.0f);
}

TEST_F(AutopilotRide, PushedRiderBeyondItsTargetIsWalkedToTheLineBesideIt) {
    // The line runs north 30 ft to the east; its start, and so the target, lie 90 ft behind.
    // Without a checkpoint the hand picks the nearest of the target and the next dozen points;
    // a checkpoint the bike still needs on the line (radius 5 at z 570) ends the points there.
    struct Case {
        int checkpoint;
        int ahead;   // points past the target
    } cases[] = {{0, 12}, {1, 5}};
    for (const Case &c : cases) {
        TearDown();
        SetUp();
        Timing *t = &track_get()->timing;
        timing_clear(t);
        if (c.checkpoint) {
            t->gate_count = 1;
            t->gates[0].pos = vec3(530, 0, 570);
            t->gates[0].dir = vec3(0, 0, -1);
            t->gates[0].radius = 5;
            t->first_lap_len = t->normal_lap_len = 1;
            t->first_lap_counted = t->normal_lap_counted = 1;
        }
        Bike *bike = robot(500, 500, 0, 1);
        put_line_north(530, 600);
        const Pilot *p = autopilot_pilot(bike->slot);
        auto at = [&](float seconds) { decide_at(bike, seconds); };
        at(0);
        int target = p->target;
        at(33.1f);
        at(48.9f);
        EXPECT_EQ(p->target, target);
        at(49.1f);
        EXPECT_EQ(p->target, target + c.ahead) << "checkpoint " << c.checkpoint;
        timing_clear(t);
    }
}

TEST_F(AutopilotRide, PushedRiderFarOffItsLineIsWalkedBackWithinFiveSeconds) {
    // Stuck for 20 s beside a line running north, 45 or 100 ft to the east: walked there on
    // its wheels in one spell of 5 s at most. Walked 100 ft off at up to 20 ft/s, the bike
    // held up by its frame's centre fell on its side within half a second and was dragged
    // there for 5.08 s.
    for (float off : {45.0f, 100.0f}) {
        TearDown();
        SetUp();
        physics_set_terrain(&ground.terrain);   // the fresh world of each case
        Bike *bike = robot(500, 500, 0, 1);
        put_line_north(500 + off, 530);
        Pilot *p = careful_since(bike, 20);
        step();
        ASSERT_GT(p->pushed_run, 0.0f) << off << " ft";
        for (int i = 0; i < 20 * 128 && p->pushed_run > 0; i++)
            step();
        EXPECT_LE(p->pushed_longest, 5.0f) << off << " ft";
        EXPECT_FALSE(bike_crashed(bike)) << off << " ft";
        EXPECT_GT(bike_position(bike).x, 500 + off - 35) << off << " ft";
    }
}

TEST_F(AutopilotRide, CarefulRiderFacingAwayTurnsBackOntoItsLine) {
    // Stopped, facing south (+z), west or east, with the line leading north from beside it:
    // careful riding turns round at walking pace, rides into the line and back to normal
    // riding, whether its careful spell has just begun or has lasted 10 s. A target off the
    // nose no longer keeps an old spell careful, but one more than 45 degrees off still does:
    // handed back to normal riding facing away, a rider facing south got 43 ft up its line
    // in 12 s, against 115 ft.
    struct Case {
        float since;     // s the careful spell has lasted
        float heading;   // rad, 0 north
    } cases[] = {{0, 3.14159265f}, {0, 1.5707963f}, {0, -1.5707963f},
                 {10, 3.14159265f}, {10, 1.5707963f}, {10, -1.5707963f}};
    for (const Case &c : cases) {
        TearDown();
        SetUp();
        physics_set_terrain(&ground.terrain);   // the fresh world of each case
        Bike *bike = robot(500, 500, c.heading, 1);
        Vec3 at = bike_position(bike);
        std::vector<LinePoint> pts;
        for (int i = 0; i < 60; i++)
            pts.push_back(LinePoint{at.x - 10, at.y, at.z - 10 - 4.0f * float(i), 16, 0});
        put(0, 0, pts, 0, 0);
        Pilot *p = careful_since(bike, c.since);
        ride(12);
        std::string name = "careful for " + std::to_string(int(c.since)) + " s, heading " +
                           std::to_string(c.heading);
        EXPECT_EQ(p->pushed_seconds, 0.0f) << name;
        EXPECT_EQ(p->recover, 0) << name;
        EXPECT_FALSE(bike_crashed(bike)) << name;
        EXPECT_LT(bike_position(bike).z, at.z - 100) << name;
    }
}

TEST_F(AutopilotRide, CarefulRiderInALongBendRidesOnNormallyAfterAWhile) {
    // Stopped on a round of 30 ft radius with points 10 ft apart, to be ridden at 20 ft/s:
    // each target 30 ft on lies 30 degrees or more off the nose, so careful riding turns to
    // every target it reaches, and walked the round for good.
    const float r = 30, cx = 500, cz = 500;
    auto slow = [](std::vector<LinePoint> pts) {
        for (LinePoint &q : pts)
            q.speed = 20;
        return pts;
    };
    put(0, 0, slow(circle(cx, cz, r, 0, 1.5f, 40)), 0, 0);
    put(1, 0, slow(circle(cx, cz, r, -1.5f - 0.167f, 6.2831853f - 0.167f, 40)), 0, 0);
    Bike *bike = robot(cx + r, cz, 0, 1);
    Pilot *p = careful_since(bike, 0);
    bike->next_lap_entry = 1;
    float careful = 0;
    for (int i = 0; i < 40 * 128 && p->recover > 0; i++) {
        step();
        careful += 1.0f / 128;
    }
    EXPECT_LT(careful, 20.0f);
    EXPECT_EQ(p->pushed_seconds, 0.0f);
    ride(5);
    EXPECT_FALSE(bike_crashed(bike));
    EXPECT_GT(vec_length(bike_velocity(bike)), 12.0f);
}

TEST_F(AutopilotRide, CarefulRiderLeanedOnItsFootAtAWalkStandsUpAndRidesOn) {
    // Careful and standing still, leaned on its foot past the careful limit (as a crowd's
    // bumps leave a rider), its line 40 ft to a side, ahead or behind: it stands the bike up
    // within a second. Steered by its lean, it turned the bars into the lean, where the foot
    // holds the bike, and circled leaned at walking pace (1.3 s with the line ahead, 4.9 s
    // with it behind, on flat ground with nobody about).
    struct Case {
        float roll;     // rad, positive leans left
        float offset;   // line's distance east, ft
        float start;    // z of the line's first point, ft
    } cases[] = {{0.3f, -40, 470}, {-0.3f, 40, 470}, {0.3f, 40, 540}, {-0.3f, -40, 540}};
    for (const Case &c : cases) {
        TearDown();
        SetUp();
        physics_set_terrain(&ground.terrain);   // the fresh world of each case
        Bike *bike = robot(500, 500, 0, 1);
        Vec3 at = bike_position(bike);
        bike_translate(bike, -at.x, -at.y, -at.z);
        bike_turn(bike, vec3(0, 0, 1), c.roll);
        bike_translate(bike, at.x, at.y, at.z);
        bike_set_down(bike, physics_terrain());
        bike_stop(bike);
        put_line_north(500 + c.offset, c.start);
        Pilot *p = careful_since(bike, 0);
        float walked = 0;   // seconds leaned past the careful limit below 7.5 ft/s
        for (int i = 0; i < 10 * 128; i++) {
            step();
            float v = vec_length(bike_velocity(bike));
            walked += v < 7.5f && std::fabs(bike_lean_angle(bike)) > 1.0f / 6 ? 1.0f / 128 : 0;
        }
        EXPECT_LT(walked, 1.0f) << c.roll << " rad, line " << c.offset << " ft aside";
        EXPECT_FALSE(bike_crashed(bike)) << c.roll << " rad, line " << c.offset << " ft aside";
        EXPECT_EQ(p->pushed_seconds, 0.0f) << c.roll << " rad, line " << c.offset << " ft aside";
    }
}

TEST_F(AutopilotRide, CarefulRiderOnALooseRiseEasesOffAWheelThatSpins) {
    // Careful and standing on a loose rise, its line straight up it: full throttle in first
    // gear spins the rear wheel, which grips less the faster it spins. Spinning all the time,
    // the rider slid 2 to 4 ft back down in 6 s; eased off, it climbs.
    struct Case {
        float grade;   // rise per foot north
        float grip;    // the surface's friction at low slip
    } cases[] = {{0.25f, 0.6f}, {0.35f, 0.8f}};
    for (const Case &c : cases) {
        TearDown();
        SetUp();
        TestGround hill{7, 4.0f, -c.grade};
        Surface *loose = &hill.terrain.surfaces[0];
        for (int i = 0; i < 3; i++)
            loose->friction_value[i] *= c.grip / 1.1f;
        Bike *bike = robot(500, 500, 0, 1);
        std::vector<LinePoint> pts;
        for (int i = 0; i < 60; i++) {
            float z = 480 - 4.0f * float(i);
            pts.push_back(LinePoint{500, c.grade * (500 - z), z, 15, 0});
        }
        put(0, 0, pts, 0, 0);
        careful_since(bike, 0);
        ride(6);
        EXPECT_LT(bike_position(bike).z, 500 - 5) << "grade " << c.grade << ", grip " << c.grip;
        EXPECT_FALSE(bike_crashed(bike)) << "grade " << c.grade << ", grip " << c.grip;
    }
    physics_set_terrain(&ground.terrain);   // each case's hill is gone with it
}

TEST_F(AutopilotRide, CarefulRiderWaitsBehindARiderLyingCrashedAhead) {
    // Careful, its line running north through a bike 25 ft ahead that lies crashed on its
    // side (either side): it stops short and waits for the rider to get up, which it does
    // once it has lain still for a while. It rode into it at 15 ft/s, and one turning at a
    // walk pushed a fallen bike before it for 20 s, its rider never still enough to get up.
    for (float roll : {1.4f, -1.4f}) {
        TearDown();
        SetUp();
        physics_set_terrain(&ground.terrain);   // the fresh world of each case
        ShapeHome shapes;                        // the bikes' collision shapes
        Bike *bike = robot(500, 500, 0, 1);
        Bike *other = place("kx125", 500, 475, 0);
        race.bike[other->slot] = other;
        autopilot_reset(other->slot, 0);   // nobody rides it
        Vec3 at = bike_position(other);
        bike_translate(other, -at.x, -at.y, -at.z);
        bike_turn(other, vec3(0, 0, 1), roll);
        bike_translate(other, at.x, at.y, at.z);
        bike_set_down(other, physics_terrain());
        bike_stop(other);
        rider_crash(other);
        put_line_north(500, 400);
        careful_since(bike, 0);
        Vec3 lying = bike_position(other);
        // Until the fallen rider is about to get up.
        for (int i = 0; i < 8 * 128 && other->crash_timer >= 128; i++)
            step();
        EXPECT_LT(other->crash_timer, 128) << roll << " rad: its rider never lay still";
        EXPECT_LT(other->last_bump_step, 0) << roll << " rad: touched at "
                                            << vec_length(bike_velocity(bike)) << " ft/s";
        EXPECT_LT(vec_length(bike_position(other) - lying), 0.5f) << roll << " rad";
    }
}

TEST_F(AutopilotRide, EqualTotalsPickTheLowerSlot) {
    Bike *bike = robot(500, 500, 0, 1);
    std::vector<LinePoint> pts = circle(500, 600, 100, 1.5707963f, 2, 30);
    put(0, 5, pts, 0, 0);
    put(0, 3, pts, 0, 0);
    put(0, 8, pts, 0, 0);
    physics_set_step_count(1000);
    step();
    EXPECT_EQ(line_rider(bike->slot)->picked[0], line_segment(0, 3)->id);
}

TEST_F(AutopilotRide, FirstSegmentIsTheOneFromTheRidersOwnStartPlace) {
    // Three start places 3 ft apart, each with its own line north; the rider stands at the
    // middle one, whose line sits in the highest slot.
    Bike *bike = robot(500, 500, 0, 1);
    Vec3 at = bike_position(bike);
    const float offsets[] = {-3, 3, 0};
    for (int slot = 0; slot < 3; slot++) {
        std::vector<LinePoint> pts;
        for (int i = 0; i < 20; i++)
            pts.push_back(LinePoint{at.x + offsets[slot], at.y, at.z - 3.0f * float(i), 20, 0});
        put(0, slot, pts, 0, 0);
    }
    step();
    EXPECT_EQ(line_rider(bike->slot)->picked[0], line_segment(0, 2)->id);
}

TEST_F(AutopilotRide, KallinFarAheadRidesAmateurChoices) {
    // Row 1 is a whole lap of a circle; row 0 leads onto it. Slot 0 of row 0 is proven (five
    // passes at 1000 steps), slot 1 faster but passed once: experts take it, amateurs do not.
    const float r = 100, cx = 500, cz = 400;
    put(1, 0, circle(cx, cz, r, 0, 6.2831853f - 0.075f, 30), 5, 5 * 1000);
    std::vector<LinePoint> lead = circle(cx, cz, r, 1.0f, 1.0f - 0.075f, 30);
    LineSegment *proven = put(0, 0, lead, 5, 5 * 1000);
    lead[0].speed = 31;   // not the same recording
    LineSegment *quick = put(0, 1, lead, 1, 500);
    ASSERT_TRUE(segments_connect(proven, line_segment(1, 0)));
    ASSERT_TRUE(segments_connect(line_segment(1, 0), line_segment(1, 0)));

    Bike *kallin = robot(cx + r * std::cos(1.0f), cz + r * std::sin(1.0f), 0, 2);
    Bike *second = robot(cx, cz, 0, 1);
    race.standings_count = 2;
    race.standings[0].slot = kallin->slot;
    race.standings[1].slot = second->slot;
    struct Case {
        float gap_seconds;
        const LineSegment *chosen;
    };
    const Case cases[] = {{9.5f, quick}, {10.5f, proven}};
    for (const Case &c : cases) {
        autopilot_reset(kallin->slot, 2);
        proven->last_picked = quick->last_picked = 0;
        for (Bike *b : {kallin, second}) {
            b->crossings.count = 0;
            int first = 1000;
            array_push(&b->crossings, &first);
        }
        *array_get<int>(&second->crossings, 0) = 1000 + int(c.gap_seconds * 128);
        physics_set_step_count(4000);
        auto_pilot_step(kallin);
        EXPECT_EQ(line_rider(kallin->slot)->picked[0], c.chosen->id) << c.gap_seconds << " s";
    }
}

TEST_F(AutopilotRide, RidesARecordedCircle) {
    const float r = 120, cx = 500, cz = 500, speed = 35;
    // Start on the circle's east side heading north (-z), turning left around the centre.
    put(0, 0, circle(cx, cz, r, 0, 1.5f, speed), 0, 0);
    put(1, 0, circle(cx, cz, r, -1.5f - 0.073f, 6.2831853f - 0.073f, speed), 0, 0);
    physics_set_race_start(128);
    Bike *bike = robot(cx + r, cz, 0, 1);
    ride(8);   // the gate drops after 1 s; riding begins by 6 s
    bike->next_lap_entry = 1;
    float worst = 0, speed_sum = 0;
    int n = 0, crashed = 0;
    for (int i = 0; i < 20 * 128; i++) {
        step();
        Vec3 p = bike_position(bike);
        worst = std::fmax(worst, std::fabs(std::hypot(p.x - cx, p.z - cz) - r));
        speed_sum += vec_length(bike_velocity(bike));
        n++;
        crashed |= bike_crashed(bike);
    }
    EXPECT_FALSE(crashed);
    EXPECT_LT(worst, 12.0f);
    EXPECT_NEAR(speed_sum / float(n), speed, 6.0f);
    EXPECT_EQ(autopilot_pilot(bike->slot)->recover, 0);
}

// A round track of 24 checkpoints on a circle of 240 ft about (500, 500), ridden anticlockwise
// seen from above from its east side, one segment per row, each arc ending at its checkpoint;
// but some checkpoints stand 30 ft outside the circle (radius 18): the line passes beside
// them. The rider turns back through each as it passes it, the next one its bike needs as
// well as the last it can count: left for the two after it, a checkpoint passed beside was
// skipped, and where those two were missed as well the bike rode a lap for them.
TEST_F(AutopilotRide, RiderPassingCheckpointsBesideItsLineTurnsBackThroughThem) {
    struct Case {
        int first, last;   // the checkpoints off the line
    } cases[] = {{8, 10}, {8, 8}};
    for (const Case &c : cases) {
        TearDown();
        SetUp();
        physics_set_terrain(&ground.terrain);   // the fresh world of each case
        const int gates = 24;
        const float r = 240, cx = 500, cz = 500, arc = 2 * 3.14159265f / gates;
        Timing *t = &track_get()->timing;
        timing_clear(t);
        t->gate_count = gates;
        for (int k = 0; k < gates; k++) {
            float a = -float(k + 1) * arc, out = k >= c.first && k <= c.last ? 30.0f : 0.0f;
            t->gates[k].pos = vec3(cx + (r + out) * std::cos(a), 0, cz + (r + out) * std::sin(a));
            t->gates[k].dir = vec3(std::sin(a), 0, -std::cos(a));
            t->gates[k].radius = 18;
            t->lap_order[k] = t->lap_order[gates + k] = k;
        }
        t->first_lap_len = t->normal_lap_len = gates;
        t->first_lap_counted = t->normal_lap_counted = gates;
        lines_init(t, "round");
        for (int row = 0; row < 2 * gates; row++)
            put(row, 0, circle(cx, cz, r, -float(row % gates) * arc, arc, 35), 0, 0);
        race_set_length(0, 20);
        physics_set_race_start(128);
        Bike *bike = robot(cx + r, cz, 0, 1);
        for (int i = 0; i < 70 * 128 && bike->next_lap_entry <= c.last; i++) {
            step();
            gate_progress_step(bike);
        }
        std::string name = "checkpoints " + std::to_string(c.first) + " to " + std::to_string(c.last);
        EXPECT_GT(bike->next_lap_entry, c.last) << name << ": stranded";
        for (int k = c.first; k <= c.last; k++)
            EXPECT_GT(rider_crossing(bike, k), 0) << name << ": " << k << " not counted";
        EXPECT_FALSE(bike_crashed(bike)) << name;
        timing_clear(t);
    }
}

// Turning back for a checkpoint 50 ft east of a bike stuck on its line (the target moved 3 ft
// past its centre, as the turn back does), the hand lets go only once the bike counts it: it
// is walked the whole way there in one short spell.
TEST_F(AutopilotRide, PushedRiderTurningBackForACheckpointIsWalkedToItWithinFiveSeconds) {
    Timing *t = &track_get()->timing;
    timing_clear(t);
    t->gate_count = 2;
    t->gates[0].pos = vec3(550, 0, 500);
    t->gates[0].dir = vec3(1, 0, 0);
    t->gates[1].pos = vec3(500, 0, 200);
    t->gates[1].dir = vec3(0, 0, -1);
    t->gates[0].radius = t->gates[1].radius = 10;
    t->lap_order[0] = t->lap_order[2] = 0;
    t->lap_order[1] = t->lap_order[3] = 1;
    t->first_lap_len = t->normal_lap_len = 2;
    t->first_lap_counted = t->normal_lap_counted = 2;
    lines_init(t, "fetch");
    put_line_north(500, 530);
    race_set_length(0, 3);
    Bike *bike = robot(500, 500, 0, 1);
    physics_set_race_start(-10 * 128);   // the start procedure is long over
    physics_set_step_count(40 * 128);
    step();
    Pilot *p = autopilot_pilot(bike->slot);
    ASSERT_EQ(bike->next_lap_entry, 0);
    LinePoint *q = array_get<LinePoint>(&p->line, p->target);
    q->x = 553;
    q->z = 500;
    int now = physics_step_count();
    p->fetch_entry = bike->next_lap_entry;
    p->fetch_step = now;
    p->recover = 3;
    p->progress_step = p->careful_step = now - 19 * 128;
    for (int i = 0; i < 20 * 128 && bike->next_lap_entry == 0; i++) {
        step();
        gate_progress_step(bike);
    }
    EXPECT_EQ(bike->next_lap_entry, 1);
    EXPECT_GT(p->pushed_longest, 0.0f);
    EXPECT_LE(p->pushed_longest, 5.0f);
    timing_clear(t);
}

TEST(Personalities, ByNameWithUnknownNamesRidingAsTheFirst) {
    EXPECT_EQ(personality_find("kallin"), 2);
    EXPECT_EQ(personality_find("tester"), 4);
    EXPECT_EQ(personality_find("empty"), 1);
    EXPECT_EQ(personality_find("nobody"), 1);
    const Personality *k = personality_get(2);
    EXPECT_EQ(k->skill_close, 2);
    EXPECT_EQ(k->skill_leading, 1);
    for (int i = 0; i < ROBOT_COUNT; i++) {
        const Robot *robot = robot_at(i);
        EXPECT_EQ(atoi(robot->number), 20 + i);
        EXPECT_GE(personality_find(robot->personality), 1);
    }
    EXPECT_STREQ(robot_at(59 - 20)->model, "yz250f_se(2006)");
    EXPECT_STREQ(robot_at(81 - 20)->bike_texture, "@crf250-alt2.png");
}

}  // namespace
