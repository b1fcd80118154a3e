// The game's entry: start-up through the window, the GL set-up and the first ride, the main
// loop, and shutdown in order.
#include "core/game.h"

#include <GL/gl.h>
#include <cstdio>
#include <cstring>

#include "bike/graphics.h"
#include "common/common.h"
#include "common/console.h"
#include "core/command_line.h"
#include "core/race_reset.h"
#include "core/render_tools.h"
#include "core/startup.h"
#include "platform/audio_out.h"
#include "platform/input.h"
#include "net/net.h"
#include "platform/log.h"
#include "platform/window.h"
#include "race/timing.h"
#include "render/bike_draw.h"
#include "render/gl_caps.h"
#include "render/gl_state.h"
#include "render/image.h"
#include "render/ground.h"
#include "render/scene.h"
#include "render/shaders.h"
#include "render/texture.h"
#include "settings/pad_defaults.h"
#include "settings/settings.h"
#include "sound/braap.h"
#include "sound/sound.h"
#include "track/track.h"
#include "ui/console_line.h"
#include "ui/loading.h"
#include "ui/menu.h"
#include "ui/text.h"

namespace {

enum {
    WINDOW_WAIT_TRIES = 162,       // 1/16 s apart: about ten seconds for the first size
};

// The HUD's pictures, loaded once; a missing one is logged and drawn as nothing.
const char *const HUD_PICTURES[] = {"!@tach.png", "!@shifter.png", "!@pitboard.png", "!@title.png"};

// The display's modes become the video mode choices; the configured one stays chosen.
void video_modes_offer() {
    const DisplayMode *modes = video_modes();
    VideoMode list[256];
    int count = 0;
    for (; modes && modes[count].width && count < 256; count++)
        list[count] = VideoMode{modes[count].width, modes[count].height, modes[count].depth};
    settings_video_modes(list, count);
}

// The window of the chosen video mode: "Windowed" at xres x yres, "Default Fullscreen" at the
// desktop size, a listed mode full screen at its size.
PlatformWindow *window_open() {
    int width = startup.width, height = startup.height;
    unsigned flags = unsigned(startup.depth) & WINDOW_DEPTH_MASK;
    int mode = settings.video_mode.index;
    if (mode == VIDEO_MODE_DEFAULT_FULLSCREEN) {
        width = height = 0;
        flags |= WINDOW_FULL_SCREEN;
    } else if (mode != VIDEO_MODE_WINDOWED) {
        if (sscanf(settings.video_mode.choices[mode], "%dx%d", &width, &height) != 2)
            width = height = 0;
        flags |= WINDOW_FULL_SCREEN;
    }
    return gl_window_open("Rutmoor", width, height, flags, 0, 16, 0, 0);
}

// The window shows the game's icon.
void window_icon() {
    Image *icon = image_load("@icon64.png");
    if (icon && icon->components == 4)
        window_set_icon(game.window, icon->pixels, icon->width, icon->height);
    image_free(icon);
}

// Waits for the window to report a size; 0 when it never does.
int window_wait() {
    for (int i = 0; i < WINDOW_WAIT_TRIES; i++) {
        window_poll_messages(game.window);
        int width, height;
        if (frame_begin(game.window, &width, &height)) {
            frame_end(game.window);
            game.width = width;
            game.height = height;
            return 1;
        }
        sleep_until(0, 62500);
    }
    return 0;
}

// The ground's headless settings, read while a track loads: ground normal maps only with a
// "Shaders/..." method and the programs running; texture size and mesh detail.
void ground_setup_game() {
    int shaded = settings.use_shader.index && shaders_enabled() && settings.render_texture.index >= 3;
    ground_configure(shaded, startup.detail.ground_texture_size, startup.detail.terrain_detail);
}

void gl_setup() {
    gl_caps_init();
    gl_caps_log();
    settings.use_shader.index = gl_caps_resolve_shader(settings.use_shader.index);
    if (settings.use_shader.index)
        shaders_init();
    gl_state_reset();
    gl_state_start(startup.flat_shading);
    textures_configure(startup.detail.texture_level, startup.detail.texture_compression);
    textures_set_verbose(startup.debug);
    text_prepare();
    for (const char *name : HUD_PICTURES)
        if (!texture_get(name))
            log("Can't load the picture \"%s\"\n", name + 1);
    view_scene_configure();
    ground_setup_game();
    // With shaders the bikes look for their normal and specular maps.
    bike_graphics_set_maps(settings.use_shader.index && shaders_enabled());
    view_bikes_configure();
}

// Binding names become key codes and open axes; a pad plugged in later does the same.
void bindings_resolve_all() {
    for (KeyBinding &binding : settings.bindings)
        binding_resolve(&binding);
}

// "Switch To Selected Mode Now": "Windowed" at xres x yres, "Default Fullscreen" at the
// desktop size, a listed mode full screen at its size.
void switch_video_mode() {
    int mode = settings.video_mode.index, width = 0, height = 0;
    if (mode == VIDEO_MODE_WINDOWED)
        window_set_mode(game.window, settings.xres, settings.yres, 0);
    else if (mode == VIDEO_MODE_DEFAULT_FULLSCREEN ||
             sscanf(settings.video_mode.choices[mode], "%dx%d", &width, &height) != 2)
        window_set_mode(game.window, 0, 0, WINDOW_FULL_SCREEN);
    else
        window_set_mode(game.window, width, height, WINDOW_FULL_SCREEN);
}

// A pad plugged in: one the player has bound nothing to gets riding defaults (saved with the
// configuration); every binding is resolved again, so one naming the pad works at once.
void device_changed(const char *device, int added, int gamepad) {
    if (added && bindings_pad_defaults(settings.bindings, device, gamepad))
        log("Riding controls given to \"%s\"\n", device);
    bindings_resolve_all();
}

InputAxis *g_cursor[2];

}  // namespace

void game_read_cursor(int *x, int *y) {
    *x = g_cursor[0] ? input_axis_read(g_cursor[0]) : 0;
    *y = g_cursor[1] ? input_axis_read(g_cursor[1]) : 0;
}

namespace {

// What the chat line's commands reach in the game: the camera view's aim and free camera,
// and the frame-time histogram.
int console_camangle(float yaw, float pitch) {
    int slot = race.viewed;
    if (slot < 0 || slot >= RIDER_SLOTS || !race.bike[slot])
        return 0;
    game.view.yaw = yaw;
    game.view.pitch = pitch < -1.5707964f ? -1.5707964f : pitch > 1.5707964f ? 1.5707964f : pitch;
    game.view.yaw_rate = game.view.pitch_rate = 0;
    return 1;
}
void console_free_camera(float pos[3], float *yaw, float *pitch) {
    pos[0] = game.view.free_pos.x;
    pos[1] = game.view.free_pos.y;
    pos[2] = game.view.free_pos.z;
    *yaw = game.view.yaw;
    *pitch = game.view.pitch;
}
void console_fpshist(long counts[8]) {
    for (int i = 0; i < 8 && i < FRAME_BINS; i++) {
        counts[i] = game.clock.histogram[i];
        game.clock.histogram[i] = 0;
    }
}
// "pipe": the viewed bike's engine sound gets the exhaust resonance (defaults filled in).
int console_pipe(const float values[5], int) {
    EngineSound *sound = sound_of_slot(race.viewed);
    if (!sound)
        return 0;
    char line[160];
    snprintf(line, sizeof line, "pipe %f %f %f %d %d", double(values[0]), double(values[1]),
             double(values[2]), int(values[3]), int(values[4]));
    braap_line(&sound->desc, line);
    return 1;
}
void console_sendfile(const char *name) { net_send_file(name); }
void console_chat(const char *text) { net_chat(text, frame_seconds(time_now())); }

const ConsoleHooks CONSOLE_HOOKS = {console_camangle, console_pipe, console_fpshist,
                                    console_free_camera, console_sendfile, console_chat};

void input_setup() {
    g_cursor[0] = input_axis_open("cursor-x");
    g_cursor[1] = input_axis_open("cursor-y");
    bindings_attach(input_axis_source(), startup.debug);
    bindings_resolve_all();
    menu_keys_resolve(input_key_code);
    input_set_device_hook(device_changed);
}

// After a track load: the track's pictures and models become GL objects, then what the new
// track did not ask for again goes.
void track_textures_purge() { view_scene_track_changed(); }

// The reset sequence's progress screens: the loading screen with its text, shown at once.
void progress_screen(const char *text) {
    int width, height;
    window_poll_messages(game.window);
    if (!frame_begin(game.window, &width, &height))
        return;
    game.width = width;
    game.height = height;
    loading_screen_sized(text, width, height);
    frame_end(game.window);
}

void window_shutdown() {
    for (InputAxis *&axis : g_cursor) {
        if (axis)
            input_axis_close(axis);
        axis = nullptr;
    }
    input_set_device_hook(nullptr);
    bindings_attach(nullptr, 0);
    scene_shutdown();
    bike_draw_shutdown();
    ground_shutdown();
    text_shutdown();
    textures_shutdown();
    shaders_shutdown();
    xmalloc_set_shutdown_hooks(nullptr, nullptr);
    gl_window_close(game.window);
    game.window = nullptr;
}

// The engines' sound: recorded to the "--record-audio" file (690 samples a step), else
// played through the audio device unless "--nosound"; a missing device leaves the game
// silent. Each bike the reset creates gets its engine sound while either is open.
void audio_open() {
    race_set_bike_hook(sound_bike_created);
    if (startup.record_audio) {
        if (sound_record_open(startup.record_audio))
            loop_set_step_hook(sound_record_step);
    } else if (!startup.no_sound) {
        sound_set_mixer(audio_out_open());
    }
}

void audio_close() {
    sound_free_all();
    sound_set_mixer(nullptr);
    if (audio_out_mixer())
        audio_out_close();
    loop_set_step_hook(nullptr);
    sound_record_close();
    race_set_bike_hook(nullptr);
}

// Running out of memory closes the window before the error box.
void window_close_for_error() {
    if (game.window)
        gl_window_close(game.window);
    game.window = nullptr;
}

}  // namespace

int game_main(int argc, char **argv) {
    game = Game{};
    game.start_seconds = frame_seconds(time_now());
    int status = startup_before_window(argc, argv);
    if (status != COMMAND_LINE_GO_ON)
        return status;
    video_modes_offer();
    view_state_reset(&game.view);
    const ShutdownHooks hooks = {net_shutdown, audio_close, window_shutdown, nullptr};

    if (render_tools_wanted()) {
        // The render tools draw at one size whatever the configuration says.
        startup.width = 1280;
        startup.height = 720;
        settings.video_mode.index = VIDEO_MODE_WINDOWED;
    }
    game.window = window_open();
    xmalloc_set_shutdown_hooks(audio_close, window_close_for_error);
    if (!game.window) {
        game_shutdown(nullptr, 0);
        return 1;
    }
    window_icon();
    audio_open();
    if (!window_wait()) {
        game_shutdown(&hooks, 1);
        return 0;
    }
    gl_setup();
    input_setup();
    console_set_hooks(&CONSOLE_HOOKS);
    MenuHooks menu_game_hooks = *menu_hooks();
    menu_game_hooks.window_mode = switch_video_mode;
    menu_set_hooks(&menu_game_hooks);
    if (!startup_simulation()) {
        game_shutdown(&hooks, 1);
        return 1;
    }
    race_set_progress_screen(progress_screen);
    race_set_texture_bytes(texture_bytes);
    track_set_texture_bytes(texture_bytes);
    race_set_track_change(textures_new_generation, track_textures_purge);
    if (render_tools_wanted()) {
        status = render_tools_run();
        game_shutdown(&hooks, 0);
        return status;
    }
    startup_first_ride();
    if (startup.frame_bench > 0.0f) {
        status = pacing_run(startup.frame_bench);
        game_shutdown(&hooks, 0);
        return status;
    }

    game.view.mode = track_get()->name ? VIEW_RIDING : VIEW_NO_TRACK;
    if (startup.connect)
        net_connect(startup.connect, startup.password);
    menu_open(startup.connect ? MENU_NONE : MENU_MAIN);
    if (startup.debug)
        log("Menu %d\n", menu.state);
    input_set_text_mode(menu.state != MENU_NONE);
    main_loop();
    game_shutdown(&hooks, 1);
    return 0;
}
