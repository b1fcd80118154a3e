// The rectangle queue: a fixed vertex array of the frame's quads, drawn in one call.
#include "ui/draw2d.h"

#include <GL/gl.h>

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
    }
    g_quads++;
}

void draw2d_box(float x0, float y0, float x1, float y1, float r, float g, float b, float a) {
    const float xy[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
    const float rgba[16] = {r, g, b, a, r, g, b, a, r, g, b, a, r, g, b, a};
    draw2d_quad(xy, rgba);
}

void draw2d_flush() {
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
