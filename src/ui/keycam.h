// The camera view's keyframes: camera placements at steps, kept sorted by step, played back
// by interpolating between the two around the current step. The console edits them.
#pragma once

#include "common/vec.h"

enum {
    KEYCAM_MAX = 1024,             // keyframes kept at most; adding beyond is refused
};

struct Keyframe {
    Vec3 pos;                      // feet
    float rot[4];                  // quaternion x, y, z, w
    float fov;                     // degrees
    int step;
};

struct Keycam {
    Keyframe keys[KEYCAM_MAX];
    int count;
    int on;                        // the camera view plays the keyframes back
};

extern Keycam keycam;

// Adds a keyframe after those with the same or an earlier step; 0 when the list is full.
int keycam_add(Vec3 pos, float yaw, float pitch, float fov, int step);
// Removes the keyframe nearest in time to step (the next one when it is closer than the
// previous one); with fewer than two keyframes, all of them.
void keycam_delete(int step);
void keycam_clear();
// The placement at step: position, rotation (x, y, z, w) and field of view. 0 without
// keyframes.
int keycam_at(int step, Vec3 *pos, float rot[4], float *fov);
