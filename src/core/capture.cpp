// Screenshots and video: the frame read back from the back buffer, rows turned top first.
#include "core/game.h"

#include <GL/gl.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/common.h"
#include "common/console.h"
#include "files/data.h"
#include "render/png_write.h"

static unsigned g_last_screenshot;   // number of the last screenshot; 0 until the first scan
static int g_scanned;

// The frame as RGB rows, top first (GL reads bottom first).
static uint8_t *frame_read(int width, int height) {
    size_t row = size_t(width) * 3;
    uint8_t *pixels = static_cast<uint8_t *>(xmalloc(row * size_t(height) * 2));
    uint8_t *flipped = pixels + row * size_t(height);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    for (int y = 0; y < height; y++)
        memcpy(flipped + row * size_t(y), pixels + row * size_t(height - 1 - y), row);
    memmove(pixels, flipped, row * size_t(height));
    return pixels;
}

// The largest number of a "screenshot%u" picture among the data names (home included), so
// that a new run counts on instead of overwriting the first.
static unsigned screenshot_scan() {
    int count = 0;
    const char *const *names = data_names(&count);
    unsigned largest = 0;
    for (int i = 0; i < count; i++) {
        unsigned n;
        char ending[8];
        if (sscanf(names[i], "screenshot%u.%7s", &n, ending) == 2 &&
            (!strcmp(ending, "png") || !strcmp(ending, "ppm")) && n > largest)
            largest = n;
    }
    return largest;
}

int capture_screenshot(int width, int height) {
    if (width <= 0 || height <= 0)
        return 0;
    if (!g_scanned) {
        g_last_screenshot = screenshot_scan();
        g_scanned = 1;
    }
    unsigned number = ++g_last_screenshot;
    char name[64];
    snprintf(name, sizeof name, "@screenshot%03u.png", number);
    uint8_t *pixels = frame_read(width, height);
    int ok = png_write(name, width, height, 3, 8, pixels);
    free(pixels);
    if (ok)
        console_printf("Saved \"screenshot%03u.png\"", number);
    else
        console_printf("Can't save \"screenshot%03u.png\"", number);
    return ok;
}

void capture_video_frame(int width, int height) {
    if (width <= 0 || height <= 0)
        return;
    uint8_t *pixels = frame_read(width, height);
    printf("P6\n%d %d\n255\n", width, height);
    fwrite(pixels, 3, size_t(width) * size_t(height), stdout);
    fflush(stdout);
    free(pixels);
}
