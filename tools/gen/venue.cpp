// The venue's models, pictures and placement. Models face +z (the crowd and the lamps look
// that way) with their length along x and their foot at y = 0; their pictures are atlases
// whose regions the texture coordinates pick (v runs up the picture).
#include "venue.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "assets.h"
#include "gen.h"
#include "noise.h"
#include "picture.h"
#include "plain_models.h"

namespace {

const float PI = 3.14159265f;
const Color CLEAR = {0, 0, 0, 0};

using Mesh = PlainMesh;

// A region of an atlas picture: u0 .. u1 across, v0 .. v1 up.
struct Region {
    float u0, v0, u1, v1;
};

void quad(Mesh *m, const float a[3], const float b[3], const float c[3], const float d[3],
          const float n[3], Region r)
{
    int base = (int)m->vertices.size();
    const float *corners[4] = {a, b, c, d};
    const float uvs[4][2] = {{r.u0, r.v0}, {r.u1, r.v0}, {r.u1, r.v1}, {r.u0, r.v1}};
    for (int i = 0; i < 4; i++)
        m->vertices.push_back({{corners[i][0], corners[i][1], corners[i][2]},
                               {n[0], n[1], n[2]}, {uvs[i][0], uvs[i][1]}});
    for (int t : {0, 1, 2, 0, 2, 3})
        m->triangles.push_back(base + t);
}

// A box whose every face shows the whole region.
void box(Mesh *m, float x0, float y0, float z0, float x1, float y1, float z1, Region r,
         bool bottom = false)
{
    const float p[8][3] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0},
                           {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}};
    const float nx[3] = {1, 0, 0}, mx[3] = {-1, 0, 0}, ny[3] = {0, 1, 0}, my[3] = {0, -1, 0};
    const float nz[3] = {0, 0, 1}, mz[3] = {0, 0, -1};
    quad(m, p[4], p[5], p[6], p[7], nz, r);
    quad(m, p[1], p[0], p[3], p[2], mz, r);
    quad(m, p[5], p[1], p[2], p[6], nx, r);
    quad(m, p[0], p[4], p[7], p[3], mx, r);
    quad(m, p[7], p[6], p[2], p[3], ny, r);
    if (bottom)
        quad(m, p[0], p[1], p[5], p[4], my, r);
}

// A picture facing +z from (x0, y0) to (x1, y1) at depth z, and its back facing -z.
void panel(Mesh *m, float x0, float y0, float x1, float y1, float z, Region r, bool both)
{
    const float a[3] = {x0, y0, z}, b[3] = {x1, y0, z}, c[3] = {x1, y1, z}, d[3] = {x0, y1, z};
    const float nz[3] = {0, 0, 1}, mz[3] = {0, 0, -1};
    quad(m, a, b, c, d, nz, r);
    if (both)
        quad(m, b, a, d, c, mz, Region{r.u1, r.v0, r.u0, r.v1});
}

void write_model(const char *name, const std::vector<Mesh> &meshes)
{
    plain_model_write(name, meshes);
}

// ---- Stands: six tiers of seats under a roof, 60 ft long ----

const Region CONCRETE = {0, 0.25f, 6, 0.5f}, ROOF = {0, 0, 1, 0.25f};
const float STAND_HALF = 30, TIER_DEPTH = 2.6f, TIER_RISE = 1.7f;
const int TIERS = 6;

void stand_models()
{
    Mesh frame = {6, {0.06f, 0.06f, 0.06f}, {}, {}};
    Mesh roof = {-1, {0.28f, 0.3f, 0.34f}, {}, {}};
    for (int i = 0; i < TIERS; i++) {
        float z1 = -i * TIER_DEPTH, z0 = z1 - TIER_DEPTH, top = (i + 1) * TIER_RISE;
        box(&frame, -STAND_HALF, 0, z0, STAND_HALF, top, z1, CONCRETE);
        // The seated crowd of this tier, a row of people above its step.
        Region people = i % 2 ? Region{0, 0.5f, 8, 0.75f} : Region{0, 0.75f, 8, 1};
        panel(&frame, -STAND_HALF, top, STAND_HALF, top + 2.4f, z1 - 1.0f, people, false);
    }
    float back = -TIERS * TIER_DEPTH, high = TIERS * TIER_RISE;
    box(&frame, -STAND_HALF, 0, back - 0.6f, STAND_HALF, high + 8, back, CONCRETE);
    for (float x : {-STAND_HALF, -STAND_HALF / 3, STAND_HALF / 3, STAND_HALF})   // roof posts
        box(&frame, x - 0.3f, high, back + 0.5f, x + 0.3f, high + 8, back + 1.1f, ROOF);
    const float r0[3] = {-STAND_HALF - 1, high + 8, back - 0.6f};
    const float r1[3] = {STAND_HALF + 1, high + 8, back - 0.6f};
    const float r2[3] = {STAND_HALF + 1, high + 6.5f, 3};
    const float r3[3] = {-STAND_HALF - 1, high + 6.5f, 3};
    const float up[3] = {0, 0.99f, 0.1f}, down[3] = {0, -0.99f, -0.1f};
    quad(&frame, r3, r2, r1, r0, up, Region{0, 0, 6, 0.25f});
    quad(&frame, r0, r1, r2, r3, down, Region{0, 0, 6, 0.25f});
    // The steel roof shines: a reflection layer just above it.
    const float s0[3] = {r0[0], r0[1] + 0.05f, r0[2]}, s1[3] = {r1[0], r1[1] + 0.05f, r1[2]};
    const float s2[3] = {r2[0], r2[1] + 0.05f, r2[2]}, s3[3] = {r3[0], r3[1] + 0.05f, r3[2]};
    quad(&roof, s3, s2, s1, s0, up, Region{0, 0, 6, 0.25f});
    write_model(STAND_MODEL, {frame, roof});

    // Far away: the crowd as one slope under a flat roof.
    Mesh far = {4, {0.05f, 0.05f, 0.05f}, {}, {}};
    const float a[3] = {-STAND_HALF, TIER_RISE, 0}, b[3] = {STAND_HALF, TIER_RISE, 0};
    const float c[3] = {STAND_HALF, high + 2, back}, d[3] = {-STAND_HALF, high + 2, back};
    const float slope[3] = {0, 0.84f, 0.54f};
    quad(&far, a, b, c, d, slope, Region{0, 0.5f, 8, 1});
    box(&far, -STAND_HALF, 0, back - 0.6f, STAND_HALF, high + 8, back, CONCRETE);
    box(&far, -STAND_HALF, 0, -0.2f, STAND_HALF, TIER_RISE, 0, CONCRETE);
    quad(&far, r3, r2, r1, r0, up, Region{0, 0, 6, 0.25f});
    write_model(VENUE_LODS[0], {far});
}

// ---- Light towers: a steel mast with a frame of twelve lamps facing +z ----

const Region STEEL = {0, 0, 0.5f, 1}, LAMP = {0.5f, 0, 1, 1};

void tower_models()
{
    Mesh steel = {20, {0.5f, 0.5f, 0.55f}, {}, {}};
    Mesh lamps = {-2, {1, 1, 1}, {}, {}};
    Mesh shine = {-1, {0.35f, 0.36f, 0.4f}, {}, {}};
    float top = TOWER_LAMP_Y - 3.5f;
    box(&steel, -0.9f, 0, -0.9f, 0.9f, top, 0.9f, Region{0, 0, 0.5f, 8});
    box(&steel, -7.5f, top, -1.4f, 7.5f, top + 7, -0.2f, STEEL);
    box(&shine, -0.95f, 0, -0.95f, 0.95f, top, 0.95f, Region{0, 0, 0.5f, 8});
    for (int row = 0; row < 3; row++)
        for (int col = 0; col < 4; col++) {
            float x0 = -7 + col * 3.5f, y0 = top + 0.3f + row * 2.2f;
            panel(&lamps, x0 + 0.15f, y0, x0 + 3.35f, y0 + 1.9f, -0.1f, LAMP, false);
        }
    write_model(TOWER_MODEL, {steel, lamps, shine});

    Mesh far_steel = {20, {0.4f, 0.4f, 0.45f}, {}, {}};
    Mesh far_lamps = {-2, {1, 1, 1}, {}, {}};
    box(&far_steel, -0.9f, 0, -0.9f, 0.9f, top, 0.9f, Region{0, 0, 0.5f, 8});
    box(&far_steel, -7.5f, top, -1.4f, 7.5f, top + 7, -0.2f, STEEL);
    panel(&far_lamps, -7, top + 0.3f, 7, top + 6.7f, -0.1f, LAMP, false);
    write_model(VENUE_LODS[1], {far_steel, far_lamps});
}

// ---- Banners on posts: a 12 x 3 ft cloth between two posts, seen from both sides ----

const Region BANNER = {0, 0.25f, 1, 1}, POST = {0, 0, 1, 0.25f};

void bannerpost_models()
{
    Mesh m = {6, {0.08f, 0.08f, 0.08f}, {}, {}};
    for (float x : {-6.2f, 6.2f})
        box(&m, x - 0.15f, 0, -0.15f, x + 0.15f, 5.2f, 0.15f, POST);
    panel(&m, -6.05f, 1.8f, 6.05f, 4.8f, 0, BANNER, true);
    write_model(BANNERPOST_MODEL, {m});
    Mesh far = {6, {0.08f, 0.08f, 0.08f}, {}, {}};
    panel(&far, -6.3f, 0, 6.3f, 4.8f, 0, Region{0, 0, 1, 1}, true);
    write_model(VENUE_LODS[2], {far});
}

// ---- Far versions of the track's own statues ----

void simple_lods()
{
    Mesh hay = {8, {0.04f, 0.04f, 0.03f}, {}, {}};
    box(&hay, -2.0f, 0, -0.9f, 2.0f, 1.5f, 0.9f, Region{0, 0, 2, 1});
    write_model(VENUE_LODS[3], {hay});
    Mesh tuff = {24, {0.3f, 0.3f, 0.3f}, {}, {}};
    box(&tuff, -2.5f, 0, -1.0f, 2.5f, 1.8f, 1.0f, Region{0, 0, 2, 0.72f});
    write_model(VENUE_LODS[4], {tuff});
    Mesh tyres = {4, {0.05f, 0.05f, 0.05f}, {}, {}};
    box(&tyres, -1.2f, 0, -1.2f, 1.2f, 2.2f, 1.2f, Region{0, 0, 1, 1});
    write_model(VENUE_LODS[5], {tyres});
    Mesh gate = {16, {0.5f, 0.5f, 0.5f}, {}, {}};
    box(&gate, -1.62f, 0, -0.08f, 1.62f, 2.0f, 0.6f, Region{0, 0, 1, 1});
    write_model(VENUE_LODS[6], {gate});
}

// ---- Pictures ----

Color shirt_color(NoiseRandom *rnd)
{
    static const Color SHIRTS[] = {rgb(200, 40, 40),  rgb(240, 240, 235), rgb(30, 70, 160),
                                   rgb(250, 200, 30), rgb(40, 120, 60),  rgb(30, 30, 34),
                                   rgb(240, 120, 30), rgb(120, 60, 140), rgb(90, 160, 210)};
    return SHIRTS[noise_next(rnd) % (sizeof SHIRTS / sizeof SHIRTS[0])];
}

Color skin_color(NoiseRandom *rnd)
{
    static const Color SKINS[] = {rgb(236, 192, 160), rgb(210, 160, 120), rgb(160, 110, 80),
                                  rgb(110, 74, 52)};
    return SKINS[noise_next(rnd) % 4];
}

// The stand atlas: seated crowd (top half, repeating across), concrete, roof steel.
Picture stand_picture()
{
    Picture p = picture_make(512, 512, 4, rgb(150, 150, 146));
    NoiseRandom rnd;
    noise_seed(&rnd, 4100);
    for (int y = 256; y < 512; y++)       // concrete with stains
        for (int x = 0; x < 512; x++) {
            float n = 0.5f + 0.5f * noise_tiled_fbm(x / 32.0f, y / 32.0f, 16, 4, 4101);
            picture_set(&p, x, y, y < 384 ? shade(rgb(158, 156, 150), 0.8f + 0.3f * n)
                                          : shade(rgb(120, 128, 136), 0.85f + 0.2f * n));
        }
    for (int y = 384; y < 512; y += 16)   // roof sheets
        picture_rect(&p, 0, y, 512, y + 2, rgb(90, 96, 104));
    picture_rect(&p, 0, 0, 512, 256, CLEAR);
    for (int row = 0; row < 2; row++)     // two rows of seated people, each 128 high
        for (int i = 0; i < 26; i++) {
            float x = 10 + i * 19.5f + noise_range(&rnd, -3, 3), base = 128.0f * row + 127;
            Color shirt = shirt_color(&rnd), skin = skin_color(&rnd);
            float h = noise_range(&rnd, 0.85f, 1.1f);
            picture_rect(&p, int(x - 8), int(base - 70 * h), int(x + 8), int(base), shirt);
            picture_disc(&p, x, base - 82 * h, 8.5f, skin, false);
            picture_disc(&p, x, base - 87 * h, 8, noise_uniform(&rnd) < 0.5f ? rgb(50, 36, 26) : shirt, false);
            picture_disc(&p, x, base - 80 * h, 7, skin, false);
            if (noise_uniform(&rnd) < 0.3f)   // arms up: cheering
                picture_line(&p, x + 7, base - 62 * h, x + 13, base - 102 * h, 4, shirt, false);
        }
    return p;
}

Picture tower_picture()
{
    Picture p = picture_make(128, 128, 3, rgb(0, 0, 0));
    for (int y = 0; y < 128; y++)
        for (int x = 0; x < 64; x++) {   // galvanised lattice
            bool strut = (x + y) % 16 < 2 || (x - y + 256) % 16 < 2 || x % 32 < 3;
            picture_set(&p, x, y, strut ? rgb(190, 194, 200) : rgb(96, 100, 108));
        }
    for (int y = 0; y < 128; y++)
        for (int x = 64; x < 128; x++) {  // a lamp: white glass in a dark rim
            float dx = (x - 96) / 32.0f, dy = (y - 64) / 64.0f;
            float d = std::max(fabsf(dx), fabsf(dy));
            picture_set(&p, x, y, d < 0.86f ? rgb(255, 255, 255) : rgb(60, 60, 64));
        }
    return p;
}

Picture bannerpost_picture(int kind)
{
    Picture p = picture_make(256, 128, 3, rgb(236, 236, 230));
    static const Color INK[3] = {rgb(200, 36, 28), rgb(24, 80, 180), rgb(30, 130, 50)};
    static const char *const TEXT[3] = {"RUTMOOR MX", "FULL GAS", "KEEP LEFT"};
    Color ink = INK[kind % 3];
    picture_rect(&p, 0, 0, 256, 12, ink);
    picture_rect(&p, 0, 84, 256, 96, ink);
    int scale = picture_text_width(TEXT[kind % 3], 5) <= 240 ? 5 : 4;   // the cloth's width
    int w = picture_text_width(TEXT[kind % 3], scale);
    picture_text(&p, 128 - w / 2, 48 - 7 * scale / 2, TEXT[kind % 3], scale,
                 kind == 1 ? rgb(200, 30, 30) : rgb(25, 25, 25));
    for (int y = 96; y < 128; y++)   // post paint
        for (int x = 0; x < 256; x++)
            picture_set(&p, x, y, ((x / 16) % 2) ? rgb(230, 230, 225) : ink);
    return p;
}

// A standing spectator, 32 x 64, foot on the bottom row.
Picture spectator_picture(int kind)
{
    Picture p = picture_make(32, 64, 4, CLEAR);
    NoiseRandom rnd;
    noise_seed(&rnd, 4200 + kind);
    Color shirt = shirt_color(&rnd), skin = skin_color(&rnd);
    Color legs = kind % 2 ? rgb(40, 48, 70) : rgb(80, 70, 56);
    picture_line(&p, 13, 63, 14, 40, 4, legs, false);
    picture_line(&p, 19, 63, 18, 40, 4, legs, false);
    picture_rect(&p, 10, 20, 22, 42, shirt);
    picture_disc(&p, 16, 14, 5, skin, false);
    if (kind >= 2) {   // arms up
        picture_line(&p, 11, 22, 6, 6, 3, shirt, false);
        picture_line(&p, 21, 22, 26, 6, 3, shirt, false);
    } else {
        picture_line(&p, 11, 22, 9, 40, 3, shirt, false);
        picture_line(&p, 21, 22, 23, 40, 3, shirt, false);
    }
    if (kind == 1)
        picture_disc(&p, 16, 11, 5, rgb(30, 30, 30), false);   // cap
    return p;
}

// The flag marshal in his vest, the flag at angle a (radians from straight up, to his left).
Picture wave_frame(float a)
{
    Picture p = picture_make(64, 128, 4, CLEAR);
    Color skin = rgb(220, 180, 150), vest = rgb(250, 120, 20), legs = rgb(40, 44, 60);
    Color flag = rgb(250, 220, 20);
    picture_line(&p, 28, 126, 29, 88, 7, legs, false);
    picture_line(&p, 36, 126, 35, 88, 7, legs, false);
    picture_rect(&p, 22, 48, 42, 90, vest);
    picture_rect(&p, 22, 66, 42, 70, rgb(230, 230, 230));
    picture_disc(&p, 32, 38, 8, skin, false);
    picture_disc(&p, 32, 33, 8, rgb(40, 40, 40), false);
    picture_disc(&p, 32, 40, 6.5f, skin, false);
    picture_line(&p, 24, 52, 18, 84, 5, vest, false);
    float hx = 40 + 14 * sinf(a), hy = 50 - 26 * cosf(a);   // hand
    picture_line(&p, 40, 52, hx, hy, 5, vest, false);
    float tx = hx + 20 * sinf(a), ty = hy - 20 * cosf(a);   // top of the stick
    picture_line(&p, hx, hy, tx, ty, 2, rgb(90, 70, 50), false);
    for (int i = 0; i < 12; i++)   // the cloth streams away from the swing
        for (int k = 0; k < 14; k++) {
            float f = k / 14.0f;
            float x = tx + (hx - tx) * f * 0.7f - cosf(a) * i - 0.6f * sinf(i * 0.7f + a * 3);
            float y = ty + (hy - ty) * f * 0.7f - sinf(a) * i;
            picture_blend(&p, int(x), int(y), flag, false);   // the swing may leave the picture
        }
    return p;
}

// Tangent-space normal map of a height function h(x, y) on a w x h picture.
template <typename F>
Picture normal_map(int w, int h, float strength, F height)
{
    Picture p = picture_make(w, h, 3, rgb(128, 128, 255));
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            float dx = height((x + 1) % w, y) - height((x + w - 1) % w, y);
            float dy = height(x, (y + 1) % h) - height(x, (y + h - 1) % h);
            float nx = -dx * strength, ny = dy * strength, nz = 1;
            float len = sqrtf(nx * nx + ny * ny + nz * nz);
            picture_set(&p, x, y, rgb(128 + 127 * nx / len, 128 + 127 * ny / len, 128 + 127 * nz / len));
        }
    return p;
}

void maps_write()
{
    // Tuff blocks: moulded ribs every 32 texels and a grainy plastic; shiny but for the seams.
    auto tuff_h = [](int x, int y) {
        return (y % 32 < 3 ? 1.0f : 0.0f) + (x % 64 < 2 ? -1.0f : 0.0f) +
               0.15f * noise_tiled_fbm(x / 8.0f, y / 8.0f, 16, 2, 4300);
    };
    picture_save_png(normal_map(128, 128, 2.0f, tuff_h), VENUE_MAPS[0]);
    Picture spec = picture_make(128, 128, 3, rgb(170, 170, 170));
    for (int y = 0; y < 128; y++)
        for (int x = 0; x < 128; x++)
            if (x % 64 < 2)
                picture_set(&spec, x, y, rgb(20, 20, 20));
    picture_save_png(spec, VENUE_MAPS[1]);
    // The start gate: pressed steel with bolt heads; the paint of the stripe is matt.
    auto gate_h = [](int x, int y) {
        float bx = float(x % 16) - 8, by = float(y % 16) - 8;
        return (bx * bx + by * by < 5 ? 1.0f : 0.0f) + (y % 32 == 0 ? -0.5f : 0.0f);
    };
    picture_save_png(normal_map(64, 64, 1.5f, gate_h), VENUE_MAPS[2]);
    Picture gate_spec = picture_make(64, 64, 3, rgb(220, 220, 220));
    picture_rect(&gate_spec, 0, 8, 64, 20, rgb(60, 60, 60));
    picture_save_png(gate_spec, VENUE_MAPS[3]);
    // The tower's lattice stands out; its steel shines, the lamps do not need to.
    auto tower_h = [](int x, int y) {
        return x < 64 && ((x + y) % 16 < 2 || (x - y + 256) % 16 < 2 || x % 32 < 3) ? 1.0f : 0.0f;
    };
    picture_save_png(normal_map(128, 128, 1.0f, tower_h), VENUE_MAPS[4]);
    Picture tower_spec = picture_make(128, 128, 3, rgb(200, 200, 200));
    picture_rect(&tower_spec, 64, 0, 128, 128, rgb(0, 0, 0));
    picture_save_png(tower_spec, VENUE_MAPS[5]);
}

void wave_write()
{
    const float angles[4] = {-0.9f, -0.3f, 0.3f, 0.9f};
    std::string seq = "ANIM1\n6 4 10 1\n0 1 2 3 2 1\n";
    for (int i = 0; i < 4; i++) {
        std::string name = gen_format("@objects/flagger_wave_%d.png", i);
        picture_save_png(wave_frame(angles[i]), name.c_str());
        seq += "PNG\n" + name + "\n";
    }
    gen_write_text(FLAGGER_WAVE_SEQ + 1, seq);
}

// ---- Placement ----

void beside(const Course &c, float s, float lateral, float *x, float *z)
{
    CoursePoint p = course_at(c, s);
    *x = p.x - p.dir_z * lateral;
    *z = p.z + p.dir_x * lateral;
}

float world_size(const Land &land) { return (land.size - 1) * land.spacing; }

bool inside(const Land &land, float x, float z, float margin)
{
    float size = world_size(land);
    return x > margin && z > margin && x < size - margin && z < size - margin;
}

// The statue angle that turns a model's +z towards (dx, dz), standing upright (angles of
// -2 pi or less keep the model vertical whatever the ground).
float facing_angle(float dx, float dz) { return atan2f(dx, dz) - 4 * PI; }

void add_statue(ObjectPlan *plan, float x, float z, float angle, const char *model,
                const char *texture)
{
    plan->statues.push_back({x, z, 0, angle, model, texture, nullptr});
}

// Grandstands along the start straight, on the side away from the course's centre, and a
// line of banners on posts opposite them; spectators along the fences at the jumps.
void plan_outdoor(const Course &c, const Land &land, ObjectPlan *plan)
{
    NoiseRandom rnd;
    noise_seed(&rnd, c.seed + 4400);
    float mid_x = 0.5f * world_size(land), mid_z = mid_x;
    CoursePoint g = course_at(c, c.gate_s + 120);
    float side = ((g.x - mid_x) * -g.dir_z + (g.z - mid_z) * g.dir_x) > 0 ? 1.0f : -1.0f;
    for (int k = 0; k < 3; k++) {
        float s = c.gate_s + 70 + k * 70.0f;
        CoursePoint p = course_at(c, s);
        float x, z;
        beside(c, s, side * (0.5f * p.width + 48), &x, &z);
        if (!inside(land, x, z, 40) || land_edge_distance(land, c, x, z) < 30)
            continue;
        float tx, tz;
        beside(c, s, 0, &tx, &tz);
        add_statue(plan, x, z, facing_angle(tx - x, tz - z), STAND_MODEL, STAND_TEXTURE);
    }
    for (int k = 0; k < 6; k++) {
        float s = c.gate_s + 40 + k * 45.0f;
        CoursePoint p = course_at(c, s);
        float x, z;
        beside(c, s, -side * (0.5f * p.width + 9), &x, &z);
        if (!inside(land, x, z, 8) || land_edge_distance(land, c, x, z) < 6)
            continue;
        float tx, tz;
        beside(c, s, 0, &tx, &tz);
        add_statue(plan, x, z, facing_angle(tx - x, tz - z), BANNERPOST_MODEL,
                   BANNERPOST_TEXTURES[k % 3]);
    }
    for (const CourseFeature &f : c.features) {
        int crowd = 4 + int(noise_next(&rnd) % 5);
        for (int i = 0; i < crowd; i++) {
            float s = f.s0 + noise_range(&rnd, -10, 40);
            CoursePoint p = course_at(c, s);
            if (p.width > 40)
                continue;
            float x, z;
            beside(c, s, -(0.5f * p.width + noise_range(&rnd, 15, 19)), &x, &z);
            if (!inside(land, x, z, 4) || land_edge_distance(land, c, x, z) < 12)
                continue;
            float h = noise_range(&rnd, 5.2f, 6.2f);
            plan->boards.push_back({x, z, 0.5f * h, h * 0.5f, h,
                                    SPECTATOR_PICTURES[noise_next(&rnd) % 4]});
        }
    }
}

// The stadium: floodlight towers round the floor facing its middle (their lamps are the
// track's flares), and spectators on the terraces.
void plan_stadium(const Course &c, const Land &land, ObjectPlan *plan)
{
    float cx = 0.5f * (c.floor_x0 + c.floor_x1), cz = 0.5f * (c.floor_z0 + c.floor_z1);
    float size = world_size(land);
    const float spots[6][2] = {{8, 12},          {size - 8, 12},        {8, size - 12},
                               {size - 8, size - 12}, {8, 0.5f * size}, {size - 8, 0.5f * size}};
    for (const auto &spot : spots) {
        float x = spot[0], z = spot[1];
        float dx = cx - x, dz = cz - z, len = sqrtf(dx * dx + dz * dz);
        add_statue(plan, x, z, facing_angle(dx, dz), TOWER_MODEL, TOWER_TEXTURE);
        // The tower's right is (fz, 0, -fx) for a front (+z) facing (fx, fz).
        float fx = dx / len, fz = dz / len, out = TOWER_FLARE_OUT - 0.1f;
        float ground = land_height(land, x, z);
        plan->lamps.push_back({x + fz * TOWER_LAMP_X + fx * out, ground + TOWER_LAMP_Y,
                               z - fx * TOWER_LAMP_X + fz * out});
    }
    NoiseRandom rnd;
    noise_seed(&rnd, c.seed + 4500);
    for (int i = 0; i < 900; i++) {
        // A place on the terraces: outside the floor's wall, inside the world.
        float x = noise_range(&rnd, 2, size - 2), z = noise_range(&rnd, 2, size - 2);
        float ox = std::max({c.floor_x0 - x, x - c.floor_x1, 0.0f});
        float oz = std::max({c.floor_z0 - z, z - c.floor_z1, 0.0f});
        float d = sqrtf(ox * ox + oz * oz);
        if (d < 4 || d > 60)
            continue;
        float h = noise_range(&rnd, 5.0f, 6.0f);
        plan->boards.push_back({x, z, 0.5f * h, h * 0.5f, h,
                                SPECTATOR_PICTURES[noise_next(&rnd) % 4]});
    }
}

}   // namespace

void venue_write_assets()
{
    stand_models();
    tower_models();
    bannerpost_models();
    simple_lods();
    picture_save_png(stand_picture(), STAND_TEXTURE);
    picture_save_png(tower_picture(), TOWER_TEXTURE);
    for (int k = 0; k < 3; k++)
        picture_save_png(bannerpost_picture(k), BANNERPOST_TEXTURES[k]);
    for (int k = 0; k < 4; k++)
        picture_save_png(spectator_picture(k), SPECTATOR_PICTURES[k]);
    maps_write();
    wave_write();
}

void venue_plan(const Course &course, const Land &land, ObjectPlan *plan)
{
    if (course.kind == COURSE_STADIUM)
        plan_stadium(course, land, plan);
    else
        plan_outdoor(course, land, plan);
}
