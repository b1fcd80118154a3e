// Models on screen: display lists per mesh, compiled once, materials set around them, skinned
// meshes posed by the programs from the bones over their lists or skinned on the CPU, and
// the registry of compiled models that lets a track change delete the lists of the models
// it frees; and the batch that draws far models together, placed on the CPU.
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
#include "render/shaders.h"

namespace {

// A simpler level's mesh coloured from one picture.
struct TintEntry {
    const Model *owner;              // the cached model whose level holds the mesh
    const Model *mesh;
    unsigned texture;
    unsigned list;                   // rigid meshes: the geometry with its colours
    uint8_t *colours;                // T x 4, one colour a triangle (skinned meshes draw
                                     // from it each time)
    // The mesh with a vertex for each vertex and colour its triangles give it (for the batch
    // of far objects, which draws with indices and a colour a vertex).
    int split_count;                 // vertices
    int *split_from;                 // the mesh's vertex each one is
    uint8_t *split_colours;          // 4 bytes each
    int *split_indices;              // T x 3
};

// One mesh waiting in the batch of far objects.
struct BatchEntry {
    const Model *mesh;
    const ModelBones *bones;         // skinned meshes: posed by these (in the world)
    float matrix[12];                // rigid meshes: rotation (columns) and translation
    int placed;                      // the matrix applies
    unsigned texture;                // the picture; 0 with colours
    // With colours (tinted): the mesh split where they differ.
    const uint8_t *colours;          // a colour a vertex, or null
    const int *from;                 // the mesh's vertex of each
    const int *indices;              // T x 3 into them
    int vertex_count;                // of the mesh, or split
    int rank;                        // runs are drawn lowest rank first
    int flags;                       // MODEL_BATCH_* (alpha test, back faces culled)
    float window[4];                 // picture coordinates scaled (s, t), then offset (s, t)
};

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
    float haze = 1.0f;               // the batch's fog factor, 1 for none
    float haze_colour[3] = {0, 0, 0};  // the fog's colour, whose share it adds
    int keep_materials = 0;          // skip setting a material equal to the last one set
    int material_set = 0;            // the last material below is what GL holds
    float material[9];               // its alpha, specular colour (4) and shininess
    std::vector<TintEntry> tints;    // prepared simpler meshes with their colours
    unsigned tint = 0;               // picture whose tints model_draw uses; 0 none
    int tint_gl = 0;                 // GL is set for tints: no texture, colour material
    std::vector<BatchEntry> batch;   // meshes of far objects waiting to be drawn together
    std::vector<int> batch_order;    // their drawing order
    long batch_capacity = 0;         // triangles the arrays below hold
    long batch_triangles = 0;        // taken by the entries
    // Room for 3 vertices a triangle (no mesh the batch takes has more).
    std::vector<float> batch_positions, batch_normals, batch_uvs;
    std::vector<uint8_t> batch_colours;                             // 4 bytes a vertex
    std::vector<unsigned> batch_indices;                            // 3 a triangle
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

const TintEntry *tint_find(const Model *mesh, unsigned texture) {
    for (const TintEntry &t : g_draw.tints)
        if (t.mesh == mesh && t.texture == texture)
            return &t;
    return nullptr;
}

// Texturing off and the material's ambient and diffuse following the vertex colours, or
// back. Either change leaves GL's material unknown to the skipping of equal materials.
void tint_gl(int on) {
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

// Splits the mesh's vertices where its triangles' colours differ round them.
void tint_split(const Model *mesh, TintEntry *t) {
    const int corners = 3 * mesh->triangle_count;
    t->split_from = static_cast<int *>(xmalloc(size_t(corners) * sizeof(int)));
    t->split_colours = static_cast<uint8_t *>(xmalloc(size_t(corners) * 4));
    t->split_indices = static_cast<int *>(xmalloc(size_t(corners) * sizeof(int)));
    // The split vertices of each mesh vertex, chained: the first, then next of each.
    std::vector<int> first(size_t(mesh->vertex_count), -1), next(size_t(corners), -1);
    int count = 0;
    for (int i = 0; i < corners; i++) {
        const int v = mesh->indices[i];
        const uint8_t *c = t->colours + 4 * (i / 3);
        int k = first[size_t(v)];
        while (k >= 0 && memcmp(t->split_colours + 4 * k, c, 4))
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

const Model *lod_of(const Model *model, Vec3 eye) {
    return model_choose_lod(model, vec_length(eye), g_draw.lod_scale, g_draw.lod_bias);
}

// Batch entries draw in runs of one rank, flags, picture (the tinted ones, untextured,
// before any) and material.
int batch_before(const BatchEntry &a, const BatchEntry &b) {
    if (a.rank != b.rank)
        return a.rank < b.rank;
    if (a.flags != b.flags)
        return a.flags < b.flags;
    if (a.texture != b.texture)
        return a.texture < b.texture;
    if ((a.colours != nullptr) != (b.colours != nullptr))
        return a.colours != nullptr;
    if (a.mesh->material != b.mesh->material)
        return a.mesh->material < b.mesh->material;
    return memcmp(a.mesh->color, b.mesh->color, sizeof a.mesh->color) < 0;
}

int batch_same_run(const BatchEntry &a, const BatchEntry &b) {
    return a.rank == b.rank && a.flags == b.flags && a.texture == b.texture &&
           (a.colours != nullptr) == (b.colours != nullptr) &&
           a.mesh->material == b.mesh->material &&
           !memcmp(a.mesh->color, b.mesh->color, sizeof a.mesh->color);
}

// Copies one entry's vertices into the arrays from vertex first on, placed or posed, and its
// triangles' indices from index at on.
void batch_fill(const BatchEntry &e, long first, long at) {
    const Model *mesh = e.mesh;
    const float *positions = mesh->positions, *normals = mesh->normals;
    if (e.bones && e.bones->count > 0 && mesh->bone_count > 0 && mesh->skinned_positions) {
        model_skin(const_cast<Model *>(mesh), e.bones->count, e.bones->centres,
                   e.bones->translations, e.bones->rotations);
        positions = mesh->skinned_positions;
        normals = mesh->skinned_normals;
    }
    static const float IDENTITY[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    // The matrix in locals and the arrays apart, so the loop keeps them in registers.
    float m[12];
    memcpy(m, e.placed ? e.matrix : IDENTITY, sizeof m);
    float *__restrict pos = g_draw.batch_positions.data() + 3 * first;
    float *__restrict nor = g_draw.batch_normals.data() + 3 * first;
    float *__restrict uv = g_draw.batch_uvs.data() + 2 * first;
    uint8_t *col = g_draw.batch_colours.data() + 4 * first;
    const int *from = e.from;
    for (int k = 0; k < e.vertex_count; k++) {
        const int v = from ? from[k] : k;
        const float *p = positions + 3 * v, *n = normals + 3 * v;
        const float px = p[0], py = p[1], pz = p[2], nx = n[0], ny = n[1], nz = n[2];
        for (int r = 0; r < 3; r++) {
            pos[3 * k + r] = m[r] * px + m[3 + r] * py + m[6 + r] * pz + m[9 + r];
            nor[3 * k + r] = m[r] * nx + m[3 + r] * ny + m[6 + r] * nz;
        }
    }
    // Coloured runs draw without picture coordinates, pictured ones without colours.
    if (e.colours) {
        memcpy(col, e.colours, 4 * size_t(e.vertex_count));
    } else {
        for (int k = 0; k < e.vertex_count; k++) {
            const int v = from ? from[k] : k;
            uv[2 * k] = mesh->uvs[2 * v] * e.window[0] + e.window[2];
            uv[2 * k + 1] = mesh->uvs[2 * v + 1] * e.window[1] + e.window[3];
        }
    }
    const int *indices = e.indices ? e.indices : mesh->indices;
    unsigned *out = g_draw.batch_indices.data() + at;
    for (int i = 0; i < 3 * mesh->triangle_count; i++) out[i] = unsigned(first + indices[i]);
}

// The material of a run (lit meshes only: the batch takes no other).
void batch_material(const Model *mesh) {
    const float diffuse[4] = {1, 1, 1, 1};
    const float c[4] = {mesh->color[0], mesh->color[1], mesh->color[2], 1};
    float shininess = mesh->material > 0.125f ? mesh->material : 0.125f;
    if (shininess > 128) shininess = 128;
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, diffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, c);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, shininess);
    glColor4fv(diffuse);
}

// Draws the indices at .. at + count, which name vertices first .. last.
void batch_run_draw(long at, long count, long first, long last, int coloured) {
    const unsigned *indices = g_draw.batch_indices.data() + at;
    if (!g_draw.vertex_arrays) {
        glBegin(GL_TRIANGLES);
        for (long i = 0; i < count; i++) {
            const unsigned v = indices[i];
            if (coloured)
                glColor4ubv(g_draw.batch_colours.data() + 4 * v);
            else
                glTexCoord2fv(g_draw.batch_uvs.data() + 2 * v);
            glNormal3fv(g_draw.batch_normals.data() + 3 * v);
            glVertex3fv(g_draw.batch_positions.data() + 3 * v);
        }
        glEnd();
        return;
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, g_draw.batch_positions.data());
    glNormalPointer(GL_FLOAT, 0, g_draw.batch_normals.data());
    if (coloured) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, g_draw.batch_colours.data());
    } else {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 0, g_draw.batch_uvs.data());
    }
    glDrawRangeElements(GL_TRIANGLES, GLuint(first), GLuint(last), GLsizei(count), GL_UNSIGNED_INT,
                        indices);
    glDisableClientState(coloured ? GL_COLOR_ARRAY : GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

// The light scaled by the batch's fog factor while it draws (scale 1 puts it back): the
// fog colour's share comes after the picture, as the texture environment's constant (with
// the picture) or the material's emission (the coloured runs).
void haze_lights(float scale, float *saved) {
    const GLenum params[3] = {GL_DIFFUSE, GL_SPECULAR, GL_AMBIENT};
    for (int i = 0; i < 3; i++) {
        if (scale < 1) {
            glGetLightfv(GL_LIGHT0, params[i], saved + 4 * i);
            const float *c = saved + 4 * i;
            const float scaled[4] = {c[0] * scale, c[1] * scale, c[2] * scale, c[3]};
            glLightfv(GL_LIGHT0, params[i], scaled);
        } else {
            glLightfv(GL_LIGHT0, params[i], saved + 4 * i);
        }
    }
    if (scale < 1) {
        glGetFloatv(GL_LIGHT_MODEL_AMBIENT, saved + 12);
        const float *c = saved + 12;
        const float scaled[4] = {c[0] * scale, c[1] * scale, c[2] * scale, c[3]};
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, scaled);
    } else {
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, saved + 12);
    }
}

// The fog colour's share added after the picture: the coloured runs have none, and take it
// as emission; pictured runs add it in the texture environment.
void haze_run(int coloured) {
    const float k = 1 - g_draw.haze;
    const float added[4] = {g_draw.haze_colour[0] * k, g_draw.haze_colour[1] * k,
                            g_draw.haze_colour[2] * k, 0};
    static const float none[4] = {0, 0, 0, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, coloured ? added : none);
    if (coloured)
        return;
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE_ADD_ATI);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_CONSTANT);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB, GL_PRIMARY_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, GL_PRIMARY_COLOR);
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, added);
}

}  // namespace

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
        tint_gl(0);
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
        double mean[3] = {0, 0, 0};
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
                    count++;
                }
        }
        uint8_t *out = rgba + 4 * size_t(tri);
        if (count) {
            for (int c = 0; c < 3; c++) out[c] = uint8_t(std::lround(mean[c] / count));
        } else {
            // Too small to hold a texel's centre: the texel under its middle.
            const uint8_t *p = texel(int((x[0] + x[1] + x[2]) / 3), int((y[0] + y[1] + y[2]) / 3));
            for (int c = 0; c < 3; c++) out[c] = p[c];
        }
        out[3] = 255;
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
                tint_find(mesh, texture))
                continue;
            if (pixels.empty())
                pixels = texture_read(texture, &width, &height);
            if (pixels.empty())
                return;
            TintEntry t = {model, mesh, texture, 0,
                           static_cast<uint8_t *>(xmalloc(size_t(mesh->triangle_count) * 4)),
                           0, nullptr, nullptr, nullptr};
            model_tint_colours(mesh, pixels.data(), width, height, 4, t.colours);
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
    const Model *level = lod_of(model, eye);
    static const float WHITE[4] = {1, 1, 1, 1}, BLACK[4] = {0, 0, 0, 1};
    // Tints are drawn by the fixed pipeline: a program would read the picture instead.
    const int tinting = g_draw.tint && level != model && g_draw.opacity >= 1 &&
                        (!g_draw.shaders || shader_current() == SHADER_FIXED);
    for (const Model *mesh = level; mesh; mesh = mesh->next_mesh) {
        if (mesh->material == MODEL_MATERIAL_REFLECTION)
            continue;
        const TintEntry *tint = tinting ? tint_find(mesh, g_draw.tint) : nullptr;
        tint_gl(tint != nullptr);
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
    const Model *level = lod_of(model, eye);
    for (const Model *mesh = level; mesh; mesh = mesh->next_mesh) {
        if (mesh->material != MODEL_MATERIAL_REFLECTION)
            continue;
        const float *c = mesh->color;
        glColor4f(c[0] * g_draw.opacity, c[1] * g_draw.opacity, c[2] * g_draw.opacity, c[3]);
        mesh_geometry(mesh, bones);
    }
}

int model_draw_simplified(const Model *model, Vec3 eye) {
    return model && lod_of(model, eye) != model;
}

int model_draw_reflects(const Model *model, Vec3 eye) {
    if (!model || !model->reflective)
        return 0;
    for (const Model *mesh = lod_of(model, eye); mesh; mesh = mesh->next_mesh)
        if (mesh->material == MODEL_MATERIAL_REFLECTION)
            return 1;
    return 0;
}

void model_batch_reserve(long triangles) {
    if (triangles <= g_draw.batch_capacity)
        return;
    const size_t vertices = 3 * size_t(triangles);
    g_draw.batch_positions.resize(3 * vertices);
    g_draw.batch_normals.resize(3 * vertices);
    g_draw.batch_uvs.resize(2 * vertices);
    g_draw.batch_colours.resize(4 * vertices);
    g_draw.batch_indices.resize(vertices);
    // Every mesh added holds a triangle at least.
    g_draw.batch.reserve(size_t(triangles));
    g_draw.batch_order.reserve(size_t(triangles));
    g_draw.batch_capacity = triangles;
}

long model_batch_triangles(const Model *model, Vec3 eye) {
    if (!model)
        return 0;
    const Model *level = lod_of(model, eye);
    if (level == model)
        return -1;
    long triangles = 0;
    for (const Model *mesh = level; mesh; mesh = mesh->next_mesh) {
        if (mesh->material == MODEL_MATERIAL_SELF_LIT)
            return -1;
        // A mesh's vertices are placed in a space three per triangle of the batch holds.
        if (mesh->material != MODEL_MATERIAL_REFLECTION && mesh->triangle_count > 0 &&
            mesh->vertex_count > 3 * mesh->triangle_count)
            return -1;
        if (mesh->material != MODEL_MATERIAL_REFLECTION && mesh->triangle_count > 0)
            triangles += mesh->triangle_count;
    }
    return triangles;
}

void model_batch_set_haze(float factor, const float colour[3]) {
    // Adding a constant after the picture needs the texture environment's modulate-add.
    const GlCaps *caps = gl_caps();
    const int can = caps && caps->extensions &&
                    gl_extension_listed(caps->extensions, "GL_ATI_texture_env_combine3");
    g_draw.haze = can && factor < 1 ? factor : 1;
    for (int i = 0; i < 3; i++) g_draw.haze_colour[i] = colour[i];
}

int model_batch_room(long triangles) {
    return g_draw.batch_triangles + triangles <= g_draw.batch_capacity;
}

void model_batch_add(const Model *model, Vec3 eye, const float *matrix, const ModelBones *bones,
                     unsigned texture, int rank, int flags, const float *window) {
    const long triangles = model_batch_triangles(model, eye);
    if (triangles <= 0 || !model_batch_room(triangles))
        return;
    const Model *level = lod_of(model, eye);
    for (const Model *mesh = level; mesh; mesh = mesh->next_mesh) {
        if (mesh->material == MODEL_MATERIAL_REFLECTION || mesh->triangle_count <= 0)
            continue;
        BatchEntry e = {mesh, bones, {}, matrix != nullptr, texture, nullptr, nullptr, nullptr,
                        mesh->vertex_count, rank, flags, {1, 1, 0, 0}};
        if (window)
            for (int i = 0; i < 4; i++) e.window[i] = window[i];
        if (matrix) {
            const int from[12] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14};
            for (int i = 0; i < 12; i++) e.matrix[i] = matrix[from[i]];
        }
        if (const TintEntry *tint = texture ? tint_find(mesh, texture) : nullptr) {
            e.texture = 0;
            e.colours = tint->split_colours;
            e.from = tint->split_from;
            e.indices = tint->split_indices;
            e.vertex_count = tint->split_count;
        }
        g_draw.batch.push_back(e);
        g_draw.batch_triangles += mesh->triangle_count;
    }
}

void model_batch_draw() {
    const int hazed = g_draw.haze < 1;
    const int culled = glIsEnabled(GL_CULL_FACE);
    float saved[16];
    if (hazed) {
        haze_lights(g_draw.haze, saved);
        glDisable(GL_FOG);
    }
    std::vector<BatchEntry> &batch = g_draw.batch;
    std::vector<int> &order = g_draw.batch_order;
    order.clear();
    for (size_t i = 0; i < batch.size(); i++) order.push_back(int(i));
    // Insertion sort: stable, and the entries come mostly in order, part by part.
    for (size_t i = 1; i < order.size(); i++) {
        const int k = order[i];
        size_t j = i;
        for (; j > 0 && batch_before(batch[k], batch[order[j - 1]]); j--) order[j] = order[j - 1];
        order[j] = k;
    }
    long vertex = 0, index = 0;
    for (size_t i = 0; i < order.size();) {
        const BatchEntry &head = batch[order[i]];
        const long first = vertex, at = index;
        size_t j = i;
        for (; j < order.size() && batch_same_run(batch[order[j]], head); j++) {
            const BatchEntry &e = batch[order[j]];
            batch_fill(e, vertex, index);
            vertex += e.vertex_count;
            index += 3 * e.mesh->triangle_count;
        }
        const int coloured = head.colours != nullptr;
        tint_gl(coloured);
        if (hazed)
            haze_run(coloured);
        if (!coloured)
            gl_state_bind_texture(0, head.texture);
        batch_material(head.mesh);
        if (head.flags & MODEL_BATCH_CUT_OUT)
            glEnable(GL_ALPHA_TEST);
        else
            glDisable(GL_ALPHA_TEST);
        gl_state_cull(head.flags & MODEL_BATCH_CULL);
        batch_run_draw(at, index - at, first, vertex - 1, coloured);
        g_draw.triangles += (index - at) / 3;
        i = j;
    }
    tint_gl(0);
    if (hazed) {
        static const float none[4] = {0, 0, 0, 1}, zero[4] = {0, 0, 0, 0};
        glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, none);
        // The environment's defaults where they differ.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PREVIOUS);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB, GL_CONSTANT);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, GL_SRC_ALPHA);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, GL_PREVIOUS);
        glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, zero);
        haze_lights(1, saved);
        glEnable(GL_FOG);
        g_draw.haze = 1;
    }
    glEnable(GL_ALPHA_TEST);
    gl_state_cull(culled);
    g_draw.material_set = 0;
    batch.clear();
    g_draw.batch_triangles = 0;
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
