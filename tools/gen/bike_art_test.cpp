// The shipped bike and rider models, read back through the game's model reader: wheels
// reach the physics' tyres, the rider's bind pose has the hands round the grip points and
// the boots' soles at the peg points, every vertex hangs on the bones of its limb, and a
// small software renderer shows a bike with its rider at rest from the side; the simplest
// versions of the parts and wheels are closed. With
// RUTMOOR_MODEL_SHOTS set to a directory the pictures are written there as PNG files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/console.h"
#include "files/data.h"
#include "render/image.h"
#include "render/model.h"
#include "render/png_write.h"
#include "testsupport/testsupport.h"

namespace {

struct P3 {
    float x, y, z;
};
P3 add(P3 a, P3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
P3 sub(P3 a, P3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
P3 mul(P3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float dotp(P3 a, P3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
P3 crossp(P3 a, P3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float len(P3 a) { return sqrtf(dotp(a, a)); }
P3 unit(P3 a) { return mul(a, 1 / std::max(len(a), 1e-9f)); }

std::string archive_dir()
{
    std::string path = RUTMOOR_GEN_ARCHIVE;
    return path.substr(0, path.rfind('/'));
}

struct ShippedData {
    TempDir home;
    ScopedEnv qz{"QZ_HOME", archive_dir().c_str()};
    ScopedEnv xdg{"XDG_DATA_HOME", home.path.c_str()};
    ShippedData() { data_reset(); }
    ~ShippedData()
    {
        models_clear();
        data_reset();
    }
};

// Rest positions of the bodies (identity rotations) and the rider's skeleton, as the bike
// table has them.
const P3 FRAME = {0, 1.98f, 3.6f}, FORK_UPPER = {0, 2.9f, 2.16f}, FORK_LOWER = {0, 1.77f, 1.59f};
const P3 SWINGARM = {0, 1.34f, 4.99f}, FRONT_WHEEL = {0, 1.09f, 1.11f}, REAR_WHEEL = {0, 1.04f, 6.0f};
const P3 TORSO = {0, 4.5f, 4.12f};
const P3 HEAD = {0, 0.808383f, -0.943369f};
const P3 SHOULDER[2] = {{-0.556f, 0.580375f, -0.654514f}, {0.556f, 0.580375f, -0.654514f}};
const P3 HIP[2] = {{-0.269f, -0.570887f, 0.670607f}, {0.269f, -0.570887f, 0.670607f}};
const P3 GRIP[2] = {{-1.097f, 1.145f, 0.753f}, {1.097f, 1.145f, 0.753f}};
const P3 PEG[2] = {{-0.6f, -0.557f, 0.584f}, {0.6f, -0.557f, 0.584f}};
const float UPPER_ARM = 0.9f, FOREARM = 1.15f, THIGH = 1.328f, SHIN = 1.701f;
const float CENTRES[27] = {-1.456f, 0.875f, 0.01f, 1.456f, 0.875f, 0.01f, -0.556f, 0.875f, 0.01f,
                           0.556f,  0.875f, 0.01f, -0.269f, -2.208f, 0.01f, 0.269f, -2.208f, 0.01f,
                           -0.269f, -0.88f, 0.01f, 0.269f, -0.88f, 0.01f, 0.0f, -0.88f, 0.01f};

// Two-segment reach (the game's own lives with the drawing; this one poses a bike at rest).
P3 reach(P3 a, P3 b, float l1, float l2, P3 hint)
{
    P3 u = unit(sub(b, a));
    float d = std::min(len(sub(b, a)), 0.95f * (l1 + l2));
    float x = (d * d + l1 * l1 - l2 * l2) / (2 * d), r = sqrtf(std::max(0.0f, l1 * l1 - x * x));
    P3 h = sub(hint, a);
    P3 p = unit(sub(h, mul(u, dotp(h, u))));
    return add(a, add(mul(u, x), mul(p, r)));
}

struct Bones {
    float t[27], r[81];
};

void set_bone(Bones *b, int i, P3 t, P3 x, P3 y, P3 z)
{
    b->t[3 * i] = t.x, b->t[3 * i + 1] = t.y, b->t[3 * i + 2] = t.z;
    const P3 cols[3] = {x, y, z};
    for (int c = 0; c < 3; c++) {
        b->r[9 * i + c] = cols[c].x;
        b->r[9 * i + 3 + c] = cols[c].y;
        b->r[9 * i + 6 + c] = cols[c].z;
    }
}

// The rider at rest: torso, grips and pegs from the skeleton, the bones from their table.
Bones rest_bones(P3 *knees = nullptr)
{
    Bones b = {};
    P3 s[2], h[2], g[2], e[2], f[2], k[2];
    for (int i = 0; i < 2; i++) {
        s[i] = add(TORSO, SHOULDER[i]);
        h[i] = add(TORSO, HIP[i]);
        g[i] = add(FORK_UPPER, GRIP[i]);
        f[i] = add(FRAME, PEG[i]);
    }
    P3 gl = sub(g[1], g[0]), hl = sub(h[1], h[0]);
    P3 sp = {0, SHOULDER[0].y - HIP[0].y, SHOULDER[0].z - HIP[0].z};
    e[0] = reach(s[0], g[0], UPPER_ARM, FOREARM,
                 sub(add(TORSO, {SHOULDER[0].x - 0.5f, SHOULDER[0].y - 1.0f, SHOULDER[0].z + 2}), gl));
    e[1] = reach(s[1], g[1], UPPER_ARM, FOREARM,
                 add(add(TORSO, {SHOULDER[1].x + 0.5f, SHOULDER[1].y - 0.9f, SHOULDER[1].z + 2}), gl));
    k[0] = reach(h[0], f[0], THIGH, SHIN, add(TORSO, {HIP[0].x - 0.5f, HIP[0].y, HIP[0].z - 2}));
    k[1] = reach(h[1], f[1], THIGH, SHIN, add(TORSO, {HIP[1].x + 0.5f, HIP[1].y, HIP[1].z - 2}));
    if (knees)
        knees[0] = k[0], knees[1] = k[1];
    P3 x = unit(sub(e[0], g[0])), y = unit(crossp(sub(g[0], g[1]), x));
    set_bone(&b, 0, e[0], x, y, unit(crossp(x, y)));
    x = unit(sub(g[1], e[1])), y = unit(crossp(gl, x));
    set_bone(&b, 1, e[1], x, y, unit(crossp(x, y)));
    P3 spu = unit(sp);
    x = unit(sub(s[0], e[0]));
    P3 z = unit(crossp(x, spu));
    set_bone(&b, 2, s[0], x, unit(crossp(z, x)), z);
    x = unit(sub(e[1], s[1])), z = unit(crossp(x, spu));
    set_bone(&b, 3, s[1], x, unit(crossp(z, x)), z);
    for (int i = 0; i < 2; i++) {
        P3 yy = unit(sub(k[i], f[i])), zz = unit(crossp(hl, yy));
        set_bone(&b, 4 + i, k[i], unit(crossp(yy, zz)), yy, zz);
        yy = unit(sub(h[i], k[i])), zz = unit(crossp(hl, yy));
        set_bone(&b, 6 + i, h[i], unit(crossp(yy, zz)), yy, zz);
    }
    P3 hm = add(TORSO, {0, HIP[0].y, HIP[0].z});
    set_bone(&b, 8, hm, {1, 0, 0}, spu, crossp({1, 0, 0}, spu));
    return b;
}

// ---- A small z-buffered renderer: perspective camera, one light, nearest texels. ----

struct Shot {
    int w, h;
    std::vector<uint8_t> rgb;
    std::vector<float> depth;
    P3 eye, fwd, right, up;
    float focal;
};

Shot shot_make(int w, int h, P3 eye, P3 target, float fov_deg)
{
    Shot s = {w, h, std::vector<uint8_t>(w * h * 3), std::vector<float>(w * h, 1e30f), eye, {}, {}, {}, 0};
    for (int i = 0; i < w * h; i++)   // sky above, ground colour below the horizon
        s.rgb[3 * i] = 170, s.rgb[3 * i + 1] = 190, s.rgb[3 * i + 2] = 210;
    s.fwd = unit(sub(target, eye));
    s.right = unit(crossp(s.fwd, {0, 1, 0}));
    s.up = crossp(s.right, s.fwd);
    s.focal = (h / 2.0f) / tanf(fov_deg * 3.14159265f / 360);
    return s;
}

bool project(const Shot &s, P3 p, float *sx, float *sy, float *z)
{
    P3 d = sub(p, s.eye);
    *z = dotp(d, s.fwd);
    if (*z < 0.05f)
        return false;
    *sx = s.w / 2.0f + dotp(d, s.right) / *z * s.focal;
    *sy = s.h / 2.0f - dotp(d, s.up) / *z * s.focal;
    return true;
}

struct Texture {
    const uint8_t *pixels;
    int w, h, comps;
    uint8_t flat[3];   // used when pixels is null
};

Texture texture_of(const char *name)
{
    const Image *image = image_get(name);
    if (!image)
        return {nullptr, 0, 0, 0, {200, 200, 200}};
    return {image->pixels, image->width, image->height, image->components, {0, 0, 0}};
}

// Which level of detail the shots draw: 0 the full models, 1 and 2 the simpler versions.
int shot_level = 0;

// Draws every lit mesh of a model placed at offset (identity rotation), or skinned.
void draw(Shot *s, const Model *model, P3 offset, const Texture &tex, const Bones *bones)
{
    const P3 light = unit({-0.5f, 1.0f, -0.4f});
    for (int k = 0; k < shot_level && model && model->next_lod; k++)
        model = model->next_lod;
    for (const Model *m = model; m; m = m->next_mesh) {
        if (m->material == -1)
            continue;
        const float *pos = m->positions, *nor = m->normals;
        if (bones && m->bone_weights) {
            model_skin(const_cast<Model *>(m), 9, CENTRES, bones->t, bones->r);
            pos = m->skinned_positions, nor = m->skinned_normals;
        }
        for (int t = 0; t < m->triangle_count; t++) {
            float sx[3], sy[3], sz[3], u[3], v[3], shade[3];
            bool ok = true;
            for (int k = 0; k < 3; k++) {
                int i = m->indices[3 * t + k];
                P3 p = add({pos[3 * i], pos[3 * i + 1], pos[3 * i + 2]}, offset);
                ok = ok && project(*s, p, &sx[k], &sy[k], &sz[k]);
                u[k] = m->uvs[2 * i], v[k] = m->uvs[2 * i + 1];
                P3 n = unit({nor[3 * i], nor[3 * i + 1], nor[3 * i + 2]});
                shade[k] = 0.4f + 0.6f * std::max(0.0f, dotp(n, light));
            }
            if (!ok)
                continue;
            // Counter-clockwise with y up faces the viewer, as in GL.
            float area = (sx[1] - sx[0]) * (sy[0] - sy[2]) - (sx[2] - sx[0]) * (sy[0] - sy[1]);
            if (area <= 0)
                continue;
            int x0 = std::max(0, (int)std::min({sx[0], sx[1], sx[2]}));
            int x1 = std::min(s->w - 1, (int)std::max({sx[0], sx[1], sx[2]}) + 1);
            int y0 = std::max(0, (int)std::min({sy[0], sy[1], sy[2]}));
            int y1 = std::min(s->h - 1, (int)std::max({sy[0], sy[1], sy[2]}) + 1);
            for (int y = y0; y <= y1; y++)
                for (int x = x0; x <= x1; x++) {
                    float px = x + 0.5f, py = y + 0.5f;
                    float w0 = ((sx[1] - px) * (py - sy[2]) - (sx[2] - px) * (py - sy[1])) / area;
                    float w1 = ((sx[2] - px) * (py - sy[0]) - (sx[0] - px) * (py - sy[2])) / area;
                    float w2 = 1 - w0 - w1;
                    if (w0 < 0 || w1 < 0 || w2 < 0)
                        continue;
                    float z = w0 * sz[0] + w1 * sz[1] + w2 * sz[2];
                    float &d = s->depth[y * s->w + x];
                    if (z >= d)
                        continue;
                    d = z;
                    float uu = w0 * u[0] + w1 * u[1] + w2 * u[2], vv = w0 * v[0] + w1 * v[1] + w2 * v[2];
                    float light_level = w0 * shade[0] + w1 * shade[1] + w2 * shade[2];
                    const uint8_t *c = tex.flat;
                    if (tex.pixels) {
                        int tx = std::clamp((int)(uu * tex.w), 0, tex.w - 1);
                        int ty = std::clamp((int)(vv * tex.h), 0, tex.h - 1);
                        c = tex.pixels + (ty * tex.w + tx) * tex.comps;
                    }
                    for (int k = 0; k < 3; k++)
                        s->rgb[3 * (y * s->w + x) + k] = (uint8_t)std::min(255.0f, c[k] * light_level);
                }
        }
    }
}

// Head rotation at rest: looking ahead and down (the head pose's result for a still bike).
void draw_head(Shot *s, const Model *head, const Texture &tex)
{
    Bones b = {};
    P3 y = {0, 0.86f, -0.51f}, z = {0, 0.51f, 0.86f};
    set_bone(&b, 0, add(TORSO, HEAD), {1, 0, 0}, y, z);
    // The head is unskinned: turn its vertices by hand through a copy of the mesh positions.
    for (const Model *m = head; m; m = m->next_mesh) {
        std::vector<float> saved(m->positions, m->positions + 3 * m->vertex_count);
        std::vector<float> saved_n(m->normals, m->normals + 3 * m->vertex_count);
        for (int i = 0; i < m->vertex_count; i++) {
            float *p = m->positions + 3 * i, *n = m->normals + 3 * i;
            P3 q = {p[0], p[1], p[2]}, nn = {n[0], n[1], n[2]};
            P3 r = add(add(mul(P3{1, 0, 0}, q.x), mul(y, q.y)), mul(z, q.z));
            P3 rn = add(add(mul(P3{1, 0, 0}, nn.x), mul(y, nn.y)), mul(z, nn.z));
            p[0] = r.x, p[1] = r.y, p[2] = r.z, n[0] = rn.x, n[1] = rn.y, n[2] = rn.z;
        }
        Model single = *m;
        single.next_mesh = nullptr;
        draw(s, &single, add(TORSO, HEAD), tex, nullptr);
        memcpy(m->positions, saved.data(), saved.size() * sizeof(float));
        memcpy(m->normals, saved_n.data(), saved_n.size() * sizeof(float));
    }
}

// A plate picture: the background with a block of the number colour in the middle.
std::vector<uint8_t> plate_pixels(const Image *bike)
{
    float bg[3] = {1, 1, 1}, fg[3] = {0, 0, 0};
    if (bike && bike->info) {
        const char *b = strstr(bike->info, "[numberbackground:");
        const char *f = strstr(bike->info, "[numberforeground:");
        if (b)
            sscanf(b + 18, "%f,%f,%f", &bg[0], &bg[1], &bg[2]);
        if (f)
            sscanf(f + 18, "%f,%f,%f", &fg[0], &fg[1], &fg[2]);
    }
    std::vector<uint8_t> p(64 * 64 * 3);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            // A "7": the top bar and the diagonal, so a mirrored plate shows.
            bool ink = (y > 14 && y < 22 && x > 16 && x < 48) ||
                       (y >= 22 && y < 50 && fabsf(x - (47 - (y - 22) * 0.6f)) < 4);
            for (int k = 0; k < 3; k++)
                p[3 * (y * 64 + x) + k] = (uint8_t)(255 * (ink ? fg[k] : bg[k]));
        }
    return p;
}

void draw_bike(Shot *s, const std::string &base, const char *bike_texture = nullptr,
               const std::string &tag = "", bool first_person = false)
{
    std::string picture = bike_texture ? bike_texture : "@" + base + ".png";
    Texture bike = texture_of(picture.c_str()), wheels = texture_of("@wheels.png");
    std::vector<uint8_t> plate = plate_pixels(image_get(picture.c_str()));
    Texture plate_tex = {plate.data(), 64, 64, 3, {0, 0, 0}};
    const struct {
        const char *part;
        P3 at;
    } parts[] = {{"frame", FRAME}, {"fork_upper", FORK_UPPER}, {"fork_lower", FORK_LOWER},
                 {"swingarm", SWINGARM}};
    for (const auto &p : parts)
        draw(s, model_get(("@" + base + "_" + p.part + tag + ".jm").c_str()), p.at, bike, nullptr);
    draw(s, model_get(("@" + base + "_side_plates" + tag + ".jm").c_str()), FRAME, plate_tex, nullptr);
    draw(s, model_get(("@" + base + "_front_plate" + tag + ".jm").c_str()), FORK_UPPER, plate_tex,
         nullptr);
    draw(s, model_get("@front_wheel.jm"), FRONT_WHEEL, wheels, nullptr);
    draw(s, model_get("@rear_wheel.jm"), REAR_WHEEL, wheels, nullptr);
    Bones bones = rest_bones();
    draw(s, model_get(first_person ? "@rider_body_fp.jm" : "@rider_body.jm"), {0, 0, 0},
         texture_of("@rider_body.png"), &bones);
    if (first_person)
        return;
    draw(s, model_get("@rider_plate.jm"), {0, 0, 0}, plate_tex, &bones);
    draw_head(s, model_get("@rider_head.jm"), texture_of("@rider_head.png"));
}

void save_shot(const Shot &s, const char *name)
{
    const char *dir = getenv("RUTMOOR_MODEL_SHOTS");
    if (!dir || !*dir)
        return;
    std::string path = std::string(dir) + "/" + name;
    png_write(path.c_str(), s.w, s.h, 3, 8, s.rgb.data());
}

// Lowest and highest rows (world y) a model's vertices reach, placed at offset.
void extent(const Model *m, int axis, float *lo, float *hi)
{
    *lo = 1e9f, *hi = -1e9f;
    for (; m; m = m->next_mesh)
        for (int i = 0; i < m->vertex_count; i++) {
            *lo = std::min(*lo, m->positions[3 * i + axis]);
            *hi = std::max(*hi, m->positions[3 * i + axis]);
        }
}

}   // namespace

TEST(BikeArt, WheelsReachThePhysicsTyres)
{
    ShippedData data;
    const struct {
        const char *name;
        float outer, lod_slack;
    } wheels[] = {{"@front_wheel.jm", 1.1666667f, 0.02f}, {"@rear_wheel.jm", 1.0833333f, 0.02f}};
    for (const auto &w : wheels) {
        const Model *full = model_get(w.name);
        ASSERT_NE(full, nullptr) << w.name;
        int levels = 0;
        for (const Model *level = full; level; level = level->next_lod, levels++) {
            float lo, hi;
            extent(level, 1, &lo, &hi);
            float slack = level == full ? 0.004f : w.lod_slack;
            EXPECT_NEAR(hi, w.outer, slack) << w.name << " level " << levels;
            EXPECT_NEAR(-lo, w.outer, slack) << w.name << " level " << levels;
        }
        EXPECT_EQ(levels, 3) << w.name;
    }
}

TEST(BikeArt, RiderBindPoseHoldsGripsAndPegsOnItsBones)
{
    ShippedData data;
    for (const char *name : {"@rider_body.jm", "@rider_body_fp.jm"}) {
        const Model *body = model_get(name);
        ASSERT_NE(body, nullptr);
        for (const Model *level = body; level; level = level->next_lod) {
            ASSERT_EQ(level->bone_count, 9) << name;
            float fist_lo = 1e9f, fist_hi = -1e9f, sole = 1e9f, toe = 1e9f, heel = -1e9f;
            int blended = 0;
            for (const Model *m = level; m; m = m->next_mesh)
                for (int i = 0; i < m->vertex_count; i++) {
                    const float *p = m->positions + 3 * i;
                    const float *w = m->bone_weights + 4 * i;
                    const uint8_t *b = m->bone_indices + 4 * i;
                    float sum = w[0] + w[1] + w[2] + w[3];
                    ASSERT_NEAR(sum, 1, 1e-3f);
                    int used = (w[0] > 0) + (w[1] > 0) + (w[2] > 0) + (w[3] > 0);
                    blended += used > 1;
                    // Right hand beyond the wrist rides the right forearm alone; the boot's foot
                    // the right shin.
                    auto weight_of = [&](int bone) {
                        float total = 0;
                        for (int k = 0; k < 4; k++)
                            total += b[k] == bone ? w[k] : 0;
                        return total;
                    };
                    if (p[0] > 2.3f) {
                        EXPECT_NEAR(weight_of(1), 1, 1e-3f) << name << " hand vertex " << i;
                        fist_lo = std::min(fist_lo, p[0]), fist_hi = std::max(fist_hi, p[0]);
                    }
                    if (p[1] < -3.6f && p[0] > 0) {
                        EXPECT_NEAR(weight_of(5), 1, 1e-3f) << name << " foot vertex " << i;
                        sole = std::min(sole, p[1]);
                        toe = std::min(toe, p[2]), heel = std::max(heel, p[2]);
                    }
                    if (p[1] > -0.5f && p[1] < 0.4f && fabsf(p[0]) < 0.3f) {
                        EXPECT_NEAR(weight_of(8), 1, 1e-3f) << name << " torso vertex " << i;
                    }
                }
            // The fist closes round the grip point (at the simplest level the forearm runs
            // straight on into it: its end alone lies past the wrist), the sole rests on the
            // peg point with the toe ahead of it and the heel behind.
            if (level->next_lod)
                EXPECT_LT(fist_lo, 2.5f) << name;
            EXPECT_GT(fist_hi, 2.7f) << name;
            EXPECT_NEAR(sole, -3.909f, 0.03f) << name;
            EXPECT_LT(toe, -0.3f);
            EXPECT_GT(heel, 0.3f);
            EXPECT_GT(blended, 20) << name << ": joints bend smoothly";
        }
    }
}

TEST(BikeArt, FirstPersonBodyLeavesTheEyeClear)
{
    ShippedData data;
    const Model *fp = model_get("@rider_body_fp.jm");
    ASSERT_NE(fp, nullptr);
    for (const Model *m = fp; m; m = m->next_mesh)
        for (int i = 0; i < m->vertex_count; i++) {
            const float *p = m->positions + 3 * i;
            // Nothing of the torso or neck above the chest near the middle.
            EXPECT_FALSE(fabsf(p[0]) < 0.45f && p[1] > 0.5f) << i;
        }
}

// Triangles wound counter-clockwise seen from where their normals point: a flipped part
// would vanish under back-face culling or show its inside.
TEST(BikeArt, TrianglesFaceTheWayTheirNormalsPoint)
{
    ShippedData data;
    std::vector<std::string> names = {"@front_wheel.jm", "@rear_wheel.jm", "@rider_body.jm",
                                      "@rider_body_fp.jm", "@rider_head.jm", "@rider_plate.jm"};
    for (const char *base : {"yz125", "crf450v2013", "kx250", "rmz250v2010", "450sxf"})
        for (const char *part : {"frame", "fork_upper", "fork_lower", "swingarm", "side_plates",
                                 "front_plate"})
            names.push_back(std::string("@") + base + "_" + part + ".jm");
    for (const std::string &name : names) {
        const Model *model = model_get(name.c_str());
        ASSERT_NE(model, nullptr) << name;
        for (const Model *level = model; level; level = level->next_lod) {
            int agree = 0, total = 0;
            for (const Model *m = level; m; m = m->next_mesh)
                for (int t = 0; t < m->triangle_count; t++) {
                    const int *ix = m->indices + 3 * t;
                    P3 p[3], n = {0, 0, 0};
                    for (int k = 0; k < 3; k++) {
                        const float *q = m->positions + 3 * ix[k], *nn = m->normals + 3 * ix[k];
                        p[k] = {q[0], q[1], q[2]};
                        n = add(n, {nn[0], nn[1], nn[2]});
                    }
                    P3 face = crossp(sub(p[1], p[0]), sub(p[2], p[0]));
                    if (len(face) < 1e-7f || len(n) < 1e-3f)
                        continue;
                    total++;
                    agree += dotp(face, n) > 0;
                }
            EXPECT_GE(agree, total * 0.98) << name << " at size " << level->lod_size;
        }
    }
}

// The simplest versions of the bike's parts and wheels, drawn far away with their back faces
// culled, are closed: every edge is walked once each way (positions compared, so seams and
// caps with their own vertices count), except the rims of flat plates facing the sides,
// which are seen only from outside. An uncapped tube or fender would show a hole.
TEST(BikeArt, SimplestPartsAndWheelsAreClosed)
{
    ShippedData data;
    std::vector<std::string> names = {"@front_wheel.jm", "@rear_wheel.jm"};
    for (const char *base : {"yz125", "crf450v2013", "kx250", "rmz250v2010", "450sxf"})
        for (const char *part : {"frame", "fork_upper", "fork_lower", "swingarm"})
            names.push_back(std::string("@") + base + "_" + part + ".jm");
    struct Edge {
        int walks = 0;             // one way minus the other
        bool side_plate = true;    // only faces square to x use it
    };
    auto key = [](const float *p) {
        std::vector<long> k(3);
        for (int i = 0; i < 3; i++)
            k[i] = lroundf(p[i] * 2000);
        return k;
    };
    for (const std::string &name : names) {
        const Model *level = model_get(name.c_str());
        ASSERT_NE(level, nullptr) << name;
        while (level->next_lod)
            level = level->next_lod;
        std::map<std::pair<std::vector<long>, std::vector<long>>, Edge> edges;
        for (const Model *m = level; m; m = m->next_mesh)
            for (int t = 0; t < m->triangle_count; t++) {
                const int *ix = m->indices + 3 * t;
                const float *q[3];
                for (int k = 0; k < 3; k++)
                    q[k] = m->positions + 3 * ix[k];
                P3 p[3] = {{q[0][0], q[0][1], q[0][2]}, {q[1][0], q[1][1], q[1][2]},
                           {q[2][0], q[2][1], q[2][2]}};
                P3 face = unit(crossp(sub(p[1], p[0]), sub(p[2], p[0])));
                for (int k = 0; k < 3; k++) {
                    auto a = key(q[k]), b = key(q[(k + 1) % 3]);
                    if (a == b)
                        continue;
                    Edge &e = a < b ? edges[{a, b}] : edges[{b, a}];
                    e.walks += a < b ? 1 : -1;
                    e.side_plate = e.side_plate && fabsf(face.x) > 0.99f;
                }
            }
        int open = 0;
        for (const auto &e : edges)
            open += e.second.walks != 0 && !e.second.side_plate;
        EXPECT_EQ(open, 0) << name << " at size " << level->lod_size;
    }
}

TEST(BikeArt, SideViewStandsTheTyresOnTheGround)
{
    ShippedData data;
    for (const char *base : {"yz125", "crf450v2013", "kx250", "rmz250v2010", "450sxf"}) {
        Shot side = shot_make(960, 600, {-13, 3.2f, 3.6f}, {0, 2.3f, 3.6f}, 40);
        draw_bike(&side, base);
        save_shot(side, (std::string(base) + "_side.png").c_str());
        Shot front = shot_make(800, 600, {-6, 4.5f, -5}, {0, 2.5f, 3.2f}, 40);
        draw_bike(&front, base);
        save_shot(front, (std::string(base) + "_front.png").c_str());
        // The lowest drawn row is where the tyres' bottoms are.
        int lowest = 0;
        for (int y = 0; y < side.h; y++)
            for (int x = 0; x < side.w; x++)
                if (side.depth[y * side.w + x] < 1e29f)
                    lowest = std::max(lowest, y);
        float gx, gy, gz;
        ASSERT_TRUE(project(side, {0, 1.09f - 1.1666667f, 1.11f}, &gx, &gy, &gz));
        EXPECT_NEAR(lowest, gy, 3) << base;
        // Both hubs are drawn, not the sky through the wheels.
        for (P3 hub : {FRONT_WHEEL, REAR_WHEEL}) {
            ASSERT_TRUE(project(side, add(hub, {-0.2f, 0, 0}), &gx, &gy, &gz));
            EXPECT_LT(side.depth[(int)gy * side.w + (int)gx], 1e29f) << base;
        }
    }
    Shot works = shot_make(960, 600, {-13, 3.2f, 3.6f}, {0, 2.3f, 3.6f}, 40);
    draw_bike(&works, "yz125", "@yz125-works-blue.png", "-works");
    save_shot(works, "yz125_works_side.png");
    Shot rider = shot_make(800, 800, {-5.5f, 5.5f, 1.0f}, {0, 3.6f, 3.6f}, 45);
    draw_bike(&rider, "yz250f", "@yz250f_se.png");
    save_shot(rider, "rider_close.png");
    Shot back = shot_make(800, 800, {3.5f, 5.0f, 11.5f}, {0, 3.2f, 3.8f}, 40);
    draw_bike(&back, "kx450f");
    save_shot(back, "kx450f_back.png");
    // Through the rider's eyes: arms to the grips, nothing of the body in the way.
    P3 eye = add(TORSO, HEAD);
    Shot view = shot_make(960, 600, eye, add(eye, {0, -1.1f, -1}), 70);
    draw_bike(&view, "crf250v2010", nullptr, "", true);
    save_shot(view, "first_person.png");
    int near = 0;
    for (int i = 0; i < view.w * view.h; i++)
        near += view.depth[i] < 0.6f;
    EXPECT_EQ(near, 0) << "something of the first-person body stands before the eye";
    for (shot_level = 1; shot_level <= 2; shot_level++) {
        Shot far = shot_make(960, 600, {-13, 3.2f, 3.6f}, {0, 2.3f, 3.6f}, 40);
        draw_bike(&far, "rm125");
        save_shot(far, shot_level == 1 ? "rm125_side_lod4.png" : "rm125_side_lod6.png");
    }
    shot_level = 0;
}

// Every graphics base has a frame of its own: family, engine and plastics set it.
TEST(BikeArt, NoTwoBasesShareAFrame)
{
    ShippedData data;
    const char *bases[] = {"crf450v2013", "crf450", "cr250", "crf250v2010", "crf250", "cr125",
                           "kx450f", "kx250", "kx250fv2013", "kx250f", "kx125", "rmz450",
                           "rm250", "rmz250v2010", "rmz250", "rm125", "yz450f", "yz250",
                           "yz250fv2010", "yz250f", "yz125", "450sxfv2013", "350sxfv2013",
                           "450sxf", "350sxf", "250sx", "250sxfv2013", "250sxf", "125sx"};
    std::vector<std::vector<float>> shapes;
    for (const char *base : bases) {
        const Model *frame = model_get((std::string("@") + base + "_frame.jm").c_str());
        ASSERT_NE(frame, nullptr) << base;
        std::vector<float> all;
        for (const Model *m = frame; m; m = m->next_mesh)
            all.insert(all.end(), m->positions, m->positions + 3 * m->vertex_count);
        for (size_t k = 0; k < shapes.size(); k++)
            EXPECT_NE(all, shapes[k]) << base << " and " << bases[k];
        shapes.push_back(all);
    }
}
