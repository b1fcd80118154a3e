// Test fixture of the renderer's display tests: the scratch data home of RenderDataTest plus
// one GL compatibility context on the test display, opened at the first test and kept for the
// process, with the capabilities read and every cache of the renderer emptied per test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/log.h"
#include "platform/window.h"
#include "render/gl_caps.h"
#include "render/gl_state.h"
#include "render/render_test_home.h"
#include "render/shaders.h"
#include "render/texture.h"

enum {
    TEST_VIEW = 64,   // side of the drawing area the pixel tests read back
};

class RenderGlTest : public RenderDataTest {
protected:
    TempDir logs;
    ScopedEnv log_name{"KOBU_LOGFILE", logs.at("lastlog.txt").c_str()};

    void SetUp() override
    {
        RenderDataTest::SetUp();
        log_reset();
        log("\x13" "FLUSH");   // every line reaches the file at once
        ASSERT_TRUE(gl_context()) << "no GL context on the test display";
        ASSERT_EQ(gl_caps_init(), 1);
        // Every test starts from the same neutral state, whatever the one before left.
        gl_state_reset();
        gl_state_blend(BLEND_OFF);
        gl_state_depth(0, 1);
        gl_state_cull(0);
        gl_state_reset();
        textures_configure(0, 0);
        textures_set_verbose(0);
        glViewport(0, 0, TEST_VIEW, TEST_VIEW);
    }
    void TearDown() override
    {
        textures_shutdown();
        shaders_shutdown();
        RenderDataTest::TearDown();
        log_reset();
    }
    // The log written so far.
    std::string log_text() { return read_whole_file(logs.at("lastlog.txt")); }
public:
    // RGB of the TEST_VIEW x TEST_VIEW drawing area, rows bottom first.
    static std::vector<uint8_t> read_view_pixels()
    {
        std::vector<uint8_t> rgb(TEST_VIEW * TEST_VIEW * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, TEST_VIEW, TEST_VIEW, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        return rgb;
    }

protected:

private:
    // The window with its context, opened once; null when there is no display.
    static PlatformWindow *gl_context()
    {
        static PlatformWindow *window =
            test_display_attach()
                ? gl_window_open("render test", 2 * TEST_VIEW, 2 * TEST_VIEW, 32, 8, 24, 0, 0)
                : nullptr;
        return window;
    }
};
