// The game's cameras: riding, chase and the camera view.
#include "core/camera.h"

#include <cmath>

#include "bike/bike.h"
#include "bike/pose.h"
#include "track/cameras.h"
#include "track/terrain.h"

static const float PI = 3.14159265358979f;
static const float GROUND_RADIUS = 10.0f;   // ft: the circle the cameras' ground height covers
static const float CRASH_CAMERA_BACK_FT = 10.0f;   // behind a crashed rider
static const float CRASH_CAMERA_UP_FT = 5.0f;      // above the torso

// Value-initialising first zeroes every other field, which gives track_camera 0 (the free camera),
// follow off, zoom_fov 0 and free_placed 0. With free_placed at 0, the first camera_view call
// places the free camera.
void view_state_reset(ViewState *view) {
    *view = ViewState{};
    view->mode = VIEW_RIDING;
    view->chase_distance = 10.0f;
    view->chase_height = 5.0f;
    view->follow_gate = -1;
}

float ground_height_smoothed(const Terrain *terrain, float x, float z, float r) {
    // Returns 0 for a missing terrain, null heights or an empty grid. The negated test also turns
    // away a spacing that is zero, negative or NaN.
    if (!terrain || !terrain->heights || terrain->grid_size < 1 || !(terrain->spacing > 0.0f))
        return 0.0f;
    float s = terrain->spacing;
    int last = terrain->grid_size - 1;
    // A non-positive or NaN index becomes 0 and one past the grid becomes last. In-range values
    // are truncated, so a point off the grid collapses its box onto the edge row or column.
    auto clamp_index = [last](float v) {
        if (!(v > 0.0f))
            return 0;
        return v > float(last) ? last : int(v);
    };
    // Grid sample (c, k) lies at world (c*s, k*s). This box covers the circle rounded outwards to
    // whole samples.
    int c0 = clamp_index(std::floor((x - r) / s)), c1 = clamp_index(std::ceil((x + r) / s));
    int k0 = clamp_index(std::floor((z - r) / s)), k1 = clamp_index(std::ceil((z + r) / s));
    double sum = 0.0, weights = 0.0;
    for (int k = k0; k <= k1; k++) {
        for (int c = c0; c <= c1; c++) {
            float dx = float(c) * s - x, dz = float(k) * s - z;
            float d = std::sqrt(dx * dx + dz * dz);
            // Samples inside r have full weight, fading linearly to 0 over one spacing beyond r.
            // With r 10 and s 2, a sample 11 ft away weighs (12 - 11) / 2 = 0.5, and one 12 ft or
            // more away weighs 0.
            float w = d < r ? 1.0f : d < r + s ? (r + s - d) / s : 0.0f;
            if (w <= 0.0f)
                continue;
            // Heights are stored row by row: k picks the row of grid_size samples, c the column.
            sum += double(w) * terrain->heights[size_t(k) * size_t(terrain->grid_size) + size_t(c)];
            weights += w;
        }
    }
    if (weights > 0.0)
        return float(sum / weights);
    // When no sample is near enough, the box's low corner stands in. For (-500, -500) both indices
    // clamp to 0, giving sample (0, 0).
    return terrain->heights[size_t(k0) * size_t(terrain->grid_size) + size_t(c0)];
}

// Axis j of a body's rotation: where its own x, y or z points in the world.
static Vec3 body_axis(dBodyID body, int j) {
    // ODE keeps the rotation as three rows padded to four, so column j is r[j], r[4+j], r[8+j].
    const dReal *r = dBodyGetRotation(body);
    return vec3(float(r[j]), float(r[4 + j]), float(r[8 + j]));
}

static Vec3 body_point_world(dBodyID body, Vec3 local) {
    dVector3 out;
    dBodyGetRelPointPos(body, local.x, local.y, local.z, out);
    return vec3(float(out[0]), float(out[1]), float(out[2]));
}

// A camera at pos looking at target with the world's up above it.
static CameraPose look_at(Vec3 pos, Vec3 target, float fov) {
    CameraPose pose = {};
    pose.pos = pos;
    pose.fov = fov;
    Vec3 back = pos - target;
    // Looking at its own position would leave no direction, so the camera then faces -z.
    if (vec_length(back) < 1e-4f)
        back = vec3(0, 0, 1);
    pose.z = vec_normalize(back);
    // Right is up x back. Looking straight up or down makes it vanish, and +x is taken instead.
    // The final y = z x x makes the three axes orthonormal.
    Vec3 right = vec_cross(vec3(0, 1, 0), pose.z);
    if (vec_length(right) < 1e-4f)
        right = vec3(1, 0, 0);
    pose.x = vec_normalize(right);
    pose.y = vec_cross(pose.z, pose.x);
    return pose;
}

// A camera at pos facing along yaw (0 looks along -z, positive turns left) and pitch (up).
static CameraPose aim(Vec3 pos, float yaw, float pitch, float fov) {
    // Yaw 0 and pitch 0 give (0, 0, -1). Yaw pi/2 gives (-1, 0, 0).
    Vec3 forward = vec3(-std::sin(yaw) * std::cos(pitch), std::sin(pitch),
                        -std::cos(yaw) * std::cos(pitch));
    return look_at(pos, pos + forward, fov);
}

// A crashed rider's eyes tumble with the torso: the camera leaves the head for a place
// behind and above the rider, looking at the torso, above the ground.
static CameraPose camera_crashed(const Bike *bike, float fov) {
    Vec3 torso = body_point_world(bike->body[BODY_RIDER], vec3(0, 0, 0));
    // The frame's back axis is flattened onto the ground. When the frame stands on end it has no
    // flat part, and +z is used instead.
    Vec3 back = body_axis(bike->body[BODY_FRAME], 2);
    back.y = 0;
    if (vec_length(back) < 1e-3f)
        back = vec3(0, 0, 1);
    Vec3 pos = torso + vec_normalize(back) * CRASH_CAMERA_BACK_FT + vec3(0, CRASH_CAMERA_UP_FT, 0);
    const Terrain *terrain = physics_terrain();
    // Without physics terrain there is no floor. With terrain, the camera stays 2 ft above the
    // unsmoothed height at its own spot.
    if (terrain) {
        float floor = terrain_height(terrain, pos.x, pos.z) + 2.0f;
        if (pos.y < floor)
            pos.y = floor;
    }
    return look_at(pos, torso, fov);
}

CameraPose camera_riding(const Bike *bike, float height, float angle_deg, float fov) {
    // Any positive crash_timer switches to the crash camera. Its pose leaves near_max at 0.
    if (bike->crash_timer > 0)
        return camera_crashed(bike, fov);
    // The eye is the drawn head's: the torso as drawn (leaned back near the bars), the head
    // turned to look where the bike goes.
    PoseFrame torso = pose_frame_of(bike->body[BODY_RIDER]);
    rider_lean_back(bike, &torso);
    Vec3 head;
    Mat3 r;
    rider_head_pose(bike, &torso, &head, &r);
    // The columns of the head's rotation are its right, up and back axes, so forward is the
    // negated third column.
    Vec3 right = vec3(r.m[0][0], r.m[1][0], r.m[2][0]);
    Vec3 up = vec3(r.m[0][1], r.m[1][1], r.m[2][1]);
    Vec3 forward = -vec3(r.m[0][2], r.m[1][2], r.m[2][2]);
    float a = angle_deg * PI / 180.0f;
    // Look and up are turned together about the head's right axis, so they stay perpendicular. At
    // 30 degrees, look = 0.866 forward - 0.5 up, which is pitched down.
    Vec3 look = forward * std::cos(a) - up * std::sin(a);
    Vec3 over = up * std::cos(a) + forward * std::sin(a);
    CameraPose pose = {};
    pose.pos = head + up * height;
    pose.x = right;
    pose.y = over;
    // Poses look along -z, so z is the reverse of the look direction.
    pose.z = -look;
    pose.fov = fov;
    pose.near_max = FIRST_PERSON_NEAR_FT;
    return pose;
}

Vec3 chase_target(const Bike *bike, Vec3 chase_point) {
    return body_point_world(bike->body[BODY_FRAME], chase_point);
}

CameraPose camera_chase(const Bike *bike, const Terrain *terrain, const ViewState *view,
                        Vec3 chase_point, int local, int rigid, float distance, float height,
                        float fov) {
    Vec3 target = chase_target(bike, chase_point);
    Vec3 direction;
    if (local) {
        // The frame's forward axis is flattened. travel below is the unit flat velocity, falling
        // back to that forward axis under 1e-3 ft/s.
        Vec3 forward = -body_axis(bike->body[BODY_FRAME], 2);
        forward.y = 0;
        Vec3 v = bike_velocity(bike);
        v.y = 0;
        float speed = vec_length(v);
        Vec3 travel = speed > 1e-3f ? v * (1.0f / speed) : forward;
        if (rigid || vec_length(forward) < 1e-4f) {
            direction = forward;
        } else {
            // The weight of travel grows with speed: 10 ft/s gives 0, 20 gives 0.5 and 30 or more
            // gives 1.
            float w = (speed - 10.0f) * 0.05f;
            w = w < 0.0f ? 0.0f : w > 1.0f ? 1.0f : w;
            direction = forward * (1.0f - w) + travel * w;
        }
        if (vec_length(direction) < 1e-4f)
            direction = vec3(0, 0, -1);
        // Negated so the offset runs from the target back behind the bike.
        direction = -vec_normalize(direction);
    } else {
        // Orbiting uses the view's own distance and height in place of the arguments. Angle 0 puts
        // the camera on +z of the target, and pi/2 on +x.
        direction = vec3(std::sin(view->chase_angle), 0.0f, std::cos(view->chase_angle));
        distance = view->chase_distance;
        height = view->chase_height;
    }
    Vec3 pos = target + direction * distance;
    float ground = ground_height_smoothed(terrain, pos.x, pos.z, GROUND_RADIUS) + 5.0f;
    float above = target.y + height;
    // The higher of two limits wins: 5 ft over the ground smoothed around the camera, or height
    // over the target.
    pos.y = ground > above ? ground : above;
    return look_at(pos, target, fov);
}

void chase_orbit_controls(ViewState *view, const float channels[CHANNEL_COUNT]) {
    // Full steer turns pi/512 each step, so 256 steps make pi/2. One wrap per step is enough to
    // keep the angle within -pi .. pi.
    view->chase_angle += channels[CHANNEL_STEER] * PI / 512.0f;
    if (view->chase_angle > PI)
        view->chase_angle -= 2.0f * PI;
    if (view->chase_angle < -PI)
        view->chase_angle += 2.0f * PI;
    // Throttle closes in 1/64 ft per step but stops before going under 0.25 ft. Brake moves out
    // with no limit.
    if (channels[CHANNEL_THROTTLE] > 0.5f && view->chase_distance - 1.0f / 64.0f >= 0.25f)
        view->chase_distance -= 1.0f / 64.0f;
    if (channels[CHANNEL_FRONT_BRAKE] > 0.5f)
        view->chase_distance += 1.0f / 64.0f;
    view->chase_height += channels[CHANNEL_SHIFT] * float(STEP_SECONDS);
}

// Moves value towards 0 by amount, never past it.
static float decay(float value, float amount) {
    if (value > amount)
        return value - amount;
    if (value < -amount)
        return value + amount;
    return 0.0f;
}

void camera_view_controls(ViewState *view, const float channels[CHANNEL_COUNT],
                          const Terrain *terrain) {
    const float step = float(STEP_SECONDS);
    float dab = channels[CHANNEL_DAB];
    // Only the step where the dab channel rises past 0.5 toggles follow, which needs last step's
    // value kept in dab_channel. Clearing follow_gate lets the next gate switch cameras again.
    if (dab > 0.5f && view->dab_channel <= 0.5f) {
        view->follow = !view->follow;
        view->follow_gate = -1;
    }
    view->dab_channel = dab;

    float steer = channels[CHANNEL_STEER], lean = channels[CHANNEL_LEAN];
    // Input sets the rate outright; full steer gives 3pi/8 rad/s. Without input the rate decays
    // towards 0 by pi rad/s each second.
    view->yaw_rate = steer != 0.0f ? steer * 3.0f * PI / 8.0f : decay(view->yaw_rate, PI * step);
    view->pitch_rate = lean != 0.0f ? lean * PI / 4.0f : decay(view->pitch_rate, PI * step);
    // In follow mode camera_view sets the aim, so the rates are kept but not applied.
    if (!view->follow) {
        view->yaw += view->yaw_rate * step;
        view->pitch += view->pitch_rate * step;
        if (view->pitch > PI / 2)
            view->pitch = PI / 2;
        if (view->pitch < -PI / 2)
            view->pitch = -PI / 2;
    }

    // A track camera stands still, so speed and position are left alone.
    if (view->track_camera != 0)
        return;
    if (channels[CHANNEL_THROTTLE] > 0.5f)
        view->free_speed = view->free_speed + 80.0f * step > 100.0f ? 100.0f : view->free_speed + 80.0f * step;
    if (channels[CHANNEL_FRONT_BRAKE] > 0.5f)
        view->free_speed = view->free_speed - 80.0f * step < -100.0f ? -100.0f : view->free_speed - 80.0f * step;
    // After the 80 ft/s per second of throttle or brake, a 60 ft/s per second decay applies. A
    // held throttle therefore gains a net 20 ft/s each second.
    view->free_speed = decay(view->free_speed, 60.0f * step);
    // The free camera moves only once camera_view has placed it. It stays 2 ft over the smoothed
    // ground.
    if (std::fabs(view->free_speed) > 0.0001f && view->free_placed) {
        Vec3 forward = vec3(-std::sin(view->yaw) * std::cos(view->pitch), std::sin(view->pitch),
                            -std::cos(view->yaw) * std::cos(view->pitch));
        view->free_pos = view->free_pos + forward * (view->free_speed * step);
        float floor = ground_height_smoothed(terrain, view->free_pos.x, view->free_pos.z,
                                             GROUND_RADIUS) + 2.0f;
        if (view->free_pos.y < floor)
            view->free_pos.y = floor;
    }
}

void camera_select(ViewState *view, int digit, int camera_count) {
    // Digits beyond the list pick its last camera, and anything negative picks the free camera.
    // Digit 9 with 3 cameras gives 3; any digit with 0 cameras gives 0.
    view->track_camera = digit < camera_count ? digit : camera_count;
    if (view->track_camera < 0)
        view->track_camera = 0;
    view->follow_gate = -1;
}

// The shortest signed turn from a to b, -pi .. pi.
static float angle_to(float a, float b) {
    // fmod keeps the sign of b - a, within -2pi .. 2pi. One wrap then brings it to -pi .. pi. From
    // 3 to -3, d is -6 and becomes about 0.283.
    float d = std::fmod(b - a, 2.0f * PI);
    if (d > PI)
        d -= 2.0f * PI;
    if (d < -PI)
        d += 2.0f * PI;
    return d;
}

static float toward(float value, float target, float most) {
    float d = target - value;
    // Moves at most most towards target, landing on it when it is within reach; most is taken as
    // non-negative.
    return d > most ? value + most : d < -most ? value - most : target;
}

CameraPose camera_view(ViewState *view, const Cameras *cameras, const Terrain *terrain,
                       const Bike *bike, float fov, float dt, int paused) {
    int count = cameras ? cameras->list.count : 0;
    // A list that shrank, or no cameras at all, pulls the selection back into range, down to the
    // free camera.
    if (view->track_camera > count)
        view->track_camera = count;
    Vec3 pos;
    float camera_fov = fov, autosize = 0.0f;
    if (view->track_camera > 0) {
        // track_camera counts from 1, so camera n is list entry n - 1.
        const Camera *camera = array_get<Camera>(&cameras->list, view->track_camera - 1);
        pos = camera->pos;
        camera_fov = camera->fov;
        autosize = camera->autofovsize;
    } else {
        // On first use the free camera goes 20 ft above and 40 ft to +z of the bike, or the origin
        // without one. It stays above the ground and is pitched 0.4 rad down.
        if (!view->free_placed) {
            Vec3 start = bike ? bike_position(bike) : vec3(0, 0, 0);
            view->free_pos = start + vec3(0.0f, 20.0f, 40.0f);
            float floor = ground_height_smoothed(terrain, view->free_pos.x, view->free_pos.z,
                                                 GROUND_RADIUS) + 2.0f;
            if (view->free_pos.y < floor)
                view->free_pos.y = floor;
            view->pitch = -0.4f;
            view->free_placed = 1;
        }
        pos = view->free_pos;
    }
    if (view->follow && bike) {
        Vec3 velocity = paused ? vec3(0, 0, 0) : bike_velocity(bike);
        // Aims where the bike will be one step later; pausing aims at where it is.
        Vec3 ahead = bike_position(bike) + velocity * float(STEP_SECONDS);
        Vec3 d = ahead - pos;
        float flat = std::sqrt(d.x * d.x + d.z * d.z);
        float want_yaw = std::atan2(-d.x, -d.z);
        float want_pitch = std::atan2(d.y, flat);
        float most = 2.0f * PI * dt;
        // Yaw turns the shortest way and is itself left unwrapped. Both turns are limited to 2pi
        // rad/s.
        view->yaw = view->yaw + toward(0.0f, angle_to(view->yaw, want_yaw), most);
        view->pitch = toward(view->pitch, want_pitch, most);
        if (autosize > 0.0f) {
            float distance = vec_length(d);
            // The angle that spans autosize either side of the centre at this distance. With
            // autosize 5 at 50 ft it is 2 atan(0.1), about 11.4 degrees.
            float want = distance > 1e-3f ? 2.0f * std::atan(autosize / distance) * 180.0f / PI : camera_fov;
            if (view->zoom_fov <= 0.0f)
                view->zoom_fov = camera_fov;
            float gap = std::fabs(want - view->zoom_fov);
            // The zoom rate grows with the gap: 10 degrees off gives at most 20 degrees per
            // second.
            view->zoom_fov = toward(view->zoom_fov, want, gap * (1.0f + gap * 0.1f) * dt);
            camera_fov = view->zoom_fov;
        }
    }
    if (view->track_camera == 0)
        camera_fov = fov;
    return aim(pos, view->yaw, view->pitch, camera_fov);
}

void camera_follow_gate(ViewState *view, const Cameras *cameras, int gate) {
    // Repeated calls for the same gate do nothing, so the switch happens once per new gate.
    if (!view->follow || !cameras || gate == view->follow_gate || gate < 0 || gate >= CAMERA_GATES)
        return;
    view->follow_gate = gate;
    int camera = cameras->gate_camera[gate];
    // A negative or out-of-range gate camera leaves the selection as it is; otherwise it becomes
    // the 1-based track_camera.
    if (camera >= 0 && camera < cameras->list.count)
        view->track_camera = camera + 1;
}
