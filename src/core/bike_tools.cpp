// Pictures and frame times of bikes and riders, drawn by the game's own scene from the
// game's reset and step driver.
#include "core/bike_tools.h"

#include <GL/gl.h>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "bike/bike_local.h"
#include "bike/pose.h"
#include "core/game.h"
#include "core/race_reset.h"
#include "core/render_tools.h"
#include "core/startup.h"
#include "core/tool_frames.h"
#include "platform/window.h"
#include "race/timing.h"
#include "render/bike_draw.h"
#include "render/gl_state.h"
#include "render/ground.h"
#include "render/model.h"
#include "render/scene.h"
#include "render/shaders.h"
#include "settings/settings.h"
#include "track/terrain.h"
#include "track/track.h"

namespace {

const char *const BENCH_TRACK = "rabbithill";

// How the bench times the scene's bike pass: its own time on this thread (what it costs to
// hand the bikes to GL), or with GL finished before and after it (submission and drawing), or
// that with every pixel but one cut away (all but the filling of pixels).
enum PassTiming { PASS_UNTIMED, PASS_SUBMIT, PASS_FINISHED, PASS_NO_FILL };

struct PassClock {
    int mode;                    // PassTiming
    double ms;                   // the last pass
};

PassClock g_pass = {PASS_UNTIMED, 0};

// One bike pass, timed as g_pass.mode asks.
void pass_timed(void (*draw)(const SceneView *), const SceneView *view) {
    if (g_pass.mode == PASS_UNTIMED) {
        draw(view);
        return;
    }
    if (g_pass.mode != PASS_SUBMIT) glFinish();
    if (g_pass.mode == PASS_NO_FILL) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 1, 1);
    }
    auto t0 = std::chrono::steady_clock::now();
    draw(view);
    if (g_pass.mode != PASS_SUBMIT) glFinish();
    g_pass.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (g_pass.mode == PASS_NO_FILL) glDisable(GL_SCISSOR_TEST);
}

// Every bike in one pass after the ground.
void bikes_draw_timed(const SceneView *view) { pass_timed(bikes_draw, view); }
// The opaque bikes before the ground, as the game draws them.
void bikes_opaque_timed(const SceneView *view) { pass_timed(bikes_draw_opaque, view); }

// A race of count robots on the track, not yet stepped: every bike at its start place.
int grid_race(const char *track, int count) {
    if (!race_select_track(track)) return 0;
    int types[RIDER_SLOTS] = {};
    for (int i = 0; i < count && i < RIDER_SLOTS; i++) types[i] = START_ROBOT;
    return race_reset(types, 0, 0, 0, 3, 2) && track_get()->name;
}

void race_frames(LoopStep *step, long *frame, long frames) {
    for (long f = 0; f < frames; f++, (*frame)++) tool_race_frame(step, *frame);
}

// The bike drawing and scene for shaders and reflections on or off, in the game's order (the
// opaque bikes before the ground) or, late, with every bike in one timed pass after it.
void bikes_configure(int shaders, int reflections, int hide_rider, int late = 0) {
    settings.use_shader.index = shaders;
    settings.reflections.index = reflections;
    view_scene_configure();
    BikeDrawConfig config = {};
    config.shaders = shaders && shaders_enabled();
    config.reflections = reflections;
    config.hide_rider = hide_rider;
    config.ghost_fade_distance = float(settings.ghost_fade_distance.value);
    bike_draw_configure(&config);
    if (late) {
        const SceneHooks hooks = {ground_update_textures, ground_draw, bikes_draw_timed, nullptr};
        scene_set_hooks(&hooks);
    }
}

// Draws the scene from pose, through the eyes of the rider in eyes_slot (-1: nobody's), and
// leaves the frame open.
int frame_show(const CameraPose &pose, int eyes_slot) {
    bike_draw_set_eyes(eyes_slot);
    return tool_frame_draw(pose, 1);
}

int shot(const std::string &path, const CameraPose &pose, int eyes = -1) {
    return frame_show(pose, eyes) && tool_picture_save(path);
}

// A camera beside a bike: right of it (side > 0) or left, at distance, looking at its frame.
CameraPose beside(const Bike *bike, float side, float distance, float up, float ahead) {
    Vec3 c = bike_position(bike);
    Vec3 right = body_axis(bike->body[BODY_FRAME], 0), back = body_axis(bike->body[BODY_FRAME], 2);
    right.y = back.y = 0;
    right = vec_normalize(right);
    back = vec_normalize(back);
    Vec3 eye = c + right * (side * distance) - back * ahead + vec3(0, up, 0);
    Vec3 d = c + vec3(0, 1.5f, 0) - eye;
    float h = std::sqrt(d.x * d.x + d.z * d.z);
    return render_camera_at(eye, std::atan2(-d.x, -d.z), std::atan2(d.y, h > 0 ? h : 1e-3f), 50);
}

// Behind and above the middle of the bikes on the grid (of the grid when it is empty),
// looking down the start straight.
CameraPose grid_camera() {
    const Timing *t = &track_get()->timing;
    Vec3 centre = vec3(0, 0, 0);
    int n = 0;
    for (int s = 0; s < RIDER_SLOTS; s++)
        if (race.bike[s]) {
            centre = centre + bike_position(race.bike[s]);
            n++;
        }
    for (int i = 0; !n && i < t->start_count; i++) centre = centre + t->start_pos[i];
    if (!n) n = t->start_count;
    if (n) centre = centre * (1.0f / float(n));
    float heading = t->start_count ? t->start_heading[0] : 0;
    Vec3 forward = vec3(-std::sin(heading), 0, -std::cos(heading));
    Vec3 eye = centre - forward * 25.0f;
    eye.y = terrain_height(&track_get()->terrain, eye.x, eye.z) + 9.0f;
    return render_camera_at(eye, heading, -0.3f, 75);
}

// The first bike in the air for a while, or null.
Bike *airborne_bike() {
    for (int s = 0; s < RIDER_SLOTS; s++) {
        Bike *b = race.bike[s];
        if (b && !wheel_touches(b, 0) && !wheel_touches(b, 1) && !bike_crashed(b)) return b;
    }
    return nullptr;
}

// Turns the whole bike and rider by angle about the line along its heading on the ground
// under its frame, as a rider stopped and leaning over a foot would stand (a picture's pose;
// nothing is stepped afterwards). The angle turns about the forward direction.
void lean_in_place(Bike *bike, float angle) {
    Vec3 c = bike_position(bike), f = body_axis(bike->body[BODY_FRAME], 2) * -1.0f;
    f.y = 0;
    f = vec_normalize(f);
    c.y = terrain_height(&track_get()->terrain, c.x, c.z);
    dMatrix3 q;
    dRFromAxisAndAngle(q, f.x, f.y, f.z, angle);
    for (int i = 0; i < BIKE_BODY_COUNT; i++) {
        dBodyID body = bike->body[i];
        const dReal *p = dBodyGetPosition(body);
        dReal d[3] = {p[0] - c.x, p[1] - c.y, p[2] - c.z};
        dReal moved[3];
        for (int r = 0; r < 3; r++) moved[r] = q[4 * r] * d[0] + q[4 * r + 1] * d[1] + q[4 * r + 2] * d[2];
        dBodySetPosition(body, c.x + moved[0], c.y + moved[1], c.z + moved[2]);
        dMatrix3 turned;
        dMultiply0_333(turned, q, dBodyGetRotation(body));
        dBodySetRotation(body, turned);
    }
}

// CPU time of every thread of the process (the rasteriser's too), ms.
double process_cpu_ms() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Where the 20 bikes' time goes: their pass in the game's order (the opaque bikes before the
// ground) handed over (this thread's time, while the rasteriser may still be busy with the
// ground's pictures), drawn (GL finished before and after it), and drawn with every pixel but
// one cut away; the difference of the last two is what the triangles' set-up and pixels cost.
int pass_split() {
    printf("\n| shaders | bikes | pass handed over ms | pass drawn ms | pass drawn, one pixel ms "
           "| triangle set-up and pixels ms |\n|---|---|---|---|---|---|\n");
    const int modes[3] = {PASS_SUBMIT, PASS_FINISHED, PASS_NO_FILL};
    const int rounds = 40;
    for (int shaders = 1; shaders >= 0; shaders--) {
        if (!grid_race(BENCH_TRACK, 20)) return 1;
        bikes_configure(shaders, 1, 0);
        const SceneHooks hooks = {ground_update_textures, ground_draw, bikes_draw_faded,
                                  bikes_opaque_timed};
        scene_set_hooks(&hooks);
        CameraPose pose = grid_camera();
        std::vector<double> ms[3];
        for (int f = 0; f < 3 * rounds + 3; f++) {
            g_pass.mode = modes[f % 3];
            if (!frame_show(pose, -1)) break;
            frame_end(game.window);
            if (f >= 3) ms[f % 3].push_back(g_pass.ms);
        }
        g_pass.mode = PASS_UNTIMED;
        double drawn = median(ms[1]), one_pixel = median(ms[2]);
        printf("| %s | 20 | %.2f | %.2f | %.2f | %.2f |\n", shaders ? "on" : "off", median(ms[0]),
               drawn, one_pixel, drawn - one_pixel);
        fflush(stdout);
    }
    return 0;
}

// Where the 20 bikes of the grid sit in the bench's view: distance from the eye and how
// many pixels tall a bike and rider (6 ft) stand there.
int grid_layout() {
    if (!grid_race(BENCH_TRACK, 20)) return 1;
    CameraPose pose = grid_camera();
    // Pixels per foot at unit depth: the horizontal field is for a 4:3 window, 720 rows tall.
    const float pixels = 360.0f / (0.75f * std::tan(pose.fov * float(M_PI) / 360.0f));
    printf("\n| slot | distance ft | height px |\n|---|---|---|\n");
    for (int s = 0; s < RIDER_SLOTS; s++) {
        const Bike *b = race.bike[s];
        if (!b) continue;
        Vec3 d = bike_position(b) - pose.pos;
        float depth = -vec_dot(d, pose.z);
        printf("| %d | %.1f | %.0f |\n", s, vec_length(d), depth > 0 ? 6.0f * pixels / depth : 0);
    }
    return 0;
}

}  // namespace

int bike_tools_wanted() {
    return render_tools.method &&
           (!strcmp(render_tools.method, "bikes") || !strcmp(render_tools.method, "bikes-count"));
}

int bike_shots_run(const char *dir) {
    const std::string base = std::string(dir) + "/";
    int ok = 1;
    const char *track = startup.track && strcmp(startup.track, "all") ? startup.track : BENCH_TRACK;
    LoopStep step;
    long frame = 0;
    // One rider alone at the gate: close pictures without neighbours in the way.
    if (!grid_race(track, 1)) return 1;
    bikes_configure(1, 1, 0);
    loop_step_reset(&step);
    race_frames(&step, &frame, 30);
    Bike *alone = race.bike[0];
    ok &= shot(base + "gate-side.png", beside(alone, 1, 7, 0.5f, 0));
    // The rider's own eyes, arms shown and hidden.
    ok &= shot(base + "eyes-rider.png", camera_riding(alone, 0, 35, 75), 0);
    bikes_configure(1, 1, 1);
    ok &= shot(base + "eyes-hidden.png", camera_riding(alone, 0, 35, 75), 0);
    // The light on and off the shiny parts, and the fixed pipeline.
    bikes_configure(1, 0, 0);
    ok &= shot(base + "reflections-off.png", beside(alone, -1, 6, 0.5f, 1));
    bikes_configure(1, 1, 0);
    ok &= shot(base + "reflections-on.png", beside(alone, -1, 6, 0.5f, 1));
    bikes_configure(0, 1, 0);
    ok &= shot(base + "shaders-off.png", beside(alone, -1, 6, 0.5f, 1));
    bikes_configure(1, 1, 0);
    // Standing still upright with a foot down: both feet beside the hips.
    alone->dab_anim = 1;
    ok &= shot(base + "foot-down.png", beside(alone, 1, 7, 0.5f, 3));
    // Stopped and leaning right (a negative lean angle) over the one foot down, seen from
    // ahead on that side.
    lean_in_place(alone, -0.35f);
    if (bike_lean_angle(alone) > 0) lean_in_place(alone, 0.7f);
    ok &= shot(base + "foot-down-leaned.png", beside(alone, 1, 8, 0.5f, -4));
    printf("leaned %.2f rad\n", bike_lean_angle(alone));
    alone->dab_anim = 0;

    // The full grid, then the race: someone in the air, a crash with the rider thrown.
    if (!grid_race(track, 20)) return 1;
    loop_step_reset(&step);
    frame = 0;
    race_frames(&step, &frame, 30);
    ok &= shot(base + "gate-grid.png", grid_camera());
    // The same with every bike drawn after the ground: the same picture.
    bikes_configure(1, 1, 0, 1);
    ok &= shot(base + "gate-grid-late.png", grid_camera());
    bikes_configure(1, 1, 0);
    for (int tries = 0; tries < 900 && !airborne_bike(); tries++) race_frames(&step, &frame, 1);
    if (Bike *air = airborne_bike()) ok &= shot(base + "mid-air.png", beside(air, 1, 14, 2, 4));
    // Leaning hard through a turn with both wheels down.
    Bike *leaning = nullptr;
    for (int tries = 0; tries < 1800 && !leaning; tries++) {
        race_frames(&step, &frame, 1);
        for (int s = 0; s < RIDER_SLOTS && !leaning; s++) {
            Bike *b = race.bike[s];
            if (b && !bike_crashed(b) && std::fabs(bike_lean_angle(b)) > 0.6f &&
                wheel_touches(b, 0) && wheel_touches(b, 1))
                leaning = b;
        }
    }
    if (leaning) ok &= shot(base + "berm.png", beside(leaning, 0, 10, 2, 12));
    Bike *crasher = race.bike[1];
    rider_crash(crasher);
    race_frames(&step, &frame, 20);
    ok &= shot(base + "crashed.png", beside(crasher, 1, 12, 3, 0));
    return ok ? 0 : 1;
}

namespace {

// The grid with shaders off, drawn COUNT_FRAMES frames untimed, for a profiler or
// instruction counts, which a shared machine's load does not move: even frames show the 20
// bikes and odd ones the same view without them, so a profile taken frame by frame (a dump
// after each frame_end) gives the bikes' whole cost, the rasteriser's included, as the
// difference of two neighbours.
const int COUNT_FRAMES = 300;

int bike_count_run() {
    if (!grid_race(BENCH_TRACK, 20)) return 1;
    bikes_configure(0, 1, 0);
    CameraPose pose = grid_camera();
    Bike *kept[RIDER_SLOTS];
    for (int s = 0; s < RIDER_SLOTS; s++) kept[s] = race.bike[s];
    int ok = 1;
    for (int f = 0; f < COUNT_FRAMES && ok; f++) {
        for (int s = 0; s < RIDER_SLOTS; s++) race.bike[s] = f % 2 ? nullptr : kept[s];
        ok = frame_show(pose, -1);
        if (ok) frame_end(game.window);
    }
    for (int s = 0; s < RIDER_SLOTS; s++) race.bike[s] = kept[s];
    if (!ok) return 1;
    printf("drew %d frames, the 20 bikes of the grid in every other one, shaders off\n",
           COUNT_FRAMES);
    return 0;
}

}  // namespace

int bike_bench_run() {
    if (!strcmp(render_tools.method, "bikes-count")) return bike_count_run();
    // Frames with and without the bikes alternate, so a machine busy with something else
    // slows both alike and the ratio holds; "0 bikes" is the same grid with every bike hidden.
    // The last row draws every bike after the ground, the order before opaque bikes went first.
    const struct { int count, late; } rows[4] = {{1, 0}, {20, 0}, {40, 0}, {20, 1}};
    const int pairs = 60;
    // The CPU time a frame takes over every thread, with the bikes and without, is steadier
    // than the wall clock on a machine busy with other work; its ratio is printed beside.
    printf("| shaders | bikes | median frame ms | fps | without bikes ms | %% of the frame rate "
           "| %% by CPU time | bikes drawn | model triangles |\n|---|---|---|---|---|---|---|---|---|\n");
    for (int shaders = 1; shaders >= 0; shaders--)
        for (const auto &row : rows) {
            const int count = row.count;
            if (!grid_race(BENCH_TRACK, count)) return 1;
            bikes_configure(shaders, 1, 0, row.late);
            CameraPose pose = grid_camera();
            Bike *kept[RIDER_SLOTS];
            int drawn = 0;
            for (int s = 0; s < RIDER_SLOTS; s++) {
                kept[s] = race.bike[s];
                drawn += kept[s] != nullptr;
            }
            std::vector<double> with_ms, without_ms, with_cpu, without_cpu, tris;
            for (int f = 0; f < 2 * pairs + 4; f++) {
                int shown = f % 2;
                for (int s = 0; s < RIDER_SLOTS; s++) race.bike[s] = shown ? kept[s] : nullptr;
                double cpu0 = process_cpu_ms();
                auto t0 = std::chrono::steady_clock::now();
                if (!frame_show(pose, -1)) break;
                frame_end(game.window);
                double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
                if (f < 4) continue;   // the first frames compile what they meet
                (shown ? with_ms : without_ms).push_back(ms);
                (shown ? with_cpu : without_cpu).push_back(process_cpu_ms() - cpu0);
                if (shown) tris.push_back(double(scene_stats()->triangles));
            }
            for (int s = 0; s < RIDER_SLOTS; s++) race.bike[s] = kept[s];
            double m = median(with_ms), m0 = median(without_ms);
            double c = median(with_cpu), c0 = median(without_cpu);
            printf("| %s | %d%s | %.2f | %.1f | %.2f | %.0f %% | %.0f %% | %d | %.0f |\n",
                   shaders ? "on" : "off", count, row.late ? ", after the ground" : "", m,
                   m > 0 ? 1000 / m : 0, m0, m > 0 ? 100.0 * m0 / m : 0, c > 0 ? 100.0 * c0 / c : 0,
                   drawn, median(tris));
            fflush(stdout);
        }
    if (pass_split() || grid_layout()) return 1;
    // Pose and CPU skinning per bike, on the last grid.
    std::vector<Bike *> bikes;
    for (int s = 0; s < RIDER_SLOTS; s++)
        if (race.bike[s]) bikes.push_back(race.bike[s]);
    if (bikes.empty()) return 0;
    static RiderPose pose;
    const int rounds = 200;
    auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; r++)
        for (Bike *b : bikes) rider_pose(b, &pose);
    double pose_us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() /
                     double(rounds * bikes.size());
    Model *body = bikes[0]->graphics.body;
    double skin_us = 0;
    if (body) {
        rider_pose(bikes[0], &pose);
        auto t1 = std::chrono::steady_clock::now();
        for (int r = 0; r < rounds; r++)
            for (Model *mesh = body; mesh; mesh = mesh->next_mesh)
                model_skin(mesh, RIDER_BONES, bikes[0]->model.bone_centres, pose.translations,
                           pose.rotations);
        skin_us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t1).count() / rounds;
    }
    printf("pose %.2f us per bike; CPU skinning %s%.1f us per rider\n", pose_us, body ? "" : "(no rider model) ",
           skin_us);
    return 0;
}
