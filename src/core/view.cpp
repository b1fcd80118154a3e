// The views of the main loop: the camera of each view mode and the frame drawn for it (the
// scene sets the projection and loads the camera itself).
#include "core/game.h"

#include <GL/gl.h>
#include <cstdio>

#include "ai/autopilot.h"
#include "bike/bike.h"
#include "core/render_tools.h"
#include "core/startup.h"
#include "core/step.h"
#include "net/net.h"
#include "platform/log.h"
#include "race/series.h"
#include "race/timing.h"
#include "render/bike_draw.h"
#include "render/shaders.h"
#include "settings/settings.h"
#include "track/track.h"
#include "ui/font.h"
#include "ui/hud.h"
#include "ui/hud_draw.h"
#include "ui/keycam.h"
#include "ui/loading.h"
#include "ui/menu_draw.h"
#include "ui/text.h"

// The viewed slot's bike, or null.
static Bike *viewed_bike() {
    int slot = race.viewed;
    return slot >= 0 && slot < RIDER_SLOTS ? race.bike[slot] : nullptr;
}

static int viewed_local() {
    int slot = race.viewed;
    return slot >= 0 && slot < RIDER_SLOTS && race.bike[slot] && race.controller[slot] == CONTROL_LOCAL;
}

// The auto-pilot line of a slot for the debug markers of the bike drawing.
static const Array *pilot_line_of(int slot, int *target) {
    const Pilot *pilot = autopilot_pilot(slot);
    if (!pilot)
        return nullptr;
    *target = pilot->target;
    return &pilot->line;
}

void view_bikes_configure() {
    BikeDrawConfig bikes = {};
    bikes.shaders = settings.use_shader.index && shaders_enabled();
    bikes.reflections = settings.reflections.index;
    bikes.hide_rider = settings.hide_rider.index;
    bikes.debug = startup.debug;
    bikes.ghost_fade_distance = float(settings.ghost_fade_distance.value);
    bikes.pilot_line = pilot_line_of;
    bike_draw_configure(&bikes);
}

// The keyframe camera at the current step, when it has keyframes: the placement and field
// of view interpolated between the two keyframes around the step.
static void keycam_pose(CameraPose *pose) {
    Vec3 pos;
    float q[4], fov;
    if (!keycam_at(physics_step_count(), &pos, q, &fov))
        return;
    float x = q[0], y = q[1], z = q[2], w = q[3];
    pose->pos = pos;
    pose->x = vec3(1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y));
    pose->y = vec3(2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x));
    pose->z = vec3(2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y));
    pose->fov = fov;
}

void view_update(float dt) {
    ViewState *view = &game.view;
    Track *track = track_get();
    if (track->name && view->mode == VIEW_NO_TRACK)
        view->mode = VIEW_RIDING;
    if (viewed_local() && view->mode != VIEW_EDITOR && view->mode != VIEW_CHASE)
        view->mode = VIEW_RIDING;
    Bike *bike = viewed_bike();
    if (track->name && !bike)
        view->mode = VIEW_CAMERA;
    if (!track->name)
        view->mode = VIEW_NO_TRACK;
    if (view->mode != game.shown_mode && startup.debug)
        log("View mode %d\n", view->mode);
    game.shown_mode = view->mode;

    float fov = float(settings.fov.value);
    view_bikes_configure();
    // In the riding view the camera is the viewed rider's eyes.
    bike_draw_set_eyes(view->mode == VIEW_RIDING && bike ? race.viewed : -1);
    switch (view->mode) {
    case VIEW_RIDING:
        game.camera = camera_riding(bike, float(settings.first_person_height.value),
                                    float(settings.first_person_angle.value), fov);
        break;
    case VIEW_CHASE:
        game.camera = camera_chase(bike, &track->terrain, view, startup.chase_center,
                                   viewed_local(), settings.rigid_camera.index,
                                   float(settings.third_person_distance.value),
                                   float(settings.third_person_height.value), fov);
        break;
    case VIEW_CAMERA:
        if (bike)
            camera_follow_gate(view, &track->cameras, lap_entry_gate(rider_progress(bike), nullptr));
        game.camera = camera_view(view, &track->cameras, &track->terrain, bike, fov, dt,
                                  step_control.paused);
        if (keycam.on)
            keycam_pose(&game.camera);
        break;
    default:
        break;
    }
}

// The HUD over the frame: the rider's instruments in the riding and chase views, the
// overlay in every view; nothing with "--hidden-hud".
static void view_hud() {
    if (!startup.show_hud || game.clear_only)
        return;
    HudInputs in = {};
    in.longest_frame = game.clock.longest;
    in.draw_fps = settings.draw_fps;
    in.draw_time = settings.draw_time;
    in.draw_ping = settings.draw_ping;
    in.track_title = track_get()->desc;
    in.series_title = series_entered_title();
    if (net_connected() && net_my_slot() != NET_NO_SLOT) {
        in.ping_known = 1;
        in.ping_steps = net_ping(net_my_slot());
        in.server_step = net_server_step();
    }
    int mode = game.view.mode;
    hud_draw(game.width, game.height, &in, mode == VIEW_RIDING || mode == VIEW_CHASE);
    if (settings.draw_fps) {
        // The frame-rate display reads the longest frame since it last showed.
        game.clock.longest = 0.0;
        game.clock.shortest = 1.0;
    }
}

void view_draw() {
    Track *track = track_get();
    if (game.view.mode == VIEW_NO_TRACK) {
        // A menu over the title lays its backdrop over the picture in the same pass.
        int dimmed = menu_draw_backdrop_wanted();
        loading_title_view(game.width, game.height, dimmed);
        if (dimmed)
            menu_draw_backdrop_laid();
        view_hud();
        return;
    }
    const Lighting *light = &track->lighting;
    // The scene is drawn over this (it sets its own projection and camera): until it is (and while pacing is measured, game.clear_only),
    // the frame shows the track's fog colour.
    glClearColor(light->fog_color[0], light->fog_color[1], light->fog_color[2], 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!game.clear_only)
        view_scene_draw();
    view_hud();
    if (startup.print_orientation && game.view.mode == VIEW_RIDING) {
        const CameraPose &c = game.camera;
        printf("t=%f p0=%f p1=%f p2=%f x0=%f x1=%f x2=%f z0=%f z1=%f z2=%f\n",
               physics_step_count() * STEP_SECONDS, c.pos.x, c.pos.y, c.pos.z, c.x.x, c.x.y,
               c.x.z, c.z.x, c.z.y, c.z.z);
        fflush(stdout);   // a line a frame, for whoever reads them as the game runs
    }
}

void view_text_centred(const char *text, int row, int rows) {
    if (game.height <= 0 || rows <= 0)
        return;
    int row_height = game.height / rows;
    text_begin(game.width, game.height);
    text_draw((game.width - text_width(text, row_height)) / 2, row * row_height, row_height, text,
              1, 1, 1, 1);
    text_end();
}
