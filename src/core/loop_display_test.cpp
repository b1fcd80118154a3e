// The game end to end on the X server, driven as a player would through xdotool: the menu,
// pause and the step key, the view cycle, a binding by scan code, resizing, screenshots and
// a clean exit on SIGTERM with start-up and shutdown in the log.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "testsupport/game_run.h"

#include <X11/Xlib.h>

namespace {

// The race time of the last orientation line the game printed.
double last_time(const GameRun &game) {
    std::string text = game.out();
    size_t at = text.rfind("t=");
    return at == std::string::npos ? -1.0 : atof(text.c_str() + at + 2);
}

// What a window manager sends when the close box is clicked.
void close_box(unsigned long window) {
    Display *display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
}

const char WINDOWED[] = "video_mode=Windowed\nxres=640\nyres=480\n";

TEST(GameLoop, KeysDriveMenuPauseStepViewsAndBindings) {
    ASSERT_TRUE(test_display_attach());
    GameRun game;
    game.start({"--track", "rabbithill", "--debug", "--print-orientation"},
               std::string(WINDOWED) + "throttle_key=(k)0x19\n");
    size_t at = game.log_wait("Menu 0\n");

    game.key("Escape");   // the main menu closes
    at = game.log_wait("Menu -1\n", at);

    // Pause stops the race clock; the step key adds exactly one step.
    game.key("Pause");
    usleep(300000);
    double paused = last_time(game);
    usleep(300000);
    EXPECT_EQ(last_time(game), paused);
    game.key("period");
    usleep(300000);
    EXPECT_NEAR(last_time(game), paused + 1.0 / 128, 1e-6);   // printed to 6 places
    game.key("Pause");
    usleep(300000);
    EXPECT_GT(last_time(game), paused + 0.1);

    // Tab: riding, chase, camera, riding.
    size_t view = at;
    for (const char *mode : {"View mode 3\n", "View mode 4\n", "View mode 0\n"}) {
        game.key("Tab");
        view = game.log_wait(mode, view);
    }

    // A binding stored as a scan code: 0x19 is the P key.
    game.key("p");
    game.log_wait("Binding \"Throttle\" 1\n", at);

    // The screenshot key writes the next number, window-sized.
    game.key("s");
    game.log_wait("Saved \"screenshot001.png\"", at);

    // A windowed window resized by the desktop keeps its new size in the configuration.
    GameRun::command("xdotool windowsize --sync " + game.window + " 720 400");
    game.log_wait("WM_SIZE message 720x400", at);
    usleep(300000);
    EXPECT_EQ(game.stop(), 0);
    std::string config = read_whole_file(game.home.at("Rutmoor/config"));
    EXPECT_NE(config.find("xres=720\n"), std::string::npos) << config;
    EXPECT_NE(config.find("yres=400\n"), std::string::npos);

    // SIGTERM ends the run cleanly: start-up, the loop and shutdown in order in the log.
    std::string log = game.log();
    size_t order[] = {log.find("Creating window"), log.find("GL_VERSION: "),
                      log.find("First frame"), log.rfind("Deallocating bikes"),
                      log.rfind("Deleting OpenGL context"), log.rfind("Window shutdown complete")};
    for (size_t i = 1; i < sizeof order / sizeof order[0]; i++) {
        ASSERT_NE(order[i], std::string::npos) << i;
        EXPECT_LT(order[i - 1], order[i]) << i;
    }
}

TEST(GameLoop, ScreenshotsCountOnAcrossRunsAndTheCloseBoxQuits) {
    ASSERT_TRUE(test_display_attach());
    GameRun game;
    game.home.write("Rutmoor/screenshot007.png", "an earlier run's");
    game.start({"--track", "rabbithill", "--debug"}, WINDOWED);
    game.key("Escape");
    game.key("s");
    game.log_wait("Saved \"screenshot008.png\"");
    std::string png = read_whole_file(game.home.at("Rutmoor/screenshot008.png"));
    ASSERT_GT(png.size(), 24u);
    auto be32 = [&](size_t at) {
        const unsigned char *p = reinterpret_cast<const unsigned char *>(png.data()) + at;
        return (unsigned(p[0]) << 24) | (unsigned(p[1]) << 16) | (unsigned(p[2]) << 8) | p[3];
    };
    EXPECT_EQ(be32(16), 640u);   // the window's size
    EXPECT_EQ(be32(20), 480u);

    // The window's close box asks first (the quit confirmation), and a second one confirms;
    // the window is never destroyed by the desktop itself.
    size_t asked = game.log().size();
    close_box(std::stoul(game.window));
    game.log_wait("Menu 18\n", asked);
    close_box(std::stoul(game.window));
    int status = 0;
    for (int i = 0; i < 100 && waitpid(game.pid, &status, WNOHANG) == 0; i++)
        usleep(50000);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    game.pid = -1;
    EXPECT_NE(game.log().find("Window shutdown complete"), std::string::npos);
}

}  // namespace

namespace {

// The race times printed on consecutive frames.
std::vector<double> printed_times(const std::string &out) {
    std::vector<double> times;
    for (size_t at = out.find("t="); at != std::string::npos; at = out.find("t=", at + 2))
        times.push_back(atof(out.c_str() + at + 2));
    return times;
}

TEST(GameLoop, CapAndWarpGrantTheirFrameLengths) {
    ASSERT_TRUE(test_display_attach());
    struct Case {
        const char *option, *value;
        double per_frame;         // race time a frame advances, on average
        double tolerance;         // of one frame's advance
    } cases[] = {
        {"--lock-fps", "30", 1.0 / 30, 1.0 / 128},   // whole steps: 4 or 5 of them
        {"--warp", nullptr, 100.0 / 128, 1e-6},      // exactly 100 steps
    };
    for (const Case &c : cases) {
        GameRun game;
        std::vector<std::string> args = {"--track", "rabbithill", "--debug", "--print-orientation", c.option};
        if (c.value)
            args.push_back(c.value);
        game.start(args, WINDOWED);
        usleep(1500000);
        EXPECT_EQ(game.stop(), 0);
        std::vector<double> t = printed_times(game.out());
        ASSERT_GT(t.size(), 10u) << c.option;
        // Skip the first frames (the race's reset); then every frame grants its length.
        size_t first = t.size() / 2, last = t.size() - 1;
        for (size_t i = first + 1; i <= last; i++)
            EXPECT_NEAR(t[i] - t[i - 1], c.per_frame, c.tolerance) << c.option << " frame " << i;
        EXPECT_NEAR((t[last] - t[first]) / double(last - first), c.per_frame, 1.0 / 128 / double(last - first) + 1e-6)
            << c.option;
    }
}

}  // namespace

namespace {

// A race server that stops answering once the game watches its warm-up: twenty seconds on,
// the game leaves it and is back in its main menu, the message in its log.
TEST(GameLoop, SilentServerIsLeftForTheMenu) {
    ASSERT_TRUE(test_display_attach());
    TempDir server_home;
    std::string server_out = server_home.at("server.out");
    struct Child {
        pid_t pid;
        ~Child() {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } child = {fork()};
    pid_t server = child.pid;
    if (server == 0) {
        setenv("XDG_DATA_HOME", server_home.path.c_str(), 1);
        if (!freopen(server_out.c_str(), "w", stdout))
            _exit(126);
        std::string exe = sibling_program("rutmoor-server");
        execl(exe.c_str(), exe.c_str(), "--listen", "127.0.0.1", "--port", "0", "--track",
              "rabbithill", "--laps", "1", "--min-riders", "2", static_cast<char *>(nullptr));
        _exit(127);
    }
    int port = 0;
    for (int i = 0; i < 100 && !port; i++) {
        usleep(100000);
        std::string out = read_whole_file(server_out);
        size_t at = out.find(" port ");
        if (at != std::string::npos)
            port = atoi(out.c_str() + at + 6);
    }
    ASSERT_GT(port, 0) << "the server did not start";

    GameRun game;
    game.start({"--connect", "127.0.0.1:" + std::to_string(port), "--debug"}, WINDOWED);
    // The log is written through until the join's track load ends; the first sync follows.
    game.log_wait("Loading bikes...");
    usleep(2000000);
    kill(server, SIGSTOP);
    usleep(28000000);   // the log is not written through meanwhile: a fixed wait, with room
    EXPECT_EQ(game.stop(), 0);
    std::string log = game.log();
    size_t joined = log.find("] 1 laps");   // the race's format, shown at the first sync
    size_t left = log.find("No word from server for 20 seconds - disconnected", joined);
    ASSERT_NE(joined, std::string::npos) << log;
    ASSERT_NE(left, std::string::npos) << log.substr(joined);
    EXPECT_NE(log.find("Menu 0\n", left), std::string::npos) << log.substr(left);
}

// "--record-video" writes upright frames: the sky of the riding view comes first.
TEST(GameLoop, VideoFramesAreWrittenTopRowFirst) {
    ASSERT_TRUE(test_display_attach());
    GameRun game;
    game.start({"--track", "rabbithill", "--debug", "--nosound", "--record-video"}, WINDOWED);
    usleep(1000000);
    EXPECT_EQ(game.stop(), 0);
    std::string out = game.out();
    int width = 0, height = 0, length = 0;
    ASSERT_EQ(sscanf(out.c_str(), "P6\n%d %d\n255\n%n", &width, &height, &length), 2);
    ASSERT_EQ(width, 640);
    ASSERT_EQ(height, 480);
    ASSERT_GE(out.size(), size_t(length) + size_t(width) * height * 3);
    const unsigned char *pixels = reinterpret_cast<const unsigned char *>(out.data()) + length;
    auto row_mean = [&](int y, int channel) {
        double sum = 0;
        for (int x = 0; x < width; x++)
            sum += pixels[(size_t(y) * width + x) * 3 + channel];
        return sum / width;
    };
    // The top row is sky: blue above red; the bottom row is ground, bike and dials, not sky.
    EXPECT_GT(row_mean(0, 2), row_mean(0, 0) + 20);
    EXPECT_GT(row_mean(0, 2), row_mean(height - 1, 2) + 20);
}

}  // namespace
