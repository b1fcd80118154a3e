// The software composer without a display: tiles times the light map on a field of four
// solid tiles, the light blended bilinearly like the driver, decals (also absurd ones), the
// fast loops giving the plain loops' bytes, and the light-map chunks.
#include "render/ground_compose.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "track/decals.h"
#include "track/terrain.h"

namespace {

// A picture with its full chain, every level one colour (or noise when seeded).
struct Picture {
    // Every level's texels lie back to back, largest first, each texel holding `components` bytes.
    std::vector<uint8_t> pixels;
    GroundPicture pic{};
    Picture(int side, int components, std::vector<uint8_t> colour, unsigned seed = 0) {
        // With seed 0 the generator is never used and every texel takes colour, which then needs
        // at least `components` entries; seeded pictures ignore colour, so an empty one is passed.
        std::mt19937 rng(seed);
        int levels = 0;
        // Halves the side down to 1: side 16 gives levels of 16, 8, 4, 2 and 1, five in all, and a
        // side of 6 would give 6, 3 and 1.
        for (int s = side; s >= 1; s /= 2) {
            levels++;
            for (int k = 0; k < s * s; k++)
                for (int ch = 0; ch < components; ch++)
                    pixels.push_back(seed ? (uint8_t)rng() : colour[ch]);
        }
        // pic points into pixels, so whoever keeps a copy of pic must take it again after this
        // Picture is replaced.
        pic = GroundPicture{pixels.data(), side, side, components, levels};
    }
};

// The 64 x 64-tile field: surfaces 0 .. 3 fill the four quadrants; light byte `light` everywhere.
struct FourTiles {
    Terrain t{};
    std::vector<Picture> tiles;
    std::vector<GroundPicture> pics;
    // Every light byte equals light; the tests compare against expected_lit of that byte.
    explicit FourTiles(uint8_t light) {
        EXPECT_EQ(terrain_create(&t, 6, 1.0f, nullptr), 1);   // a 128 ft field
        t.surface_count = 4;
        // Surface from the quadrant: i >= 32 adds 1 and j >= 32 adds 2, so tile (40, 10) takes
        // surface 1 and (40, 50) surface 3.
        for (int j = 0; j < 64; j++)
            for (int i = 0; i < 64; i++) t.tilemap[j * 64 + i] = (uint8_t)((i >= 32) + 2 * (j >= 32));
        // All three channels of every light sample get the same byte.
        memset(t.shading, light, (size_t)t.grid_size * t.grid_size * 3);
        const std::vector<uint8_t> colours[4] = {{200, 40, 40}, {40, 200, 40}, {40, 40, 200}, {250, 250, 250}};
        // 16-texel pictures with five levels, every level the same colour, so whichever level the
        // composer picks yields that colour.
        for (const auto &c : colours) tiles.emplace_back(16, 3, c);
        // pics holds each tile's GroundPicture in surface order, the array the compose input
        // passes on.
        for (const auto &p : tiles) pics.push_back(p.pic);
    }
    ~FourTiles() { terrain_free(&t); }
    // No decals; fast picks the fast loops (1) or the plain loops (0).
    GroundComposeInput input(int fast) const {
        return GroundComposeInput{&t, pics.data(), (int)pics.size(), nullptr, 0, fast};
    }
};

// Byte 128 stands for full light: the result is colour * light * 2 / 255, rounded to nearest and
// capped at 255. Colour 200 at light 128 gives (51200 + 127) / 255 = 201; colour 250 at light 255
// gives 500, capped to 255.
uint8_t expected_lit(int colour, int light) {
    int v = (colour * light * 2 + 127) / 255;
    return (uint8_t)(v > 255 ? 255 : v);
}

TEST(GroundCompose, EachTilePictureTimesTheLightMap) {
    struct Case { uint8_t light; int fast; };
    // Light 255 checks the cap, light 64 the darkening, and light 128 runs both loops.
    for (Case c : {Case{128, 0}, Case{128, 1}, Case{64, 1}, Case{255, 0}}) {
        FourTiles f(c.light);
        GroundComposeInput in = f.input(c.fast);
        const int dim = 64;
        std::vector<uint8_t> out(dim * dim * 3);
        // Level 6 at square (0, 0) spans the whole 128-sample field, so 64 texels give one texel
        // per tile.
        ground_compose_software(&in, 6, 0, 0, dim, out.data());
        for (int j = 0; j < dim; j++)
            for (int i = 0; i < dim; i++) {
                // The surface FourTiles gave this texel's tile; its picture's first texel is its
                // colour on every level.
                int s = (i >= 32) + 2 * (j >= 32);
                for (int ch = 0; ch < 3; ch++)
                    ASSERT_EQ(out[(j * dim + i) * 3 + ch], expected_lit(f.tiles[s].pixels[ch], c.light))
                        << "texel " << i << "," << j << " light " << (int)c.light;
            }
    }
}

TEST(GroundCompose, LightMapBlendsBilinearlyBetweenSamplesLikeTheDriver) {
    // Light 0 is overwritten below with a ramp.
    FourTiles f(0);
    f.tiles[0] = Picture(4, 3, {255, 255, 255});
    // The picture was replaced, so the input's copy is taken again.
    f.pics[0] = f.tiles[0].pic;
    // Light depends only on the column: 0, 40, 80 and so on, capped at 255, so one row stands for
    // all.
    for (int r = 0; r < f.t.grid_size; r++)
        for (int c = 0; c < f.t.grid_size; c++)
            memset(f.t.shading + ((size_t)r * f.t.grid_size + c) * 3, c * 40 > 255 ? 255 : c * 40, 3);
    for (int fast : {0, 1}) {
        GroundComposeInput in = f.input(fast);
        uint8_t out[4 * 4 * 3];
        // Tile (0, 0) at four texels: centres at samples 0.25, 0.75, 1.25 and 1.75.
        ground_compose_software(&in, 0, 0, 0, 4, out);
        const int light[4] = {10, 30, 50, 70};
        // At centre 0.25, between sample 0 (light 0) and sample 1 (light 40), the light is 10, and
        // so on up to 70 at 1.75. Only red in row 2 is checked; for i = 0, (255 * 10 * 2 + 127) /
        // 255 gives 20.
        for (int i = 0; i < 4; i++) EXPECT_EQ(out[(2 * 4 + i) * 3], expected_lit(255, light[i])) << i;
    }
}

TEST(GroundCompose, FastLoopsGiveThePlainLoopsBytes) {
    Terrain t{};
    std::mt19937 rng(5);
    // A 128 x 128-tile field with a spacing of 1.5, unlike the other tests' 1.0.
    ASSERT_EQ(terrain_create(&t, 7, 1.5f, nullptr), 1);
    t.surface_count = 3;
    for (int k = 0; k < 128 * 128; k++) t.tilemap[k] = (uint8_t)(rng() % 4);   // 3 has no picture
    for (size_t k = 0; k < (size_t)t.grid_size * t.grid_size * 3; k++) t.shading[k] = (uint8_t)rng();
    // Seeded noise pictures of three sizes, one of them four-channel, and a four-channel decal
    // picture; colour is unused.
    Picture a(32, 3, {}, 1), b(8, 3, {}, 2), c(64, 4, {}, 3), decal(16, 4, {}, 4);
    GroundPicture pics[3] = {a.pic, b.pic, c.pic};
    Decal d{};
    d.x = 20, d.z = 30, d.angle = 0.7f, d.size_x = 14, d.size_z = 6;
    array_push(&t.decals, &d);
    GroundPicture decals[1] = {decal.pic};
    struct Case { int level, sx, sy, dim; };
    // Squares at several levels and texture sizes, an odd 37 among them; at level 2 the 257-sample
    // grid holds 32 squares of 8 samples per side, so (31, 31) is the last.
    for (Case c2 : {Case{0, 5, 9, 16}, Case{1, 3, 2, 64}, Case{3, 1, 1, 48}, Case{6, 1, 0, 128},
                    Case{5, 3, 3, 37}, Case{2, 31, 31, 256}}) {
        std::vector<uint8_t> plain(c2.dim * c2.dim * 3), fast(plain.size());
        // The same input composed twice, differing only in fast; the two outputs must match byte
        // for byte.
        GroundComposeInput in = {&t, pics, 3, decals, 1, 0};
        ground_compose_software(&in, c2.level, c2.sx, c2.sy, c2.dim, plain.data());
        in.fast = 1;
        ground_compose_software(&in, c2.level, c2.sx, c2.sy, c2.dim, fast.data());
        EXPECT_EQ(plain, fast) << "level " << c2.level << " dim " << c2.dim;
    }
    terrain_free(&t);
}

TEST(GroundCompose, DecalsCoverTheirAreaAndAbsurdOnesAreLeftOut) {
    // red is opaque and three-channel; half is four-channel blue with alpha 128.
    Picture red(8, 3, {255, 0, 0}), half(8, 4, {0, 0, 255, 128});
    // touched says whether the decal should change any texel at all.
    struct Case { float x, z, angle, sx, sz; int touched; };
    const Case cases[] = {
        {32, 32, 0.0f, 16, 8, 1},                // 16 x 8 ft in the middle of block
        {32, 32, 1.5707964f, 16, 8, 1},          // turned a quarter: 8 x 16
        {NAN, 32, 0, 4, 4, 0},
        {32, 32, INFINITY, 4, 4, 0},
        {32, 32, 0, -4, 4, 0},
        {32, 32, 0, 1e38f, 1e38f, 0},            // area not finite
        {32, 32, 0, 1e6f, 1e6f, 1},              // larger than the field: covers it all
        {-1e30f, 5, 0, 4, 4, 0},
    };
    for (const Case &c : cases) {
        // A fresh field per case, lit at 128, so an earlier case's decal does not stay.
        FourTiles g(128);
        Decal d{};
        d.x = c.x, d.z = c.z, d.angle = c.angle, d.size_x = c.sx, d.size_z = c.sz;
        array_push(&g.t.decals, &d);
        GroundComposeInput in = g.input(1);
        in.decals = &red.pic;
        in.decal_count = 1;
        const int dim = 64;   // 2 ft per texel over the 128 ft field
        std::vector<uint8_t> out(dim * dim * 3), bare(out.size());
        // Composed with the decal and then without it; the texels that differ are the ones the
        // decal covered.
        ground_compose_software(&in, 6, 0, 0, dim, out.data());
        in.decal_count = 0;
        ground_compose_software(&in, 6, 0, 0, dim, bare.data());
        int changed = 0;
        for (int k = 0; k < dim * dim; k++) changed += memcmp(&out[3 * k], &bare[3 * k], 3) != 0;
        if (!c.touched) {
            EXPECT_EQ(changed, 0) << c.x << " " << c.angle << " " << c.sx;
            continue;
        }
        // Only the 1e6 case has sx above 1e5: it must change all 4096 texels.
        if (c.sx > 1e5f) {
            EXPECT_EQ(changed, dim * dim);
            continue;
        }
        // Each texel covers 2 x 2 ft, so a 16 x 8 ft decal should change about 128 / 4 = 32
        // texels, turned or not, give or take 8 along its edges.
        EXPECT_NEAR(changed, (int)(c.sx * c.sz / 4), 8) << "angle " << c.angle;
        // A texel at the centre is the decal's red, lit.
        int centre = (16 * dim + 16) * 3;
        // Full red at light 128: (65280 + 127) / 255 gives 256, capped to 255.
        EXPECT_EQ(out[centre], expected_lit(255, 128));
        // Tile 0's green, 40, would show here if the decal did not cover the texel.
        EXPECT_EQ(out[centre + 1], 0);
        // Along the decal's long axis (x unturned, z turned) 7 ft out is still covered.
        int i = c.angle == 0.0f ? 19 : 16, j = c.angle == 0.0f ? 16 : 19;
        EXPECT_EQ(out[(j * dim + i) * 3 + 1], 0) << "angle " << c.angle;
        // Half-transparent blue blends half over the tile.
        in.decals = &half.pic;
        in.decal_count = 1;
        ground_compose_software(&in, 6, 0, 0, dim, out.data());
        // Tile 0's blue 40 lit at 128 stays 40 and the decal's 255 gives 255; half of each makes
        // about 147.
        EXPECT_NEAR(out[centre + 2], (expected_lit(40, 128) + expected_lit(255, 128)) / 2, 2);
    }
}

TEST(GroundChunks, CountExtentAndTexelsOfTheLightMapChunks) {
    // The number of light-map chunks for each tile_bits from 6 to 11.
    const int counts[][2] = {{6, 1}, {7, 1}, {8, 2}, {9, 3}, {10, 6}, {11, 11}};
    for (const auto &c : counts) EXPECT_EQ(ground_chunk_count(c[0]), c[1]) << c[0];
    // grid is samples per side, i the chunk index, first the sample under the chunk's first texel
    // (negative at the border) and size its texels per side.
    struct Extent { int grid, i, first, size; };
    // The rows shown fit first = 384 * i - 64: chunk 2 starts at 704 and chunk 10 at 3776, each
    // 512 wide.
    for (Extent e : {Extent{1025, 0, -64, 512}, Extent{1025, 2, 704, 512}, Extent{129, 0, -64, 512},
                     Extent{257, 0, -64, 512}, Extent{4097, 10, 3776, 512}}) {
        int first, size;
        ground_chunk_extent(e.grid, e.i, &first, &size);
        EXPECT_EQ(first, e.first);
        EXPECT_EQ(size, e.size);
    }
    // Every square a texture is composed for lies inside its chunk, borders included.
    for (int n = 6; n <= 11; n++) {
        // Samples per side: 129 for tile_bits 6, 4097 for 11.
        int grid = (1 << (n + 1)) + 1;
        for (int level = 0; level <= 6; level++) {
            // A level's square spans 2 << level samples, 2 at level 0 and 128 at level 6.
            int side = 2 << level;
            for (int c0 = 0; c0 + side < grid; c0 += side) {
                int first, size;
                ground_chunk_extent(grid, ground_chunk_of(n, c0, side), &first, &size);
                ASSERT_GE(c0, first) << n << " " << level << " " << c0;
                // The sample past the square's far edge must still lie in the chunk, so the
                // chunk's last sample, first + size - 1, must reach c0 + side + 1.
                ASSERT_LT(c0 + side + 1, first + size) << n << " " << level << " " << c0;
            }
        }
    }
    FourTiles f(0);
    // The pattern repeats only every 256 bytes, so a texel taken from the wrong sample shows.
    for (int k = 0; k < f.t.grid_size * f.t.grid_size * 3; k++) f.t.shading[k] = (uint8_t)(k * 7);
    std::vector<uint8_t> texels(512 * 512 * 3);
    ground_chunk_fill(&f.t, f.t.shading, 0, 0, 0, 0, 512, 512, texels.data(), 512);
    for (int v : {0, 63, 64, 100, 192, 193, 511})
        for (int u : {0, 64, 65, 192, 300}) {
            // Chunk 0 starts 64 samples before the field, and texels beyond the field repeat the
            // nearest edge sample, so u = 0 reads column 0 and u = 300 reads column 128 of the
            // 129-wide map.
            int c = std::clamp(u - 64, 0, 128), r = std::clamp(v - 64, 0, 128);
            ASSERT_EQ(memcmp(&texels[(v * 512 + u) * 3], f.t.shading + (r * 129 + c) * 3, 3), 0) << u << "," << v;
        }
}

TEST(GroundPictures, MipLevelThatFitsTheTexelsOfATile) {
    struct Case { int width, levels; float texels; int level; };
    // Width 64 with 7 levels: 16 texels per tile fit level 2 exactly (64 / 4), 17 takes the finer
    // level 1, 100 cannot go finer than level 0 and 0.5 stops at the last level, 6; a single level
    // gives 0.
    for (Case c : {Case{64, 7, 16, 2}, Case{64, 7, 100, 0}, Case{64, 1, 1, 0}, Case{64, 7, 0.5f, 6},
                   Case{64, 7, 17, 1}})
        EXPECT_EQ(ground_picture_level(c.width, c.levels, c.texels), c.level) << c.width << " " << c.texels;
}

TEST(GroundPictures, SmallerLevelIsTheRoundedMeanOfEachTwoByTwo) {
    // Means round halves up: in the 4 x 2 case the first texel's channel 0 averages 0, 10, 20, 30
    // to 15 and channel 1 averages 1, 1, 1, 2 to 1.25, giving 1; 0 and 255 give 128, and 10 and 11
    // give 11.
    const struct {
        int w, h;
        std::vector<uint8_t> in, out;
    } cases[] = {
        // 4 x 2: two texels out; channel 0 varies, 1 and 2 show the rounding.
        {4, 2,
         {0, 1, 2, 10, 1, 2, 100, 0, 0, 200, 0, 0,
          20, 1, 2, 30, 2, 2, 50, 0, 0, 51, 0, 1},
         {15, 1, 2, 100, 0, 0}},
        {1, 2, {10, 20, 30, 11, 21, 31}, {11, 21, 31}},    // a column: one texel of two
        {2, 1, {0, 0, 0, 255, 255, 255}, {128, 128, 128}},
        {1, 1, {7, 8, 9}, {7, 8, 9}},
    };
    for (const auto &c : cases) {
        // Filled with 0xee, so a byte the halving leaves unwritten fails the comparison.
        std::vector<uint8_t> out(c.out.size(), 0xee);
        ground_mip_halve(c.in.data(), c.w, c.h, out.data());
        EXPECT_EQ(out, c.out) << c.w << " x " << c.h;
    }
}

}  // namespace
