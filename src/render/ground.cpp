// The ground's GL side: method choice, light-map chunks, composed ground textures in their
// caches (blocks and camera windows) and the mesh drawn with them.
#include "render/ground.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/console.h"
#include "platform/log.h"
#include "render/gl_caps.h"
#include "render/gl_state.h"
#include "render/ground_compose.h"
#include "render/ground_mesh.h"
#include "render/image.h"
#include "render/scene.h"
#include "render/shaders.h"
#include "render/texture.h"
#include "track/decals.h"
#include "track/terrain.h"

namespace {

// PASSES is the count of passes, sizing the per-pass arrays. Only PASS_COLOUR is composed without
// normal maps.
enum { PASS_COLOUR = 0, PASS_NORMAL, PASS_SPECULAR, PASSES };

// ground_update_textures raises the frame's budget to at least this when more than half the finest
// window is missing.
const double CUT_BUDGET_MS = 30.0;   // composing in the frame after a camera cut

// The single ground's setup lives in one global. release() empties it, and ground_setup fills it
// again.
struct GroundState {
    Terrain *terrain;              // the loaded ground, null before setup
    // ready() compares this pointer with the terrain's current one, so a reload of heights stops
    // drawing until the next setup.
    const float *heights;          // its heights at setup: another load makes it stale
    // 0 after release or a failed setup; ground_setup chooses 1 to 3.
    int method;                    // 1 TexSubImage, 2 CopyTexSubImage, 3 framebuffer object
    int dim;                       // texels per ground texture
    int normal_maps;               // colour, normal and specular textures per square
    int mipmaps;                   // MIPS_*: how composed textures get their smaller levels
    int texture_level = 1;         // finest window level drawn
    int mmx = 1;                   // fast software loops
    int vertex_arrays = 1;
    double budget_ms = 4.0;        // composing per frame
    int verbose;                   // above 0: the chunk and memory log lines
    unsigned fbo;
    // Indexed by texture key: window keys first, block keys from GROUND_BLOCK_KEY on. Keys finer
    // than texture_level stay 0.
    std::vector<unsigned> textures[PASSES];   // by texture key; 0 where unused
    std::vector<unsigned> chunks;  // light-map chunk textures, row-major
    int chunk_count;               // per side
    std::vector<unsigned> tile_textures[PASSES];   // per surface type
    // draw_tiles falls back to these when a surface has no texture for a pass.
    unsigned grey, flat, matt;     // 1 x 1 stand-ins: no tile picture, normal map, specular map
    std::vector<GroundPicture> tiles, decals;      // the software method's pictures
    std::vector<uint8_t> texels;   // software texels and chunk updates
    // Sized only for method 1: dim*dim*3/2 + 3 bytes, which holds every halved level of a dim x
    // dim picture.
    std::vector<uint8_t> mip_texels;   // the software texels' smaller levels, one after another
    GroundCache cache;
    GroundMesh mesh;
    GroundStats stats;
    // Reset by ground_setup, so the message shows once per setup.
    int window_small_logged;       // method 2 waits for a larger window: said once
    int finish_before_copy;        // a driver that copies stale pixels without a finish
    // Index 0 is window squares and index 1 is blocks, since kind is job.level ==
    // GROUND_BLOCK_LEVEL.
    double compose_cost[2];        // running mean of one composition, ms: window, block
};
GroundState g;

// A steady clock, so the budget arithmetic is not thrown off by wall-clock changes.
double now_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Created through the cache on unit 0, so the new texture stays recorded as bound there.
unsigned plain_texture(const uint8_t rgb[3]) {
    unsigned tid = 0;
    glGenTextures(1, &tid);
    gl_state_bind_texture(0, tid);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    return tid;
}

// How a ground texture gets its mipmap levels.
enum { MIPS_NONE = 0, MIPS_DRIVER, MIPS_UPLOADED };

// Clamping keeps linear filtering at a square's edge from blending in texels of the opposite edge.
unsigned ground_texture(int width, int height, const uint8_t *pixels, int mipmaps) {
    unsigned tid = 0;
    glGenTextures(1, &tid);
    gl_state_bind_texture(0, tid);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    // With MIPS_DRIVER, the driver rebuilds the smaller levels whenever level 0 changes.
    if (mipmaps == MIPS_DRIVER) glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP_SGIS, GL_TRUE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    // Levels the composer uploads itself: all of them exist from the start (pixels, when
    // given, is large enough for any level).
    for (int level = 1; mipmaps == MIPS_UPLOADED && (width > 1 || height > 1); level++) {
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGB, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    }
    return tid;
}

// Each name is forgotten before it is deleted so the cache keeps no deleted name. Zero entries
// (unused keys) are skipped.
void delete_textures(std::vector<unsigned> &list) {
    for (unsigned &tid : list)
        if (tid) {
            gl_state_forget_texture(tid);
            glDeleteTextures(1, &tid);
        }
    list.clear();
}

// Frees only what this module created. Tile textures come from texture_get and are only dropped
// from the lists here.
void release() {
    for (auto &list : g.textures) delete_textures(list);
    delete_textures(g.chunks);
    g.chunk_count = 0;
    for (unsigned *tid : {&g.grey, &g.flat, &g.matt})
        if (*tid) {
            gl_state_forget_texture(*tid);
            glDeleteTextures(1, tid);
            *tid = 0;
        }
    // The framebuffer is deleted only when the extension exists; otherwise its entry point is not
    // called.
    if (g.fbo && gl_caps()->has_fbo) gl_ext.DeleteFramebuffersEXT(1, &g.fbo);
    g.fbo = 0;
    for (auto &list : g.tile_textures) list.clear();
    g.tiles.clear();
    g.decals.clear();
    g.terrain = nullptr;
    g.heights = nullptr;
    g.method = 0;
}

// "name_norm.ext" beside "name.ext".
std::string variant(const char *name, const char *suffix) {
    std::string s = name;
    // "tiles/grass.png" gives "tiles/grass_norm.png". In "a.b/grass" the last dot comes before the
    // slash, so the suffix is appended: "a.b/grass_norm".
    size_t dot = s.rfind('.'), slash = s.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return s + suffix;
    return s.substr(0, dot) + suffix + s.substr(dot);
}

GroundPicture picture_of(const char *name, int rgb_only) {
    // A null pixels pointer with 3 components and 1 level stands for "no picture"; the software
    // composer gets this on any failure.
    GroundPicture p = {nullptr, 0, 0, 3, 1};
    if (!name) return p;
    // A leading '!' is stripped for image_get, but texture_pixels below gets the full name.
    const Image *image = image_get(name[0] == '!' ? name + 1 : name);
    if (!image || image->anim || !image->pixels) return p;
    if (rgb_only) {
        if (!texture_pixels(name, &p.pixels, &p.width, &p.height)) return GroundPicture{nullptr, 0, 0, 3, 1};
        int dropped = 0;
        while ((image->width >> dropped) > p.width) dropped++;
        p.levels = image->levels > 1 ? image->levels - dropped : 1;
        return p;
    }
    // Decals keep the image's own pixels, which must be 3 or 4 components (with alpha).
    if (image->components != 3 && image->components != 4) return p;
    return GroundPicture{image->pixels, image->width, image->height, image->components, image->levels};
}

// Fills the per-surface tile textures for every method. Only method 1 also gathers CPU pictures
// for tiles and decals; the others load decal textures now so that draw_decals finds them.
void load_pictures(Terrain *t) {
    for (auto &list : g.tile_textures) list.assign(t->surface_count, 0);
    for (int s = 0; s < t->surface_count; s++) {
        const char *name = t->surfaces[s].texture_name;
        if (!name) continue;
        g.tile_textures[PASS_COLOUR][s] = texture_get(name);
        if (g.normal_maps) {
            g.tile_textures[PASS_NORMAL][s] = texture_get(variant(name, "_norm").c_str());
            g.tile_textures[PASS_SPECULAR][s] = texture_get(variant(name, "_spec").c_str());
        }
        if (g.method == 1) {
            g.tiles.resize(t->surface_count);
            g.tiles[s] = picture_of(name, 1);
        }
    }
    // Methods 2 and 3 never fill tiles, so this gives them surface_count empty pictures; for
    // method 1 it changes nothing.
    g.tiles.resize(t->surface_count, GroundPicture{nullptr, 0, 0, 3, 1});
    // A decal array whose element size differs from Decal is treated as empty, here and in
    // draw_decals.
    int decals = t->decals.elem_size == sizeof(Decal) ? t->decals.count : 0;
    g.decals.assign(decals, GroundPicture{nullptr, 0, 0, 3, 1});
    for (int k = 0; k < decals; k++) {
        const Decal &d = ((const Decal *)t->decals.data)[k];
        if (g.method == 1) g.decals[k] = picture_of(d.texture, 0);
        else texture_get(d.texture);
    }
}

// Rewrites part of one light-map chunk. The rectangle is in texels relative to the chunk and is
// clipped to the chunk's extent. A rectangle that clips to nothing makes no upload, which
// ground_keep_current relies on for chunks a change does not touch.
void chunk_update(int ci, int cj, int u0, int v0, int u1, int v1) {
    const Terrain *t = g.terrain;
    int fx, sx, fz, sz;
    ground_chunk_extent(t->grid_size, ci, &fx, &sx);
    ground_chunk_extent(t->grid_size, cj, &fz, &sz);
    u0 = u0 < 0 ? 0 : u0, v0 = v0 < 0 ? 0 : v0;
    u1 = u1 > sx ? sx : u1, v1 = v1 > sz ? sz : v1;
    if (u0 >= u1 || v0 >= v1) return;
    // With normal maps the chunks hold ground normals for the normal pass; otherwise they hold
    // shading for draw_light.
    const uint8_t *map = g.normal_maps ? t->ground_normals : t->shading;
    // Filled tightly with row length u1 - u0, matching the sub-image upload under unpack alignment
    // 1.
    ground_chunk_fill(t, map, ci, cj, u0, v0, u1, v1, g.texels.data(), u1 - u0);
    gl_state_bind_texture(0, g.chunks[(size_t)cj * g.chunk_count + ci]);
    glTexSubImage2D(GL_TEXTURE_2D, 0, u0, v0, u1 - u0, v1 - v0, GL_RGB, GL_UNSIGNED_BYTE, g.texels.data());
}

// Chunks exist only for methods 2 and 3; g.chunk_count stays 0 for method 1.
void chunks_build() {
    const Terrain *t = g.terrain;
    g.chunk_count = ground_chunk_count(t->tile_bits);
    g.chunks.assign((size_t)g.chunk_count * g.chunk_count, 0);
    for (int cj = 0; cj < g.chunk_count; cj++)
        for (int ci = 0; ci < g.chunk_count; ci++) {
            int f, sx, sz;
            ground_chunk_extent(t->grid_size, ci, &f, &sx);
            ground_chunk_extent(t->grid_size, cj, &f, &sz);
            // Created empty without mipmaps, then filled whole by chunk_update at once.
            g.chunks[(size_t)cj * g.chunk_count + ci] = ground_texture(sx, sz, nullptr, 0);
            chunk_update(ci, cj, 0, 0, sx, sz);
        }
}

// The light-map chunk of a square and its texture coordinates at the square's corners.
unsigned chunk_for(int c0, int r0, int side, float st[4]) {
    const Terrain *t = g.terrain;
    int ci = ground_chunk_of(t->tile_bits, c0, side), cj = ground_chunk_of(t->tile_bits, r0, side);
    int fx, sx, fz, sz;
    ground_chunk_extent(t->grid_size, ci, &fx, &sx);
    ground_chunk_extent(t->grid_size, cj, &fz, &sz);
    // The 0.5 places each sample at a texel centre. With fx 0, sx 64, c0 16 and side 16, s runs
    // from 16.5/64 to 32.5/64.
    st[0] = (c0 - fx + 0.5f) / sx;
    st[1] = (r0 - fz + 0.5f) / sz;
    st[2] = (c0 + side - fx + 0.5f) / sx;
    st[3] = (r0 + side - fz + 0.5f) / sz;
    return g.chunks[(size_t)cj * g.chunk_count + ci];
}

// A square at level L covers 2^L x 2^L tiles of the row-major tilemap. Surfaces are drawn one
// after another, each bound once, with all its tiles in one quad batch; a surface with no tile in
// the square is never bound.
void draw_tiles(int level, int sx, int sy, int pass) {
    const Terrain *t = g.terrain;
    int k = 1 << level, side = 1 << t->tile_bits;
    int tx0 = sx * k, ty0 = sy * k;
    float ts = t->tile_size;
    for (int s = 0; s < t->surface_count; s++) {
        unsigned tid = g.tile_textures[pass][s];
        if (!tid) tid = pass == PASS_COLOUR ? g.grey : pass == PASS_NORMAL ? g.flat : g.matt;
        int bound = 0;
        for (int j = 0; j < k; j++)
            for (int i = 0; i < k; i++) {
                if (t->tilemap[(size_t)(ty0 + j) * side + tx0 + i] != s) continue;
                if (!bound) {
                    gl_state_bind_texture(0, tid);
                    glBegin(GL_QUADS);
                    bound = 1;
                }
                // World coordinates in x and z, matching the orthographic projection draw_pass
                // sets for the square.
                float x = (tx0 + i) * ts, z = (ty0 + j) * ts;
                glTexCoord2f(0, 0); glVertex2f(x, z);
                glTexCoord2f(1, 0); glVertex2f(x + ts, z);
                glTexCoord2f(1, 1); glVertex2f(x + ts, z + ts);
                glTexCoord2f(0, 1); glVertex2f(x, z + ts);
            }
        if (bound) glEnd();
    }
}

// Draws every valid decal whose rotated bounds touch the square, alpha-blended over the tiles;
// blending is off again afterwards.
void draw_decals(float x0, float z0, float world) {
    const Terrain *t = g.terrain;
    if (t->decals.elem_size != sizeof(Decal)) return;
    gl_state_blend(BLEND_ALPHA);
    for (int k = 0; k < t->decals.count; k++) {
        const Decal &d = ((const Decal *)t->decals.data)[k];
        float c = std::cos(d.angle), s = std::sin(d.angle);
        // Non-finite positions or angles, sizes that are not positive (NaN included) and sizes
        // whose product overflows are skipped, so no NaN reaches a vertex.
        if (!std::isfinite(d.x) || !std::isfinite(d.z) || !std::isfinite(c) || !std::isfinite(s) ||
            !(d.size_x > 0.0f) || !(d.size_z > 0.0f) || !std::isfinite(d.size_x * d.size_z))
            continue;
        // Half extents of the rotated rectangle's bounding box. Size 4 by 2 turned by a right
        // angle (c 0, s 1) gives ex 1 and ez 2.
        float ex = 0.5f * (std::fabs(d.size_x * c) + std::fabs(d.size_z * s));
        float ez = 0.5f * (std::fabs(d.size_x * s) + std::fabs(d.size_z * c));
        if (d.x + ex < x0 || d.x - ex > x0 + world || d.z + ez < z0 || d.z - ez > z0 + world) continue;
        // A decal whose texture cannot be loaded is skipped rather than drawn untextured.
        unsigned tid = texture_get(d.texture);
        if (!tid) continue;
        gl_state_bind_texture(0, tid);
        glBegin(GL_QUADS);
        static const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (const auto &q : corners) {
            float a = (q[0] - 0.5f) * d.size_x, b = (q[1] - 0.5f) * d.size_z;
            glTexCoord2f(q[0], q[1]);
            // Each corner, centred on the decal, is turned by angle and moved to (x, z).
            glVertex2f(d.x + a * c - b * s, d.z + a * s + b * c);
        }
        glEnd();
    }
    gl_state_blend(BLEND_OFF);
}

// Blending with DST_COLOR and SRC_COLOR gives 2 * light * ground. Mid-grey light (about 0.5)
// leaves the ground as it is, and brighter light raises it.
void draw_light(int c0, int r0, int side, float x0, float z0, float world) {
    float st[4];
    unsigned tid = chunk_for(c0, r0, side, st);
    gl_state_bind_texture(0, tid);
    glEnable(GL_BLEND);
    glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
    glBegin(GL_QUADS);
    glTexCoord2f(st[0], st[1]); glVertex2f(x0, z0);
    glTexCoord2f(st[2], st[1]); glVertex2f(x0 + world, z0);
    glTexCoord2f(st[2], st[3]); glVertex2f(x0 + world, z0 + world);
    glTexCoord2f(st[0], st[3]); glVertex2f(x0, z0 + world);
    glEnd();
    // Blending was set directly in GL, not through the cache, so the reset makes every remembered
    // value unknown again.
    glDisable(GL_BLEND);
    gl_state_reset();
}

// One pass of a square drawn into the current target (back buffer or framebuffer object).
void draw_pass(const GroundJob &job, int pass) {
    int c0, r0, side;
    ground_square_samples(job.level, job.sx, job.sy, &c0, &r0, &side);
    float world = g.terrain->tile_size * (float)(1 << job.level);
    float x0 = job.sx * world, z0 = job.sy * world;
    // The orthographic projection maps the square's world extent onto the whole viewport, which
    // compose_hardware sets to dim x dim.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(x0, x0 + world, z0, z0 + world, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (pass == PASS_NORMAL) {
        // The coarse ground normal on unit 1, placed by the vertex position.
        float st[4];
        unsigned chunk = chunk_for(c0, r0, side, st);
        gl_state_bind_texture(1, chunk);
        gl_ext.ActiveTextureARB(GL_TEXTURE1_ARB);
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        // Unit 1's texture matrix maps a world position to chunk coordinates: s = st[0] + (x - x0)
        // * (st[2] - st[0]) / world. So x0 gives st[0], and x0 + world gives st[2].
        glTranslatef(st[0], st[1], 0);
        glScalef((st[2] - st[0]) / world, (st[3] - st[1]) / world, 1);
        glTranslatef(-x0, -z0, 0);
        glMatrixMode(GL_MODELVIEW);
        gl_ext.ActiveTextureARB(GL_TEXTURE0_ARB);
        shader_use(SHADER_TERRAIN_NORMALS);
    }
    draw_tiles(job.level, job.sx, job.sy, pass);
    // Restores fixed shading, the identity matrix on unit 1 and an empty unit 1, so later drawing
    // is not offset or given the chunk.
    if (pass == PASS_NORMAL) {
        shader_use(SHADER_FIXED);
        gl_ext.ActiveTextureARB(GL_TEXTURE1_ARB);
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        gl_ext.ActiveTextureARB(GL_TEXTURE0_ARB);
        gl_state_bind_texture(1, 0);
    }
    // Decals and the light map go only into the colour texture. The light map is left out when
    // normal maps exist, because the terrain shader then lights the ground.
    if (pass == PASS_COLOUR) {
        draw_decals(x0, z0, world);
        if (!g.normal_maps) draw_light(c0, r0, side, x0, z0, world);
    }
}

// Draws each pass of one square with plain fixed-pipeline state and puts the result into that
// pass's texture. Method 3 renders straight into the texture; method 2 draws in the back buffer at
// the origin and copies dim x dim texels from there.
void compose_hardware(const GroundJob &job) {
    glViewport(0, 0, g.dim, g.dim);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDisable(GL_ALPHA_TEST);
    glEnable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    gl_state_depth(0, 0);
    gl_state_cull(0);
    gl_state_blend(BLEND_OFF);
    shader_use(SHADER_FIXED);
    int passes = g.normal_maps ? PASSES : 1;
    for (int pass = 0; pass < passes; pass++) {
        unsigned tid = g.textures[pass][job.key];
        if (g.method == 3) {
            gl_ext.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, g.fbo);
            gl_ext.FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, tid, 0);
            GLenum status = gl_ext.CheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
            // An incomplete framebuffer skips the pass: the texture keeps what it held, and the
            // job still counts as done in compose().
            if (status != GL_FRAMEBUFFER_COMPLETE_EXT) {
                log("Framebuffer error %x\n", (unsigned)status);
                gl_ext.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
                continue;
            }
            draw_pass(job, pass);
            gl_ext.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
            // Rendering into level 0 does not rebuild the other levels here, so they are generated
            // explicitly.
            if (g.mipmaps) {
                gl_state_bind_texture(0, tid);
                gl_ext.GenerateMipmapEXT(GL_TEXTURE_2D);
            }
        } else {
            draw_pass(job, pass);
            // Waits for the drawing to finish before copying, for the renderer the setup detects.
            if (g.finish_before_copy) glFinish();
            gl_state_bind_texture(0, tid);
            glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, g.dim, g.dim);
        }
    }
}

// Builds the colour texture on the CPU and uploads level 0, then the levels below it. Normal and
// specular passes do not exist for this method.
void compose_software(const GroundJob &job) {
    GroundComposeInput in = {g.terrain, g.tiles.data(), (int)g.tiles.size(), g.decals.data(),
                             (int)g.decals.size(), g.mmx};
    ground_compose_software(&in, job.level, job.sx, job.sy, g.dim, g.texels.data());
    gl_state_bind_texture(0, g.textures[PASS_COLOUR][job.key]);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, g.dim, g.dim, GL_RGB, GL_UNSIGNED_BYTE, g.texels.data());
    // The smaller levels made here: a driver that makes them draws each one, which costs a
    // software rasteriser ten times the composing.
    const uint8_t *from = g.texels.data();
    uint8_t *to = g.mip_texels.data();
    // For dim 128 the loop uploads levels 1 to 7 (64 down to 1), each halved from the previous one
    // and packed one after another in mip_texels.
    for (int level = 1, w = g.dim; w > 1; level++) {
        ground_mip_halve(from, w, w, to);
        w /= 2;
        glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, w, w, GL_RGB, GL_UNSIGNED_BYTE, to);
        from = to;
        to += (size_t)w * w * 3;
    }
}

void compose(const GroundJob &job) {
    if (g.method == 1) compose_software(job);
    else compose_hardware(job);
    // Tells the cache the job's texture is current, whatever the path.
    ground_cache_done(&g.cache, &job);
}

// Composes under a budget; returns the count. window_w/h bound method 2's drawing area.
int compose_pending(Vec3 pos, double budget_ms, int window_w, int window_h) {
    // Method 2 copies from the back buffer, so the window must hold a whole dim x dim square;
    // until it does, nothing is composed.
    if (g.method == 2 && (window_w < g.dim || window_h < g.dim)) {
        if (!g.window_small_logged)
            log("Ground textures of %d texels wait for a window that holds them\n", g.dim);
        g.window_small_logged = 1;
        return 0;
    }
    double start = now_ms();
    int done = 0;
    GroundJob job;
    // draw_pass overwrites both matrices, so the caller's matrices are saved around the loop.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    while (ground_cache_next(&g.cache, g.terrain, pos, &job)) {
        // A texture that would end past the budget waits for the next frame.
        int kind = job.level == GROUND_BLOCK_LEVEL;
        double begun = now_ms();
        // A negative budget means no limit, and the first job always runs. Example: budget 4, 2.5
        // ms gone and a mean cost of 1.6 give 4.1 >= 4, so the loop stops.
        if (done > 0 && budget_ms >= 0 && begun - start + g.compose_cost[kind] >= budget_ms) break;
        compose(job);
        double took = now_ms() - begun;
        // The first measurement seeds the mean; after that each new time weighs one fifth.
        g.compose_cost[kind] = g.compose_cost[kind] > 0 ? 0.8 * g.compose_cost[kind] + 0.2 * took : took;
        done++;
    }
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    // The frame's clear that follows needs depth writes back on.
    gl_state_reset();
    gl_state_depth(1, 1);
    gl_state_blend(BLEND_OFF);
    g.stats.composed = done;
    g.stats.compose_ms = now_ms() - start;
    // pending is 1 when the cache still offers a job after the loop, so the stats show whether
    // work is left.
    int pending = 0;
    while (pending < 1 && ground_cache_next(&g.cache, g.terrain, pos, &job)) pending = 1;
    g.stats.pending = pending;
    return done;
}

// Draws the built mesh batch by batch, each with its square's colour texture. When shaded, normal
// and specular textures go on units 1 and 2. The reference draw is never shaded.
void draw_mesh(int reference) {
    const GroundMesh &m = g.mesh;
    glDisable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    gl_state_blend(BLEND_OFF);
    gl_state_depth(1, 1);
    gl_state_cull(1);
    int shaded = g.normal_maps && !reference && shaders_enabled();
    // The terrain shader takes its colour from the material, which is set to white.
    if (shaded) {
        static const float white[4] = {1, 1, 1, 1};
        glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, white);
        shader_use(SHADER_TERRAIN);
    }
    const GroundVertex *v = m.vertices.data();
    if (g.vertex_arrays && !m.vertices.empty()) {
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        // Vertex and texture coordinates are read from the same interleaved GroundVertex array
        // with its size as stride.
        glVertexPointer(3, GL_FLOAT, sizeof(GroundVertex), &v->x);
        glTexCoordPointer(2, GL_FLOAT, sizeof(GroundVertex), &v->u);
    }
    for (const GroundBatch &b : m.batches) {
        gl_state_bind_texture(0, g.textures[PASS_COLOUR][b.key]);
        if (shaded) {
            gl_state_bind_texture(1, g.textures[PASS_NORMAL][b.key]);
            gl_state_bind_texture(2, g.textures[PASS_SPECULAR][b.key]);
        }
        if (g.vertex_arrays) {
            glDrawArrays(GL_TRIANGLES, b.first, b.count);
        } else {
            glBegin(GL_TRIANGLES);
            for (int k = b.first; k < b.first + b.count; k++) {
                glTexCoord2f(v[k].u, v[k].v);
                glVertex3f(v[k].x, v[k].y, v[k].z);
            }
            glEnd();
        }
    }
    if (g.vertex_arrays) {
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    // Units 1 and 2 are emptied so later fixed-pipeline drawing does not keep the normal and
    // specular textures bound.
    if (shaded) {
        shader_use(SHADER_FIXED);
        gl_state_bind_texture(1, 0);
        gl_state_bind_texture(2, 0);
    }
    g.stats.triangles = ground_mesh_triangles(&m);
    g.stats.batches = (int)m.batches.size();
}

// Squares of the finest drawn window not composed for where it now lies.
int finest_window_missing() {
    // With no window level to draw, none is missing and no longer frame is made.
    int level = g.cache.start_level;
    if (level >= GROUND_LEVELS) return 0;
    const GroundLevel &l = g.cache.levels[level];
    int missing = 0;
    for (int y = 0; y < l.size; y++)
        for (int x = 0; x < l.size; x++)
            missing += ground_cache_lookup(&g.cache, level, l.first[0] + x, l.first[1] + y) < 0;
    return missing;
}

// The terrain set up is still the one loaded: a failed or unannounced load leaves nothing
// drawn rather than reading buffers sized for another field.
int ready() {
    const Terrain *t = g.terrain;
    // Also requires the mesh and the tile texture lists to match the terrain's tile bits and
    // surface count from setup.
    return t && t->heights && t->heights == g.heights && t->tile_bits == g.mesh.tile_bits &&
           t->surface_count == (int)g.tile_textures[PASS_COLOUR].size();
}

// Turns the scene's camera and half extents into the mesh's view type.
GroundView view_of(const SceneView *view) {
    double half_w, half_h;
    scene_half_extents(view, &half_w, &half_h);
    return ground_view_make(view->pos, view->x, view->y, view->z, (float)half_w, (float)half_h);
}

}  // namespace

void ground_render_configure(int texture_level, int mmx, int vertex_arrays, double budget_ms,
                             int verbose) {
    g.verbose = verbose;
    // Clamped to 0..6, so -1 gives 0 and 9 gives 6. It takes effect at the next ground_setup,
    // which decides which keys get textures.
    g.texture_level = texture_level < 0 ? 0 : (texture_level > 6 ? 6 : texture_level);
    g.mmx = mmx;
    g.vertex_arrays = vertex_arrays;
    g.budget_ms = budget_ms;
}

// Returns the chosen method, or 0 when there is no terrain or no heights. Everything from a
// previous setup is released first either way.
int ground_setup(Terrain *t, int requested) {
    release();
    if (!t || !t->heights) return 0;
    const GlCaps *caps = gl_caps();
    int dim = t->ground_texture_dim > 0 ? t->ground_texture_dim : 128;
    // As in gl_ground_method, asking for 3 without framebuffer objects gives method 1, not 2.
    if (requested == 3 && caps->has_fbo) {
        g.method = 3;
        gl_ext.GenFramebuffersEXT(1, &g.fbo);
    } else if (requested == 2) {
        g.method = 2;
        dim = dim < 256 ? dim : 256;
        // The texture is drawn in the back buffer: it must fit the window.
        GLint viewport[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_VIEWPORT, viewport);
        int room = viewport[2] < viewport[3] ? viewport[2] : viewport[3];
        while (dim > 32 && dim > room) dim >>= 1;
    } else {
        g.method = 1;
        dim = dim < 256 ? dim : 256;
    }
    switch (g.method) {
    case 1: console_print("Terrain texture rendering with TexSubImage"); break;
    case 2: console_print("Terrain texture rendering with CopyTexSubImage"); break;
    case 3: console_print("Terrain texture rendering with framebuffer objects"); break;
    default: console_print("Something went wrong setting up terrain texture rendering!"); break;
    }
    g.terrain = t;
    g.heights = t->heights;
    g.dim = dim;
    // The choices are written back to the terrain so its users see the method and size actually
    // used.
    t->ground_method = g.method;
    t->ground_texture_dim = dim;
    // Normal maps need the shader programs and a hardware method.
    if (g.method == 1 || !shaders_enabled() || !t->ground_normals) t->ground_normal_maps = 0;
    g.normal_maps = t->ground_normal_maps;
    // The software method makes its own smaller levels; the others ask the driver.
    g.mipmaps = g.method == 1 ? MIPS_UPLOADED : caps->has_generate_mipmap ? MIPS_DRIVER : MIPS_NONE;
    g.window_small_logged = 0;
    // Set when the renderer string contains the named renderer.
    g.finish_before_copy = caps->renderer && strstr(caps->renderer, "ATI Radeon X1270") != nullptr;
    if (g.finish_before_copy) log("Working around ATI Radeon X1270 bug\n");
    g.compose_cost[0] = g.compose_cost[1] = 0.0;
    // Sized for the larger of a composed square and a light-map chunk, since both use it.
    g.texels.assign((size_t)(dim > GROUND_CHUNK_MAX ? dim : GROUND_CHUNK_MAX) *
                        (dim > GROUND_CHUNK_MAX ? dim : GROUND_CHUNK_MAX) * 3, 0);
    g.mip_texels.assign(g.method == 1 ? (size_t)dim * dim * 3 / 2 + 3 : 0, 0);
    static const uint8_t grey[3] = {128, 128, 128}, flat[3] = {128, 128, 255}, matt[3] = {0, 0, 0};
    // Made before load_pictures and the composing below, because draw_tiles falls back to them.
    g.grey = plain_texture(grey);
    g.flat = plain_texture(flat);
    g.matt = plain_texture(matt);
    load_pictures(t);

    // Only the hardware methods draw the light map or normals from chunks; method 1 composes them
    // in software.
    if (g.method >= 2) {
        int w = ground_chunk_count(t->tile_bits);
        if (g.verbose > 0) {
            log("%dx%d low detail textures needed for %dx%d field\n", w, w, t->grid_size, t->grid_size);
        }
        chunks_build();
        if (g.verbose > 0)
            log("%lu bytes texture memory used after low detail ground textures\n", texture_bytes());
    }

    ground_cache_init(&g.cache, t->tile_bits, g.texture_level);
    ground_mesh_init(&g.mesh, t);
    int blocks = g.cache.block_side * g.cache.block_side;
    size_t keys = (size_t)GROUND_BLOCK_KEY + blocks;
    int passes = g.normal_maps ? PASSES : 1;
    std::vector<uint8_t> black((size_t)dim * dim * 3, 0);
    for (int pass = 0; pass < passes; pass++) {
        g.textures[pass].assign(keys, 0);
        for (size_t key = 0; key < keys; key++) {
            // Window keys below GROUND_BLOCK_KEY belong to level key / GROUND_SLOTS. With
            // texture_level 2, keys of levels 0 and 1 keep texture 0.
            int level = key >= GROUND_BLOCK_KEY ? GROUND_BLOCK_LEVEL : (int)key / GROUND_SLOTS;
            if (level < g.texture_level) continue;
            // Starts black so a square drawn before it is composed shows black, not undefined
            // texels. The same buffer serves every level.
            g.textures[pass][key] = ground_texture(dim, dim, black.data(), g.mipmaps);
        }
    }
    // The blocks are ready before the first frame.
    GLint viewport[4];
    // Composing sets the viewport to dim x dim, so the caller's viewport is saved and restored
    // below.
    glGetIntegerv(GL_VIEWPORT, viewport);
    Vec3 centre = {t->world_size * 0.5f, 0.0f, t->world_size * 0.5f};
    ground_cache_move(&g.cache, t, centre);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    GroundJob job;
    // Composes only the blocks, around the field's centre; the loop stops at the first window job,
    // which is left for the frames.
    while (ground_cache_next(&g.cache, t, centre, &job) && job.level == GROUND_BLOCK_LEVEL) {
        if (g.method == 2 && (viewport[2] < dim || viewport[3] < dim)) break;
        compose(job);
    }
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    // Same ending as compose_pending: direct GL calls made the cache stale, and the clear needs
    // depth writes on.
    gl_state_reset();
    gl_state_depth(1, 1);
    gl_state_blend(BLEND_OFF);
    // Zeroed so the setup's composing does not show in the first frame's statistics.
    g.stats = GroundStats{};
    return g.method;
}

void ground_mark_dirty(Terrain *t, const int rect[4]) {
    // A change on any other terrain, or before setup, is ignored.
    if (!ready() || t != g.terrain) return;
    ground_cache_mark_dirty(&g.cache, rect);
}

void ground_keep_current() {
    Terrain *t = g.terrain;
    if (!ready()) return;
    int rect[4];
    if (ground_take_dirty(t, rect)) {
        if (g.method >= 2) {
            int last = t->grid_size - 1;
            for (int cj = 0; cj < g.chunk_count; cj++)
                for (int ci = 0; ci < g.chunk_count; ci++) {
                    int fx, sx, fz, sz;
                    ground_chunk_extent(t->grid_size, ci, &fx, &sx);
                    ground_chunk_extent(t->grid_size, cj, &fz, &sz);
                    // Texels past the field's edge repeat the edge sample: they change with it.
                    int u0 = rect[0] == 0 ? 0 : rect[0] - fx, u1 = rect[2] == last ? sx : rect[2] - fx + 1;
                    int v0 = rect[1] == 0 ? 0 : rect[1] - fz, v1 = rect[3] == last ? sz : rect[3] - fz + 1;
                    chunk_update(ci, cj, u0, v0, u1, v1);
                }
            gl_state_reset();
        }
        // A texel blends the samples on both sides of it.
        int grown[4] = {rect[0] - 1, rect[1] - 1, rect[2] + 1, rect[3] + 1};
        ground_mark_dirty(t, grown);
    }
    ground_lod_step(t, 8000);
}

// Moves the cache to the camera, composes within the frame's budget and gives the view its
// viewport back.
void ground_update_textures(const SceneView *view) {
    if (!ready() || !view) return;
    ground_cache_move(&g.cache, g.terrain, view->pos);
    // After a cut (a new camera, a shot) most of the finest window is missing: one longer
    // frame makes the ground near the camera sharp at once instead of over many frames.
    double budget = g.budget_ms;
    // More than half the finest window missing raises the budget to at least 30 ms: 4 becomes 30
    // and 50 stays 50. A negative budget stays unlimited.
    if (budget >= 0 && finest_window_missing() > GROUND_SLOTS / 2) budget = budget > CUT_BUDGET_MS ? budget : CUT_BUDGET_MS;
    compose_pending(view->pos, budget, view->width, view->height);
    // Composing left the viewport at dim x dim.
    if (view->width > 0 && view->height > 0) glViewport(0, 0, view->width, view->height);
}

// Splits the mesh around the camera and builds it from the squares the cache holds for this view.
void ground_draw(const SceneView *view) {
    if (!ready() || !view) return;
    GroundView gv = view_of(view);
    ground_mesh_split(&g.mesh, g.terrain, view->pos);
    ground_mesh_build(&g.mesh, g.terrain, &g.cache, &gv);
    draw_mesh(0);
}

void ground_draw_reference(const SceneView *view) {
    if (!ready()) return;
    // Splits the whole field and builds without cache or view, then draws unshaded.
    ground_mesh_split_all(&g.mesh, g.terrain);
    ground_mesh_build(&g.mesh, g.terrain, nullptr, nullptr);
    draw_mesh(1);
}

int ground_method() { return g.method; }
int ground_texture_dim() { return g.dim; }
unsigned ground_texture_of(int key) {
    // 0 for a key out of range or one finer than texture_level.
    return key >= 0 && key < (int)g.textures[PASS_COLOUR].size() ? g.textures[PASS_COLOUR][key] : 0;
}
const GroundStats *ground_stats() { return &g.stats; }

unsigned ground_chunk_texture(int ci, int cj) {
    // 0 for indices out of range, and for method 1, which builds no chunks.
    if (ci < 0 || cj < 0 || ci >= g.chunk_count || cj >= g.chunk_count || g.chunks.empty()) return 0;
    return g.chunks[(size_t)cj * g.chunk_count + ci];
}

// Copies level 0 of a pass's texture into out, which must hold dim * dim * 3 bytes. Pack alignment
// 1 leaves rows unpadded.
int ground_read_texture(int key, int pass, unsigned char *out) {
    if (pass < 0 || pass >= PASSES || key < 0 || key >= (int)g.textures[pass].size()) return 0;
    unsigned tid = g.textures[pass][key];
    if (!tid) return 0;
    gl_state_bind_texture(0, tid);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, out);
    return 1;
}

// Frees the same resources a new ground_setup releases first.
void ground_shutdown() { release(); }
