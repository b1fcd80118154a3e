// Rider pose: limbs of their lengths whatever the target, hands on the grips and boots on
// the pegs at rest, the lean-back on a copy, feet put down by lean, the crash feet, a head
// that stays a rotation, and a ride played back from snapshots posed like the ridden bike.
#include "bike/pose.h"

#include <cstring>

#include "bike/bike_local.h"
#include "bike/bike_test_support.h"
#include "bike/snapshot.h"

namespace {

float distance(Vec3 a, Vec3 b) { return vec_length(a - b); }
Vec3 column(const Mat3 &r, int c) { return vec3(r.m[0][c], r.m[1][c], r.m[2][c]); }

// Where a bone carries a point of the bind pose: R (p - c) + t.
Vec3 skin_point(const Bike *bike, const PoseBone &bone, int index, Vec3 p) {
    const float *c = bike->model.bone_centres + 3 * index;
    return bone.t + rot_apply(bone.r, p - vec3(c[0], c[1], c[2]));
}

void expect_rotation(const Mat3 &r, const char *what) {
    for (int a = 0; a < 3; a++) {
        EXPECT_NEAR(vec_length(column(r, a)), 1.0f, 1e-4f) << what << " column " << a;
        for (int b = a + 1; b < 3; b++)
            EXPECT_NEAR(vec_dot(column(r, a), column(r, b)), 0.0f, 1e-4f) << what;
    }
    EXPECT_NEAR(vec_dot(vec_cross(column(r, 0), column(r, 1)), column(r, 2)), 1.0f, 1e-4f) << what;
}

class PoseTest : public RideTest {
protected:
    TestGround ground{7, 2.0f};   // 512 ft square, flat at 0
};

}  // namespace

TEST(LimbSolve, JointKeepsTheFirstLengthAndStaysFinite) {
    struct Case {
        const char *what;
        Vec3 b;
        float l1, l2;
        Vec3 h;
        float reach;    // expected distance of the limb's end from the target, -1: not checked
    } cases[] = {
        {"within reach", vec3(0, -2, 0), 1.5f, 1.5f, vec3(0, -1, -3), 0},
        {"beyond reach stops short", vec3(0, -10, 0), 1, 1, vec3(1, 0, 0), 10 - 1.9f},
        {"nearer than the difference folds", vec3(0, 0.2f, 0), 2, 0.5f, vec3(1, 0, 0), -1},
        {"target at the root", vec3(0, 0, 0), 1, 1, vec3(0, 0, -1), -1},
        {"hint on the limb line", vec3(0, -2, 0), 1.5f, 1.5f, vec3(0, -5, 0), 0},
        {"zero lengths", vec3(0, -2, 0), 0, 0, vec3(1, 0, 0), -1},
        {"one zero length", vec3(0, -0.5f, 0), 1, 0, vec3(1, 0, 0), -1},
    };
    const Vec3 a = vec3(0, 0, 0);
    for (const Case &c : cases) {
        Vec3 j = limb_solve(a, c.b, c.l1, c.l2, c.h);
        ASSERT_TRUE(vec_finite(j)) << c.what;
        EXPECT_NEAR(distance(j, a), c.l1, 1e-4f) << c.what;
        if (c.reach >= 0) {
            // The limb's end lies l2 from the joint, on the line to the target.
            float along = fminf(vec_length(c.b - a), 0.95f * (c.l1 + c.l2));
            Vec3 end = a + vec_normalize(c.b - a) * along;
            EXPECT_NEAR(distance(end, j), c.l2, 1e-3f) << c.what;
            EXPECT_NEAR(distance(end, c.b), c.reach, 1e-3f) << c.what;
            // The bend is on the hint's side of the line.
            if (c.reach == 0 && c.h.x == 0 && c.h.y == -1) {
                EXPECT_LT(j.z, 0) << c.what;
            }
        }
    }
}

TEST_F(PoseTest, AtRestHandsGripAndBootsStandOnThePegs) {
    Bike *bike = place("yz125", 256, 256);
    const BikeModel &m = bike->model;
    RiderPose pose;
    rider_pose(bike, &pose);
    dBodyID fork = bike->body[BODY_FORK_UPPER], frame = bike->body[BODY_FRAME];
    for (int s = 0; s < 2; s++) {
        float side = s ? 1.0f : -1.0f;
        const float *elbow_c = m.bone_centres + 3 * (BONE_LEFT_FOREARM + s);
        Vec3 hand = vec3(elbow_c[0] + side * m.forearm, elbow_c[1], elbow_c[2]);
        EXPECT_LT(distance(skin_point(bike, pose.bones[BONE_LEFT_FOREARM + s], BONE_LEFT_FOREARM + s, hand),
                           body_point(fork, m.grip[s])), 0.01f) << "hand " << s;
        // Upper arm and forearm meet at the elbow, the upper arm hangs from the shoulder.
        const float *shoulder_c = m.bone_centres + 3 * (BONE_LEFT_UPPER_ARM + s);
        Vec3 elbow = vec3(shoulder_c[0] + side * m.upper_arm, shoulder_c[1], shoulder_c[2]);
        EXPECT_LT(distance(skin_point(bike, pose.bones[BONE_LEFT_UPPER_ARM + s], BONE_LEFT_UPPER_ARM + s, elbow),
                           pose.elbow[s]), 0.01f);
        EXPECT_NEAR(distance(pose.elbow[s], pose.bones[BONE_LEFT_UPPER_ARM + s].t), m.upper_arm, 1e-3f);
        const float *knee_c = m.bone_centres + 3 * (BONE_LEFT_SHIN + s);
        Vec3 boot = vec3(knee_c[0], knee_c[1] - m.shin, knee_c[2]);
        EXPECT_LT(distance(skin_point(bike, pose.bones[BONE_LEFT_SHIN + s], BONE_LEFT_SHIN + s, boot),
                           body_point(frame, m.peg[s])), 0.01f) << "boot " << s;
        EXPECT_NEAR(distance(pose.knee[s], pose.bones[BONE_LEFT_THIGH + s].t), m.thigh, 1e-3f);
        EXPECT_EQ(pose.weights[s], 0.0f);
    }
    for (int b = 0; b < RIDER_BONES; b++) expect_rotation(pose.bones[b].r, "bone");
    expect_rotation(pose.head_rot, "head");
    // At rest the spine leans forward from the hips to the shoulders.
    Vec3 spine = column(pose.bones[BONE_SPINE].r, 1);
    EXPECT_GT(spine.y, 0.5f);
    EXPECT_LT(spine.z, -0.5f);
}

TEST_F(PoseTest, LeanBackTurnsACopyByTheShoulderDistance) {
    Bike *bike = place("yz125", 256, 256);
    const BikeModel &m = bike->model;
    dBodyID torso = bike->body[BODY_RIDER];
    Vec3 grip = body_point(bike->body[BODY_FORK_UPPER], vec3(0, m.grip[0].y, m.grip[0].z));
    Vec3 rest = body_pos(torso);
    // Move the torso so the mid-shoulder point stands d from the mid-grip point.
    struct Case { float d; int leaned; float tilt; } cases[] = {
        {1.5f, 0, 0}, {1.26f, 0, 0}, {1.0f, 1, 0.25f}, {0.25f, 1, 1}, {0.05f, 1, 1},
    };
    for (const Case &c : cases) {
        Vec3 shoulder = body_point(torso, vec3(0, m.shoulder[0].y, m.shoulder[0].z));
        Vec3 away = vec_normalize(shoulder - grip);
        Vec3 want = grip + away * c.d;
        Vec3 p = body_pos(torso) + (want - shoulder);
        dBodySetPosition(torso, p.x, p.y, p.z);
        dReal before[12], pos_before[3];
        memcpy(before, dBodyGetRotation(torso), sizeof before);
        memcpy(pos_before, dBodyGetPosition(torso), sizeof pos_before);
        PoseFrame frame = pose_frame_of(torso);
        int leaned = rider_lean_back(bike, &frame);
        EXPECT_EQ(leaned, c.leaned) << c.d;
        Vec3 y = body_axis(torso, 1), z = body_axis(torso, 2);
        Vec3 expected = vec_normalize(y + z * (0.375f * c.tilt));
        EXPECT_LT(distance(column(frame.rot, 1), expected), 1e-4f) << c.d;
        EXPECT_LT(distance(frame.pos + rot_apply(frame.rot, m.hip[0]), body_point(torso, m.hip[0])), 1e-4f);
        // The whole pose reads the body and writes none of its bits.
        RiderPose pose;
        rider_pose(bike, &pose);
        EXPECT_EQ(memcmp(before, dBodyGetRotation(torso), sizeof before), 0);
        EXPECT_EQ(memcmp(pos_before, dBodyGetPosition(torso), sizeof pos_before), 0);
        dBodySetPosition(torso, rest.x, rest.y, rest.z);
    }
}

TEST_F(PoseTest, FeetGoDownByLean) {
    struct Case { float lean; int left_down, right_down; } cases[] = {
        {0, 1, 1}, {-0.3f, 0, 1}, {0.3f, 1, 0},
    };
    for (const Case &c : cases) {
        Bike *bike = place("yz125", 256, 256);
        // Turn the whole bike about its frame centre's fore-aft line.
        Vec3 centre = bike_position(bike);
        bike_translate(bike, -centre.x, -centre.y, -centre.z);
        bike_turn(bike, vec3(0, 0, 1), c.lean);
        bike_translate(bike, centre.x, centre.y, centre.z);
        ASSERT_NEAR(bike_lean_angle(bike), c.lean, 1e-3f);
        bike->dab_anim = 1;
        Vec3 feet[2];
        float w[2];
        rider_foot_targets(bike, feet, w);
        const BikeModel &m = bike->model;
        Vec3 hip[2] = {body_point(bike->body[BODY_RIDER], m.hip[0]), body_point(bike->body[BODY_RIDER], m.hip[1])};
        Vec3 h = hip[1] - hip[0];
        int down[2] = {c.left_down, c.right_down};
        for (int s = 0; s < 2; s++) {
            if (!down[s]) {
                EXPECT_EQ(w[s], 0.0f) << c.lean;
                EXPECT_LT(distance(feet[s], body_point(bike->body[BODY_FRAME], m.peg[s])), 1e-4f);
                continue;
            }
            EXPECT_EQ(w[s], 1.0f);
            EXPECT_NEAR(feet[s].y, 0.125f, 1e-4f) << c.lean;
            if (c.lean == 0) {
                // Upright and still: half a hip width outside the hip, no forward offset.
                Vec3 want = hip[s] + h * (s ? 0.5f : -0.5f);
                EXPECT_NEAR(feet[s].x, want.x, 1e-4f);
                EXPECT_NEAR(feet[s].z, want.z, 1e-4f);
            }
        }
        bike_destroy(bike);
        bikes.pop_back();
    }
}

TEST_F(PoseTest, CrashFeetFallRestAboveTheGroundAndStayInReach) {
    Bike *bike = place("yz125", 256, 256);
    const BikeModel &m = bike->model;
    bike_disable(bike);   // the bodies hold still; only the foot points move
    bike->crash_timer = CRASH_STEPS;
    crash_feet_start(bike);
    bike->crash_foot_velocity[0] = vec3(-3, 4, 0);
    bike->crash_foot_velocity[1] = vec3(40, 0, 0);   // flung hard: the leg stops it
    float start_y = bike->crash_foot[0].y;
    float highest = start_y;
    for (int i = 0; i < 256; i++) {
        crash_feet_step(bike);
        highest = fmaxf(highest, bike->crash_foot[0].y);
        dBodyID torso = bike->body[BODY_RIDER];
        for (int s = 0; s < 2; s++) {
            Vec3 hip = body_point(torso, m.hip[s]);
            EXPECT_LE(distance(bike->crash_foot[s], hip), m.thigh + m.shin + 1e-3f);
            EXPECT_GE(bike->crash_foot[s].y, 0.25f - 1e-4f);
            // Never above one foot below the hips.
            EXPECT_LE(bike->crash_foot[s].y, body_point(torso, m.hip[0]).y - 1 + 1e-3f);
        }
    }
    EXPECT_GT(highest, start_y - 1e-4f);
    EXPECT_LE(bike->crash_foot[0].y, highest);
    // Feet thrown at 256 steps have come down to rest or been caught by the legs.
    RiderPose pose;
    rider_pose(bike, &pose);
    for (int b = 0; b < RIDER_BONES; b++) expect_rotation(pose.bones[b].r, "crashed bone");
    EXPECT_LT(distance(pose.feet[0], bike->crash_foot[0]), 1e-4f);
}

TEST_F(PoseTest, HeadStaysARotationAndLooksAheadOfTheTravel) {
    Bike *bike = place("yz125", 256, 256);
    dBodyID torso = bike->body[BODY_RIDER];
    Vec3 Z = body_axis(torso, 2);
    struct Case { Vec3 v; const char *what; } cases[] = {
        {vec3(0, 0, 0), "still"},
        {vec3(0, 0, -40), "forward"},
        {vec3(25, 0, -25), "sliding right"},
        {Z, "backwards at the torso's own axis"},
        {vec3(0, -1e6f, 0), "falling"},
        {vec3(0, 0, 1e30f), "absurd"},
    };
    for (const Case &c : cases) {
        dBodySetLinearVel(torso, c.v.x, c.v.y, c.v.z);
        PoseFrame frame = pose_frame_of(torso);
        Vec3 pos;
        Mat3 rot;
        rider_head_pose(bike, &frame, &pos, &rot);
        ASSERT_TRUE(vec_finite(pos)) << c.what;
        expect_rotation(rot, c.what);
        if (!strcmp(c.what, "forward")) {
            // The back of the head points back and up: the face looks ahead and down.
            EXPECT_GT(column(rot, 2).z, 0.5f);
            EXPECT_GT(column(rot, 2).y, 0.0f);
        }
        if (!strcmp(c.what, "sliding right")) {
            EXPECT_LT(column(rot, 2).x, -0.1f);
        }
    }
}

// A ride with a jump, a foot down at a stop and a crash, every step packed and applied to a
// second bike as a demo would: the played-back rider is posed like the ridden one.
TEST_F(PoseTest, PlayedBackRideIsPosedLikeTheRiddenOne) {
    Bike *ridden = place("yz125", 256, 400);
    Bike *copy = bike_create("yz125", 1, "2", nullptr, nullptr, nullptr, nullptr);
    bike_disable(copy);
    // A kicker across the path: up 4 ft over 12 ft, then a sheer drop.
    TestGround jump{7, 2.0f, 0, [](float, float z) { return z > 300 && z < 312 ? (312 - z) / 3 : 0.0f; }};
    float worst = 0, worst_crashed = 0;
    int airborne = 0, foot_down = 0, crashed = 0;
    int steps = 0;
    ride(12.0f, [&](int step) {
        float t = step / 128.0f;
        if (t < 4) {
            bike_set_throttle(ridden, 0.8f);
        } else if (t < 7.5f) {
            bike_set_throttle(ridden, 0);
            bike_set_front_brake(ridden, 0.6f);
            bike_set_rear_brake(ridden, 0.6f);
            bike_set_dab(ridden, t > 6 ? 1.0f : 0.0f);
        } else if (t < 7.6f && !bike_crashed(ridden)) {
            rider_crash(ridden);
        }
        if (step == 0) return;
        uint8_t record[SNAPSHOT_BYTES];
        snapshot_pack(ridden, &jump.terrain, record);
        snapshot_apply(copy, &jump.terrain, record, 5, 1);
        RiderPose a, b;
        rider_pose(ridden, &a);
        rider_pose(copy, &b);
        int was_crashed = bike_crashed(ridden);
        for (int k = 0; k < RIDER_BONES; k++) {
            float d = distance(a.bones[k].t, b.bones[k].t);
            // Feet of a crash are thrown by each bike's own foot simulation.
            // Getting up (timer 319 and below) pulls a foot on the ridden bike only: the record
            // carries the crash timer no further than 128.
            if (was_crashed && (k == BONE_LEFT_SHIN || k == BONE_RIGHT_SHIN)) {
                if (ridden->crash_timer <= 319) continue;
                worst_crashed = fmaxf(worst_crashed, d);
                worst_crashed = fmaxf(worst_crashed, distance(a.feet[k - BONE_LEFT_SHIN], b.feet[k - BONE_LEFT_SHIN]));
            } else {
                worst = fmaxf(worst, d);
            }
        }
        worst = fmaxf(worst, distance(a.head, b.head));
        airborne += !wheel_touches(ridden, 0) && !wheel_touches(ridden, 1) && t > 1;
        foot_down += ridden->dab_anim > 0.5f && copy->dab_anim > 0.5f;
        crashed += was_crashed && bike_crashed(copy);
        steps++;
    });
    bike_destroy(copy);
    EXPECT_GT(airborne, 16) << "the jump was not ridden";
    EXPECT_GT(foot_down, 64) << "no foot went down";
    EXPECT_GT(crashed, 128) << "no crash";
    EXPECT_LT(worst, 0.1f);
    EXPECT_LT(worst_crashed, 0.5f);
    printf("playback pose deviation over %d steps: %.4f ft riding, %.4f ft crashed feet\n", steps,
           worst, worst_crashed);
}
