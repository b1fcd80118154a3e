// The shipped title picture as a person sees it: 2 : 1, sky above the ground, the name in
// light letters inside the band every window keeps; and the typeface ships with its licence.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "files/data.h"
#include "render/image.h"
#include "testsupport/testsupport.h"

namespace {

struct Shipped {
    TempDir home;
    std::string dir = std::string(RUTMOOR_GEN_ARCHIVE).substr(0, std::string(RUTMOOR_GEN_ARCHIVE).rfind('/'));
    ScopedEnv qz{"QZ_HOME", dir.c_str()};
    ScopedEnv xdg{"XDG_DATA_HOME", home.path.c_str()};
    Shipped() { data_reset(); }
    ~Shipped() { data_reset(); }
};

// Mean colour of a block of the picture.
void mean(const Image *p, int x0, int y0, int x1, int y1, double rgb[3])
{
    rgb[0] = rgb[1] = rgb[2] = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            for (int c = 0; c < 3; c++)
                rgb[c] += p->pixels[((size_t)y * p->width + x) * p->components + c];
    for (int c = 0; c < 3; c++)
        rgb[c] /= (double)(x1 - x0) * (y1 - y0);
}

}  // namespace

TEST(Title, SkyAboveTheGroundAndTheNameInsideTheKeptBand)
{
    Shipped shipped;
    Image *p = image_read_png("@title.png");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->width, 1024);
    EXPECT_EQ(p->height, 512);
    double sky[3], ground[3];
    mean(p, 0, 0, 1024, 40, sky);         // the top rows, above the name
    mean(p, 0, 430, 1024, 512, ground);   // the bottom rows
    EXPECT_GT(sky[2], sky[0] + 30);       // blue
    EXPECT_LT(ground[2], ground[1]);      // grass and dirt: less blue than green
    EXPECT_LT(ground[2] + 40, sky[2]);
    // The name's letters fade from white to sand, a colour little else in the view has:
    // plenty of it, all inside the band every window keeps (rows 64 .. 448 survive a
    // 2.67 : 1 window, columns 171 .. 853 a 4 : 3 one).
    int kept = 0, cut = 0;
    for (int y = 0; y < 512; y++)
        for (int x = 0; x < 1024; x++) {
            const uint8_t *px = &p->pixels[((size_t)y * 1024 + x) * p->components];
            bool sand = px[0] > 215 && px[1] >= 150 && px[1] <= 215 && px[2] >= 60 && px[2] <= 150;
            bool inside = y >= 64 && y < 448 && x >= 171 && x < 853;
            (inside ? kept : cut) += sand;
        }
    EXPECT_GT(kept, 1000);
    EXPECT_LT(cut, kept / 50);   // a few pixels of hay bales or a sign far away at most
    image_free(p);
}

TEST(Title, TypefaceShipsWithItsLicence)
{
    Shipped shipped;
    for (const char *name : {"@font.png", "@font.txt", "@licenses/dejavu.txt"}) {
        DataStream *s = data_open(name, "rb");
        EXPECT_NE(s, nullptr) << name;
        char line[256] = "";
        if (s && !strcmp(name, "@licenses/dejavu.txt")) {
            std::string all;
            while (data_gets(s, line, sizeof line))
                all += line;
            EXPECT_NE(all.find("Bitstream Vera"), std::string::npos);
        }
        data_close(s);
    }
}
