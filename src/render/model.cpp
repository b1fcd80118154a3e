// The ".jm" model reader and the model cache. Numbers are text read with the data scanner;
// arrays grow with what the file really holds, so a header that claims millions of
// vertices costs nothing until they are there.
#include "render/model.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "common/common.h"
#include "common/console.h"
#include "files/data.h"
#include "render/image.h"

namespace {

// Each entry is the first mesh of a cached model. Further meshes hang off next_mesh and simpler
// versions off next_lod, so only top-level models are ever matched by name here.
struct ModelCache {
    std::vector<Model *> models;   // first meshes of cached models, owned
};

// Never destroyed: cached models stay reachable until the process ends, also while other
// static objects are torn down.
ModelCache &models_state = *new ModelCache;

// Gives the caller an xmalloc'd copy that it releases with free. An empty vector gives null, so a
// mesh with 0 vertices has null arrays rather than zero-length buffers.
template <typename T>
T *copy_out(const std::vector<T> &v)
{
    if (v.empty())
        return nullptr;
    T *out = static_cast<T *>(xmalloc(v.size() * sizeof(T)));
    memcpy(out, v.data(), v.size() * sizeof(T));
    return out;
}

// Any NaN or infinity rejects the numbers, so a single bad value fails the whole mesh or header
// that holds it.
bool finite_all(const float *v, int n)
{
    for (int i = 0; i < n; i++)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

// The four strongest positive influences of one vertex, normalised.
void weights_keep(const float *weights, int bones, float kept[4], uint8_t index[4],
                  int *warned, const char *name)
{
    // Example with six bones {0.5, 0.1, 0.2, 0.3, 0.4, 0}. The first four positives fill the
    // slots. Bone 4 (0.4) then replaces the smallest slot, bone 1 (0.1), since only a strictly
    // greater weight replaces, and bone 5 is skipped. The sum 1.4 normalises the kept weights to
    // about 0.357, 0.286, 0.143, 0.214. With no positive weight at all, each slot gets 0.25 on
    // bone 0.
    int n = 0;
    for (int i = 0; i < 4; i++) {
        kept[i] = 0;
        index[i] = 0;
    }
    for (int b = 0; b < bones; b++) {
        const float w = weights[b];
        if (!(w > 0))
            continue;
        if (n < 4) {
            kept[n] = w;
            index[n++] = uint8_t(b);
            continue;
        }
        // The flag belongs to the caller and is shared by all vertices of a mesh, so the warning
        // appears at most once per mesh.
        if (!*warned) {
            console_printf("Warning: vertex with more than 4 bone influences in '%.900s'", name);
            *warned = 1;
        }
        int smallest = 0;
        for (int i = 1; i < 4; i++)
            if (kept[i] < kept[smallest])
                smallest = i;
        if (w > kept[smallest]) {
            kept[smallest] = w;
            index[smallest] = uint8_t(b);
        }
    }
    const float sum = kept[0] + kept[1] + kept[2] + kept[3];
    for (int i = 0; i < 4; i++)
        kept[i] = sum > 0 ? kept[i] / sum : 0.25f;
}

// Per-vertex tangents from the triangles' texture-coordinate derivatives, made
// perpendicular to the normal and of unit length.
void tangents_compute(Model *mesh)
{
    // The buffer is zeroed so each vertex can sum the tangents of all the triangles that use it.
    const int V = mesh->vertex_count;
    mesh->tangents = static_cast<float *>(xcalloc(size_t(V) * 3 + 1, sizeof(float)));
    for (int t = 0; t < mesh->triangle_count; t++) {
        const int *tri = mesh->indices + 3 * t;
        const float *p0 = mesh->positions + 3 * tri[0], *p1 = mesh->positions + 3 * tri[1],
                    *p2 = mesh->positions + 3 * tri[2];
        const float *t0 = mesh->uvs + 2 * tri[0], *t1 = mesh->uvs + 2 * tri[1],
                    *t2 = mesh->uvs + 2 * tri[2];
        const float du1 = t1[0] - t0[0], dv1 = t1[1] - t0[1];
        const float du2 = t2[0] - t0[0], dv2 = t2[1] - t0[1];
        // Example: texture coordinates (0,0), (1,0), (0,1) give du1=1, dv1=0, du2=0, dv2=1 and
        // det=1, so the tangent is p1-p0, the direction in which u grows. Triangles whose texture
        // coordinates are collinear or repeated are skipped.
        const float det = du1 * dv2 - du2 * dv1;
        if (std::fabs(det) < 1e-12f)
            continue;
        const float r = 1.0f / det;
        float tangent[3];
        for (int c = 0; c < 3; c++)
            tangent[c] = ((p1[c] - p0[c]) * dv2 - (p2[c] - p0[c]) * dv1) * r;
        if (!finite_all(tangent, 3))
            continue;
        // Contributions are summed without normalising, so a triangle with a larger
        // position-to-texture ratio pulls harder on the direction.
        for (int k = 0; k < 3; k++)
            for (int c = 0; c < 3; c++)
                mesh->tangents[3 * tri[k] + c] += tangent[c];
    }
    for (int v = 0; v < V; v++) {
        float *t = mesh->tangents + 3 * v;
        const float *n = mesh->normals + 3 * v;
        const float nn = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
        // Removes the part along the normal, dividing by nn so the normal need not have unit
        // length. Example: t=(1,1,0), n=(0,2,0) gives nn=4 and d=0.5, so t becomes (1,0,0).
        if (nn > 0) {
            const float d = (t[0] * n[0] + t[1] * n[1] + t[2] * n[2]) / nn;
            for (int c = 0; c < 3; c++)
                t[c] -= d * n[c];
        }
        // A vertex with no usable triangle, or whose tangent lay along the normal, ends with the
        // zero vector.
        const float length = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
        for (int c = 0; c < 3; c++)
            t[c] = length > 1e-12f && std::isfinite(length) ? t[c] / length : 0;
    }
}

// One mesh body after its header; null when it ends early or holds bad numbers.
Model *mesh_read(DataStream *stream, int V, int T, int bones, const char *name)
{
    // Counts are checked before anything is read. The vectors then grow only as numbers actually
    // arrive.
    if (V < 0 || V > MODEL_MAX_VERTICES || T < 0 || T > MODEL_MAX_TRIANGLES)
        return nullptr;
    std::vector<float> positions, normals, uvs, weights;
    std::vector<uint8_t> bone_index;
    std::vector<int> indices;
    // Scratch space for one vertex's raw weights, reused for every vertex; it is empty for a mesh
    // without bones.
    std::vector<float> vertex_weights(static_cast<size_t>(bones));
    int warned = 0;
    // Each vertex is eight numbers (position, normal, u, v), followed by one weight per bone when
    // the mesh has bones.
    for (int i = 0; i < V; i++) {
        float f[8];
        if (data_scan(stream, "%f %f %f %f %f %f %f %f", &f[0], &f[1], &f[2], &f[3], &f[4],
                      &f[5], &f[6], &f[7]) != 8 ||
            !finite_all(f, 8))
            return nullptr;
        positions.insert(positions.end(), f, f + 3);
        normals.insert(normals.end(), f + 3, f + 6);
        uvs.push_back(f[6]);
        // v is stored flipped, so a file value of 0.25 is kept as 0.75. The tangents and the mesh2
        // output both use the flipped value.
        uvs.push_back(1.0f - f[7]);
        if (bones > 0) {
            for (int b = 0; b < bones; b++)
                if (data_scan(stream, "%f", &vertex_weights[size_t(b)]) != 1 ||
                    !std::isfinite(vertex_weights[size_t(b)]))
                    return nullptr;
            float kept[4];
            uint8_t index[4];
            weights_keep(vertex_weights.data(), bones, kept, index, &warned, name);
            weights.insert(weights.end(), kept, kept + 4);
            bone_index.insert(bone_index.end(), index, index + 4);
        }
    }
    // A single index outside 0 .. V-1 fails the whole mesh, so later code may index the vertex
    // arrays without checks.
    for (int i = 0; i < T; i++) {
        int t[3];
        if (data_scan(stream, "%d %d %d", &t[0], &t[1], &t[2]) != 3)
            return nullptr;
        for (int k = 0; k < 3; k++)
            if (t[k] < 0 || t[k] >= V)
                return nullptr;
        indices.insert(indices.end(), t, t + 3);
    }
    // Fields not set below start at zero: the mesh links, lod_size, generation and reflective.
    Model *mesh = static_cast<Model *>(xcalloc(1, sizeof(Model)));
    mesh->vertex_count = V;
    mesh->triangle_count = T;
    mesh->bone_count = bones;
    mesh->positions = copy_out(positions);
    mesh->normals = copy_out(normals);
    mesh->uvs = copy_out(uvs);
    mesh->indices = copy_out(indices);
    if (bones > 0) {
        mesh->bone_weights = copy_out(weights);
        mesh->bone_indices = copy_out(bone_index);
        // The skinned arrays start as copies of the rest pose, so a skinned mesh draws in rest
        // pose until model_skin runs.
        mesh->skinned_positions = copy_out(positions);
        mesh->skinned_normals = copy_out(normals);
    }
    // This must come after positions, normals and the flipped uvs are in place, because it reads
    // all three.
    tangents_compute(mesh);
    mesh->name = name;
    return mesh;
}

// Frees this one mesh only; model_free walks the chains.
void mesh_free(Model *mesh)
{
    free(mesh->positions);
    free(mesh->normals);
    free(mesh->skinned_positions);
    free(mesh->skinned_normals);
    free(mesh->uvs);
    free(mesh->tangents);
    free(mesh->bone_weights);
    free(mesh->bone_indices);
    free(mesh->indices);
    free(mesh);
}

// An exact match is tried first. A match that differs only in letter case then returns the first
// such model with a warning.
Model *cache_find(const char *name)
{
    for (Model *model : models_state.models)
        if (strcmp(model->name, name) == 0)
            return model;
    for (Model *model : models_state.models)
        if (strcasecmp(model->name, name) == 0) {
            console_printf("Warning: case mismatch on '%.900s'", name);
            return model;
        }
    return nullptr;
}

struct LodFile {
    int number;         // lod_size is 2^number
    std::string name;   // data name to load
};

// Simpler versions of an "@" model: data names made of the name without its extension,
// "_lod", a number and the same extension (a trailing ".gz" dropped).
void lods_attach(Model *model, const char *name)
{
    // Example for "@cars/bus.jm": the dot is searched only in the file part, base is "cars/bus"
    // (the "@" skipped), the extension is ".jm" and the prefix is "cars/bus_lod". The data name
    // "cars/bus_lod3.jm.gz" loses its ".gz", reads number 3 with rest ".jm", and becomes
    // "@cars/bus_lod3.jm".
    const char *slash = strrchr(name, '/');
    const char *dot = strrchr(slash ? slash : name, '.');
    const std::string base(name + 1, dot ? size_t(dot - name - 1) : strlen(name + 1));
    const std::string extension = dot ? dot : "";
    const std::string prefix = base + "_lod";
    std::vector<LodFile> lods;
    int count = 0;
    const char *const *names = data_names(&count);
    for (int i = 0; names && i < count; i++) {
        std::string candidate = names[i];
        if (candidate.compare(0, prefix.size(), prefix) != 0)
            continue;
        if (candidate.size() > 3 && candidate.compare(candidate.size() - 3, 3, ".gz") == 0)
            candidate.resize(candidate.size() - 3);
        const char *digits = candidate.c_str() + prefix.size();
        char *rest = nullptr;
        const long number = strtol(digits, &rest, 10);
        // The first character must be a digit, so signs and spaces that strtol would accept are
        // refused. What follows the number must equal the extension exactly, and numbers above 60
        // are refused.
        if (!isdigit(static_cast<unsigned char>(*digits)) || number > 60 || extension != rest)
            continue;
        std::string lod_name = "@" + candidate;
        bool seen = false;
        // The plain and ".gz" forms of one file collapse into a single entry. The MODEL_MAX_LODS
        // cap is applied in data-name order, before sorting.
        for (const LodFile &lod : lods)
            seen = seen || lod.name == lod_name;
        if (!seen && lods.size() < size_t(MODEL_MAX_LODS))
            lods.push_back({int(number), lod_name});
    }
    // Sorted by ascending number; equal numbers keep data-name order.
    std::stable_sort(lods.begin(), lods.end(),
                     [](const LodFile &a, const LodFile &b) { return a.number < b.number; });
    Model *last = model;
    for (const LodFile &lod : lods) {
        // Levels are loaded uncached and get no levels of their own. A level that fails to load is
        // skipped and the chain stays linked. They are freed with their owner through next_lod.
        Model *simpler = model_load(lod.name.c_str());
        if (!simpler)
            continue;
        // lod_size is 2^number; for example, number 3 gives 8.
        simpler->lod_size = std::ldexp(1.0f, lod.number);
        last->next_lod = simpler;
        last = simpler;
    }
}

void pov_block(DataStream *stream, const char *title, int count)
{
    // Opens a tab-indented block and puts the entry count on its own line, as mesh2 expects.
    data_printf(stream, "\t%s {\n\t\t%d\n", title, count);
}

}   // namespace

Model *model_read(DataStream *stream, const char *name)
{
    if (!stream)
        return nullptr;
    // Interned so that every mesh can keep the pointer; a null name becomes "".
    name = intern_string(name ? name : "");
    char j[2];
    int version = 0, bones = 0;
    Model *first = nullptr, *last = nullptr;
    // Without a leading "J" the file is the plain form: "V T" and a single mesh.
    if (data_scan(stream, " %1[J]", j) != 1) {
        int V = 0, T = 0;
        if (data_scan(stream, "%d %d", &V, &T) != 2)
            return nullptr;
        first = mesh_read(stream, V, T, 0, name);
        if (!first)
            return nullptr;
        // The plain form gets this fixed material and a white colour.
        first->material = 32;
        for (float &c : first->color)
            c = 1;
        return first;
    }
    // After "J" comes "M" and version 1 or 2. Version 2 adds a bone count and a word that is read
    // but not kept.
    if (data_scan(stream, "M%d", &version) != 1 || (version != 1 && version != 2))
        return nullptr;
    if (version == 2) {
        char word[1024];
        if (data_scan(stream, "%d %1023s", &bones, word) != 2 || bones < 0 ||
            bones > MODEL_MAX_BONES)
            return nullptr;
    }
    int reflective = 0;
    // Meshes are read until a header or body no longer reads. The end of the file ends the loop,
    // and so does a broken mesh, which drops it and everything after it while earlier meshes stay.
    // Null is returned only when no mesh was read.
    for (;;) {
        float header[5];
        int V = 0, T = 0;
        if (data_scan(stream, "%f %f %f %f %f %d %d", &header[0], &header[1], &header[2],
                      &header[3], &header[4], &V, &T) != 7 ||
            !finite_all(header, 5))
            break;
        Model *mesh = mesh_read(stream, V, T, bones, name);
        if (!mesh)
            break;
        mesh->material = header[0];
        mesh->color[0] = header[2];
        mesh->color[1] = header[3];
        mesh->color[2] = header[4];
        // Example: the header "-1 0.5 1 0 0" gives material -1 and colour (1,0,0,0.5). The header
        // "3 0.5 1 0 0" gives alpha 1, because header[1] counts only for negative materials.
        mesh->color[3] = header[0] < 0 ? header[1] : 1.0f;
        reflective = reflective || header[0] == MODEL_MATERIAL_REFLECTION;
        if (last)
            last->next_mesh = mesh;
        else
            first = mesh;
        last = mesh;
    }
    // Only the first mesh carries the flag, which is set when any mesh uses the reflection
    // material.
    if (first)
        first->reflective = reflective;
    return first;
}

// Reads without caching; the stream is closed whether or not the read succeeds.
Model *model_load(const char *name)
{
    if (!name)
        return nullptr;
    DataStream *stream = data_open(name, "rb");
    if (!stream)
        return nullptr;
    Model *model = model_read(stream, name);
    data_close(stream);
    return model;
}

// Frees every level of detail and every mesh of each level.
void model_free(Model *model)
{
    while (model) {
        Model *next_lod = model->next_lod;
        for (Model *mesh = model; mesh;) {
            Model *next = mesh->next_mesh;
            mesh_free(mesh);
            mesh = next;
        }
        model = next_lod;
    }
}

// Unlike image_get, no "!" is stripped and no links are followed. Levels are attached only for
// names starting with "@".
Model *model_get(const char *name)
{
    if (!name)
        return nullptr;
    if (Model *model = cache_find(name)) {
        // A model first asked for in generation 0 keeps 0 and is never purged. Any other model
        // moves to the current generation.
        if (model->generation != 0)
            model->generation = images_generation();
        return model;
    }
    Model *model = model_load(name);
    if (!model)
        return nullptr;
    model->generation = images_generation();
    if (name[0] == '@')
        lods_attach(model, name);
    models_state.models.push_back(model);
    return model;
}

const char *model_name(const Model *model)
{
    // Unlike image_name, the name is returned without checking that the model is cached.
    return model ? model->name : nullptr;
}

// Uses the picture cache's generation. Example: a model loaded in generation 1 that is not asked
// for again after the change to generation 2 is freed here.
int models_purge()
{
    const int current = images_generation();
    int freed = 0;
    std::vector<Model *> kept;
    for (Model *model : models_state.models) {
        if (model->generation == 0 || model->generation == current) {
            kept.push_back(model);
            continue;
        }
        model_free(model);
        freed++;
    }
    models_state.models.swap(kept);
    return freed;
}

// The generation is left as it is; only images_clear resets it.
void models_clear()
{
    for (Model *model : models_state.models)
        model_free(model);
    models_state.models.clear();
}

const Model *model_choose_lod(const Model *model, float distance, float lod_scale,
                              float lod_bias)
{
    // Example with level sizes 8 and 32, scale 1, bias 0 and distance 10. Since 10 < 8 fails, the
    // walk moves to the size-8 level; since 10 < 32 holds, it stops there. At distance 5 it stays
    // on the full model. A size at or below zero after the bias always moves on.
    while (model && model->next_lod) {
        const float size = model->next_lod->lod_size - lod_bias;
        if (size > 0 && lod_scale * distance < size)
            break;
        model = model->next_lod;
    }
    return model;
}

void model_skin(Model *mesh, int count, const float *centres, const float *translations,
                const float *rotations)
{
    // Only meshes read with bones have weights and skinned arrays.
    if (!mesh || !mesh->bone_weights || !mesh->skinned_positions)
        return;
    // Each rotation's columns and each translation in a register of four lanes: a bone's
    // share of a vertex costs three products and sums for its place and three for its normal.
    typedef float Float4 __attribute__((vector_size(16)));
    for (int v = 0; v < mesh->vertex_count; v++) {
        const float *p = mesh->positions + 3 * v, *n = mesh->normals + 3 * v;
        Float4 out_p = {0, 0, 0, 0}, out_n = {0, 0, 0, 0};
        float sum = 0;
        for (int k = 0; k < 4; k++) {
            const float w = mesh->bone_weights[4 * v + k];
            const int b = mesh->bone_indices[4 * v + k];
            // Empty slots (weight 0) and bones beyond the supplied count add nothing. The sum only
            // decides whether any bone applied.
            if (w == 0 || b >= count)
                continue;
            sum += w;
            const float *c = centres + 3 * b, *t = translations + 3 * b,
                        *R = rotations + 9 * b;
            const Float4 x = {R[0], R[3], R[6], 0}, y = {R[1], R[4], R[7], 0},
                         z = {R[2], R[5], R[8], 0}, moved = {t[0], t[1], t[2], 0};
            // Computes R·(p − c) + t with R read row by row. Example: identity R, c=(1,0,0),
            // t=(1,2,3) and p=(2,0,0) at weight 1 give (2,2,3). Normals are rotated but not
            // renormalised.
            out_p += w * (x * (p[0] - c[0]) + y * (p[1] - c[1]) + z * (p[2] - c[2]) + moved);
            out_n += w * (x * n[0] + y * n[1] + z * n[2]);
        }
        // A vertex no supplied bone moves stays where it is, as the programs leave it.
        if (sum == 0) {
            memcpy(mesh->skinned_positions + 3 * v, p, 3 * sizeof(float));
            memcpy(mesh->skinned_normals + 3 * v, n, 3 * sizeof(float));
            continue;
        }
        // Only the first three lanes are copied; the fourth is always zero.
        memcpy(mesh->skinned_positions + 3 * v, &out_p, 3 * sizeof(float));
        memcpy(mesh->skinned_normals + 3 * v, &out_n, 3 * sizeof(float));
    }
}

int model_write_pov(const Model *model, DataStream *stream)
{
    if (!model || !stream)
        return 0;
    // Writes each mesh of this level's mesh chain as one mesh2 block; other levels are not
    // written.
    for (const Model *mesh = model; mesh; mesh = mesh->next_mesh) {
        const int V = mesh->vertex_count, T = mesh->triangle_count;
        data_printf(stream, "mesh2 {\n");
        pov_block(stream, "vertex_vectors", V);
        // A comma follows every entry except the last; a count of 0 writes an empty list.
        for (int i = 0; i < V; i++)
            data_printf(stream, "\t\t<%f,%f,%f>%s\n", mesh->positions[3 * i],
                        mesh->positions[3 * i + 1], mesh->positions[3 * i + 2],
                        i + 1 < V ? "," : "");
        data_printf(stream, "\t}\n");
        pov_block(stream, "normal_vectors", V);
        for (int i = 0; i < V; i++)
            data_printf(stream, "\t\t<%f,%f,%f>%s\n", mesh->normals[3 * i],
                        mesh->normals[3 * i + 1], mesh->normals[3 * i + 2],
                        i + 1 < V ? "," : "");
        data_printf(stream, "\t}\n");
        pov_block(stream, "uv_vectors", V);
        for (int i = 0; i < V; i++)
            data_printf(stream, "\t\t<%f,%f>%s\n", mesh->uvs[2 * i], mesh->uvs[2 * i + 1],
                        i + 1 < V ? "," : "");
        data_printf(stream, "\t}\n");
        pov_block(stream, "face_indices", T);
        for (int i = 0; i < T; i++)
            data_printf(stream, "\t\t<%d,%d,%d>%s\n", mesh->indices[3 * i],
                        mesh->indices[3 * i + 1], mesh->indices[3 * i + 2],
                        i + 1 < T ? "," : "");
        data_printf(stream, "\t}\n}\n");
    }
    // Write errors of the stream are not checked here, so the result is 1 whenever both arguments
    // are non-null.
    return 1;
}
