// The batch of far models: the meshes of the simpler levels the distances choose, placed and
// posed on the CPU into shared arrays and drawn one run per picture, flags and material, lit
// at the vertices by the fixed pipeline, with one fog factor for all when they stand in one
// band of the fog.
#include <GL/gl.h>
#include <GL/glext.h>
#include <cstring>
#include <vector>

#include "render/gl_caps.h"
#include "render/gl_state.h"
#include "render/model.h"
#include "render/model_draw.h"
#include "render/model_draw_local.h"

namespace {

// Four floats in one register where the target has them (a GCC and Clang vector).
typedef float Float4 __attribute__((vector_size(16)));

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

struct BatchState {
    std::vector<BatchEntry> entries;   // meshes of far objects waiting to be drawn together
    std::vector<int> order;            // their drawing order
    long capacity = 0;                 // triangles the arrays below hold
    long triangles = 0;                // taken by the entries
    // Room for 3 vertices a triangle (no mesh the batch takes has more).
    std::vector<float> positions, normals, uvs;
    std::vector<uint8_t> colours;      // 4 bytes a vertex
    std::vector<unsigned> indices;     // 3 a triangle
    float haze = 1.0f;                 // the fog factor, 1 for none
    float haze_colour[3] = {0, 0, 0};  // the fog's colour, whose share it adds
};

BatchState g_batch;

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
    // The matrix's columns each in one register: a vertex costs three products and sums
    // of four lanes for its place and three for its normal.
    const float *m = e.placed ? e.matrix : IDENTITY;
    Float4 column[4];
    for (int c = 0; c < 4; c++) column[c] = Float4{m[3 * c], m[3 * c + 1], m[3 * c + 2], 0};
    float *__restrict pos = g_batch.positions.data() + 3 * first;
    float *__restrict nor = g_batch.normals.data() + 3 * first;
    float *__restrict uv = g_batch.uvs.data() + 2 * first;
    uint8_t *col = g_batch.colours.data() + 4 * first;
    const int *from = e.from;
    for (int k = 0; k < e.vertex_count; k++) {
        const int v = from ? from[k] : k;
        const float *p = positions + 3 * v, *n = normals + 3 * v;
        const Float4 placed = column[0] * p[0] + column[1] * p[1] + column[2] * p[2] + column[3];
        const Float4 turned = column[0] * n[0] + column[1] * n[1] + column[2] * n[2];
        memcpy(pos + 3 * k, &placed, 3 * sizeof(float));
        memcpy(nor + 3 * k, &turned, 3 * sizeof(float));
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
    unsigned *out = g_batch.indices.data() + at;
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
    const unsigned *indices = g_batch.indices.data() + at;
    if (!model_draw_vertex_arrays()) {
        glBegin(GL_TRIANGLES);
        for (long i = 0; i < count; i++) {
            const unsigned v = indices[i];
            if (coloured)
                glColor4ubv(g_batch.colours.data() + 4 * v);
            else
                glTexCoord2fv(g_batch.uvs.data() + 2 * v);
            glNormal3fv(g_batch.normals.data() + 3 * v);
            glVertex3fv(g_batch.positions.data() + 3 * v);
        }
        glEnd();
        return;
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, g_batch.positions.data());
    glNormalPointer(GL_FLOAT, 0, g_batch.normals.data());
    if (coloured) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, g_batch.colours.data());
    } else {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 0, g_batch.uvs.data());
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
    const float k = 1 - g_batch.haze;
    const float added[4] = {g_batch.haze_colour[0] * k, g_batch.haze_colour[1] * k,
                            g_batch.haze_colour[2] * k, 0};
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

void model_batch_reserve(long triangles) {
    if (triangles <= g_batch.capacity)
        return;
    const size_t vertices = 3 * size_t(triangles);
    g_batch.positions.resize(3 * vertices);
    g_batch.normals.resize(3 * vertices);
    g_batch.uvs.resize(2 * vertices);
    g_batch.colours.resize(4 * vertices);
    g_batch.indices.resize(vertices);
    // Every mesh added holds a triangle at least.
    g_batch.entries.reserve(size_t(triangles));
    g_batch.order.reserve(size_t(triangles));
    g_batch.capacity = triangles;
}

long model_batch_triangles(const Model *model, Vec3 eye) {
    if (!model)
        return 0;
    const Model *level = model_draw_level(model, eye);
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
    g_batch.haze = can && factor < 1 ? factor : 1;
    for (int i = 0; i < 3; i++) g_batch.haze_colour[i] = colour[i];
}

int model_batch_room(long triangles) {
    return g_batch.triangles + triangles <= g_batch.capacity;
}

void model_batch_add(const Model *model, Vec3 eye, const float *matrix, const ModelBones *bones,
                     unsigned texture, int rank, int flags, const float *window) {
    const long triangles = model_batch_triangles(model, eye);
    if (triangles <= 0 || !model_batch_room(triangles))
        return;
    const Model *level = model_draw_level(model, eye);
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
        if (const TintEntry *tint = texture ? model_tint_find(mesh, texture) : nullptr) {
            // Opaque colours: no alpha test.
            e.flags &= ~MODEL_BATCH_CUT_OUT;
            e.texture = 0;
            e.colours = tint->split_colours;
            e.from = tint->split_from;
            e.indices = tint->split_indices;
            e.vertex_count = tint->split_count;
        }
        g_batch.entries.push_back(e);
        g_batch.triangles += mesh->triangle_count;
    }
}

void model_batch_draw() {
    const int hazed = g_batch.haze < 1;
    const int culled = glIsEnabled(GL_CULL_FACE);
    float saved[16];
    if (hazed) {
        haze_lights(g_batch.haze, saved);
        glDisable(GL_FOG);
    }
    std::vector<BatchEntry> &batch = g_batch.entries;
    std::vector<int> &order = g_batch.order;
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
        model_tint_gl(coloured);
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
        model_draw_count((index - at) / 3);
        i = j;
    }
    model_tint_gl(0);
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
        g_batch.haze = 1;
    }
    glEnable(GL_ALPHA_TEST);
    gl_state_cull(culled);
    model_draw_forget_material();
    batch.clear();
    g_batch.triangles = 0;
}
