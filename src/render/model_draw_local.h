// What the drawing of models and the batch of far models share inside the renderer: the
// colours of simpler levels worked out from a picture, the level of detail the distance
// chooses and the GL state the tints and the material skipping keep.
#pragma once

#include <cstdint>

#include "common/vec.h"

struct Model;

// A simpler level's mesh coloured from one picture (model_tint_prepare).
struct TintEntry {
    const Model *owner;              // the cached model whose level holds the mesh
    const Model *mesh;
    unsigned texture;
    unsigned list;                   // rigid meshes: the geometry with its colours
    uint8_t *colours;                // T x 4, one colour a triangle (skinned meshes draw
                                     // from it each time)
    // The mesh with a vertex for each vertex and set of near colours its triangles give it
    // (for the batch of far objects, which draws with indices and a colour a vertex).
    int split_count;                 // vertices
    int *split_from;                 // the mesh's vertex each one is
    uint8_t *split_colours;          // 4 bytes each
    int *split_indices;              // T x 3
};

// The level of model the distance from eye (in its frame) chooses with the configured scale
// and bias.
const Model *model_draw_level(const Model *model, Vec3 eye);
// The colours prepared for mesh from texture, or null.
const TintEntry *model_tint_find(const Model *mesh, unsigned texture);
// Texturing off and the material following the vertex colours (1), or back (0).
void model_tint_gl(int on);
// 0 when models go in immediate mode ("--novertexarrays").
int model_draw_vertex_arrays();
// Adds to the triangles drawn since the last model_triangles_take.
void model_draw_count(long triangles);
// GL's material is no longer the last one model_draw set.
void model_draw_forget_material();
