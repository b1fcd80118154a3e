// The main loop: each pass draws one frame for the view, then runs the fixed steps the
// frame's length grants, each with the input events that belong to it.
#include "core/game.h"

#include <GL/gl.h>
#include <cmath>
#include <cstdio>
#include <unistd.h>

#include "bike/bike.h"
#include "common/console.h"
#include "core/startup.h"
#include "core/step.h"
#include "net/net.h"
#include "platform/audio_out.h"
#include "platform/input.h"
#include "platform/window.h"
#include "race/timing.h"
#include "render/texture.h"
#include "settings/settings.h"
#include "sound/sound.h"
#include "track/track.h"
#include "ui/menu.h"
#include "ui/menu_draw.h"

Game game;

namespace {

int g_noted_menu;                  // the menu state the step's events started from

enum { PAD_BUTTON_START = 6 };     // a game controller's Start button

int viewed_local() {
    int slot = race.viewed;
    return slot >= 0 && slot < RIDER_SLOTS && race.bike[slot] && race.controller[slot] == CONTROL_LOCAL;
}

int binding_pressed(int index, int code) {
    int key = settings.bindings[index].key_code;
    return key != KEY_CODE_NONE && key == code;
}

TimeStamp stamp_of(double seconds) {
    double whole = std::floor(seconds);
    return TimeStamp{int64_t(whole), int64_t((seconds - whole) * 1e6)};
}

int next_event(double deadline, int take_all, int *code, int *pressed) {
    InputEvent event;
    int got = take_all ? input_next_event(&event) : input_next_event_until(stamp_of(deadline), &event);
    if (!got)
        return 0;
    *code = event.code;
    *pressed = event.pressed;
    if (game.pacing)
        pacing_event(event.code, event.pressed, frame_seconds(event.time), deadline);
    return 1;
}

// Typing (held keys repeat, a pad's stick presses arrows) while a menu is open, except while
// a binding capture waits: then a held key or the stick is the input being bound.
void typing_update() { input_set_text_mode(menu.state != MENU_NONE && !binding_capture_target()); }

// Opens a menu screen (or none): typing repeats keys while a menu is open.
void menu_switch(int screen) {
    menu_open(screen);
    input_set_text_mode(menu.state != MENU_NONE);
    if (startup.debug)
        log("Menu %d\n", menu.state);
}

// The tab key's view cycle: riding, chase, camera, riding (the editor after riding when it
// is enabled).
void view_cycle() {
    ViewState *view = &game.view;
    switch (view->mode) {
    case VIEW_RIDING: view->mode = startup.editor ? VIEW_EDITOR : VIEW_CHASE; break;
    case VIEW_EDITOR: view->mode = VIEW_CHASE; break;
    case VIEW_CHASE: view->mode = VIEW_CAMERA; break;
    case VIEW_CAMERA: view->mode = VIEW_RIDING; break;
    default: break;
    }
}

// One event by the loop's key rules; the control bindings already took their levels.
void key_event(int code, int pressed) {
    if (menu.state != g_noted_menu) {
        menu.changed = 1;
        g_noted_menu = menu.state;
    }
    if (code == menu_keys.cursor_left)
        game.mouse_held = pressed;
    if (code == KEY_CLOSE && pressed) {
        // The close box asks first: it opens the quit confirmation, where it confirms.
        if (menu.state == MENU_QUIT)
            menu.quit = 1;
        else
            menu_switch(MENU_QUIT);
        return;
    }
    if (binding_capture_target()) {
        if (pressed)
            binding_capture_key(code);
        typing_update();
        return;
    }
    if (!pressed)
        return;
    // A pad's buttons navigate the menus; Start opens and closes them.
    if (code >= INPUT_DEVICE_ID_STEP &&
        (menu.state != MENU_NONE || code % INPUT_DEVICE_ID_STEP == PAD_BUTTON_START)) {
        int mapped = menu_pad_key(code % INPUT_DEVICE_ID_STEP);
        if (mapped >= 0)
            code = mapped;
    }
    if (code == menu_keys.esc) {
        menu_switch(menu.state == MENU_NONE ? MENU_MAIN : MENU_NONE);
        return;
    }
    if (menu.state != MENU_NONE) {
        menu_key(code);
        typing_update();
        if (!track_get()->name)
            game.view.mode = VIEW_NO_TRACK;
        return;
    }
    if (binding_pressed(BIND_CONSOLE, code) && game.view.mode != VIEW_EDITOR) {
        menu_switch(MENU_CHAT);
        return;
    }
    if (game.view.mode == VIEW_NO_TRACK)
        return;
    if (binding_pressed(BIND_PAUSE, code))
        step_pause_key();
    if (binding_pressed(BIND_STEP, code))
        step_step_key();
    if (code == '\t')
        view_cycle();
    if (binding_pressed(BIND_REWIND, code))
        step_rewind_key();
    if (binding_pressed(BIND_SKIP, code))
        step_skip_key();
    if (binding_pressed(BIND_PREV, code))
        step_view_key(-1);
    if (binding_pressed(BIND_NEXT, code))
        step_view_key(1);
    if (binding_pressed(BIND_SCREENSHOT, code) && game.view.mode != VIEW_EDITOR)
        game.screenshot_wanted = 1;
    if (code >= '0' && code <= '9')
        camera_select(&game.view, code - '0', track_get()->cameras.list.count);
}

int race_held() { return menu.state != MENU_NONE && viewed_local() && !race.connected; }

void view_controls(const float channels[CHANNEL_COUNT]) {
    if (menu.state != MENU_NONE || game.view.mode == VIEW_NO_TRACK)
        return;
    if (game.view.mode == VIEW_CHASE && !viewed_local())
        chase_orbit_controls(&game.view, channels);
    else if (game.view.mode == VIEW_CAMERA)
        camera_view_controls(&game.view, channels, &track_get()->terrain);
    if (race.connected)
        step_control.paused = 0;
}

const LoopInput WINDOW_INPUT = {next_event, key_event, race_held, view_controls};

void pump() { window_poll_messages(game.window); }

// The pointer over an open menu: a held button drags a slider, otherwise (no capture
// running) the item under it is selected.
void pointer_update() {
    int x, y;
    game_read_cursor(&x, &y);
    int moved = x != game.cursor_x || y != game.cursor_y;
    game.cursor_x = x;
    game.cursor_y = y;
    if (menu.state == MENU_NONE)
        return;
    menu_pointer(x, y);
    if (!moved)
        return;
    if (game.mouse_held)
        menu_key(MENU_DRAG);
    else if (!binding_capture_target())
        menu_hover(x, y);
}

// "Paused" in the second of 30 text rows; in the warm-up, over the player's own bike, the
// reminder that nobody collides in the last row.
void draw_pause_text() {
    if (race.connected && race.warmup && viewed_local() && game.view.mode != VIEW_NO_TRACK)
        view_text_centred("Warmup mode - collisions disabled", 29, 30);
    if (!step_control.paused || !startup.show_pause_text || game.view.mode == VIEW_NO_TRACK)
        return;
    view_text_centred("Paused", 1, 30);
}

// The engines heard from the camera: silent while paused or in the editor, a quarter as loud
// behind a menu over a rider not ridden here, silent behind one over the player's own bike.
void sound_step(double frame_seconds_granted) {
    if (!sound_mixer())
        return;
    int cut = game.view.mode != game.heard_mode || race.viewed != game.heard_rider ||
              game.view.track_camera != game.heard_camera;
    game.heard_mode = game.view.mode;
    game.heard_rider = race.viewed;
    game.heard_camera = game.view.track_camera;
    int quiet = step_control.paused || game.view.mode == VIEW_EDITOR;
    sound_listener_move(&game.listener, game.camera.pos, game.camera.x,
                        quiet ? 0.0f : float(frame_seconds_granted), cut);
    float factor = quiet ? 0.0f : menu.state == MENU_NONE ? 1.0f : viewed_local() ? 0.0f : 0.25f;
    sound_frame_update(race.bike, RIDER_SLOTS, factor * float(settings.volume.value) * 0.1f,
                       &game.listener);
    audio_out_update();
}

// Start-up to the first frame on screen, with the texture memory and the resident size.
void first_frame_log() {
    game.first_frame_seconds = frame_seconds(time_now()) - game.start_seconds;
    long pages = 0, resident = 0;
    if (FILE *statm = fopen("/proc/self/statm", "r")) {
        if (fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        fclose(statm);
    }
    log("First frame %.3f s after start-up (%s, %lu bytes of textures, %ld KiB resident)\n",
        game.first_frame_seconds, track_get()->name ? track_get()->name : "no track",
        texture_bytes(), resident * (sysconf(_SC_PAGESIZE) / 1024));
}

}  // namespace

void main_loop() {
    frame_clock_start(&game.clock, frame_seconds(time_now()));
    game.rules = FrameRules{startup.lock_fps, startup.warp, race.connected};
    g_noted_menu = menu.state;
    // A debug run's log is read while the game runs: every line reaches the file at once.
    if (startup.debug)
        log("\x13" "FLUSH");
    double length = 0.0;
    for (;;) {
        if (game.quit || menu.quit || platform_quit_signalled())
            break;
        if (game.quit_at > 0.0 && frame_seconds(time_now()) >= game.quit_at)
            break;
        view_update(float(length));
        int width, height;
        if (frame_begin(game.window, &width, &height)) {
            if (width != game.width || height != game.height) {
                game.width = width;
                game.height = height;
                if (settings.video_mode.index == VIDEO_MODE_WINDOWED) {
                    settings.xres = width;
                    settings.yres = height;
                }
            }
            view_draw();
            if (startup.record_video && !step_control.paused && game.view.mode != VIEW_NO_TRACK)
                capture_video_frame(game.width, game.height);
            draw_pause_text();
            menu_draw(game.width, game.height);
            if (game.screenshot_wanted) {
                capture_screenshot(game.width, game.height);
                game.screenshot_wanted = 0;
            }
            if (startup.glfinish)
                glFinish();
            if (!frame_end(game.window))
                break;
            if (game.frames++ == 0)
                first_frame_log();
        }

        sound_step(length);
        game.rules.connected = race.connected;
        length = frame_advance(&game.clock, &game.rules, pump);
        console_set_clock(game.clock.game);
        menu.clock = game.clock.game;
        menu.connected = net_connected();
        // A connection the player did not end (the server let go, refused or fell silent):
        // back to the menu, under the message that says why.
        if (net_take_lost() && menu.state == MENU_NONE)
            menu_switch(MENU_MAIN);
        typing_update();   // a capture may also end by an axis, between key events
        pointer_update();

        menu.changed = 0;
        double now = game.clock.last, deadline;
        int steps = 0;
        while (frame_next_step(&game.clock, &deadline)) {
            int last = !frame_step_due(&game.clock);
            loop_step_run(&game.step, &WINDOW_INPUT, now + deadline, last);
            steps++;
        }
        if (game.pacing)
            pacing_frame(steps);
        if (step_control.warp && game.view.mode != VIEW_NO_TRACK && step_warp_check() &&
            startup.debug)
            log("\x13" "FLUSH");
        if (game.view.mode != VIEW_NO_TRACK)
            console_expire();
    }
}
