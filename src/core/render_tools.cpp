// The game's camera handed to the scene, and the render tools: pictures of each track a few
// seconds into a robot race, and the frame-rate bench through each track's lap. Both ride the
// game's own reset and step driver with 20 robots and draw with the game's scene.
#include "core/render_tools.h"

#include <GL/gl.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "core/bike_tools.h"
#include "core/game.h"
#include "core/race_reset.h"
#include "core/startup.h"
#include "core/step.h"
#include "core/tool_frames.h"
#include "platform/log.h"
#include "platform/window.h"
#include "race/timing.h"
#include "render/ground.h"
#include "render/bike_draw.h"
#include "render/model_draw.h"
#include "render/scene.h"
#include "render/shaders.h"
#include "render/texture.h"
#include "settings/settings.h"
#include "track/billboards.h"
#include "track/track.h"

namespace {

enum {
    TOOL_WIDTH = 1280,
    TOOL_HEIGHT = 720,
    TOOL_ROBOTS = 20,
    BENCH_LAP_FRAMES = 900,
    BENCH_CAMERA_FRAMES = 60,
    BENCH_PART_FRAMES = 300,    // the lap again, each part of the frame timed
};

const float FRAME_SECONDS = 1.0f / TOOL_FPS;
const float EYE_HEIGHT_FT = 6.0f;
const double GROUND_BUDGET_MS = 8.0;    // ground composition per frame

// The lap as a line through its gates, with the length along it.
struct LapPath {
    std::vector<Vec3> points;
    std::vector<float> s;        // length from the first point, ft
    float length;
};

LapPath lap_path(const Track *track) {
    LapPath path = {{}, {}, 0};
    const Timing *t = &track->timing;
    int first = t->first_lap_len;
    for (int k = 0; k < t->normal_lap_len; k++) {
        int gate = t->lap_order[first + k] % LAP_ENTRY_FLAGGED;
        if (gate >= 0 && gate < t->gate_count)
            path.points.push_back(t->gates[gate].pos);
    }
    if (path.points.empty())
        for (int i = 0; i < t->start_count; i++)
            path.points.push_back(t->start_pos[i]);
    if (path.points.empty())
        path.points.push_back(vec3(0.5f * track->terrain.world_size, 0, 0.5f * track->terrain.world_size));
    path.points.push_back(path.points.front());   // the lap closes
    float s = 0;
    for (size_t i = 0; i < path.points.size(); i++) {
        if (i > 0) {
            Vec3 d = path.points[i] - path.points[i - 1];
            s += std::sqrt(d.x * d.x + d.z * d.z);
        }
        path.s.push_back(s);
    }
    path.length = s;
    return path;
}

// The point of the lap at length s (wrapped), on the ground.
Vec3 lap_at(const LapPath &path, const Terrain *terrain, float s) {
    if (path.length <= 0)
        return path.points.front();
    s = std::fmod(s, path.length);
    if (s < 0)
        s += path.length;
    size_t i = 1;
    while (i + 1 < path.s.size() && path.s[i] < s)
        i++;
    float span = path.s[i] - path.s[i - 1];
    float f = span > 0 ? (s - path.s[i - 1]) / span : 0;
    Vec3 p = path.points[i - 1] + (path.points[i] - path.points[i - 1]) * f;
    p.y = terrain_height(terrain, p.x, p.z);
    return p;
}

float heading_towards(Vec3 from, Vec3 to) { return std::atan2(-(to.x - from.x), -(to.z - from.z)); }

CameraPose look_at(Vec3 eye, Vec3 target, float fov) {
    Vec3 d = target - eye;
    float h = std::sqrt(d.x * d.x + d.z * d.z);
    return render_camera_at(eye, heading_towards(eye, target), std::atan2(d.y, h > 0 ? h : 1e-3f),
                            fov);
}

// A race of 20 robots on the track: the reset as "New Race" runs it, three laps, expert.
int robot_race(const char *track_name) {
    if (!race_select_track(track_name)) {
        fprintf(stderr, "rutmoor: no track '%s'\n", track_name);
        return 0;
    }
    int types[RIDER_SLOTS] = {};
    for (int i = 0; i < TOOL_ROBOTS; i++)
        types[i] = START_ROBOT;
    if (!race_reset(types, 0, 0, 0, 3, 2) || !track_get()->name) {
        fprintf(stderr, "rutmoor: the track '%s' could not be loaded\n", track_name);
        return 0;
    }
    return 1;
}

// The start: from behind the grid, above the riders' heads, looking down the start straight.
CameraPose start_camera(const Track *track) {
    const Timing *t = &track->timing;
    Vec3 centre = vec3(0, 0, 0);
    float heading = 0;
    int n = t->start_count;
    for (int i = 0; i < n; i++)
        centre = centre + t->start_pos[i];
    if (n > 0) {
        centre = centre * (1.0f / float(n));
        heading = t->start_heading[0];
    }
    Vec3 forward = vec3(-std::sin(heading), 0, -std::cos(heading));
    Vec3 eye = centre - forward * 40.0f;
    eye.y = terrain_height(&track->terrain, eye.x, eye.z) + 14.0f;
    Vec3 target = centre + forward * 120.0f;
    target.y = terrain_height(&track->terrain, target.x, target.z) + 2.0f;
    return look_at(eye, target, 75);
}

// The biggest jump: the steepest rise over 24 ft of the lap, seen from beside its lip.
CameraPose jump_camera(const Track *track, const LapPath &path) {
    const Terrain *terrain = &track->terrain;
    float best = -1e9f, best_s = 0;
    for (float s = 0; s < path.length; s += 2) {
        float rise = lap_at(path, terrain, s).y - lap_at(path, terrain, s - 24).y;
        float drop = lap_at(path, terrain, s).y - lap_at(path, terrain, s + 16).y;
        float score = rise + 0.5f * drop;
        if (score > best) {
            best = score;
            best_s = s;
        }
    }
    Vec3 lip = lap_at(path, terrain, best_s);
    Vec3 ahead = lap_at(path, terrain, best_s + 10);
    Vec3 d = ahead - lip;
    float h = std::sqrt(d.x * d.x + d.z * d.z);
    Vec3 side = h > 0 ? vec3(-d.z / h, 0, d.x / h) : vec3(1, 0, 0);
    Vec3 back = h > 0 ? vec3(-d.x / h, 0, -d.z / h) : vec3(0, 0, 1);
    Vec3 eye = lip + side * 45.0f + back * 25.0f;
    eye.y = std::max(terrain_height(terrain, eye.x, eye.z), lip.y) + 8.0f;
    return look_at(eye, lip + vec3(0, 3, 0), 70);
}

// A track camera's overview: from its place towards the middle of the gates it watches.
CameraPose track_camera(const Track *track, int index, const LapPath &path) {
    const Cameras *cams = &track->cameras;
    if (index < 0 || index >= cams->list.count) {
        Vec3 mid = lap_at(path, &track->terrain, 0);
        Vec3 eye = mid + vec3(120, 90, 120);
        return look_at(eye, mid, 70);
    }
    const Camera *cam = array_get<Camera>(&cams->list, index);
    Vec3 sum = vec3(0, 0, 0);
    int n = 0;
    for (int g = 0; g < CAMERA_GATES && g < track->timing.gate_count; g++)
        if (cams->gate_camera[g] == index) {
            sum = sum + track->timing.gates[g].pos;
            n++;
        }
    Vec3 target = n ? sum * (1.0f / float(n)) : lap_at(path, &track->terrain, 0);
    return look_at(cam->pos, target, std::max(40.0f, std::min(cam->fov, 90.0f)));
}

// Pictures (trees, people) standing within 30 ft of a point: what would block a camera there.
int pictures_near(const Track *track, Vec3 at) {
    int near = 0;
    for (int b = track->first_billboard; b < track->billboards.count; b++) {
        const Billboard *board = array_get<Billboard>(&track->billboards, b);
        float dx = board->pos.x - at.x, dz = board->pos.z - at.z;
        near += board->texture && dx * dx + dz * dz < 30.0f * 30.0f;
    }
    return near;
}

// The track camera with the fewest pictures (trees, people) within 30 ft of it: the one whose
// view nothing stands in front of. -1 when the track has none.
int clearest_camera(const Track *track) {
    int best = -1, fewest = 1 << 30;
    for (int c = 0; c < track->cameras.list.count; c++) {
        int near = pictures_near(track, array_get<Camera>(&track->cameras.list, c)->pos);
        if (near < fewest) {
            fewest = near;
            best = c;
        }
    }
    return best;
}

// The overview of the riders: of the track cameras within 300 ft of the start grid, the one
// with the fewest pictures in front of it (the one watching the start when that is as
// clear), turned to the grid; the clearest camera towards its own gates when none is near.
CameraPose start_track_camera(const Track *track, const LapPath &path) {
    const Timing *t = &track->timing;
    const Cameras *cams = &track->cameras;
    if (t->start_count > 0) {
        Vec3 grid = vec3(0, 0, 0);
        for (int i = 0; i < t->start_count; i++)
            grid = grid + t->start_pos[i];
        grid = grid * (1.0f / float(t->start_count));
        grid.y = terrain_height(&track->terrain, grid.x, grid.z) + 2;
        int first = t->first_lap_len > 0 ? t->lap_order[0] % LAP_ENTRY_FLAGGED : -1;
        int watching = first >= 0 && first < CAMERA_GATES ? cams->gate_camera[first] : -1;
        int best = -1, fewest = 1 << 30;
        for (int c = 0; c < cams->list.count; c++) {
            const Camera *cam = array_get<Camera>(&cams->list, c);
            if (vec_length(grid - cam->pos) >= 300)
                continue;
            int near = pictures_near(track, cam->pos) * 2 + (c == watching ? 0 : 1);
            if (near < fewest) {
                fewest = near;
                best = c;
            }
        }
        if (best >= 0) {
            const Camera *cam = array_get<Camera>(&cams->list, best);
            return look_at(cam->pos, grid, std::max(40.0f, std::min(cam->fov, 90.0f)));
        }
    }
    return track_camera(track, clearest_camera(track), path);
}

std::vector<std::string> tracks_asked() {
    std::vector<std::string> names;
    const TrackList *list = track_list();
    const char *wanted = startup.track;
    if (wanted && strcmp(wanted, "all") != 0) {
        names.push_back(wanted);
        return names;
    }
    for (int i = 0; i < list->count; i++) {
        const char *name = list->names[i];
        if (name[0] == '@')
            name++;
        names.push_back(name);
    }
    return names;
}

// Ground methods 1 .. 3 asked for; 0 stands for the configured one.
std::vector<int> methods_asked() {
    const char *m = render_tools.method;
    if (!m)
        return {0};
    if (!strcmp(m, "all"))
        return {1, 2, 3};
    int n = atoi(m);
    return {n >= 1 && n <= 3 ? n : 0};
}

// A "Terrain Rendering Method" choice the bench measures: the ground method (0 the
// configured one) and the shader programs off (0), on (1) or as configured (-1).
struct BenchChoice {
    int method;
    int shaders;
};

// The choices asked for: the configured one; a method number's Hardware line (shaders off)
// and, for 2 and 3, its Shaders line (shaders on); "all" the menu's five.
std::vector<BenchChoice> choices_asked() {
    std::vector<BenchChoice> choices;
    for (int method : methods_asked()) {
        if (method == 0) {
            choices.push_back({0, -1});
            continue;
        }
        choices.push_back({method, 0});
        if (method >= 2)
            choices.push_back({method, 1});
    }
    std::stable_sort(choices.begin(), choices.end(), [](const BenchChoice &a, const BenchChoice &b) {
        return a.shaders < b.shaders;
    });
    return choices;
}

// The menu's name of a ground method drawn with or without the shader programs.
const char *choice_name(int method, int shaders) {
    if (method == 2)
        return shaders ? "Shaders/Copy" : "Hardware/Copy";
    if (method == 3)
        return shaders ? "Shaders/Direct" : "Hardware/Direct";
    return "Software";
}

// The next track load uses ground method (1 .. 3; 0 the configured one).
void method_use(int method) {
    if (method > 0)
        track_configure(startup.debug, method, settings.use_shader.index);
    race_request_reload();
}

int shots_run() {
    int ok = 1;
    int method = methods_asked().front();
    // A picture shows the ground composed in full, however busy the machine: without a time
    // budget the same shot comes out the same.
    ground_render_configure(startup.detail.ground_texture_level, startup.mmx,
                            !startup.no_vertex_arrays, -1.0, startup.debug);
    for (const std::string &name : tracks_asked()) {
        method_use(method);
        if (!robot_race(name.c_str())) {
            ok = 0;
            continue;
        }
        LoopStep step;
        loop_step_reset(&step);
        long frames = std::lround(render_tools.shot_time / FRAME_SECONDS);
        for (long f = 0; f < frames; f++)
            tool_race_frame(&step, f);
        const Track *track = track_get();
        LapPath path = lap_path(track);
        std::string dir = render_tools.shots_dir;
        if (render_tools.view_given) {
            const float *v = render_tools.view;
            if (tool_frame_draw(render_camera_at(vec3(v[0], v[1], v[2]), v[3], v[4], 75), 1))
                ok &= tool_picture_save(dir + "/view.png");
            continue;
        }
        const std::string base = dir + "/" + name;
        if (tool_frame_draw(start_camera(track), 1))
            ok &= tool_picture_save(base + "-start.png");
        if (tool_frame_draw(jump_camera(track, path), 1))
            ok &= tool_picture_save(base + "-jump.png");
        if (tool_frame_draw(start_track_camera(track, path), 1))
            ok &= tool_picture_save(base + "-camera.png");
    }
    view_scene_configure();   // the bench that may follow keeps its budget
    return ok ? 0 : 1;
}

double median_of(std::vector<double> v, double fraction) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    size_t i = size_t(fraction * double(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

int bench_run() {
    int ok = 1;
    const int configured_shaders = settings.use_shader.index;
    for (const std::string &name : tracks_asked())
        for (const BenchChoice &choice : choices_asked()) {
            settings.use_shader.index = choice.shaders >= 0 ? choice.shaders : configured_shaders;
            view_bikes_configure();
            view_scene_configure();
            method_use(choice.method);
            if (!robot_race(name.c_str())) {
                ok = 0;
                continue;
            }
            const Track *track = track_get();
            LapPath path = lap_path(track);
            LoopStep step;
            loop_step_reset(&step);
            std::vector<double> fps, tris, ground_tris, composed, brute_fps;
            double compose_max_after_1s = 0, brute_tris = 0;
            long drawn = 0;
            auto seconds_since = [](std::chrono::steady_clock::time_point t0) {
                return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            };
            auto timed = [&](const CameraPose &pose) {
                auto t0 = std::chrono::steady_clock::now();
                if (!tool_frame_draw(pose, 0))
                    return;
                double seconds = seconds_since(t0);
                const GroundStats *g = ground_stats();
                fps.push_back(seconds > 0 ? 1.0 / seconds : 0);
                tris.push_back(double(scene_stats()->triangles + g->triangles));
                ground_tris.push_back(double(g->triangles));
                composed.push_back(double(g->composed));
                if (drawn >= 30)
                    compose_max_after_1s = std::max(compose_max_after_1s, g->compose_ms);
                if (drawn++ % 30 == 0) {
                    // The reference from the same place: the whole field at full detail.
                    int width, height;
                    if (frame_begin(game.window, &width, &height)) {
                        auto r0 = std::chrono::steady_clock::now();
                        SceneView view = {pose.pos, pose.x, pose.y, pose.z, pose.fov, width, height};
                        scene_projection_set(&view, track->lighting.near_plane,
                                             track->lighting.far_plane);
                        scene_camera_load(&view);
                        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                        ground_draw_reference(&view);
                        glFinish();
                        double rs = seconds_since(r0);
                        brute_fps.push_back(rs > 0 ? 1.0 / rs : 0);
                        brute_tris = ground_stats()->triangles;
                        frame_end(game.window);
                    }
                }
            };
            // From 6 ft above the lap at a fraction of its length, looking along it.
            auto lap_pose = [&](float fraction) {
                float s = path.length * fraction;
                Vec3 at = lap_at(path, &track->terrain, s);
                Vec3 ahead = lap_at(path, &track->terrain, s + 40);
                at.y += EYE_HEIGHT_FT;
                ahead.y += EYE_HEIGHT_FT * 0.5f;
                return look_at(at, ahead, float(settings.fov.value));
            };
            for (long f = 0; f < BENCH_LAP_FRAMES; f++) {
                tool_race_frame(&step, f);
                timed(lap_pose(float(f) / float(BENCH_LAP_FRAMES)));
            }
            long f = BENCH_LAP_FRAMES;
            for (int c = 0; c < track->cameras.list.count; c++)
                for (int k = 0; k < BENCH_CAMERA_FRAMES; k++, f++) {
                    tool_race_frame(&step, f);
                    timed(track_camera(track, c, path));
                }
            double median = median_of(fps, 0.5), brute = median_of(brute_fps, 0.5);
            printf("track=%s method=%d choice=%s fps_median=%.1f fps_p5=%.1f "
                   "ground_tris_median=%.0f tris_median=%.0f composed_median=%.0f "
                   "composed_max=%.0f compose_ms_max_after_1s=%.1f brute_fps_median=%.1f "
                   "brute_tris=%.0f ratio=%.2f\n",
                   name.c_str(), ground_method(),
                   choice_name(ground_method(), settings.use_shader.index && shaders_enabled()),
                   median, median_of(fps, 0.05),
                   median_of(ground_tris, 0.5), median_of(tris, 0.5), median_of(composed, 0.5),
                   median_of(composed, 1.0), compose_max_after_1s, brute, brute_tris,
                   brute > 0 ? median / brute : 0.0);
            fflush(stdout);
            // Where a frame's time goes: the lap once more, each part of the frame waited for
            // and timed (the waits make these frames slower than the ones above).
            std::vector<double> part_ms[SCENE_PARTS];
            scene_time_parts(1);
            for (long k = 0; k < BENCH_PART_FRAMES; k++, f++) {
                tool_race_frame(&step, f);
                if (tool_frame_draw(lap_pose(float(k) / float(BENCH_PART_FRAMES)), 0))
                    for (int part = 0; part < SCENE_PARTS; part++)
                        part_ms[part].push_back(scene_stats()->part_ms[part]);
            }
            scene_time_parts(0);
            printf("track=%s method=%d choice=%s parts=median_ms", name.c_str(), ground_method(),
                   choice_name(ground_method(), settings.use_shader.index && shaders_enabled()));
            for (int part = 0; part < SCENE_PARTS; part++)
                printf(" %s=%.2f", scene_part_name(part), median_of(part_ms[part], 0.5));
            printf("\n");
            fflush(stdout);
        }
    settings.use_shader.index = configured_shaders;
    view_bikes_configure();
    view_scene_configure();
    return ok ? 0 : 1;
}

}  // namespace

CameraPose render_camera_at(Vec3 pos, float heading, float pitch, float fov) {
    float ch = std::cos(heading), sh = std::sin(heading), cp = std::cos(pitch), sp = std::sin(pitch);
    Vec3 forward = vec3(-sh * cp, sp, -ch * cp);
    Vec3 right = vec3(ch, 0, -sh);
    Vec3 back = -forward;
    Vec3 up = vec_cross(back, right);
    return CameraPose{pos, right, up, back, fov};
}

// The scene's detail values as the settings stand (the menus may change them between frames;
// the level-of-detail pair may come from the command line).
static void scene_config_current() {
    SceneConfig config = {};
    config.lod_scale = startup.detail.lod_scale;
    config.lod_bias = startup.detail.lod_bias;
    config.ground_detail = settings.ground_detail.value;
    config.reflections = settings.reflections.index;
    config.shaders = settings.use_shader.index && shaders_enabled();
    config.vertex_arrays = !startup.no_vertex_arrays;
    scene_configure(&config);
}

void view_scene_configure() {
    ground_render_configure(startup.detail.ground_texture_level, startup.mmx,
                            !startup.no_vertex_arrays, GROUND_BUDGET_MS, startup.debug);
    const SceneHooks hooks = {ground_update_textures, ground_draw, bikes_draw_faded, bikes_draw_opaque};
    scene_set_hooks(&hooks);
    scene_config_current();
}

void view_scene_track_changed() {
    Track *track = track_get();
    if (track->name)
        ground_setup(&track->terrain, track->terrain.ground_method);
    scene_track_changed();
    textures_purge();
    models_gl_purge();
}

void view_scene_draw() {
    scene_config_current();
    ground_keep_current();
    SceneView view = {game.camera.pos, game.camera.x, game.camera.y, game.camera.z,
                      game.camera.fov, game.width, game.height, game.camera.near_max};
    scene_draw(&view);
}

int render_tools_wanted() { return render_tools.shots_dir || render_tools.bench; }

int render_tools_run() {
    if (render_tools.preset && strcmp(render_tools.preset, "Normal") != 0) {
        fprintf(stderr, "rutmoor: unknown preset '%s' (the render tools know Normal)\n",
                render_tools.preset);
        return 2;
    }
    int status = 0;
    if (bike_tools_wanted()) {
        if (render_tools.shots_dir)
            status |= bike_shots_run(render_tools.shots_dir);
        if (render_tools.bench)
            status |= bike_bench_run();
        return status;
    }
    if (render_tools.shots_dir)
        status |= shots_run();
    if (render_tools.bench)
        status |= bench_run();
    return status;
}
