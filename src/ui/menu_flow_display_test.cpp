// The menus end to end: the game on the X server driven as a player would through xdotool
// (keyboard and pointer), checking what the run leaves behind: races started through the
// reset sequence, a binding captured and saved in the configuration after quitting through
// the quit confirmation.
#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "testsupport/testsupport.h"

namespace {

struct GameRun {
    TempDir home;
    pid_t pid = -1;
    std::string window;

    static std::string command(const std::string &line) {
        std::string text;
        FILE *p = popen((line + " 2>/dev/null").c_str(), "r");
        if (!p)
            return text;
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
            text.append(buffer, n);
        pclose(p);
        return text;
    }
    void start() {
        home.write("Rutmoor/config", "video_mode=Windowed\nxres=640\nyres=480\n");
        command("xdotool mousemove 0 0");
        pid = fork();
        if (pid == 0) {
            setenv("XDG_DATA_HOME", home.path.c_str(), 1);
            unsetenv("QZ_HOME");
            unsetenv("KOBU_LOGFILE");
            if (!freopen("/dev/null", "w", stdout))
                _exit(126);
            execl(RUTMOOR_GAME_EXE, RUTMOOR_GAME_EXE, "--track", "rabbithill", "--debug", (char *)nullptr);
            _exit(127);
        }
        for (int i = 0; i < 200 && window.empty(); i++) {
            usleep(50000);
            window = command("xdotool search --pid " + std::to_string(pid) + " --name Rutmoor");
            window = window.substr(0, window.find('\n'));
        }
        ASSERT_FALSE(window.empty()) << "no game window";
        ASSERT_NE(log_wait("First frame"), std::string::npos);
        // The pointer parked in a corner no item covers, then the selection at the top.
        command("xdotool mousemove --window " + window + " 2 478");
        keys({"Up", "Up", "Up", "Up", "Up", "Up", "Up", "Up", "Up"});
    }
    void keys(const std::vector<const char *> &names) {
        for (const char *name : names) {
            command("xdotool key --window " + window + " " + name);
            usleep(120000);
        }
    }
    void click(int x, int y) {
        command("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y));
        usleep(200000);
        command("xdotool click --window " + window + " 1");
        usleep(200000);
    }
    std::string log() const { return read_whole_file(home.at("Rutmoor/lastlog.txt")); }
    size_t log_wait(const std::string &text, size_t from = 0) {
        for (int i = 0; i < 200; i++) {
            size_t at = log().find(text, from);
            if (at != std::string::npos)
                return at + text.size();
            usleep(50000);
        }
        ADD_FAILURE() << "the log never said \"" << text << "\"";
        return std::string::npos;
    }
    int wait_exit() {
        int status = 0;
        for (int i = 0; i < 200; i++) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            usleep(50000);
        }
        return -2;
    }
    ~GameRun() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

TEST(MenuFlow, KeyboardBindingIsSavedAfterQuittingThroughTheMenu) {
    ASSERT_TRUE(test_display_attach());
    GameRun game;
    game.start();
    // Main menu: "Customize Controls" is the eighth button; "Throttle" the row below "Back".
    game.keys({"Down", "Down", "Down", "Down", "Down", "Down", "Down", "Return", "Down", "space"});
    game.keys({"Return", "q"});
    // Back to the main menu, then "Quit": its press opens the confirmation only.
    game.keys({"Escape", "Escape", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Return"});
    usleep(500000);
    ASSERT_EQ(waitpid(game.pid, nullptr, WNOHANG), 0) << "the Quit press must not confirm";
    game.keys({"x"});
    EXPECT_EQ(game.wait_exit(), 0);
    // The key's name as the keyboard layout spells it.
    std::string config = read_whole_file(game.home.at("Rutmoor/config"));
    for (char &c : config)
        c = char(tolower((unsigned char)c));
    EXPECT_NE(config.find("throttle_key=(k)q\n"), std::string::npos) << config;
}

TEST(MenuFlow, NewRaceFromTheKeyboardAndByClicks) {
    ASSERT_TRUE(test_display_attach());
    GameRun game;
    game.start();
    size_t at = game.log().size();
    game.keys({"Return", "Down", "Return"});   // "New Race", "Start"
    at = game.log_wait("Resetting...", at);
    ASSERT_NE(at, std::string::npos);
    // The reset's last line: the race is on before the pointer goes to work.
    ASSERT_NE(game.log_wait("texture memory used", at), std::string::npos);
    usleep(500000);
    // Pointer: esc opens the main menu; click "New Race", then "Start" (640 x 480: the 4:3
    // frame is the window, 20 px a unit).
    game.keys({"Escape"});
    size_t again = game.log().size();
    game.click(320, 55);
    game.click(108, 82);
    EXPECT_NE(game.log_wait("Resetting...", again), std::string::npos);
    kill(game.pid, SIGTERM);
    EXPECT_EQ(game.wait_exit(), 0);
}

// The chat key opens an empty line ("t" itself never lands in it); a command typed there
// runs and replies.
TEST(MenuFlow, ChatKeyOpensAnEmptyLineForCommands) {
    ASSERT_TRUE(test_display_attach());
    GameRun game;
    game.start();
    game.keys({"Escape", "t"});
    size_t at = game.log().size();
    GameRun::command("xdotool type --window " + game.window + " --delay 60 /togglefps");
    game.keys({"Return"});
    EXPECT_NE(game.log_wait("FPS display ON", at), std::string::npos);
    game.keys({"Escape"});
    kill(game.pid, SIGTERM);
    EXPECT_EQ(game.wait_exit(), 0);
}

}  // namespace
