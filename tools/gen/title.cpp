// The title picture, rendered in software at twice its size and filtered down. The ground
// is drawn column by column by marching along each column's ray over the heightfield (the
// nearest ground fills the screen from the bottom up, so each pixel is the first ground its
// ray meets), textured with the track's tile pictures under its baked light map and hazed
// with distance. Trees and banners are billboards, hay bales boxes traced per pixel, both
// tested against the ground's depth. The camera looks level with its principal point
// lowered, so a column's ray and a pixel's ray agree exactly.
#include "title.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "assets.h"
#include "course.h"
#include "font.h"
#include "gen.h"
#include "land.h"
#include "noise.h"
#include "objects.h"
#include "picture.h"
#include "render/image.h"
#include "textures.h"

namespace {

const int OUT_W = 1024, OUT_H = 512;
const int SS = 2;   // samples per output pixel along each axis
const int W = OUT_W * SS, H = OUT_H * SS;
const int TITLE_COURSE = 0;   // the default track

struct Rgb {
    float r, g, b;
};
Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Rgb operator*(Rgb a, float k) { return {a.r * k, a.g * k, a.b * k}; }
Rgb operator*(Rgb a, Rgb b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
Rgb lerp(Rgb a, Rgb b, float t) { return a + (b + a * -1) * t; }

// A picture with its box-filtered chain, RGBA 0 .. 1, alpha not premultiplied.
struct Level {
    int w, h;
    std::vector<float> px;   // w * h * 4
};
struct Texture {
    std::vector<Level> levels;
};

Texture texture_read(const char *name)
{
    Texture t;
    Image *image = image_read_png(name);
    if (!image) {
        gen_fail(name);
        return t;
    }
    Level top = {image->width, image->height, {}};
    top.px.resize((size_t)top.w * top.h * 4);
    for (int i = 0; i < top.w * top.h; i++)
        for (int c = 0; c < 4; c++) {
            int k = image->components;
            float v = c < 3 ? image->pixels[i * k + std::min(c, k - 1)]
                            : (k == 4 ? image->pixels[i * k + 3] : 255);
            top.px[i * 4 + c] = v / 255.0f;
        }
    image_free(image);
    t.levels.push_back(std::move(top));
    while (t.levels.back().w > 1 && t.levels.back().h > 1) {
        const Level &a = t.levels.back();
        Level b = {a.w / 2, a.h / 2, {}};
        b.px.assign((size_t)b.w * b.h * 4, 0);
        for (int y = 0; y < b.h; y++)
            for (int x = 0; x < b.w; x++) {
                float sum[4] = {0, 0, 0, 0};
                for (int k = 0; k < 4; k++) {
                    const float *p = &a.px[((size_t)(2 * y + k / 2) * a.w + 2 * x + k % 2) * 4];
                    for (int c = 0; c < 3; c++)
                        sum[c] += p[c] * p[3];   // colour weighted by coverage
                    sum[3] += p[3];
                }
                float *q = &b.px[((size_t)y * b.w + x) * 4];
                for (int c = 0; c < 3; c++)
                    q[c] = sum[3] > 0 ? sum[c] / sum[3] : 0;
                q[3] = sum[3] / 4;
            }
        t.levels.push_back(std::move(b));
    }
    return t;
}

// Bilinear sample at (u, v) in 0 .. 1 of the level nearest to lod; wrapping or clamped.
void texture_sample(const Texture &t, float u, float v, float lod, bool wrap, float out[4])
{
    if (t.levels.empty()) {
        out[0] = out[1] = out[2] = 0.5f, out[3] = 0;
        return;
    }
    const Level &l = t.levels[std::clamp((int)lroundf(lod), 0, (int)t.levels.size() - 1)];
    float x = u * l.w - 0.5f, y = v * l.h - 0.5f;
    int x0 = (int)floorf(x), y0 = (int)floorf(y);
    float fx = x - x0, fy = y - y0;
    for (int c = 0; c < 4; c++)
        out[c] = 0;
    for (int k = 0; k < 4; k++) {
        int xi = x0 + k % 2, yi = y0 + k / 2;
        if (wrap) {
            xi = ((xi % l.w) + l.w) % l.w;
            yi = ((yi % l.h) + l.h) % l.h;
        } else {
            xi = std::clamp(xi, 0, l.w - 1);
            yi = std::clamp(yi, 0, l.h - 1);
        }
        float w = (k % 2 ? fx : 1 - fx) * (k / 2 ? fy : 1 - fy);
        const float *p = &l.px[((size_t)yi * l.w + xi) * 4];
        for (int c = 0; c < 4; c++)
            out[c] += p[c] * w;
    }
}

struct Camera {
    float x, y, z;      // eye, ft
    float fx, fz;       // forward (level, unit)
    float rx, rz;       // right
    float focal;        // px
    float horizon;      // row of the horizon (the principal point, lowered)
};

struct Scene {
    Course course;
    Land land;
    ObjectPlan plan;
    std::vector<Texture> tiles;   // by surface type
    Texture hay;
    std::vector<std::pair<std::string, Texture>> boards;   // board pictures by name
    Camera cam;
    Rgb fog;
    float fog_density;
    Rgb sun_color, ambient;
    float sun[3];
    std::vector<Rgb> color;      // W * H
    std::vector<float> depth;    // W * H, forward distance; sky is infinite
};

Rgb shading_at(const Land &land, float x, float z)
{
    float u = std::clamp(x / land.spacing, 0.0f, land.size - 1.001f);
    float v = std::clamp(z / land.spacing, 0.0f, land.size - 1.001f);
    int i = (int)u, j = (int)v;
    float fu = u - i, fv = v - j;
    Rgb sum = {0, 0, 0};
    for (int k = 0; k < 4; k++) {
        const uint8_t *s = &land.shading[((size_t)(j + k / 2) * land.size + i + k % 2) * 3];
        float w = (k % 2 ? fu : 1 - fu) * (k / 2 ? fv : 1 - fv);
        sum = sum + Rgb{s[0] / 128.0f, s[1] / 128.0f, s[2] / 128.0f} * w;
    }
    return sum;
}

Rgb haze(const Scene &s, Rgb c, float depth)
{
    return lerp(c, s.fog, 1 - expf(-depth * s.fog_density));
}

// How much darker the ground is in the ruts at (x, z): three grooves along the riding
// surface that wander from side to side, with a worn rim beside each.
float rut_darkness(const Scene &s, float x, float z)
{
    const Land &land = s.land;
    int c = std::clamp((int)lroundf(x / land.spacing), 0, land.size - 1);
    int r = std::clamp((int)lroundf(z / land.spacing), 0, land.size - 1);
    int nearest = land.nearest[(size_t)r * land.size + c];
    if (nearest < 0)
        return 0;
    const CoursePoint &p = s.course.points[nearest];
    float lateral = (x - p.x) * -p.dir_z + (z - p.z) * p.dir_x;
    float along = p.s + (x - p.x) * p.dir_x + (z - p.z) * p.dir_z;
    float half = 0.5f * p.width;
    if (fabsf(lateral) > half)
        return 0;
    const float lanes[3] = {-0.45f, 0.05f, 0.5f};
    float dark = 0;
    for (int i = 0; i < 3; i++) {
        float centre = lanes[i] * half + 1.2f * noise_fbm(along / 45, i * 13.0f, 2, 500 + i);
        float d = fabsf(lateral - centre);
        dark += 0.22f * expf(-(d / 0.4f) * (d / 0.4f)) - 0.06f * expf(-((d - 0.75f) / 0.3f) * ((d - 0.75f) / 0.3f));
    }
    // Fading out towards the edges of the riding surface.
    return dark * std::clamp((half - fabsf(lateral)) / 2.0f, 0.0f, 1.0f);
}

Rgb ground_color(const Scene &s, float x, float z, float depth)
{
    const Land &land = s.land;
    int tiles = 1 << land.tile_bits;
    float tile_ft = 2 * land.spacing;
    // A gentle warp of the ground's texture coordinates, so that the pattern of the tile
    // pictures does not read as a grid at the low view.
    float tu = x / tile_ft + 0.35f * noise_fbm(x / 23, z / 23, 2, 77);
    float tv = z / tile_ft + 0.35f * noise_fbm(x / 23 + 40, z / 23, 2, 78);
    int ti = std::clamp((int)floorf(tu), 0, tiles - 1), tj = std::clamp((int)floorf(tv), 0, tiles - 1);
    const Texture &t = s.tiles[land.tilemap[(size_t)tj * tiles + ti]];
    // The footprint of a pixel on the ground, longer where the view grazes it.
    float height = std::max(0.5f, s.cam.y - land_height(land, x, z));
    float grazing = std::clamp(height / depth, 0.04f, 1.0f);
    float texel_ft = tile_ft / (t.levels.empty() ? 1 : t.levels[0].w);
    float lod = log2f(std::max(1e-6f, depth / s.cam.focal / texel_ft / sqrtf(grazing)));
    float c[4];
    texture_sample(t, tu - floorf(tu), tv - floorf(tv), lod, true, c);
    // Broad patches of damper and drier ground, and the ruts of the lines riders take.
    float f = 1 + 0.10f * noise_fbm(x / 18, z / 18, 3, 31);
    float footprint = depth / s.cam.focal / sqrtf(grazing);
    f *= 1 - rut_darkness(s, x, z) * std::clamp(0.5f / footprint - 0.5f, 0.0f, 1.0f);
    return haze(s, Rgb{c[0], c[1], c[2]} * shading_at(land, x, z) * f, depth);
}

Rgb sky_color(const Scene &s, int px, int py)
{
    float u = (px + 0.5f - W * 0.5f) / s.cam.focal, v = (s.cam.horizon - py - 0.5f) / s.cam.focal;
    float e = std::max(v, 0.0f) / sqrtf(1 + u * u);   // about the tangent of the elevation
    Rgb zenith = {0.13f, 0.29f, 0.62f}, low = {0.64f, 0.75f, 0.88f};
    Rgb c = lerp(low, zenith, std::min(1.0f, powf(e * 2.2f, 0.7f)));
    // Clouds on a layer 2500 ft up, thinning into the haze near the horizon.
    if (v > 0.004f) {
        float dist = 2500 / v;
        float x = s.cam.x + (s.cam.fx + u * s.cam.rx) * dist;
        float z = s.cam.z + (s.cam.fz + u * s.cam.rz) * dist;
        float n = noise_fbm(x / 2600, z / 1700, 6, 9191);
        float cover = std::clamp((n + 0.05f) * 2.2f, 0.0f, 1.0f);
        float lit = 0.5f + 0.5f * noise_fbm(x / 900 + 7, z / 900, 4, 4242);
        Rgb cloud = lerp(Rgb{0.70f, 0.72f, 0.78f}, Rgb{1.0f, 0.98f, 0.95f}, lit);
        float fade = std::clamp((v - 0.004f) * 18, 0.0f, 1.0f);
        c = lerp(c, cloud, cover * cover * fade * 0.95f);
    }
    // The sun's glow when it is in view.
    float dx = s.cam.fx + u * s.cam.rx, dz = s.cam.fz + u * s.cam.rz, dy = v;
    float len = sqrtf(dx * dx + dy * dy + dz * dz);
    float cosine = (dx * s.sun[0] + dy * s.sun[1] + dz * s.sun[2]) / len;
    c = c + Rgb{1.0f, 0.9f, 0.7f} * (0.35f * powf(std::max(cosine, 0.0f), 24.0f));
    return c;
}

void render_ground(Scene *s)
{
    const Camera &cam = s->cam;
    float far = 9000;
    for (int px = 0; px < W; px++) {
        float u = (px + 0.5f - W * 0.5f) / cam.focal;
        float dx = cam.fx + u * cam.rx, dz = cam.fz + u * cam.rz;
        int bottom = H;   // rows at and below are drawn
        float z_prev = 0, y_prev = 1e9f;
        for (float z = 0.3f; z < far && bottom > 0; z += 0.004f + z * 0.0025f) {
            float h = land_height(s->land, cam.x + dx * z, cam.z + dz * z);
            float y = cam.horizon - (h - cam.y) * cam.focal / z;
            if (y < bottom) {
                int top = std::max(0, (int)ceilf(y - 0.5f));
                for (int py = bottom - 1; py >= top; py--) {
                    float t = y_prev > y ? std::clamp((py + 0.5f - y) / (y_prev - y), 0.0f, 1.0f) : 0;
                    float zz = z + (z_prev - z) * t;
                    s->color[(size_t)py * W + px] = ground_color(*s, cam.x + dx * zz, cam.z + dz * zz, zz);
                    s->depth[(size_t)py * W + px] = zz;
                }
                bottom = top;
            }
            z_prev = z;
            y_prev = y;
        }
        for (int py = 0; py < bottom; py++)
            s->color[(size_t)py * W + px] = sky_color(*s, px, py);
    }
}

const Texture &board_texture(Scene *s, const std::string &name)
{
    for (const auto &b : s->boards)
        if (b.first == name)
            return b.second;
    s->boards.push_back({name, texture_read(name.c_str())});
    return s->boards.back().second;
}

// Billboards facing the camera, farthest first, tested against the depth so far.
void render_boards(Scene *s)
{
    const Camera &cam = s->cam;
    struct Item {
        float depth;
        const PlannedBoard *board;
    };
    std::vector<Item> items;
    for (const PlannedBoard &b : s->plan.boards) {
        float a = (b.x - cam.x) * cam.fx + (b.z - cam.z) * cam.fz;
        if (a > 35 && a < 3000)   // nothing looms right in front of the lens
            items.push_back({a, &b});
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const Item &p, const Item &q) { return p.depth > q.depth; });
    for (const Item &item : items) {
        const PlannedBoard &b = *item.board;
        float a = item.depth;
        float lateral = (b.x - cam.x) * cam.rx + (b.z - cam.z) * cam.rz;
        float centre_x = W * 0.5f + lateral / a * cam.focal;
        float half_w = b.width * 0.5f * cam.focal / a;
        float ground = land_height(s->land, b.x, b.z);
        float top = cam.horizon - (ground + b.y + b.height * 0.5f - cam.y) * cam.focal / a;
        float bottom = cam.horizon - (ground + b.y - b.height * 0.5f - cam.y) * cam.focal / a;
        if (centre_x + half_w < 0 || centre_x - half_w > W || bottom < 0 || top > H)
            continue;
        const Texture &t = board_texture(s, b.picture);
        if (t.levels.empty())
            continue;
        float lod = log2f(std::max(1e-6f, t.levels[0].w / (2 * half_w)));
        Rgb light = s->ambient + s->sun_color * 0.75f;
        for (int py = std::max(0, (int)top); py < std::min(H, (int)ceilf(bottom)); py++)
            for (int px = std::max(0, (int)(centre_x - half_w));
                 px < std::min(W, (int)ceilf(centre_x + half_w)); px++) {
                size_t k = (size_t)py * W + px;
                if (s->depth[k] < a)
                    continue;
                float c[4];
                texture_sample(t, (px + 0.5f - (centre_x - half_w)) / (2 * half_w),
                               (py + 0.5f - top) / (bottom - top), lod, false, c);
                if (c[3] <= 0.01f)
                    continue;
                Rgb lit = haze(*s, Rgb{c[0], c[1], c[2]} * light, a);
                s->color[k] = lerp(s->color[k], lit, c[3]);
                if (c[3] > 0.5f)
                    s->depth[k] = a;
            }
    }
}

// Hay bales: boxes 4 ft long, 1.5 ft high and 1.8 ft deep, traced per pixel.
void render_bales(Scene *s)
{
    const Camera &cam = s->cam;
    for (const PlannedStatue &st : s->plan.statues) {
        if (strcmp(st.model, HAY_MODEL))
            continue;
        float a = (st.x - cam.x) * cam.fx + (st.z - cam.z) * cam.fz;
        if (a < 2 || a > 1500)
            continue;
        float ground = land_height(s->land, st.x, st.z);
        float ca = cosf(st.angle), sa = sinf(st.angle);
        // Local x runs along (cos, -sin) in (x, z), local z along (sin, cos).
        float lateral = (st.x - cam.x) * cam.rx + (st.z - cam.z) * cam.rz;
        float cx = W * 0.5f + lateral / a * cam.focal;
        float reach = 2.5f * cam.focal / std::max(0.5f, a - 2.5f);
        float cy = cam.horizon - (ground + 0.75f - cam.y) * cam.focal / a;
        for (int py = std::max(0, (int)(cy - reach)); py < std::min(H, (int)(cy + reach)); py++)
            for (int px = std::max(0, (int)(cx - reach)); px < std::min(W, (int)(cx + reach)); px++) {
                float u = (px + 0.5f - W * 0.5f) / cam.focal, v = (cam.horizon - py - 0.5f) / cam.focal;
                float d[3] = {cam.fx + u * cam.rx, v, cam.fz + u * cam.rz};
                float o[3] = {cam.x - st.x, cam.y - ground, cam.z - st.z};
                // Into the bale's frame.
                float lo[3] = {o[0] * ca - o[2] * sa, o[1], o[0] * sa + o[2] * ca};
                float ld[3] = {d[0] * ca - d[2] * sa, d[1], d[0] * sa + d[2] * ca};
                const float bmin[3] = {-2.0f, 0, -0.9f}, bmax[3] = {2.0f, 1.5f, 0.9f};
                float t0 = 0, t1 = 1e9f;
                int axis = -1;
                float sign = 0;
                for (int i = 0; i < 3; i++) {
                    if (fabsf(ld[i]) < 1e-8f) {
                        if (lo[i] < bmin[i] || lo[i] > bmax[i])
                            t0 = 2e9f;
                        continue;
                    }
                    float ta = (bmin[i] - lo[i]) / ld[i], tb = (bmax[i] - lo[i]) / ld[i];
                    float enter = std::min(ta, tb);
                    if (enter > t0) {
                        t0 = enter;
                        axis = i;
                        sign = ld[i] > 0 ? -1.0f : 1.0f;
                    }
                    t1 = std::min(t1, std::max(ta, tb));
                }
                size_t k = (size_t)py * W + px;
                if (axis < 0 || t0 > t1 || t0 >= s->depth[k])
                    continue;
                // t is the forward distance: the ray's forward component is 1.
                float hit[3] = {lo[0] + ld[0] * t0, lo[1] + ld[1] * t0, lo[2] + ld[2] * t0};
                float fu = axis == 0 ? hit[2] : hit[0], fv = axis == 1 ? hit[2] : hit[1];
                float c[4];
                texture_sample(s->hay, fu / 2, fv / 2, log2f(std::max(1e-6f, t0 / cam.focal * 64)),
                               true, c);
                float n_local[3] = {0, 0, 0};
                n_local[axis] = sign;
                float n[3] = {n_local[0] * ca + n_local[2] * sa, n_local[1],
                              -n_local[0] * sa + n_local[2] * ca};
                float diffuse = std::max(0.0f, n[0] * s->sun[0] + n[1] * s->sun[1] + n[2] * s->sun[2]);
                Rgb lit = Rgb{c[0], c[1], c[2]} * (s->ambient + s->sun_color * diffuse);
                s->color[k] = haze(*s, lit, t0);
                s->depth[k] = t0;
            }
    }
}

// Aims the camera low over the course before its first jump, looking along it.
void camera_place(Scene *s)
{
    const Course &c = s->course;
    float s_jump = c.length * 0.25f;
    for (const CourseFeature &f : c.features)
        if (f.kind == FEATURE_TABLETOP || f.kind == FEATURE_DOUBLE) {
            s_jump = f.s0;
            break;
        }
    // From 150 ft before it, a fifth of the width right of the centre and 9 ft up: the
    // course winds away past the banners towards the jump and the woods.
    CoursePoint eye = course_at(c, s_jump - 150);
    CoursePoint aim = course_at(c, s_jump + 40);
    Camera &cam = s->cam;
    cam.x = eye.x - eye.dir_z * eye.width * 0.2f;
    cam.z = eye.z + eye.dir_x * eye.width * 0.2f;
    cam.y = land_height(s->land, cam.x, cam.z) + 9.0f;
    float fx = aim.x - cam.x, fz = aim.z - cam.z, len = sqrtf(fx * fx + fz * fz);
    cam.fx = fx / len;
    cam.fz = fz / len;
    cam.rx = -cam.fz;
    cam.rz = cam.fx;
    cam.focal = W * 0.5f / tanf(0.5f * 70 * 3.14159265f / 180);
    cam.horizon = H * 0.40f;
}

// The game's name in the bold face, white to sand from top to bottom, on a dark outline and
// a soft drop shadow.
void title_lettering(Picture *p)
{
    // Inside the band every window keeps: a window wider than 2 : 1 loses rows at the top
    // and bottom (a 21 : 9 one about 40 each), a 4 : 3 one a sixth at each side.
    const int size = 116, cap_top = 86;
    FontMask m = font_render_line("RUTMOOR", size, true);
    if (m.width == 0)
        return;
    const int outline = 4, shadow_dx = 6, shadow_dy = 7, blur = 6;
    int x0 = (OUT_W - m.width) / 2, y0 = cap_top - (m.baseline - (int)(size * 0.73f));
    auto cover = [&](int x, int y) -> float {
        x -= x0, y -= y0;
        return x < 0 || y < 0 || x >= m.width || y >= m.height ? 0 : m.coverage[(size_t)y * m.width + x] / 255.0f;
    };
    int pad = outline + blur + std::max(shadow_dx, shadow_dy) + 2;
    int bx0 = std::max(0, x0 - pad), by0 = std::max(0, y0 - pad);
    int bx1 = std::min(OUT_W, x0 + m.width + pad), by1 = std::min(OUT_H, y0 + m.height + pad);
    int bw = bx1 - bx0, bh = by1 - by0;
    // Outline: the mask grown by a disc; shadow: the grown mask blurred and offset.
    std::vector<float> grown((size_t)bw * bh, 0), shadow((size_t)bw * bh, 0);
    for (int y = 0; y < bh; y++)
        for (int x = 0; x < bw; x++) {
            float g = 0;
            for (int dy = -outline; dy <= outline; dy++)
                for (int dx = -outline; dx <= outline; dx++) {
                    float d = sqrtf((float)(dx * dx + dy * dy));
                    if (d <= outline + 0.5f)
                        g = std::max(g, cover(bx0 + x + dx, by0 + y + dy) *
                                            std::clamp(outline + 0.5f - d, 0.0f, 1.0f));
                }
            grown[(size_t)y * bw + x] = g;
        }
    for (int y = 0; y < bh; y++)
        for (int x = 0; x < bw; x++) {
            float sum = 0;
            int n = 0;
            for (int dy = -blur; dy <= blur; dy += 2)
                for (int dx = -blur; dx <= blur; dx += 2) {
                    int sx = x - shadow_dx + dx, sy = y - shadow_dy + dy;
                    if (sx >= 0 && sy >= 0 && sx < bw && sy < bh)
                        sum += grown[(size_t)sy * bw + sx];
                    n++;
                }
            shadow[(size_t)y * bw + x] = sum / n;
        }
    for (int y = 0; y < bh; y++)
        for (int x = 0; x < bw; x++) {
            int px = bx0 + x, py = by0 + y;
            Color c = picture_get(*p, px, py);
            float sh = shadow[(size_t)y * bw + x] * 0.65f;
            c = mix(c, rgb(10, 8, 6), sh);
            c = mix(c, rgb(36, 22, 12), grown[(size_t)y * bw + x]);
            float t = std::clamp((float)(py - y0) / m.height, 0.0f, 1.0f);
            Color fill = mix(rgb(255, 252, 240), rgb(236, 170, 80), t * t);
            c = mix(c, fill, cover(px, py));
            c.a = 255;
            picture_set(p, px, py, c);
        }
}

}  // namespace

void title_write()
{
    Scene *s = new Scene();
    course_build(TITLE_COURSE, &s->course);
    land_author(s->course, &s->land);
    objects_plan(s->course, &s->land, &s->plan);
    const TrackLight &l = s->plan.light;
    land_bake_light(&s->land, l.sun, l.sun_color, l.ambient);
    for (int t = 0; t < LAND_SURFACE_TYPES; t++)
        s->tiles.push_back(texture_read(texture_tile_name(t).c_str()));
    s->hay = texture_read(HAY_TEXTURE);
    s->fog = {l.fog[0], l.fog[1], l.fog[2]};
    s->fog_density = l.fog[3];
    s->sun_color = {l.sun_color[0], l.sun_color[1], l.sun_color[2]};
    s->ambient = {l.ambient[0], l.ambient[1], l.ambient[2]};
    std::copy(l.sun, l.sun + 3, s->sun);
    camera_place(s);
    s->color.assign((size_t)W * H, Rgb{0, 0, 0});
    s->depth.assign((size_t)W * H, 1e30f);

    render_ground(s);
    render_bales(s);
    render_boards(s);

    Picture p = picture_make(OUT_W, OUT_H, 3, rgb(0, 0, 0));
    for (int y = 0; y < OUT_H; y++)
        for (int x = 0; x < OUT_W; x++) {
            Rgb sum = {0, 0, 0};
            for (int k = 0; k < SS * SS; k++)
                sum = sum + s->color[(size_t)(y * SS + k / SS) * W + x * SS + k % SS];
            sum = sum * (255.0f / (SS * SS));
            picture_set(&p, x, y, rgb(sum.r, sum.g, sum.b));
        }
    delete s;
    title_lettering(&p);
    picture_save_png(p, "@title.png");
}
