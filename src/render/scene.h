// The 3-D scene of one frame: texture animations, gate highlights and flag marshals, the
// track's light and fog, the ground, the statues, the sky, the bikes, the billboards (trackside
// pictures, marshals and roost) and the lens flares, in that order. Also the GL side of a
// track change: every picture the track names becomes a texture and every model gets its
// display lists. The pieces that decide rather than draw (highlights, marshal pictures,
// statue culling and facing, billboard order, flare depth rules) are plain functions tested
// without a display.
#pragma once

#include "common/common.h"
#include "common/vec.h"

struct Flaggers;
struct Statue;
struct Timing;

// The camera of a frame: placement (axes right, up, back as the columns of its rotation),
// the horizontal field of view in degrees for a 4:3 window, and the window size in pixels.
struct SceneView {
    Vec3 pos;
    Vec3 x, y, z;
    float fov;
    int width, height;
    float near_max;              // ft: the near plane is at most this (a rider's own eyes); 0 none
};

// What the scene reads from the detail settings.
struct SceneConfig {
    float lod_scale, lod_bias;   // model level of detail and statue facing
    double ground_detail;        // "Ground Geometric Detail" 0 .. 100: at 10 or less far
                                 // statues are left out
    int reflections;             // 1 draws the statues' reflection layers
    int shaders;                 // 1 while the shader programs are in use
    int vertex_arrays;           // 0 draws models in immediate mode
};

// The parts of a frame, in drawing order.
enum {
    SCENE_PART_UPDATE,           // animations, gates, marshals, ground textures composed
    SCENE_PART_CLEAR,            // projection, clear, light and fog
    SCENE_PART_GROUND,
    SCENE_PART_STATUES,
    SCENE_PART_SKY,
    SCENE_PART_BIKES,
    SCENE_PART_BILLBOARDS,       // trackside pictures, marshals and roost
    SCENE_PART_FLARES,
    SCENE_PARTS,
};

// Counts of the last frame (the render bench reads them).
struct SceneStats {
    long triangles;              // model triangles drawn
    int statues;                 // statues drawn
    int billboards;              // billboards drawn
    int flares;                  // flares that passed the pixel and depth tests
    double part_ms[SCENE_PARTS]; // with scene_time_parts on: ms per part, drawing included
};

// Hooks for the parts of the frame other modules draw; null draws nothing. The ground's
// update runs at step 3 (re-composing textures), its drawing at step 5; the bikes at
// step 7, after the reflection matrix is loaded. The opaque bikes, when a hook draws them
// apart, go just before the ground: a software rasteriser's depth test then skips the
// ground's pixels behind them, which a crowded start grid makes worth a few frames a second.
struct SceneHooks {
    void (*ground_update)(const SceneView *view);
    void (*ground_draw)(const SceneView *view);
    void (*bikes_draw)(const SceneView *view);
    void (*bikes_draw_opaque)(const SceneView *view);
};

// Half the width and height of the view's frustum at unit distance: the horizontal fov
// (degrees, out of 1 .. 179 read as 90) spans a 4:3 window; a wider one sees more at the sides.
void scene_half_extents(const SceneView *view, double *half_w, double *half_h);
// Viewport and projection for the view's window and horizontal fov (degrees, for a 4:3
// window, wider windows see more at the sides; out of 1 .. 179 reads as 90); near and far in
// feet. A window without pixels sets nothing.
void scene_projection_set(const SceneView *view, float near_plane, float far_plane);
// Loads the view's camera as the modelview matrix.
void scene_camera_load(const SceneView *view);

void scene_configure(const SceneConfig *config);
void scene_set_hooks(const SceneHooks *hooks);

// After a track load (before the texture purge): every sky, statue, billboard, marshal,
// flare, roost and map picture of the loaded track becomes a texture and every statue model
// gets its display lists; the billboard draw order is made for the new list.
void scene_track_changed();
// Draws the frame of the loaded track from view (nothing without a track).
void scene_draw(const SceneView *view);
const SceneStats *scene_stats();
// 1: every part of each frame is waited for and timed into scene_stats()->part_ms (a
// slower frame, for the render bench's split); 0 (the default) draws without waiting.
void scene_time_parts(int on);
// The part's name as the bench prints it ("ground"), "" for none.
const char *scene_part_name(int part);
// Frees the scene's own GL-side data (before the context goes).
void scene_shutdown();

// ---- Decisions, testable without a display ----

// Clears every gate's highlight, then lights the gates in next_gates (count entries; entries
// outside the gate list are skipped).
void scene_gate_highlights(Timing *timing, const int *next_gates, int count);
// Each flagger's billboard shows its active picture while any of its gates is highlighted,
// else its normal one; a change pauses the old picture's animation and restarts the new one
// at step. Returns the number of billboards that changed picture.
int scene_flaggers_update(Flaggers *flaggers, Array *billboards, const Timing *timing, int step);

// The start marshal's picture for the time (s) relative to the gate drop (negative before)
// and his walking time: 0 waiting (more than 30 s before), 1 the 30-second board, 2 the
// 5-second board for the 3 s before he walks, 3 walking off from A to B so as to be clear at
// the drop, 4 at B with the start flag afterwards. *along (0 .. 1) is how far along the
// path from A to B he stands.
int start_marshal_picture(float seconds_to_drop, float path_time, float *along);
// The lap-board marshal's picture from the laps left to the leader: 0 the "2" board (two to
// go), 1 the white flag (last lap), 2 the chequered flag (none left or the results are
// final), 3 standing by otherwise.
int lap_marshal_picture(int laps_left, int results_final);

// 0 when a statue at distance (ft) is left out at this ground detail (at 10 or less,
// beyond 20 x detail^2 ft).
int statue_visible(float distance, double ground_detail);
// 1 when a statue turns to face the viewer at this distance: face_size > 0 and lod_scale x
// distance > |face_size - lod_bias|.
int statue_faces_viewer(const Statue *statue, float distance, float lod_scale, float lod_bias);
// The statue's placement as a column-major 4 x 4 matrix: its orientation rows as the axes,
// turned about the vertical towards eye when it faces the viewer.
void statue_matrix(const Statue *statue, Vec3 eye, int facing, float out[16]);

// The sides of a view's frustum, made once per frame for the sphere test below.
struct SceneCull {
    Vec3 pos, x, y, z;           // the view's placement
    float half_w, half_h;        // frustum half extents at unit distance
    float norm_w, norm_h;        // sqrt(1 + half^2): side-plane distances from the raw ones
};
void scene_cull_make(const SceneView *view, SceneCull *cull);
// 0 when a sphere (centre, radius in feet) lies wholly behind the eye or wholly outside a
// side of the frustum, or is not finite; else 1. The far plane is left to the fog.
int scene_cull_sphere(const SceneCull *cull, Vec3 centre, float radius);

// Back-to-front order of billboards: order holds billboard indices; each call re-sorts by
// distance from eye with an insertion pass, cheap when the order is nearly right (the
// previous frame's). dist is scratch of the same length.
void billboard_order_sort(int *order, float *dist, int count, const Array *billboards, Vec3 eye);

// The depth rule of a flare: a direction flare needs a linear depth fraction of 0.4 or more;
// a point flare needs at least its own depth in this frame's range (near_plane 0 .. far_plane
// 1, less a small slack), so that only what lies nearer than the point hides it.
int flare_depth_passes(int directional, float depth_fraction, float eye_distance,
                       float near_plane, float far_plane);
// The linear fraction of the range near (0) .. far (1) of a depth buffer value.
float depth_linear_fraction(float depth, float near_plane, float far_plane);
// Fade near the screen border: 1 inside, falling to 0 at the edge over 1/32 of the smaller
// half-size. (px, py) in pixels.
float flare_border_fade(float px, float py, int width, int height);
