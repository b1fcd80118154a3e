// The track's objects on screen: statues in their lit and reflection passes (distance
// culling, facing the viewer, levels of detail) and the billboards as quads facing the
// viewer, blended back to front.
#include "render/scene_local.h"

#include <GL/gl.h>
#include <cmath>

#include "render/gl_state.h"
#include "render/model.h"
#include "render/model_draw.h"
#include "render/shaders.h"
#include "render/texture.h"
#include "track/billboards.h"
#include "track/statues.h"
#include "track/track.h"

namespace {

// The eye in a statue's own frame (its axes are the matrix's first three columns).
Vec3 eye_local(const float m[16], Vec3 eye) {
    Vec3 d = eye - vec3(m[12], m[13], m[14]);
    return vec3(m[0] * d.x + m[1] * d.y + m[2] * d.z, m[4] * d.x + m[5] * d.y + m[6] * d.z,
                m[8] * d.x + m[9] * d.y + m[10] * d.z);
}

int program_for(const Statue *s) {
    if (s->normal_map && s->spec_map)
        return SHADER_NORM_SPEC_LIT;
    return s->normal_map ? SHADER_NORM_LIT : SHADER_LIT;
}

// The statues to draw this frame: placement and whether each one is drawn at all.
int statue_placed(const Statue *s, int index, Vec3 eye, const SceneCull *cull, float m[16]) {
    if (!s->model)
        return 0;
    // A statue added since the last measure (the editor) is never left out.
    if (cull && index < scene.statue_count &&
        !scene_cull_sphere(cull, s->pos, scene.statue_radius[index]))
        return 0;
    float distance = vec_length(eye - s->pos);
    if (!statue_visible(distance, scene.config.ground_detail))
        return 0;
    int facing = statue_faces_viewer(s, distance, scene.config.lod_scale, scene.config.lod_bias);
    statue_matrix(s, eye, facing, m);
    return 1;
}

// One quad of a billboard: s0 .. s1 across, t0 .. t1 down the picture (t = 0 is its top);
// place maps the picture's texture coordinates into the atlas (null: its own texture).
void billboard_quad(Vec3 p, Vec3 r, Vec3 u, float s0, float s1, float t0, float t1,
                    const AtlasPlace *place) {
    const float a0 = 2 * s0 - 1, a1 = 2 * s1 - 1, b0 = 1 - 2 * t1, b1 = 1 - 2 * t0;
    float ts0 = s0, ts1 = s1, tt0 = t0, tt1 = t1;
    if (place) {
        ts0 = place->s0 + s0 * place->ss, ts1 = place->s0 + s1 * place->ss;
        tt0 = place->t0 + t0 * place->st, tt1 = place->t0 + t1 * place->st;
    }
    glTexCoord2f(ts0, tt1);
    glVertex3f(p.x + r.x * a0 + u.x * b0, p.y + r.y * a0 + u.y * b0, p.z + r.z * a0 + u.z * b0);
    glTexCoord2f(ts1, tt1);
    glVertex3f(p.x + r.x * a1 + u.x * b0, p.y + r.y * a1 + u.y * b0, p.z + r.z * a1 + u.z * b0);
    glTexCoord2f(ts1, tt0);
    glVertex3f(p.x + r.x * a1 + u.x * b1, p.y + r.y * a1 + u.y * b1, p.z + r.z * a1 + u.z * b1);
    glTexCoord2f(ts0, tt0);
    glVertex3f(p.x + r.x * a0 + u.x * b1, p.y + r.y * a0 + u.y * b1, p.z + r.z * a0 + u.z * b1);
}

}  // namespace

void scene_cull_make(const SceneView *view, SceneCull *cull) {
    double half_w, half_h;
    scene_half_extents(view, &half_w, &half_h);
    cull->pos = view->pos;
    cull->x = view->x;
    cull->y = view->y;
    cull->z = view->z;
    cull->half_w = float(half_w);
    cull->half_h = float(half_h);
    cull->norm_w = float(std::sqrt(1 + half_w * half_w));
    cull->norm_h = float(std::sqrt(1 + half_h * half_h));
}

int scene_cull_sphere(const SceneCull *cull, Vec3 centre, float radius) {
    Vec3 d = centre - cull->pos;
    float ahead = -vec_dot(d, cull->z), across = vec_dot(d, cull->x), up = vec_dot(d, cull->y);
    // Written so that NaN fails every test.
    return ahead >= -radius && std::fabs(across) - cull->half_w * ahead <= radius * cull->norm_w &&
           std::fabs(up) - cull->half_h * ahead <= radius * cull->norm_h;
}

int statue_visible(float distance, double ground_detail) {
    if (ground_detail > 10)
        return 1;
    return distance <= 20.0 * ground_detail * ground_detail;
}

int statue_faces_viewer(const Statue *statue, float distance, float lod_scale, float lod_bias) {
    return statue->face_size > 0 && lod_scale * distance > std::fabs(statue->face_size - lod_bias);
}

void statue_matrix(const Statue *statue, Vec3 eye, int facing, float out[16]) {
    Vec3 right = vec3(statue->orient.m[0][0], statue->orient.m[0][1], statue->orient.m[0][2]);
    Vec3 up = vec3(statue->orient.m[1][0], statue->orient.m[1][1], statue->orient.m[1][2]);
    Vec3 back = vec3(statue->orient.m[2][0], statue->orient.m[2][1], statue->orient.m[2][2]);
    if (facing) {
        // Its back (+z) turns towards the eye about the vertical.
        float dx = eye.x - statue->pos.x, dz = eye.z - statue->pos.z;
        float h = std::sqrt(dx * dx + dz * dz);
        if (h > 1e-6f) {
            back = vec3(dx / h, 0, dz / h);
            up = vec3(0, 1, 0);
            right = vec3(back.z, 0, -back.x);
        }
    }
    const float m[16] = {right.x, right.y, right.z, 0, up.x, up.y, up.z, 0,
                         back.x, back.y, back.z, 0, statue->pos.x, statue->pos.y, statue->pos.z, 1};
    for (int i = 0; i < 16; i++)
        out[i] = m[i];
}

// The farthest vertex of every mesh and simpler version of a model from its origin.
static float model_radius(const Model *model) {
    float r2 = 0;
    for (const Model *lod = model; lod; lod = lod->next_lod)
        for (const Model *mesh = lod; mesh; mesh = mesh->next_mesh)
            for (int i = 0; i < mesh->vertex_count; i++) {
                const float *p = mesh->positions + 3 * i;
                float d = p[0] * p[0] + p[1] * p[1] + p[2] * p[2];
                r2 = d > r2 ? d : r2;
            }
    return std::sqrt(r2);
}

void statues_measure(const Track *track) {
    free(scene.statue_radius);
    scene.statue_radius = nullptr;
    scene.statue_count = 0;
    if (!track || track->statues.count == 0)
        return;
    const Array *list = &track->statues;
    scene.statue_radius = static_cast<float *>(xmalloc(sizeof(float) * size_t(list->count)));
    scene.statue_count = list->count;
    for (int i = 0; i < list->count; i++) {
        const Statue *s = array_get<Statue>(list, i);
        scene.statue_radius[i] = s->model ? model_radius(s->model) : 0;
    }
}

void statues_draw(const Track *track, Vec3 eye, const SceneCull *cull) {
    const Array *list = &track->statues;
    if (list->count == 0)
        return;
    int shaders = scene.config.shaders && shaders_enabled();
    // Lit pass.
    glEnable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    gl_state_blend(BLEND_ALPHA);
    gl_state_depth(1, 1);
    gl_state_cull(1);
    float m[16];
    int reflective = 0;
    for (int i = 0; i < list->count; i++) {
        const Statue *s = array_get<Statue>(list, i);
        if (!s->texture || !statue_placed(s, i, eye, cull, m))
            continue;
        gl_state_bind_texture(0, unsigned(s->texture));
        if (shaders) {
            gl_state_bind_texture(1, unsigned(s->normal_map));
            gl_state_bind_texture(2, unsigned(s->spec_map));
            shader_use(program_for(s));
        }
        glPushMatrix();
        glMultMatrixf(m);
        model_draw(s->model, eye_local(m, eye), nullptr);
        glPopMatrix();
        scene.stats.statues++;
        reflective |= s->model->reflective;
    }
    shader_use(SHADER_FIXED);
    glDisable(GL_LIGHTING);
    const Lighting *l = &track->lighting;
    if (!reflective || !scene.config.reflections || !l->sky_env_texture)
        return;

    // Reflection pass: the environment picture added over the reflective layers.
    gl_state_blend(BLEND_ADD);
    gl_state_depth(1, 0);
    gl_state_bind_texture(0, unsigned(l->sky_env_texture));
    if (!shaders) {
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_TEXTURE_GEN_T);
    }
    for (int i = 0; i < list->count; i++) {
        const Statue *s = array_get<Statue>(list, i);
        if (!s->model || !s->model->reflective || !statue_placed(s, i, eye, cull, m))
            continue;
        if (shaders) {
            gl_state_bind_texture(1, unsigned(s->normal_map));
            shader_use(s->normal_map ? SHADER_NORM_ENV : SHADER_ENV);
        }
        glPushMatrix();
        glMultMatrixf(m);
        model_draw_reflection(s->model, eye_local(m, eye), nullptr);
        glPopMatrix();
    }
    shader_use(SHADER_FIXED);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    gl_state_depth(1, 1);
}

void billboard_order_sort(int *order, float *dist, int count, const Array *billboards, Vec3 eye) {
    for (int i = 0; i < count; i++) {
        int b = order[i];
        if (b < 0 || b >= billboards->count) {
            dist[i] = -1;
            continue;
        }
        Vec3 d = array_get<Billboard>(billboards, b)->pos - eye;
        dist[i] = vec_dot(d, d);
        if (!std::isfinite(dist[i]))
            dist[i] = -1;
    }
    // Insertion by falling distance: a nearly sorted list (the last frame's) costs one pass.
    for (int i = 1; i < count; i++) {
        int b = order[i];
        float d = dist[i];
        int j = i - 1;
        while (j >= 0 && dist[j] < d) {
            order[j + 1] = order[j];
            dist[j + 1] = dist[j];
            j--;
        }
        order[j + 1] = b;
        dist[j + 1] = d;
    }
}

void billboards_draw(Track *track, const SceneView *view, const SceneCull *cull) {
    Array *list = &track->billboards;
    if (list->count != scene.order_count)
        scene_order_make(list->count);
    if (scene.order_count == 0)
        return;
    billboard_order_sort(scene.order, scene.dist, scene.order_count, list, view->pos);

    glDisable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    gl_state_blend(BLEND_ALPHA);
    gl_state_depth(1, 0);
    gl_state_cull(0);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.02f);
    // Upright pictures turn about the vertical; particles face the screen.
    Vec3 flat = vec3(view->x.x, 0, view->x.z);
    float fl = vec_length(flat);
    Vec3 upright_right = fl > 1e-6f ? flat * (1.0f / fl) : vec3(1, 0, 0);
    Vec3 world_up = vec3(0, 1, 0);
    unsigned bound = 0;
    int drawing = 0;
    const TextureFit *fit = nullptr;
    for (int i = 0; i < scene.order_count; i++) {
        int index = scene.order[i];
        const Billboard *b = array_get<Billboard>(list, index);
        if (!b->texture || !(b->width > 0) || !(b->height > 0))
            continue;
        if (cull && !scene_cull_sphere(cull, b->pos, 0.5f * std::sqrt(b->width * b->width +
                                                                       b->height * b->height)))
            continue;
        // Pictures in the atlas share its texture: no change from one kind of tree to another.
        const AtlasPlace *place = billboard_atlas_place(unsigned(b->texture));
        unsigned want = place ? billboard_atlas_texture() : unsigned(b->texture);
        if (want != bound) {
            if (drawing)
                glEnd();
            drawing = 0;
            bound = want;
            gl_state_bind_texture(0, bound);
        }
        fit = texture_fit(unsigned(b->texture));
        if (!drawing) {
            glBegin(GL_QUADS);
            drawing = 1;
        }
        int particle = index < PARTICLE_SLOTS;   // the roost pool comes first
        Vec3 r = (particle ? view->x : upright_right) * (0.5f * b->width);
        Vec3 u = (particle ? view->y : world_up) * (0.5f * b->height);
        Vec3 p = b->pos;
        glColor4ub(b->color[0], b->color[1], b->color[2], b->color[3]);
        if (!fit) {
            billboard_quad(p, r, u, 0, 1, 0, 1, place);
        } else {
            // Only the strips of the picture that can show: the clear margins round a tree
            // or a person cost as much to fill as the picture itself.
            float band = (fit->t1 - fit->t0) / float(TEXTURE_FIT_STRIPS);
            for (int k = 0; k < TEXTURE_FIT_STRIPS && band > 0; k++)
                if (fit->s0[k] < fit->s1[k])
                    billboard_quad(p, r, u, fit->s0[k], fit->s1[k], fit->t0 + band * float(k),
                                   fit->t0 + band * float(k + 1), place);
        }
        scene.stats.billboards++;
    }
    if (drawing)
        glEnd();
    glDisable(GL_ALPHA_TEST);
    gl_state_cull(1);
    gl_state_depth(1, 1);
    gl_state_blend(BLEND_OFF);
    glColor4f(1, 1, 1, 1);
}
