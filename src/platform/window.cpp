// The game window on SDL2: one window with an OpenGL compatibility context, the display
// modes, full screen and windowed switches, the frame brackets under the window lock, the
// message pump that feeds the input queue, SIGTERM/SIGINT and the message box.
//
// X11 events must be pumped on the thread that owns the window and X11 has no modal move
// loop to escape from, so the window always lives on the main thread; the "threaded" option
// is still read, logged and kept in the flags.
#include "platform/window.h"

#include "platform/input.h"
#include "platform/input_local.h"
#include "platform/log.h"

#include <SDL.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unistd.h>

enum {
    MODE_LIST_CAPACITY = 256,      // display modes kept, the end entry aside
    TITLE_CHARS = 255,
};

struct PlatformWindow {
    SDL_Window *window;            // the system window
    SDL_GLContext context;         // null until made, and after deletion
    int client_width;              // as asked at opening, then every size notice
    int client_height;
    int colour_depth;              // low byte of the opening flags
    int display_width;             // screen size chosen by the last full-screen switch
    int display_height;
    char title[TITLE_CHARS + 1];
    std::recursive_mutex lock;     // client size and suspended; held from frame_begin to frame_end
    int close_flag;                // set once closing: messages are no longer handled
    int suspended;                 // in a display switch: frame_begin gives nothing
    int drawing;                   // between frame_begin and frame_end
    int flags;                     // WINDOW_CAN_SWITCH_MODE | WINDOW_THREADED | WINDOW_FULL_SCREEN_ACTIVE
    int mode_pending;              // window_set_mode asked for a switch not yet made
    int mode_width, mode_height;   // its size
    unsigned mode_flags;           // its flags (WINDOW_FULL_SCREEN)
};

struct WindowState {
    int options_read;              // "threaded" has been read and logged
    int threaded;                  // its value
    int video_up;                  // SDL's video subsystem is initialised
    int signals_installed;
    volatile sig_atomic_t quit_signal;   // the signal that asked to quit, 0 for none
    int modes_built;
    DisplayMode modes[MODE_LIST_CAPACITY + 1];
    PlatformWindow *open;          // the window whose messages are pumped
};

static WindowState g_window;

// --- Signals and the message box ---

static void on_quit_signal(int number) { g_window.quit_signal = number; }

// SDL would fold SIGTERM and SIGINT into its quit event, the same as the close box; they are
// caught here instead so that a signal always quits, even once "Close" is being asked about.
static void signals_install() {
    if (g_window.signals_installed)
        return;
    g_window.signals_installed = 1;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = on_quit_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

int platform_quit_signalled() { return g_window.quit_signal != 0; }

// A box blocks until someone dismisses it, so it is shown only where someone can: a display
// and a terminal on stdin, or RUTMOOR_MESSAGE_BOX=1 in the environment. Everyone else (a
// test run, a service) gets the text on the error stream.
static void show_message_box(const char *title, const char *text) {
    const char *wanted = getenv("RUTMOOR_MESSAGE_BOX");
    int display = (getenv("DISPLAY") && *getenv("DISPLAY")) ||
                  (getenv("WAYLAND_DISPLAY") && *getenv("WAYLAND_DISPLAY"));
    int ask = wanted && *wanted ? atoi(wanted) != 0 : isatty(0);
    if (display && ask &&
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text,
                                 g_window.open ? g_window.open->window : nullptr) == 0)
        return;
    size_t length = strlen(text);
    fprintf(stderr, "%s: %s%s", title, text, length && text[length - 1] == '\n' ? "" : "\n");
}

// SDL's own messages go to our log.
static void sdl_log(void *, int, SDL_LogPriority, const char *message) {
    log("SDL: %s\n", message);
}

static int video_start() {
    signals_install();
    if (g_window.video_up)
        return 1;
    SDL_LogSetOutputFunction(sdl_log, nullptr);
    // The close box is our "Close" key; SDL must not turn it into a quit of its own too.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        log("Can't start the video system: %s\n", SDL_GetError());
        return 0;
    }
    g_window.video_up = 1;
    message_box_set_handler(show_message_box);
    return 1;
}

// --- Display modes ---

static int bits_of(Uint32 format) {
    int bits = SDL_BITSPERPIXEL(format);
    // X servers report their 24-bit visuals as 32-bit pixels without alpha; either way
    // this is the depth the desktop runs at.
    return bits == 32 && !SDL_ISPIXELFORMAT_ALPHA(format) ? 24 : bits;
}

const DisplayMode *video_modes() {
    if (g_window.modes_built)
        return g_window.modes;
    if (!video_start())
        return nullptr;
    g_window.modes_built = 1;
    int count = 0;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0)
        count = video_modes_add(g_window.modes, count, MODE_LIST_CAPACITY, mode.w, mode.h,
                                bits_of(mode.format), mode.refresh_rate, 1);
    int n = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < n; i++) {
        if (SDL_GetDisplayMode(0, i, &mode) != 0)
            break;
        count = video_modes_add(g_window.modes, count, MODE_LIST_CAPACITY, mode.w, mode.h,
                                bits_of(mode.format), mode.refresh_rate, 0);
    }
    g_window.modes[count] = DisplayMode{0, 0, 0};
    return g_window.modes;
}

int desktop_size(int *width, int *height) {
    SDL_DisplayMode mode;
    if (video_start() && SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) {
        *width = mode.w;
        *height = mode.h;
        return 1;
    }
    *width = 640;
    *height = 480;
    return 0;
}

// --- Switching between full screen and a window ---

// Full screen at the size the rule chooses for width x height: the desktop's own mode
// keeps the display as it is, any other listed mode switches it.
static void go_full_screen(PlatformWindow *w, int width, int height) {
    if (!(w->flags & WINDOW_CAN_SWITCH_MODE))
        return;
    w->flags &= ~WINDOW_FULL_SCREEN_ACTIVE;
    int dw, dh;
    int known = desktop_size(&dw, &dh);
    int cw = dw, ch = dh;
    if (width > 0 && height > 0)
        video_mode_choose(video_modes(), width, height, dw, dh, &cw, &ch);
    w->display_width = cw;
    w->display_height = ch;
    if (known && cw == dw && ch == dh) {
        SDL_SetWindowFullscreen(w->window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
        SDL_DisplayMode mode = {0, cw, ch, 0, nullptr};
        SDL_DisplayMode closest;
        if (SDL_GetClosestDisplayMode(0, &mode, &closest))
            mode = closest;
        // A switch the display refuses is not reported: the window takes the size anyway.
        SDL_SetWindowFullscreen(w->window, 0);
        SDL_SetWindowDisplayMode(w->window, &mode);
        SDL_SetWindowFullscreen(w->window, SDL_WINDOW_FULLSCREEN);
    }
    SDL_ShowWindow(w->window);
    w->flags |= WINDOW_FULL_SCREEN_ACTIVE;
}

static void go_windowed(PlatformWindow *w, int width, int height) {
    w->flags &= ~WINDOW_FULL_SCREEN_ACTIVE;
    if (!(w->flags & WINDOW_CAN_SWITCH_MODE))
        return;
    SDL_SetWindowFullscreen(w->window, 0);
    if (width <= 0 || height <= 0)
        desktop_size(&width, &height);
    SDL_SetWindowSize(w->window, width, height);
    SDL_SetWindowPosition(w->window, 0, 0);
    SDL_ShowWindow(w->window);
}

static void mode_switch(PlatformWindow *w) {
    std::lock_guard<std::recursive_mutex> hold(w->lock);
    w->mode_pending = 0;
    w->suspended = 1;
    if (w->mode_flags & WINDOW_FULL_SCREEN)
        go_full_screen(w, w->mode_width, w->mode_height);
    else
        go_windowed(w, w->mode_width, w->mode_height);
    w->suspended = 0;
}

int window_set_mode(PlatformWindow *window, int width, int height, unsigned flags) {
    std::lock_guard<std::recursive_mutex> hold(window->lock);
    window->mode_pending = 1;
    window->mode_width = width;
    window->mode_height = height;
    window->mode_flags = flags;
    return 1;
}

// --- Messages ---

static void size_notice(PlatformWindow *w, int width, int height) {
    if (!w->context)
        return;
    std::lock_guard<std::recursive_mutex> hold(w->lock);
    w->client_width = width;
    w->client_height = height;
    log("WM_SIZE message %dx%d\n", w->client_width, w->client_height);
}

static void window_event(PlatformWindow *w, const SDL_WindowEvent *event) {
    switch (event->event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        size_notice(w, event->data1, event->data2);
        break;
    case SDL_WINDOWEVENT_CLOSE:
        // The close box never destroys the window: the game decides what "Close" means.
        input_push_event(KEY_CLOSE, 1, time_now());
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        // Leaving a full-screen window gives the desktop back; coming back restores the mode.
        if (w->flags & WINDOW_FULL_SCREEN_ACTIVE) {
            std::lock_guard<std::recursive_mutex> hold(w->lock);
            w->suspended = 1;
            SDL_MinimizeWindow(w->window);
            w->suspended = 0;
        }
        break;
    default:
        break;
    }
}

void window_poll_messages(PlatformWindow *window) {
    if (!window || window->close_flag)
        return;
    // A switch asked for mid-frame waits until the frame is shown.
    if (window->mode_pending && !window->drawing)
        mode_switch(window);
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_WINDOWEVENT &&
            event.window.windowID == SDL_GetWindowID(window->window))
            window_event(window, &event.window);
        else if (event.type == SDL_QUIT)
            input_push_event(KEY_CLOSE, 1, time_now());   // a quit asked of the session
        else
            input_handle_event(&event);
    }
}

static void poll_open_window() { window_poll_messages(g_window.open); }

// --- Opening and closing ---

static void options_read() {
    if (g_window.options_read)
        return;
    g_window.options_read = 1;
    g_window.threaded = option_flag("threaded", 0);
    log("Options:\n");
    log("%10s [%s]\n", "threaded:", g_window.threaded ? "on" : "off");
    if (g_window.threaded)
        log("Window messages are handled on the main thread: X11 events are pumped on the "
            "window's own thread\n");
}

static void gl_attributes(int colour_depth, int alpha_bits, int depth_bits, int stencil_bits,
                          int accumulation_bits) {
    int bits = colour_depth == 32 ? 24 : colour_depth;
    int red = 8, green = 8, blue = 8;
    if (bits == 16)
        red = 5, green = 6, blue = 5;
    else if (bits == 15)
        red = green = blue = 5;
    else if (bits == 8)
        red = 3, green = 3, blue = 2;
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, red);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, green);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, blue);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, alpha_bits);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depth_bits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, stencil_bits);
    int accum = accumulation_bits / 4;
    SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, accum);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, accum);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, accum);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, accum);
}

static void window_destroy(PlatformWindow *w) {
    if (g_window.open == w) {
        log("Closing input devices\n");
        input_set_pollers(nullptr, nullptr);
        input_close();
        g_window.open = nullptr;
    }
    if (w->window) {
        log("Destroying window\n");
        SDL_DestroyWindow(w->window);
        w->window = nullptr;
    }
    log("Window shutdown complete\n");
}

PlatformWindow *gl_window_open(const char *title, int width, int height, unsigned flags,
                               int alpha_bits, int depth_bits, int stencil_bits,
                               int accumulation_bits) {
    options_read();
    if (!video_start())
        return nullptr;
    video_modes();
    if (g_window.open) {
        log_error("Only one window can be open");
        return nullptr;
    }
    PlatformWindow *w = new (std::nothrow) PlatformWindow();
    if (!w) {
        log("Out of memory\n");
        return nullptr;
    }
    snprintf(w->title, sizeof w->title, "%s", title ? title : "");
    w->colour_depth = int(flags & WINDOW_DEPTH_MASK);
    w->flags = WINDOW_CAN_SWITCH_MODE | (g_window.threaded ? WINDOW_THREADED : 0);
    int full = (flags & WINDOW_FULL_SCREEN) != 0;
    if (width <= 0 || height <= 0)
        desktop_size(&width, &height);
    w->client_width = width;
    w->client_height = height;

    log("Creating window\n");
    log("Choosing pixel format\n");
    gl_attributes(w->colour_depth, alpha_bits, depth_bits, stencil_bits, accumulation_bits);
    w->window = SDL_CreateWindow(w->title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                 width, height,
                                 SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (!w->window) {
        log("No suitable pixel formats found: %s\n", SDL_GetError());
        log_error("Can't create window!");
        delete w;
        return nullptr;
    }
    if (full) {
        w->mode_width = width;
        w->mode_height = height;
        w->mode_flags = WINDOW_FULL_SCREEN;
        mode_switch(w);
    } else {
        SDL_ShowWindow(w->window);
    }
    SDL_RaiseWindow(w->window);

    g_window.open = w;
    input_open();
    input_set_pollers(poll_open_window, controllers_read);

    log("Creating OpenGL context\n");
    w->context = SDL_GL_CreateContext(w->window);
    if (!w->context || SDL_GL_MakeCurrent(w->window, w->context) != 0) {
        log("Couldn't create OpenGL context\n");
        log("%s\n", SDL_GetError());
        if (w->context)
            SDL_GL_DeleteContext(w->context);
        w->context = nullptr;
        w->close_flag = 1;
        window_destroy(w);
        delete w;
        return nullptr;
    }
    int got[4] = {0, 0, 0, 0};
    SDL_GL_GetAttribute(SDL_GL_BUFFER_SIZE, &got[0]);
    SDL_GL_GetAttribute(SDL_GL_ALPHA_SIZE, &got[1]);
    SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &got[2]);
    SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &got[3]);
    log("Pixel format has %d colour, %d alpha, %d depth, %d stencil bits\n", got[0], got[1],
        got[2], got[3]);
    // The size the window really got (a window manager may have its say).
    SDL_GetWindowSize(w->window, &w->client_width, &w->client_height);
    return w;
}

void gl_window_close(PlatformWindow *window) {
    if (!window)
        return;
    if (window->context) {
        log("Deleting OpenGL context\n");
        SDL_GL_MakeCurrent(window->window, nullptr);
        SDL_GL_DeleteContext(window->context);
        window->context = nullptr;
    }
    window->close_flag = 1;
    window_destroy(window);
    delete window;
}

// --- Frames ---

int frame_begin(PlatformWindow *window, int *width, int *height) {
    if (!window || !window->context || window->close_flag)
        return 0;
    Uint32 state = SDL_GetWindowFlags(window->window);
    if (state & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN))
        return 0;
    window->lock.lock();
    if (window->suspended) {
        window->lock.unlock();
        return 0;
    }
    int w = window->client_width, h = window->client_height;
    SDL_GL_GetDrawableSize(window->window, &w, &h);
    if (w <= 0 || h <= 0) {
        // Nothing to draw on: a window with no area is treated like a minimised one.
        window->lock.unlock();
        return 0;
    }
    *width = w;
    *height = h;
    window->drawing = 1;
    return 1;
}

int frame_end(PlatformWindow *window) {
    if (!window || !window->context)
        return 0;
    SDL_GL_SwapWindow(window->window);
    window->drawing = 0;
    window->lock.unlock();
    return 1;
}

// --- Queries ---

int window_flags(const PlatformWindow *window) { return window ? window->flags : 0; }

void window_size(const PlatformWindow *window, int *width, int *height) {
    std::lock_guard<std::recursive_mutex> hold(const_cast<PlatformWindow *>(window)->lock);
    *width = window->client_width;
    *height = window->client_height;
}

void *window_native(PlatformWindow *window) { return window ? window->window : nullptr; }

int window_set_icon(PlatformWindow *window, const unsigned char *rgba, int width, int height) {
    if (!window || !rgba || width <= 0 || height <= 0)
        return 0;
    SDL_Surface *icon = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<unsigned char *>(rgba), width, height, 32, width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!icon) {
        log("Can't set the window icon: %s\n", SDL_GetError());
        return 0;
    }
    SDL_SetWindowIcon(window->window, icon);
    SDL_FreeSurface(icon);
    return 1;
}
