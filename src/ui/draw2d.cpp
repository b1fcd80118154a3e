// The rectangle queue: a fixed vertex array of the frame's quads, drawn in one call. Boxes
// gathered as layers are flattened first: the window is cut into bands at every box edge, each
// band into runs, and each run gets the one colour and alpha that the boxes over it, blended one
// after another, come to; runs alike are joined across and down. The software rasteriser pays
// per pixel blended and per triangle edge crossing a tile, so a backdrop under forty panels
// costs one blend instead of two where they overlap.
#include "ui/draw2d.h"

#include <GL/gl.h>

#include <algorithm>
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
int g_gradients;   // a queued quad's corners differ in colour

uint8_t byte_of(float c) {
    int v = int(c * 255.0f + 0.5f);
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Draws the queued quads (layers not flattened yet stay gathered).
void queue_flush() {
    if (!g_quads)
        return;
    glDisable(GL_TEXTURE_2D);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(2, GL_FLOAT, sizeof(Vertex2d), &g_vertices[0].x);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Vertex2d), g_vertices[0].rgba);
    // One colour per quad: flat shading spares the rasteriser interpolating it per pixel.
    GLint shade = GL_SMOOTH;
    glGetIntegerv(GL_SHADE_MODEL, &shade);
    if (!g_gradients)
        glShadeModel(GL_FLAT);
    glDrawArrays(GL_QUADS, 0, g_quads * 4);
    glShadeModel(GLenum(shade));
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    g_quads = 0;
    g_gradients = 0;
}

void quad_push(float x0, float y0, float x1, float y1, const uint8_t rgba[4]) {
    if (g_quads >= MAX_QUADS)
        queue_flush();
    Vertex2d *v = &g_vertices[g_quads * 4];
    const float xy[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
    for (int i = 0; i < 4; i++) {
        v[i].x = xy[i * 2];
        v[i].y = xy[i * 2 + 1];
        for (int c = 0; c < 4; c++)
            v[i].rgba[c] = rgba[c];
    }
    g_quads++;
}

// Layered boxes waiting to be flattened.
const int MAX_LAYER_BOXES = 1024;

struct LayerBox {
    float x0, y0, x1, y1;
    float rgba[4];   // colour as asked, each quantised to a byte as the queue would
};

struct Run {
    float x0, x1, y0, y1;   // y1 grows while the band below carries the same run
    uint8_t rgba[4];
};

struct Layers {
    int off;                                // flattening turned off: boxes stack as drawn
    int on;                                 // between draw2d_layers_begin and _end
    int count;
    LayerBox box[MAX_LAYER_BOXES];
    float ys[MAX_LAYER_BOXES * 2], xs[MAX_LAYER_BOXES * 2];
    int active[MAX_LAYER_BOXES];            // boxes spanning the band, in drawing order
    Run open[MAX_LAYER_BOXES * 2 + 1];      // runs carried down from the band above
    Run band[MAX_LAYER_BOXES * 2 + 1];      // this band's runs
    int open_count;
};
Layers g_layers;

int sorted_unique(float *v, int n) {
    std::sort(v, v + n);
    return int(std::unique(v, v + n) - v);
}

// The colour one blend must lay to give what the boxes over a run give one after another:
// each box takes (1 - a) of what lies below and adds a times its colour.
void run_colour(const int *boxes, int n, float x0, float x1, uint8_t out[4]) {
    float c[3] = {0, 0, 0}, through = 1;   // premultiplied colour, share of the picture left
    for (int i = 0; i < n; i++) {
        const LayerBox &b = g_layers.box[boxes[i]];
        if (b.x0 > x0 || b.x1 < x1)
            continue;
        float a = b.rgba[3];
        for (int k = 0; k < 3; k++)
            c[k] = b.rgba[k] * a + (1 - a) * c[k];
        through *= 1 - a;
    }
    float alpha = 1 - through;
    out[3] = byte_of(alpha);
    for (int k = 0; k < 3; k++)
        out[k] = out[3] ? byte_of(c[k] / alpha) : 0;
}

bool same_run(const Run &a, const Run &b) {
    return a.x0 == b.x0 && a.x1 == b.x1 && a.rgba[0] == b.rgba[0] && a.rgba[1] == b.rgba[1] &&
           a.rgba[2] == b.rgba[2] && a.rgba[3] == b.rgba[3];
}

void run_emit(const Run &r) {
    if (r.rgba[3])
        quad_push(r.x0, r.y0, r.x1, r.y1, r.rgba);
}

void layers_flatten() {
    Layers &L = g_layers;
    if (!L.count)
        return;
    int ny = 0;
    for (int i = 0; i < L.count; i++) {
        L.ys[ny++] = L.box[i].y0;
        L.ys[ny++] = L.box[i].y1;
    }
    ny = sorted_unique(L.ys, ny);
    L.open_count = 0;
    for (int yi = 0; yi + 1 < ny; yi++) {
        float y0 = L.ys[yi], y1 = L.ys[yi + 1];
        int na = 0, nx = 0;
        for (int i = 0; i < L.count; i++) {
            const LayerBox &b = L.box[i];
            if (b.y0 <= y0 && b.y1 >= y1) {
                L.active[na++] = i;
                L.xs[nx++] = b.x0;
                L.xs[nx++] = b.x1;
            }
        }
        nx = sorted_unique(L.xs, nx);
        // This band's runs, neighbours of one colour joined.
        int nb = 0;
        for (int xi = 0; xi + 1 < nx; xi++) {
            Run r = {L.xs[xi], L.xs[xi + 1], y0, y1, {0, 0, 0, 0}};
            run_colour(L.active, na, r.x0, r.x1, r.rgba);
            Run *last = nb ? &L.band[nb - 1] : nullptr;
            if (last && last->x1 == r.x0 && !memcmp(last->rgba, r.rgba, 4))
                last->x1 = r.x1;
            else
                L.band[nb++] = r;
        }
        // Runs of the band above that go on unchanged grow down; the others are laid.
        int kept = 0, o = 0;
        for (int b = 0; b < nb; b++) {
            while (o < L.open_count && L.open[o].x0 < L.band[b].x0)
                run_emit(L.open[o++]);
            if (o < L.open_count && L.open[o].y1 == y0 && same_run(L.open[o], L.band[b])) {
                L.band[b].y0 = L.open[o].y0;
                o++;
            }
        }
        while (o < L.open_count)
            run_emit(L.open[o++]);
        for (int b = 0; b < nb; b++)
            L.open[kept++] = L.band[b];
        L.open_count = kept;
    }
    for (int o = 0; o < L.open_count; o++)
        run_emit(L.open[o]);
    L.open_count = 0;
    L.count = 0;
}

}  // namespace

void draw2d_layers_begin() {
    layers_flatten();
    g_layers.on = !g_layers.off;
}

void draw2d_layers_end() {
    layers_flatten();
    g_layers.on = 0;
}

void draw2d_layers_allow(int on) { g_layers.off = !on; }

void draw2d_quad(const float xy[8], const float rgba[16]) {
    layers_flatten();   // whatever was layered lies under this quad
    if (g_quads >= MAX_QUADS)
        queue_flush();
    Vertex2d *v = &g_vertices[g_quads * 4];
    for (int i = 0; i < 4; i++) {
        v[i].x = xy[i * 2];
        v[i].y = xy[i * 2 + 1];
        for (int c = 0; c < 4; c++)
            v[i].rgba[c] = byte_of(rgba[i * 4 + c]);
        if (memcmp(v[i].rgba, v[0].rgba, 4))
            g_gradients = 1;
    }
    g_quads++;
}

void draw2d_box(float x0, float y0, float x1, float y1, float r, float g, float b, float a) {
    if (g_layers.on) {
        if (x1 < x0)
            std::swap(x0, x1);
        if (y1 < y0)
            std::swap(y0, y1);
        if (x1 == x0 || y1 == y0)
            return;   // covers no pixel
        if (g_layers.count == MAX_LAYER_BOXES)
            layers_flatten();
        LayerBox &box = g_layers.box[g_layers.count++];
        box = {x0, y0, x1, y1, {r, g, b, a}};
        for (float &c : box.rgba)
            c = byte_of(c) / 255.0f;
        return;
    }
    const float xy[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
    const float rgba[16] = {r, g, b, a, r, g, b, a, r, g, b, a, r, g, b, a};
    draw2d_quad(xy, rgba);
}

void draw2d_flush() {
    layers_flatten();
    queue_flush();
}

void draw2d_picture(unsigned tid, float x0, float y0, float x1, float y1, float u0, float v0,
                    float u1, float v1, float r, float g, float b, float a) {
    if (!tid)
        return;
    draw2d_flush();
    gl_state_bind_texture(0, tid);
    glEnable(GL_TEXTURE_2D);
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
    glDisable(GL_TEXTURE_2D);
}
