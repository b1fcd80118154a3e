// Models on screen: display lists per mesh, compiled once, materials set around them, skinned
// meshes posed by the programs from the bones over their lists or skinned on the CPU, and
// the registry of compiled models that lets a track change delete the lists of the models
// it frees, and the colours of simpler levels worked out from a picture (the batch that
// draws far models together is in model_batch.cpp).
#include "render/model_draw.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <cmath>
#include <cstring>
#include <vector>

#include "common/common.h"
#include "render/gl_caps.h"
#include "render/gl_state.h"
#include "render/image.h"
#include "render/model.h"
#include "render/model_draw_local.h"
#include "render/shaders.h"

namespace {

struct ModelDrawState {
    float lod_scale = 1.0f;          // level-of-detail distance scale
    float lod_bias = 0.0f;
    int vertex_arrays = 1;           // 0: immediate mode ("--novertexarrays")
    int shaders = 0;                 // programs in use: tangents and bones go to them
    float ambient[4] = {0.5f, 0.5f, 0.5f, 1};         // light 0's ambient to restore
    float global_ambient[4] = {0.2f, 0.2f, 0.2f, 1};  // the light model's
    std::vector<const Model *> compiled;              // models whose meshes hold lists
    long triangles = 0;              // drawn since the last model_triangles_take
    float opacity = 1.0f;            // multiplies every mesh's alpha
    int keep_materials = 0;          // skip setting a material equal to the last one set
    int material_set = 0;            // the last material below is what GL holds
    float material[9];               // its alpha, specular colour (4) and shininess
    std::vector<TintEntry> tints;    // prepared simpler meshes with their colours
    unsigned tint = 0;               // picture whose tints model_draw uses; 0 none
    int tint_gl = 0;                 // GL is set for tints: no texture, colour material
};

ModelDrawState g_draw;

int multitexture() { return gl_caps()->has_multitexture && gl_ext.MultiTexCoord3fvARB; }

// One vertex in immediate mode: normal, picture coordinates, tangent on unit 1 (for the
// normal-mapping programs) and, for a skinned mesh under a program, its four weights and
// bone numbers on units 2 and 3.
void vertex_emit(const Model *mesh, const float *positions, const float *normals, int v,
                 int skinned_program) {
    glNormal3fv(normals + 3 * v);
    glTexCoord2fv(mesh->uvs + 2 * v);
    if (multitexture()) {
        gl_ext.MultiTexCoord3fvARB(GL_TEXTURE1_ARB, mesh->tangents + 3 * v);
        if (skinned_program) {
            const uint8_t *b = mesh->bone_indices + 4 * v;
            gl_ext.MultiTexCoord4fvARB(GL_TEXTURE2_ARB, mesh->bone_weights + 4 * v);
            gl_ext.MultiTexCoord4fARB(GL_TEXTURE3_ARB, b[0], b[1], b[2], b[3]);
        }
    }
    glVertex3fv(positions + 3 * v);
}

void mesh_immediate(const Model *mesh, const float *positions, const float *normals,
                    int skinned_program) {
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < 3 * mesh->triangle_count; i++)
        vertex_emit(mesh, positions, normals, mesh->indices[i], skinned_program);
    glEnd();
}

// Geometry from client arrays (positions, normals, picture coordinates; tangents on unit 1).
void mesh_arrays(const Model *mesh, const float *positions, const float *normals) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, positions);
    glNormalPointer(GL_FLOAT, 0, normals);
    glTexCoordPointer(2, GL_FLOAT, 0, mesh->uvs);
    int tangents = multitexture() && gl_ext.ClientActiveTextureARB;
    if (tangents) {
        gl_ext.ClientActiveTextureARB(GL_TEXTURE1_ARB);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(3, GL_FLOAT, 0, mesh->tangents);
        gl_ext.ClientActiveTextureARB(GL_TEXTURE0_ARB);
    }
    glDrawElements(GL_TRIANGLES, 3 * mesh->triangle_count, GL_UNSIGNED_INT, mesh->indices);
    if (tangents) {
        gl_ext.ClientActiveTextureARB(GL_TEXTURE1_ARB);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        gl_ext.ClientActiveTextureARB(GL_TEXTURE0_ARB);
    }
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

// Compiles the lists of one level's meshes; 1 when it compiled any. A skinned mesh's list
// carries its weights and bone numbers for the programs, which pose it from the bones set
// before the call; without programs it is skinned on the CPU instead and its list unused.
int model_compile(const Model *model) {
    int compiled = 0;
    for (const Model *mesh = model; mesh; mesh = mesh->next_mesh) {
        int skinned = mesh->bone_count > 0;
        if (mesh->display_list || mesh->triangle_count <= 0 || (skinned && !multitexture()))
            continue;
        unsigned list = glGenLists(1);
        if (!list)
            break;
        glNewList(list, GL_COMPILE);
        mesh_immediate(mesh, mesh->positions, mesh->normals, skinned);
        glEndList();
        const_cast<Model *>(mesh)->display_list = list;
        compiled = 1;
    }
    return compiled;
}

void model_lists_delete(const Model *model) {
    for (const Model *mesh = model; mesh; mesh = mesh->next_mesh)
        if (mesh->display_list) {
            glDeleteLists(mesh->display_list, 1);
            const_cast<Model *>(mesh)->display_list = 0;
        }
}

// Draws one mesh's geometry: its list, or (skinned) the bones applied through the program
// or on the CPU first.
void mesh_geometry(const Model *mesh, const ModelBones *bones) {
    g_draw.triangles += mesh->triangle_count;
    if (mesh->display_list && mesh->bone_count == 0) {
        glCallList(mesh->display_list);
        return;
    }
    const float *positions = mesh->positions, *normals = mesh->normals;
    int skinned = mesh->bone_count > 0 && bones && bones->count > 0;
    int program = skinned && g_draw.shaders && shader_current() != SHADER_FIXED;
    if (program && mesh->display_list) {
        shader_set_bones(bones->count, bones->centres, bones->translations, bones->rotations);
        glCallList(mesh->display_list);
        shader_set_bones(0, nullptr, nullptr, nullptr);
        return;
    }
    if (program) {
        shader_set_bones(bones->count, bones->centres, bones->translations, bones->rotations);
    } else if (skinned && mesh->skinned_positions) {
        model_skin(const_cast<Model *>(mesh), bones->count, bones->centres, bones->translations,
                   bones->rotations);
        positions = mesh->skinned_positions;
        normals = mesh->skinned_normals;
    }
    if (program || !g_draw.vertex_arrays)
        mesh_immediate(mesh, positions, normals, program);
    else
        mesh_arrays(mesh, positions, normals);
    if (program)
        shader_set_bones(0, nullptr, nullptr, nullptr);
}

void coloured_immediate(const Model *mesh, const float *positions, const float *normals,
                        const uint8_t *colours) {
    glBegin(GL_TRIANGLES);
    for (int tri = 0; tri < mesh->triangle_count; tri++) {
        glColor4ubv(colours + 4 * tri);
        for (int k = 0; k < 3; k++) {
            const int v = mesh->indices[3 * tri + k];
            glNormal3fv(normals + 3 * v);
            glVertex3fv(positions + 3 * v);
        }
    }
    glEnd();
}

// A tinted mesh: its list, or (skinned) posed on the CPU and sent with its colours.
void mesh_tinted(const Model *mesh, const TintEntry *tint, const ModelBones *bones) {
    g_draw.triangles += mesh->triangle_count;
    if (tint->list) {
        glCallList(tint->list);
        return;
    }
    const float *positions = mesh->positions, *normals = mesh->normals;
    if (bones && bones->count > 0 && mesh->skinned_positions) {
        model_skin(const_cast<Model *>(mesh), bones->count, bones->centres, bones->translations,
                   bones->rotations);
        positions = mesh->skinned_positions;
        normals = mesh->skinned_normals;
    }
    coloured_immediate(mesh, positions, normals, tint->colours);
}

void tint_delete(TintEntry *t) {
    if (t->list)
        glDeleteLists(t->list, 1);
    free(t->colours);
    free(t->split_from);
    free(t->split_colours);
    free(t->split_indices);
}

// Colours of neighbouring triangles within this many levels a channel share their corner:
// every vertex the batch sends is fetched and lit by the software pipeline. Means of one
// painted panel differ by a few levels, which no distant pixel shows, and panels of
// different colours differ by far more.
const int TINT_SHARED_LEVELS = 12;

// A triangle whose texels' mean alpha is under this spans clear places of its picture.
const int TINT_OPAQUE = 230;

// 1 when two colours differ by TINT_SHARED_LEVELS or less in every channel.
int tint_near(const uint8_t *a, const uint8_t *b) {
    for (int c = 0; c < 4; c++) {
        const int d = int(a[c]) - int(b[c]);
        if (d > TINT_SHARED_LEVELS || d < -TINT_SHARED_LEVELS)
            return 0;
    }
    return 1;
}

// Splits the mesh's vertices where its triangles' colours differ round them: a corner takes
// the first split vertex whose colour is near its triangle's.
void tint_split(const Model *mesh, TintEntry *t) {
    const int corners = 3 * mesh->triangle_count;
    t->split_from = static_cast<int *>(xmalloc(size_t(corners) * sizeof(int)));
    t->split_colours = static_cast<uint8_t *>(xmalloc(size_t(corners) * 4));
    t->split_indices = static_cast<int *>(xmalloc(size_t(corners) * sizeof(int)));
    // Vertices at one place with one normal (where a loft's picture wraps round) are one:
    // the colours need no picture coordinates.
    std::vector<int> same(size_t(mesh->vertex_count));
    for (int v = 0; v < mesh->vertex_count; v++) {
        same[size_t(v)] = v;
        for (int w = 0; w < v; w++)
            if (!memcmp(mesh->positions + 3 * w, mesh->positions + 3 * v, 3 * sizeof(float)) &&
                !memcmp(mesh->normals + 3 * w, mesh->normals + 3 * v, 3 * sizeof(float))) {
                same[size_t(v)] = w;
                break;
            }
    }
    // The split vertices of each mesh vertex, chained: the first, then next of each.
    std::vector<int> first(size_t(mesh->vertex_count), -1), next(size_t(corners), -1);
    int count = 0;
    for (int i = 0; i < corners; i++) {
        const int v = same[size_t(mesh->indices[i])];
        const uint8_t *c = t->colours + 4 * (i / 3);
        int k = first[size_t(v)];
        while (k >= 0 && !tint_near(t->split_colours + 4 * k, c))
            k = next[size_t(k)];
        if (k < 0) {
            k = count++;
            t->split_from[k] = v;
            memcpy(t->split_colours + 4 * k, c, 4);
            next[size_t(k)] = first[size_t(v)];
            first[size_t(v)] = k;
        }
        t->split_indices[i] = k;
    }
    t->split_count = count;
}

// The picture's pixels at the level about 64 across (RGBA), read back from GL; empty when
// the texture has no pixels.
std::vector<uint8_t> texture_read(unsigned texture, int *width, int *height) {
    std::vector<uint8_t> pixels;
    gl_state_bind_texture(0, texture);
    int level = 0, w = 0, h = 0;
    for (int l = 0; l < 16; l++) {
        GLint lw = 0, lh = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, l, GL_TEXTURE_WIDTH, &lw);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, l, GL_TEXTURE_HEIGHT, &lh);
        if (lw <= 0 || lh <= 0)
            break;
        level = l;
        w = lw;
        h = lh;
        if (lw <= 64 && lh <= 64)
            break;
    }
    if (w > 0 && h > 0) {
        pixels.resize(size_t(w) * size_t(h) * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
    *width = w;
    *height = h;
    return pixels;
}

}  // namespace

// What the batch of far models (model_batch.cpp) shares with the drawing of models.

const Model *model_draw_level(const Model *model, Vec3 eye) {
    return model_choose_lod(model, vec_length(eye), g_draw.lod_scale, g_draw.lod_bias);
}

const TintEntry *model_tint_find(const Model *mesh, unsigned texture) {
    for (const TintEntry &t : g_draw.tints)
        if (t.mesh == mesh && t.texture == texture)
            return &t;
    return nullptr;
}

// Texturing off and the material's ambient and diffuse following the vertex colours, or
// back. Either change leaves GL's material unknown to the skipping of equal materials.
void model_tint_gl(int on) {
    if (on == g_draw.tint_gl)
        return;
    if (on) {
        glDisable(GL_TEXTURE_2D);
        glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
        glEnable(GL_COLOR_MATERIAL);
    } else {
        glDisable(GL_COLOR_MATERIAL);
        glEnable(GL_TEXTURE_2D);
    }
    g_draw.tint_gl = on;
    g_draw.material_set = 0;
}

int model_draw_vertex_arrays() { return g_draw.vertex_arrays; }

void model_draw_count(long triangles) { g_draw.triangles += triangles; }

void model_draw_forget_material() { g_draw.material_set = 0; }

void model_draw_configure(float lod_scale, float lod_bias, int vertex_arrays, int shaders) {
    g_draw.lod_scale = lod_scale;
    g_draw.lod_bias = lod_bias;
    g_draw.vertex_arrays = vertex_arrays;
    g_draw.shaders = shaders;
}

void model_draw_set_opacity(float opacity) { g_draw.opacity = opacity; }

void model_draw_set_tint(unsigned texture) {
    g_draw.tint = texture;
    if (!texture)
        model_tint_gl(0);
}

void model_tint_colours(const Model *mesh, const uint8_t *pixels, int width, int height,
                        int components, uint8_t *rgba) {
    auto texel = [&](int x, int y) {
        x = x < 0 ? 0 : x >= width ? width - 1 : x;
        y = y < 0 ? 0 : y >= height ? height - 1 : y;
        return pixels + (size_t(y) * size_t(width) + size_t(x)) * size_t(components);
    };
    for (int tri = 0; tri < mesh->triangle_count; tri++) {
        // The corners' picture points in texels (the picture clamps at its edges).
        float x[3], y[3];
        for (int k = 0; k < 3; k++) {
            const int v = mesh->indices[3 * tri + k];
            float s = mesh->uvs[2 * v], t = mesh->uvs[2 * v + 1];
            x[k] = (s < 0 ? 0 : s > 1 ? 1 : s) * float(width);
            y[k] = (t < 0 ? 0 : t > 1 ? 1 : t) * float(height);
        }
        // Mean of the texels whose centres lie in the triangle (either winding).
        double mean[4] = {0, 0, 0, 0};
        int count = 0;
        const float area2 = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
        if (area2 != 0) {
            const int x0 = int(std::floor(std::fmin(x[0], std::fmin(x[1], x[2]))));
            const int x1 = int(std::ceil(std::fmax(x[0], std::fmax(x[1], x[2]))));
            const int y0 = int(std::floor(std::fmin(y[0], std::fmin(y[1], y[2]))));
            const int y1 = int(std::ceil(std::fmax(y[0], std::fmax(y[1], y[2]))));
            for (int ty = y0; ty < y1; ty++)
                for (int tx = x0; tx < x1; tx++) {
                    const float px = float(tx) + 0.5f, py = float(ty) + 0.5f;
                    int inside = 1;
                    for (int k = 0; k < 3 && inside; k++) {
                        const int j = (k + 1) % 3;
                        inside = ((x[j] - x[k]) * (py - y[k]) - (y[j] - y[k]) * (px - x[k])) *
                                     area2 >= 0;
                    }
                    if (!inside)
                        continue;
                    const uint8_t *p = texel(tx, ty);
                    for (int c = 0; c < 3; c++) mean[c] += p[c];
                    mean[3] += components == 4 ? p[3] : 255;
                    count++;
                }
        }
        uint8_t *out = rgba + 4 * size_t(tri);
        if (count) {
            for (int c = 0; c < 4; c++) out[c] = uint8_t(std::lround(mean[c] / count));
        } else {
            // Too small to hold a texel's centre: the texel under its middle.
            const uint8_t *p = texel(int((x[0] + x[1] + x[2]) / 3), int((y[0] + y[1] + y[2]) / 3));
            for (int c = 0; c < 3; c++) out[c] = p[c];
            out[3] = components == 4 ? p[3] : 255;
        }
    }
}

void model_tint_prepare(const Model *model, unsigned texture, int simplest_only) {
    if (!model || !texture)
        return;
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    for (const Model *level = model->next_lod; level; level = level->next_lod) {
        if (simplest_only && level->next_lod)
            continue;
        for (const Model *mesh = level; mesh; mesh = mesh->next_mesh) {
            if (mesh->material < 0 || mesh->vertex_count <= 0 || mesh->triangle_count <= 0 ||
                model_tint_find(mesh, texture))
                continue;
            if (pixels.empty())
                pixels = texture_read(texture, &width, &height);
            if (pixels.empty())
                return;
            TintEntry t = {model, mesh, texture, 0,
                           static_cast<uint8_t *>(xmalloc(size_t(mesh->triangle_count) * 4)),
                           0, nullptr, nullptr, nullptr};
            model_tint_colours(mesh, pixels.data(), width, height, 4, t.colours);
            // A mesh over clear texels (spokes) shows the picture's cut-outs: it keeps it.
            int cut_out = 0;
            for (int tri = 0; tri < mesh->triangle_count; tri++) {
                cut_out |= t.colours[4 * tri + 3] < TINT_OPAQUE;
                t.colours[4 * tri + 3] = 255;
            }
            if (cut_out) {
                free(t.colours);
                continue;
            }
            tint_split(mesh, &t);
            if (mesh->bone_count == 0 && (t.list = glGenLists(1)) != 0) {
                glNewList(t.list, GL_COMPILE);
                coloured_immediate(mesh, mesh->positions, mesh->normals, t.colours);
                glEndList();
            }
            g_draw.tints.push_back(t);
        }
    }
}

void model_draw_keep_materials(int on) {
    g_draw.keep_materials = on;
    g_draw.material_set = 0;
}

void model_draw_set_ambient(Vec3 ambient, Vec3 global_ambient) {
    const float a[4] = {ambient.x, ambient.y, ambient.z, 1};
    const float g[4] = {global_ambient.x, global_ambient.y, global_ambient.z, 1};
    for (int i = 0; i < 4; i++) {
        g_draw.ambient[i] = a[i];
        g_draw.global_ambient[i] = g[i];
    }
}

void model_draw(const Model *model, Vec3 eye, const ModelBones *bones) {
    if (!model)
        return;
    const Model *level = model_draw_level(model, eye);
    static const float WHITE[4] = {1, 1, 1, 1}, BLACK[4] = {0, 0, 0, 1};
    // Tints are drawn by the fixed pipeline: a program would read the picture instead.
    const int tinting = g_draw.tint && level != model && g_draw.opacity >= 1 &&
                        (!g_draw.shaders || shader_current() == SHADER_FIXED);
    for (const Model *mesh = level; mesh; mesh = mesh->next_mesh) {
        if (mesh->material == MODEL_MATERIAL_REFLECTION)
            continue;
        const TintEntry *tint = tinting ? model_tint_find(mesh, g_draw.tint) : nullptr;
        model_tint_gl(tint != nullptr);
        const float c[4] = {mesh->color[0], mesh->color[1], mesh->color[2],
                            mesh->color[3] * g_draw.opacity};
        if (mesh->material == MODEL_MATERIAL_SELF_LIT) {
            // The mesh shows its colour times its picture: a white light-model ambient on
            // an ambient material of that colour, nothing from the sun. A light shines
            // through the haze: no fog on it either (a density of 0 serves the programs too).
            const float diffuse[4] = {0, 0, 0, c[3]};
            float fog_density = 0;
            glGetFloatv(GL_FOG_DENSITY, &fog_density);
            glFogf(GL_FOG_DENSITY, 0.0f);
            glLightModelfv(GL_LIGHT_MODEL_AMBIENT, WHITE);
            glLightfv(GL_LIGHT0, GL_AMBIENT, BLACK);
            glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, c);
            glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
            glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, diffuse);
            glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 1.0f);
            glColor4fv(c);
            mesh_geometry(mesh, bones);
            glLightModelfv(GL_LIGHT_MODEL_AMBIENT, g_draw.global_ambient);
            glLightfv(GL_LIGHT0, GL_AMBIENT, g_draw.ambient);
            glFogf(GL_FOG_DENSITY, fog_density);
            g_draw.material_set = 0;
            continue;
        }
        const float diffuse[4] = {1, 1, 1, c[3]};
        float shininess = mesh->material > 0.125f ? mesh->material : 0.125f;
        if (shininess > 128) shininess = 128;
        const float material[9] = {c[3], c[0], c[1], c[2], c[3], shininess, 0, 0, 0};
        if (!(g_draw.keep_materials && g_draw.material_set &&
              !memcmp(material, g_draw.material, sizeof material))) {
            memcpy(g_draw.material, material, sizeof material);
            g_draw.material_set = g_draw.keep_materials;
            glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, diffuse);
            glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
            glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, c);
            glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, shininess);
            glColor4fv(diffuse);
        }
        if (tint)
            mesh_tinted(mesh, tint, bones);
        else
            mesh_geometry(mesh, bones);
    }
}

void model_draw_reflection(const Model *model, Vec3 eye, const ModelBones *bones) {
    if (!model || !model->reflective)
        return;
    const Model *level = model_draw_level(model, eye);
    for (const Model *mesh = level; mesh; mesh = mesh->next_mesh) {
        if (mesh->material != MODEL_MATERIAL_REFLECTION)
            continue;
        const float *c = mesh->color;
        glColor4f(c[0] * g_draw.opacity, c[1] * g_draw.opacity, c[2] * g_draw.opacity, c[3]);
        mesh_geometry(mesh, bones);
    }
}

int model_draw_simplified(const Model *model, Vec3 eye) {
    return model && model_draw_level(model, eye) != model;
}

int model_draw_reflects(const Model *model, Vec3 eye) {
    if (!model || !model->reflective)
        return 0;
    for (const Model *mesh = model_draw_level(model, eye); mesh; mesh = mesh->next_mesh)
        if (mesh->material == MODEL_MATERIAL_REFLECTION)
            return 1;
    return 0;
}

void model_gl_prepare(const Model *model) {
    int compiled = 0;
    for (const Model *level = model; level; level = level->next_lod)
        compiled |= model_compile(level);
    if (compiled)
        g_draw.compiled.push_back(model);   // the owner: its levels go with it
}

int models_gl_purge() {
    int generation = images_generation();
    std::vector<const Model *> &list = g_draw.compiled;
    size_t kept = 0;
    for (const Model *model : list) {
        if (model->generation == 0 || model->generation == generation) {
            list[kept++] = model;
            continue;
        }
        for (const Model *level = model; level; level = level->next_lod)
            model_lists_delete(level);
    }
    list.resize(kept);
    size_t tints_kept = 0;
    // A tint goes with its model, and with its picture: a deleted texture's name may come
    // back for another picture.
    for (TintEntry &t : g_draw.tints) {
        if ((t.owner->generation == 0 || t.owner->generation == generation) &&
            glIsTexture(t.texture))
            g_draw.tints[tints_kept++] = t;
        else
            tint_delete(&t);
    }
    g_draw.tints.resize(tints_kept);
    return models_purge();
}

void models_gl_shutdown() {
    for (const Model *model : g_draw.compiled)
        for (const Model *level = model; level; level = level->next_lod)
            model_lists_delete(level);
    g_draw.compiled.clear();
    for (TintEntry &t : g_draw.tints) tint_delete(&t);
    g_draw.tints.clear();
}

long model_triangles_take() {
    long n = g_draw.triangles;
    g_draw.triangles = 0;
    return n;
}
