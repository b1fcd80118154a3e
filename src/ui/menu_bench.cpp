// Frame times of the menus and the HUD in a 1280 x 720 window (run it on an X display):
// the bare clear-and-swap frame, each menu screen drawn over it, a HUD frame with 20 riders, a
// 20-row results table and the render statistics, and the main menu over the title picture (as
// without a track). Prints what each adds to the bare frame in ms: wall time, the CPU time of
// the whole process (the software rasteriser's threads included) and this thread's time
// issuing the drawing. Every measured frame follows a bare one and the screens take turns
// round by round; the figures are medians over all frames, so a passing load moves them
// little, and each round's own median shows the spread; the first frame of each screen (its
// labels rendered) is shown apart. With RUTMOOR_SHOTS naming a directory, each frame measured
// is first saved there as a PNG picture (to compare drawings before and after a change). With
// "count SCREEN" (a screen's number, 1 for new race, or "hud" for the HUD frame) it only draws
// that the given number of frames, untimed, cut ("stacked": as before the cut, the whole
// backdrop first; "title": over the title picture, 0 for the main menu), for instruction
// counts under callgrind, which a shared machine's load does not move. With "depthless" the
// window has no depth buffer (the software rasteriser then lays flat boxes by its cheap span
// path), and a last row times what drawing a 3D scene offscreen would add to such a window:
// an offscreen colour and depth target cleared and its colour copied to the window
// (glBlitFramebuffer) each frame.
//   QZ_HOME=build/bin bench_menu_bench [frames per round] [rounds]
//                                      [count SCREEN | hud [stacked | title]] [depthless]
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>

#include <algorithm>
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
#include "ui/draw2d.h"
#include "ui/hud.h"
#include "ui/hud_draw.h"
#include "ui/loading.h"
#include "ui/menu.h"
#include "ui/menu_draw.h"
#include "ui/text.h"

namespace {

const int W = 1280, H = 720;

void nothing_drawn() {}

double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

PlatformWindow *g_window;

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

// One frame of draw() between the clear and the swap, timed: wall, process CPU (the software
// rasteriser's threads included) and this thread's CPU inside draw() (issuing), in ms.
struct Sample {
    double wall, cpu, issuing;
};
Sample frame_timed(void (*draw)()) {
    double start = now(), process = cpu_now(CLOCK_PROCESS_CPUTIME_ID);
    frame_open();
    double thread = cpu_now();
    draw();
    double issuing = cpu_now() - thread;
    glFinish();
    frame_end(g_window);
    return {(now() - start) * 1000.0, (cpu_now(CLOCK_PROCESS_CPUTIME_ID) - process) * 1000.0,
            issuing * 1000.0};
}

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// What a drawing adds to the bare frame: every frame of draw() follows a bare frame, so a
// passing load falls on both alike. The figures are medians over all frames of all rounds;
// each round's own median of the wall time added is kept to show the spread.
struct Figure {
    std::vector<double> wall, cpu, issuing, bare_wall, bare_cpu;   // every frame
    std::vector<double> round_added;                                // per round, wall ms
    double first = 0;   // wall ms of the first frame after the screen first opened
    double added_wall() const { return median(wall) - median(bare_wall); }
    double added_cpu() const { return median(cpu) - median(bare_cpu); }
};
void measure_into(Figure *f, int frames, void (*draw)()) {
    for (int i = 0; i < 3; i++) {   // warm-up: textures made, caches filled
        frame_timed(nothing_drawn);
        Sample s = frame_timed(draw);
        if (i == 0 && f->round_added.empty())
            f->first = s.wall;
    }
    std::vector<double> wall, bare;
    for (int i = 0; i < frames; i++) {
        Sample b = frame_timed(nothing_drawn), s = frame_timed(draw);
        f->bare_wall.push_back(b.wall);
        f->bare_cpu.push_back(b.cpu);
        f->wall.push_back(s.wall);
        f->cpu.push_back(s.cpu);
        f->issuing.push_back(s.issuing);
        wall.push_back(s.wall);
        bare.push_back(b.wall);
    }
    f->round_added.push_back(median(wall) - median(bare));
}
void figure_print(const char *name, const Figure &f, const char *extra = "") {
    auto range = std::minmax_element(f.round_added.begin(), f.round_added.end());
    printf("%-26s %+7.3f / %+7.3f (%5.3f)  rounds %+6.2f .. %+6.2f  first %5.1f%s\n", name,
           f.added_wall(), f.added_cpu(), median(f.issuing), *range.first, *range.second, f.first, extra);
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

void menu_frame() { menu_draw(W, H); }
// The open screen drawn as before the backdrop was cut around its boxes: the whole backdrop
// blended first, then the boxes over it (the same picture; for comparison within one run).
void stacked_frame() {
    text_begin(W, H);
    draw2d_box(0, 0, float(W), float(H), 0.2f, 0.2f, 0.2f, 0.5f);
    draw2d_flush();
    text_end();
    menu_draw_backdrop_laid();
    menu_draw(W, H);
}
// The main menu over the title picture as the game draws it without a track: the backdrop
// laid over the picture in one pass.
void title_menu_frame() {
    loading_title_view(W, H, 1);
    menu_draw_backdrop_laid();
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

// The offscreen target of the copy row: colour and depth renderbuffers of the window's size.
struct Offscreen {
    GLuint fbo, colour, depth;
    PFNGLBLITFRAMEBUFFERPROC blit;
};
Offscreen g_offscreen;

// Makes the offscreen target; 0 (said why) when the driver has no framebuffer objects or blits.
int offscreen_make() {
    Offscreen &o = g_offscreen;
    o.blit = reinterpret_cast<PFNGLBLITFRAMEBUFFERPROC>(SDL_GL_GetProcAddress("glBlitFramebuffer"));
    if (!gl_caps()->has_fbo || !o.blit) {
        fprintf(stderr, "no framebuffer objects or blits: the copy row is left out\n");
        return 0;
    }
    gl_ext.GenFramebuffersEXT(1, &o.fbo);
    gl_ext.GenRenderbuffersEXT(1, &o.colour);
    gl_ext.GenRenderbuffersEXT(1, &o.depth);
    gl_ext.BindRenderbufferEXT(GL_RENDERBUFFER_EXT, o.colour);
    gl_ext.RenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_RGBA8, W, H);
    gl_ext.BindRenderbufferEXT(GL_RENDERBUFFER_EXT, o.depth);
    gl_ext.RenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT24, W, H);
    gl_ext.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, o.fbo);
    gl_ext.FramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, o.colour);
    gl_ext.FramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, o.depth);
    int complete = gl_ext.CheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT;
    gl_ext.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    if (!complete)
        fprintf(stderr, "the offscreen target is incomplete: the copy row is left out\n");
    return complete;
}

// What a 3D scene drawn offscreen adds to the frame before anything else: the target cleared,
// then its colour copied over the whole window.
void offscreen_copy_frame() {
    Offscreen &o = g_offscreen;
    gl_ext.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, o.fbo);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl_ext.BindFramebufferEXT(GL_READ_FRAMEBUFFER, o.fbo);
    gl_ext.BindFramebufferEXT(GL_DRAW_FRAMEBUFFER, 0);
    o.blit(0, 0, W, H, 0, 0, W, H, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl_ext.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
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
    int depthless = argc > 1 && !strcmp(argv[argc - 1], "depthless");
    if (depthless)
        argc--;
    int frames = argc > 1 ? atoi(argv[1]) : 40;
    if (frames < 1)
        frames = 40;
    int rounds = argc > 2 ? atoi(argv[2]) : 8;
    if (rounds < 1)
        rounds = 8;
    data_reset();
    settings_reset();
    g_window = gl_window_open("Rutmoor bench", W, H, 0, 0, depthless ? 0 : 16, 0, 0);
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

    if (argc > 4 && !strcmp(argv[3], "count")) {
        int hud = !strcmp(argv[4], "hud");
        menu_open(hud ? MENU_NONE : atoi(argv[4]));
        const char *how = argc > 5 ? argv[5] : "";
        for (int i = 0; i < frames; i++)
            frame_timed(hud                       ? hud_frame
                        : !strcmp(how, "stacked") ? stacked_frame
                        : !strcmp(how, "title")   ? title_menu_frame
                                                  : menu_frame);
        return 0;
    }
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
    menu_open(MENU_NEW_RACE);
    shot("new race stacked", stacked_frame);
    menu_open(MENU_STABILITY);
    shot("stability", menu_frame);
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
    int copy_row = depthless && offscreen_make();
    Figure hud, title_one, stacked, copy;
    for (int round = 0; round < rounds; round++) {
        for (Screen &s : screens) {
            if (s.screen == MENU_STANDINGS)
                menu_open_standings(0);
            else
                menu_open(s.screen);
            measure_into(&s.one, frames, menu_frame);
        }
        menu_open(MENU_NEW_RACE);
        measure_into(&stacked, frames, stacked_frame);
        menu_open(MENU_MAIN);
        measure_into(&title_one, frames, title_menu_frame);
        menu_open(MENU_NONE);
        measure_into(&hud, frames, hud_frame);
        if (copy_row)
            measure_into(&copy, frames, offscreen_copy_frame);
    }
    std::vector<double> bare_wall, bare_cpu;
    for (const Figure *f : {&hud, &title_one})
        bare_wall.insert(bare_wall.end(), f->bare_wall.begin(), f->bare_wall.end());
    for (const Screen &s : screens)
        bare_wall.insert(bare_wall.end(), s.one.bare_wall.begin(), s.one.bare_wall.end());
    for (const Screen &s : screens)
        bare_cpu.insert(bare_cpu.end(), s.one.bare_cpu.begin(), s.one.bare_cpu.end());
    printf("medians of %d rounds of %d frames, each after a bare frame, 1280 x 720, %s\n", rounds, frames,
           depthless ? "no depth buffer" : "16-bit depth buffer");
    printf("%-26s %7.3f ms wall, %7.3f ms cpu\n", "bare clear and swap", median(bare_wall), median(bare_cpu));
    printf("%-26s %s\n", "added to the bare frame",
           "wall / cpu (issuing) ms, each round's wall, the first frame's wall");
    for (const Screen &s : screens) {
        int rows = 0;
        if (s.screen == MENU_STANDINGS && series_get(0))
            rows = series_get(0)->robots + 1;
        figure_print(s.name, s.one, rows ? (" " + std::to_string(rows) + " rows").c_str() : "");
    }
    figure_print("new race, boxes stacked", stacked);
    figure_print("title + main menu", title_one);
    figure_print("HUD (20 riders, results)", hud);
    if (copy_row)
        figure_print("offscreen clear and copy", copy);
    printf("text draw calls so far: %d\n", text_draw_calls());
    for (auto &bike : g_bikes)
        array_free(&bike->crossings);
    race_clear();
    text_shutdown();
    textures_shutdown();
    gl_window_close(g_window);
    return 0;
}
