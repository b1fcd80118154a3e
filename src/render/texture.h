// The texture manager: every picture the game draws, asked for by data name and handed back
// as a GL texture, made once from the picture cache (render/image.h) and shared. It picks the
// wrap mode from the name, drops detail levels on request, stores pictures compressed when
// asked, counts texture memory, finds where pictures with alpha can show, runs ".seq"
// animations, and frees what a new track no longer asks for. It also hands the software
// ground renderer RGB pixels of a picture.
//
// Generations: textures asked for before the first track change are kept for the program's
// life; textures_new_generation at each track change, textures_purge after the load deletes
// what the new track did not ask for again.
#pragma once

#include <cstdint>

struct Image;

enum {
    TEXTURE_FIT_STRIPS = 4,    // bands a picture's visible part is cut into
    TEXTURE_FIT_ALPHA = 5,     // alpha at or below this never passes the billboards' test
};

// Where a picture with alpha can show, in texture coordinates (t = 0 is its first row): the
// rows t0 .. t1 cut into strips of equal height, each with the columns s0 .. s1 that can
// show in it. Texels that can reach a sample through bilinear filtering count, at every
// mipmap level of 8 texels or more a side (and over every image of an animation), so a quad
// cut to the strips draws the same pixels as the whole picture.
struct TextureFit {
    float t0, t1;
    float s0[TEXTURE_FIT_STRIPS], s1[TEXTURE_FIT_STRIPS];   // s0 > s1: the strip shows nothing
};

// Upload flags.
enum {
    TEXTURE_REPEAT_H = 1,      // repeat horizontally (else clamped to the edge)
    TEXTURE_REPEAT_V = 2,      // repeat vertically
    TEXTURE_COMPRESS = 4,      // store compressed where the driver can (gl_major > 1)
    TEXTURE_NO_MIPMAPS = 8,    // level 0 only, linear filtering
};

// texture_detail (top mipmap levels dropped, 0 .. 10; only while both sides exceed 128) and
// texture_compress (0 never, 1 when a PNG's options hold "[compress]", 2 always). Takes
// effect for textures made afterwards.
void textures_configure(int detail, int compress);
// Debug level: above 0 texture failures and purges are reported.
void textures_set_verbose(int level);

// The texture of a data name, 0 when the picture cannot be read. A leading "!" keeps every
// detail level; links share the texture of the name they stand for; a name differing from a
// loaded one only in letter case returns that one with "Warning: case mismatch on
// '%.900s'". A texture of an old generation asked for again joins the current one and its
// bytes count again.
unsigned texture_get(const char *name);
// A new texture from pixels with their mipmap chain (levels levels from width x height,
// each directly after the previous one), components 3 or 4, TEXTURE_* flags. Adds the bytes
// the driver stored to texture_bytes. 0 for a bad size or component count.
unsigned texture_upload(const uint8_t *pixels, int width, int height, int components,
                        int levels, int flags);
// The visible part of a texture made by texture_get from a picture with alpha; null for
// opaque pictures and textures the manager did not make.
const TextureFit *texture_fit(unsigned tid);
// The fit of pixels (width x height x 4, levels levels as texture_upload takes them).
TextureFit texture_fit_of(const uint8_t *pixels, int width, int height, int levels);
// The data name a texture was made from, or null when the manager did not make it.
const char *texture_name(unsigned tid);
// Texture memory in bytes asked for since the last track change (textures kept from an
// earlier generation count again when asked for again); the track loader's and the reset's
// reports take this function.
unsigned long texture_bytes();

// Track change: texture_bytes restarts at 0 and a new cache generation begins (shared with
// the picture and model caches). Call it before the track load.
void textures_new_generation();
// After a track load: deletes the textures of old generations ("deleting tid %d (%.900s)"
// at verbose level above 0), their animations ("deleting anim %d for tid %d"), the RGB
// pixels handed out for them, and the picture cache's old pictures (images_purge). Returns
// the number of textures deleted.
int textures_purge();
// Deletes every texture, animation and pixel copy (before the GL context goes).
void textures_shutdown();

// Advances every running animation to simulation step step: the shown image is the
// sequence entry (step - start) / step_time, wrapped or held on the last; the texture's
// levels are replaced only when the image changes. Allocates nothing.
void anim_update(int step);
// 1 when texture tid runs an animation (its levels change as the steps pass).
int texture_animated(unsigned tid);
// Restarts the animation of texture tid at step (and un-pauses it).
void anim_restart(unsigned tid, int step);
// Pauses (1) or resumes (0) the animation of texture tid; a paused one keeps its image.
void anim_pause(unsigned tid, int paused);

// Keeps a cached picture's pixels when a texture is made of it: for code that reads the
// picture's own pixels (image_get) besides drawing its texture. Texture making otherwise
// frees them. Holds until the purge after a track change that does not ask for the picture.
void texture_keep_pixels(const Image *image);
// RGB pixels of a picture for the software ground: level 0 as the detail rule leaves it
// (a leading "!" keeps full detail) and the rest of its chain after it. RGBA pictures are
// converted once and kept. 1 on success; the pixels stay valid until the purge after the
// next track change that does not ask for them.
int texture_pixels(const char *name, const uint8_t **pixels, int *width, int *height);
