// The menu state the main loop drives.
#include "ui/menu.h"

MenuState menu = {MENU_NONE, 0, 0};

void menu_open(int screen) {
    menu.state = screen;
    menu.selection = 0;
}

// The screens and their keys are not built yet: a press reaches no screen.
void menu_key(int) {}

MenuKeys menu_keys = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

void menu_keys_resolve(int (*key_code)(const char *name)) {
    menu_keys.up = key_code("up");
    menu_keys.down = key_code("down");
    menu_keys.left = key_code("left");
    menu_keys.right = key_code("right");
    menu_keys.enter = key_code("enter");
    menu_keys.keypad_enter = key_code("keypad enter");
    menu_keys.esc = key_code("esc");
    menu_keys.pause = key_code("pause");
    menu_keys.cursor_left = key_code("cursor-left");
    menu_keys.cursor_right = key_code("cursor-right");
    menu_keys.page_up = key_code("page up");
    menu_keys.page_down = key_code("page down");
}
