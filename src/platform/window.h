// The game's one window with its OpenGL (compatibility) context, built on SDL2: opening and
// closing, the display modes, switching between a window and full screen, and the frame
// brackets that keep the window from changing size while a frame is drawn.
#pragma once

struct PlatformWindow;   // opaque; owned by the platform layer

enum {
    WINDOW_FULL_SCREEN = 512,      // opening and mode flag: full screen
    WINDOW_DEPTH_MASK = 0xff,      // opening flags: colour depth in bits per pixel
};

// Window flags as window_flags reports them.
enum {
    WINDOW_CAN_SWITCH_MODE = 2,
    WINDOW_THREADED = 4,           // the "threaded" option was on at opening (kept, not used)
    WINDOW_FULL_SCREEN_ACTIVE = 8,
};

// One display mode: size and colour depth. The list ends with an all-zero entry.
struct DisplayMode {
    int width, height, depth;
};

// The display modes (the desktop's own first), built at the first call and kept for the
// process; null when none can be listed.
const DisplayMode *video_modes();
// The desktop's size; 1 on success, else 640 x 480 and 0.
int desktop_size(int *width, int *height);
// The full-screen size for a request: 0 x 0 gives the desktop; otherwise the listed mode
// with width >= W and height >= H whose excess (width - W) + (height - H) is least, the
// earlier on a tie; none gives the desktop. Pure, for the switch and its tests.
void video_mode_choose(const DisplayMode *modes, int width, int height, int desktop_width,
                       int desktop_height, int *chosen_width, int *chosen_height);
// Adds a mode to a list being built (count used, room for capacity) and logs it: a depth
// other than 8, 15, 16, 24 or 32 is logged "(ignored)", a size and depth already listed is
// skipped silently; desktop non-zero logs it as the desktop's own mode. The new count.
int video_modes_add(DisplayMode *modes, int count, int capacity, int width, int height,
                    int depth, int refresh, int desktop);

// Opens the window titled title with a client area of width x height (0 takes the desktop
// size) and flags (colour depth, WINDOW_FULL_SCREEN), and makes its GL context current on the
// calling thread. Null on failure, logged.
PlatformWindow *gl_window_open(const char *title, int width, int height, unsigned flags,
                               int alpha_bits, int depth_bits, int stencil_bits,
                               int accumulation_bits);
// Deletes the context, closes the window and frees the record.
void gl_window_close(PlatformWindow *window);
// Starts a frame: 1 with the drawable size, the window lock held until frame_end; 0 when
// nothing may be drawn now (minimised, hidden, in a display switch).
int frame_begin(PlatformWindow *window, int *width, int *height);
// Presents the frame, releases the window lock; 0 when the window can no longer show frames.
int frame_end(PlatformWindow *window);
// Asks for full screen (flags WINDOW_FULL_SCREEN; 0 x 0 is the desktop size) or a window of
// width x height; returns 1 at once, the switch happens while messages are handled.
int window_set_mode(PlatformWindow *window, int width, int height, unsigned flags);
// Handles every waiting window message: size changes, keys, characters, buttons, the close
// request, controllers plugged in or out. The input event reads call it.
void window_poll_messages(PlatformWindow *window);
// WINDOW_CAN_SWITCH_MODE | WINDOW_THREADED | WINDOW_FULL_SCREEN_ACTIVE as they stand.
int window_flags(const PlatformWindow *window);
// The client size as last reported by the window (not the drawable of a frame in progress).
void window_size(const PlatformWindow *window, int *width, int *height);
// The SDL_Window of the window, for the other SDL users of the platform layer.
void *window_native(PlatformWindow *window);
// Sets the window's icon from RGBA pixels (rows top first); 0 when refused.
int window_set_icon(PlatformWindow *window, const unsigned char *rgba, int width, int height);

// SIGTERM and SIGINT: caught once the window layer starts (apart from the window's close
// request, which is the "Close" key); 1 once either has arrived.
int platform_quit_signalled();
