// Fuzzes the rider pose: the bytes are snapshot records (version 5, then 4) applied to a
// bike one after another, as a demo or the network would, and every record's pose must come
// out finite with arms and legs of their own lengths.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "bike/bike_local.h"
#include "bike/pose.h"
#include "bike/snapshot.h"

namespace {

void check_finite(Vec3 v) {
    if (!vec_finite(v)) __builtin_trap();
}

void check_length(Vec3 a, Vec3 b, float length) {
    if (std::fabs(vec_length(a - b) - length) > 1e-3f * (1 + length)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static Bike *bike;
    if (!bike) {
        if (!physics_init()) abort();
        bike = bike_create("yz125", 0, "1", nullptr, nullptr, nullptr, nullptr);
        bike_disable(bike);
    }
    bike_reset_pose(bike);
    physics_set_step_count(1);
    int version = size > 0 && (data[0] & 1) ? 4 : 5;
    size_t record = (size_t)snapshot_size(version);
    int first = 1;
    for (size_t at = 1; at + record <= size; at += record, first = 0) {
        snapshot_apply(bike, nullptr, data + at, version, first ? 0 : 1);
        RiderPose pose;
        rider_pose(bike, &pose);
        const BikeModel &m = bike->model;
        check_finite(pose.head);
        for (int b = 0; b < RIDER_BONES; b++) {
            check_finite(pose.bones[b].t);
            for (int c = 0; c < 3; c++)
                check_finite(vec3(pose.bones[b].r.m[0][c], pose.bones[b].r.m[1][c], pose.bones[b].r.m[2][c]));
        }
        for (int s = 0; s < 2; s++) {
            check_length(pose.bones[BONE_LEFT_UPPER_ARM + s].t, pose.elbow[s], m.upper_arm);
            check_length(pose.bones[BONE_LEFT_THIGH + s].t, pose.knee[s], m.thigh);
            check_finite(pose.feet[s]);
        }
    }
    return 0;
}
