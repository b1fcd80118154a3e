// The loading screen: title picture, progress text and build label.
#include "ui/loading.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/console.h"
#include "platform/log.h"
#include "render/gl_state.h"
#include "render/texture.h"
#include "ui/build_label.h"
#include "ui/font.h"
#include "ui/text.h"

namespace {

const char *const TITLE_NAME = "!@title.png";
const int TEXT_ROWS = 25;     // the progress text is one row of a grid this many rows high
const int LABEL_PARTS = 32;   // the build label is this part of the window height

struct LoadingState {
    int title_failed;   // the title picture could not be made; not asked for again
};
LoadingState g_loading;

void title_draw(int width, int height)
{
    if (g_loading.title_failed)
        return;
    // The picture reader reports a broken file itself, a missing one not: say it once.
    char before[CONSOLE_LINE_CHARS + 1] = "";
    if (const char *line = console_ring_line(0))
        snprintf(before, sizeof before, "%s", line);
    unsigned tid = texture_get(TITLE_NAME);
    if (!tid) {
        const char *now = console_ring_line(0);
        if (!now || !strcmp(now, before))
            console_printf("Can't load the title picture \"%s\"", TITLE_NAME + 1);
        g_loading.title_failed = 1;
        return;
    }
    float left, top, w, h;
    loading_title_rect(width, height, &left, &top, &w, &h);
    gl_state_bind_texture(0, tid);
    glEnable(GL_TEXTURE_2D);
    gl_state_blend(BLEND_OFF);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(left, top);
    glTexCoord2f(1, 0);
    glVertex2f(left + w, top);
    glTexCoord2f(1, 1);
    glVertex2f(left + w, top + h);
    glTexCoord2f(0, 1);
    glVertex2f(left, top + h);
    glEnd();
    gl_state_blend(BLEND_ALPHA);
}

}  // namespace

void loading_title_rect(int width, int height, float *left, float *top, float *title_width,
                        float *title_height)
{
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (width > 2 * height) {   // wider than the picture: full width, cropped top and bottom
        *title_width = (float)width;
        *title_height = width * 0.5f;
    } else {                    // full height, cropped at the sides
        *title_width = 2.0f * height;
        *title_height = (float)height;
    }
    *left = (width - *title_width) * 0.5f;
    *top = (height - *title_height) * 0.5f;
}

const char *loading_build_label() { return RUTMOOR_BUILD_LABEL; }

void loading_draw_build_label(int width, int height)
{
    int size = std::max(1, (int)lroundf(height / (float)LABEL_PARTS));
    const FontStrike *strike = font_strike(font_current(), size);
    if (!strike)
        return;
    int margin = std::max(1, strike->size / 3);
    int x = width - text_width(RUTMOOR_BUILD_LABEL, size) - margin;
    int y = height - strike->ascent - strike->descent - margin / 2;
    text_draw(x, y, size, RUTMOOR_BUILD_LABEL, 0.75f, 0.75f, 0.75f, 1);
}

void loading_screen_sized(const char *text, int width, int height)
{
    width = std::max(width, 1);
    height = std::max(height, 1);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    text_begin(width, height);
    title_draw(width, height);
    if (text && *text) {
        log("%s\n", text);
        int row = std::max(1, height / TEXT_ROWS);
        text_draw(row / 2, 0, row, text, 1, 1, 1, 1);
    }
    loading_draw_build_label(width, height);
    text_end();
}

void loading_screen(const char *text)
{
    GLint viewport[4] = {0, 0, 1, 1};
    glGetIntegerv(GL_VIEWPORT, viewport);
    loading_screen_sized(text, viewport[2], viewport[3]);
}
