// Test fixture of the menu and console tests: a scratch home, every setting at its default,
// the navigation keys at known codes, the menus laid out for a 1280 x 720 window and races
// stubbed so that starting one only counts.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/console.h"
#include "core/startup.h"
#include "files/data.h"
#include "settings/binding.h"
#include "settings/settings.h"
#include "testsupport/testsupport.h"
#include "ui/console_line.h"
#include "ui/menu.h"

// Key codes the fixture gives the navigation keys (above the typed characters).
enum {
    K_UP = 5000, K_DOWN, K_LEFT, K_RIGHT, K_ENTER, K_KP_ENTER, K_ESC, K_PAUSE, K_CLICK,
    K_RCLICK, K_PGUP, K_PGDN,
};

struct MenuStarts {
    int race_new, playback, time_trial, series, series_practice, connect;
    int playback_against;
    std::string server;
};
inline MenuStarts g_starts;

struct MenuTest : ::testing::Test {
    TempDir home;
    TempDir data;
    ScopedEnv xdg{"XDG_DATA_HOME", home.path.c_str()};
    ScopedEnv qz{"QZ_HOME", data.path.c_str()};

    static int key_code(const char *name) {
        static const char *const NAMES[] = {"up", "down", "left", "right", "enter", "keypad enter",
                                            "esc", "pause", "cursor-left", "cursor-right",
                                            "page up", "page down"};
        for (int i = 0; i < 12; i++)
            if (!strcmp(name, NAMES[i]))
                return K_UP + i;
        return -1;
    }
    static int race_new() { return ++g_starts.race_new; }
    static int playback(int against) {
        g_starts.playback_against = against;
        return ++g_starts.playback;
    }
    static int time_trial() { return ++g_starts.time_trial; }
    static int series(int, int practice) {
        (practice ? g_starts.series_practice : g_starts.series)++;
        return 1;
    }
    static void connect(const char *server) {
        g_starts.connect++;
        g_starts.server = server;
    }

    void SetUp() override {
        data_reset();
        settings_reset();
        console_clear();
        console_line_reset();
        g_starts = MenuStarts{};
        menu_keys_resolve(key_code);
        static const char *const TRACKS[] = {"Rabbit Hill", "Quarry Run"};
        choice_init(&startup.track_choice, "Track", TRACKS, 2, 0);
        static const MenuHooks hooks = {race_new, playback, time_trial, series,
                                        nullptr, connect, nullptr, nullptr};
        menu_set_hooks(&hooks);
        menu.changed = 0;
        menu.quit = 0;
        menu.width = 0;
        menu_open(MENU_NONE);
        menu_layout(1280, 720);
    }
    void TearDown() override {
        menu_set_hooks(nullptr);
        menu_open(MENU_NONE);
        data_reset();
    }

    // Opens a screen as a fresh frame would show it.
    void open(int screen) {
        menu.changed = 0;
        menu_open(screen);
        menu_layout(1280, 720);
    }
    // Presses each code, as steps of separate frames (the changed flag cleared before each).
    void press(std::initializer_list<int> codes) {
        for (int code : codes) {
            menu.changed = 0;
            menu_key(code);
            menu_layout(1280, 720);
        }
    }
    void type(const char *text) {
        for (const char *p = text; *p; p++)
            press({(unsigned char)*p});
    }
    // The index of the item labelled label on the open screen, -1 when none.
    static int find(const char *label) {
        for (int i = 0; i < menu.count; i++)
            if (!strcmp(menu_item_label(&menu.items[i]), label))
                return i;
        return -1;
    }
    // Selects the item labelled label by walking down from the first.
    void select(const char *label) {
        int target = find(label);
        ASSERT_GE(target, 0) << label;
        menu.selection = target;
        if (menu.items[target].kind == MENU_ITEM_TEXT)
            menu.cursor = int(strlen(static_cast<TextItem *>(menu.items[target].setting)->text));
    }
    // Clicks at (x, y) as the loop does: the pointer moves there, then the button goes down.
    void click(int x, int y) {
        menu_hover(x, y);
        press({K_CLICK});
    }
    static std::string newest_message() {
        const char *line = console_ring_line(0);
        return line ? line : "";
    }
};
