// The shipped icons, read back from the data archive the way the game window reads its own:
// every size is there, square, and shows what a person sees at a glance (a light letter on
// a dark tyre on an orange tile with see-through corners).
#include <gtest/gtest.h>

#include <string>

#include "files/data.h"
#include "render/image.h"
#include "testsupport/testsupport.h"

namespace {

std::string archive_dir()
{
    std::string path = RUTMOOR_GEN_ARCHIVE;
    return path.substr(0, path.rfind('/'));
}

struct Pixel {
    int r, g, b, a;
};

// The pixel at a fraction of the picture's width and height.
Pixel pixel_at(const Image *image, float fx, float fy)
{
    int x = int(fx * image->width), y = int(fy * image->height);
    const uint8_t *p = image->pixels + (size_t(y) * image->width + x) * image->components;
    return Pixel{p[0], p[1], p[2], p[3]};
}

TEST(Icon, EverySizeShowsTheLetterOnATyreOnAnOrangeTile)
{
    TempDir home;
    ScopedEnv qz("QZ_HOME", archive_dir().c_str());
    ScopedEnv xdg("XDG_DATA_HOME", home.path.c_str());
    data_reset();
    for (int size : {48, 64, 128, 256}) {
        std::string name = "@icon" + std::to_string(size) + ".png";
        SCOPED_TRACE(name);
        Image *icon = image_load(name.c_str());
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->read_width, size);
        EXPECT_EQ(icon->read_height, size);
        ASSERT_EQ(icon->components, 4);
        for (auto [x, y] : {std::pair{0.0f, 0.0f}, {0.995f, 0.0f}, {0.0f, 0.995f}, {0.995f, 0.995f}})
            EXPECT_EQ(pixel_at(icon, x, y).a, 0) << "corner " << x << "," << y;
        Pixel tile = pixel_at(icon, 0.5f, 0.02f);
        EXPECT_EQ(tile.a, 255);
        EXPECT_GT(tile.r, 150);
        EXPECT_GT(tile.r, tile.g);
        EXPECT_GT(tile.g, tile.b);
        Pixel tyre = pixel_at(icon, 0.5f, 0.15f);
        EXPECT_LT(tyre.r + tyre.g + tyre.b, 3 * 80);
        Pixel stem = pixel_at(icon, 0.405f, 0.6f);
        EXPECT_GT(stem.r + stem.g + stem.b, 3 * 220);
        image_free(icon);
    }
    data_reset();
}

}   // namespace
