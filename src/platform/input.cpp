// The window's keyboard, text and mouse input on SDL: scan codes as PC set-1 codes so stored
// bindings keep naming the same keys, typed text as Latin-1 characters, the key repeat rule,
// the keyboard layout's key names, the cursor device and the axis handles the bindings hold.
#include "platform/input.h"

#include "platform/input_local.h"
#include "platform/log.h"
#include "settings/binding.h"

#include <SDL.h>
#include <cstring>

enum {
    AXIS_HANDLES = 256,   // open axis handles at once (the binding capture opens every axis)
};

struct InputAxis {
    int slot;                     // device slot (input_device)
    int axis;                     // axis index
    int used;                     // the handle is open
};

struct ScanMap {
    SDL_Scancode sdl;
    int scan;                     // set-1 scan code, +256 for extended keys
};

// SDL's scan codes (USB usages) as the PC set-1 codes the key names and bindings use.
static const ScanMap SCAN_MAP[] = {
    {SDL_SCANCODE_A, 30}, {SDL_SCANCODE_B, 48}, {SDL_SCANCODE_C, 46}, {SDL_SCANCODE_D, 32},
    {SDL_SCANCODE_E, 18}, {SDL_SCANCODE_F, 33}, {SDL_SCANCODE_G, 34}, {SDL_SCANCODE_H, 35},
    {SDL_SCANCODE_I, 23}, {SDL_SCANCODE_J, 36}, {SDL_SCANCODE_K, 37}, {SDL_SCANCODE_L, 38},
    {SDL_SCANCODE_M, 49}, {SDL_SCANCODE_N, 50}, {SDL_SCANCODE_O, 24}, {SDL_SCANCODE_P, 25},
    {SDL_SCANCODE_Q, 16}, {SDL_SCANCODE_R, 19}, {SDL_SCANCODE_S, 31}, {SDL_SCANCODE_T, 20},
    {SDL_SCANCODE_U, 22}, {SDL_SCANCODE_V, 47}, {SDL_SCANCODE_W, 17}, {SDL_SCANCODE_X, 45},
    {SDL_SCANCODE_Y, 21}, {SDL_SCANCODE_Z, 44},
    {SDL_SCANCODE_1, 2}, {SDL_SCANCODE_2, 3}, {SDL_SCANCODE_3, 4}, {SDL_SCANCODE_4, 5},
    {SDL_SCANCODE_5, 6}, {SDL_SCANCODE_6, 7}, {SDL_SCANCODE_7, 8}, {SDL_SCANCODE_8, 9},
    {SDL_SCANCODE_9, 10}, {SDL_SCANCODE_0, 11},
    {SDL_SCANCODE_RETURN, 28}, {SDL_SCANCODE_ESCAPE, 1}, {SDL_SCANCODE_BACKSPACE, 14},
    {SDL_SCANCODE_TAB, 15}, {SDL_SCANCODE_SPACE, 57}, {SDL_SCANCODE_MINUS, 12},
    {SDL_SCANCODE_EQUALS, 13}, {SDL_SCANCODE_LEFTBRACKET, 26},
    {SDL_SCANCODE_RIGHTBRACKET, 27}, {SDL_SCANCODE_BACKSLASH, 43},
    {SDL_SCANCODE_NONUSHASH, 43}, {SDL_SCANCODE_SEMICOLON, 39},
    {SDL_SCANCODE_APOSTROPHE, 40}, {SDL_SCANCODE_GRAVE, 41}, {SDL_SCANCODE_COMMA, 51},
    {SDL_SCANCODE_PERIOD, 52}, {SDL_SCANCODE_SLASH, 53}, {SDL_SCANCODE_CAPSLOCK, 58},
    {SDL_SCANCODE_F1, 59}, {SDL_SCANCODE_F2, 60}, {SDL_SCANCODE_F3, 61},
    {SDL_SCANCODE_F4, 62}, {SDL_SCANCODE_F5, 63}, {SDL_SCANCODE_F6, 64},
    {SDL_SCANCODE_F7, 65}, {SDL_SCANCODE_F8, 66}, {SDL_SCANCODE_F9, 67},
    {SDL_SCANCODE_F10, 68}, {SDL_SCANCODE_F11, 87}, {SDL_SCANCODE_F12, 88},
    {SDL_SCANCODE_PRINTSCREEN, 311}, {SDL_SCANCODE_SCROLLLOCK, 70},
    {SDL_SCANCODE_PAUSE, 69}, {SDL_SCANCODE_INSERT, 338}, {SDL_SCANCODE_HOME, 327},
    {SDL_SCANCODE_PAGEUP, 329}, {SDL_SCANCODE_DELETE, 339}, {SDL_SCANCODE_END, 335},
    {SDL_SCANCODE_PAGEDOWN, 337}, {SDL_SCANCODE_RIGHT, 333}, {SDL_SCANCODE_LEFT, 331},
    {SDL_SCANCODE_DOWN, 336}, {SDL_SCANCODE_UP, 328}, {SDL_SCANCODE_NUMLOCKCLEAR, 325},
    {SDL_SCANCODE_KP_DIVIDE, 309}, {SDL_SCANCODE_KP_MULTIPLY, 55},
    {SDL_SCANCODE_KP_MINUS, 74}, {SDL_SCANCODE_KP_PLUS, 78}, {SDL_SCANCODE_KP_ENTER, 284},
    {SDL_SCANCODE_KP_1, 79}, {SDL_SCANCODE_KP_2, 80}, {SDL_SCANCODE_KP_3, 81},
    {SDL_SCANCODE_KP_4, 75}, {SDL_SCANCODE_KP_5, 76}, {SDL_SCANCODE_KP_6, 77},
    {SDL_SCANCODE_KP_7, 71}, {SDL_SCANCODE_KP_8, 72}, {SDL_SCANCODE_KP_9, 73},
    {SDL_SCANCODE_KP_0, 82}, {SDL_SCANCODE_KP_PERIOD, 83},
    {SDL_SCANCODE_NONUSBACKSLASH, 86}, {SDL_SCANCODE_APPLICATION, 349},
    {SDL_SCANCODE_POWER, 350}, {SDL_SCANCODE_KP_EQUALS, 89}, {SDL_SCANCODE_F13, 100},
    {SDL_SCANCODE_F14, 101}, {SDL_SCANCODE_F15, 102}, {SDL_SCANCODE_F16, 103},
    {SDL_SCANCODE_F17, 104}, {SDL_SCANCODE_F18, 105}, {SDL_SCANCODE_F19, 106},
    {SDL_SCANCODE_F20, 107}, {SDL_SCANCODE_F21, 108}, {SDL_SCANCODE_F22, 109},
    {SDL_SCANCODE_F23, 110}, {SDL_SCANCODE_F24, 118}, {SDL_SCANCODE_MUTE, 288},
    {SDL_SCANCODE_VOLUMEUP, 304}, {SDL_SCANCODE_VOLUMEDOWN, 302},
    {SDL_SCANCODE_KP_COMMA, 126}, {SDL_SCANCODE_INTERNATIONAL1, 115},
    {SDL_SCANCODE_INTERNATIONAL2, 112}, {SDL_SCANCODE_INTERNATIONAL3, 125},
    {SDL_SCANCODE_INTERNATIONAL4, 121}, {SDL_SCANCODE_INTERNATIONAL5, 123},
    {SDL_SCANCODE_LCTRL, 29}, {SDL_SCANCODE_LSHIFT, 42}, {SDL_SCANCODE_LALT, 56},
    {SDL_SCANCODE_LGUI, 347}, {SDL_SCANCODE_RCTRL, 285}, {SDL_SCANCODE_RSHIFT, 54},
    {SDL_SCANCODE_RALT, 312}, {SDL_SCANCODE_RGUI, 348}, {SDL_SCANCODE_AUDIONEXT, 281},
    {SDL_SCANCODE_AUDIOPREV, 272}, {SDL_SCANCODE_AUDIOSTOP, 292},
    {SDL_SCANCODE_AUDIOPLAY, 290}, {SDL_SCANCODE_AUDIOMUTE, 288},
    {SDL_SCANCODE_MEDIASELECT, 365}, {SDL_SCANCODE_MAIL, 364},
    {SDL_SCANCODE_CALCULATOR, 289}, {SDL_SCANCODE_COMPUTER, 363},
    {SDL_SCANCODE_AC_SEARCH, 357}, {SDL_SCANCODE_AC_HOME, 306}, {SDL_SCANCODE_AC_BACK, 362},
    {SDL_SCANCODE_AC_FORWARD, 361}, {SDL_SCANCODE_AC_STOP, 360},
    {SDL_SCANCODE_AC_REFRESH, 359}, {SDL_SCANCODE_AC_BOOKMARKS, 358},
    {SDL_SCANCODE_SLEEP, 351},
};

struct InputState {
    short scan_of[SDL_NUM_SCANCODES];   // set-1 code of each SDL scan code, -1 for none
    int ready;                    // scan_of is filled
    int text_mode;                // a menu or the chat line is open: repeats are wanted
    int last_down_repeated;       // the key that typed the next text was a held repeat
    int aliases_added;            // the cursor aliases exist (they live for the process)
    int cursor_slot;              // the cursor device, -1 before the window opens
    InputAxis axes[AXIS_HANDLES];
    void (*device_hook)(const char *device, int added, int gamepad);
};

static InputState g_input = {{}, 0, 0, 0, 0, -1, {}, nullptr};

static void scan_table_fill() {
    if (g_input.ready)
        return;
    g_input.ready = 1;
    for (short &s : g_input.scan_of)
        s = -1;
    for (const ScanMap &m : SCAN_MAP)
        if (g_input.scan_of[m.sdl] < 0)
            g_input.scan_of[m.sdl] = short(m.scan);
}

// Character keys take their names from the keyboard layout (a French layout's "A" key is
// named "Q"); the rest keep the built-in names and our own.
static void layout_names_read() {
    scan_table_fill();
    for (const ScanMap &m : SCAN_MAP) {
        SDL_Keycode key = SDL_GetKeyFromScancode(m.sdl);
        int typing = key != SDLK_UNKNOWN && !(key & SDLK_SCANCODE_MASK) && key != SDLK_RETURN &&
                     key != SDLK_ESCAPE && key != SDLK_BACKSPACE && key != SDLK_TAB &&
                     key != SDLK_SPACE && key != SDLK_DELETE;
        if (m.sdl == SDL_SCANCODE_NONUSHASH)
            continue;   // shares its code with the backslash key
        input_set_key_name(m.scan, typing ? SDL_GetKeyName(key) : nullptr);
    }
}

void input_set_text_mode(int on) { g_input.text_mode = on != 0; }

int input_text_mode() { return g_input.text_mode; }

void input_set_device_hook(void (*changed)(const char *device, int added, int gamepad)) {
    g_input.device_hook = changed;
}

// The controller layer reports plugging here so that the game hears of it.
void input_device_changed(const char *device, int added, int gamepad) {
    if (g_input.device_hook)
        g_input.device_hook(device, added, gamepad);
}

static void key_event(const SDL_KeyboardEvent *key) {
    g_input.last_down_repeated = key->repeat != 0;
    // While riding a held key acts once; menus and the chat line want it repeated.
    if (key->repeat && !g_input.text_mode)
        return;
    scan_table_fill();
    int scan = key->keysym.scancode < SDL_NUM_SCANCODES ? g_input.scan_of[key->keysym.scancode]
                                                         : -1;
    int pressed = key->type == SDL_KEYDOWN;
    TimeStamp now = time_now();
    if (scan >= 0)
        input_push_event(KEY_SCAN_BASE + scan, pressed, now);
    if (!pressed)
        return;
    // The editing keys type characters of their own, which SDL's text input leaves out.
    int character = -1;
    switch (key->keysym.sym) {
    case SDLK_BACKSPACE: character = KEY_CHAR_BACKSPACE; break;
    case SDLK_TAB: character = KEY_CHAR_TAB; break;
    case SDLK_RETURN: case SDLK_KP_ENTER: character = KEY_CHAR_ENTER; break;
    case SDLK_ESCAPE: character = KEY_CHAR_ESC; break;
    case SDLK_DELETE: character = KEY_CHAR_DELETE; break;
    default: break;
    }
    if (character >= 0)
        input_push_event(character, 1, now);
}

static void text_event(const SDL_TextInputEvent *text) {
    if (g_input.last_down_repeated && !g_input.text_mode)
        return;
    unsigned char characters[SDL_TEXTINPUTEVENT_TEXT_SIZE];
    int n = input_text_latin1(text->text, characters, int(sizeof characters));
    TimeStamp now = time_now();
    for (int i = 0; i < n; i++)
        input_push_event(characters[i], 1, now);
}

static void button_event(const SDL_MouseButtonEvent *button) {
    int code = button->button == SDL_BUTTON_LEFT     ? KEY_MOUSE_LEFT
               : button->button == SDL_BUTTON_MIDDLE ? KEY_MOUSE_MIDDLE
               : button->button == SDL_BUTTON_RIGHT  ? KEY_MOUSE_RIGHT
                                                     : -1;
    if (code >= 0)
        input_push_event(code, button->type == SDL_MOUSEBUTTONDOWN, time_now());
}

int input_handle_event(const SDL_Event *event) {
    switch (event->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        key_event(&event->key);
        return 1;
    case SDL_TEXTINPUT:
        text_event(&event->text);
        return 1;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        button_event(&event->button);
        controller_handle_event(event);   // the "Mouse" device's buttons
        return 1;
    case SDL_KEYMAPCHANGED:
        layout_names_read();
        return 1;
    default:
        return controller_handle_event(event);
    }
}

void input_open() {
    layout_names_read();
    controllers_open();
    int slot = input_device_add("cursor", 2, 0, 0, 0);
    g_input.cursor_slot = slot;
    if (!g_input.aliases_added) {
        g_input.aliases_added = 1;
        alias_add("cursor-left", "Mouse Left");
        alias_add("cursor-middle", "Mouse Middle");
        alias_add("cursor-right", "Mouse Right");
        alias_add("cursor-x", "cursor.axis[0]");
        alias_add("cursor-y", "cursor.axis[1]");
    }
    SDL_StartTextInput();
}

// Open axis handles outlive the window: they name device slots, which read centred while
// closed and reattach when the device comes back.
void input_close() {
    controllers_close();
    input_device_set_present(g_input.cursor_slot, 0);
    g_input.cursor_slot = -1;
}

// --- Axes ---

InputAxis *input_axis_open(const char *name) {
    int slot, index;
    if (!input_axis_parse(name, &slot, &index))
        return nullptr;
    for (InputAxis &axis : g_input.axes)
        if (!axis.used) {
            axis = InputAxis{slot, index, 1};
            return &axis;
        }
    log("Too many open axes, \"%s\" not opened\n", name);
    return nullptr;
}

int input_axis_read(InputAxis *axis) {
    if (!axis || !axis->used)
        return 0;
    const InputDevice *device = input_device(axis->slot);
    if (!device || !device->present)
        return 0;   // an unplugged pad reads centred
    if (axis->slot == g_input.cursor_slot) {
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        return axis->axis == 0 ? x : y;
    }
    return controller_axis_value(axis->slot, axis->axis);
}

void input_axis_close(InputAxis *axis) {
    if (axis)
        axis->used = 0;
}

static const char *const *source_axis_names() { return input_axis_names(); }

static const char *source_key_name(int code) { return input_key_name(code); }

static const AxisSource INPUT_SOURCE = {
    source_axis_names, input_axis_open, input_axis_read, input_axis_close,
    input_key_code,    source_key_name,
};

const AxisSource *input_axis_source() { return &INPUT_SOURCE; }
