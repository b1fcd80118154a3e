// The scene's state record and the parts of the frame its files share.
#pragma once

#include "render/scene.h"

struct Track;

struct SceneState {
    SceneConfig config;          // detail values
    SceneHooks hooks;            // ground and bikes, drawn by other modules
    SceneStats stats;            // the last frame's counts
    int *order;                  // billboard indices, back to front after the sort
    float *dist;                 // scratch distances for the sort
    int order_count;             // entries of order (the billboard count it was made for)
    double projection[16];       // the frame's matrices, column major (flares project with them)
    double modelview[16];
    int viewport[4];
    float near_plane, far_plane; // the frame's clipping distances, after their limits
};

extern SceneState scene;

// Makes the billboard order for count billboards (identity order).
void scene_order_make(int count);
// Both statue passes from eye (lit, then the reflection layers).
void statues_draw(const Track *track, Vec3 eye);
// The sky cube round the eye, unfogged, behind everything drawn so far.
void sky_draw(const Track *track, const SceneView *view);
// The billboards with a picture, back to front, facing the viewer.
void billboards_draw(Track *track, const SceneView *view);
// The lens flares that pass the pixel and depth tests.
void flares_draw(const Track *track, const SceneView *view);
// The reflection matrix (eye space to world, row major) of a view.
void scene_envmat(const SceneView *view, float out[9]);
