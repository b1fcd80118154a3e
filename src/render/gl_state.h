// The one owner of GL state changes: the current shader program, the texture bound to each
// unit, blending, depth test and write, back-face culling. It remembers what it last set and
// skips a change to the same value; every other renderer module asks it instead of calling
// GL for these.
#pragma once

enum {
    GL_STATE_UNITS = 8,   // texture units tracked (more than any program samples)
};

// Blend modes.
enum GlBlend {
    BLEND_OFF = 0,        // opaque
    BLEND_ALPHA,          // src * a + dst * (1 - a)
    BLEND_ADD,            // src * a + dst (glows, flares)
    BLEND_MULTIPLY,       // dst * src (shadows, decals)
};

// Forgets what was set (state unknown): after the context is made, or after code outside
// this module changed state. The next request of each kind always reaches GL.
void gl_state_reset();
// The context's first settings, once after gl_caps_init: clears the colour buffer, sets the
// clear colour to (0.196078, 0.6, 0.8, 0), culls back faces, packs and unpacks pixels with
// alignment 1, and shades flat when flat_shading is set (else smooth).
void gl_state_start(int flat_shading);
// Makes the program object current (0 is the fixed pipeline); 1 when it changed.
int gl_state_program(unsigned handle);
// Binds a 2D texture to unit (0 .. GL_STATE_UNITS - 1; units above 0 need multitexturing,
// else the request is ignored). The active unit is left at 0.
void gl_state_bind_texture(int unit, unsigned tid);
// The texture last bound to unit through this module (0 when unknown).
unsigned gl_state_bound_texture(int unit);
// Deleting a texture unbinds it in GL: forget it wherever it is remembered.
void gl_state_forget_texture(unsigned tid);
void gl_state_blend(int mode);                 // GlBlend
void gl_state_depth(int test, int write);      // depth test on/off, depth writes on/off
void gl_state_cull(int on);                    // back faces culled
// Changes that reached GL since the last reset (statistics and tests).
int gl_state_changes();
