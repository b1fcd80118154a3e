// The sky cube round the eye and the lens flares. The sky's five faces (north -z, east +x,
// south +z, west -x, up) are seen from inside: each picture's right and top edges run along
// the axes of SKY_FACE_AXES, the same layout the content generator paints, so the sun disc
// lies exactly in the sun's direction. The sky is drawn at the far depth, behind everything
// drawn before it, and unfogged.
#include "render/scene_local.h"

#include <GL/gl.h>
#include <cmath>

#include "render/gl_state.h"
#include "track/lighting.h"
#include "track/track.h"

namespace {

// Per face: the direction it faces, the picture's right and its top.
const float SKY_FACE_AXES[SKY_FACES][3][3] = {
    {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},    // north
    {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},     // east
    {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}},    // south
    {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}},   // west
    {{0, 1, 0}, {-1, 0, 0}, {0, 0, -1}},   // up: north at the top
};

const unsigned char FLARE_BRIGHT = 223;   // every channel above this: the light is not covered
const float FLARE_DEPTH_SLACK = 0.0005f;  // depth fraction a point flare may lie behind the buffer

void sky_corner(const float axes[3][3], float u, float v, float size, Vec3 eye) {
    const float *f = axes[0], *r = axes[1], *t = axes[2];
    glTexCoord2f(0.5f * (u + 1), 0.5f * (1 - v));
    glVertex3f(eye.x + size * (f[0] + u * r[0] + v * t[0]),
               eye.y + size * (f[1] + u * r[1] + v * t[1]),
               eye.z + size * (f[2] + u * r[2] + v * t[2]));
}

// Eye-space position of a flare's anchor (w = 0 for a direction).
void anchor_eye(const Flare *flare, double out[4]) {
    const double *m = scene.modelview;
    double w = flare->directional ? 0.0 : 1.0;
    Vec3 a = flare->anchor;
    for (int i = 0; i < 4; i++)
        out[i] = m[i] * a.x + m[4 + i] * a.y + m[8 + i] * a.z + m[12 + i] * w;
}

void element_quad(const FlareElement *e, float x, float y, float half, float fade) {
    float intensity = e->extra > 0 ? e->extra : 1.0f;
    glColor4f(e->color.x * fade * intensity, e->color.y * fade * intensity,
              e->color.z * fade * intensity, 1);
    glTexCoord2f(0, 1);
    glVertex2f(x - half, y - half);
    glTexCoord2f(1, 1);
    glVertex2f(x + half, y - half);
    glTexCoord2f(1, 0);
    glVertex2f(x + half, y + half);
    glTexCoord2f(0, 0);
    glVertex2f(x - half, y + half);
}

}  // namespace

void sky_draw(const Track *track, const SceneView *view) {
    const Lighting *l = &track->lighting;
    // Any cube between the clipping planes will do: it is drawn at the far depth.
    float size = std::sqrt(scene.near_plane * scene.far_plane / 1.8f);
    glDisable(GL_FOG);
    glDisable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    gl_state_blend(BLEND_OFF);
    gl_state_depth(1, 0);
    gl_state_cull(0);
    glDepthFunc(GL_LEQUAL);
    glDepthRange(1.0, 1.0);
    glColor4f(1, 1, 1, 1);
    for (int face = 0; face < SKY_FACES; face++) {
        if (!l->sky_textures[face])
            continue;
        gl_state_bind_texture(0, unsigned(l->sky_textures[face]));
        glBegin(GL_QUADS);
        sky_corner(SKY_FACE_AXES[face], -1, -1, size, view->pos);
        sky_corner(SKY_FACE_AXES[face], 1, -1, size, view->pos);
        sky_corner(SKY_FACE_AXES[face], 1, 1, size, view->pos);
        sky_corner(SKY_FACE_AXES[face], -1, 1, size, view->pos);
        glEnd();
    }
    glDepthRange(0.0, 1.0);
    glDepthFunc(GL_LESS);
    gl_state_cull(1);
    gl_state_depth(1, 1);
    if (l->fog_density > 0)
        glEnable(GL_FOG);
}

float depth_linear_fraction(float depth, float near_plane, float far_plane) {
    double n = near_plane, f = far_plane;
    double z_ndc = 2.0 * depth - 1.0;
    double denominator = (f + n) - z_ndc * (f - n);
    if (!(denominator > 0) || !(f > n))
        return 1.0f;
    double z_eye = 2.0 * f * n / denominator;
    double fraction = (z_eye - n) / (f - n);
    return float(fraction < 0 ? 0 : fraction > 1 ? 1 : fraction);
}

int flare_depth_passes(int directional, float depth_fraction, float eye_distance,
                       float near_plane, float far_plane) {
    if (directional)
        return depth_fraction >= 0.4f;
    // The point's own depth as a fraction of this frame's range, less a little for the
    // depth buffer's precision: nothing nearer than the point covers it.
    float range = far_plane - near_plane;
    float need = range > 0 ? (eye_distance - near_plane) / range - FLARE_DEPTH_SLACK : 0.0f;
    need = need < 0 ? 0 : need > 1 ? 1 : need;
    return depth_fraction >= need;
}

float flare_border_fade(float px, float py, int width, int height) {
    float margin = 0.5f * float(width < height ? width : height) / 32.0f;
    if (!(margin > 0))
        return 0;
    float edge = std::fmin(std::fmin(px, float(width) - px), std::fmin(py, float(height) - py));
    float fade = edge / margin;
    return fade < 0 ? 0 : fade > 1 ? 1 : fade;
}

void flares_draw(const Track *track, const SceneView *view) {
    const Array *flares = &track->lighting.flares;
    if (flares->count == 0)
        return;
    const double *p = scene.projection;
    const int *vp = scene.viewport;
    int drawing = 0;
    for (int i = 0; i < flares->count; i++) {
        const Flare *flare = array_get<Flare>(flares, i);
        double e[4], c[4];
        anchor_eye(flare, e);
        if (!(e[2] < 0))
            continue;   // behind the eye
        for (int k = 0; k < 4; k++)
            c[k] = p[k] * e[0] + p[4 + k] * e[1] + p[8 + k] * e[2] + p[12 + k] * e[3];
        if (!(c[3] > 0))
            continue;
        double nx = c[0] / c[3], ny = c[1] / c[3];
        if (!(nx > -1 && nx < 1 && ny > -1 && ny < 1))
            continue;   // outside the frustum
        float px = float(vp[0] + (nx + 1) * 0.5 * vp[2]);
        float py = float(vp[1] + (ny + 1) * 0.5 * vp[3]);
        unsigned char rgb[3] = {0, 0, 0};
        float depth = 0;
        glReadPixels(int(px), int(py), 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
        if (rgb[0] <= FLARE_BRIGHT || rgb[1] <= FLARE_BRIGHT || rgb[2] <= FLARE_BRIGHT)
            continue;
        glReadPixels(int(px), int(py), 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        float fraction = depth_linear_fraction(depth, scene.near_plane, scene.far_plane);
        float distance = float(std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]));
        if (!flare_depth_passes(flare->directional, fraction, distance, scene.near_plane,
                                scene.far_plane))
            continue;
        float fade = flare_border_fade(px - vp[0], py - vp[1], vp[2], vp[3]);
        if (fade <= 0)
            continue;
        if (!drawing) {
            glMatrixMode(GL_PROJECTION);
            glPushMatrix();
            glLoadIdentity();
            glOrtho(0, view->width, 0, view->height, -1, 1);
            glMatrixMode(GL_MODELVIEW);
            glPushMatrix();
            glLoadIdentity();
            glDisable(GL_FOG);
            glDisable(GL_LIGHTING);
            glEnable(GL_TEXTURE_2D);
            gl_state_depth(0, 0);
            gl_state_blend(BLEND_ADD);
            gl_state_cull(0);
            drawing = 1;
        }
        scene.stats.flares++;
        // Elements sit along the line from the light through the screen's centre: place 0
        // on the light, 1 at the centre, beyond it on the far side.
        float cx = 0.5f * view->width, cy = 0.5f * view->height;
        for (int k = 0; k < flare->element_count; k++) {
            const FlareElement *el = &flare->elements[k];
            if (!el->texture || !std::isfinite(el->place) || !std::isfinite(el->size))
                continue;
            gl_state_bind_texture(0, unsigned(el->texture));
            float x = px + (cx - px) * el->place, y = py + (cy - py) * el->place;
            float half = 0.5f * el->size * float(view->height);
            glBegin(GL_QUADS);
            element_quad(el, x, y, half, fade);
            glEnd();
        }
    }
    if (drawing) {
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        gl_state_cull(1);
        gl_state_depth(1, 1);
        gl_state_blend(BLEND_OFF);
        glColor4f(1, 1, 1, 1);
    }
}
