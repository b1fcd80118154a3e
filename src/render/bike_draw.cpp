// One bike on screen and the scene's pass over every bike: part models under their bodies,
// the rider skinned with the pose's nine bones, texture groups choosing their programs by
// the maps they have, the additive reflection pass, and the culling and fading of the pass.
#include "render/bike_draw.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

#include "ai/lines.h"
#include "bike/bike.h"
#include "bike/graphics.h"
#include "bike/plate.h"
#include "bike/pose.h"
#include "race/demo.h"
#include "race/timing.h"
#include "render/gl_state.h"
#include "render/image.h"
#include "render/model.h"
#include "render/model_draw.h"
#include "render/scene.h"
#include "render/scene_local.h"
#include "render/shaders.h"
#include "render/texture.h"
#include "track/track.h"

namespace {

// Distant bikes the batch of far models holds at once: a start grid's worth.
const int BATCH_BIKES = 40;
// Every part of a distant bike (every part in a simpler version), rider and helmet too,
// chooses its level as if this much further away: the simplest from 24 ft rather than 64 ft.
// A bike there stands under 200 pixels tall, where the middle level's thousand-odd triangles
// come to a few pixels each and the software rasteriser pays by the triangle.
const float AFAR_LEVEL_SCALE = 64.0f / 24.0f;
// The order of a distant bike's runs in the batch.
enum AfarRank { AFAR_RIDER, AFAR_BIKE, AFAR_WHEELS };

// The number plates of distant bikes share one texture, each plate at half size in a cell
// of it, so the batch draws every bike's numbers in one run instead of binding a picture per
// bike (a draw with a change of picture costs the software rasteriser more than a bike's
// plates). PLATE_CELLS x PLATE_CELLS cells; a bike without a free one keeps its own run.
const int PLATE_CELLS = 8;
const int PLATE_CELL = PLATE_SIZE / 2;   // texels a side

struct PlateAtlas {
    unsigned texture;                              // 0 until the first plate
    unsigned owner[PLATE_CELLS * PLATE_CELLS];     // the plate texture each cell copies, 0 free
};

struct BikeDrawState {
    BikeDrawConfig config;
    PlateAtlas plates;
    int eyes;                    // slot seen through, -1 none
    int in_pass;                 // bikes_draw is drawing: it ends the alpha test once
    int faded[RIDER_SLOTS];      // slots left for the faded pass
    float opacity[RIDER_SLOTS];
    int faded_count;             // entries of the two above
};

BikeDrawState g_bikes = {{}, {}, -1, 0, {}, {}, 0};

Vec3 vec_from_ode(const dReal *v) { return vec3(float(v[0]), float(v[1]), float(v[2])); }

// Copies a plate picture into a free cell of the shared texture (made at the first plate),
// halved by the mean of each 2 x 2 texels; nothing when every cell is taken.
void plate_atlas_add(unsigned plate, const uint8_t *pixels) {
    PlateAtlas &a = g_bikes.plates;
    int cell = 0;
    while (cell < PLATE_CELLS * PLATE_CELLS && a.owner[cell]) cell++;
    if (!plate || cell == PLATE_CELLS * PLATE_CELLS) return;
    const int side = PLATE_CELLS * PLATE_CELL;
    if (!a.texture) {
        std::vector<uint8_t> blank(size_t(side) * size_t(side) * 3, 0);
        a.texture = texture_upload(blank.data(), side, side, 3, 1, TEXTURE_NO_MIPMAPS);
        if (!a.texture) return;
    }
    static uint8_t half[PLATE_CELL * PLATE_CELL * 3];
    for (int y = 0; y < PLATE_CELL; y++)
        for (int x = 0; x < PLATE_CELL; x++)
            for (int c = 0; c < 3; c++) {
                int sum = 0;
                for (int k = 0; k < 4; k++)
                    sum += pixels[((2 * y + k / 2) * PLATE_SIZE + 2 * x + k % 2) * 3 + c];
                half[(y * PLATE_CELL + x) * 3 + c] = uint8_t((sum + 2) / 4);
            }
    gl_state_bind_texture(0, a.texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, cell % PLATE_CELLS * PLATE_CELL,
                    cell / PLATE_CELLS * PLATE_CELL, PLATE_CELL, PLATE_CELL, GL_RGB,
                    GL_UNSIGNED_BYTE, half);
    a.owner[cell] = plate;
}

void plate_release(BikeGraphics *g) {
    for (unsigned &owner : g_bikes.plates.owner)
        if (g->plate_texture && owner == g->plate_texture) owner = 0;
    if (g->plate_texture) {
        gl_state_forget_texture(g->plate_texture);
        glDeleteTextures(1, &g->plate_texture);
    }
    g->plate_texture = 0;
}

// A body's placement as a GL matrix, and the eye in its frame.
void body_matrix(dBodyID body, float m[16]) {
    const dReal *r = dBodyGetRotation(body), *p = dBodyGetPosition(body);
    const float out[16] = {float(r[0]), float(r[4]), float(r[8]), 0, float(r[1]), float(r[5]),
                           float(r[9]), 0, float(r[2]), float(r[6]), float(r[10]), 0,
                           float(p[0]), float(p[1]), float(p[2]), 1};
    for (int i = 0; i < 16; i++) m[i] = out[i];
}

Vec3 eye_in(const float m[16], Vec3 eye) {
    Vec3 d = eye - vec3(m[12], m[13], m[14]);
    return vec3(m[0] * d.x + m[1] * d.y + m[2] * d.z, m[4] * d.x + m[5] * d.y + m[6] * d.z,
                m[8] * d.x + m[9] * d.y + m[10] * d.z);
}

// The parts of one drawing, in their order, with the pose they are drawn in.
enum Group { GROUP_BIKE, GROUP_WHEELS, GROUP_GEAR, GROUP_HELMET, GROUP_PLATE };

struct Drawing {
    Bike *bike;
    int view;
    int first_person;
    float opacity;
    Vec3 eye;
    RiderPose pose;
    int posed;
    ModelBones bones;
};

// Binds a texture group for the lit pass: programs by the maps it has. A group drawn in its
// simpler versions (from afar) takes the fixed pipeline, lit at the vertices, and its
// picture alone or (the bike's parts) its picture's colours: relief, highlights and a
// livery's small print a pixel deep do not show there, and the software rasteriser fills
// those pixels at a fraction of a lighting program's or a picture's cost.
void bind_lit(const Drawing &d, int group, int simple) {
    const BikeGraphics &g = d.bike->graphics;
    int shaders = g_bikes.config.shaders && shaders_enabled();
    unsigned main = group == GROUP_PLATE ? g.plate_texture : g.texture_id[group];
    if (simple) {
        if (shaders) shader_use(SHADER_FIXED);
        // The bike's parts afar are painted in their livery's colours, one a triangle, and
        // so are the rider's gear and the tyres in their simplest version (the only one with
        // colours worked out: nearer, the gear's stripes and panels would wash out into the
        // colours round them, and the tread shows). The helmet keeps its picture, and so do
        // the spokes' cut-outs and the numbers. The picture stays bound for what is drawn
        // untinted: a faded rider, a part without colours worked out.
        model_draw_set_tint(group == GROUP_BIKE || group == GROUP_GEAR || group == GROUP_WHEELS
                                ? main : 0);
        gl_state_bind_texture(0, main);
        return;
    }
    model_draw_set_tint(0);
    unsigned normal = group == GROUP_PLATE ? 0 : g.normal_id[group];
    unsigned spec = group == GROUP_PLATE || !normal ? 0 : g.specular_id[group];
    if (shaders) {
        gl_state_bind_texture(2, spec);
        gl_state_bind_texture(1, normal);
        shader_use(spec ? SHADER_NORM_SPEC_LIT : normal ? SHADER_NORM_LIT : SHADER_LIT);
    }
    gl_state_bind_texture(0, main);
}

void bind_reflection(const Drawing &d, int group) {
    if (!(g_bikes.config.shaders && shaders_enabled())) return;
    const BikeGraphics &g = d.bike->graphics;
    unsigned normal = group == GROUP_PLATE ? 0 : g.normal_id[group];
    gl_state_bind_texture(1, normal);
    shader_use(normal ? SHADER_NORM_ENV : SHADER_ENV);
}

// The eye in a body's frame, for the level of detail of the part on it.
Vec3 eye_on_body(dBodyID body, Vec3 eye) {
    float m[16];
    body_matrix(body, m);
    return eye_in(m, eye);
}

// The head's placement as a GL matrix.
void head_matrix(const Drawing &d, float m[16]) {
    const Mat3 &r = d.pose.head_rot;
    const Vec3 &p = d.pose.head;
    const float out[16] = {r.m[0][0], r.m[1][0], r.m[2][0], 0, r.m[0][1], r.m[1][1], r.m[2][1], 0,
                           r.m[0][2], r.m[1][2], r.m[2][2], 0, p.x, p.y, p.z, 1};
    for (int i = 0; i < 16; i++) m[i] = out[i];
}

void part_on_body(const Model *model, dBodyID body, Vec3 eye, int reflection) {
    if (!model) return;
    float m[16];
    body_matrix(body, m);
    glPushMatrix();
    glMultMatrixf(m);
    if (reflection)
        model_draw_reflection(model, eye_in(m, eye), nullptr);
    else
        model_draw(model, eye_in(m, eye), nullptr);
    glPopMatrix();
}

// Visits the parts in their order; the reflection pass also skips the fork lower and the
// front wheel of the rider whose eyes the camera is, and every part whose level of detail
// has nothing shiny. Returns how many parts it drew (or, with count_only, would draw).
int parts_visit(Drawing &d, int reflection, int count_only = 0) {
    Bike *bike = d.bike;
    const BikeGraphics &g = bike->graphics;
    dBodyID *body = bike->body;
    int drawn = 0;
    // The eye in the rider's world-space frame: the level of detail goes by the rider.
    const Vec3 rider_eye = d.eye - d.pose.torso.pos;
    float head[16];
    if (d.posed) head_matrix(d, head);
    auto has_at = [&](const Model *m, Vec3 eye) {
        return m && (!reflection || model_draw_reflects(m, eye));
    };
    auto has = [&](const Model *m, int b) { return has_at(m, eye_on_body(body[b], d.eye)); };
    // A group is simple when its first part is drawn in a simpler version.
    auto bind = [&](int group, const Model *first, Vec3 eye) {
        if (count_only) return;
        if (reflection)
            bind_reflection(d, group);
        else
            bind_lit(d, group, model_draw_simplified(first, eye));
    };
    auto first_of = [&](std::initializer_list<std::pair<const Model *, int>> parts, Vec3 *eye) {
        for (const auto &p : parts)
            if (p.first) {
                *eye = eye_on_body(body[p.second], d.eye);
                return p.first;
            }
        return static_cast<const Model *>(nullptr);
    };
    Vec3 group_eye = d.eye;
    auto draw = [&](const Model *m, int b) {
        if (!has(m, b)) return;
        drawn++;
        if (!count_only) part_on_body(m, body[b], d.eye, reflection);
    };
    auto draw_skinned = [&](const Model *m) {
        if (!has_at(m, rider_eye)) return;
        drawn++;
        if (count_only) return;
        if (reflection)
            model_draw_reflection(m, rider_eye, &d.bones);
        else
            model_draw(m, rider_eye, &d.bones);
    };

    int fork_lower = !(reflection && d.first_person), front_wheel = fork_lower;
    if (has(g.frame, BODY_FRAME) || has(g.fork_upper, BODY_FORK_UPPER) ||
        (fork_lower && has(g.fork_lower, BODY_FORK_LOWER)) ||
        (!d.first_person && has(g.swingarm, BODY_SWINGARM))) {
        const Model *first = first_of({{g.frame, BODY_FRAME}, {g.fork_upper, BODY_FORK_UPPER},
                                       {g.fork_lower, BODY_FORK_LOWER}}, &group_eye);
        bind(GROUP_BIKE, first, group_eye);
        draw(g.frame, BODY_FRAME);
        draw(g.fork_upper, BODY_FORK_UPPER);
        if (fork_lower) draw(g.fork_lower, BODY_FORK_LOWER);
        if (!d.first_person) draw(g.swingarm, BODY_SWINGARM);
    }
    if (((front_wheel && has(g.front_wheel, BODY_FRONT_WHEEL)) ||
        (!d.first_person && has(g.rear_wheel, BODY_REAR_WHEEL)))) {
        const Model *first = first_of({{g.rear_wheel, BODY_REAR_WHEEL},
                                       {g.front_wheel, BODY_FRONT_WHEEL}}, &group_eye);
        bind(GROUP_WHEELS, first, group_eye);
        if (front_wheel) draw(g.front_wheel, BODY_FRONT_WHEEL);
        if (!d.first_person) draw(g.rear_wheel, BODY_REAR_WHEEL);
    }
    if (d.view != 1 && g.body && d.posed) {
        const Model *body_model = d.view == 2 && g.body_fp ? g.body_fp : g.body;
        if (has_at(body_model, rider_eye)) {
            bind(GROUP_GEAR, body_model, rider_eye);
            draw_skinned(body_model);
        }
    }
    if (d.view == 0 && d.posed && has_at(g.head, eye_in(head, d.eye))) {
        bind(GROUP_HELMET, g.head, eye_in(head, d.eye));
        drawn++;
        if (!count_only) {
            glPushMatrix();
            glMultMatrixf(head);
            if (reflection)
                model_draw_reflection(g.head, eye_in(head, d.eye), nullptr);
            else
                model_draw(g.head, eye_in(head, d.eye), nullptr);
            glPopMatrix();
        }
    }
    int back_number = d.view == 0 && d.posed;
    if (has(g.front_plate, BODY_FORK_UPPER) || has(g.side_plates, BODY_FRAME) ||
        (back_number && has_at(g.rider_plate, rider_eye))) {
        if (reflection) {
            if (!count_only && g_bikes.config.shaders && shaders_enabled()) {
                gl_state_bind_texture(1, 0);
                shader_use(SHADER_ENV);
            }
        } else {
            const Model *first = first_of({{g.side_plates, BODY_FRAME}, {g.front_plate, BODY_FORK_UPPER}},
                                          &group_eye);
            bind(GROUP_PLATE, first, group_eye);
        }
        draw(g.front_plate, BODY_FORK_UPPER);
        draw(g.side_plates, BODY_FRAME);
        if (back_number) draw_skinned(g.rider_plate);
    }
    return drawn;
}

// Small unlit squares at the points of the rider's auto-pilot line (debug level 2).
void line_markers(const Bike *bike, const SceneView *view) {
    if (g_bikes.config.debug < 2 || !g_bikes.config.pilot_line) return;
    int target = -1;
    const Array *line = g_bikes.config.pilot_line(bike_slot(bike), &target);
    if (!line || line->count == 0) return;
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    gl_state_blend(BLEND_OFF);
    glBegin(GL_QUADS);
    for (int i = 0; i < line->count; i++) {
        const LinePoint *p = array_get<LinePoint>(line, i);
        float half = i == target ? 0.125f : 0.0625f;
        if (i == target)
            glColor3f(1, 1, 1);
        else if (p->speed >= 0)
            glColor3f(0.5f, 0.5f, 0.5f);
        else
            glColor3f(0.5f, 0.5f, 1);
        Vec3 c = vec3(p->x, p->y, p->z), a = view->x * half, b = view->y * half;
        Vec3 q[4] = {c - a - b, c + a - b, c + a + b, c - a + b};
        for (const Vec3 &v : q) glVertex3f(v.x, v.y, v.z);
    }
    glEnd();
    glEnable(GL_TEXTURE_2D);
}

}  // namespace

void bike_draw_configure(const BikeDrawConfig *config) {
    g_bikes.config = *config;
    bike_graphics_set_release(plate_release);
}

void bike_draw_set_eyes(int slot) { g_bikes.eyes = slot; }

unsigned bike_plate_window(const Bike *bike, float window[4]) {
    const PlateAtlas &a = g_bikes.plates;
    const unsigned plate = bike->graphics.plate_texture;
    for (int cell = 0; plate && cell < PLATE_CELLS * PLATE_CELLS; cell++) {
        if (a.owner[cell] != plate) continue;
        // Half a texel inside the cell, so no neighbour's texels blend in.
        const float side = float(PLATE_CELLS * PLATE_CELL);
        window[0] = window[1] = float(PLATE_CELL - 1) / side;
        window[2] = (float(cell % PLATE_CELLS * PLATE_CELL) + 0.5f) / side;
        window[3] = (float(cell / PLATE_CELLS * PLATE_CELL) + 0.5f) / side;
        return a.texture;
    }
    return 0;
}

void bike_draw_shutdown() {
    PlateAtlas &a = g_bikes.plates;
    if (a.texture) {
        gl_state_forget_texture(a.texture);
        glDeleteTextures(1, &a.texture);
    }
    a = {};
}

int bike_view_for(int eyes, int hide_rider) { return eyes ? (hide_rider ? 1 : 2) : 0; }

void bike_bounds(const Bike *bike, Vec3 *centre, float *radius) {
    Vec3 c = vec_from_ode(dBodyGetPosition(bike->body[BODY_FRAME]));
    float r = 0;
    for (int i = 0; i < BIKE_BODY_COUNT; i++) {
        float d = vec_length(vec_from_ode(dBodyGetPosition(bike->body[i])) - c);
        if (d > r) r = d;
    }
    // Parts reach this far from their body centres: wheels, forks, and a rider's limbs.
    const BikeModel &m = bike->model;
    float limbs = m.thigh + m.shin + 1.0f;
    *centre = c;
    *radius = r + (limbs > 2.5f ? limbs : 2.5f);
}

int sphere_in_view(const SceneView *view, float near_plane, Vec3 centre, float radius) {
    if (view->width <= 0 || view->height <= 0) return 0;
    double a = double(view->width) / double(view->height);
    double t = std::tan(double(view->fov) * M_PI / 360.0), hw, hh;
    if (a > 4.0 / 3.0) {
        hh = t * 0.75;
        hw = a * hh;
    } else {
        hw = t;
        hh = hw / a;
    }
    Vec3 d = centre - view->pos;
    double x = vec_dot(d, view->x), y = vec_dot(d, view->y), z = -vec_dot(d, view->z);
    if (z < near_plane - radius) return 0;
    // Distance outside each side plane, the plane's normal scaled to unit length.
    if ((std::fabs(x) - hw * z) / std::sqrt(1 + hw * hw) > radius) return 0;
    if ((std::fabs(y) - hh * z) / std::sqrt(1 + hh * hh) > radius) return 0;
    return 1;
}

void bike_draw_prepare(Bike *bike) {
    BikeGraphics &g = bike->graphics;
    if (g.drawable) return;
    int maps = g_bikes.config.shaders && shaders_enabled();
    for (int t = 0; t < 4; t++) {
        g.texture_id[t] = g.texture[t] ? texture_get(image_name(g.texture[t])) : 0;
        g.normal_id[t] = maps && g.normal[t] ? texture_get(image_name(g.normal[t])) : 0;
        g.specular_id[t] = maps && g.specular[t] ? texture_get(image_name(g.specular[t])) : 0;
    }
    static uint8_t pixels[PLATE_SIZE * PLATE_SIZE * 3];
    plate_image_make(bike->plate_text, g.plate_foreground, g.plate_background, pixels);
    g.plate_texture = texture_upload(pixels, PLATE_SIZE, PLATE_SIZE, 3, 1, TEXTURE_NO_MIPMAPS);
    plate_atlas_add(g.plate_texture, pixels);
    const Model *models[] = {g.frame, g.side_plates, g.fork_upper, g.front_plate, g.fork_lower,
                             g.swingarm, g.front_wheel, g.rear_wheel, g.head, g.body,
                             g.body_fp, g.rider_plate};
    for (const Model *m : models) model_gl_prepare(m);
    // Colours for the simpler parts the bike pass draws without their pictures, and for the
    // simplest rider and tyres, which the batch of distant bikes draws in their pictures'
    // colours: a picture costs the software rasteriser more per pixel than all the rest of a
    // distant rider, and a tyre's tread, a few knobs a pixel, shows there as its mean. The
    // spokes, clear between them, keep their picture.
    for (const Model *m : {g.frame, g.fork_upper, g.fork_lower, g.swingarm})
        model_tint_prepare(m, g.texture_id[GROUP_BIKE], 0);
    model_tint_prepare(g.body, g.texture_id[GROUP_GEAR], 1);
    for (const Model *m : {g.front_wheel, g.rear_wheel})
        model_tint_prepare(m, g.texture_id[GROUP_WHEELS], 1);
    // Room for a grid of such bikes afar in the batch; more draw one by one.
    long afar = 0;
    for (const Model *m : models) {
        long most = 0;
        for (const Model *level = m ? m->next_lod : nullptr; level; level = level->next_lod) {
            long n = 0;
            for (const Model *mesh = level; mesh; mesh = mesh->next_mesh) n += mesh->triangle_count;
            most = n > most ? n : most;
        }
        afar += most;
    }
    model_batch_reserve(afar * BATCH_BIKES);
    g.drawable = 1;
}

namespace {

// Sets up one drawing: the view it is seen in and the rider's pose.
void drawing_pose(Drawing &d, Bike *bike, int view, Vec3 eye, float opacity) {
    bike_draw_prepare(bike);
    const BikeGraphics &g = bike->graphics;
    d.bike = bike;
    d.view = view;
    d.first_person = view != 0 && bike->crash_timer == 0;
    d.eye = eye;
    d.opacity = opacity;
    // A rider seen through crashed eyes is drawn whole.
    if (view != 0 && !d.first_person) d.view = 0;
    d.posed = (d.view != 1 && g.body) || (d.view == 0 && (g.rider_plate || g.head));
    if (d.posed) rider_pose(bike, &d.pose);
    d.bones = ModelBones{RIDER_BONES, bike->model.bone_centres, d.pose.translations,
                         d.pose.rotations};
}

// The lit pass's state.
void lit_begin(float opacity) {
    model_draw_set_opacity(opacity);
    glEnable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    // An opaque bike is not blended: the cut-outs below are all its pictures need, its
    // pixels cost no read of what lies behind, and it looks the same drawn before the ground.
    gl_state_blend(opacity < 1 ? BLEND_ALPHA : BLEND_OFF);
    // The simpler wheels show their spokes as a picture clear between them: clear pixels
    // leave no depth behind. Every other picture is opaque. The scene's pass keeps the test
    // on from bike to bike (a state change costs the software rasteriser a lot).
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.5f * opacity);
}

// A bike whose every part and rider are drawn in their simpler versions, with nothing
// shiny: the scene's pass draws such bikes together, part group by part group.
int drawing_afar(Drawing &d) {
    const BikeGraphics &g = d.bike->graphics;
    if (d.view != 0 || !d.posed || !g.frame || !g.body || !g.head) return 0;
    float head[16];
    head_matrix(d, head);
    return model_draw_simplified(g.frame, eye_on_body(d.bike->body[BODY_FRAME], d.eye)) &&
           model_draw_simplified(g.body, d.eye - d.pose.torso.pos) &&
           model_draw_simplified(g.head, eye_in(head, d.eye)) && !parts_visit(d, 1, 1);
}

// One part of a distant bike in the batch: its model on a body, the head or (skinned, null
// matrix) the rider, its level chosen as if level_scale times further away; with count set,
// only its triangles counted (-1: the part cannot go).
long afar_part(const Model *model, const float *matrix, Vec3 eye, const ModelBones *bones,
               unsigned texture, const float *window, int rank, float level_scale, int count) {
    if (!model) return 0;
    Vec3 local = (matrix ? eye_in(matrix, eye) : eye) * level_scale;
    if (count) return model_batch_triangles(model, local);
    // Only the wheels' spoke pictures are clear in places. Every simpler version is closed
    // (the rider's gear and helmet, the bike's capped tubes and fenders, the tyre ring faced
    // inside too) or two-sided (the spoke picture, the discs, the plate's backing), and the
    // numbers face out: back faces, behind the front ones, cost the software rasteriser
    // no set-up and no pixels when culled.
    const int flags = rank == AFAR_WHEELS ? MODEL_BATCH_CUT_OUT | MODEL_BATCH_CULL
                                          : MODEL_BATCH_CULL;
    model_batch_add(model, local, matrix, bones, texture, rank, flags, window);
    return 0;
}

// Puts every part of a distant bike into the batch of far models (count: only counts its
// triangles, -1 when a part cannot go). The rider goes first, as seen from behind or the
// side it stands before much of the bike.
long afar_add(Drawing &d, int count) {
    const BikeGraphics &g = d.bike->graphics;
    dBodyID *body = d.bike->body;
    long total = 0;
    auto take = [&](long n) {
        if (n < 0 || total < 0) total = -1;
        else total += n;
    };
    // The numbers from the shared plate texture when the plate has a cell there.
    float cell[4];
    unsigned plate = bike_plate_window(d.bike, cell);
    const float *window = plate ? cell : nullptr;
    if (!plate) plate = g.plate_texture;
    const Vec3 rider_eye = d.eye - d.pose.torso.pos;
    take(afar_part(g.body, nullptr, rider_eye, &d.bones, g.texture_id[GROUP_GEAR], nullptr,
                   AFAR_RIDER, AFAR_LEVEL_SCALE, count));
    take(afar_part(g.rider_plate, nullptr, rider_eye, &d.bones, plate, window, AFAR_RIDER, 1,
                   count));
    float m[16];
    head_matrix(d, m);
    take(afar_part(g.head, m, d.eye, nullptr, g.texture_id[GROUP_HELMET], nullptr, AFAR_RIDER,
                   AFAR_LEVEL_SCALE, count));
    struct Part { const Model *model; int body; unsigned texture; int rank; } parts[8] = {
        // The plates share the back number's run.
        {g.front_plate, BODY_FORK_UPPER, plate, AFAR_RIDER},
        {g.side_plates, BODY_FRAME, plate, AFAR_RIDER},
        {g.frame, BODY_FRAME, g.texture_id[GROUP_BIKE], AFAR_BIKE},
        {g.fork_upper, BODY_FORK_UPPER, g.texture_id[GROUP_BIKE], AFAR_BIKE},
        {g.fork_lower, BODY_FORK_LOWER, g.texture_id[GROUP_BIKE], AFAR_BIKE},
        {g.swingarm, BODY_SWINGARM, g.texture_id[GROUP_BIKE], AFAR_BIKE},
        {g.front_wheel, BODY_FRONT_WHEEL, g.texture_id[GROUP_WHEELS], AFAR_WHEELS},
        {g.rear_wheel, BODY_REAR_WHEEL, g.texture_id[GROUP_WHEELS], AFAR_WHEELS}};
    for (const Part &p : parts) {
        if (!p.model) continue;
        body_matrix(body[p.body], m);
        take(afar_part(p.model, m, d.eye, nullptr, p.texture, p.texture == plate ? window : nullptr,
                       p.rank, AFAR_LEVEL_SCALE, count));
    }
    return total;
}

// The distant bikes of a frame, drawn together.
Drawing g_afar[RIDER_SLOTS];

// The spread of fog factors over which the distant bikes all take one: half of it is the
// most any pixel then differs from its own fog, a step of colour at most.
const float HAZE_SPREAD = 0.02f;

// GL's exponential fog over the distant bikes as one factor for the batch, when their
// depths (each bike's whole sphere) lie in a band of the fog narrower than HAZE_SPREAD; a
// start grid does, and fog per pixel costs the software rasteriser a tenth of the bikes.
void afar_haze(const SceneView *view, int count) {
    if (!glIsEnabled(GL_FOG)) return;
    GLint mode = 0;
    glGetIntegerv(GL_FOG_MODE, &mode);
    float density = 0;
    glGetFloatv(GL_FOG_DENSITY, &density);
    if (mode != GL_EXP || !(density > 0) || count <= 0) return;
    float nearest = 0, furthest = 0;
    for (int i = 0; i < count; i++) {
        Vec3 centre;
        float radius;
        bike_bounds(g_afar[i].bike, &centre, &radius);
        const float depth = -vec_dot(centre - view->pos, view->z);
        const float lo = std::fmax(depth - radius, 0.0f), hi = std::fmax(depth + radius, 0.0f);
        nearest = i ? std::fmin(nearest, lo) : lo;
        furthest = i ? std::fmax(furthest, hi) : hi;
    }
    const float most = std::exp(-density * nearest), least = std::exp(-density * furthest);
    if (most - least > HAZE_SPREAD) return;
    float colour[4];
    glGetFloatv(GL_FOG_COLOR, colour);
    model_batch_set_haze(0.5f * (most + least), colour);
}

// Draws the distant bikes at once through the batch of far models: one run per picture,
// the bike's parts in their livery's colours all in one, and the riders in their simplest
// version in their gear's colours in another (helmets and numbers keep their pictures).
void afar_draw(const SceneView *view, int count) {
    lit_begin(1);
    model_draw_set_tint(0);
    if (g_bikes.config.shaders && shaders_enabled()) {
        gl_state_bind_texture(2, 0);
        gl_state_bind_texture(1, 0);
        shader_use(SHADER_FIXED);
    }
    for (int i = 0; i < count; i++) afar_add(g_afar[i], 0);
    afar_haze(view, count);
    model_batch_draw();
    glDisable(GL_LIGHTING);
    model_draw_set_opacity(1);
}

}  // namespace

void bike_draw(Bike *bike, int view, Vec3 eye, float opacity) {
    static Drawing d;   // the pose is big; one drawing at a time
    drawing_pose(d, bike, view, eye, opacity);
    lit_begin(opacity);
    parts_visit(d, 0);
    model_draw_set_tint(0);
    int shaders = g_bikes.config.shaders && shaders_enabled();
    if (shaders) shader_use(SHADER_FIXED);
    glDisable(GL_LIGHTING);

    // Reflection pass.
    const Track *track = track_get();
    unsigned env = track ? unsigned(track->lighting.sky_env_texture) : 0;
    // Nothing shiny in the levels of detail the distance chose: no pass at all.
    if (g_bikes.config.reflections && env && parts_visit(d, 1, 1)) {
        gl_state_blend(BLEND_ADD);
        gl_state_depth(1, 0);
        // The reflective layers lie on the lit surfaces: equal depths pass.
        glDepthFunc(GL_LEQUAL);
        if (shaders) gl_state_bind_texture(2, 0);
        gl_state_bind_texture(0, env);
        if (!shaders) {
            glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
            glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
            glEnable(GL_TEXTURE_GEN_S);
            glEnable(GL_TEXTURE_GEN_T);
        }
        parts_visit(d, 1);
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        glDepthFunc(GL_LESS);
        gl_state_depth(1, opacity >= 1);
    }
    if (shaders) {
        gl_state_bind_texture(1, 0);
        shader_use(SHADER_FIXED);
    }
    model_draw_set_opacity(1);
    gl_state_blend(BLEND_ALPHA);
    if (!g_bikes.in_pass) glDisable(GL_ALPHA_TEST);
}

void bikes_draw_opaque(const SceneView *view) {
    const int connected = race.connected;
    int viewed = race.viewed;
    const Bike *viewed_bike = viewed >= 0 && viewed < RIDER_SLOTS ? race.bike[viewed] : nullptr;
    int afar = 0;
    long batch_taken = 0;   // triangles the distant bikes will put in the batch
    g_bikes.faded_count = 0;
    g_bikes.in_pass = 1;
    model_draw_keep_materials(1);
    for (int slot = 0; slot < RIDER_SLOTS; slot++) {
        Bike *bike = race.bike[slot];
        if (!bike) continue;
        int outside = race.controller[slot] == CONTROL_OUTSIDE;
        // A played-back rider without this step's record is not there.
        if (outside && !connected && !race.present[slot]) continue;
        Vec3 centre;
        float radius;
        bike_bounds(bike, &centre, &radius);
        if (!sphere_in_view(view, scene.near_plane, centre, radius)) continue;
        float opacity = 1;
        if (outside && !connected && viewed_bike && viewed_bike != bike)
            opacity = ghost_opacity(vec_length(bike_position(bike) - bike_position(viewed_bike)),
                                    g_bikes.config.ghost_fade_distance);
        if (opacity <= 0) continue;
        if (opacity < 1) {
            g_bikes.faded[g_bikes.faded_count] = slot;
            g_bikes.opacity[g_bikes.faded_count++] = opacity;
            continue;
        }
        int eyes = slot == g_bikes.eyes;
        if (!eyes) {
            Drawing &d = g_afar[afar];
            drawing_pose(d, bike, 0, view->pos, 1);
            long triangles = drawing_afar(d) ? afar_add(d, 1) : -1;
            if (triangles > 0 && model_batch_room(batch_taken + triangles)) {
                batch_taken += triangles;
                afar++;
                continue;
            }
        }
        bike_draw(bike, bike_view_for(eyes, g_bikes.config.hide_rider), view->pos, 1);
        line_markers(bike, view);
    }
    if (afar) {
        afar_draw(view, afar);
        for (int i = 0; i < afar; i++) line_markers(g_afar[i].bike, view);
    }
    g_bikes.in_pass = 0;
    model_draw_keep_materials(0);
    glDisable(GL_ALPHA_TEST);
}

void bikes_draw_faded(const SceneView *view) {
    if (!g_bikes.faded_count) return;
    // Without writing depth, so what stands behind them shows.
    g_bikes.in_pass = 1;
    model_draw_keep_materials(1);
    gl_state_depth(1, 0);
    for (int i = 0; i < g_bikes.faded_count; i++)
        if (Bike *bike = race.bike[g_bikes.faded[i]])   // gone since the opaque half: skipped
            bike_draw(bike, 0, view->pos, g_bikes.opacity[i]);
    gl_state_depth(1, 1);
    g_bikes.faded_count = 0;
    g_bikes.in_pass = 0;
    model_draw_keep_materials(0);
    glDisable(GL_ALPHA_TEST);
}

void bikes_draw(const SceneView *view) {
    bikes_draw_opaque(view);
    bikes_draw_faded(view);
}
