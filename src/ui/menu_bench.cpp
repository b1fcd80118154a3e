// Frame times of the menus and the HUD in a 1280 x 720 window (run it on an X display):
// the bare clear-and-swap frame, each menu screen drawn over it, and a HUD frame with 20
// riders, a 20-row results table and the render statistics, and the main menu over the title
// picture (as without a track) with its backdrop laid over the picture in one pass and, for
// comparison, blended as a layer of its own. Prints milliseconds per frame
// and what each adds to the bare frame: wall time, and the CPU time of the whole process (the
// software rasterizer's threads included). Each figure is the best of several rounds, the
// bare frame and the screens taking turns, so that a busy machine disturbs them less. With
// RUTMOOR_SHOTS naming a directory, each frame measured is first saved there as a PNG picture
// (to compare drawings before and after a change).
//   QZ_HOME=build/bin bench_menu_bench [frames per round] [rounds]
#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "common/common.h"
#include "common/console.h"
#include "files/data.h"
#include "platform/window.h"
#include "race/series.h"
#include "race/timing.h"
#include "render/gl_caps.h"
#include "render/gl_state.h"
#include "render/png_write.h"
#include "render/texture.h"
#include "settings/binding.h"
#include "settings/settings.h"
#include "track/track.h"
#include "ui/console_line.h"
#include "ui/hud.h"
#include "ui/hud_draw.h"
#include "ui/loading.h"
#include "ui/menu.h"
#include "ui/menu_draw.h"
#include "ui/text.h"

namespace {

const int W = 1280, H = 720;

double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

PlatformWindow *g_window;
double g_cpu;                      // thread CPU seconds spent in draw() while measuring
double g_process_ms;               // process CPU ms per frame of the last measure

double cpu_now(clockid_t clock = CLOCK_THREAD_CPUTIME_ID) {
    timespec t;
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Starts a frame: window messages handled, the back buffer cleared to the bench's grey-blue.
void frame_open() {
    int w, h;
    window_poll_messages(g_window);
    frame_begin(g_window, &w, &h);
    glClearColor(0.3f, 0.4f, 0.5f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Milliseconds per frame of draw() between the clear and the swap.
double measure(int frames, void (*draw)()) {
    for (int i = 0; i < 10; i++) {   // warm-up: textures made, caches filled
        frame_open();
        draw();
        frame_end(g_window);
    }
    double start = now(), process = cpu_now(CLOCK_PROCESS_CPUTIME_ID);
    g_cpu = 0;
    for (int i = 0; i < frames; i++) {
        frame_open();
        double cpu = cpu_now();
        draw();
        g_cpu += cpu_now() - cpu;
        glFinish();
        frame_end(g_window);
    }
    g_process_ms = (cpu_now(CLOCK_PROCESS_CPUTIME_ID) - process) * 1000.0 / frames;
    return (now() - start) * 1000.0 / frames;
}

// Saves one frame of draw() as RUTMOOR_SHOTS/<name>.png when that names a directory.
void shot(const char *name, void (*draw)()) {
    const char *dir = getenv("RUTMOOR_SHOTS");
    if (!dir || !*dir)
        return;
    frame_open();
    draw();
    std::vector<unsigned char> rows(size_t(W) * H * 3), top_first(rows.size());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
    for (int y = 0; y < H; y++)
        memcpy(&top_first[size_t(y) * W * 3], &rows[size_t(H - 1 - y) * W * 3], size_t(W) * 3);
    frame_end(g_window);
    std::string file = std::string(dir) + "/" + name + ".png";
    for (char &c : file)
        c = c == ' ' ? '_' : c;
    if (!png_write(file.c_str(), W, H, 3, 8, top_first.data()))
        fprintf(stderr, "can't write %s\n", file.c_str());
}

// The best of several rounds of one drawing: wall ms, process CPU ms, issuing ms per frame.
struct Figure {
    double wall = 1e9, cpu = 1e9, issuing = 1e9;
};
void measure_into(Figure *f, int frames, void (*draw)()) {
    double wall = measure(frames, draw);
    f->wall = wall < f->wall ? wall : f->wall;
    f->cpu = g_process_ms < f->cpu ? g_process_ms : f->cpu;
    double issuing = g_cpu * 1000.0 / frames;
    f->issuing = issuing < f->issuing ? issuing : f->issuing;
}

void nothing() {}
void menu_frame() { menu_draw(W, H); }
// The main menu over the title picture as the game draws it without a track: the backdrop
// laid over the picture in one pass, or (as before) blended over it as a layer of its own.
void title_menu_frame() {
    loading_title_view(W, H, 1);
    menu_draw_backdrop_laid();
    menu_draw(W, H);
}
void title_layered_frame() {
    loading_title_view(W, H, 0);
    menu_draw(W, H);
}
void hud_frame() {
    HudInputs in = {};
    in.draw_fps = in.draw_time = 1;
    in.longest_frame = 1.0 / 60;
    in.track_title = "Rabbit Hill";
    hud_draw(W, H, &in, 1);
}

// Twenty riders who have all finished four laps, a second apart.
std::vector<std::unique_ptr<Bike>> g_bikes;
void race_fixture() {
    race_clear();
    Timing *t = &track_get()->timing;
    timing_clear(t);
    t->gate_count = 4;
    t->first_lap_len = t->normal_lap_len = 4;
    for (int i = 0; i < 4; i++)
        t->lap_order[i] = t->lap_order[4 + i] = i;
    for (int slot = 0; slot < 20; slot++) {
        g_bikes.push_back(std::make_unique<Bike>());
        Bike *bike = g_bikes.back().get();
        array_init(&bike->crossings, 4);
        for (int c = 0; c < 16; c++) {
            int step = 400 * (c + 1) + slot * 128;
            array_push(&bike->crossings, &step);
        }
        bike->next_lap_entry = 16;
        bike->finished = 1;
        bike->slot = slot;
        bike->engine_speed = 900;
        snprintf(bike->plate_text, sizeof bike->plate_text, "%d", 20 + slot);
        race.bike[slot] = bike;
        race.controller[slot] = CONTROL_ROBOT;
    }
    race.viewed = 3;
    race_set_length(0, 4);
    standings_build();
    race.results_final = 1;
    race.final_count = race.standings_count;
    for (int i = 0; i < race.final_count; i++)
        race.final_order[i] = race.standings[i];
    render_stats.on = 1;
    for (int i = 0; i < STAT_COUNT; i++)
        render_stats.current[i] = 1000 * (i + 1);
}

int key_code(const char *name) {
    static const char *const NAMES[] = {"up", "down", "left", "right", "enter", "keypad enter",
                                        "esc", "pause", "cursor-left", "cursor-right", "page up",
                                        "page down"};
    for (int i = 0; i < 12; i++)
        if (!strcmp(name, NAMES[i]))
            return 5000 + i;
    return -1;
}

}  // namespace

int main(int argc, char **argv) {
    int frames = argc > 1 ? atoi(argv[1]) : 40;
    if (frames < 1)
        frames = 40;
    int rounds = argc > 2 ? atoi(argv[2]) : 8;
    if (rounds < 1)
        rounds = 8;
    data_reset();
    settings_reset();
    g_window = gl_window_open("Rutmoor bench", W, H, 0, 0, 16, 0, 0);
    if (!g_window) {
        fprintf(stderr, "no window (is DISPLAY set?)\n");
        return 1;
    }
    gl_caps_init();
    gl_state_reset();
    gl_state_start(0);
    textures_configure(2, 0);
    if (!text_prepare()) {
        fprintf(stderr, "no typeface (set QZ_HOME to the build's bin directory)\n");
        return 1;
    }
    tracks_scan();
    series_load_all(0);
    menu_keys_resolve(key_code);
    for (int i = 0; i < 60; i++)
        console_printf("Message line %d: the chat screen shows fifty of these at once", i);
    race_fixture();

    struct Screen { const char *name; int screen; Figure one; } screens[] = {
        {"main menu", MENU_MAIN, {}},          {"new race", MENU_NEW_RACE, {}},
        {"bike setup", MENU_BIKE_SETUP, {}},   {"suspension", MENU_SUSPENSION, {}},
        {"bindings", MENU_BINDINGS, {}},       {"graphics", MENU_GRAPHICS, {}},
        {"advanced graphics", MENU_ADVANCED_GRAPHICS, {}},
        {"playback list", MENU_PLAYBACK, {}},  {"standings", MENU_STANDINGS, {}},
        {"chat (50 lines)", MENU_CHAT, {}},    {"quit", MENU_QUIT, {}},
    };
    for (Screen &s : screens) {
        if (s.screen == MENU_STANDINGS)
            menu_open_standings(0);
        else
            menu_open(s.screen);
        shot(s.name, menu_frame);
    }
    // The bindings screen with its third row waiting for a key, as a click or "enter" leaves it.
    menu_open(MENU_BINDINGS);
    for (int i = 0, rows = 0; i < menu.count; i++)
        if (menu.items[i].kind == MENU_ITEM_BINDING && ++rows == 3) {
            binding_capture_start(static_cast<KeyBinding *>(menu.items[i].setting));
            menu.selection = i;
            break;
        }
    shot("bindings capture", menu_frame);
    binding_capture_key(menu_keys.esc);
    menu_open(MENU_MAIN);
    shot("title and main menu", title_menu_frame);
    menu_open(MENU_NONE);
    shot("hud", hud_frame);
    Figure bare, hud, title_one, title_layered;
    for (int round = 0; round < rounds; round++) {
        measure_into(&bare, frames, nothing);
        for (Screen &s : screens) {
            if (s.screen == MENU_STANDINGS)
                menu_open_standings(0);
            else
                menu_open(s.screen);
            measure_into(&s.one, frames, menu_frame);
        }
        menu_open(MENU_MAIN);
        measure_into(&title_one, frames, title_menu_frame);
        measure_into(&title_layered, frames, title_layered_frame);
        menu_open(MENU_NONE);
        measure_into(&hud, frames, hud_frame);
    }
    printf("best of %d rounds of %d frames, 1280 x 720\n", rounds, frames);
    printf("%-24s %7.3f ms wall, %7.3f ms cpu\n", "bare clear and swap", bare.wall, bare.cpu);
    printf("%-24s %s\n", "added to the bare frame", "wall / cpu (issuing) ms");
    for (const Screen &s : screens) {
        int rows = 0;
        if (s.screen == MENU_STANDINGS && series_get(0))
            rows = series_get(0)->robots + 1;
        printf("%-24s %+7.3f / %+7.3f (%5.3f)%s\n", s.name, s.one.wall - bare.wall, s.one.cpu - bare.cpu,
               s.one.issuing, rows ? (" " + std::to_string(rows) + " rows").c_str() : "");
    }
    printf("%-24s %+7.3f / %+7.3f (%5.3f)\n", "title + main menu", title_one.wall - bare.wall,
           title_one.cpu - bare.cpu, title_one.issuing);
    printf("%-24s %+7.3f / %+7.3f (%5.3f)\n", "  backdrop as a layer", title_layered.wall - bare.wall,
           title_layered.cpu - bare.cpu, title_layered.issuing);
    printf("%-24s %+7.3f / %+7.3f (%5.3f)\n", "HUD (20 riders, results)", hud.wall - bare.wall,
           hud.cpu - bare.cpu, hud.issuing);
    printf("text draw calls so far: %d\n", text_draw_calls());
    for (auto &bike : g_bikes)
        array_free(&bike->crossings);
    race_clear();
    textures_shutdown();
    gl_window_close(g_window);
    return 0;
}
