// Drawing models with GL: display lists compiled once per mesh (skinned ones posed by the
// programs), the lit pass with its materials (shininess, self-lit meshes, reflection layers
// left out), the additive reflection pass, the level-of-detail choice from the eye's
// distance, skinning through the programs or on the CPU, the batch that draws far models
// together in a few draws, and freeing the GL objects of models a new track no longer uses.
#pragma once

#include <cstdint>

#include "common/vec.h"

struct Model;

// Bones of a skinned model: count centres and translations (x, y, z each) and rotations
// (3 x 3 row-major). count 0 (or a null record) draws the rest pose.
struct ModelBones {
    int count;
    const float *centres;
    const float *translations;
    const float *rotations;
};

// Level-of-detail scale and bias (from the detail settings), whether vertex arrays may be
// used (else immediate mode) and whether the shader programs are in use.
void model_draw_configure(float lod_scale, float lod_bias, int vertex_arrays, int shaders);

// Draws the lit pass of every mesh of the level of detail the distance chooses; eye is the
// eye position in the model's own frame. Meshes of material -1 are left out; self-lit ones
// (-2) show their colour times the texture whatever the light, and the light model's and
// light 0's ambient are restored to the values of model_draw_set_ambient afterwards.
void model_draw(const Model *model, Vec3 eye, const ModelBones *bones);
// Draws the reflective meshes (material -1) of the chosen level with their colour; the
// caller has bound the environment texture, additive blending and the program.
void model_draw_reflection(const Model *model, Vec3 eye, const ModelBones *bones);
// 1 when the distance chooses a simpler version than the model itself.
int model_draw_simplified(const Model *model, Vec3 eye);
// 1 when the level of detail the distance chooses has reflective meshes: the simpler
// versions of a model may have none, and then its reflection pass can be left out.
int model_draw_reflects(const Model *model, Vec3 eye);
// On: until it is turned off, nothing but model_draw sets materials, so a mesh whose
// material equals the last one set leaves GL's alone (a state change costs the software
// rasteriser more than a small mesh). Either way forgets the last material.
void model_draw_keep_materials(int on);
// Opacity every mesh's alpha is multiplied by (faded ghosts); 1 draws models as they are.
void model_draw_set_opacity(float opacity);
// The ambient light the scene set up (light 0's and the light model's), which a self-lit
// mesh restores after drawing.
void model_draw_set_ambient(Vec3 ambient, Vec3 global_ambient);

// Simpler levels coloured from a picture: each triangle takes the mean colour of the part of
// the picture its corners span, so that from afar a part needs no picture and its pixels
// cost a lighting sum alone. Works out the colours of every simpler level of model (or, with
// simplest_only, of its simplest level alone) for the texture once (GL reads the picture back
// at about 64 pixels across); nothing for null, 0 or a model without simpler levels. A mesh
// spanning clear places of the picture (cut-outs) keeps the picture.
void model_tint_prepare(const Model *model, unsigned texture, int simplest_only);
// While texture is set (0: none) and the opacity is 1, model_draw draws the simpler levels
// prepared for it with their colours, untextured; other meshes as ever. Setting 0 puts the
// picture and material tracking back.
void model_draw_set_tint(unsigned texture);
// The colours of one mesh's triangles from a picture (RGB or RGBA rows, width x height,
// clamped at the edges) into rgba (4 bytes a triangle; alpha 255 from RGB): the mean of the
// texels whose centres its picture points enclose, or for a triangle too small to enclose
// one the texel under its middle.
void model_tint_colours(const Model *mesh, const uint8_t *pixels, int width, int height,
                        int components, uint8_t *rgba);

// Far objects drawn together: the meshes of the simpler levels the distances choose, placed
// and posed on the CPU into shared arrays and drawn one run per picture and material (the
// tinted meshes, untextured, all in one), instead of a draw and a matrix per part: for the
// software rasteriser a draw with its change of matrix costs more than the few dozen
// triangles of a part afar. Drawn by the fixed pipeline, lit at the vertices, opaque.
// Room for at least triangles in the batch (grown when a bike is prepared, so drawing
// allocates nothing).
void model_batch_reserve(long triangles);
// Triangles the batch would take for model seen from eye (in its frame): those of the simpler
// level the distance chooses; -1 when it chooses the model itself or that level has a mesh
// the batch cannot draw (self-lit), 0 for null.
long model_batch_triangles(const Model *model, Vec3 eye);
// 1 when triangles more fit in the batch.
int model_batch_room(long triangles);
// How the batch draws a model's meshes (model_batch_add's flags).
enum {
    MODEL_BATCH_CUT_OUT = 1,     // with the alpha test (a picture clear in places)
    MODEL_BATCH_CULL = 2,        // back faces culled (closed meshes); else drawn
};

// Adds the level of model the distance from eye chooses, placed by matrix (a GL matrix: 3 x 3
// rotation and translation; null for none) or posed by bones (skinned meshes, in the world),
// drawn with texture (a mesh with colours prepared for texture by model_tint_prepare takes
// those instead). Runs go by rank, lowest first (what usually stands in front first, so the
// rasteriser's depth test skips what it hides), then by flags (MODEL_BATCH_*: without the
// alpha test the depth test comes before texturing). Nothing when model_batch_triangles is
// not positive or there is no room. window (null: none) maps the meshes' picture
// coordinates into part of texture, s and t scaled by window[0] and [1] then offset by [2]
// and [3] (one picture of several packed in one texture, so their meshes share a run). The
// bones must last until model_batch_draw.
void model_batch_add(const Model *model, Vec3 eye, const float *matrix, const ModelBones *bones,
                     unsigned texture, int rank, int flags, const float *window);
// The next model_batch_draw draws with GL's fog off and this fog factor for every object
// instead (the light scaled by factor, colour times 1 - factor added after the picture), then
// puts the fog, lights and texture environment back and forgets it; 1 for none, and nothing
// without the driver's modulate-add texture environment. For objects whose fog differs by no
// visible step, this saves a fog sum per pixel.
void model_batch_set_haze(float factor, const float colour[3]);
// Draws and empties the batch. Leaves texturing on, colour material off, the alpha test on,
// culling as it found it and the last picture bound; the caller has set up lighting, the alpha function and the
// fixed pipeline.
void model_batch_draw();

// Compiles the display lists of every mesh and level of a model (at track change, so the
// first frame compiles nothing). Nothing for null.
void model_gl_prepare(const Model *model);
// Deletes the display lists of cached models of old generations, then frees those models
// from the cache (models_purge); returns how many models went.
int models_gl_purge();
// Deletes every display list this module compiled (before the context goes).
void models_gl_shutdown();

// Triangles drawn since the last call (statistics); resets the count.
long model_triangles_take();
