// The menu system: one open screen, its selected item and a key handler per screen. Every
// editable item is a setting item, so the menus change what the configuration file stores.
// The layout of a window size is computed apart from drawing (menu_layout), so the pointer
// tests and the tests run without a display; menu_draw (menu_draw.h) draws that layout.
#pragma once

#include "settings/items.h"

struct Series;

enum MenuScreen {
    MENU_NONE = -1,
    MENU_MAIN = 0,
    MENU_NEW_RACE = 1,
    MENU_CHOOSER = 2,
    MENU_PLAYBACK = 3,
    MENU_SERIES_LIST = 4,
    MENU_STANDINGS = 5,
    MENU_TIME_TRIAL = 6,
    MENU_BIKE_SETUP = 7,
    MENU_SUSPENSION = 8,
    MENU_STABILITY = 9,
    MENU_BINDINGS = 10,
    MENU_GRAPHICS = 11,
    MENU_ADVANCED_GRAPHICS = 12,
    MENU_MULTIPLAYER = 13,
    MENU_CHAT = 16,
    MENU_QUIT = 18,
};

enum {
    MENU_DRAG = 16,                // the code the loop sends while the held pointer moves
    MENU_MAX_ITEMS = 64,           // items of the busiest screen ("New Race" has 47)
    MENU_LIST_ROWS = 20,           // entries per page of the list screens
    MENU_CHAT_HISTORY = 100,       // entry 0 is the line being edited
    MENU_CHAT_CHARS = 119,
    MENU_CHAT_SCROLL_MAX = 950,
    MENU_CHAT_LINES = 50,          // console lines the chat screen shows
    MENU_SLIDER_MARGIN = 15,       // px beyond either end of a slider bar that still set it
    MENU_LABEL_CHARS = 128,        // longest list row label kept
};

enum MenuItemKind {
    MENU_ITEM_BUTTON,
    MENU_ITEM_CHOICE,
    MENU_ITEM_NUMBER,
    MENU_ITEM_TEXT,
    MENU_ITEM_BINDING,
    MENU_ITEM_ROW,                 // a list entry (empty label: an empty row)
};

// One item of the open screen, in the screen's item order.
struct MenuItem {
    int kind;                      // MenuItemKind
    int action;                    // what activating it does (menu.cpp's actions)
    const char *label;             // button label; rows use row_label
    void *setting;                 // ChoiceItem, NumberItem, TextItem or KeyBinding by kind
    int hidden;                    // not drawn and never selected
    int column;                    // layout column
    int row;                       // layout row within its column
    ItemRect rect;                 // in window px, all -1 when not laid out
    ItemRect value_rect;           // a setting's value box (the label box is rect's left part)
    char row_label[MENU_LABEL_CHARS];   // a list row's text, "" for an empty row
};

// Where the list chooser puts its result.
struct MenuChooser {
    const char *title;             // "Choose Track", "Choose Bike", ...
    ChoiceItem *target;
    int back;                      // the screen it returns to
    int page;
};

struct MenuState {
    int state;                     // the open screen, MENU_NONE when no menu is open
    int selection;                 // selected item of the open screen
    int changed;                   // the screen changed while this step's keys were handled
    int quit;                      // the quit confirmation was confirmed
    int count;                     // items of the open screen
    MenuItem items[MENU_MAX_ITEMS];
    MenuChooser chooser;
    int playback_page, series_page;
    int series;                    // series whose standings screen 5 shows
    int standings_scroll;          // first table row shown on screen 5
    int cursor;                    // text cursor of the selected text item
    int pointer_x, pointer_y;      // the pointer, window px
    int width, height;             // window size of the last layout
    float unit;                    // px per layout unit of the last layout
    float frame_left, frame_top;   // the 4:3 frame's top-left, px
    int last_stability;            // whole part of "Stability" when the screen was entered
    TextItem chat;                 // "> ", the line being typed
    char chat_history[MENU_CHAT_HISTORY][MENU_CHAT_CHARS + 1];
    int chat_count;                // used history entries (entry 0 included)
    int chat_position;             // history entry the line came from
    int chat_scroll;               // lines scrolled back in the chat screen's message view
    int server_position;           // server history position, -1 for the typed text
    int connected;                 // a server connection is open (no client yet: stays 0)
    double clock;                  // the game clock, s (the loop sets it every frame)
};

extern MenuState menu;

// What the menus start; each defaults to the game's own and tests or fuzzers may replace
// them. Every member may be null (then nothing starts).
struct MenuHooks {
    int (*race_new)();
    int (*race_playback)(int race_against);
    int (*race_time_trial)();
    int (*series_start)(int series, int practice);
    void (*window_mode)();         // "Switch To Selected Mode Now"
    void (*connect)(const char *server);
    void (*disconnect)();
    void (*request_restart)();
};
void menu_set_hooks(const MenuHooks *hooks);   // null restores the game's own
const MenuHooks *menu_hooks();

// Opens a screen (MENU_NONE closes the menu); the selection goes back to the first item.
void menu_open(int screen);
// A key press for the open screen (code as the input queue gives it, MENU_DRAG while the
// held pointer moves). Ignored while the changed flag is set.
void menu_key(int code);
// Records the pointer (window px) and selects the first item strictly containing it.
void menu_hover(int x, int y);
// Records the pointer without selecting (a held button, a running capture).
void menu_pointer(int x, int y);
// Writes every rectangle of the open screen for a window of width x height px.
void menu_layout(int width, int height);
// Opens the standings of series index (screen 5).
void menu_open_standings(int series);
// The label an item shows ("Disconnect" for "Connect" while connected).
const char *menu_item_label(const MenuItem *item);
// The value text of a setting item into out ("<<PRESS A KEY>>" for a binding being captured).
void menu_value_text(const MenuItem *item, char *out, int size);
// The screen's title ("" for none).
const char *menu_title();
// "Current Settings: ..." of the graphics screen: the preset all twelve items match.
const char *menu_preset_name();
// Applies preset column 0 Compatibility, 1 High FPS, 2 Normal, 3 High Detail.
void menu_preset_apply(int column);
// "Reset Points": no event of the series counts as run, and its standings file says so at
// once.
void menu_series_reset_points(Series *series);
// 1 when an entered event of series index waits to be scored.
int menu_series_entry_waiting(int series);

// A row of the multiplayer screen's player table.
struct MenuPlayerRow {
    int slot;
    int ping_ms;
    char number[4];                // plate number
    char bike[64];                 // bike model
    char name[64];
};
// The player table while connected and racing: every slot holding a rider of the server or
// the local player, by slot, at most room rows. Returns the row count (0 when not racing).
int menu_player_rows(MenuPlayerRow *rows, int room);

// A controller button (index as SDL's game controller numbers them) as the menus read it:
// the key code it stands for, or -1 for none. back: the screen's back key or "esc".
int menu_pad_key(int button);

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
