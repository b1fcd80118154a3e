// The texture manager on the test display: sharing and counting, wrap modes from names, the
// detail drop, compression, generations and the purge, animations, and the RGB pixels of the
// software ground.
#include "render/texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/png_write.h"
#include "render/render_test_gl.h"

namespace {

using TextureTest = RenderGlTest;

// A width x height picture of one colour (3 or 4 components) written as PNG to "@" + name.
void put_png(const std::string &name, int width, int height, std::vector<uint8_t> colour)
{
    // The colour's length sets the component count, so three entries write an RGB picture and four
    // write RGBA. Every pixel repeats the same colour.
    const size_t components = colour.size();
    std::vector<uint8_t> pixels(size_t(width) * height * components);
    for (size_t i = 0; i < pixels.size(); i++)
        pixels[i] = colour[i % components];
    // The "@" is added here, so callers pass the bare file name and ask texture_get for "@" plus
    // that name.
    ASSERT_EQ(png_write(("@" + name).c_str(), width, height, int(components), 8, pixels.data()),
              1);
}

// Bytes of a full uncompressed chain.
unsigned long chain_bytes(int width, int height, int components)
{
    // Adds every level from the given size down to 1 x 1. For 64 x 32 at 3 components the levels
    // hold 2048, 512, 128, 32, 8, 2 and 1 pixels, 2731 in all, so 8193 bytes. That is what
    // texture_bytes should show for one uncompressed full chain.
    unsigned long bytes = 0;
    for (;;) {
        bytes += unsigned(width * height * components);
        if (width == 1 && height == 1)
            return bytes;
        // A side that has reached 1 stays at 1 while the other side keeps halving, so non-square
        // pictures still end at 1 x 1.
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
}

// Binds tid on texture unit 0 and reads one of its parameters, such as a filter or wrap mode. The
// texture is left bound.
GLint parameter(unsigned tid, GLenum which)
{
    gl_state_bind_texture(0, tid);
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, which, &value);
    return value;
}

// Like parameter, but reads a property of a single mipmap level, such as its width or its
// compressed size.
GLint level_parameter(unsigned tid, int level, GLenum which)
{
    gl_state_bind_texture(0, tid);
    GLint value = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, which, &value);
    return value;
}

// The first texel of level 0 as RGBA.
std::vector<uint8_t> first_texel(unsigned tid)
{
    gl_state_bind_texture(0, tid);
    const int w = level_parameter(tid, 0, GL_TEXTURE_WIDTH);
    const int h = level_parameter(tid, 0, GL_TEXTURE_HEIGHT);
    // glGetTexImage writes the whole level, so the buffer is sized from level 0's width and height
    // even though only the first texel is returned.
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return {rgba[0], rgba[1], rgba[2], rgba[3]};
}

}   // namespace

TEST_F(TextureTest, OneTexturePerNameCountedOnceAndSharedAcrossLetterCase)
{
    put_png("grass.png", 64, 32, {10, 200, 30});
    const unsigned tid = texture_get("@grass.png");
    ASSERT_NE(tid, 0u);
    EXPECT_TRUE(glIsTexture(tid));
    // A single full chain is counted. The repeated, "!" and differently cased requests below all
    // return this tid and add no bytes.
    const unsigned long bytes = chain_bytes(64, 32, 3);
    EXPECT_EQ(texture_bytes(), bytes);
    EXPECT_EQ(texture_get("@grass.png"), tid);
    // "!" changes only the detail rule, not which texture is looked up, so the already loaded
    // texture is shared.
    EXPECT_EQ(texture_get("!@grass.png"), tid);
    EXPECT_FALSE(console_said("case mismatch"));
    EXPECT_EQ(texture_get("@GRASS.png"), tid);
    EXPECT_TRUE(console_said("Warning: case mismatch on '@GRASS.png'"));
    EXPECT_EQ(texture_bytes(), bytes);
    EXPECT_STREQ(texture_name(tid), "@grass.png");
    // tid + 1000 is a texture the manager never made, so it has no name.
    EXPECT_EQ(texture_name(tid + 1000), nullptr);
    EXPECT_EQ(level_parameter(tid, 0, GL_TEXTURE_WIDTH), 64);
    EXPECT_EQ(level_parameter(tid, 6, GL_TEXTURE_WIDTH), 1);   // the whole chain is there
    // An RGB picture reads back with alpha 255.
    EXPECT_EQ(first_texel(tid), (std::vector<uint8_t>{10, 200, 30, 255}));
}

TEST_F(TextureTest, MissingPictureGivesNoTextureAndSaysSoWhenVerbose)
{
    // When verbose is off, a missing picture fails silently. At level 1 the same failure is
    // reported on the console.
    EXPECT_EQ(texture_get("@nowhere.png"), 0u);
    EXPECT_FALSE(console_said("Can't open texture"));
    textures_set_verbose(1);
    EXPECT_EQ(texture_get("@nowhere.png"), 0u);
    EXPECT_TRUE(console_said("Can't open texture \"@nowhere.png\""));
    // Empty and null names also give 0, and none of the failures adds bytes.
    EXPECT_EQ(texture_get(""), 0u);
    EXPECT_EQ(texture_get(nullptr), 0u);
    EXPECT_EQ(texture_bytes(), 0u);
}

TEST_F(TextureTest, UploadTakesTheChainOrOneLevelAndRefusesBadPictures)
{
    // An 8 x 4 RGBA chain has levels 8 x 4, 4 x 2, 2 x 1 and 1 x 1: 43 texels, 172 bytes, all set
    // to 99. Passing 4 levels uploads the whole chain.
    std::vector<uint8_t> chain(chain_bytes(8, 4, 4), 99);
    const unsigned full = texture_upload(chain.data(), 8, 4, 4, 4, TEXTURE_REPEAT_V);
    ASSERT_NE(full, 0u);
    EXPECT_EQ(parameter(full, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_NEAREST);
    EXPECT_EQ(parameter(full, GL_TEXTURE_WRAP_T), GL_REPEAT);
    EXPECT_EQ(level_parameter(full, 3, GL_TEXTURE_WIDTH), 1);
    EXPECT_EQ(texture_bytes(), chain_bytes(8, 4, 4));
    // NO_MIPMAPS takes only level 0 of the same buffer, so 8 * 4 * 4 = 128 bytes are added.
    const unsigned single = texture_upload(chain.data(), 8, 4, 4, 4, TEXTURE_NO_MIPMAPS);
    ASSERT_NE(single, 0u);
    EXPECT_EQ(parameter(single, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(texture_bytes(), chain_bytes(8, 4, 4) + 8 * 4 * 4);
    // A chain cut short is still complete: sampling stops at its last level.
    const unsigned cut = texture_upload(chain.data(), 8, 4, 4, 2, 0);
    // With 2 levels the maximum level is 1, so sampling never reaches the levels that were not
    // uploaded.
    EXPECT_EQ(parameter(cut, GL_TEXTURE_MAX_LEVEL), 1);
    EXPECT_EQ(texture_name(full), nullptr);   // not made from a name

    // Each bad case changes one argument from a valid upload: null pixels, zero width, negative
    // height, two components, or zero levels.
    struct Bad {
        const uint8_t *pixels;
        int width, height, components, levels;
    } bad[] = {{nullptr, 8, 4, 4, 1}, {chain.data(), 0, 4, 4, 1}, {chain.data(), 8, -1, 4, 1},
               {chain.data(), 8, 4, 2, 1}, {chain.data(), 8, 4, 4, 0}};
    const unsigned long before = texture_bytes();
    for (const Bad &b : bad)
        EXPECT_EQ(texture_upload(b.pixels, b.width, b.height, b.components, b.levels, 0), 0u);
    EXPECT_EQ(texture_bytes(), before);
}

TEST_F(TextureTest, LinkSharesTheTextureOfTheNameItStandsFor)
{
    put_png("real.png", 8, 8, {1, 2, 3});
    // The spaces around the link target are ignored. The link resolves to "@real.png".
    put("alias.png", "LINK\n  @real.png  \n");
    const unsigned real = texture_get("@real.png");
    ASSERT_NE(real, 0u);
    EXPECT_EQ(texture_get("@alias.png"), real);
    EXPECT_EQ(texture_get("@alias.png"), real);
    // Three requests, counted once, as one 8 x 8 RGB chain.
    EXPECT_EQ(texture_bytes(), chain_bytes(8, 8, 3));
}

TEST_F(TextureTest, NameSuffixChoosesTheWrapModes)
{
    // "-repeat2" keeps both sides clamped. So the suffix counts only directly before the
    // extension, and any other name clamps both ways.
    struct Case {
        const char *name;
        GLint s, t;
    } cases[] = {
        {"fence-repeat.png", GL_REPEAT, GL_REPEAT},
        {"fence-hrepeat.png", GL_REPEAT, GL_CLAMP_TO_EDGE},
        {"fence-vrepeat.png", GL_CLAMP_TO_EDGE, GL_REPEAT},
        {"fence.png", GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE},
        {"fence-repeat2.png", GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        put_png(c.name, 4, 4, {9, 9, 9});
        const unsigned tid = texture_get((std::string("@") + c.name).c_str());
        ASSERT_NE(tid, 0u);
        EXPECT_EQ(parameter(tid, GL_TEXTURE_WRAP_S), c.s);
        EXPECT_EQ(parameter(tid, GL_TEXTURE_WRAP_T), c.t);
        // The filters are the same for every wrap mode.
        EXPECT_EQ(parameter(tid, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_NEAREST);
        EXPECT_EQ(parameter(tid, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    }
}

TEST_F(TextureTest, DetailDropsTopLevelsOnlyWhileBothSidesExceed128)
{
    // Detail 2 with compression off.
    textures_configure(2, 0);
    // Worked cases: 1024 goes to 512, then to 256, with both sides above 128 before each drop. 512
    // x 256 drops once to 256 x 128, then stops because the short side is no longer above 128.
    struct Case {
        const char *name;
        int width, height;
        int uploaded_width, uploaded_height;
    } cases[] = {
        {"@big.png", 1024, 1024, 256, 256},
        {"!@keep.png", 1024, 1024, 1024, 1024},   // "!" keeps full detail
        {"@strip.png", 256, 128, 256, 128},       // 128 is not greater than 128
        {"@mid.png", 512, 256, 256, 128},         // one drop, then the short side is 128
    };
    unsigned long bytes = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Skips "!@" or "@" so the PNG is written under the bare name that put_png expects.
        put_png(c.name + (c.name[0] == '!' ? 2 : 1), c.width, c.height, {50, 60, 70});
        const unsigned tid = texture_get(c.name);
        ASSERT_NE(tid, 0u);
        EXPECT_EQ(level_parameter(tid, 0, GL_TEXTURE_WIDTH), c.uploaded_width);
        EXPECT_EQ(level_parameter(tid, 0, GL_TEXTURE_HEIGHT), c.uploaded_height);
        // The total keeps growing because earlier textures stay loaded; each one adds only the
        // chain it actually uploaded.
        bytes += chain_bytes(c.uploaded_width, c.uploaded_height, 3);
        EXPECT_EQ(texture_bytes(), bytes);   // the levels uploaded, no more
    }
}

TEST_F(TextureTest, CompressionFollowsTheSettingAndCountsTheDriversBytes)
{
    put_png("plain.png", 64, 64, {200, 100, 0});
    put_png("asks.png", 64, 64, {200, 100, 0, 128});
    // Only asks.png has the "[compress]" option, so setting 1 compresses it and leaves plain.png
    // alone.
    put("asks.png.info", "[compress]");
    struct Case {
        int setting;
        const char *name;
        int compressed;
    } cases[] = {
        {0, "@asks.png", 0}, {1, "@asks.png", 1}, {1, "@plain.png", 0}, {2, "@plain.png", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " setting " + std::to_string(c.setting));
        // Deletes the texture made under the previous setting. Otherwise texture_get would return
        // that texture unchanged, because configure affects only textures made afterwards.
        textures_shutdown();
        textures_configure(0, c.setting);
        const unsigned tid = texture_get(c.name);
        ASSERT_NE(tid, 0u);
        EXPECT_EQ(level_parameter(tid, 0, GL_TEXTURE_COMPRESSED), c.compressed);
        const int components = strcmp(c.name, "@asks.png") == 0 ? 4 : 3;
        if (!c.compressed) {
            EXPECT_EQ(texture_bytes(), chain_bytes(64, 64, components));
            continue;
        }
        unsigned long stored = 0;
        // Levels 0 to 6 are 64 x 64 down to 1 x 1. When compressed, the count is the driver's
        // stored size, not texels times components.
        for (int level = 0; level <= 6; level++)
            stored += unsigned(level_parameter(tid, level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE));
        EXPECT_EQ(texture_bytes(), stored);
        EXPECT_LT(texture_bytes(), chain_bytes(64, 64, components));
    }
}

TEST_F(TextureTest, PurgeDeletesWhatTheNewTrackDidNotAskForAgain)
{
    textures_set_verbose(1);
    for (const char *name : {"hud.png", "old.png", "kept.png", "shared.png"})
        put_png(name, 16, 16, {1, 1, 1});
    // hud is made before the first textures_new_generation, so it belongs to the generation kept
    // for the program's life.
    const unsigned hud = texture_get("@hud.png");   // before any track: kept for good
    textures_new_generation();
    const unsigned old = texture_get("@old.png");
    const unsigned kept = texture_get("@kept.png");
    const unsigned shared = texture_get("@shared.png");
    ASSERT_TRUE(hud && old && kept && shared);
    // The generation change reset the count, so hud is not included and only the three track
    // textures count.
    EXPECT_EQ(texture_bytes(), 3 * chain_bytes(16, 16, 3));

    textures_new_generation();
    EXPECT_EQ(texture_bytes(), 0u);
    // kept, asked for again, joins the new generation and counts again. hud never left, so it adds
    // nothing.
    EXPECT_EQ(texture_get("@kept.png"), kept);
    EXPECT_EQ(texture_get("@hud.png"), hud);
    EXPECT_EQ(texture_bytes(), chain_bytes(16, 16, 3));   // kept counts again, hud never left
    // The new track's loader decodes a picture the renderer has not made a texture of yet.
    ASSERT_NE(image_get("@shared.png"), nullptr);
    // old and shared are deleted. shared's picture is current through image_get, but its texture
    // was not asked for again.
    EXPECT_EQ(textures_purge(), 2);
    EXPECT_TRUE(glIsTexture(hud));
    EXPECT_TRUE(glIsTexture(kept));
    EXPECT_FALSE(glIsTexture(old));
    EXPECT_FALSE(glIsTexture(shared));
    EXPECT_EQ(texture_name(old), nullptr);
    // At verbose level 1 the purge reports each deletion in the log. The kept texture is never
    // named there.
    const std::string text = log_text();
    EXPECT_NE(text.find("deleting tid " + std::to_string(old) + " (@old.png)\n"),
              std::string::npos) << text;
    EXPECT_EQ(text.find("(@kept.png)"), std::string::npos);

    // Its pixels went with the first texture; asked for again, the picture is read anew.
    const unsigned again = texture_get("@shared.png");
    ASSERT_NE(again, 0u);
    // The new texture shows the colour read again from the file.
    EXPECT_EQ(first_texel(again), (std::vector<uint8_t>{1, 1, 1, 255}));
    // Nothing from an old generation is left, so a second purge deletes none.
    EXPECT_EQ(textures_purge(), 0);
}

TEST_F(TextureTest, UploadedPicturesLetGoOfTheirPixels)
{
    put_png("sign.png", 32, 32, {5, 6, 7});
    const Image *picture = image_get("@sign.png");
    ASSERT_NE(picture, nullptr);
    // A freshly decoded picture holds its pixels until a texture is made of it.
    ASSERT_NE(picture->pixels, nullptr);
    const unsigned tid = texture_get("@sign.png");
    ASSERT_NE(tid, 0u);
    EXPECT_EQ(picture->pixels, nullptr);   // the texture holds them now
    EXPECT_EQ(first_texel(tid), (std::vector<uint8_t>{5, 6, 7, 255}));
    // A holder of the picture record still finds it, decoded again when asked.
    EXPECT_EQ(image_get("@sign.png"), picture);
    ASSERT_NE(picture->pixels, nullptr);
    EXPECT_EQ(picture->pixels[0], 5);
}

TEST_F(TextureTest, PicturesReadOnTheCpuKeepTheirPixelsBesideTheTexture)
{
    put_png("tile.png", 16, 16, {20, 30, 40, 50});
    const Image *picture = image_get("@tile.png");
    ASSERT_NE(picture, nullptr);
    // texture_keep_pixels must come before texture_get, because making the texture otherwise frees
    // the pixels. Afterwards the pointer is unchanged.
    texture_keep_pixels(picture);
    const uint8_t *kept = picture->pixels;
    ASSERT_NE(texture_get("@tile.png"), 0u);
    EXPECT_EQ(picture->pixels, kept);
    // Kept pixels of an RGBA picture still come to the ground as RGB.
    const uint8_t *rgb = nullptr;
    int w, h;
    ASSERT_EQ(texture_pixels("@tile.png", &rgb, &w, &h), 1);
    // The first two pixels come back as RGB, with alpha 50 dropped.
    EXPECT_EQ(std::vector<uint8_t>(rgb, rgb + 6), (std::vector<uint8_t>{20, 30, 40, 20, 30, 40}));
}

TEST_F(TextureTest, AnimationShowsTheImageOfItsStepAndCanPauseAndRestart)
{
    put_png("red.png", 4, 4, {255, 0, 0, 255});
    put_png("green.png", 4, 4, {0, 255, 0, 255});
    put_png("blue.png", 4, 4, {0, 0, 255, 255});
    // Sequence red green blue green, 4 steps per entry; one looping, one holding its end.
    const std::string images = "PNG\n@red.png\nPNG\n@green.png\nPNG\n@blue.png\n";
    // The two files differ only in the last number of their second line, and that number makes one
    // loop and the other hold. The third line lists the entries' image indexes.
    put("loop.seq", "ANIM1\n4 3 4 1\n0 1 2 1\n" + images);
    put("once.seq", "ANIM1\n4 3 4 0\n0 1 2 1\n" + images);
    const unsigned loop = texture_get("@loop.seq");
    const unsigned once = texture_get("@once.seq");
    ASSERT_TRUE(loop && once);
    const std::vector<uint8_t> red = {255, 0, 0, 255}, green = {0, 255, 0, 255},
                               blue = {0, 0, 255, 255};
    // Before any anim_update the texture shows entry 0.
    EXPECT_EQ(first_texel(loop), red);
    // Worked steps, starting at 0 with 4 steps an entry: 3 gives entry 0 red, 4 entry 1 green, 8
    // entry 2 blue, 15 entry 3 green. Step 16 is entry 4: looping wraps it to 0 red, holding stays
    // on 3 green. Step 20 is entry 5, green either way. Step -5, before the start, shows the first
    // entry.
    struct Step {
        int step;
        std::vector<uint8_t> looping, holding;
    } steps[] = {
        {3, red, red}, {4, green, green}, {8, blue, blue}, {15, green, green},
        {16, red, green}, {20, green, green}, {-5, red, red},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.step);
        anim_update(s.step);
        EXPECT_EQ(first_texel(loop), s.looping);
        EXPECT_EQ(first_texel(once), s.holding);
    }
    // Every level shows the new image, not only the top one.
    anim_update(8);
    // Level 2 of a 4 x 4 texture is 1 x 1, so a four-byte buffer holds it.
    gl_state_bind_texture(0, loop);
    uint8_t texel[4];
    glGetTexImage(GL_TEXTURE_2D, 2, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    EXPECT_EQ(std::vector<uint8_t>(texel, texel + 4), blue);

    // Paused on blue. Without the pause, step 4 would show green.
    anim_pause(loop, 1);
    anim_update(4);
    EXPECT_EQ(first_texel(loop), blue);
    anim_restart(loop, 100);   // un-pauses: step 104 is entry 1
    anim_update(104);
    EXPECT_EQ(first_texel(loop), green);
    // The three frame pictures add no bytes. Only the two animated textures' 4 x 4 RGBA chains
    // count, because frames replace their levels.
    EXPECT_EQ(texture_bytes(), 2 * chain_bytes(4, 4, 4));
}

TEST_F(TextureTest, PurgedAnimationGoesWithItsTexture)
{
    textures_set_verbose(1);
    put_png("a.png", 2, 2, {1, 2, 3, 255});
    put("blink.seq", "ANIM1\n2 1 1 1\n0 0\nPNG\n@a.png\n");
    textures_new_generation();
    const unsigned tid = texture_get("@blink.seq");
    ASSERT_NE(tid, 0u);
    textures_new_generation();
    // One texture is deleted: the frame picture has no texture of its own.
    EXPECT_EQ(textures_purge(), 1);
    // After the purge the animation is gone, so the update must not touch the deleted texture. The
    // log names animation 0.
    anim_update(5);   // nothing left to update
    const std::string text = log_text();
    EXPECT_NE(text.find("deleting anim 0 for tid " + std::to_string(tid) + "\n"),
              std::string::npos) << text;
}

TEST_F(TextureTest, GroundPixelsAreRgbWithTheDetailRule)
{
    // Detail 1 drops one level while both sides exceed 128. rock goes from 512 x 256 to 256 x 128
    // and sand from 256 x 256 to 128 x 128. "!" keeps full size.
    textures_configure(1, 0);
    put_png("rock.png", 512, 256, {40, 50, 60, 7});   // RGBA: converted once
    put_png("sand.png", 256, 256, {90, 100, 110});
    struct Case {
        const char *name;
        int width, height;
        uint8_t first;
    } cases[] = {
        {"@rock.png", 256, 128, 40},
        {"!@rock.png", 512, 256, 40},
        {"@sand.png", 128, 128, 90},
        {"!@sand.png", 256, 256, 90},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const uint8_t *pixels = nullptr;
        int w = 0, h = 0;
        ASSERT_EQ(texture_pixels(c.name, &pixels, &w, &h), 1);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        // Three bytes a pixel down to the 1 x 1 end of the chain.
        const size_t count = chain_bytes(w, h, 3);
        EXPECT_EQ(pixels[0], c.first);
        EXPECT_EQ(pixels[count - 3], c.first);
        EXPECT_EQ(pixels[count - 1], c.first + 20);
    }
    const uint8_t *first = nullptr, *second = nullptr;
    int w, h;
    texture_pixels("@rock.png", &first, &w, &h);
    texture_pixels("@rock.png", &second, &w, &h);
    // The same pointer both times: the RGBA rock is converted to RGB once and kept.
    EXPECT_EQ(first, second);
    // A texture of the same picture leaves the ground's pixels alone.
    ASSERT_NE(texture_get("@sand.png"), 0u);
    texture_pixels("@sand.png", &second, &w, &h);
    EXPECT_EQ(second[0], 90);
    // An unreadable name returns 0 and nulls the pointer.
    EXPECT_EQ(texture_pixels("@none.png", &first, &w, &h), 0);
    EXPECT_EQ(first, nullptr);
}

namespace {

// A chain of RGBA levels from level 0 down to 1 x 1, each texel the mean of four above.
std::vector<uint8_t> rgba_chain(const std::vector<uint8_t> &top, int width, int height,
                                int *levels)
{
    // The chain starts as the top level. at is the offset of the level being reduced.
    std::vector<uint8_t> chain = top;
    size_t at = 0;
    int w = width, h = height;
    *levels = 1;
    while (w > 1 || h > 1) {
        const int nw = w > 1 ? w / 2 : 1, nh = h > 1 ? h / 2 : 1;
        std::vector<uint8_t> next(size_t(nw) * nh * 4);
        for (int y = 0; y < nh; y++)
            for (int x = 0; x < nw; x++)
                for (int c = 0; c < 4; c++) {
                    int sum = 0;
                    for (int k = 0; k < 4; k++) {
                        // k picks one texel of each 2 x 2 block. The min clamps sources on a side
                        // already at 1, so a one-wide level reuses its single column.
                        const int sx = std::min(2 * x + (k & 1), w - 1);
                        const int sy = std::min(2 * y + (k >> 1), h - 1);
                        sum += chain[at + (size_t(sy) * w + sx) * 4 + c];
                    }
                    // The integer division truncates the mean.
                    next[(size_t(y) * nw + x) * 4 + c] = uint8_t(sum / 4);
                }
        at = chain.size();
        chain.insert(chain.end(), next.begin(), next.end());
        w = nw;
        h = nh;
        // A 32 x 64 picture gives 7 levels, ending at 1 x 1.
        ++*levels;
    }
    return chain;
}

// Alpha of a level sampled bilinearly at (s, t) with the edges clamped, as GL_LINEAR does.
float alpha_at(const uint8_t *level, int w, int h, float s, float t)
{
    // Subtracting 0.5 puts texel centres on whole numbers. At s = 0 with w = 32, x = -0.5, x0 = -1
    // and fx = 0.5; both neighbours clamp to column 0, so the edge texel's alpha comes back whole.
    const float x = s * w - 0.5f, y = t * h - 0.5f;
    const int x0 = int(std::floor(x)), y0i = int(std::floor(y));
    const float fx = x - x0, fy = y - y0i;
    auto a = [&](int xi, int yi) {
        xi = std::clamp(xi, 0, w - 1);
        yi = std::clamp(yi, 0, h - 1);
        return float(level[(size_t(yi) * w + xi) * 4 + 3]);
    };
    return (a(x0, y0i) * (1 - fx) + a(x0 + 1, y0i) * fx) * (1 - fy) +
           (a(x0, y0i + 1) * (1 - fx) + a(x0 + 1, y0i + 1) * fx) * fy;
}

int inside_fit(const TextureFit &fit, float s, float t)
{
    // The four bands split t0 to t1 equally. The bounds are inclusive, so a t on a shared boundary
    // is tried in both bands. A strip with s0 > s1 matches no s.
    const float band = (fit.t1 - fit.t0) / TEXTURE_FIT_STRIPS;
    for (int k = 0; k < TEXTURE_FIT_STRIPS; k++) {
        const float b0 = fit.t0 + band * k, b1 = b0 + band;
        if (t >= b0 && t <= b1 && s >= fit.s0[k] && s <= fit.s1[k])
            return 1;
    }
    return 0;
}

}   // namespace

TEST(TextureFit, EverySampleThatCanShowLiesInsideTheStrips)
{
    // A tree: a round crown over a narrow trunk, a faint fringe texel that still shows and
    // one just too faint to pass the billboards' alpha test.
    const int w = 32, h = 64;
    std::vector<uint8_t> top(size_t(w) * h * 4, 0);
    auto put = [&](int x, int y, uint8_t alpha) { top[(size_t(y) * w + x) * 4 + 3] = alpha; };
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            if ((x - 16) * (x - 16) + (y - 20) * (y - 20) < 100 || (x >= 14 && x < 18 && y >= 28))
                put(x, y, 255);
    // Alpha 6 samples above the 0.02 * 255 = 5.1 threshold, so it must lie inside the fit. The
    // alpha-5 texel never samples above 5, so nothing requires it inside.
    put(27, 20, TEXTURE_FIT_ALPHA + 1);
    put(2, 50, TEXTURE_FIT_ALPHA);
    int levels = 0;
    const std::vector<uint8_t> chain = rgba_chain(top, w, h, &levels);
    const TextureFit fit = texture_fit_of(chain.data(), w, h, levels);

    const uint8_t *level = chain.data();
    // Checks the levels with both sides at least 8: 32 x 64, 16 x 32 and 8 x 16. The loop stops at
    // 4 x 8.
    for (int lw = w, lh = h; lw >= 8 && lh >= 8; lw /= 2, lh /= 2) {
        // A 257 x 513 grid of samples, including the edges 0 and 1.
        for (int j = 0; j <= 512; j++)
            for (int i = 0; i <= 256; i++) {
                const float s = i / 256.0f, t = j / 512.0f;
                if (alpha_at(level, lw, lh, s, t) > 0.02f * 255)
                    ASSERT_TRUE(inside_fit(fit, s, t)) << lw << "x" << lh << " at " << s << "," << t;
            }
        // Advances to the next level in the chain.
        level += size_t(lw) * lh * 4;
    }
    // The clear margins are cut: the trunk's strip is narrow and the sky above the crown gone.
    EXPECT_GT(fit.t0, 0.05f);
    EXPECT_LT(fit.s1[TEXTURE_FIT_STRIPS - 1] - fit.s0[TEXTURE_FIT_STRIPS - 1], 0.5f);
}

TEST(TextureFit, ClearPictureShowsNothingAndOpaqueOneAll)
{
    struct Case { uint8_t alpha; int shows_all; };
    // Alpha 0 and TEXTURE_FIT_ALPHA both fail the billboards' test, so nothing is covered. Alpha
    // 255 covers all 17 x 17 grid points, including the 0 and 1 edges.
    for (const Case c : {Case{0, 0}, Case{TEXTURE_FIT_ALPHA, 0}, Case{255, 1}}) {
        std::vector<uint8_t> top(16 * 16 * 4, 200);
        for (size_t i = 3; i < top.size(); i += 4)
            top[i] = c.alpha;
        int levels = 0;
        const std::vector<uint8_t> chain = rgba_chain(top, 16, 16, &levels);
        const TextureFit fit = texture_fit_of(chain.data(), 16, 16, levels);
        int covered = 0;
        for (int j = 0; j <= 16; j++)
            for (int i = 0; i <= 16; i++)
                covered += inside_fit(fit, i / 16.0f, j / 16.0f);
        EXPECT_EQ(covered, c.shows_all ? 17 * 17 : 0) << int(c.alpha);
    }
}

TEST_F(TextureTest, PicturesWithAlphaGetTheirFitAndOpaqueOnesNone)
{
    put_png("leaf.png", 16, 16, {10, 200, 10, 255});
    put_png("wall.png", 16, 16, {10, 20, 30});
    const TextureFit *fit = texture_fit(texture_get("@leaf.png"));
    ASSERT_NE(fit, nullptr);
    // An RGBA picture, even fully opaque, gets a fit spanning t 0 to 1. The RGB wall gets none,
    // and tid 0 gives null.
    EXPECT_EQ(fit->t0, 0.0f);
    EXPECT_EQ(fit->t1, 1.0f);
    EXPECT_EQ(texture_fit(texture_get("@wall.png")), nullptr);
    EXPECT_EQ(texture_fit(0), nullptr);
}
