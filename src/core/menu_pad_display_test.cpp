// A pad alone through the menus, end to end: the game runs in this process (SDL's virtual
// pads exist only inside the process that made them) while a second thread plugs a virtual
// pad in and plays it as a player would: the left stick tapped and held, the south button
// to choose, the east button back. What the run leaves behind is checked: the setting
// changed on the graphics screen and the stick bound as the throttle are in "@config" after
// quitting through the confirmation.
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

#include "core/game.h"
#include "testsupport/testsupport.h"
#include "testsupport/virtual_pad.h"

namespace {

struct PadPlayer {
    std::string log_path;
    SDL_Joystick *pad = nullptr;
    std::atomic<bool> game_over{false};
    bool gave_up = false;             // the script had to end the game itself

    bool log_says(const char *text) const {
        return read_whole_file(log_path).find(text) != std::string::npos;
    }
    bool wait_log(const char *text) const {
        for (int i = 0; i < 400 && !game_over; i++) {
            if (log_says(text))
                return true;
            usleep(50000);
        }
        return false;
    }
    void stick_y(int value, int hold_ms) {
        SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, Sint16(value));
        usleep(hold_ms * 1000);
    }
    void tap_y(int value, int times) {
        for (int i = 0; i < times; i++) {
            stick_y(value, 150);
            stick_y(0, 150);
        }
    }
    void button(int which) {
        SDL_JoystickSetVirtualButton(pad, which, 1);
        usleep(150000);
        SDL_JoystickSetVirtualButton(pad, which, 0);
        usleep(300000);
    }

    void play() {
        if (!wait_log("First frame"))
            return end_game();
        int index = -1;
        pad = virtual_pad_plug("Menu Pad", &index);
        if (!pad || !wait_log("Menu Pad ("))
            return end_game();
        // Main menu: the seventh button, "Graphics/Sound Setup".
        tap_y(32767, 6);
        button(SDL_CONTROLLER_BUTTON_A);
        // Its ninth item, "Hide 1st Person Rider": the stick to the right steps the choice.
        tap_y(32767, 8);
        SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 32767);
        usleep(150000);
        SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 0);
        usleep(150000);
        // The east button takes the screen's back button to the main menu. "Customize
        // Controls", "Throttle": while its capture waits the stick presses no arrow, it is
        // the axis being bound.
        button(SDL_CONTROLLER_BUTTON_B);
        tap_y(32767, 7);
        button(SDL_CONTROLLER_BUTTON_A);
        tap_y(32767, 1);
        button(SDL_CONTROLLER_BUTTON_A);
        stick_y(32767, 600);
        stick_y(0, 300);
        // Back again; the stick held down repeats to the last button, "Quit".
        button(SDL_CONTROLLER_BUTTON_B);
        stick_y(32767, 2000);
        stick_y(0, 150);
        button(SDL_CONTROLLER_BUTTON_A);   // opens the confirmation only
        button(SDL_CONTROLLER_BUTTON_A);   // confirms
        for (int i = 0; i < 100 && !game_over; i++)
            usleep(50000);
        if (!game_over)
            end_game();
    }
    void end_game() {
        gave_up = true;
        kill(getpid(), SIGTERM);   // the game's own clean way out
    }
};

TEST(MenuPad, StickAndButtonsSetAnOptionAndQuit) {
    ASSERT_TRUE(test_display_attach());
    TempDir home;
    home.write("Rutmoor/config", "video_mode=Windowed\nxres=640\nyres=480\n");
    ScopedEnv xdg("XDG_DATA_HOME", home.path.c_str());
    unsetenv("QZ_HOME");
    unsetenv("KOBU_LOGFILE");
    // The pointer far from the window, so that hovering selects nothing.
    ASSERT_EQ(system("xdotool mousemove 1900 1190 >/dev/null 2>&1"), 0);
    PadPlayer player;
    player.log_path = home.at("Rutmoor/lastlog.txt");
    std::thread script([&] { player.play(); });
    char arg0[] = "rutmoor", arg1[] = "--debug", arg2[] = "--nosound";
    char *argv[] = {arg0, arg1, arg2, nullptr};
    int status = game_main(3, argv);
    player.game_over = true;
    script.join();
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(player.gave_up) << read_whole_file(player.log_path);
    std::string config = read_whole_file(home.at("Rutmoor/config"));
    EXPECT_NE(config.find("hide_rider=Yes\n"), std::string::npos) << config;
    EXPECT_NE(config.find("throttle_key=(0.062500,0.937500)MenuPad axis 1\n"), std::string::npos) << config;
}

}  // namespace
