// Drives the menus with arbitrary bytes: each pair is a key (navigation keys, characters,
// clicks, the drag code) or a pointer move, on every screen, with races stubbed. The
// selection stays on the screen's items, numbers in their ranges, texts within their length.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "files/data.h"
#include "settings/binding.h"
#include "settings/settings.h"
#include "ui/menu.h"

// Each input's first byte opens one of the 13 screens at a window size of its own, and every later
// byte pair becomes one menu event, after which the screen is laid out again and check aborts on
// any broken invariant. key_code gives the twelve navigation names the codes 5000 through 5011,
// which is why a first byte below 12 is sent as 5000 + a. Setup runs once per process: data and
// settings are reset, keys resolved through key_code, and the race hooks replaced by stubs that
// return 1.
static int key_code(const char *name) {
    static const char *const NAMES[] = {"up", "down", "left", "right", "enter", "keypad enter",
                                        "esc", "pause", "cursor-left", "cursor-right",
                                        "page up", "page down"};
    for (int i = 0; i < 12; i++)
        if (!strcmp(name, NAMES[i]))
            return 5000 + i;
    return -1;
}

static int stub() { return 1; }
static int stub_playback(int) { return 1; }
static int stub_series(int, int) { return 1; }

// Aborts, so that the fuzzer records a crash, whenever a shown screen's selection, a number, a
// text or a choice leaves its range.
static void check() {
    if (menu.state != MENU_NONE && menu.count > 0 && (menu.selection < 0 || menu.selection >= menu.count))
        abort();
    for (int i = 0; i < menu.count; i++) {
        const MenuItem &item = menu.items[i];
        if (item.kind == MENU_ITEM_NUMBER) {
            const NumberItem *n = static_cast<const NumberItem *>(item.setting);
            if (!std::isfinite(n->value) || n->value < n->minimum || n->value > n->maximum)
                abort();
        } else if (item.kind == MENU_ITEM_TEXT) {
            const TextItem *t = static_cast<const TextItem *>(item.setting);
            // strnlen stops at TEXT_ITEM_CAPACITY, so an unterminated buffer is measured only up
            // to that capacity.
            if (int(strnlen(t->text, TEXT_ITEM_CAPACITY)) > t->max_length)
                abort();
        } else if (item.kind == MENU_ITEM_CHOICE) {
            const ChoiceItem *c = static_cast<const ChoiceItem *>(item.setting);
            // A choice with no options is exempt, since any index would be out of range for it.
            if (c->count > 0 && (c->index < 0 || c->index >= c->count))
                abort();
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static int ready;
    if (!ready) {
        setenv("XDG_DATA_HOME", "/tmp/rutmoor-menu-fuzz", 1);
        data_reset();
        settings_reset();
        menu_keys_resolve(key_code);
        static const MenuHooks hooks = {stub, stub_playback, stub, stub_series,
                                        nullptr, nullptr, nullptr, nullptr};
        menu_set_hooks(&hooks);
        ready = 1;
    }
    // An empty input does nothing; a single byte only opens and lays out a screen, because events
    // need a pair.
    if (size < 1)
        return 0;
    static const int SCREENS[] = {MENU_MAIN, MENU_NEW_RACE, MENU_PLAYBACK, MENU_SERIES_LIST,
                                  MENU_TIME_TRIAL, MENU_BIKE_SETUP, MENU_SUSPENSION,
                                  MENU_STABILITY, MENU_GRAPHICS, MENU_ADVANCED_GRAPHICS,
                                  MENU_MULTIPLAYER, MENU_CHAT, MENU_QUIT};
    menu.changed = 0;
    menu_open(SCREENS[data[0] % (sizeof SCREENS / sizeof SCREENS[0])]);
    // Example: data[0] = 20 opens SCREENS[20 % 13 = 7], MENU_STABILITY, in a window 640 + 6 * 160
    // = 1600 wide and 480 + 0 * 120 = 480 high.
    menu_layout(640 + data[0] % 7 * 160, 480 + data[0] % 5 * 120);
    // i + 1 < size leaves a trailing odd byte unused.
    for (size_t i = 1; i + 1 < size; i += 2) {
        int a = data[i], b = data[i + 1];
        menu.changed = 0;
        // Codes 0..11 are navigation keys, 12..15 hover at x = b * 8 in one of four 200 px bands
        // (a = 14, b = 10 hovers at 80, 410), 16 drags, 17..23 move the pointer along x = 7b, y =
        // 3b, and 24 and above send b itself as a key.
        if (a < 12)
            menu_key(5000 + a);
        else if (a < 16)
            menu_hover(b * 8, (a - 12) * 200 + b);
        else if (a == 16)
            menu_key(MENU_DRAG);
        else if (a < 24)
            menu_pointer(b * 7, b * 3);
        else
            menu_key(b);
        // A capture takes the next press; the fuzzer ends it at once.
        if (binding_capture_target())
            binding_capture_key(5006);
        // A closed or quitting menu would leave nothing to drive, so quit is cleared and the main
        // menu reopens for the next pair.
        if (menu.state == MENU_NONE || menu.quit) {
            menu.quit = 0;
            menu_open(MENU_MAIN);
        }
        // Relaid at a fixed 1280 x 720 after every event, so that check sees the rectangles and
        // bar ends of the screen as it now stands.
        menu_layout(1280, 720);
        check();
    }
    return 0;
}
