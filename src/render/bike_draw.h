// Bikes and riders on screen: one bike's parts under their bodies, the skinned rider posed
// from the simulation, the helmet, the number plates, the reflection pass and the debug
// markers of its racing line; and the scene's bike pass over every rider slot, which hides
// absent played-back riders, fades ghosts near the viewed rider and leaves out bikes whose
// bounding sphere (thrown rider included) lies outside the view.
#pragma once

#include "common/common.h"
#include "common/vec.h"

struct Bike;
struct SceneView;

// What the bike pass reads from the settings and the window loop.
struct BikeDrawConfig {
    int shaders;                 // the shader programs are in use
    int reflections;             // draw the reflection pass
    int hide_rider;              // "Hide 1st Person Rider" is "Yes"
    int debug;                   // debug level; 2 draws the auto-pilot line markers
    float ghost_fade_distance;   // ft; riders driven from outside fade within it
    // The auto-pilot line of a slot for the markers (LinePoint entries) and the index of its
    // target point; null when the slot has none.
    const Array *(*pilot_line)(int slot, int *target);
};

void bike_draw_configure(const BikeDrawConfig *config);
// The slot whose rider's eyes the camera is this frame (the riding view), or -1.
void bike_draw_set_eyes(int slot);
// The texture that the number plates of distant bikes share, holding a half-size copy of
// this bike's plate picture, and the copy's window in it (picture coordinates scaled by
// window[0] and [1], then offset by [2] and [3]); 0 when the plate has no copy there (not
// prepared, or every place taken).
unsigned bike_plate_window(const Bike *bike, float window[4]);
// Deletes the distant plates' shared texture and frees its places, while the GL context
// that made it is still current (a context made later starts without it).
void bike_draw_shutdown();

// View of a drawing: 0 seen from outside, 1 through this rider's eyes with the rider hidden,
// 2 through the eyes with arms and legs shown.
int bike_view_for(int eyes, int hide_rider);
// A sphere round every part of the bike and its rider, thrown or not.
void bike_bounds(const Bike *bike, Vec3 *centre, float *radius);
// 1 unless the sphere lies wholly outside the view's frustum (near plane at near_plane ft).
int sphere_in_view(const SceneView *view, float near_plane, Vec3 centre, float radius);

// Makes the GL side of a bike's graphics once: its pictures as shared textures (normal and
// specular maps under shaders), its plate texture and its models' display lists.
void bike_draw_prepare(Bike *bike);
// Draws one bike and rider: view as above, eye the camera position (levels of detail),
// opacity the alpha of the whole bike (1 opaque). Writes no body.
void bike_draw(Bike *bike, int view, Vec3 eye, float opacity);
// The scene's bike pass: every bike of the race slots from view; the two halves below in turn.
void bikes_draw(const SceneView *view);
// The opaque bikes, which may go before the ground (the software rasteriser's depth test then
// skips the ground's pixels behind them); the riders to fade are kept for bikes_draw_faded.
void bikes_draw_opaque(const SceneView *view);
// The faded riders bikes_draw_opaque kept, blended over everything opaque without writing
// depth: after the ground, statues and sky. Nothing when none were kept.
void bikes_draw_faded(const SceneView *view);
