// The rectangle queue: a fixed vertex array of the frame's quads, drawn in one call. A
// translucent backdrop under the queue is laid only around the flat boxes that lie straight on
// it; each such box takes the colour and alpha of the two blends composed, so the software
// rasteriser blends those pixels once instead of twice. Flat colours go premultiplied by their
// opacity and boxes as wide lines. A magnified picture is drawn with its texture's magnifying
// filter alone, an untinted one with its texels replacing the colour.
#include "ui/draw2d.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "render/gl_state.h"

namespace {

const int MAX_QUADS = 8192;

struct Vertex2d {
    float x, y;
    uint8_t rgba[4];
};

Vertex2d g_vertices[MAX_QUADS * 4];
int g_quads;
int g_gradients;      // a queued quad's corners differ in colour
int g_alpha_varies;   // a queued quad's corners differ in opacity

// A queued quad's bounds.
struct Bounds {
    float x0, y0, x1, y1;
};
struct Span {
    float x0, x1;
};

// The backdrop waiting under the queue, cut around the boxes lying on it.
const int COMPOSE_MAX_BOXES = 1024;   // a longer queue lays the backdrop whole
const int MAX_PIECES = 8192;

struct Backdrop {
    int waiting;                     // laid at the next flush
    float x0, y0, x1, y1;            // px
    uint8_t rgba[4];
    uint8_t flat_box[MAX_QUADS];     // queued quad i is an axis-aligned box of one colour
    int lying[COMPOSE_MAX_BOXES];    // the queued boxes nothing queued before them overlaps
    float ys[COMPOSE_MAX_BOXES * 2 + 2];
    Span spans[COMPOSE_MAX_BOXES];   // one band's covered spans
    Vertex2d pieces[MAX_PIECES * 4];
    int piece_count;
    int open_above[COMPOSE_MAX_BOXES + 1];   // the pieces ending where this band starts, by x
    int above_count;
    int open_band[COMPOSE_MAX_BOXES + 1];    // this band's pieces, by x
    Bounds bounds[COMPOSE_MAX_BOXES];        // of each queued quad
};
Backdrop g_backdrop;

// The rectangles of one flush as drawn: a box with whole-pixel edges goes as a wide line along
// its longer side, whose four straight edges the software rasteriser takes tile by tile
// without the seam two triangles leave across a quad (each 4x4 block along it shaded twice).
struct Batch {
    Vertex2d v[MAX_QUADS * 4];
    int order[MAX_QUADS];
    float width[MAX_QUADS];   // of each rectangle's line, 0 for a quad
};
Batch g_batch;
// Both ends of a line an eighth of a pixel on along it: an end on a pixel's edge at the middle
// of a line of odd width lies on a corner of that pixel's diamond, which the line rule takes
// one way at the start and the other at the end; moved on, each end falls inside one pixel
// alike, and the line covers the box's pixels exactly.
const float LINE_END_SHIFT = 0.125f;

uint8_t byte_of(float c) {
    int v = int(c * 255.0f + 0.5f);
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

Bounds bounds_of(int quad) {
    const Vertex2d *v = &g_vertices[quad * 4];
    Bounds b = {v[0].x, v[0].y, v[0].x, v[0].y};
    for (int i = 1; i < 4; i++) {
        b.x0 = std::min(b.x0, v[i].x), b.x1 = std::max(b.x1, v[i].x);
        b.y0 = std::min(b.y0, v[i].y), b.y1 = std::max(b.y1, v[i].y);
    }
    return b;
}

bool overlap(const Bounds &a, const Bounds &b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// A piece of the backdrop from (x0, y0) to (x1, y1); 0 when there is no room left.
int piece_add(float x0, float y0, float x1, float y1) {
    Backdrop &d = g_backdrop;
    if (d.piece_count == MAX_PIECES)
        return 0;
    Vertex2d *v = &d.pieces[d.piece_count++ * 4];
    const float xy[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
    for (int i = 0; i < 4; i++) {
        v[i].x = xy[i * 2];
        v[i].y = xy[i * 2 + 1];
        memcpy(v[i].rgba, d.rgba, 4);
    }
    return 1;
}

// The lying boxes: flat boxes inside the backdrop that no quad queued before them overlaps,
// so that the backdrop is the only thing under them.
int lying_boxes(Bounds *bounds) {
    Backdrop &d = g_backdrop;
    if (g_quads > COMPOSE_MAX_BOXES)
        return 0;
    int n = 0;
    for (int i = 0; i < g_quads; i++) {
        bounds[i] = bounds_of(i);
        const Bounds &b = bounds[i];
        if (!d.flat_box[i] || b.x0 < d.x0 || b.y0 < d.y0 || b.x1 > d.x1 || b.y1 > d.y1)
            continue;
        int alone = 1;
        for (int j = 0; j < i && alone; j++)
            alone = !overlap(bounds[j], b);
        if (alone)
            d.lying[n++] = i;
    }
    return n;
}

// Cuts the backdrop around the lying boxes: bands between every box edge, each band into the
// spans no box covers; a span going on unchanged from the band above lengthens that piece.
// 0 when the pieces do not fit.
int backdrop_pieces(const Bounds *bounds, int n) {
    Backdrop &d = g_backdrop;
    if (!n)
        return piece_add(d.x0, d.y0, d.x1, d.y1);
    // Around the boxes' bounds four large pieces (fewer tiles crossed by piece edges), inside
    // them the cut.
    Bounds all = bounds[d.lying[0]];
    for (int k = 1; k < n; k++) {
        const Bounds &b = bounds[d.lying[k]];
        all = {std::min(all.x0, b.x0), std::min(all.y0, b.y0), std::max(all.x1, b.x1), std::max(all.y1, b.y1)};
    }
    if ((all.y0 > d.y0 && !piece_add(d.x0, d.y0, d.x1, all.y0)) ||
        (all.y1 < d.y1 && !piece_add(d.x0, all.y1, d.x1, d.y1)) ||
        (all.x0 > d.x0 && !piece_add(d.x0, all.y0, all.x0, all.y1)) ||
        (all.x1 < d.x1 && !piece_add(all.x1, all.y0, d.x1, all.y1)))
        return 0;
    int ny = 0;
    for (int k = 0; k < n; k++) {
        d.ys[ny++] = bounds[d.lying[k]].y0;
        d.ys[ny++] = bounds[d.lying[k]].y1;
    }
    std::sort(d.ys, d.ys + ny);
    ny = int(std::unique(d.ys, d.ys + ny) - d.ys);
    d.above_count = 0;
    for (int yi = 0; yi + 1 < ny; yi++) {
        float ya = d.ys[yi], yb = d.ys[yi + 1];
        int spans = 0;
        for (int k = 0; k < n; k++) {
            const Bounds &b = bounds[d.lying[k]];
            if (b.y0 <= ya && b.y1 >= yb)
                d.spans[spans++] = {b.x0, b.x1};
        }
        // Boxes lying on the backdrop never overlap: their spans sort by their left edges.
        std::sort(d.spans, d.spans + spans, [](const Span &a, const Span &b) { return a.x0 < b.x0; });
        int opened = 0, above = 0;
        float x = all.x0;
        for (int k = 0; k <= spans; k++) {
            float gap_end = k < spans ? d.spans[k].x0 : all.x1;
            if (gap_end > x) {
                while (above < d.above_count && d.pieces[d.open_above[above] * 4].x < x)
                    above++;
                int piece = above < d.above_count ? d.open_above[above] : -1;
                Vertex2d *p = piece >= 0 ? &d.pieces[piece * 4] : nullptr;
                if (p && p[0].x == x && p[1].x == gap_end) {
                    p[2].y = p[3].y = yb;
                } else {
                    if (!piece_add(x, ya, gap_end, yb))
                        return 0;
                    piece = d.piece_count - 1;
                }
                d.open_band[opened++] = piece;
            }
            if (k < spans)
                x = std::max(x, d.spans[k].x1);
        }
        memcpy(d.open_above, d.open_band, sizeof(int) * size_t(opened));
        d.above_count = opened;
    }
    return 1;
}

// Lays the waiting backdrop's pieces and gives each box lying on it the colour of the two
// blends composed: over a pixel p the backdrop (c1, a1) gives a1 c1 + (1 - a1) p and the box
// (c2, a2) over that A C + (1 - A) p, with A = 1 - (1 - a1)(1 - a2) and
// C = (a2 c2 + (1 - a2) a1 c1) / A.
void backdrop_cut() {
    Backdrop &d = g_backdrop;
    d.waiting = 0;
    d.piece_count = 0;
    if (d.x0 >= d.x1 || d.y0 >= d.y1)
        return;
    int n = lying_boxes(d.bounds);
    if (!backdrop_pieces(d.bounds, n)) {
        d.piece_count = 0;
        piece_add(d.x0, d.y0, d.x1, d.y1);
        return;
    }
    float a1 = d.rgba[3] / 255.0f;
    for (int k = 0; k < n; k++) {
        Vertex2d *v = &g_vertices[d.lying[k] * 4];
        float a2 = v[0].rgba[3] / 255.0f;
        float alpha = 1 - (1 - a1) * (1 - a2);
        if (alpha <= 0)
            continue;
        uint8_t rgba[4];
        for (int c = 0; c < 3; c++)
            rgba[c] = byte_of((a2 * v[0].rgba[c] + (1 - a2) * a1 * d.rgba[c]) / 255.0f / alpha);
        rgba[3] = byte_of(alpha);
        for (int i = 0; i < 4; i++)
            memcpy(v[i].rgba, rgba, 4);
    }
}

// The width of the line that draws quad v, a box of one colour when flat: its shorter side
// when its edges are whole pixels inside the viewport (a line is clipped by its middle, so a
// box reaching out would lose the part inside) and the driver draws lines that wide, else 0.
float line_width_of(const Vertex2d *v, int flat, const GLint viewport[4], float widest) {
    if (!flat)
        return 0;
    float x0 = std::min(v[0].x, v[2].x), x1 = std::max(v[0].x, v[2].x);
    float y0 = std::min(v[0].y, v[2].y), y1 = std::max(v[0].y, v[2].y);
    if (x0 != std::floor(x0) || x1 != std::floor(x1) || y0 != std::floor(y0) || y1 != std::floor(y1) ||
        x0 < 0 || y0 < 0 || x1 > float(viewport[2]) || y1 > float(viewport[3]))
        return 0;
    float w = std::min(x1 - x0, y1 - y0);
    return w >= 1 && w <= widest ? w : 0;
}

// Draws count quads at v (flat[i]: quad i is a box of one colour; null: all are), the boxes as
// wide lines, in runs of one kind and width. In order unless any_order (none overlap), then
// sorted by width for fewer runs. Quads take the shading shade, lines are flat.
void rects_draw(const Vertex2d *v, int count, const uint8_t *flat, int any_order, GLint shade) {
    Batch &b = g_batch;
    GLfloat widths[2] = {1, 1};
    GLint viewport[4] = {0, 0, 0, 0};
    glGetFloatv(GL_ALIASED_LINE_WIDTH_RANGE, widths);
    glGetIntegerv(GL_VIEWPORT, viewport);
    for (int i = 0; i < count; i++) {
        b.order[i] = i;
        b.width[i] = line_width_of(&v[i * 4], !flat || flat[i], viewport, widths[1]);
    }
    if (any_order)
        std::sort(b.order, b.order + count, [&](int i, int j) { return b.width[i] < b.width[j]; });
    GLfloat line_width = 1;
    glGetFloatv(GL_LINE_WIDTH, &line_width);
    glVertexPointer(2, GL_FLOAT, sizeof(Vertex2d), &b.v[0].x);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Vertex2d), b.v[0].rgba);
    int used = 0, first = 0;
    for (int k = 0; k <= count; k++) {
        int i = k < count ? b.order[k] : -1;
        if (k > 0 && (i < 0 || b.width[i] != b.width[b.order[k - 1]])) {
            float w = b.width[b.order[k - 1]];
            if (w > 0) {
                glShadeModel(GL_FLAT);
                glLineWidth(w);
                glDrawArrays(GL_LINES, first, used - first);
            } else {
                glShadeModel(GLenum(shade));
                glDrawArrays(GL_QUADS, first, used - first);
            }
            first = used;
        }
        if (i < 0)
            break;
        const Vertex2d *q = &v[i * 4];
        if (b.width[i] == 0) {
            memcpy(&b.v[used], q, sizeof(Vertex2d) * 4);
            used += 4;
            continue;
        }
        float x0 = std::min(q[0].x, q[2].x), x1 = std::max(q[0].x, q[2].x);
        float y0 = std::min(q[0].y, q[2].y), y1 = std::max(q[0].y, q[2].y);
        Vertex2d *l = &b.v[used];
        l[0] = l[1] = q[0];
        const float e = LINE_END_SHIFT;
        if (x1 - x0 >= y1 - y0)
            l[0].x = x0 + e, l[1].x = x1 + e, l[0].y = l[1].y = (y0 + y1) * 0.5f;
        else
            l[0].y = y0 + e, l[1].y = y1 + e, l[0].x = l[1].x = (x0 + x1) * 0.5f;
        used += 2;
    }
    glLineWidth(line_width);
}

// Colours times their opacity, for the blend that adds the colour as it stands.
void premultiply(Vertex2d *v, int count) {
    for (int i = 0; i < count; i++)
        for (int c = 0; c < 3; c++)
            v[i].rgba[c] = uint8_t((v[i].rgba[c] * v[i].rgba[3] + 127) / 255);
}

}  // namespace

void draw2d_quad(const float xy[8], const float rgba[16]) {
    if (g_quads >= MAX_QUADS)
        draw2d_flush();
    Vertex2d *v = &g_vertices[g_quads * 4];
    for (int i = 0; i < 4; i++) {
        v[i].x = xy[i * 2];
        v[i].y = xy[i * 2 + 1];
        for (int c = 0; c < 4; c++)
            v[i].rgba[c] = byte_of(rgba[i * 4 + c]);
        if (memcmp(v[i].rgba, v[0].rgba, 4))
            g_gradients = 1;
        if (v[i].rgba[3] != v[0].rgba[3])
            g_alpha_varies = 1;
    }
    g_backdrop.flat_box[g_quads] = 0;
    g_quads++;
}

void draw2d_box(float x0, float y0, float x1, float y1, float r, float g, float b, float a) {
    const float xy[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
    const float rgba[16] = {r, g, b, a, r, g, b, a, r, g, b, a, r, g, b, a};
    draw2d_quad(xy, rgba);
    g_backdrop.flat_box[g_quads - 1] = x0 < x1 && y0 < y1;
}

void draw2d_backdrop(float x0, float y0, float x1, float y1, float r, float g, float b, float a) {
    draw2d_flush();   // what is queued already lies under the backdrop
    Backdrop &d = g_backdrop;
    d.waiting = 1;
    d.x0 = x0, d.y0 = y0, d.x1 = x1, d.y1 = y1;
    const float rgba[4] = {r, g, b, a};
    for (int c = 0; c < 4; c++)
        d.rgba[c] = byte_of(rgba[c]);
}

void draw2d_flush() {
    Backdrop &d = g_backdrop;
    if (!g_quads && !d.waiting)
        return;
    if (d.waiting)
        backdrop_cut();
    glDisable(GL_TEXTURE_2D);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    // One colour per quad: flat shading spares the rasteriser interpolating it per pixel.
    GLint shade = GL_SMOOTH, blend_src = GL_SRC_ALPHA, blend_dst = GL_ONE_MINUS_SRC_ALPHA;
    glGetIntegerv(GL_SHADE_MODEL, &shade);
    glGetIntegerv(GL_BLEND_SRC_RGB, &blend_src);
    glGetIntegerv(GL_BLEND_DST_RGB, &blend_dst);
    glShadeModel(GL_FLAT);
    // Colours given times their opacity spare the blend a multiply a pixel. A quad whose
    // corners differ in opacity blends as given: its colour would spread otherwise.
    int straight = !glIsEnabled(GL_BLEND) || blend_src != GL_SRC_ALPHA || blend_dst != GL_ONE_MINUS_SRC_ALPHA;
    if (!straight)
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    if (d.piece_count) {
        if (!straight)
            premultiply(d.pieces, d.piece_count * 4);
        rects_draw(d.pieces, d.piece_count, nullptr, 1, GL_FLAT);
    }
    if (g_quads) {
        if (!straight && g_alpha_varies)
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        else if (!straight)
            premultiply(g_vertices, g_quads * 4);
        rects_draw(g_vertices, g_quads, d.flat_box, 0, g_gradients ? shade : GL_FLAT);
    }
    glShadeModel(GLenum(shade));
    glBlendFunc(GLenum(blend_src), GLenum(blend_dst));
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    g_quads = 0;
    g_gradients = 0;
    g_alpha_varies = 0;
    d.piece_count = 0;
}

void draw2d_picture(unsigned tid, float x0, float y0, float x1, float y1, float u0, float v0,
                    float u1, float v1, float r, float g, float b, float a) {
    if (!tid)
        return;
    draw2d_flush();
    gl_state_bind_texture(0, tid);
    glEnable(GL_TEXTURE_2D);
    // A picture drawn no smaller than its texels in either direction is magnified, so every
    // minifying filter gives the magnifying filter's picture; naming that filter for the
    // draw spares the software rasteriser reckoning a level of detail per pixel.
    GLint min_filter = 0, mag_filter = 0, tw = 0, th = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min_filter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag_filter);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &tw);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &th);
    int magnified = std::fabs(x1 - x0) >= std::fabs(u1 - u0) * float(tw) &&
                    std::fabs(y1 - y0) >= std::fabs(v1 - v0) * float(th);
    int swap = magnified && min_filter != mag_filter && mag_filter;
    if (swap)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mag_filter);
    // Untinted, the texels are the picture: replacing spares the rasteriser a multiply a pixel.
    GLint env = GL_MODULATE;
    int untinted = r == 1 && g == 1 && b == 1 && a == 1;
    if (untinted) {
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    }
    glColor4f(r, g, b, a);
    glBegin(GL_QUADS);
    glTexCoord2f(u0, v0);
    glVertex2f(x0, y0);
    glTexCoord2f(u1, v0);
    glVertex2f(x1, y0);
    glTexCoord2f(u1, v1);
    glVertex2f(x1, y1);
    glTexCoord2f(u0, v1);
    glVertex2f(x0, y1);
    glEnd();
    if (swap)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min_filter);
    if (untinted)
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, env);
    glDisable(GL_TEXTURE_2D);
}
