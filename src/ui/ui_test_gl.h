// Test fixture of the text and loading-screen display tests: the build's data archive
// (typeface, title picture) under a scratch home, one game window on the test display
// opened at the first test and kept, the renderer's caches emptied per test, and frames read
// back top row first. With RUTMOOR_SHOTS set to a directory, tests save what they check there.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include "common/console.h"
#include "files/data.h"
#include "platform/log.h"
#include "platform/window.h"
#include "render/gl_caps.h"
#include "render/gl_state.h"
#include "render/image.h"
#include "render/png_write.h"
#include "render/texture.h"
#include "testsupport/testsupport.h"
#include "ui/font.h"
#include "ui/text.h"

enum {
    UI_TEST_WIDTH = 1600,   // the window: room for every size the tests draw
    UI_TEST_HEIGHT = 720,
};

// A frame read back: RGB, rows top first.
struct Frame {
    int width, height;
    std::vector<uint8_t> rgb;
    const uint8_t *at(int x, int y) const { return &rgb[((size_t)y * width + x) * 3]; }
};

class UiGlTest : public ::testing::Test {
protected:
    TempDir home, logs;
    ScopedEnv xdg{"XDG_DATA_HOME", home.path.c_str()};
    ScopedEnv qz{"QZ_HOME", RUTMOOR_DATA_DIR};
    ScopedEnv log_name{"KOBU_LOGFILE", logs.at("lastlog.txt").c_str()};

    void SetUp() override
    {
        data_reset();
        console_clear();
        log_reset();
        log("\x13" "FLUSH");   // every line reaches the file at once
        ASSERT_TRUE(window()) << "no GL context on the test display";
        ASSERT_EQ(gl_caps_init(), 1);
        gl_state_reset();
        textures_configure(2, 0);   // the atlas and title must keep their detail all the same
        textures_set_verbose(0);
    }
    void TearDown() override
    {
        text_shutdown();
        textures_shutdown();
        images_clear();
        data_reset();
        log_reset();
    }
    // The home directory's copy of a data file (it hides the archive's).
    void put_home(const std::string &relative, const std::string &bytes)
    {
        home.write("Rutmoor/" + relative, bytes);
    }
    std::string log_text() { return read_whole_file(logs.at("lastlog.txt")); }
    // The bottom-left width x height of the back buffer.
    static Frame read_frame(int width, int height)
    {
        Frame f = {width, height, std::vector<uint8_t>((size_t)width * height * 3)};
        std::vector<uint8_t> rows(f.rgb.size());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
        for (int y = 0; y < height; y++)
            std::copy(&rows[(size_t)(height - 1 - y) * width * 3],
                      &rows[(size_t)(height - y) * width * 3], &f.rgb[(size_t)y * width * 3]);
        return f;
    }
    // Saves a frame as RUTMOOR_SHOTS/<name> when that variable names a directory.
    static void shot(const Frame &f, const char *name)
    {
        const char *dir = getenv("RUTMOOR_SHOTS");
        if (dir && *dir) {
            EXPECT_TRUE(png_write((std::string(dir) + "/" + name).c_str(), f.width, f.height, 3,
                                  8, f.rgb.data()));
        }
    }

private:
    static PlatformWindow *window()
    {
        static PlatformWindow *w =
            test_display_attach()
                ? gl_window_open("ui test", UI_TEST_WIDTH, UI_TEST_HEIGHT, 32, 8, 24, 0, 0)
                : nullptr;
        return w;
    }
};
