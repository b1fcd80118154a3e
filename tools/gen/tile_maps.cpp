// Normal and specular maps of the ground tiles, derived from the painted tile pictures: the
// brightness is read as height (seamless, so the slopes wrap around the edges), grass blades
// are matt, and wet clay shines.
#include "tile_maps.h"

#include <algorithm>
#include <cmath>

#include "course.h"
#include "picture.h"

namespace {

struct SurfaceFinish {
    float bump;        // slope per unit of brightness difference
    float shine;       // specular strength 0 .. 1
    float shininess;   // specular exponent
};

// Per base surface: loam, hard-pack, sand, grass, mud.
const SurfaceFinish FINISH[SURFACE_BASE_COUNT] = {
    {3.0f, 0.18f, 10.0f}, {2.5f, 0.28f, 20.0f}, {1.6f, 0.22f, 12.0f}, {2.0f, 0.06f, 6.0f}, {1.8f, 0.55f, 40.0f},
};

float brightness(const Picture &p, int x, int y) {
    x = (x % p.width + p.width) % p.width;
    y = (y % p.height + p.height) % p.height;
    Color c = picture_get(p, x, y);
    return (0.3f * c.r + 0.59f * c.g + 0.11f * c.b) / 255.0f;
}

}  // namespace

std::string tile_map_name(const std::string &tile, const char *suffix) {
    size_t dot = tile.rfind('.');
    if (dot == std::string::npos) return tile + suffix;
    return tile.substr(0, dot) + suffix + tile.substr(dot);
}

void tile_maps_write(const Picture &tile, const std::string &name, int surface) {
    const SurfaceFinish &f = FINISH[std::clamp(surface, 0, SURFACE_BASE_COUNT - 1)];
    Picture norm = picture_make(tile.width, tile.height, 3, rgb(128, 128, 255));
    Picture spec = picture_make(tile.width, tile.height, 3, rgb(0, 0, 0));
    for (int y = 0; y < tile.height; y++)
        for (int x = 0; x < tile.width; x++) {
            float dx = (brightness(tile, x + 1, y) - brightness(tile, x - 1, y)) * 0.5f * f.bump;
            float dy = (brightness(tile, x, y + 1) - brightness(tile, x, y - 1)) * 0.5f * f.bump;
            float len = std::sqrt(dx * dx + dy * dy + 1.0f);
            picture_set(&norm, x, y, rgb((-dx / len + 1) * 127.5f, (-dy / len + 1) * 127.5f, (1 / len + 1) * 127.5f));
            // Grass (green above red and blue) is matt whatever the base; bright stones shine.
            Color c = picture_get(tile, x, y);
            float green = std::clamp((c.g - std::max(c.r, c.b)) / 40.0f, 0.0f, 1.0f);
            float strength = f.shine * (1 - green) * (0.5f + 0.5f * brightness(tile, x, y));
            float shininess = f.shininess * (1 - green) + 6.0f * green;
            picture_set(&spec, x, y, rgb(strength * 255, shininess / 128 * 255, 0));
        }
    picture_save_png(norm, tile_map_name(name, "_norm").c_str());
    picture_save_png(spec, tile_map_name(name, "_spec").c_str());
}
