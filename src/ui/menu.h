// The menu system's state as the main loop sees it: which screen is open (-1 none), the
// selected item, and the flag that keeps the key which changed the screen from acting on the
// new one. The screens themselves and their keys come with the menus.
#pragma once

enum {
    MENU_NONE = -1,
    MENU_MAIN = 0,
    MENU_CHAT = 16,
    MENU_QUIT = 18,
};

struct MenuState {
    int state;                     // the open screen, MENU_NONE when no menu is open
    int selection;                 // selected item of the open screen
    int changed;                   // the screen changed while this step's keys were handled
};

extern MenuState menu;

// Opens a screen (MENU_NONE closes the menu); the selection goes back to the first item.
void menu_open(int screen);
// A key press for the open screen (code as the input queue gives it). Ignored while the
// changed flag is set.
void menu_key(int code);

// The navigation keys, resolved from their names once the input devices are open.
struct MenuKeys {
    int up, down, left, right;
    int enter, keypad_enter, esc, pause;
    int cursor_left, cursor_right;   // mouse buttons
    int page_up, page_down;
};

extern MenuKeys menu_keys;

// Resolves the navigation keys through key_code (the input layer's name lookup).
void menu_keys_resolve(int (*key_code)(const char *name));
