// The cameras by what a player sees: behind and above the bike, above the ground, turning
// and moving under the channels, the digit keys choosing cameras.
#include "core/camera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "bike/bike_local.h"
#include "bike/bike_test_support.h"
#include "bike/pose.h"
#include "track/cameras.h"

TEST(GroundHeightSmoothed, MeansTheSamplesOfTheCircle) {
    // A 129 x 129 grid 2 ft apart: flat at 0 with a 10 ft tall block over x, z in 60 .. 68.
    TestGround ground(6, 2.0f, 0.0f, [](float x, float z) {
        return x >= 60 && x <= 68 && z >= 60 && z <= 68 ? 10.0f : 0.0f;
    });
    EXPECT_FLOAT_EQ(ground_height_smoothed(&ground.terrain, 20, 20, 10), 0.0f);
    float over = ground_height_smoothed(&ground.terrain, 64, 64, 10);
    EXPECT_GT(over, 1.0f);    // the block counts ...
    EXPECT_LT(over, 10.0f);   // ... but only as part of the circle
    // Far outside the grid the nearest corner's height stands in.
    EXPECT_FLOAT_EQ(ground_height_smoothed(&ground.terrain, -500, -500, 10), 0.0f);
    EXPECT_FLOAT_EQ(ground_height_smoothed(nullptr, 0, 0, 10), 0.0f);
}

struct CameraTest : RideTest {
    ShapeHome shapes;
    TestGround ground{6, 2.0f};
    Bike *bike = nullptr;
    ViewState view;
    float channels[CHANNEL_COUNT] = {};
    void SetUp() override {
        RideTest::SetUp();
        bike = place("yz125", 100, 100);
        view_state_reset(&view);
    }
};

TEST_F(CameraTest, RidingCameraSitsAtTheHeadLookingAhead) {
    CameraPose eyes = camera_riding(bike, 0.5f, 0.0f, 90.0f);
    Vec3 p = bike_position(bike);
    EXPECT_GT(eyes.pos.y, p.y + 1.5f);      // above the frame, at a rider's head
    EXPECT_NEAR(eyes.z.z, 1.0f, 0.2f);      // facing -z as the bike does: the back axis is +z
    CameraPose down = camera_riding(bike, 0.5f, 30.0f, 90.0f);
    // Pitched down by the angle about the head's own right axis.
    EXPECT_NEAR(vec_dot(down.z, eyes.z), std::cos(30.0f * 3.14159265f / 180.0f), 1e-3f);
    EXPECT_GT(down.z.y, eyes.z.y);
    // The eye is the drawn head's, and the near plane leaves the rider's hands in view.
    PoseFrame torso = pose_frame_of(bike->body[BODY_RIDER]);
    rider_lean_back(bike, &torso);
    Vec3 head;
    Mat3 head_rot;
    rider_head_pose(bike, &torso, &head, &head_rot);
    CameraPose level = camera_riding(bike, 0.0f, 0.0f, 90.0f);
    EXPECT_LT(vec_length(level.pos - head), 1e-4f);
    EXPECT_EQ(level.near_max, FIRST_PERSON_NEAR_FT);
    for (int s = 0; s < 2; s++) {
        Vec3 grip = body_point(bike->body[BODY_FORK_UPPER], bike->model.grip[s]);
        EXPECT_GT(-vec_dot(grip - eyes.pos, eyes.z), FIRST_PERSON_NEAR_FT) << "grip " << s;
    }
}

TEST_F(CameraTest, CrashedRidingCameraLeavesTheHead) {
    bike->crash_timer = CRASH_STEPS;
    CameraPose crashed = camera_riding(bike, 0.5f, 0.0f, 90.0f);
    Vec3 torso = body_pos(bike->body[BODY_RIDER]);
    EXPECT_GT(vec_length(crashed.pos - torso), 8.0f);
    EXPECT_GT(crashed.pos.z, torso.z + 5.0f);    // behind a bike that faces -z
    EXPECT_GT(crashed.pos.y, torso.y + 2.0f);
    // It looks at the torso.
    EXPECT_GT(-vec_dot(vec_normalize(torso - crashed.pos), crashed.z), 0.99f);
    EXPECT_EQ(crashed.near_max, 0.0f);
}

TEST_F(CameraTest, ChaseCameraFollowsBehindAndOrbitsOthers) {
    Vec3 chase = vec3(0, 2.52f, 0.52f);
    Vec3 target = chase_target(bike, chase);
    CameraPose behind = camera_chase(bike, &ground.terrain, &view, chase, 1, 1, 12, 3, 90);
    EXPECT_NEAR(behind.pos.z - target.z, 12.0f, 0.5f);   // behind a bike that faces -z
    EXPECT_GE(behind.pos.y, target.y + 3.0f - 1e-4f);
    EXPECT_GE(behind.pos.y, 5.0f);                        // 5 ft over the ground

    // A rider not ridden here is orbited: steering turns the angle, throttle closes in.
    channels[CHANNEL_STEER] = 1.0f;
    channels[CHANNEL_THROTTLE] = 1.0f;
    for (int i = 0; i < 256; i++)
        chase_orbit_controls(&view, channels);
    EXPECT_NEAR(view.chase_angle, 3.14159265f / 2, 1e-3f);
    EXPECT_NEAR(view.chase_distance, 10.0f - 4.0f, 1e-3f);
    CameraPose side = camera_chase(bike, &ground.terrain, &view, chase, 0, 0, 12, 3, 90);
    EXPECT_NEAR(side.pos.x - target.x, 6.0f, 0.01f);
    for (int i = 0; i < 2000; i++)
        chase_orbit_controls(&view, channels);
    EXPECT_GE(view.chase_distance, 0.25f);
    EXPECT_GT(view.chase_angle, -3.1416f);
    EXPECT_LE(view.chase_angle, 3.1416f);
}

TEST_F(CameraTest, DigitsChooseTrackCamerasAndTheFreeCameraFlies) {
    struct Case {
        int digit, count, camera;
    } cases[] = {{0, 3, 0}, {2, 3, 2}, {9, 3, 3}, {5, 0, 0}};
    for (const Case &c : cases) {
        camera_select(&view, c.digit, c.count);
        EXPECT_EQ(view.track_camera, c.camera) << c.digit;
    }
    camera_select(&view, 0, 3);
    CameraPose start = camera_view(&view, nullptr, &ground.terrain, bike, 90, 0.03f, 0);
    channels[CHANNEL_THROTTLE] = 1.0f;
    for (int i = 0; i < 128; i++)
        camera_view_controls(&view, channels, &ground.terrain);
    EXPECT_NEAR(view.free_speed, 20.0f, 0.01f);   // +80 and -60 per second
    CameraPose moved = camera_view(&view, nullptr, &ground.terrain, bike, 90, 0.03f, 0);
    EXPECT_LT(vec_dot(moved.pos - start.pos, start.z), -5.0f);   // forward, along -z of the view
    EXPECT_GE(moved.pos.y, 2.0f);

    // Follow mode turns towards the bike, at most 2 pi rad/s.
    channels[CHANNEL_THROTTLE] = 0.0f;
    channels[CHANNEL_DAB] = 1.0f;
    camera_view_controls(&view, channels, &ground.terrain);
    EXPECT_EQ(view.follow, 1);
    for (int i = 0; i < 60; i++)
        moved = camera_view(&view, nullptr, &ground.terrain, bike, 90, 1.0f / 30, 0);
    Vec3 to_bike = vec_normalize(bike_position(bike) - moved.pos);
    EXPECT_GT(vec_dot(to_bike, -moved.z), 0.99f);
}
