// The billboards' still pictures gathered into one texture at each track change, so that the
// billboards of a frame, drawn back to front, bind one texture instead of one at every change
// of tree kind (for a software rasteriser a bound picture costs more than the quad it fills).
// Each picture sits in a cell with a border that repeats its edge texels, and the atlas keeps
// ATLAS_LEVELS mipmap levels: at every one of them a sample inside a picture's cell equals
// the sample of the picture's own texture, clamped at its edges. Animated pictures, pictures
// with too short a chain or sizes off the cell grid keep their own textures.
#include "render/scene_local.h"

#include <GL/gl.h>
#include <algorithm>
#include <vector>

#include "render/gl_state.h"
#include "render/texture.h"
#include "track/billboards.h"
#include "track/flaggers.h"
#include "track/surface.h"
#include "track/track.h"

namespace {

struct AtlasState {
    unsigned tid;                      // the atlas texture, 0 when none was made
    std::vector<AtlasPlace> places;    // by picture texture name; ss = 0 where not in the atlas
};
AtlasState &atlas = *new AtlasState();

// The sizes of a picture the atlas can hold, else 0: a still, edge-clamped, mipmapped
// texture sampled as the atlas is, with every level the atlas keeps.
int atlas_fits(unsigned tid, int *width, int *height) {
    if (!tid || texture_animated(tid))
        return 0;
    gl_state_bind_texture(0, tid);
    GLint w = 0, h = 0, last_w = 0, last_h = 0, max_level = 0, min_filter = 0, wrap_s = 0,
          wrap_t = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, ATLAS_LEVELS - 1, GL_TEXTURE_WIDTH, &last_w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, ATLAS_LEVELS - 1, GL_TEXTURE_HEIGHT, &last_h);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &max_level);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min_filter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap_s);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrap_t);
    const int shift = ATLAS_LEVELS - 1;
    if (min_filter != GL_LINEAR_MIPMAP_NEAREST || wrap_s != GL_CLAMP_TO_EDGE ||
        wrap_t != GL_CLAMP_TO_EDGE || max_level < shift || last_w != (w >> shift) ||
        last_h != (h >> shift))
        return 0;
    *width = w;
    *height = h;
    return 1;
}

// Every picture a billboard of the track can show, once each.
std::vector<unsigned> atlas_candidates(const Track *track) {
    std::vector<unsigned> tids;
    auto add = [&tids](int tid) {
        if (tid > 0)
            tids.push_back(unsigned(tid));
    };
    for (int i = 0; i < track->billboards.count; i++)
        add(array_get<Billboard>(&track->billboards, i)->texture);
    const Flaggers *f = &track->flaggers;
    for (int i = 0; i < f->list.count; i++) {
        add(array_get<Flagger>(&f->list, i)->texture);
        add(array_get<Flagger>(&f->list, i)->texture_active);
    }
    for (int t : f->start.textures)
        add(t);
    for (int t : f->lap_board.textures)
        add(t);
    const Terrain *terrain = &track->terrain;
    for (int i = 0; i < terrain->surface_count && i < SURFACE_MAX; i++)
        for (const RoostType &roost : terrain->surfaces[i].roost)
            add(roost.texture);
    std::sort(tids.begin(), tids.end());
    tids.erase(std::unique(tids.begin(), tids.end()), tids.end());
    return tids;
}

}  // namespace

int atlas_layout(AtlasCell *cells, int count) {
    std::vector<int> order;
    for (int i = 0; i < count; i++) {
        AtlasCell &c = cells[i];
        c.x = c.y = -1;
        if (c.width > 0 && c.height > 0 && c.width % ATLAS_BORDER == 0 &&
            c.height % ATLAS_BORDER == 0 && c.width <= ATLAS_PICTURE_MAX &&
            c.height <= ATLAS_PICTURE_MAX)
            order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(),
                     [cells](int a, int b) { return cells[a].height > cells[b].height; });
    // Rows of cells, tallest first; a cell is its picture and the border round it.
    int x = 0, y = 0, row = 0, used = 0;
    for (int i : order) {
        AtlasCell &c = cells[i];
        int w = c.width + 2 * ATLAS_BORDER, h = c.height + 2 * ATLAS_BORDER;
        if (x + w > ATLAS_WIDTH) {
            y += row;
            x = row = 0;
        }
        if (y + h > ATLAS_HEIGHT_MAX)
            continue;
        c.x = x + ATLAS_BORDER;
        c.y = y + ATLAS_BORDER;
        x += w;
        row = std::max(row, h);
        used = std::max(used, y + h);
    }
    if (used == 0)
        return 0;
    int height = 1;
    while (height < used)
        height *= 2;
    return height;
}

void atlas_fill(uint8_t *level_pixels, int atlas_width, const AtlasCell *cell, int level,
                const uint8_t *picture) {
    const int border = ATLAS_BORDER >> level;
    const int w = cell->width >> level, h = cell->height >> level;
    const int stride = atlas_width >> level;
    const int x0 = (cell->x >> level) - border, y0 = (cell->y >> level) - border;
    for (int j = 0; j < h + 2 * border; j++) {
        int sj = std::clamp(j - border, 0, h - 1);
        uint8_t *row = level_pixels + (size_t(y0 + j) * size_t(stride) + size_t(x0)) * 4;
        for (int i = 0; i < w + 2 * border; i++) {
            int si = std::clamp(i - border, 0, w - 1);
            const uint8_t *texel = picture + (size_t(sj) * size_t(w) + size_t(si)) * 4;
            std::copy(texel, texel + 4, row + size_t(i) * 4);
        }
    }
}

void billboard_atlas_free() {
    if (atlas.tid) {
        gl_state_forget_texture(atlas.tid);
        glDeleteTextures(1, &atlas.tid);
    }
    atlas.tid = 0;
    atlas.places.clear();
}

void billboard_atlas_make(const Track *track) {
    billboard_atlas_free();
    if (!track)
        return;
    std::vector<unsigned> tids = atlas_candidates(track);
    std::vector<unsigned> kept;
    std::vector<AtlasCell> cells;
    for (unsigned tid : tids) {
        int w, h;
        if (atlas_fits(tid, &w, &h)) {
            kept.push_back(tid);
            cells.push_back(AtlasCell{w, h, -1, -1});
        }
    }
    // One picture gains nothing from an atlas; a driver must hold the atlas's size.
    int height = cells.size() > 1 ? atlas_layout(cells.data(), int(cells.size())) : 0;
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    if (height == 0 || max_size < ATLAS_WIDTH || max_size < height) {
        gl_state_reset();
        return;
    }
    // The atlas's levels one after another, as texture_upload takes them.
    size_t level_offset[ATLAS_LEVELS], total = 0;
    for (int level = 0; level < ATLAS_LEVELS; level++) {
        level_offset[level] = total;
        total += size_t(ATLAS_WIDTH >> level) * size_t(height >> level) * 4;
    }
    std::vector<uint8_t> pixels(total, 0), picture;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    unsigned last = 0;
    for (size_t k = 0; k < kept.size(); k++) {
        const AtlasCell &c = cells[k];
        if (c.x < 0)
            continue;
        gl_state_bind_texture(0, kept[k]);
        for (int level = 0; level < ATLAS_LEVELS; level++) {
            picture.resize(size_t(c.width >> level) * size_t(c.height >> level) * 4);
            glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, picture.data());
            atlas_fill(pixels.data() + level_offset[level], ATLAS_WIDTH, &c, level,
                       picture.data());
        }
        last = std::max(last, kept[k]);
    }
    atlas.tid = texture_upload(pixels.data(), ATLAS_WIDTH, height, 4, ATLAS_LEVELS, 0);
    if (atlas.tid) {
        atlas.places.assign(size_t(last) + 1, AtlasPlace{0, 0, 0, 0});
        for (size_t k = 0; k < kept.size(); k++) {
            const AtlasCell &c = cells[k];
            if (c.x >= 0)
                atlas.places[kept[k]] =
                    AtlasPlace{float(c.x) / float(ATLAS_WIDTH), float(c.y) / float(height),
                               float(c.width) / float(ATLAS_WIDTH),
                               float(c.height) / float(height)};
        }
    }
    gl_state_reset();
}

unsigned billboard_atlas_texture() { return atlas.tid; }

const AtlasPlace *billboard_atlas_place(unsigned tid) {
    if (tid >= atlas.places.size() || atlas.places[tid].ss <= 0)
        return nullptr;
    return &atlas.places[tid];
}
