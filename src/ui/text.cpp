// Text drawing: glyph quads from the font atlas gathered into one vertex array per frame (a
// full array is drawn and started again), each quad on whole pixels so that every atlas
// texel lands on exactly one window pixel.
#include "ui/text.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/console.h"
#include "render/gl_state.h"
#include "render/texture.h"
#include "ui/font.h"

namespace {

const char *const METRICS_NAME = "@font.txt";
const char *const ATLAS_NAME = "!@font.png";   // "!": the atlas keeps every level of detail
const int MAX_QUADS = 4096;                    // quads drawn per call

struct TextVertex {
    float x, y;        // window pixels
    float u, v;        // atlas coordinates
    uint8_t rgba[4];
};

struct TextState {
    unsigned tid;          // the atlas texture, 0 when text cannot be drawn
    int ready;             // text_prepare succeeded
    int active;            // between text_begin and text_end
    int quads;             // quads queued
    int draw_calls;
    float inv_width, inv_height;   // 1 / atlas size
    TextVertex vertices[MAX_QUADS * 4];
};
TextState g_text;

uint8_t color_byte(float c) { return (uint8_t)std::clamp((int)(c * 255.0f + 0.5f), 0, 255); }

void text_flush()
{
    if (!g_text.quads)
        return;
    gl_state_bind_texture(0, g_text.tid);
    glEnable(GL_TEXTURE_2D);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(2, GL_FLOAT, sizeof(TextVertex), &g_text.vertices[0].x);
    glTexCoordPointer(2, GL_FLOAT, sizeof(TextVertex), &g_text.vertices[0].u);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(TextVertex), g_text.vertices[0].rgba);
    // A glyph has one colour: flat shading spares the rasteriser interpolating it per pixel.
    GLint shade = GL_SMOOTH;
    glGetIntegerv(GL_SHADE_MODEL, &shade);
    glShadeModel(GL_FLAT);
    glDrawArrays(GL_QUADS, 0, g_text.quads * 4);
    glShadeModel(GLenum(shade));
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    g_text.quads = 0;
    g_text.draw_calls++;
}

void quad_add(const FontGlyph &g, int x, int y, const uint8_t rgba[4])
{
    if (g_text.quads == MAX_QUADS)
        text_flush();
    TextVertex *v = &g_text.vertices[g_text.quads++ * 4];
    float x0 = (float)x, y0 = (float)y, x1 = (float)(x + g.width), y1 = (float)(y + g.height);
    float u0 = g.x * g_text.inv_width, v0 = g.y * g_text.inv_height;
    float u1 = (g.x + g.width) * g_text.inv_width, v1 = (g.y + g.height) * g_text.inv_height;
    v[0] = {x0, y0, u0, v0, {rgba[0], rgba[1], rgba[2], rgba[3]}};
    v[1] = {x1, y0, u1, v0, {rgba[0], rgba[1], rgba[2], rgba[3]}};
    v[2] = {x1, y1, u1, v1, {rgba[0], rgba[1], rgba[2], rgba[3]}};
    v[3] = {x0, y1, u0, v1, {rgba[0], rgba[1], rgba[2], rgba[3]}};
}

}  // namespace

int text_prepare()
{
    g_text.ready = 0;
    g_text.tid = 0;
    if (!font_load(METRICS_NAME))
        return 0;   // the reader said why
    const Font *font = font_current();
    // The picture reader reports a broken file itself, a missing one not.
    char before[CONSOLE_LINE_CHARS + 1] = "";
    if (const char *line = console_ring_line(0))
        snprintf(before, sizeof before, "%s", line);
    g_text.tid = texture_get(ATLAS_NAME);
    const char *now = console_ring_line(0);
    bool reported = now && strcmp(now, before);
    GLint width = 0, height = 0;
    if (g_text.tid) {
        gl_state_bind_texture(0, g_text.tid);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    }
    if (!g_text.tid || width != font->atlas_width || height != font->atlas_height) {
        if (g_text.tid || !reported)
            console_printf("Can't use the font picture \"%s\": %s", ATLAS_NAME + 1,
                           g_text.tid ? "its size differs from the metrics" : "not loaded");
        g_text.tid = 0;
        return 0;
    }
    // One texel to one pixel: nearest sampling keeps the hinted glyphs sharp and never
    // reaches for a mipmap.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    g_text.inv_width = 1.0f / width;
    g_text.inv_height = 1.0f / height;
    g_text.draw_calls = 0;
    g_text.ready = 1;
    return 1;
}

int text_ready() { return g_text.ready; }

void text_begin(int width, int height)
{
    width = std::max(width, 1);
    height = std::max(height, 1);
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, width, height, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    gl_state_program(0);
    gl_state_blend(BLEND_ALPHA);
    gl_state_depth(0, 0);
    gl_state_cull(0);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDisable(GL_ALPHA_TEST);
    g_text.quads = 0;
    g_text.active = 1;
}

int text_draw(int x, int y, int height, const char *text, float r, float g, float b, float a)
{
    const FontStrike *strike = font_strike(font_current(), height);
    if (!g_text.ready || !g_text.active || !strike || !text)
        return x;
    const uint8_t call_rgba[4] = {color_byte(r), color_byte(g), color_byte(b), color_byte(a)};
    uint8_t rgba[4] = {call_rgba[0], call_rgba[1], call_rgba[2], call_rgba[3]};
    int baseline = y + strike->ascent, previous = -1;
    for (const char *t = text; *t;) {
        if (*t == 27) {
            int length = font_escape_length(t);
            float rgb[3];
            int change = font_escape_color(t, length, rgb);
            for (int i = 0; i < 3; i++)
                rgba[i] = change == 1 ? color_byte(rgb[i]) : change == 2 ? call_rgba[i] : rgba[i];
            t += length;
            continue;
        }
        int code = (unsigned char)*t++;
        const FontGlyph &glyph = strike->glyphs[code];
        if (!glyph.present) {
            previous = -1;
            continue;
        }
        if (previous >= 0)
            x += font_kerning(strike, previous, code);
        if (glyph.width && glyph.height)
            quad_add(glyph, x + glyph.left, baseline - glyph.top, rgba);
        x += glyph.advance;
        previous = code;
    }
    return x;
}

void text_end()
{
    if (!g_text.active)
        return;
    text_flush();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    g_text.active = 0;
}

int text_draw_calls() { return g_text.draw_calls; }
