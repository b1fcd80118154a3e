// The game's cameras, computed without a display: the rider's own eyes (riding view), the
// chase camera that follows or orbits the viewed bike, and the camera view with the track's
// TV cameras and the free camera; the ground height they keep above, smoothed over a circle.
#pragma once

#include "common/vec.h"
#include "settings/binding.h"

struct Bike;
struct Cameras;
struct Terrain;

// View modes of the main loop.
enum ViewMode {
    VIEW_RIDING = 0,
    VIEW_EDITOR = 2,
    VIEW_CHASE = 3,
    VIEW_CAMERA = 4,
    VIEW_NO_TRACK = 5,
};

// Near plane of the rider's own eyes, feet: the arms and hands stay in front of it.
constexpr float FIRST_PERSON_NEAR_FT = 0.25f;

// A camera's placement: it looks along -z.
struct CameraPose {
    Vec3 pos;                      // feet
    Vec3 x, y, z;                  // right, up and back axes in the world, unit length
    float fov;                     // degrees, horizontal for a 4:3 window
    float near_max;                // ft: the near plane is at most this; 0 for the track's
};

// What the views remember between frames and steps.
struct ViewState {
    int mode;                      // ViewMode
    float chase_angle;             // orbit around a rider not ridden here, rad, -pi .. pi
    float chase_distance;          // orbit distance, feet (>= 0.25)
    float chase_height;            // orbit height, feet
    int track_camera;              // 0 the free camera, n: the track's camera n - 1
    int follow;                    // the camera view switches cameras with the viewed rider
    int follow_gate;               // the gate follow mode last switched for, -1 none
    float dab_channel;             // previous step's sit/dab channel (follow toggle)
    float yaw, pitch;              // camera view's aim, rad (pitch within +-pi/2)
    float yaw_rate, pitch_rate;    // rad/s
    float zoom_fov;                // follow mode's narrowed view, degrees; 0 until set
    Vec3 free_pos;                 // the free camera, feet
    float free_speed;              // ft/s along its view, -100 .. 100
    int free_placed;               // free_pos has been set
};

// A new view state: riding view, orbit at angle 0, distance 10, height 5, free camera.
void view_state_reset(ViewState *view);

// The mean height of the grid samples within radius r of (x, z) (full weight inside r,
// fading to 0 over one grid spacing beyond), or the nearest corner sample when none counts.
float ground_height_smoothed(const Terrain *terrain, float x, float z, float r);

// The rider's eyes: the drawn head raised by height (feet) along its up axis and pitched
// down by angle_deg, looking where the head looks; the near plane comes close enough that
// the rider's own arms are never cut. While crashed the camera leaves the head: 10 ft behind
// and 5 ft above the torso, looking at it.
CameraPose camera_riding(const Bike *bike, float height, float angle_deg, float fov);

// The chase camera's look target: the chase point in the bike's frame, in the world.
Vec3 chase_target(const Bike *bike, Vec3 chase_point);
// The chase camera: with a local rider behind it at distance and height (along its forward
// axis when rigid, else its direction of travel, blended from the forward axis between 10 and
// 30 ft/s); orbiting a rider that is not local. Kept 5 ft above the smoothed ground and at
// least height above the target.
CameraPose camera_chase(const Bike *bike, const Terrain *terrain, const ViewState *view,
                        Vec3 chase_point, int local, int rigid, float distance, float height,
                        float fov);
// The orbit controls of one step (a rider that is not local in the chase view).
void chase_orbit_controls(ViewState *view, const float channels[CHANNEL_COUNT]);

// The camera view's controls of one step: the follow toggle on the sit/dab channel, the
// manual turn rates, the free camera's speed and movement above the ground.
void camera_view_controls(ViewState *view, const float channels[CHANNEL_COUNT],
                          const Terrain *terrain);
// A digit key d (0 .. 9): camera min(d, count) (0 the free camera).
void camera_select(ViewState *view, int digit, int camera_count);
// The camera view for a frame of dt seconds: the selected track camera or the free camera,
// turned towards the viewed bike in follow mode (bike may be null; paused freezes it).
CameraPose camera_view(ViewState *view, const Cameras *cameras, const Terrain *terrain,
                       const Bike *bike, float fov, float dt, int paused);
// Follow mode: when the viewed rider heads for a new gate, the camera view switches to that
// gate's track camera (gate: the checkpoint index, -1 for none).
void camera_follow_gate(ViewState *view, const Cameras *cameras, int gate);
