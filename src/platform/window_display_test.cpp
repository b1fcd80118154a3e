// The window on a real X server: frames drawn and read back, the close box, size changes,
// mode switches, the quit signals.
#include "platform/input.h"
#include "platform/window.h"
#include "testsupport/testsupport.h"

#include <GL/gl.h>
#include <SDL.h>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

// Each test gets a 320 x 200 window with 32 bits of colour depth, a 16-bit depth buffer and no
// alpha, stencil or accumulation bits. Input events are cleared before and after the test, so
// events from one test never reach the next.
struct WindowTest : ::testing::Test {
    PlatformWindow *window = nullptr;
    void SetUp() override {
        ASSERT_TRUE(test_display_attach());
        input_events_clear();
        window = gl_window_open("Rutmoor test", 320, 200, 32, 0, 16, 0, 0);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        gl_window_close(window);
        input_events_clear();
    }
    // Pumps the window until the client size is width x height or a second passes.
    void wait_for_size(int width, int height) {
        // A hundred tries, 10 ms apart, give about a second. On timeout it returns silently, and
        // the caller's own size checks report the failure.
        for (int i = 0; i < 100; i++) {
            window_poll_messages(window);
            int w, h;
            window_size(window, &w, &h);
            if (w == width && h == height)
                return;
            SDL_Delay(10);
        }
    }
};

TEST_F(WindowTest, FrameShowsTheClearColourAndReleasesTheLock) {
    int width = 0, height = 0;
    ASSERT_TRUE(frame_begin(window, &width, &height));
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 200);
    glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char pixel[4] = {0, 0, 0, 0};
    // (160, 100) is the middle of the 320 x 200 drawable. Green 0.5 maps to 127.5, so the
    // tolerance of 1 accepts either rounding, 127 or 128.
    glReadPixels(160, 100, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_NEAR(pixel[1], 128, 1);
    EXPECT_EQ(pixel[2], 0);
    EXPECT_TRUE(frame_end(window));
    // The next frame begins, so the lock was given back.
    ASSERT_TRUE(frame_begin(window, &width, &height));
    EXPECT_TRUE(frame_end(window));
    // A plain window reports that it can switch mode and that it is not full screen.
    EXPECT_TRUE(window_flags(window) & WINDOW_CAN_SWITCH_MODE);
    EXPECT_FALSE(window_flags(window) & WINDOW_FULL_SCREEN_ACTIVE);
}

TEST_F(WindowTest, CloseBoxQueuesCloseAndTheWindowStays) {
    SDL_Event close = {};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = SDL_GetWindowID(static_cast<SDL_Window *>(window_native(window)));
    // Both events are queued before any read. The first input_next_event handles the messages, and
    // each of the two yields a "Close" press.
    SDL_PushEvent(&close);
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    InputEvent event;
    ASSERT_TRUE(input_next_event(&event));
    EXPECT_EQ(event.code, KEY_CLOSE);
    EXPECT_EQ(event.pressed, 1);
    EXPECT_STREQ(input_key_name(event.code), "Close");
    ASSERT_TRUE(input_next_event(&event));   // a quit asked of the session is a close request too
    EXPECT_EQ(event.code, KEY_CLOSE);
    int width, height;
    // A frame still begins after both events, so neither closed the window, and neither sets the
    // signal flag.
    ASSERT_TRUE(frame_begin(window, &width, &height));
    EXPECT_TRUE(frame_end(window));
    EXPECT_FALSE(platform_quit_signalled());
}

TEST_F(WindowTest, ResizeReachesTheClientSizeAndTheFrame) {
    // The size is changed straight on the SDL window, outside the window layer. The layer learns
    // of it only when its messages are handled, hence the wait.
    SDL_SetWindowSize(static_cast<SDL_Window *>(window_native(window)), 400, 300);
    wait_for_size(400, 300);
    int width, height;
    window_size(window, &width, &height);
    EXPECT_EQ(width, 400);
    EXPECT_EQ(height, 300);
    // The frame's drawable follows the new client size.
    ASSERT_TRUE(frame_begin(window, &width, &height));
    EXPECT_EQ(width, 400);
    EXPECT_EQ(height, 300);
    frame_end(window);
    // Windowed at a new size through the mode switch.
    EXPECT_TRUE(window_set_mode(window, 360, 240, 0));
    wait_for_size(360, 240);
    window_size(window, &width, &height);
    EXPECT_EQ(width, 360);
    EXPECT_EQ(height, 240);
}

TEST_F(WindowTest, DesktopFullScreenAndBack) {
    int dw, dh;
    ASSERT_TRUE(desktop_size(&dw, &dh));
    // 0 x 0 with full screen asks for the desktop size, so the client size should become dw x dh.
    window_set_mode(window, 0, 0, WINDOW_FULL_SCREEN);
    wait_for_size(dw, dh);
    EXPECT_TRUE(window_flags(window) & WINDOW_FULL_SCREEN_ACTIVE);
    int width, height;
    window_size(window, &width, &height);
    EXPECT_EQ(width, dw);
    EXPECT_EQ(height, dh);
    // Asked for in the middle of a frame, the switch waits for the frame to be shown.
    ASSERT_TRUE(frame_begin(window, &width, &height));
    // The switch back is asked for while a frame is open. Handling messages now leaves full screen
    // in place, and only the polls after frame_end carry the switch out.
    window_set_mode(window, 320, 200, 0);
    window_poll_messages(window);
    EXPECT_TRUE(window_flags(window) & WINDOW_FULL_SCREEN_ACTIVE);
    frame_end(window);
    wait_for_size(320, 200);
    EXPECT_FALSE(window_flags(window) & WINDOW_FULL_SCREEN_ACTIVE);
    window_size(window, &width, &height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 200);
}

TEST_F(WindowTest, ModesStartWithTheDesktop) {
    const DisplayMode *modes = video_modes();
    ASSERT_NE(modes, nullptr);
    int dw, dh;
    desktop_size(&dw, &dh);
    EXPECT_EQ(modes[0].width, dw);
    EXPECT_EQ(modes[0].height, dh);
    // The desktop's own entry comes first, and on the test display its depth is expected to be 24.
    EXPECT_EQ(modes[0].depth, 24);
}

TEST_F(WindowTest, SignalsQuitWithoutTheCloseKey) {
    // The fixture's window has started the window layer, so raising SIGTERM in the test process
    // sets the quit flag instead of ending the process.
    raise(SIGTERM);
    EXPECT_TRUE(platform_quit_signalled());
    window_poll_messages(window);
    InputEvent event;
    EXPECT_FALSE(input_next_event(&event));   // no "Close": SDL did not fold it into a quit
}

}  // namespace

namespace {

TEST_F(WindowTest, MessageBoxNeverWaitsForNobody) {
    ScopedEnv ask("RUTMOOR_MESSAGE_BOX", "0");
    testing::internal::CaptureStderr();
    // With RUTMOOR_MESSAGE_BOX set to "0", the message goes to standard error as title, colon,
    // space, text and line feed, and nothing waits for a click.
    message_box("Error", "Out of virtual memory");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: Out of virtual memory\n");
}

TEST_F(WindowTest, IconFromPixels) {
    // Sixteen pixels of a 4 x 4 icon, each with red and alpha at 255 and green and blue left at 0.
    unsigned char rgba[4 * 4 * 4] = {};
    for (int i = 0; i < 16; i++)
        rgba[i * 4] = rgba[i * 4 + 3] = 255;
    EXPECT_TRUE(window_set_icon(window, rgba, 4, 4));
    // Null pixels and a zero width are both refused.
    EXPECT_FALSE(window_set_icon(window, nullptr, 4, 4));
    EXPECT_FALSE(window_set_icon(window, rgba, 0, 4));
}

}  // namespace

namespace {

TEST(WindowOpening, ZeroSizeTakesTheDesktopAndFullScreenOpensFullScreen) {
    ASSERT_TRUE(test_display_attach());
    int dw, dh;
    ASSERT_TRUE(desktop_size(&dw, &dh));
    struct Case {
        unsigned flags;
        int width, full;
    } cases[] = {{32, 0, 0}, {32 | WINDOW_FULL_SCREEN, 320, 1}, {16 | WINDOW_FULL_SCREEN, 0, 1}};
    for (const Case &c : cases) {
        PlatformWindow *window = gl_window_open("Rutmoor", c.width, 200, c.flags, 0, 16, 0, 0);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ((window_flags(window) & WINDOW_FULL_SCREEN_ACTIVE) != 0, c.full != 0);
        int w = 0, h = 0;
        // Polls until the size matches or about a second passes. A mismatch is reported together
        // with the case's flags.
        for (int i = 0; i < 100 && (w != dw || h != dh); i++) {
            window_poll_messages(window);
            window_size(window, &w, &h);
            SDL_Delay(10);
        }
        EXPECT_EQ(w, dw) << c.flags;
        EXPECT_EQ(h, dh) << c.flags;
        // The first frame's drawable is expected at the desktop width as well.
        ASSERT_TRUE(frame_begin(window, &w, &h));
        EXPECT_EQ(w, dw);
        frame_end(window);
        gl_window_close(window);
    }
}

}  // namespace

namespace {

// "threaded" is read at the first opening of a process, so it is tried in a fresh one.
TEST(WindowOptions, ThreadedIsLoggedAndKeptInTheFlags) {
    ASSERT_TRUE(test_display_attach());
    // The child runs this body again from the top: it finds the parent's log name.
    const char *inherited = getenv("RUTMOOR_THREADED_LOG");
    // Only the parent makes the temporary directory. The child, seeing the inherited variable,
    // writes to the parent's path, so the parent can read what the child logged.
    std::unique_ptr<TempDir> dir(inherited ? nullptr : new TempDir);
    std::string log_path = inherited ? inherited : dir->at("log.txt");
    ScopedEnv keep("RUTMOOR_THREADED_LOG", log_path.c_str());
    // The "threadsafe" style starts the child by running the test binary anew for this test, which
    // is why the body is entered again in the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits with 0 only when the window opened and its flags hold WINDOW_THREADED. A
    // failed opening gives flags 0 and so exit code 1. The child ends through _exit, which runs no
    // exit handlers.
    EXPECT_EXIT(
        {
            setenv("KOBU_OPTIONS", "[threaded:on]", 1);
            setenv("KOBU_LOGFILE", log_path.c_str(), 1);
            PlatformWindow *w = gl_window_open("Rutmoor", 320, 200, 32, 0, 16, 0, 0);
            int flags = w ? window_flags(w) : 0;
            gl_window_close(w);
            log(nullptr);
            _exit(flags & WINDOW_THREADED ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    std::string text = read_whole_file(log_path);
    // The options block, the threaded option's value and a line naming the main thread must each
    // appear somewhere in the child's log.
    EXPECT_NE(text.find("Options:\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  threaded: [on]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("main thread"), std::string::npos) << text;
    // The start-up and shutdown lines, in order.
    size_t at = 0;
    for (const char *line : {"Creating window\n", "Choosing pixel format\n",
                             "Controller roll call...\n", "Creating OpenGL context\n",
                             "Deleting OpenGL context\n", "Closing input devices\n",
                             "Destroying window\n", "Window shutdown complete\n"}) {
        // Each line is searched for from where the previous one was found, so the lines must
        // appear in the listed order. at is set to the start of a match, not past it.
        size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << text;
        at = found;
    }
}

}  // namespace

namespace {

// Either signal quits a process that has the window layer up, and neither kills it.
TEST(WindowSignals, TermAndIntAreCaughtOnceTheWindowLayerStarts) {
    ASSERT_TRUE(test_display_attach());
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each signal gets its own child, so the flag caught for SIGTERM never carries into the SIGINT
    // run.
    for (int number : {SIGTERM, SIGINT}) {
        // desktop_size is the only window-layer call made before the signal. The flag must read 0
        // before the raise and 1 after it. An uncaught signal would end the child by signal rather
        // than with code 0. strsignal names the signal in any failure.
        EXPECT_EXIT(
            {
                int w = 0;
                int h = 0;
                desktop_size(&w, &h);
                int before = platform_quit_signalled();
                raise(number);
                _exit(!before && platform_quit_signalled() ? 0 : 1);
            },
            testing::ExitedWithCode(0), "")
            << strsignal(number);
    }
}

}  // namespace
