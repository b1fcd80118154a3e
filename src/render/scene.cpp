// The frame of the 3-D scene in its nine steps, the track's light and fog, the per-frame
// object updates (gate highlights, marshals) and the GL side of a track change.
#include "render/scene_local.h"

#include <GL/gl.h>
#include <chrono>
#include <cmath>

#include "bike/bike.h"
#include "platform/log.h"
#include "race/timing.h"
#include "render/gl_state.h"
#include "render/model.h"
#include "render/model_draw.h"
#include "render/shaders.h"
#include "render/texture.h"
#include "track/billboards.h"
#include "track/flaggers.h"
#include "track/gates.h"
#include "track/surface.h"
#include "track/track.h"

// Defaults until scene_configure replaces the config: lod scale 1, lod bias 0, ground detail 50,
// reflections on, shaders off, vertex arrays on; every other field starts zero or null, so there
// is no billboard order and no timing until a track change and scene_time_parts set them.
SceneState scene = {{1.0f, 0.0f, 50.0, 1, 0, 1}, {}, {}, 0, nullptr, nullptr, 0, {}, {}, {}, 0, 0,
                     nullptr, 0};

namespace {

const double PI = 3.14159265358979323846;
// Converts physics steps to seconds for the start marshal: with the race starting at step 1640,
// step 1000 is (1000 - 1640) / 128 = -5 s before the drop.
const float STEPS_PER_SECOND = 128.0f;

// A null name yields 0, which the scene reads as no texture; otherwise it is texture_get's id as
// an int.
int texture_of(const char *name) { return name ? int(texture_get(name)) : 0; }

}  // namespace

// Always frees both arrays first, so calling it with 0 simply releases them; a positive count
// allocates fresh arrays and starts from the identity order, which billboard_order_sort then
// refines by insertion.
void scene_order_make(int count) {
    free(scene.order);
    free(scene.dist);
    scene.order = nullptr;
    scene.dist = nullptr;
    scene.order_count = count;
    if (count <= 0)
        return;
    scene.order = static_cast<int *>(xmalloc(sizeof(int) * size_t(count)));
    scene.dist = static_cast<float *>(xmalloc(sizeof(float) * size_t(count)));
    for (int i = 0; i < count; i++)
        scene.order[i] = i;
}

namespace {

// Keeps a non-finite value out of GL state: NaN or infinity becomes the fallback.
float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// Light 0 from the sun, the track's ambient light and its exponential fog.
void light_set(const Lighting *l) {
    Vec3 sun = l->sun_vector;
    // w = 0 makes light 0 directional; each non-finite component is replaced on its own, so an
    // entirely non-finite sun points straight up (0, 1, 0).
    const GLfloat position[4] = {finite_or(sun.x, 0), finite_or(sun.y, 1), finite_or(sun.z, 0), 0};
    const GLfloat color[4] = {l->sun_color.x, l->sun_color.y, l->sun_color.z, 1};
    const GLfloat ambient[4] = {l->ambient.x, l->ambient.y, l->ambient.z, 1};
    const GLfloat global[4] = {l->global_ambient.x, l->global_ambient.y, l->global_ambient.z, 1};
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, color);
    glLightfv(GL_LIGHT0, GL_SPECULAR, color);
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, global);
    glEnable(GL_LIGHT0);
    // The model drawer is given the same ambient values, so models lit outside the fixed pipeline
    // match the fixed lighting.
    model_draw_set_ambient(l->ambient, l->global_ambient);

    float density = l->fog_density;
    // NaN, zero or negative density turns fog off; values above 1 are clamped, so 2.5 draws as 1.
    if (std::isfinite(density) && density > 0) {
        glFogi(GL_FOG_MODE, GL_EXP);
        glFogf(GL_FOG_DENSITY, density > 1 ? 1.0f : density);
        glFogfv(GL_FOG_COLOR, l->fog_color);
        glEnable(GL_FOG);
    } else {
        glDisable(GL_FOG);
    }
}

double now_ms() {
    using namespace std::chrono;
    // A steady clock, so part times cannot go negative when the wall clock is adjusted.
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// The start of the frame's first part, once what came before has been drawn.
double part_begin() {
    if (!scene.time_parts)
        return 0;
    // glFinish makes the first part's time start only after earlier GL work has finished; with
    // timing off the mark is 0 and part_end ignores it.
    glFinish();
    return now_ms();
}

// Ends a part of the frame: with the parts timed, waits for the rasteriser to finish it and
// adds its time since *mark.
void part_end(int part, double *mark) {
    if (!scene.time_parts)
        return;
    glFinish();
    double t = now_ms();
    // Adds rather than sets: SCENE_PART_BIKES can be ended twice in a frame (opaque and then the
    // rest), and both spans are summed; scene_draw zeroes the stats at the start of each frame.
    scene.stats.part_ms[part] += t - *mark;
    *mark = t;
}

// The gate every racing rider must pass next.
int next_gates_gather(int gates[RIDER_SLOTS]) {
    // Empty slots, finished riders and negative gates are skipped; two riders heading for the same
    // gate give that gate twice, which only lights it twice.
    int count = 0;
    for (int slot = 0; slot < RIDER_SLOTS; slot++) {
        const Bike *bike = race.bike[slot];
        if (!bike || rider_finished(slot))
            continue;
        int gate = lap_entry_gate(rider_progress(bike), nullptr);
        if (gate >= 0)
            gates[count++] = gate;
    }
    return count;
}

void billboard_show(Array *billboards, int index, int texture, int step) {
    if (index < 0 || index >= billboards->count)
        return;
    Billboard *b = array_get<Billboard>(billboards, index);
    // An unchanged picture is a no-op, so calling this every frame does not restart the animation
    // each time.
    if (b->texture == texture)
        return;
    // Texture 0 means none: there is nothing to pause or restart, and the billboard is simply left
    // without a picture.
    if (b->texture)
        anim_pause(unsigned(b->texture), 1);
    if (texture)
        anim_restart(unsigned(texture), step);
    b->texture = texture;
}

// The start and lap-board marshals from the race clock and the leader's laps.
void marshals_update(Track *track, int step) {
    Flaggers *f = &track->flaggers;
    Array *boards = &track->billboards;
    // The start billboard index is checked here because it is dereferenced directly below; the lap
    // board relies on billboard_show's own range check.
    if (f->start.present && f->start.billboard >= 0 && f->start.billboard < boards->count) {
        float to_drop = float(step - physics_race_start()) / STEPS_PER_SECOND;
        float along = 0;
        int picture = start_marshal_picture(to_drop, f->start.path_time, &along);
        Billboard *b = array_get<Billboard>(boards, f->start.billboard);
        // along runs from 0 at A to 1 at B; the point's y is added to the terrain height beneath
        // it, so it acts as a height above the ground.
        Vec3 at = f->start.a + (f->start.b - f->start.a) * along;
        b->pos = vec3(at.x, terrain_height(&track->terrain, at.x, at.z) + at.y, at.z);
        billboard_show(boards, f->start.billboard, f->start.textures[picture], step);
    }
    if (f->lap_board.present) {
        int leader = race_leader();
        // Without a leader or a leader's bike, 0 laps count as completed.
        int laps = leader >= 0 && race.bike[leader] ? completed_laps(race.bike[leader]) : 0;
        // An unknown lap total gives 1000 laps left, which lap_marshal_picture turns into picture
        // 3, standing by, until the results are final.
        int left = race.total_laps >= LAPS_UNKNOWN ? 1000 : race.total_laps - laps;
        int picture = lap_marshal_picture(left, race.results_final);
        billboard_show(boards, f->lap_board.billboard, f->lap_board.textures[picture], step);
    }
}

}  // namespace

void scene_half_extents(const SceneView *view, double *half_w, double *half_h) {
    // A window with no pixels falls back to 4:3 and an out-of-range fov to 90. Example: fov 90
    // gives t = 1; at 16:9, half_h = 0.75 and half_w = 1.333; at 4:3 both branches give 1 by 0.75,
    // so the switch between them is seamless.
    double a = view->width > 0 && view->height > 0 ? double(view->width) / double(view->height)
                                                   : 4.0 / 3.0;
    double fov = view->fov > 1.0f && view->fov < 179.0f ? view->fov : 90.0;
    double t = std::tan(fov * PI / 360.0);
    if (a > 4.0 / 3.0) {
        *half_h = t * 0.75;
        *half_w = a * *half_h;
    } else {
        *half_w = t;
        *half_h = *half_w / a;
    }
}

void scene_projection_set(const SceneView *view, float near_plane, float far_plane) {
    if (view->width <= 0 || view->height <= 0)
        return;
    glViewport(0, 0, view->width, view->height);
    double half_w, half_h;
    scene_half_extents(view, &half_w, &half_h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // glFrustum takes its extents on the near plane, so the unit-distance extents are scaled by
    // near_plane.
    glFrustum(-half_w * near_plane, half_w * near_plane, -half_h * near_plane,
              half_h * near_plane, near_plane, far_plane);
    glMatrixMode(GL_MODELVIEW);
}

void scene_camera_load(const SceneView *view) {
    const Vec3 &x = view->x, &y = view->y, &z = view->z, &p = view->pos;
    // Column-major, so the camera axes form the rows of the rotation (the transpose of the
    // placement); the last column is minus each axis dotted with the position, which brings the
    // eye to the origin.
    GLfloat m[16] = {
        x.x, y.x, z.x, 0,
        x.y, y.y, z.y, 0,
        x.z, y.z, z.z, 0,
        -vec_dot(x, p), -vec_dot(y, p), -vec_dot(z, p), 1,
    };
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(m);
}

void scene_configure(const SceneConfig *config) {
    scene.config = *config;
    // The copy is kept for later track changes and draws, which read shaders and the other
    // settings from scene.config.
    model_draw_configure(config->lod_scale, config->lod_bias, config->vertex_arrays,
                         config->shaders);
}

// A null argument clears every hook, after which the ground and bikes are not drawn.
void scene_set_hooks(const SceneHooks *hooks) { scene.hooks = hooks ? *hooks : SceneHooks{}; }

const SceneStats *scene_stats() { return &scene.stats; }

void scene_time_parts(int on) { scene.time_parts = on ? 1 : 0; }

const char *scene_part_name(int part) {
    static const char *const names[SCENE_PARTS] = {"update", "clear",     "ground",     "statues",
                                                   "sky",    "bikes",     "billboards", "flares"};
    return part >= 0 && part < SCENE_PARTS ? names[part] : "";
}

void scene_track_changed() {
    Track *track = track_get();
    // The old order, statue measures and atlas are released first, so a track without a name
    // leaves none of the previous track's data behind.
    scene_order_make(0);
    statues_measure(nullptr);
    billboard_atlas_free();
    if (!track->name)
        return;
    Lighting *l = &track->lighting;
    for (int i = 0; i < SKY_FACES; i++) {
        l->sky_textures[i] = texture_of(l->sky[i]);
        // A sky picture's side spans a quarter turn, so the sky is seen magnified nearly
        // everywhere: its top level alone, sampled without choosing among levels, looks the
        // same and fills faster.
        if (l->sky_textures[i]) {
            // glTexParameteri acts on the texture currently bound, which is why the bind comes
            // first.
            gl_state_bind_texture(0, unsigned(l->sky_textures[i]));
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        }
    }
    l->sky_env_texture = texture_of(l->sky_env);
    for (int i = 0; i < l->flares.count; i++) {
        Flare *flare = array_get<Flare>(&l->flares, i);
        for (int e = 0; e < flare->element_count; e++)
            flare->elements[e].texture = texture_of(flare->elements[e].texture_name);
    }
    for (int i = 0; i < track->statues.count; i++) {
        Statue *s = array_get<Statue>(&track->statues, i);
        s->texture = texture_of(s->texture_name);
        // Normal and specular maps are looked up only while shaders are on; otherwise they stay 0.
        s->normal_map = scene.config.shaders ? texture_of(s->normal_map_name) : 0;
        s->spec_map = scene.config.shaders ? texture_of(s->spec_map_name) : 0;
        model_gl_prepare(s->model);
    }
    for (int i = 0; i < track->billboards.count; i++) {
        Billboard *b = array_get<Billboard>(&track->billboards, i);
        b->texture = texture_of(b->texture_name);
    }
    Flaggers *f = &track->flaggers;
    for (int i = 0; i < f->list.count; i++) {
        Flagger *flagger = array_get<Flagger>(&f->list, i);
        flagger->texture = texture_of(flagger->texture_name);
        flagger->texture_active = texture_of(flagger->texture_active_name);
    }
    for (int i = 0; i < START_MARSHAL_PICTURES; i++)
        f->start.textures[i] = texture_of(f->start.pictures[i]);
    for (int i = 0; i < LAP_MARSHAL_PICTURES; i++)
        f->lap_board.textures[i] = texture_of(f->lap_board.pictures[i]);
    Terrain *t = &track->terrain;
    // The count is also capped at SURFACE_MAX to stay inside the surfaces array.
    for (int i = 0; i < t->surface_count && i < SURFACE_MAX; i++)
        for (RoostType &roost : t->surfaces[i].roost)
            roost.texture = texture_of(roost.texture_name);
    track->map_texture = texture_of(track->map_picture);
    // These three run last, once every texture id on the track has been set.
    scene_order_make(track->billboards.count);
    statues_measure(track);
    billboard_atlas_make(track);
}

void scene_shutdown() {
    scene_order_make(0);
    statues_measure(nullptr);
    billboard_atlas_free();
    models_gl_shutdown();
}

void scene_envmat(const SceneView *view, float out[9]) {
    // Eye space to world: the camera's axes as the columns.
    const Vec3 c[3] = {view->x, view->y, view->z};
    for (int row = 0; row < 3; row++)
        for (int col = 0; col < 3; col++)
            out[3 * row + col] = (&c[col].x)[row];
}

// The bikes' reflections look up the sky in world directions.
static void bikes_envmat_load(const SceneView *view) {
    // Without shaders there is no reflection matrix to set.
    if (!scene.config.shaders)
        return;
    float envmat[9];
    scene_envmat(view, envmat);
    shader_set_envmat(envmat);
}

void scene_draw(const SceneView *view) {
    Track *track = track_get();
    scene.stats = SceneStats{};
    model_triangles_take();
    double mark = part_begin();
    // With no track or an empty window the frame returns with its stats zeroed and nothing drawn.
    if (!track->name || view->width <= 0 || view->height <= 0)
        return;
    int step = physics_step_count();

    // 1. Texture animations.
    anim_update(step);
    // 2. Gate highlights and marshals.
    int gates[RIDER_SLOTS];
    // Highlights must be set before scene_flaggers_update, which reads them to choose each
    // flagger's picture.
    scene_gate_highlights(&track->timing, gates, next_gates_gather(gates));
    scene_flaggers_update(&track->flaggers, &track->billboards, &track->timing, step);
    marshals_update(track, step);
    // 3. The ground's textures.
    if (scene.hooks.ground_update)
        scene.hooks.ground_update(view);

    part_end(SCENE_PART_UPDATE, &mark);
    // 4. Projection, camera, clear, light and fog.
    const Lighting *l = &track->lighting;
    float near_plane = l->near_plane, far_plane = l->far_plane;
    // The negated test also catches NaN. The order matters: near is clamped first and then capped
    // by the rider's own near_max; far must exceed twice near, else it becomes LIGHTING_FAR_MAX
    // when too large or 2 x near otherwise. Example: near 0.25 and far 0.3 give far 0.5.
    if (!(near_plane >= LIGHTING_NEAR_MIN && near_plane <= LIGHTING_NEAR_MAX))
        near_plane = 0.25f;
    if (view->near_max > 0 && near_plane > view->near_max)
        near_plane = view->near_max;
    if (!(far_plane > near_plane * 2 && far_plane <= LIGHTING_FAR_MAX))
        far_plane = far_plane > LIGHTING_FAR_MAX ? LIGHTING_FAR_MAX : near_plane * 2;
    // Kept for the later steps, where the flares' depth rule needs this frame's range.
    scene.near_plane = near_plane;
    scene.far_plane = far_plane;
    scene_projection_set(view, near_plane, far_plane);
    scene_camera_load(view);
    // Clearing to the fog colour makes distant geometry fade into the background.
    glClearColor(l->fog_color[0], l->fog_color[1], l->fog_color[2], 0.0f);
    // Depth state is set before the clear, because GL's depth mask also controls whether glClear
    // clears the depth buffer.
    gl_state_depth(1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    light_set(l);
    // Read back once, after the projection and camera are loaded, for later steps that project
    // points themselves.
    glGetDoublev(GL_PROJECTION_MATRIX, scene.projection);
    glGetDoublev(GL_MODELVIEW_MATRIX, scene.modelview);
    glGetIntegerv(GL_VIEWPORT, scene.viewport);

    part_end(SCENE_PART_CLEAR, &mark);
    // 5. Opaque bikes when drawn apart, ground, then statues.
    SceneCull cull;
    scene_cull_make(view, &cull);
    if (scene.hooks.bikes_draw_opaque) {
        bikes_envmat_load(view);
        scene.hooks.bikes_draw_opaque(view);
        // The hook may leave any GL state or modelview in place, so both are restored before the
        // ground is drawn.
        gl_state_reset();
        scene_camera_load(view);
        part_end(SCENE_PART_BIKES, &mark);
    }
    if (scene.hooks.ground_draw) {
        scene.hooks.ground_draw(view);
        gl_state_reset();
        scene_camera_load(view);
        // A software rasteriser starts on the ground while this thread goes on with the
        // statues, the bikes and the billboards.
        glFlush();
    }
    // Ended even when there is no ground hook, so the ground part holds whatever time passed since
    // the previous mark.
    part_end(SCENE_PART_GROUND, &mark);
    statues_draw(track, view->pos, &cull);
    part_end(SCENE_PART_STATUES, &mark);
    // 6. Sky.
    sky_draw(track, view);
    part_end(SCENE_PART_SKY, &mark);
    // 7. Bikes and riders under the reflection matrix.
    if (scene.hooks.bikes_draw) {
        bikes_envmat_load(view);
        scene.hooks.bikes_draw(view);
        scene_camera_load(view);
    }
    part_end(SCENE_PART_BIKES, &mark);
    // 8. Billboards.
    billboards_draw(track, view, &cull);
    part_end(SCENE_PART_BILLBOARDS, &mark);
    // 9. Lens flares.
    flares_draw(track, view);
    part_end(SCENE_PART_FLARES, &mark);

    // The frame ends in a neutral state (no fog or lighting, the fixed pipeline, no blending) for
    // whatever draws after it.
    glDisable(GL_FOG);
    glDisable(GL_LIGHTING);
    shader_use(SHADER_FIXED);
    gl_state_blend(BLEND_OFF);
    gl_state_depth(1, 1);
    scene.stats.triangles = model_triangles_take();
}

// ---- Decisions ----

void scene_gate_highlights(Timing *timing, const int *next_gates, int count) {
    // Only gates inside both gate_count and GATES_MAX are cleared, matching the bounds used when
    // they are lit.
    for (int i = 0; i < timing->gate_count && i < GATES_MAX; i++)
        timing->gates[i].highlight = 0;
    for (int i = 0; i < count; i++) {
        int g = next_gates[i];
        if (g >= 0 && g < timing->gate_count && g < GATES_MAX)
            timing->gates[g].highlight = 1;
    }
}

int scene_flaggers_update(Flaggers *flaggers, Array *billboards, const Timing *timing, int step) {
    int changed = 0;
    for (int i = 0; i < flaggers->list.count; i++) {
        const Flagger *f = array_get<Flagger>(&flaggers->list, i);
        int active = 0;
        for (int g : f->gates)
            active |= g >= 0 && g < timing->gate_count && g < GATES_MAX &&
                      timing->gates[g].highlight;
        // A flagger whose billboard index lies out of range is skipped entirely and is not
        // counted.
        if (f->billboard < 0 || f->billboard >= billboards->count)
            continue;
        int want = active ? f->texture_active : f->texture;
        if (array_get<Billboard>(billboards, f->billboard)->texture != want) {
            billboard_show(billboards, f->billboard, want, step);
            changed++;
        }
    }
    return changed;
}

int start_marshal_picture(float seconds_to_drop, float path_time, float *along) {
    // A non-finite or non-positive walk time becomes 1 s, and a NaN time reads as the moment of
    // the drop, giving picture 4 with along 1.
    float walk = std::isfinite(path_time) && path_time > 0 ? path_time : 1.0f;
    float t = std::isfinite(seconds_to_drop) ? seconds_to_drop : 0.0f;
    // He shows the 30-second board, then the 5-second board for three seconds, walks off
    // the grid so as to be clear at the drop, and waves the start from there.
    float walk_from = -walk, board5_from = -walk - 3.0f;
    *along = 0;
    // Example with walk 2: at -40 s, picture 0; at -10, picture 1; at -4, picture 2 (from -5 to
    // -2); at -1, picture 3 with along (-1 + 2) / 2 = 0.5; from 0 onward, picture 4.
    if (t < -30.0f && t < board5_from)
        return 0;
    if (t < board5_from)
        return 1;
    if (t < walk_from)
        return 2;
    if (t < 0) {
        *along = (t - walk_from) / walk;
        return 3;
    }
    *along = 1;
    return 4;
}

int lap_marshal_picture(int laps_left, int results_final) {
    // Final results override any lap count; otherwise 1 left gives 1, 2 left gives 0, and anything
    // more, such as the 1000 used for an unknown total, gives 3.
    if (results_final || laps_left <= 0)
        return 2;
    if (laps_left == 1)
        return 1;
    return laps_left == 2 ? 0 : 3;
}
