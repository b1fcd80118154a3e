// The texture cache over the picture cache: GL textures by data name, their memory count,
// animations and the purge after a track change; and the RGB pixel copies of the software
// ground.
#include "render/texture.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "common/common.h"
#include "common/console.h"
#include "files/data.h"
#include "platform/log.h"
#include "render/gl_caps.h"
#include "render/gl_state.h"
#include "render/image.h"

namespace {

struct TextureEntry {
    GLuint tid;
    int generation;          // generation it was last asked for in; 0 = permanent
    unsigned long bytes;     // texture memory it uses
    const char *name;        // data name after links (interned)
};

struct TextureAnim {
    GLuint tid;
    const char *name;        // picture name (its owner Image lives in the picture cache)
    const Image *image;      // the picture whose anim this runs
    int level;               // chain level the texture was made from (detail drop)
    int shown;               // image index shown now
    int start;               // step the sequence started at
    int paused;
};

// A picture whose pixels are read on the CPU: making its texture leaves them alone.
struct PixelEntry {
    const Image *image;      // the cached picture
    uint8_t *rgb;            // RGB copy of an RGBA picture's chain for the ground (owned), or null
};

struct Textures {
    std::vector<TextureEntry> entries;
    std::vector<TextureFit> fits;     // by texture name (GL's tid); t0 > t1 where none
    std::vector<TextureAnim> anims;
    std::vector<PixelEntry> pixels;
    unsigned long bytes;     // texture_bytes
    int detail;              // texture_detail
    int compress;            // texture_compress
    int verbose;
};

Textures &textures_state = *new Textures();

int old_generation(int generation)
{
    return generation != 0 && generation != images_generation();
}

TextureEntry *entry_find(const char *name)
{
    for (TextureEntry &e : textures_state.entries)
        if (strcmp(e.name, name) == 0)
            return &e;
    for (TextureEntry &e : textures_state.entries)
        if (strcasecmp(e.name, name) == 0) {
            console_printf("Warning: case mismatch on '%.900s'", name);
            return &e;
        }
    return nullptr;
}

GLuint entry_hit(TextureEntry *e)
{
    if (old_generation(e->generation)) {
        e->generation = images_generation();
        textures_state.bytes += e->bytes;
        // An animation keeps its pictures in the picture cache: they join the generation too.
        for (const TextureAnim &a : textures_state.anims)
            if (a.tid == e->tid)
                image_get(a.name);
    }
    return e->tid;
}

TextureAnim *anim_find(unsigned tid)
{
    for (TextureAnim &a : textures_state.anims)
        if (a.tid == tid)
            return &a;
    return nullptr;
}

PixelEntry *pixels_find(const Image *image)
{
    for (PixelEntry &p : textures_state.pixels)
        if (p.image == image)
            return &p;
    return nullptr;
}

GLenum pixel_format(int components)
{
    return components == 4 ? GL_RGBA : GL_RGB;
}

// Uploads and returns the texture; bytes gets the memory the driver used for it.
GLuint upload(const uint8_t *pixels, int width, int height, int components, int levels,
              int flags, unsigned long *bytes)
{
    *bytes = 0;
    if (!pixels || width < 1 || height < 1 || (components != 3 && components != 4) ||
        levels < 1)
        return 0;
    if (flags & TEXTURE_NO_MIPMAPS)
        levels = 1;
    const int compress = (flags & TEXTURE_COMPRESS) && gl_caps_compression();
    const GLint internal = compress ? (components == 4 ? GL_COMPRESSED_RGBA_ARB
                                                       : GL_COMPRESSED_RGB_ARB)
                                    : (components == 4 ? GL_RGBA8 : GL_RGB8);
    GLuint tid = 0;
    glGenTextures(1, &tid);
    gl_state_bind_texture(0, tid);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    while (glGetError() != GL_NO_ERROR) {
    }
    const GLint s = flags & TEXTURE_REPEAT_H ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    const GLint t = flags & TEXTURE_REPEAT_V ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, s);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, t);
    const int edge_clamp = glGetError() == GL_NO_ERROR;
    if (!edge_clamp) {
        // An old driver without edge clamping: plain clamp against a transparent border,
        // sampled nearest so the border does not bleed in.
        static const GLfloat border[4] = {0, 0, 0, 0};
        glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, s == GL_REPEAT ? GL_REPEAT : GL_CLAMP);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, t == GL_REPEAT ? GL_REPEAT : GL_CLAMP);
    }
    GLint min_filter;
    if (levels == 1)
        min_filter = edge_clamp ? GL_LINEAR : GL_NEAREST;
    else
        min_filter = edge_clamp ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min_filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // A chain cut short still samples completely.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);

    const uint8_t *level_pixels = pixels;
    int w = width, h = height;
    for (int level = 0; level < levels; level++) {
        glTexImage2D(GL_TEXTURE_2D, level, internal, w, h, 0, pixel_format(components),
                     GL_UNSIGNED_BYTE, level_pixels);
        GLint stored_compressed = 0, size = 0;
        if (compress)
            glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_COMPRESSED_ARB,
                                     &stored_compressed);
        if (stored_compressed)
            glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE_ARB,
                                     &size);
        else
            size = w * h * components;
        *bytes += static_cast<unsigned long>(size);
        level_pixels += size_t(w) * h * components;
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    return tid;
}

// Replaces the texture's levels with image index of its animation.
void anim_show(TextureAnim *a, int index)
{
    const Image *frame = a->image->anim->images[index];
    gl_state_bind_texture(0, a->tid);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int level = a->level; level < frame->levels; level++) {
        int w, h;
        const uint8_t *p = image_level(frame, level, &w, &h);
        glTexSubImage2D(GL_TEXTURE_2D, level - a->level, 0, 0, w, h,
                        pixel_format(frame->components), GL_UNSIGNED_BYTE, p);
    }
    a->shown = index;
}

const float FIT_NONE = 2.0f;          // t0 of a texture without a fit
const GLuint FIT_TID_MAX = 1u << 20;  // fits are kept by texture name up to this one

// Grows fit by the texels of one level that can show: each texel reaches samples up to half
// a texel past its edges.
void fit_add_level(TextureFit *fit, const uint8_t *pixels, int w, int h)
{
    const float band = (fit->t1 - fit->t0) / float(TEXTURE_FIT_STRIPS);
    for (int y = 0; y < h; y++) {
        int x0 = w, x1 = -1;
        for (int x = 0; x < w; x++)
            if (pixels[(size_t(y) * w + x) * 4 + 3] > TEXTURE_FIT_ALPHA) {
                x0 = x < x0 ? x : x0;
                x1 = x;
            }
        if (x1 < 0)
            continue;
        const float t0 = (float(y) - 0.5f) / float(h), t1 = (float(y) + 1.5f) / float(h);
        const float s0 = (float(x0) - 0.5f) / float(w), s1 = (float(x1) + 1.5f) / float(w);
        for (int k = 0; k < TEXTURE_FIT_STRIPS; k++) {
            const float b0 = fit->t0 + band * float(k), b1 = b0 + band;
            if (t1 <= b0 || t0 >= b1)
                continue;
            fit->s0[k] = s0 < fit->s0[k] ? s0 : fit->s0[k];
            fit->s1[k] = s1 > fit->s1[k] ? s1 : fit->s1[k];
        }
    }
}

// The rows of one level that can show, widened into *t0 .. *t1.
void fit_rows(const uint8_t *pixels, int w, int h, float *t0, float *t1)
{
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            if (pixels[(size_t(y) * w + x) * 4 + 3] > TEXTURE_FIT_ALPHA) {
                const float a = (float(y) - 0.5f) / float(h), b = (float(y) + 1.5f) / float(h);
                *t0 = a < *t0 ? a : *t0;
                *t1 = b > *t1 ? b : *t1;
                break;
            }
}

const int FIT_LEVEL_MIN = 8;          // smaller levels: the picture is a few pixels on screen

// The fit over several pictures of equal size (an animation's images, or one picture).
TextureFit fit_of_images(const uint8_t *const *chains, int count, int width, int height,
                         int levels)
{
    TextureFit fit;
    fit.t0 = 1.0f;
    fit.t1 = 0.0f;
    for (int k = 0; k < TEXTURE_FIT_STRIPS; k++) {
        fit.s0[k] = 1.0f;
        fit.s1[k] = 0.0f;
    }
    for (int pass = 0; pass < 2; pass++)
        for (int i = 0; i < count; i++) {
            const uint8_t *p = chains[i];
            int w = width, h = height;
            for (int level = 0; level < levels && w >= FIT_LEVEL_MIN && h >= FIT_LEVEL_MIN;
                 level++) {
                if (pass == 0)
                    fit_rows(p, w, h, &fit.t0, &fit.t1);
                else
                    fit_add_level(&fit, p, w, h);
                p += size_t(w) * h * 4;
                w = w > 1 ? w / 2 : 1;
                h = h > 1 ? h / 2 : 1;
            }
            if (pass == 0 && fit.t0 > fit.t1)
                break;
        }
    if (fit.t0 > fit.t1)
        return fit;   // nothing shows
    fit.t0 = fit.t0 < 0 ? 0 : fit.t0;
    fit.t1 = fit.t1 > 1 ? 1 : fit.t1;
    for (int k = 0; k < TEXTURE_FIT_STRIPS; k++) {
        fit.s0[k] = fit.s0[k] < 0 ? 0 : fit.s0[k];
        fit.s1[k] = fit.s1[k] > 1 ? 1 : fit.s1[k];
    }
    return fit;
}

// Records the fit of a new texture made from a picture with alpha at chain level level.
void fit_record(GLuint tid, const Image *image, int level)
{
    std::vector<TextureFit> &fits = textures_state.fits;
    if (tid > FIT_TID_MAX)
        return;   // a driver with sparse texture names: those billboards draw whole quads
    if (fits.size() <= tid) {
        TextureFit none = {};
        none.t0 = FIT_NONE;
        fits.resize(size_t(tid) + 1, none);
    }
    fits[tid].t0 = FIT_NONE;
    if (image->components != 4)
        return;
    enum { FIT_FRAMES_MAX = 64 };     // longer animations draw whole quads
    const uint8_t *chains[FIT_FRAMES_MAX];
    int count = 0, w = 0, h = 0;
    int levels = image->levels;
    if (image->anim) {
        if (image->anim->count > FIT_FRAMES_MAX)
            return;
        for (int i = 0; i < image->anim->count; i++) {
            const Image *frame = image->anim->images[i];
            if (!frame || frame->components != 4 || !frame->pixels || frame->levels <= level)
                return;
            levels = frame->levels < levels ? frame->levels : levels;
            chains[count++] = image_level(frame, level, &w, &h);
        }
    } else if (image->pixels) {
        chains[count++] = image_level(image, level, &w, &h);
    }
    if (count == 0)
        return;
    fits[tid] = fit_of_images(chains, count, w, h, levels - level);
}

void texture_delete(GLuint tid)
{
    if (tid < textures_state.fits.size())
        textures_state.fits[tid].t0 = FIT_NONE;
    gl_state_forget_texture(tid);
    glDeleteTextures(1, &tid);
}

}   // namespace

void textures_configure(int detail, int compress)
{
    textures_state.detail = detail < 0 ? 0 : detail;
    textures_state.compress = compress < 0 ? 0 : compress > 2 ? 2 : compress;
}

void textures_set_verbose(int level)
{
    textures_state.verbose = level;
}

unsigned texture_get(const char *asked)
{
    if (!asked || !*asked)
        return 0;
    const int full_detail = asked[0] == '!';
    const char *name = image_link_target(asked + full_detail);
    if (TextureEntry *e = entry_find(name))
        return entry_hit(e);

    const Image *image = image_get(name);
    if (!image) {
        if (textures_state.verbose > 0) {
            DataStream *stream = data_open(name, "rb");
            if (!stream)
                console_printf("Can't open texture \"%.900s\"", name);
            data_close(stream);
        }
        return 0;
    }
    // A link seen for the first time leads to a picture that may have its texture already.
    if (strcmp(image->name, name) != 0)
        for (TextureEntry &e : textures_state.entries)
            if (strcmp(e.name, image->name) == 0) {
                if (!image->anim && !pixels_find(image))
                    image_drop_pixels(image);
                return entry_hit(&e);
            }

    int flags = image_wrap_flags(image->name);
    if (image->format == IMAGE_FORMAT_PNG && image_has_option(image, "[compress]"))
        flags |= TEXTURE_COMPRESS;
    if (textures_state.compress == 0)
        flags &= ~TEXTURE_COMPRESS;
    else if (textures_state.compress == 2)
        flags |= TEXTURE_COMPRESS;
    // An animation replaces its levels while it runs: kept uncompressed so that a change
    // costs a copy and no compression.
    if (image->anim)
        flags &= ~TEXTURE_COMPRESS;
    const int level = full_detail ? 0 : image_detail_level(image, textures_state.detail);
    int w, h;
    const uint8_t *pixels = image_level(image, level, &w, &h);
    unsigned long bytes = 0;
    const GLuint tid = upload(pixels, w, h, image->components, image->levels - level, flags,
                              &bytes);
    if (!tid)
        return 0;
    textures_state.bytes += bytes;
    textures_state.entries.push_back({tid, images_generation(), bytes, image->name});
    fit_record(tid, image, level);

    if (image->anim) {
        TextureAnim a = {tid, image->name, image, level, image->anim->sequence[0], 0, 0};
        textures_state.anims.push_back(a);
    } else if (!pixels_find(image)) {
        // The texture holds the picture now; the software ground does not use it.
        image_drop_pixels(image);
    }
    return tid;
}

unsigned texture_upload(const uint8_t *pixels, int width, int height, int components,
                        int levels, int flags)
{
    unsigned long bytes = 0;
    const GLuint tid = upload(pixels, width, height, components, levels, flags, &bytes);
    textures_state.bytes += bytes;
    return tid;
}

const TextureFit *texture_fit(unsigned tid)
{
    const std::vector<TextureFit> &fits = textures_state.fits;
    return tid < fits.size() && fits[tid].t0 <= 1.0f ? &fits[tid] : nullptr;
}

TextureFit texture_fit_of(const uint8_t *pixels, int width, int height, int levels)
{
    const uint8_t *chains[1] = {pixels};
    return fit_of_images(chains, 1, width, height, levels);
}

const char *texture_name(unsigned tid)
{
    if (!tid)
        return nullptr;
    for (const TextureEntry &e : textures_state.entries)
        if (e.tid == tid)
            return e.name;
    return nullptr;
}

unsigned long texture_bytes()
{
    return textures_state.bytes;
}

void textures_new_generation()
{
    textures_state.bytes = 0;
    images_new_generation();
}

int textures_purge()
{
    Textures &s = textures_state;
    int deleted = 0;
    std::vector<TextureEntry> kept;
    for (const TextureEntry &e : s.entries) {
        if (!old_generation(e.generation)) {
            kept.push_back(e);
            continue;
        }
        if (s.verbose > 0)
            log("deleting tid %d (%.900s)\n", int(e.tid), e.name);
        texture_delete(e.tid);
        deleted++;
    }
    s.entries.swap(kept);

    std::vector<TextureAnim> anims;
    for (size_t i = 0; i < s.anims.size(); i++) {
        if (texture_name(s.anims[i].tid)) {
            anims.push_back(s.anims[i]);
            continue;
        }
        if (s.verbose > 0)
            log("deleting anim %d for tid %d\n", int(i), int(s.anims[i].tid));
    }
    s.anims.swap(anims);

    // Pixel copies go with their pictures, before the picture cache frees them.
    std::vector<PixelEntry> pixels;
    for (const PixelEntry &p : s.pixels) {
        if (old_generation(p.image->generation))
            free(p.rgb);
        else
            pixels.push_back(p);
    }
    s.pixels.swap(pixels);
    images_purge();
    return deleted;
}

void textures_shutdown()
{
    Textures &s = textures_state;
    for (const TextureEntry &e : s.entries)
        texture_delete(e.tid);
    for (const PixelEntry &p : s.pixels)
        free(p.rgb);
    s.entries.clear();
    s.fits.clear();
    s.anims.clear();
    s.pixels.clear();
    s.bytes = 0;
}

void anim_update(int step)
{
    for (TextureAnim &a : textures_state.anims) {
        if (a.paused)
            continue;
        const int index = anim_image_at(a.image->anim, step - a.start);
        if (index != a.shown)
            anim_show(&a, index);
    }
}

int texture_animated(unsigned tid)
{
    return anim_find(tid) != nullptr;
}

void anim_restart(unsigned tid, int step)
{
    if (TextureAnim *a = anim_find(tid)) {
        a->start = step;
        a->paused = 0;
    }
}

void anim_pause(unsigned tid, int paused)
{
    if (TextureAnim *a = anim_find(tid))
        a->paused = paused ? 1 : 0;
}

void texture_keep_pixels(const Image *image)
{
    if (image && !pixels_find(image))
        textures_state.pixels.push_back({image, nullptr});
}

int texture_pixels(const char *asked, const uint8_t **pixels, int *width, int *height)
{
    *pixels = nullptr;
    *width = *height = 0;
    if (!asked || !*asked)
        return 0;
    const int full_detail = asked[0] == '!';
    const Image *image = image_get(asked + full_detail);
    if (!image || image->anim)
        return 0;
    texture_keep_pixels(image);
    PixelEntry *p = pixels_find(image);
    if (image->components == 4 && !p->rgb) {
        size_t count = 0;
        for (int k = 0; k < image->levels; k++) {
            int w, h;
            image_level(image, k, &w, &h);
            count += size_t(w) * h;
        }
        p->rgb = static_cast<uint8_t *>(xmalloc(count * 3));
        for (size_t i = 0; i < count; i++)
            memcpy(p->rgb + i * 3, image->pixels + i * 4, 3);
    }
    const int level = full_detail ? 0 : image_detail_level(image, textures_state.detail);
    const uint8_t *at = image_level(image, level, width, height);
    const size_t offset = size_t(at - image->pixels) / size_t(image->components);
    *pixels = p->rgb ? p->rgb + offset * 3 : at;
    return 1;
}
