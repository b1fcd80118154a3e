#include "platform/window.h"

#include <gtest/gtest.h>

namespace {

TEST(VideoModeChoose, SmallestExcessElseTheDesktop) {
    const DisplayMode three[] = {{640, 480, 32}, {800, 600, 32}, {1024, 768, 32}, {0, 0, 0}};
    const DisplayMode tie[] = {{1024, 600, 32}, {800, 824, 32}, {0, 0, 0}};
    struct Case {
        const DisplayMode *modes;
        int width, height, want_width, want_height;
    } cases[] = {
        {three, 800, 600, 800, 600},    {three, 900, 700, 1024, 768},
        {three, 1280, 1024, 1920, 1080}, {three, 0, 0, 1920, 1080},
        {three, 640, 0, 1920, 1080},    {tie, 800, 600, 1024, 600},
        {nullptr, 800, 600, 1920, 1080}, {three, 1, 1, 640, 480},
    };
    for (const Case &c : cases) {
        int w = -1, h = -1;
        video_mode_choose(c.modes, c.width, c.height, 1920, 1080, &w, &h);
        EXPECT_EQ(w, c.want_width) << c.width << "x" << c.height;
        EXPECT_EQ(h, c.want_height) << c.width << "x" << c.height;
    }
}

TEST(VideoModesAdd, DesktopFirstRefreshDuplicatesOnceOddDepthsIgnored) {
    DisplayMode modes[8] = {};
    int n = 0;
    n = video_modes_add(modes, n, 7, 1920, 1080, 24, 60, 1);
    n = video_modes_add(modes, n, 7, 1280, 720, 24, 60, 0);
    n = video_modes_add(modes, n, 7, 1280, 720, 24, 75, 0);    // only the refresh differs
    n = video_modes_add(modes, n, 7, 800, 600, 4, 60, 0);      // a 4-bit mode
    n = video_modes_add(modes, n, 7, 1920, 1080, 24, 50, 0);   // the desktop again, later
    n = video_modes_add(modes, n, 7, 1280, 720, 16, 60, 0);    // another depth is another mode
    ASSERT_EQ(n, 3);
    EXPECT_EQ(modes[0].width, 1920);
    EXPECT_EQ(modes[1].height, 720);
    EXPECT_EQ(modes[2].depth, 16);
    // A desktop mode of a depth nobody draws at is not listed.
    DisplayMode none[2] = {};
    EXPECT_EQ(video_modes_add(none, 0, 1, 1024, 768, 4, 60, 1), 0);
    // A full list takes no more.
    EXPECT_EQ(video_modes_add(none, 1, 1, 800, 600, 32, 60, 0), 1);
}

}  // namespace
