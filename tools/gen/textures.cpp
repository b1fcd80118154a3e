// Ground tile textures painted by code: seamless pictures (every pattern wraps around the
// picture's edges) of loam with clods and tread marks, hard-pack with cracks and stones,
// rippled sand, grass blades and wet clay; the transition tiles blend a base into grass
// along a noisy edge that matches across neighbouring tiles; plus roost particles and
// decals.
#include "textures.h"

#include <algorithm>
#include <cmath>

#include "gen.h"
#include "land.h"
#include "noise.h"
#include "picture.h"
#include "tile_maps.h"

namespace {

// Each tile picture is TILE by TILE texels, and tile_noise scales its coordinates by this same
// TILE so that one noise period spans exactly one tile.
const int TILE = 128;   // texels per tile texture side
// Indexed by base surface. The same names build the tile, alternate, transition and roost file
// names, so the order must match the surface numbering and roost_colors below.
const char *const BASE_NAMES[SURFACE_BASE_COUNT] = {"loam", "hardpack", "sand", "grass", "mud"};

// Seamless fractal noise over the tile, 0 .. 1 roughly.
float tile_noise(int x, int y, int period, int octaves, uint32_t seed)
{
    // u and v run from 0 to period across the tile, and the same period goes to the tiled noise,
    // so the value at x = TILE meets the value at x = 0.
    float u = (float)x / TILE * period, v = (float)y / TILE * period;
    return 0.5f + 0.5f * noise_tiled_fbm(u, v, period, octaves, seed);
}

// Fills every texel with base shaded by broad tiled noise plus a per-texel hash speckle. The hash
// has no neighbourhood, so it cannot leave a seam.
void grain(Picture *p, Color base, float amount, int period, uint32_t seed)
{
    for (int y = 0; y < TILE; y++)
        for (int x = 0; x < TILE; x++) {
            float n = tile_noise(x, y, period, 3, seed);
            // The hash's top 8 bits give a value from 0 to 1.
            float fine = (noise_hash(x, y, seed + 1) >> 24) / 255.0f;
            // Example: amount 0.22, n = 1 and fine = 0.5 give f = 1.22. The speckle alone moves f
            // by at most ±0.05.
            float f = 1 + amount * (n - 0.5f) * 2 + 0.10f * (fine - 0.5f);
            picture_set(p, x, y, shade(base, f));
        }
}

// Small stones or clods: a disc lit from the top left with a shadow below right.
void stones(Picture *p, NoiseRandom *rnd, int count, float rmin, float rmax, Color c)
{
    for (int i = 0; i < count; i++) {
        float x = noise_range(rnd, 0, TILE), y = noise_range(rnd, 0, TILE);
        float r = noise_range(rnd, rmin, rmax);
        Color k = shade(c, noise_range(rnd, 0.8f, 1.2f));
        // The shadow is drawn first and offset 0.7 down and right, so the stone drawn over it
        // leaves only a dark crescent on that side.
        picture_disc(p, x + 0.7f, y + 0.7f, r, rgb(0, 0, 0, 90), true);
        picture_disc(p, x, y, r, k, true);
        // The highlight is 0.45 of the radius, moved up and left by 0.3 of it.
        picture_disc(p, x - r * 0.3f, y - r * 0.3f, r * 0.45f, shade(k, 1.25f), true);
    }
}

// A tyre track across the tile: a darker band with tread bars, running along x or y with
// a gentle wiggle that repeats with the tile, so that it wraps without a seam.
void tread(Picture *p, NoiseRandom *rnd, float strength)
{
    float c0 = noise_range(rnd, 0, TILE);
    float wiggle = noise_range(rnd, -4, 4);
    float half = noise_range(rnd, 3.5f, 5.5f);
    bool vertical = noise_uniform(rnd) < 0.5f;
    for (int a = 0; a < TILE; a++) {
        // The wiggle is one full sine period over the tile's length, so the centre at a = 0 and at
        // a = TILE is the same.
        float centre = c0 + wiggle * sinf(6.2831853f * a / TILE);
        // Covers one texel past each side of the band. Example: half = 4.5 spans d = -5 .. 5.
        for (int d = (int)-half - 1; d <= (int)half + 1; d++) {
            // The alpha ramps off at the rim: for half 4.5, d = 4 gives 1 and d = 5 gives 0.
            float edge = std::clamp(half + 0.5f - fabsf((float)d), 0.0f, 1.0f);
            // Tread bars are 4 texels long every 8, and only inside the band's rim. Between bars
            // the band keeps 0.55 of its darkness.
            bool bar = ((a / 4) % 2 == 0) && fabsf((float)d) < half - 1;
            float k = strength * edge * (bar ? 1.0f : 0.55f);
            int b = (int)floorf(centre) + d;
            picture_blend(p, vertical ? b : a, vertical ? a : b, rgb(20, 14, 10, 255 * k), true);
        }
    }
}

Picture paint_loam(uint32_t seed)
{
    Picture p = picture_make(TILE, TILE, 3, rgb(0, 0, 0));
    // The same seed drives the grain noise and the random stream. Every feature is drawn from one
    // stream, so reordering or adding a call moves all later clods, stones and tracks.
    grain(&p, rgb(96, 68, 46), 0.22f, 4, seed);
    NoiseRandom rnd;
    noise_seed(&rnd, seed);
    stones(&p, &rnd, 90, 0.6f, 2.2f, rgb(110, 80, 56));   // clods
    stones(&p, &rnd, 14, 0.8f, 1.8f, rgb(128, 122, 112)); // stones
    tread(&p, &rnd, 0.35f);
    tread(&p, &rnd, 0.25f);
    return p;
}

Picture paint_hardpack(uint32_t seed)
{
    Picture p = picture_make(TILE, TILE, 3, rgb(0, 0, 0));
    grain(&p, rgb(156, 124, 88), 0.12f, 2, seed);
    NoiseRandom rnd;
    noise_seed(&rnd, seed);
    // Each crack takes 22 steps of 2 texels, about 44 texels in all. Its heading turns by up to
    // ±0.6 radians per step.
    for (int i = 0; i < 10; i++) {   // cracks: short random walks
        float x = noise_range(&rnd, 0, TILE), y = noise_range(&rnd, 0, TILE);
        float a = noise_range(&rnd, 0, 6.283f);
        for (int k = 0; k < 22; k++) {
            float nx = x + cosf(a) * 2, ny = y + sinf(a) * 2;
            picture_line(&p, x, y, nx, ny, 1, rgb(80, 60, 42, 200), true);
            x = nx, y = ny;
            a += noise_range(&rnd, -0.6f, 0.6f);
        }
    }
    stones(&p, &rnd, 30, 0.5f, 1.6f, rgb(140, 136, 128));
    tread(&p, &rnd, 0.18f);
    return p;
}

Picture paint_sand(uint32_t seed)
{
    Picture p = picture_make(TILE, TILE, 3, rgb(0, 0, 0));
    for (int y = 0; y < TILE; y++)
        for (int x = 0; x < TILE; x++) {
            float warp = 3 * tile_noise(x, y, 2, 2, seed + 3);
            // Over one tile the x term makes 4 whole waves and the y term 8, and the warp comes
            // from tiled noise, so the ripples wrap.
            float ripple = sinf(6.2831853f * (x * 2 + y * 4 + warp * 16) / TILE * 2);
            float n = tile_noise(x, y, 4, 3, seed);
            float fine = (noise_hash(x, y, seed + 1) >> 24) / 255.0f;
            float f = 1 + 0.07f * ripple + 0.12f * (n - 0.5f) + 0.12f * (fine - 0.5f);
            picture_set(&p, x, y, shade(rgb(214, 188, 134), f));
        }
    NoiseRandom rnd;
    noise_seed(&rnd, seed);
    // Odd and even indices alternate dark and light grains.
    for (int i = 0; i < 160; i++)   // dark and light grains
        picture_blend(&p, (int)noise_range(&rnd, 0, TILE), (int)noise_range(&rnd, 0, TILE),
                      i % 2 ? rgb(120, 100, 70, 160) : rgb(245, 235, 210, 160), true);
    tread(&p, &rnd, 0.12f);
    return p;
}

Picture paint_grass(uint32_t seed)
{
    Picture p = picture_make(TILE, TILE, 3, rgb(0, 0, 0));
    grain(&p, rgb(56, 82, 34), 0.25f, 4, seed);
    NoiseRandom rnd;
    noise_seed(&rnd, seed);
    for (int i = 0; i < 1400; i++) {   // blades: short strokes leaning with the wind
        float x = noise_range(&rnd, 0, TILE), y = noise_range(&rnd, 0, TILE);
        // The lean is biased to positive x, so blades mostly tilt one way. Each blade is drawn
        // upwards from its root.
        float len = noise_range(&rnd, 3, 8), lean = noise_range(&rnd, -0.5f, 0.9f);
        float g = noise_range(&rnd, 0.7f, 1.35f);
        Color c = rgb(58 * g, 112 * g, 36 * g, 210);
        picture_line(&p, x, y, x + lean * len, y - len, 1, c, true);
    }
    for (int i = 0; i < 25; i++)   // bare earth showing through
        picture_disc(&p, noise_range(&rnd, 0, TILE), noise_range(&rnd, 0, TILE),
                     noise_range(&rnd, 0.8f, 2.0f), rgb(82, 62, 40, 140), true);
    return p;
}

Picture paint_mud(uint32_t seed)
{
    Picture p = picture_make(TILE, TILE, 3, rgb(0, 0, 0));
    for (int y = 0; y < TILE; y++)
        for (int x = 0; x < TILE; x++) {
            float n = tile_noise(x, y, 4, 3, seed);
            // Clay is only wet where the second noise is above 0.55, and fully wet from about
            // 0.72. Example: 0.65 gives 0.6, which mixes in 27% of the grey sheen.
            float wet = std::clamp((tile_noise(x, y, 2, 3, seed + 5) - 0.55f) * 6, 0.0f, 1.0f);
            Color c = shade(rgb(72, 54, 40), 0.85f + 0.4f * n);
            c = mix(c, rgb(110, 110, 112), wet * 0.45f);   // water sheen
            picture_set(&p, x, y, c);
        }
    NoiseRandom rnd;
    noise_seed(&rnd, seed);
    tread(&p, &rnd, 0.5f);
    tread(&p, &rnd, 0.4f);
    stones(&p, &rnd, 20, 0.8f, 2.4f, rgb(60, 44, 32));
    return p;
}

Picture paint_base(int surface, int variant)
{
    // Seeds stay distinct for surfaces 0 to 4 and variants 0 and 1, because surface steps of 17
    // stay under the variant step of 1000. Example: surface 2, variant 1 gives 5034.
    uint32_t seed = 4000 + surface * 17 + variant * 1000;
    switch (surface) {
    case SURFACE_HARDPACK: return paint_hardpack(seed);
    case SURFACE_SAND: return paint_sand(seed);
    case SURFACE_GRASS: return paint_grass(seed);
    case SURFACE_MUD: return paint_mud(seed);
    // Loam and any unlisted surface fall back to loam.
    default: return paint_loam(seed);
    }
}

// A base tile with grass on the corners of mask (bit 8 top left, 4 top right, 2 bottom
// left, 1 bottom right). The edge's noise is the same on every tile, so edges meet.
Picture paint_transition(const Picture &base, const Picture &grass, int mask)
{
    Picture p = base;
    // Each corner flag is 1 or 0 and is used as a bilinear weight below.
    float c8 = mask & 8 ? 1 : 0, c4 = mask & 4 ? 1 : 0, c2 = mask & 2 ? 1 : 0, c1 = mask & 1 ? 1 : 0;
    for (int y = 0; y < TILE; y++)
        for (int x = 0; x < TILE; x++) {
            float u = (x + 0.5f) / TILE, v = (y + 0.5f) / TILE;
            // Along a shared edge, w depends only on that edge's two corners, and the noise seed
            // is fixed, so neighbouring tiles blend identically there.
            float w = (c8 * (1 - u) + c4 * u) * (1 - v) + (c2 * (1 - u) + c1 * u) * v;
            float n = tile_noise(x, y, 4, 3, 777) - 0.5f;
            // The blend is a steep ramp around w = 0.5. Example: mask 8 at the tile centre gives w
            // = 0.25, and with no noise t = (−0.25)·7 + 0.5 = −1.25, which clamps to base.
            float t = std::clamp((w + 0.55f * n - 0.5f) * 7 + 0.5f, 0.0f, 1.0f);
            Color out = mix(picture_get(base, x, y), picture_get(grass, x, y), t);
            // rim is 1 where t = 0.5 and 0 at pure base or pure grass, so the seam darkens by up
            // to 18%.
            float rim = 1 - fabsf(t - 0.5f) * 2;   // darker soil along the grass edge
            picture_set(&p, x, y, shade(out, 1 - 0.18f * rim));
        }
    return p;
}

Picture paint_roost(Color c, int kind, uint32_t seed)
{
    const int N = 32;
    // The picture starts fully transparent but already carries the colour, so any filtered edge
    // blends towards c rather than black.
    Picture p = picture_make(N, N, 4, rgb(c.r, c.g, c.b, 0));
    NoiseRandom rnd;
    noise_seed(&rnd, seed);
    if (kind == 1) {   // a soft cloud of dust
        for (int y = 0; y < N; y++)
            for (int x = 0; x < N; x++) {
                float dx = (x + 0.5f - N / 2.0f) / (N / 2.0f), dy = (y + 0.5f - N / 2.0f) / (N / 2.0f);
                float d = sqrtf(dx * dx + dy * dy);
                float n = 0.5f + 0.5f * noise_fbm(x / 6.0f, y / 6.0f, 3, seed);
                // The alpha falls from the centre to 0 at the inscribed circle and is mottled by
                // noise to between half and full.
                float a = std::clamp(1 - d, 0.0f, 1.0f) * (0.5f + 0.5f * n);
                picture_set(&p, x, y, rgb(c.r, c.g, c.b, 200 * a));
            }
        return p;
    }
    for (int i = 0; i < 9; i++) {   // a clump of clods or bits of turf
        // With centres in 9 to 23 and radii up to 5.5, every clod stays within 3.5 to 28.5, inside
        // the 32-texel picture.
        float x = noise_range(&rnd, 9, 23), y = noise_range(&rnd, 9, 23);
        float r = noise_range(&rnd, 2.5f, 5.5f);
        Color k = shade(c, noise_range(&rnd, 0.75f, 1.15f));
        // The clod is forced opaque, since the shade of c would otherwise keep its alpha.
        k.a = 255;
        picture_disc(&p, x, y, r, k, false);
        picture_disc(&p, x - r * 0.3f, y - r * 0.3f, r * 0.4f, shade(k, 1.2f), false);
    }
    return p;
}

void decal_pictures()
{
    // The start line: a white band with a chequered edge.
    Picture line = picture_make(256, 32, 4, rgb(255, 255, 255, 0));
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 256; x++) {
            float n = 0.5f + 0.5f * noise_fbm(x / 5.0f, y / 5.0f, 2, 91);
            // The chequer covers rows 20 to 31 in squares 8 wide and 6 high. The second band of 6
            // rows is shifted by one square.
            bool chequer = y >= 20 && ((x / 8 + (y - 20) / 6) % 2 == 0);
            Color c = chequer ? rgb(20, 20, 20, 230) : rgb(245, 245, 240, 210 * (0.6f + 0.4f * n));
            picture_set(&line, x, y, c);
        }
    picture_save_png(line, "@decals/startline.png");

    // Skid marks: dark smears that fade at both ends.
    Picture skid = picture_make(64, 256, 4, rgb(24, 18, 14, 0));
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 64; x++) {
            // along goes from 0 at both ends to 1 in the middle, and across from 1 at the centre
            // column to 0 at the sides. The peak alpha is 150.
            float along = sinf(3.1415926f * (y + 0.5f) / 256);
            float across = 1 - fabsf((x + 0.5f - 32) / 32);
            float n = 0.5f + 0.5f * noise_fbm(x / 4.0f, y / 12.0f, 3, 92);
            picture_set(&skid, x, y, rgb(24, 18, 14, 150 * along * across * n));
        }
    picture_save_png(skid, "@decals/skid.png");

    // A painted logo for the stadium floor.
    Picture logo = picture_make(256, 128, 4, rgb(255, 255, 255, 0));
    picture_disc(&logo, 128, 64, 60, rgb(200, 40, 30, 200), false);
    // The white disc inside the red one leaves a red ring 10 pixels wide.
    picture_disc(&logo, 128, 64, 50, rgb(240, 240, 235, 200), false);
    const char *text = "RUTMOOR";
    // Centres the text horizontally using its width at scale 4.
    picture_text(&logo, 128 - picture_text_width(text, 4) / 2, 50, text, 4, rgb(30, 30, 40, 230));
    picture_save_png(logo, "@decals/logo.png");
}

}   // namespace

std::string texture_tile_name(int type)
{
    if (type < SURFACE_BASE_COUNT)
        return gen_format("@tiles/%s.png", BASE_NAMES[type]);
    // Alternates begin at LAND_FIRST_ALTERNATE and reuse the base names with "-alt1".
    if (type >= LAND_FIRST_ALTERNATE)
        return gen_format("@tiles/%s-alt1.png", BASE_NAMES[type - LAND_FIRST_ALTERNATE]);
    // Transitions come 14 to a base. Masks run from 1 to 14, because 0 would be pure base and 15
    // pure grass. Example: 16 past the bases gives pair 1 and mask 3, written as "0011".
    int pair = (type - SURFACE_BASE_COUNT) / 14, mask = (type - SURFACE_BASE_COUNT) % 14 + 1;
    return gen_format("@tiles/%s-grass-%d%d%d%d.png", BASE_NAMES[LAND_TRANSITION_BASES[pair]],
                      (mask >> 3) & 1, (mask >> 2) & 1, (mask >> 1) & 1, mask & 1);
}

std::string texture_roost_name(int surface)
{
    return gen_format("@particles/roost_%s.png", BASE_NAMES[surface]);
}

void textures_write_all()
{
    // The variant-0 bases are kept, because every transition below blends two of them.
    Picture bases[SURFACE_BASE_COUNT];
    for (int s = 0; s < SURFACE_BASE_COUNT; s++) {
        bases[s] = paint_base(s, 0);
        picture_save_png(bases[s], texture_tile_name(s).c_str());
        tile_maps_write(bases[s], texture_tile_name(s), s);
        Picture alternate = paint_base(s, 1);
        picture_save_png(alternate, texture_tile_name(LAND_FIRST_ALTERNATE + s).c_str());
        tile_maps_write(alternate, texture_tile_name(LAND_FIRST_ALTERNATE + s), s);
    }
    for (int t = SURFACE_BASE_COUNT; t < LAND_FIRST_ALTERNATE; t++) {
        int pair = (t - SURFACE_BASE_COUNT) / 14, mask = (t - SURFACE_BASE_COUNT) % 14 + 1;
        // Grass always comes from the variant-0 grass tile.
        Picture p = paint_transition(bases[LAND_TRANSITION_BASES[pair]], bases[SURFACE_GRASS], mask);
        picture_save_png(p, texture_tile_name(t).c_str());
        // A transition's maps take the finish of its base surface, not grass.
        tile_maps_write(p, texture_tile_name(t), LAND_TRANSITION_BASES[pair]);
    }
    const Color roost_colors[SURFACE_BASE_COUNT] = {rgb(100, 72, 48), rgb(150, 120, 86),
                                                    rgb(214, 190, 138), rgb(70, 110, 40),
                                                    rgb(66, 50, 38)};
    for (int s = 0; s < SURFACE_BASE_COUNT; s++)
        picture_save_png(paint_roost(roost_colors[s], 0, 500 + s), texture_roost_name(s).c_str());
    picture_save_png(paint_roost(rgb(200, 180, 150), 1, 510), "@particles/dust.png");
    // The reader's default particle picture.
    picture_save_png(paint_roost(roost_colors[SURFACE_LOAM], 0, 520), "@roost.png");
    // The decals depend on no tile, so they come last.
    decal_pictures();
}
