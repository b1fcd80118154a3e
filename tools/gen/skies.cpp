// Sky pictures painted by direction. Every pixel of a face stands for one direction out of
// the cube round the eye; the face layout (north -z, east +x, south +z, west -x, up with
// north at its top; each picture seen from inside) is the one the scene draws with. The
// reflection picture is laid out as the reflection programs read it: straight up at the
// centre, the horizon a quarter of the picture out, straight down at the rim.
#include "skies.h"

#include <cmath>

#include "course.h"
#include "gen.h"
#include "noise.h"
#include "objects.h"
#include "picture.h"

namespace {

const float PI = 3.14159265f;
const char *const FACE_SUFFIX[6] = {"n", "e", "s", "w", "u", "env"};

// Per face: the direction it faces, the picture's right and its top.
const float FACE_AXES[5][3][3] = {
    {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},
    {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
    {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}},
    {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
    {{0, 1, 0}, {-1, 0, 0}, {0, 0, -1}},
};

struct SkyLook {
    Color zenith, horizon, below;  // colours of the sky high up, at the horizon, under it
    Color cloud, cloud_shade;
    float cloud_cover;             // 0 .. 1
    float sun[3];                  // unit vector towards the sun
    Color sun_color;
    float sun_radius;              // radians of the disc
    float glow;                    // strength of the halo round the sun
    int stars;                     // night: stars instead of a sun
    uint32_t seed;
};

float clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

Color add(Color a, Color b, float t) {
    return rgb(a.r + b.r * t, a.g + b.g * t, a.b + b.b * t, a.a);
}

// The colour of the sky in direction d (unit).
Color sky_color(const SkyLook &s, const float d[3]) {
    float elevation = asinf(std::fmax(-1.0f, std::fmin(1.0f, d[1])));
    if (elevation < 0) {
        // Below the horizon: the haze thickens into the land's own colour.
        return mix(s.horizon, s.below, clamp01(-elevation * 6));
    }
    float up = clamp01(elevation / (0.5f * PI));
    Color c = mix(s.horizon, s.zenith, 1 - powf(1 - up, 3.0f));
    float cos_sun = d[0] * s.sun[0] + d[1] * s.sun[1] + d[2] * s.sun[2];
    float angle = acosf(std::fmax(-1.0f, std::fmin(1.0f, cos_sun)));
    if (!s.stars)
        c = add(c, s.sun_color, s.glow * expf(-angle * 5.0f) * 0.45f);
    // Clouds on a flat layer overhead, thinning towards the horizon.
    if (s.cloud_cover > 0 && d[1] > 0.02f) {
        float px = d[0] / d[1] * 1.6f, pz = d[2] / d[1] * 1.6f;
        float n = 0.5f + 0.5f * noise_fbm(px + 7.3f, pz - 2.1f, 5, s.seed);
        float density = clamp01((n - (1 - s.cloud_cover)) * 3.0f) * clamp01(d[1] * 5);
        float lit = 0.75f + 0.25f * clamp01(cos_sun);
        Color cloud = mix(s.cloud_shade, s.cloud, lit * (1 - 0.4f * density));
        c = mix(c, cloud, density * 0.9f);
    }
    if (s.stars && elevation > 0.08f) {
        // Stars: a sparse lattice on the sphere, dimmed by the stadium's glow low down.
        int ix = int(floorf(atan2f(d[0], d[2]) * 700)), iy = int(floorf(elevation * 700));
        uint32_t h = noise_hash(ix, iy, s.seed);
        if (h % 331 == 0) {
            float b = float(h >> 24) / 255.0f * clamp01(elevation * 3);
            c = add(c, rgb(200, 205, 230), b * 0.8f);
        }
    }
    if (!s.stars && angle < s.sun_radius)
        c = rgb(255, 255, 255);   // the disc itself: pure white, so the flare test finds it
    else if (!s.stars && angle < s.sun_radius * 1.6f)
        c = mix(rgb(255, 255, 255), c, (angle - s.sun_radius) / (0.6f * s.sun_radius));
    return c;
}

Picture face_paint(const SkyLook &s, int face) {
    int n = SKY_FACE_PIXELS;
    Picture p = picture_make(n, n, 3, rgb(0, 0, 0));
    const float(*axes)[3] = FACE_AXES[face];
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
            float u = 2 * (i + 0.5f) / n - 1, v = 1 - 2 * (j + 0.5f) / n;
            float d[3], len = 0;
            for (int k = 0; k < 3; k++) {
                d[k] = axes[0][k] + u * axes[1][k] + v * axes[2][k];
                len += d[k] * d[k];
            }
            len = sqrtf(len);
            for (float &x : d)
                x /= len;
            picture_set(&p, i, j, sky_color(s, d));
        }
    return p;
}

Picture env_paint(const SkyLook &s) {
    int n = SKY_ENV_PIXELS;
    Picture p = picture_make(n, n, 3, rgb(0, 0, 0));
    SkyLook soft = s;
    soft.sun_radius *= 3;   // a reflection shows a broad highlight rather than a dot
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
            float dx = (i + 0.5f) / n - 0.5f, dz = (j + 0.5f) / n - 0.5f;
            float r = sqrtf(dx * dx + dz * dz);
            float theta = std::fmin(r * 2 * PI, PI);
            float d[3] = {0, cosf(theta), 0};
            if (r > 0) {
                d[0] = sinf(theta) * dx / r;
                d[2] = sinf(theta) * dz / r;
            }
            picture_set(&p, i, j, sky_color(soft, d));
        }
    return p;
}

Color from_unit(const float *v) { return rgb(v[0] * 255, v[1] * 255, v[2] * 255); }

SkyLook look_of(const Course &c, const TrackLight &l) {
    SkyLook s = {};
    for (int k = 0; k < 3; k++)
        s.sun[k] = l.sun[k];
    s.horizon = from_unit(l.fog);
    s.seed = uint32_t(c.seed) + 900;
    s.sun_radius = 0.022f;
    s.sun_color = rgb(255, 240, 210);
    switch (c.kind) {
    case COURSE_STADIUM:   // night over the stadium: its glow low down, stars above
        s.zenith = rgb(4, 6, 16);
        s.below = rgb(10, 10, 14);
        s.cloud = rgb(40, 38, 48);
        s.cloud_shade = rgb(14, 14, 22);
        s.cloud_cover = 0.25f;
        s.stars = 1;
        break;
    case COURSE_SAND:      // low warm sun over the dunes
        s.zenith = rgb(70, 112, 170);
        s.below = rgb(196, 168, 120);
        s.cloud = rgb(255, 214, 170);
        s.cloud_shade = rgb(150, 120, 120);
        s.cloud_cover = 0.3f;
        s.sun_color = rgb(255, 200, 130);
        s.glow = 1.3f;
        s.sun_radius = 0.028f;
        break;
    default:               // a clear day with fair-weather clouds over the hills
        s.zenith = rgb(58, 112, 196);
        s.below = rgb(120, 132, 110);
        s.cloud = rgb(255, 255, 255);
        s.cloud_shade = rgb(168, 178, 196);
        s.cloud_cover = 0.42f;
        s.glow = 0.9f;
        break;
    }
    return s;
}

void look_write(const SkyLook &s, const std::string *names) {
    for (int face = 0; face < 5; face++)
        picture_save_png(face_paint(s, face), names[face].c_str());
    picture_save_png(env_paint(s), names[5].c_str());
}

}   // namespace

void skies_write(const Course &course, const TrackLight &light) {
    std::string names[6];
    for (int face = 0; face < 6; face++)
        names[face] = sky_picture_name(course.name, face);
    look_write(look_of(course, light), names);
}

void skies_write_defaults() {
    Course plain = {};
    plain.kind = COURSE_OUTDOOR;
    plain.seed = 7;
    TrackLight light = {};
    const float sun[3] = {-0.55f, 0.62f, 0.56f};
    float len = sqrtf(sun[0] * sun[0] + sun[1] * sun[1] + sun[2] * sun[2]);
    for (int k = 0; k < 3; k++)
        light.sun[k] = sun[k] / len;
    light.fog[0] = 0.7f, light.fog[1] = 0.76f, light.fog[2] = 0.84f;
    SkyLook s = look_of(plain, light);
    for (int face = 0; face < 6; face++) {
        std::string name = gen_format("sky-%s.ppm", FACE_SUFFIX[face]);
        Picture p = face < 5 ? face_paint(s, face) : env_paint(s);
        picture_save_ppm(p, name.c_str());
    }
}
