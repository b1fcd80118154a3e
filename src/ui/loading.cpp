// The loading screen: title picture, progress text and build label. The title view behind
// the menus is kept as a picture of the window's size, drawn once through a framebuffer object
// whenever the size, the dimming or the picture changes, and copied texel for pixel each frame:
// the software rasteriser fills a 1 : 1 unfiltered, unblended copy in about half the time of
// the scaled, filtered picture with the backdrop combined.
#include "ui/loading.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/console.h"
#include "platform/log.h"
#include "render/gl_caps.h"
#include "render/gl_state.h"
#include "render/texture.h"
#include "ui/build_label.h"
#include "ui/font.h"
#include "ui/text.h"

namespace {

const char *const TITLE_NAME = "!@title.png";
const int TEXT_ROWS = 25;     // the progress text is one row of a grid this many rows high
const int LABEL_PARTS = 32;   // the build label is this part of the window height

// The title view as last drawn into its own texture.
struct TitleCache {
    unsigned tid, fbo;        // the texture and the framebuffer object drawing into it; 0 until made
    unsigned source;          // the title picture's texture it was drawn from
    int width, height;        // its size: the window's
    int dimmed;               // the menus' backdrop laid over it
    int unusable;             // the framebuffer object was refused: draw the picture each frame
};

struct LoadingState {
    int title_failed;   // the title picture could not be made; not asked for again
    TitleCache cache;
};
LoadingState g_loading;

// The menus' backdrop laid over the title in the same pass: 0.5 x picture + 0.5 x grey 0.2,
// what blending the backdrop over the picture gives.
const float BACKDROP_GREY = 0.2f, BACKDROP_ALPHA = 0.5f;

void title_draw(int width, int height, int dimmed)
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
    if (dimmed) {
        const GLfloat grey[4] = {BACKDROP_GREY, BACKDROP_GREY, BACKDROP_GREY, BACKDROP_ALPHA};
        glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, grey);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_INTERPOLATE);   // a0 a2 + a1 (1 - a2)
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_CONSTANT);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB, GL_CONSTANT);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, GL_SRC_ALPHA);
    }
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
    if (dimmed)
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    gl_state_blend(BLEND_ALPHA);
}

// Draws the title view from its kept copy, first drawing the copy when it is out of date. 0
// when there is none to draw from (no framebuffer objects, no picture): draw it directly.
int title_cached_draw(int width, int height, int dimmed)
{
    TitleCache &c = g_loading.cache;
    const GlCaps *caps = gl_caps();
    if (g_loading.title_failed || c.unusable || !caps || !caps->has_fbo)
        return 0;
    unsigned source = texture_get(TITLE_NAME);
    if (!source)
        return 0;   // title_draw says why
    if (!c.tid || c.width != width || c.height != height || c.dimmed != dimmed || c.source != source) {
        if (!c.tid)
            glGenTextures(1, &c.tid);
        gl_state_bind_texture(0, c.tid);
        if (c.width != width || c.height != height)
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        c.width = width;
        c.height = height;
        if (!c.fbo)
            gl_ext.GenFramebuffersEXT(1, &c.fbo);
        gl_ext.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, c.fbo);
        gl_ext.FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, c.tid, 0);
        if (gl_ext.CheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) != GL_FRAMEBUFFER_COMPLETE_EXT) {
            gl_ext.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
            log("The title view can't be kept in a framebuffer object: drawn each frame\n");
            c.unusable = 1;
            return 0;
        }
        glClear(GL_COLOR_BUFFER_BIT);   // black where the picture is cropped away
        title_draw(width, height, dimmed);
        gl_ext.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        c.source = source;
        c.dimmed = dimmed;
    }
    // Texel for pixel: the copy's first row is the window's bottom one.
    gl_state_bind_texture(0, c.tid);
    glEnable(GL_TEXTURE_2D);
    gl_state_blend(BLEND_OFF);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 1);
    glVertex2f(0, 0);
    glTexCoord2f(1, 1);
    glVertex2f(float(width), 0);
    glTexCoord2f(1, 0);
    glVertex2f(float(width), float(height));
    glTexCoord2f(0, 0);
    glVertex2f(0, float(height));
    glEnd();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    gl_state_blend(BLEND_ALPHA);
    return 1;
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
    text_label(x, y, size, RUTMOOR_BUILD_LABEL, 0.75f, 0.75f, 0.75f, 1);
}

void loading_title_view(int width, int height, int dimmed)
{
    width = std::max(width, 1);
    height = std::max(height, 1);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    text_begin(width, height);
    if (!title_cached_draw(width, height, dimmed))
        title_draw(width, height, dimmed);
    if (!dimmed)
        loading_draw_build_label(width, height);   // the menu writes its own over the backdrop
    text_end();
}

void loading_screen_sized(const char *text, int width, int height)
{
    width = std::max(width, 1);
    height = std::max(height, 1);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    text_begin(width, height);
    title_draw(width, height, 0);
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
