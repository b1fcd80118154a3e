// The window's side of the game: the program's entry with the window, the main loop that
// draws a frame and runs the steps it grants, the views, screenshots and video. Built with
// the game only (SDL and GL through the platform, render and ui libraries).
#pragma once

#include "core/camera.h"
#include "core/frame.h"
#include "core/loop_step.h"
#include "sound/engine_sound.h"

struct PlatformWindow;

// Everything the loop keeps between frames.
struct Game {
    PlatformWindow *window;
    int width, height;             // the view size: the window's client area
    FrameClock clock;
    FrameRules rules;
    LoopStep step;
    ViewState view;
    int shown_mode;                // the view mode of the last frame (debug log of changes)
    CameraPose camera;             // the camera of the frame last drawn
    SoundListener listener;        // the engines are heard from the camera
    int heard_mode, heard_rider, heard_camera;   // what the listener followed last frame
    int mouse_held;                // "cursor-left" is down
    int quit;                      // set by "Close" (until the quit confirmation exists) and signals
    int screenshot_wanted;         // the screenshot key was pressed: saved after the next frame
    int cursor_x, cursor_y;        // the pointer at the last frame, client pixels
    long frames;                   // frames drawn
    double start_seconds;          // platform clock when the program started
    double first_frame_seconds;    // start-up to the first swapped frame
    double quit_at;                // platform clock at which the loop ends; 0 never
    int clear_only;                // the views only clear: the loop's own cost is measured
    int pacing;                    // the frame-pacing measurement runs
};

extern Game game;

// The program: start-up, the window, the game, shutdown. Returns the exit status: 0 after a
// normal run, "--help" or "--open-home"; 1 after a command-line error, missing game data, no
// track or a window that cannot be opened.
int game_main(int argc, char **argv);

// The main loop: frames until the window closes or the quit flag is set.
void main_loop();
// The pointer in window pixels (0, 0 before the input devices are open).
void game_read_cursor(int *x, int *y);

// ---- Views (view.cpp) ----

// Applies the view-mode rules of a frame and computes the camera for it (dt: the frame's
// length for the camera view's turning).
void view_update(float dt);
// Draws the frame of the current view mode (before the menus).
void view_draw();
// The bike drawing's settings as they stand ("Hide 1st Person Rider", reflections, shaders,
// the ghost fade distance, the debug level); view_update calls it every frame.
void view_bikes_configure();
// Draws text centred across the window in row (0 first) of rows equal text rows.
void view_text_centred(const char *text, int row, int rows);

// ---- Frame pacing measurement (pacing.cpp) ----

// Races 20 robots for seconds of wall time with nothing drawn but the clear, pressing a key at
// random moments, and prints one line of figures. 0 when it ran.
int pacing_run(float seconds);
// The loop reports each event a step takes (the moment it happened and the moment its step
// stands for, seconds) and each frame's step count.
void pacing_event(int code, int pressed, double stamp, double deadline);
void pacing_frame(int steps);

// ---- Screenshots and video (capture.cpp) ----

// Saves the frame in the back buffer as "@screenshot%03d.png", numbered after the largest
// "screenshot%u" picture already in the data names (the first time) and counting on; shows
// "Saved \"screenshot%03d.png\"". Returns 1 when written.
int capture_screenshot(int width, int height);
// Writes the frame as a P6 image to the standard output, rows top first.
void capture_video_frame(int width, int height);
