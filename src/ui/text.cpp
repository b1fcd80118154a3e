// Text drawing: glyph quads from the font atlas gathered into one vertex array per frame (a
// full array is drawn and started again), each quad on whole pixels so that every atlas
// texel lands on exactly one window pixel. Labels (text that stays the same from frame to
// frame) are rendered once from a copy of the atlas's coverage into a sheet texture packed in
// shelves and then drawn as one quad each: the software rasteriser pays per quad far more
// than per pixel. When the sheet is full the shelf drawn least lately gives way; when every
// shelf is in this frame's use the sheet is emptied, at most once in 60 frames (a frame
// wanting more labels than it holds draws the rest glyph by glyph).
#include "ui/text.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/common.h"
#include "common/console.h"
#include "platform/log.h"
#include "render/gl_state.h"
#include "render/texture.h"
#include "ui/font.h"

namespace {

const char *const METRICS_NAME = "@font.txt";
const char *const ATLAS_NAME = "!@font.png";   // "!": the atlas keeps every level of detail
const int MAX_QUADS = 4096;                    // quads drawn per call
const int SHEET_WIDTH = 2048, SHEET_HEIGHT = 1024;   // the label sheet, px
const int LABEL_MAX_HEIGHT = 256;              // taller labels go glyph by glyph
const int LABEL_SLOTS = 4096;                  // hash table of labels (a power of two)
const int LABEL_MAX_COUNT = LABEL_SLOTS / 2;   // labels kept before the sheet is emptied
const int LABEL_TEXT_BYTES = 1 << 18;          // the labels' texts, kept for comparison
const int LABEL_QUADS = 1024;                  // label quads drawn per call
const int MAX_SHELVES = 256;
const int EMPTY_FRAMES = 60;                   // frames between two emptyings of the sheet

struct TextVertex {
    float x, y;        // window pixels
    float u, v;        // atlas coordinates
    uint8_t rgba[4];
};

// A string rendered into the sheet.
struct Label {
    uint32_t hash;         // of text, size and colour; 0 for a free slot
    int text_at, length;   // its text in the text pool
    int size;              // strike size, px
    uint8_t rgb[3];        // colour of the call
    int shelf;             // its shelf, -1 when nothing is inked
    int sx, sy;            // top-left in the sheet, px
    int width, height;     // picture size, px (0 when nothing is inked)
    int left, top;         // picture offset from the line box's top-left, px
    int advance;           // pen movement, px
};

// A row of the sheet holding labels of about one height, filled left to right.
struct Shelf {
    int y, height, used;   // px
    int used_frame;        // the frame a label on it was last drawn
};

struct LabelCache {
    unsigned tid;                  // the sheet texture, 0 until the first label
    int unusable;                  // the sheet could not be made: labels go glyph by glyph
    uint8_t *coverage;             // the atlas's alpha, row by row
    int count, text_used, shelf_count;
    int frame, emptied_frame;      // frames begun; the frame the sheet was last emptied
    int rendered;                  // labels rendered since text_prepare
    int quads;                     // label quads queued
    int translucent;               // a queued label quad is drawn less than opaque
    Label slots[LABEL_SLOTS];
    Shelf shelves[MAX_SHELVES];
    char text[LABEL_TEXT_BYTES];
    Label kept[LABEL_MAX_COUNT];           // the labels staying while a shelf gives way
    char kept_text[LABEL_TEXT_BYTES];
    uint8_t scratch[SHEET_WIDTH * LABEL_MAX_HEIGHT * 4];   // one label composed
    TextVertex vertices[LABEL_QUADS * 4];
};

struct TextState {
    unsigned tid;          // the atlas texture, 0 when text cannot be drawn
    int ready;             // text_prepare succeeded
    int active;            // between text_begin and text_end
    int quads;             // quads queued
    int draw_calls;
    float inv_width, inv_height;   // 1 / atlas size
    TextVertex vertices[MAX_QUADS * 4];
    LabelCache labels;
};
TextState g_text;

uint8_t color_byte(float c) { return (uint8_t)std::clamp((int)(c * 255.0f + 0.5f), 0, 255); }

void quads_draw(unsigned tid, const TextVertex *vertices, int quads)
{
    gl_state_bind_texture(0, tid);
    glEnable(GL_TEXTURE_2D);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(2, GL_FLOAT, sizeof(TextVertex), &vertices[0].x);
    glTexCoordPointer(2, GL_FLOAT, sizeof(TextVertex), &vertices[0].u);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(TextVertex), vertices[0].rgba);
    // A quad has one colour: flat shading spares the rasteriser interpolating it per pixel.
    GLint shade = GL_SMOOTH;
    glGetIntegerv(GL_SHADE_MODEL, &shade);
    glShadeModel(GL_FLAT);
    glDrawArrays(GL_QUADS, 0, quads * 4);
    glShadeModel(GLenum(shade));
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    g_text.draw_calls++;
}

// The sheet holds colours premultiplied by their coverage: the blend adds them as they stand
// (a multiply a pixel fewer), and labels drawn opaque take the texels as they are.
void labels_flush()
{
    LabelCache &c = g_text.labels;
    if (c.quads) {
        GLint src = GL_SRC_ALPHA, dst = GL_ONE_MINUS_SRC_ALPHA, env = GL_MODULATE;
        glGetIntegerv(GL_BLEND_SRC_RGB, &src);
        glGetIntegerv(GL_BLEND_DST_RGB, &dst);
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, c.translucent ? GL_MODULATE : GL_REPLACE);
        quads_draw(c.tid, c.vertices, c.quads);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, env);
        glBlendFunc(GLenum(src), GLenum(dst));
    }
    c.quads = 0;
    c.translucent = 0;
}

void text_flush()
{
    if (g_text.quads)
        quads_draw(g_text.tid, g_text.vertices, g_text.quads);
    g_text.quads = 0;
    labels_flush();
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

// Steps through text as drawn at strike from the line box's top-left (x, y): calls
// ink(glyph, left, top, rgba) for each inked glyph at its window position, in the colour the
// escape sequences leave (rgba: the call's colour). Returns the pen's x after the text.
template <class Ink>
int glyphs_walk(const FontStrike *strike, const char *text, int x, int y, const uint8_t call_rgba[4], Ink ink)
{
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
            ink(glyph, x + glyph.left, baseline - glyph.top, rgba);
        x += glyph.advance;
        previous = code;
    }
    return x;
}

void labels_empty()
{
    LabelCache &c = g_text.labels;
    labels_flush();   // queued quads still show what the sheet holds now
    memset(c.slots, 0, sizeof c.slots);
    c.count = c.text_used = c.shelf_count = 0;
    c.emptied_frame = c.frame;
}

// Drops the labels, the atlas copy and the sheet's name (a new context's sheet is made anew;
// text_shutdown deletes the old one while its context is current).
void labels_forget()
{
    LabelCache &c = g_text.labels;
    free(c.coverage);
    c.coverage = nullptr;
    c.tid = 0;
    c.unusable = 0;
    c.quads = 0;
    c.rendered = 0;
    labels_empty();
}

// The sheet texture, made at the first label; 0 when it cannot be.
unsigned sheet_make()
{
    LabelCache &c = g_text.labels;
    if (c.tid || c.unusable)
        return c.tid;
    GLint most = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &most);
    while (glGetError() != GL_NO_ERROR) {
    }
    if (most >= SHEET_WIDTH && c.coverage) {
        glGenTextures(1, &c.tid);
        gl_state_bind_texture(0, c.tid);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, SHEET_WIDTH, SHEET_HEIGHT, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        if (glGetError() != GL_NO_ERROR) {
            glDeleteTextures(1, &c.tid);
            gl_state_forget_texture(c.tid);
            c.tid = 0;
        }
    }
    if (!c.tid) {
        log("Labels are drawn glyph by glyph: no room for a %dx%d texture\n", SHEET_WIDTH, SHEET_HEIGHT);
        c.unusable = 1;
    }
    return c.tid;
}

// A place in the sheet for a width x height picture: a shelf of about its height with room (or
// an empty one tall enough), else a new shelf. Its shelf's index, -1 when the sheet is full.
int sheet_place(int width, int height, int *sx, int *sy)
{
    LabelCache &c = g_text.labels;
    for (int i = 0; i < c.shelf_count; i++) {
        Shelf &s = c.shelves[i];
        int near = s.height <= height + height / 4 + 2 || s.used == 0;
        if (s.height >= height && near && s.used + width <= SHEET_WIDTH) {
            *sx = s.used;
            *sy = s.y;
            s.used += width;
            return i;
        }
    }
    int top = c.shelf_count ? c.shelves[c.shelf_count - 1].y + c.shelves[c.shelf_count - 1].height : 0;
    if (c.shelf_count == MAX_SHELVES || top + height > SHEET_HEIGHT)
        return -1;
    c.shelves[c.shelf_count] = {top, height, width, c.frame};
    *sx = 0;
    *sy = top;
    return c.shelf_count++;
}

Label *label_insert(const Label &label)
{
    LabelCache &c = g_text.labels;
    int slot = int(label.hash & (LABEL_SLOTS - 1));
    while (c.slots[slot].hash)
        slot = (slot + 1) & (LABEL_SLOTS - 1);
    c.slots[slot] = label;
    c.count++;
    return &c.slots[slot];
}

// Frees the shelf drawn least lately, if any was not drawn this frame (so no queued quad
// shows it) and holds labels; with need > 0 only a shelf at least that tall. Its labels are
// forgotten and the texts of the rest packed together. 1 when a shelf was freed.
int shelf_evict(int need)
{
    LabelCache &c = g_text.labels;
    int oldest = -1;
    for (int i = 0; i < c.shelf_count; i++) {
        const Shelf &s = c.shelves[i];
        if (s.used && s.used_frame < c.frame && s.height >= need &&
            (oldest < 0 || s.used_frame < c.shelves[oldest].used_frame))
            oldest = i;
    }
    if (oldest < 0)
        return 0;
    int n = 0, text = 0;
    for (const Label &l : c.slots) {
        if (!l.hash || l.shelf == oldest)
            continue;
        c.kept[n] = l;
        c.kept[n].text_at = text;
        memcpy(&c.kept_text[text], &c.text[l.text_at], size_t(l.length));
        text += l.length;
        n++;
    }
    memset(c.slots, 0, sizeof c.slots);
    memcpy(c.text, c.kept_text, size_t(text));
    c.text_used = text;
    c.count = 0;
    for (int i = 0; i < n; i++)
        label_insert(c.kept[i]);
    c.shelves[oldest].used = 0;
    return 1;
}

// Renders text at strike in colour rgb into the scratch picture: coverage from the atlas, a
// glyph over another as blending would lay it. Fills the label's size, offsets and advance.
void label_compose(Label *label, const FontStrike *strike, const char *text, const uint8_t rgb[3])
{
    const uint8_t rgba[4] = {rgb[0], rgb[1], rgb[2], 255};
    int left = 1 << 30, top = 1 << 30, right = -(1 << 30), bottom = -(1 << 30);
    int advance = glyphs_walk(strike, text, 0, 0, rgba, [&](const FontGlyph &g, int x, int y, const uint8_t *) {
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x + g.width);
        bottom = std::max(bottom, y + g.height);
    });
    label->advance = advance;
    label->width = label->height = 0;
    if (right <= left)
        return;
    label->left = left;
    label->top = top;
    label->width = right - left;
    label->height = bottom - top;
    if (label->width > SHEET_WIDTH || label->height > LABEL_MAX_HEIGHT)
        return;   // the caller sees the size and gives up
    LabelCache &c = g_text.labels;
    int pitch = label->width * 4;
    memset(c.scratch, 0, size_t(pitch) * label->height);
    const Font *font = font_current();
    glyphs_walk(strike, text, 0, 0, rgba, [&](const FontGlyph &g, int x, int y, const uint8_t *ink) {
        for (int j = 0; j < g.height; j++) {
            const uint8_t *from = &c.coverage[size_t(g.y + j) * font->atlas_width + g.x];
            uint8_t *to = &c.scratch[size_t(y - top + j) * pitch + size_t(x - left) * 4];
            for (int i = 0; i < g.width; i++, to += 4) {
                int a = from[i];
                if (!a)
                    continue;
                int under = to[3];
                int out = a + under - (a * under + 127) / 255;
                if (!under || (to[0] == ink[0] && to[1] == ink[1] && to[2] == ink[2])) {
                    to[0] = ink[0];
                    to[1] = ink[1];
                    to[2] = ink[2];
                } else {
                    for (int k = 0; k < 3; k++)   // colour weighted as "over" leaves it
                        to[k] = uint8_t((ink[k] * a * 255 + to[k] * under * (255 - a) + out * 127) / (out * 255));
                }
                to[3] = uint8_t(out);
            }
        }
    });
    for (uint8_t *p = c.scratch, *end = p + size_t(pitch) * label->height; p < end; p += 4)
        for (int k = 0; k < 3; k++)
            p[k] = uint8_t((p[k] * p[3] + 127) / 255);
}

uint32_t label_hash(const char *text, int length, int size, const uint8_t rgb[3])
{
    uint32_t h = 2166136261u;
    for (int i = 0; i < length; i++)
        h = (h ^ (unsigned char)text[i]) * 16777619u;
    for (int v : {size, int(rgb[0]), int(rgb[1]), int(rgb[2])})
        h = (h ^ uint32_t(v)) * 16777619u;
    return h ? h : 1;
}

// The label of text at strike in colour rgb, rendered into the sheet when first asked for.
// Null when it cannot be kept (too large, no sheet, or every shelf drawn this frame and the
// sheet emptied under 60 frames ago): draw it glyph by glyph.
const Label *label_get(const FontStrike *strike, const char *text, const uint8_t rgb[3])
{
    LabelCache &c = g_text.labels;
    int length = int(strlen(text));
    uint32_t hash = label_hash(text, length, strike->size, rgb);
    for (int slot = int(hash & (LABEL_SLOTS - 1)); c.slots[slot].hash; slot = (slot + 1) & (LABEL_SLOTS - 1)) {
        const Label &l = c.slots[slot];
        if (l.hash == hash && l.size == strike->size && l.length == length && !memcmp(l.rgb, rgb, 3) &&
            !memcmp(&c.text[l.text_at], text, size_t(length))) {
            if (l.shelf >= 0)
                c.shelves[l.shelf].used_frame = c.frame;
            return &l;
        }
    }
    if (!sheet_make() || length >= LABEL_TEXT_BYTES)
        return nullptr;
    Label label = {};
    label_compose(&label, strike, text, rgb);
    if (label.width > SHEET_WIDTH || label.height > LABEL_MAX_HEIGHT)
        return nullptr;
    for (int emptied = 0;;) {
        int room = c.count < LABEL_MAX_COUNT && c.text_used + length <= LABEL_TEXT_BYTES;
        label.shelf = room && label.width ? sheet_place(label.width, label.height, &label.sx, &label.sy) : -1;
        if (room && (!label.width || label.shelf >= 0))
            break;
        if (shelf_evict(room ? label.height : 0))
            continue;
        // Every shelf is in this frame's use: start the sheet again, unless it was started
        // again lately (more labels in view than it holds: the rest go glyph by glyph rather
        // than every frame uploaded).
        if (emptied || (c.frame - c.emptied_frame < EMPTY_FRAMES && c.count))
            return nullptr;
        labels_empty();
        emptied = 1;
    }
    label.hash = hash;
    label.text_at = c.text_used;
    label.length = length;
    label.size = strike->size;
    memcpy(label.rgb, rgb, 3);
    memcpy(&c.text[c.text_used], text, size_t(length));
    c.text_used += length;
    if (label.width) {
        gl_state_bind_texture(0, c.tid);
        glTexSubImage2D(GL_TEXTURE_2D, 0, label.sx, label.sy, label.width, label.height, GL_RGBA,
                        GL_UNSIGNED_BYTE, c.scratch);
        c.shelves[label.shelf].used_frame = c.frame;
    }
    c.rendered++;
    return label_insert(label);
}

}  // namespace

int text_prepare()
{
    g_text.ready = 0;
    g_text.tid = 0;
    labels_forget();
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
    // The labels are rendered on the processor from the atlas's coverage.
    LabelCache &c = g_text.labels;
    c.coverage = static_cast<uint8_t *>(xmalloc(size_t(width) * size_t(height)));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_ALPHA, GL_UNSIGNED_BYTE, c.coverage);
    g_text.draw_calls = 0;
    g_text.ready = 1;
    return 1;
}

void text_shutdown()
{
    LabelCache &c = g_text.labels;
    if (c.tid) {
        glDeleteTextures(1, &c.tid);
        gl_state_forget_texture(c.tid);
    }
    c.tid = 0;
    labels_forget();
    g_text.ready = 0;
    g_text.tid = 0;
}

int text_labels_rendered() { return g_text.labels.rendered; }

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
    g_text.labels.quads = 0;
    g_text.labels.translucent = 0;
    g_text.labels.frame++;
    g_text.active = 1;
}

int text_draw(int x, int y, int height, const char *text, float r, float g, float b, float a)
{
    const FontStrike *strike = font_strike(font_current(), height);
    if (!g_text.ready || !g_text.active || !strike || !text)
        return x;
    const uint8_t rgba[4] = {color_byte(r), color_byte(g), color_byte(b), color_byte(a)};
    return glyphs_walk(strike, text, x, y, rgba, [](const FontGlyph &glyph, int gx, int gy, const uint8_t *c) {
        quad_add(glyph, gx, gy, c);
    });
}

int text_label(int x, int y, int height, const char *text, float r, float g, float b, float a)
{
    const FontStrike *strike = font_strike(font_current(), height);
    if (!g_text.ready || !g_text.active || !strike || !text)
        return x;
    const uint8_t rgb[3] = {color_byte(r), color_byte(g), color_byte(b)};
    const Label *label = label_get(strike, text, rgb);
    if (!label)
        return text_draw(x, y, height, text, r, g, b, a);
    LabelCache &c = g_text.labels;
    if (label->width) {
        if (c.quads == LABEL_QUADS)
            labels_flush();
        TextVertex *v = &c.vertices[c.quads++ * 4];
        const float to_u = 1.0f / SHEET_WIDTH, to_v = 1.0f / SHEET_HEIGHT;
        float x0 = float(x + label->left), y0 = float(y + label->top);
        float x1 = x0 + label->width, y1 = y0 + label->height;
        float u0 = label->sx * to_u, v0 = label->sy * to_v;
        float u1 = (label->sx + label->width) * to_u, v1 = (label->sy + label->height) * to_v;
        uint8_t alpha = color_byte(a);   // the texels are premultiplied: so is the fade
        v[0] = {x0, y0, u0, v0, {alpha, alpha, alpha, alpha}};
        v[1] = {x1, y0, u1, v0, {alpha, alpha, alpha, alpha}};
        v[2] = {x1, y1, u1, v1, {alpha, alpha, alpha, alpha}};
        v[3] = {x0, y1, u0, v1, {alpha, alpha, alpha, alpha}};
        if (alpha < 255)
            c.translucent = 1;
    }
    return x + label->advance;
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
