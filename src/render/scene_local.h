// The scene's state record and the parts of the frame its files share.
#pragma once

#include <cstdint>

#include "render/scene.h"

struct Track;

struct SceneState {
    SceneConfig config;          // detail values
    SceneHooks hooks;            // ground and bikes, drawn by other modules
    SceneStats stats;            // the last frame's counts
    int time_parts;              // 1: each part of the frame is waited for and timed
    int *order;                  // billboard indices, back to front after the sort
    float *dist;                 // scratch distances for the sort
    int order_count;             // entries of order (the billboard count it was made for)
    double projection[16];       // the frame's matrices, column major (flares project with them)
    double modelview[16];
    int viewport[4];
    float near_plane, far_plane; // the frame's clipping distances, after their limits
    float *statue_radius;        // per statue: farthest model vertex from its origin, ft
    int statue_count;            // entries of statue_radius
};

extern SceneState scene;

// Makes the billboard order for count billboards (identity order).
void scene_order_make(int count);
// After a track change: every statue's reach from its origin, for the culling. Null frees it.
void statues_measure(const Track *track);
// Both statue passes from eye (lit, then the reflection layers); with cull, statues wholly
// outside the view are left out.
void statues_draw(const Track *track, Vec3 eye, const SceneCull *cull);
// The sky cube round the eye, unfogged, behind everything drawn so far.
void sky_draw(const Track *track, const SceneView *view);
// The billboards with a picture, back to front, facing the viewer.
void billboards_draw(Track *track, const SceneView *view, const SceneCull *cull);
// The lens flares that pass the pixel and depth tests.
void flares_draw(const Track *track, const SceneView *view);
// ---- The billboard atlas ----

enum {
    ATLAS_LEVELS = 5,                          // mipmap levels the atlas keeps
    ATLAS_BORDER = 1 << (ATLAS_LEVELS - 1),    // texels round a picture at level 0: one at the last
    ATLAS_WIDTH = 1024,                        // texels
    ATLAS_HEIGHT_MAX = 2048,
    ATLAS_PICTURE_MAX = 512,                   // a larger side keeps its own texture
};

// A picture in the atlas: its texture coordinate s is s0 + s * ss there, likewise t.
struct AtlasPlace {
    float s0, t0, ss, st;
};

// A picture to place.
struct AtlasCell {
    int width, height;           // texels at level 0
    int x, y;                    // out: its first texel in the atlas (past the border); -1 left out
};

// Places cells in rows ATLAS_WIDTH wide, tallest first, each picture with ATLAS_BORDER texels
// round it. Pictures with a side not a multiple of ATLAS_BORDER or over ATLAS_PICTURE_MAX, and
// those past ATLAS_HEIGHT_MAX, are left out. Returns the atlas height (a power of two), 0 when
// nothing was placed.
int atlas_layout(AtlasCell *cells, int count);
// Writes a placed picture's level (RGBA, (width >> level) x (height >> level)) into the same
// level of the atlas (RGBA rows of atlas_width >> level), its border repeating its edge texels.
void atlas_fill(uint8_t *level_pixels, int atlas_width, const AtlasCell *cell, int level,
                const uint8_t *picture);
// After a track change (pictures loaded): the atlas of every still picture a billboard,
// flagger, marshal or roost kind of the track can show. Null frees it.
void billboard_atlas_make(const Track *track);
void billboard_atlas_free();
// The atlas texture (0 when none) and a picture's place in it (null when not there).
unsigned billboard_atlas_texture();
const AtlasPlace *billboard_atlas_place(unsigned tid);

// The reflection matrix (eye space to world, row major) of a view.
void scene_envmat(const SceneView *view, float out[9]);
