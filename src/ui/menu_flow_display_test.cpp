// The menus end to end: the game on the X server driven as a player would through xdotool
// (keyboard and pointer), checking what the run leaves behind: races started through the
// reset sequence, a binding captured and saved in the configuration after quitting through
// the quit confirmation.
#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "testsupport/game_run.h"

namespace {

// The game in a 640 x 480 window with the main menu's selection at the top and the pointer
// parked in a corner no item covers.
void menu_start(GameRun *game) {
    GameRun::command("xdotool mousemove 0 0");
    game->start({"--track", "rabbithill", "--debug"}, "video_mode=Windowed\nxres=640\nyres=480\n");
    if (game->window.empty())
        return;
    GameRun::command("xdotool mousemove --window " + game->window + " 2 478");
    game->keys({"Up", "Up", "Up", "Up", "Up", "Up", "Up", "Up", "Up"});
}

TEST(MenuFlow, KeyboardBindingIsSavedAfterQuittingThroughTheMenu) {
    ASSERT_TRUE(test_display_attach());
    GameRun game;
    ASSERT_NO_FATAL_FAILURE(menu_start(&game));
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
    ASSERT_NO_FATAL_FAILURE(menu_start(&game));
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
    ASSERT_NO_FATAL_FAILURE(menu_start(&game));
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
