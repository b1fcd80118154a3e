// The game's icon, painted from shapes in a unit square so that every size is drawn afresh
// rather than scaled: each pixel averages 4 x 4 samples of the layered shapes.
#include "icon.h"

#include <cmath>
#include <cstdio>

#include "picture.h"

namespace {

constexpr int ICON_SIZES[] = {48, 64, 128, 256};   // hicolor sizes, pixels
constexpr int SUBSAMPLES = 4;                      // samples per pixel along each axis
constexpr float PI = 3.14159265f;

constexpr float TILE_CORNER = 0.18f;   // rounded corner radius of the tile
constexpr float TYRE_OUTER = 0.40f;    // tyre carcass, outer radius
constexpr float TYRE_INNER = 0.30f;    // tyre carcass, inner radius (the bead)
constexpr float KNOB_OUTER = 0.445f;   // tips of the knobs
constexpr int KNOBS = 26;              // knobs around the tread, every other one shorter
constexpr float RIM_INNER = 0.265f;    // the rim shows as a band inside the bead
constexpr float STROKE = 0.068f;       // width of the letter's strokes

float clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// Distance from p to the segment a-b.
float segment_distance(float px, float py, float ax, float ay, float bx, float by)
{
    float dx = bx - ax, dy = by - ay;
    float t = clamp01(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy));
    return hypotf(px - ax - t * dx, py - ay - t * dy);
}

// The letter R: a stem, a bowl on its upper half and a leg kicking out to the lower right.
bool in_letter(float x, float y)
{
    float half = STROKE / 2;
    const float stem = 0.405f, top = 0.335f, middle = 0.515f, bottom = 0.665f;
    const float bowl_x = 0.50f, bowl_y = (top + middle) / 2, bowl_r = (middle - top) / 2;
    if (segment_distance(x, y, stem, top, stem, bottom) < half ||
        segment_distance(x, y, stem, top, bowl_x, top) < half ||
        segment_distance(x, y, stem, middle, bowl_x, middle) < half ||
        segment_distance(x, y, bowl_x - 0.02f, middle, 0.605f, bottom) < half)
        return true;
    return x >= bowl_x && fabsf(hypotf(x - bowl_x, y - bowl_y) - bowl_r) < half;
}

// Inside the tile: a square with rounded corners.
bool in_tile(float x, float y)
{
    float cx = fminf(fmaxf(x, TILE_CORNER), 1 - TILE_CORNER);
    float cy = fminf(fmaxf(y, TILE_CORNER), 1 - TILE_CORNER);
    return x >= 0 && x <= 1 && y >= 0 && y <= 1 && hypotf(x - cx, y - cy) <= TILE_CORNER;
}

// The colour of the icon at one sample point (unit square, y down); alpha 0 outside.
Color icon_sample(float x, float y)
{
    if (!in_tile(x, y))
        return Color{0, 0, 0, 0};
    if (in_letter(x, y))
        return rgb(250, 248, 240);
    float dx = x - 0.5f, dy = y - 0.5f;
    float radius = hypotf(dx, dy);
    if (radius < RIM_INNER)   // the hub's shadow, a darker orange
        return mix(rgb(200, 92, 24), rgb(150, 62, 16), radius / RIM_INNER);
    if (radius < TYRE_INNER)
        return rgb(196, 200, 206);   // the rim
    if (radius < TYRE_OUTER)   // the carcass, lit a little from above
        return shade(rgb(44, 42, 40), 1.0f - 0.5f * dy);
    if (radius < KNOB_OUTER) {   // staggered knobs, as on a knobby's tread
        float turn = (atan2f(dy, dx) + PI) / (2 * PI) * KNOBS;
        float across = turn - floorf(turn);
        float tip = int(floorf(turn)) % 2 ? KNOB_OUTER - 0.018f : KNOB_OUTER;
        if (across > 0.25f && across < 0.75f && radius < tip)
            return shade(rgb(44, 42, 40), 1.0f - 0.5f * dy);
    }
    // The tile: a dirt-orange sky over a darker ground.
    return mix(rgb(242, 140, 40), rgb(168, 78, 22), y);
}

Picture icon_draw(int size)
{
    Picture p = picture_make(size, size, 4, Color{0, 0, 0, 0});
    const float samples = SUBSAMPLES * SUBSAMPLES;
    for (int py = 0; py < size; py++)
        for (int px = 0; px < size; px++) {
            // Averaged with alpha as weight, so the corners fade without darkening.
            float r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < SUBSAMPLES; sy++)
                for (int sx = 0; sx < SUBSAMPLES; sx++) {
                    Color c = icon_sample((px + (sx + 0.5f) / SUBSAMPLES) / size,
                                          (py + (sy + 0.5f) / SUBSAMPLES) / size);
                    float w = c.a / 255;
                    r += c.r * w;
                    g += c.g * w;
                    b += c.b * w;
                    a += w;
                }
            if (a > 0)
                picture_set(&p, px, py, Color{r / a, g / a, b / a, 255 * a / samples});
        }
    return p;
}

}   // namespace

void icons_write_all()
{
    for (int size : ICON_SIZES) {
        char name[32];
        snprintf(name, sizeof name, "@icon%d.png", size);
        picture_save_png(icon_draw(size), name);
    }
}
