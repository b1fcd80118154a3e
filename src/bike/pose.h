// The rider as drawn: arms from the shoulders to the grips, legs from the hips to the pegs
// (or the ground while a foot is down, or flailing after a crash), the spine and a head that
// looks where the bike goes, all derived from the bodies of the simulation every frame; and
// the foot points of a crash, which the physics moves once per step. Reading the pose writes
// no body and keeps nothing between frames.
#pragma once

#include "bike/bike.h"

// Bones of the rider models, in their fixed order.
enum RiderBone {
    BONE_LEFT_FOREARM, BONE_RIGHT_FOREARM, BONE_LEFT_UPPER_ARM, BONE_RIGHT_UPPER_ARM,
    BONE_LEFT_SHIN, BONE_RIGHT_SHIN, BONE_LEFT_THIGH, BONE_RIGHT_THIGH, BONE_SPINE,
};

// A body's placement for the pose: world position and rotation (columns: its x, y, z axes).
struct PoseFrame {
    Vec3 pos;
    Mat3 rot;
};

// One bone: world translation t and rotation (columns are the images of the model's axes).
struct PoseBone {
    Vec3 t;
    Mat3 r;
};

// The whole pose of one bike's rider for a frame.
struct RiderPose {
    PoseFrame torso;             // the torso as drawn, leaned back when near the bars
    int leaned;                  // 1 when the lean-back turned it
    Vec3 head;                   // head point, world
    Mat3 head_rot;               // columns: the head model's x, y, z in world
    Vec3 elbow[2], knee[2];      // left, right
    Vec3 feet[2];
    float weights[2];            // knee-plane weights of the feet
    PoseBone bones[RIDER_BONES];
    float translations[RIDER_BONES * 3];   // the bones as the model drawing takes them
    float rotations[RIDER_BONES * 9];      // row major
};

// The middle joint of a two-segment limb from root a towards target b, lengths l1 (at the
// root) and l2, bending towards hint h. A target beyond 0.95 (l1 + l2) is reached for at
// that distance; one nearer than |l1 - l2| folds the limb fully; zero lengths, a target at
// the root or a hint on the limb's line still give a finite joint.
Vec3 limb_solve(Vec3 a, Vec3 b, float l1, float l2, Vec3 h);

// A body's placement as the pose reads it.
PoseFrame pose_frame_of(dBodyID body);
// The torso as drawn: when the mid-shoulder point comes within 1.25 ft of the mid-grip point
// it is turned back about its hip line by up to 0.375 of its z axis. Returns 1 when turned.
// Only the copy turns; the body keeps its bits.
int rider_lean_back(const Bike *bike, PoseFrame *torso);

// Bones 0-3 (forearms, upper arms) from the torso as drawn; elbows out when not null.
void rider_arm_bones(const Bike *bike, const PoseFrame *torso, PoseBone bones[4],
                     Vec3 elbows[2]);
// Bones 4-7 (shins, thighs) with the feet of rider_foot_targets; knees, feet and weights
// out when not null.
void rider_leg_bones(const Bike *bike, const PoseFrame *torso, PoseBone bones[4], Vec3 knees[2],
                     Vec3 feet[2], float weights[2]);
// Bone 8: at the mid-hip point, y along the spine, x the torso's x.
PoseBone rider_spine_bone(const Bike *bike, const PoseFrame *torso);
// Head position and rotation (columns x, y, z): the face looks ahead of the travel and a
// little down, turning freely sideways but only a little up and down on the torso.
void rider_head_pose(const Bike *bike, const PoseFrame *torso, Vec3 *pos, Mat3 *rot);
// Everything above for one frame; allocates nothing.
void rider_pose(const Bike *bike, RiderPose *pose);

// Foot positions (left, right) and knee-plane weights: on the pegs, put down beside the hips
// while dab_anim is up, thrown out while crashed. Read by the crash start and the pose.
void rider_foot_targets(const Bike *bike, Vec3 feet[2], float weights[2]);
// A crash starts: the crash foot points take the feet and the torso's velocity there.
void crash_feet_start(Bike *bike);
// Getting up from a crash: the high side's foot is pulled towards above its peg.
void crash_feet_get_up(Bike *bike);
// One step of the crash foot points (falling, resting on the ground, within leg reach and
// below the hips; pushed below the hips, the reach still holds) and of the falling dab pose.
void crash_feet_step(Bike *bike);
