// The ground on screen: the GL side of the ground renderer. It chooses how ground textures
// are composed (1 "Software" in memory, 2 in the back buffer and copied, 3 in a framebuffer
// object), keeps the light-map chunks, the 64 x 64-tile block textures and six camera
// windows of finer textures, and draws the level-of-detail mesh of render/ground_mesh.h.
//
// How the game drives it:
//   after every track load (before the texture purge)  ground_setup(&track->terrain, method)
//   once per frame, in the loop's terrain update        ground_keep_current()
//   in the scene, before the frame's clear              ground_update_textures(view)
//   in the scene, after light and fog are set           ground_draw(view)
//   before the GL context goes                          ground_shutdown()
// ground_update_textures and ground_draw match the scene's ground hooks (render/scene.h).
#pragma once

struct SceneView;
struct Terrain;

// Counts of the last frame (the render bench and the tests read them).
struct GroundStats {
    int triangles;              // ground triangles drawn
    int batches;                // texture changes while drawing
    int composed;               // textures composed by the last ground_update_textures
    int pending;                // textures still waiting after it
    double compose_ms;          // time it spent composing
};

// Program-wide inputs, set before a track loads: the ground texture level (0 .. 10, limited
// to 0 .. 6 here), the processor's MMX flag (fast software loops), vertex arrays (0 draws in
// immediate mode), the composition budget per frame in milliseconds (at least one texture is
// composed per frame while any waits, and none is begun that would likely end past the
// budget; after a camera cut up to 30 ms; negative: no limit)
// and the debug level (above 0: chunk log lines).
void ground_render_configure(int texture_level, int mmx, int vertex_arrays, double budget_ms,
                             int verbose);

// The GL side of the ground of a loaded terrain: the method (requested 3 without framebuffer
// objects, and anything but 2 or 3, gives 1) and its log line, the light-map chunks, the
// block textures composed before returning, and empty camera windows. Frees what an earlier
// call made. The terrain must stay loaded until the next call or ground_shutdown. Returns
// the method in use, 0 for a terrain without heights.
int ground_setup(Terrain *terrain, int requested_method);
// Marks the ground textures covering the rectangle of samples (c0, r0, c1, r1 inclusive)
// for composition again.
void ground_mark_dirty(Terrain *terrain, const int rect[4]);
// The per-frame upkeep: light that changed since the last frame reaches the chunks and marks
// the textures over it, and the error bounds continue their rebuild (8000 units).
void ground_keep_current();
// Composes the textures that are missing or dirty around view, nearest first, within the
// frame's budget; method 2 uses the back buffer, so call it before the frame's clear.
// Restores the viewport to the view's size. ground_stats() tells how many it composed.
void ground_update_textures(const SceneView *view);
// Draws the ground mesh for view with the projection and camera already loaded; leaves the
// fixed pipeline, texture unit 0 and no client arrays enabled.
void ground_draw(const SceneView *view);
// The reference the speed figures compare with: the whole heightfield at full detail, no
// culling, block textures.
void ground_draw_reference(const SceneView *view);
// The method in use (0 before setup), the texels per ground texture and the texture of a
// composed key (GroundJob::key; 0 when none), for tests and the bench.
int ground_method();
int ground_texture_dim();
unsigned ground_texture_of(int key);
const GroundStats *ground_stats();
// The light-map chunk texture (ci, cj) of methods 2 and 3; 0 when there is none.
unsigned ground_chunk_texture(int ci, int cj);
// Reads back texture key's level-0 texels (dim * dim RGB) into out; pass 0 the colour, 1 the
// normal and 2 the specular texture (ground normal maps only). 1 on success.
int ground_read_texture(int key, int pass, unsigned char *out);
// Frees every GL object of the ground (before the context goes).
void ground_shutdown();
