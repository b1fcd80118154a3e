// The display mode list and the full-screen size rule, apart from any window system so that
// the rules are the same on every display and can be tried without one.
#include "platform/log.h"
#include "platform/window.h"

static int depth_usable(int depth) {
    return depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
}

int video_modes_add(DisplayMode *modes, int count, int capacity, int width, int height,
                    int depth, int refresh, int desktop) {
    const char *kind = desktop ? "Registry mode is" : "Found mode";
    if (!depth_usable(depth)) {
        log("%s %dx%dx%d@%dhz (ignored)\n", kind, width, height, depth, refresh);
        return count;
    }
    // Modes that differ only in refresh rate are one entry, and the desktop's own mode,
    // listed first, is not listed again when the enumeration reaches it.
    for (int i = 0; i < count; i++)
        if (modes[i].width == width && modes[i].height == height && modes[i].depth == depth)
            return count;
    if (count >= capacity || width <= 0 || height <= 0)
        return count;
    modes[count] = DisplayMode{width, height, depth};
    log("%s %dx%dx%d@%dhz\n", kind, width, height, depth, refresh);
    return count + 1;
}

void video_mode_choose(const DisplayMode *modes, int width, int height, int desktop_width,
                       int desktop_height, int *chosen_width, int *chosen_height) {
    *chosen_width = desktop_width;
    *chosen_height = desktop_height;
    if (width <= 0 || height <= 0 || !modes)
        return;
    long best = -1;
    for (const DisplayMode *mode = modes; mode->width || mode->height || mode->depth; mode++) {
        if (mode->width < width || mode->height < height)
            continue;
        long excess = long(mode->width - width) + long(mode->height - height);
        if (best < 0 || excess < best) {
            best = excess;
            *chosen_width = mode->width;
            *chosen_height = mode->height;
        }
    }
}
