// Key codes and their names, the controller device list the button and axis names refer to,
// and typed text as Latin-1 characters. Nothing here needs a display: the window layer
// supplies the keyboard layout's names and the plugged devices.
#include "platform/input.h"
#include "platform/log.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>

// Pairs a name with a number. In the keyboard tables the number is a scan code; in WINDOW_NAMES it
// is a whole key code, which input_key_code returns without adding KEY_SCAN_BASE.
struct KeyName {
    const char *name;
    int scan;
};

// Names every keyboard has, used when the layout names nothing and always accepted.
static const KeyName BUILT_IN_NAMES[] = {
    {"Esc", 1}, {"1", 2}, {"2", 3}, {"3", 4}, {"4", 5}, {"5", 6}, {"6", 7}, {"7", 8},
    {"8", 9}, {"9", 10}, {"0", 11}, {"-", 12}, {"=", 13}, {"[", 26}, {"]", 27}, {";", 39},
    {"'", 40}, {"`", 41}, {"\\", 43}, {",", 51}, {".", 52}, {"/", 53}, {"A", 30}, {"B", 48},
    {"C", 46}, {"D", 32}, {"E", 18}, {"F", 33}, {"G", 34}, {"H", 35}, {"I", 23}, {"J", 36},
    {"K", 37}, {"L", 38}, {"M", 49}, {"N", 50}, {"O", 24}, {"P", 25}, {"Q", 16}, {"R", 19},
    {"S", 31}, {"T", 20}, {"U", 22}, {"V", 47}, {"W", 17}, {"X", 45}, {"Y", 21}, {"Z", 44},
    {"Backspace", 14}, {"Tab", 15}, {"Enter", 28}, {"Left Ctrl", 29}, {"Left Shift", 42},
    {"Right Shift", 54}, {"Space", 57}, {" ", 57}, {"Caps Lock", 58}, {"Right Ctrl", 285},
    {"Insert", 338}, {"Delete", 339}, {"Home", 327}, {"End", 335}, {"Page Up", 329},
    {"Page Down", 337}, {"Up", 328}, {"Down", 336}, {"Left", 331}, {"Right", 333},
    {"F1", 59}, {"F2", 60}, {"F3", 61}, {"F4", 62}, {"F5", 63}, {"F6", 64}, {"F7", 65},
    {"F8", 66}, {"F9", 67}, {"F10", 68}, {"F11", 87}, {"F12", 88}, {"Pause", 69},
    {"Num Lock", 325}, {"Keypad /", 309}, {"Keypad *", 55}, {"Keypad -", 74},
    {"Keypad 7", 71}, {"Keypad 8", 72}, {"Keypad 9", 73}, {"Keypad +", 78}, {"Keypad 4", 75},
    {"Keypad 5", 76}, {"Keypad 6", 77}, {"Keypad 1", 79}, {"Keypad 2", 80}, {"Keypad 3", 81},
    {"Keypad Enter", 284}, {"Keypad 0", 82}, {"Keypad .", 83},
};
static const int BUILT_IN_COUNT = int(sizeof BUILT_IN_NAMES / sizeof BUILT_IN_NAMES[0]);

// The system's names of the keys that type nothing and have no built-in name.
static const KeyName SYSTEM_NAMES[] = {
    {"Left Alt", 56}, {"Right Alt", 312}, {"Left Windows", 347}, {"Right Windows", 348},
    {"Application", 349}, {"Print Screen", 311}, {"Scroll Lock", 70}, {"Keypad =", 89},
    {"Keypad ,", 126}, {"F13", 100}, {"F14", 101}, {"F15", 102}, {"F16", 103}, {"F17", 104},
    {"F18", 105}, {"F19", 106}, {"F20", 107}, {"F21", 108}, {"F22", 109}, {"F23", 110},
    {"F24", 118}, {"< > |", 86}, {"Power", 350}, {"Sleep", 351}, {"Mute", 288},
    {"Volume Up", 304}, {"Volume Down", 302}, {"Next Track", 281}, {"Previous Track", 272},
    {"Stop", 292}, {"Play/Pause", 290}, {"Calculator", 289}, {"My Computer", 363},
    {"Mail", 364}, {"Media Select", 365}, {"Browser Search", 357}, {"Browser Home", 306},
    {"Browser Back", 362}, {"Browser Forward", 361}, {"Browser Stop", 360},
    {"Browser Refresh", 359}, {"Browser Favorites", 358}, {"Kana", 112}, {"Ro", 115},
    {"Convert", 121}, {"No Convert", 123}, {"Yen", 125},
};

// Non-keyboard codes, checked before any scan-code table in both lookup directions.
static const KeyName WINDOW_NAMES[] = {
    {"Mouse Left", KEY_MOUSE_LEFT},
    {"Mouse Middle", KEY_MOUSE_MIDDLE},
    {"Mouse Right", KEY_MOUSE_RIGHT},
    {"Close", KEY_CLOSE},
};

// AXIS_NAME_CHARS leaves room for the format's 200 name characters, the text " axis " and the
// number. AXIS_NAME_CAPACITY gives one name to every axis of every slot. ID_TRIES bounds the
// probing in input_device_id, whose mask allows at most 32768 distinct ids.
enum {
    AXIS_NAME_CHARS = 220,                                   // "%.200s axis %d"
    AXIS_NAME_CAPACITY = INPUT_MAX_DEVICES * INPUT_DEVICE_MAX_AXES,
    ID_TRIES = 65535,
};

// All name and device state lives in one static object. The mutex is recursive because locking
// functions call other locking ones: input_key_code calls input_device_find, and input_device_add
// calls input_device_id and input_device_find.
struct KeysState {
    std::recursive_mutex lock;             // names are read by the game, devices changed by input
    int system_ready;                      // the system names below are filled
    const char *system[KEY_SCAN_COUNT];    // layout names (interned) or ours; "" for none
    InputDevice devices[INPUT_MAX_DEVICES];
    int device_count;
    int controllers_seen;                  // for the order of the next new controller
    // One pointer per possible axis name, plus one for the "" that ends the list.
    const char *axis_names[AXIS_NAME_CAPACITY + 1];
};

// As a static it starts zeroed: no system names filled, no devices, and axis_names[0] null until
// the first rebuild.
static KeysState g_keys;

// Fills the layout table once, on first use by any reader or writer: every scan gets "", then
// SYSTEM_NAMES puts in its defaults. The ready flag keeps a later call from wiping names already
// stored by input_set_key_name.
static void system_names_fill() {
    if (g_keys.system_ready)
        return;
    g_keys.system_ready = 1;
    for (int s = 0; s < KEY_SCAN_COUNT; s++)
        g_keys.system[s] = "";
    for (const KeyName &k : SYSTEM_NAMES)
        g_keys.system[k.scan] = k.name;
}

// Out-of-range scans are ignored. A null or empty name restores the SYSTEM_NAMES default for that
// scan, or "" when it has none, so the built-in name shows again; reset this way, scan 16 reads
// back as "Q".
void input_set_key_name(int scan, const char *name) {
    std::lock_guard<std::recursive_mutex> hold(g_keys.lock);
    if (scan < 0 || scan >= KEY_SCAN_COUNT)
        return;
    system_names_fill();
    const char *fallback = "";
    for (const KeyName &k : SYSTEM_NAMES)
        if (k.scan == scan)
            fallback = k.name;
    // If intern returns null, the previous name stays.
    const char *kept = intern(name && *name ? name : fallback);
    if (kept)
        g_keys.system[scan] = kept;
}

// --- Numbers inside names ---

// Reads a decimal integer the way "%d" does (leading blanks, sign), saturating instead of
// overflowing; *end is set past it. 0 when there are no digits.
static int read_int(const char *text, long *value, const char **end) {
    while (isspace((unsigned char)*text))
        text++;
    int negative = 0;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    // A sign with no digits after it also fails, leaving *value and *end untouched.
    if (!isdigit((unsigned char)*text))
        return 0;
    long v = 0;
    while (isdigit((unsigned char)*text)) {
        // Once v reaches INT_MAX, digits are still consumed but no longer added, so "99999999999"
        // yields at least INT_MAX instead of wrapping.
        if (v < INT_MAX)
            v = v * 10 + (*text - '0');
        text++;
    }
    *value = negative ? -v : v;
    *end = text;
    return 1;
}

// "dev.<word>[n" or "dev <word> n": the device name (up to 63 characters) and n. The
// dotted form takes everything before the first "."; the spaced form one word.
static int split_indexed(const char *name, const char *word, char device[64], long *index) {
    const char *dot = strchr(name, '.');
    size_t word_length = strlen(word);
    // The dot can't be the first character, and the device part must fit INPUT_DEVICE_NAME_CHARS.
    // Because strncmp matched word_length nonzero characters, reading dot[1 + word_length] stays
    // inside the string. Text after the number, such as the closing ']', is not checked.
    if (dot && dot > name && size_t(dot - name) <= INPUT_DEVICE_NAME_CHARS &&
        strncmp(dot + 1, word, word_length) == 0 && dot[1 + word_length] == '[') {
        memcpy(device, name, size_t(dot - name));
        device[dot - name] = 0;
        const char *end;
        return read_int(dot + 2 + word_length, index, &end);
    }
    // In the spaced form the device is the first word. A name with no blank leaves rest empty, so
    // the word can't match. The number may follow the word with or without blanks, since read_int
    // skips them.
    size_t n = 0;
    while (name[n] && !isspace((unsigned char)name[n]))
        n++;
    if (n == 0 || n > INPUT_DEVICE_NAME_CHARS)
        return 0;
    const char *rest = name + n;
    while (isspace((unsigned char)*rest))
        rest++;
    if (strncmp(rest, word, word_length) != 0)
        return 0;
    memcpy(device, name, n);
    device[n] = 0;
    const char *end;
    return read_int(rest + word_length, index, &end);
}

// --- Key codes and names ---

static int match(const KeyName *names, int count, const char *name, int exact) {
    // The exact pass uses strcmp and the loose pass uses name_compare; the tests expect the loose
    // pass to let "left shift" and "LEFT_SHIFT" find "Left Shift".
    for (int i = 0; i < count; i++)
        if (exact ? strcmp(names[i].name, name) == 0 : name_compare(names[i].name, name) == 0)
            return names[i].scan;
    return -1;
}

// Skips unnamed scans and returns the scan itself, not a key code.
static int match_system(const char *name, int exact) {
    for (int s = 0; s < KEY_SCAN_COUNT; s++) {
        const char *own = g_keys.system[s];
        if (*own && (exact ? strcmp(own, name) == 0 : name_compare(own, name) == 0))
            return s;
    }
    return -1;
}

int input_key_code(const char *name) {
    if (!name)
        return -1;
    std::lock_guard<std::recursive_mutex> hold(g_keys.lock);
    system_names_fill();
    // Aliases are resolved before any table is searched, so an alias may stand for any form
    // accepted below.
    name = alias_lookup(name);
    // Every table is tried exactly before any is tried loosely, and layout names before built-in
    // ones. With a layout naming scan 16 "A", the name "A" gives KEY_SCAN_BASE + 16, not the
    // built-in scan 30.
    for (int exact = 1; exact >= 0; exact--) {
        int code = match(WINDOW_NAMES, 4, name, exact);
        if (code >= 0)
            return code;
        int scan = match_system(name, exact);
        if (scan < 0)
            scan = match(BUILT_IN_NAMES, BUILT_IN_COUNT, name, exact);
        if (scan >= 0)
            return KEY_SCAN_BASE + scan;
    }
    // Hex scan codes, the form input_key_name gives unnamed scans. The loop stops once value
    // reaches KEY_SCAN_COUNT, so long digit strings can't overflow and then fail the range check.
    // Characters after the hex digits are ignored, and "0x" alone has no digits.
    if (name[0] == '0' && (name[1] == 'x' || name[1] == 'X')) {
        unsigned long value = 0;
        int digits = 0;
        for (const char *p = name + 2; isxdigit((unsigned char)*p) && value < KEY_SCAN_COUNT;
             p++, digits++)
            value = value * 16 + unsigned(isdigit((unsigned char)*p) ? *p - '0'
                                                                      : tolower(*p) - 'a' + 10);
        if (digits && value < KEY_SCAN_COUNT)
            return KEY_SCAN_BASE + int(value);
    }
    char device[64];
    long index;
    // Controller buttons, in either the dotted key form or the spaced button form.
    if (!split_indexed(name, "key", device, &index) &&
        !split_indexed(name, "button", device, &index))
        return -1;
    // The range check comes before the int cast below, so a saturated index can't wrap into range.
    if (index < 0 || index > INPUT_BUTTON_NAME_MAX)
        return -1;
    int slot = input_device_find(device);
    // A device whose id is 0 got no free id and has no button codes. Unplugged devices still
    // resolve.
    if (slot < 0 || index >= g_keys.devices[slot].buttons || !g_keys.devices[slot].id)
        return -1;
    // input_key_name splits such a code at INPUT_DEVICE_ID_STEP back into the id and the button.
    return g_keys.devices[slot].id + int(index);
}

const char *input_key_name(int code) {
    std::lock_guard<std::recursive_mutex> hold(g_keys.lock);
    system_names_fill();
    for (const KeyName &k : WINDOW_NAMES)
        if (k.scan == code)
            return k.name;
    char text[1100];
    if (code >= KEY_SCAN_BASE && code < KEY_SCAN_BASE + KEY_SCAN_COUNT) {
        int scan = code - KEY_SCAN_BASE;
        // A layout or system name wins over the built-in one. With neither, the scan gets
        // lowercase hex, which input_key_code reads back.
        if (*g_keys.system[scan])
            return g_keys.system[scan];
        for (const KeyName &k : BUILT_IN_NAMES)
            if (k.scan == scan)
                return k.name;
        snprintf(text, sizeof text, "0x%x", scan);
        return intern(text);
    }
    // The device is matched by id whether or not it is plugged in. A button past its count, or an
    // id no device has, falls through to "", so every path returns a string and none returns null.
    if (code >= INPUT_DEVICE_ID_STEP) {
        int id = code & ~(INPUT_DEVICE_ID_STEP - 1);
        int button = code & (INPUT_DEVICE_ID_STEP - 1);
        for (int i = 0; i < g_keys.device_count; i++) {
            const InputDevice &d = g_keys.devices[i];
            if (d.id == id && button < d.buttons) {
                snprintf(text, sizeof text, "%.1000s button %d", d.name, button);
                return intern(text);
            }
        }
    }
    return "";
}

// --- Devices ---

int input_device_id(const char *name) {
    std::lock_guard<std::recursive_mutex> hold(g_keys.lock);
    // Sums the characters at even and odd places as signed bytes, then packs odd * 256 + even into
    // 15 bits shifted up 16. "abcd" and "cbad" give the same sums, a + c and b + d, so they
    // collide.
    int even = 0, odd = 0;
    for (int i = 0; name[i]; i++) {
        int c = (signed char)name[i];
        if (i % 2)
            odd += c;
        else
            even += c;
    }
    int id = int(((unsigned(odd) * 256u + unsigned(even)) & 32767u) << 16);
    // Probes upward by INPUT_DEVICE_ID_STEP, wrapping within the mask, past 0 and past every
    // listed id, unplugged devices included. It returns 0 only when every try is taken.
    for (int tries = 0; tries < ID_TRIES; tries++) {
        int taken = id == 0;
        for (int i = 0; i < g_keys.device_count && !taken; i++)
            taken = g_keys.devices[i].id == id;
        if (!taken)
            return id;
        id = int((unsigned(id) + INPUT_DEVICE_ID_STEP) & 0x7fff0000u);
    }
    return 0;
}

// Lists "<device> axis <n>" for present, non-relative devices in slot order, ending with "". The
// strings sit in one static array rewritten on every rebuild, so a pointer from input_axis_names
// shows the new names after any device change.
static void axis_names_rebuild() {
    static char storage[AXIS_NAME_CAPACITY][AXIS_NAME_CHARS];
    int n = 0;
    for (int i = 0; i < g_keys.device_count; i++) {
        const InputDevice &d = g_keys.devices[i];
        if (!d.present || d.relative)
            continue;
        for (int a = 0; a < d.axes && n < AXIS_NAME_CAPACITY; a++, n++) {
            snprintf(storage[n], AXIS_NAME_CHARS, "%.200s axis %d", d.name, a);
            g_keys.axis_names[n] = storage[n];
        }
    }
    g_keys.axis_names[n] = "";
}

int input_device_add(const char *instance_name, int axes, int buttons, int relative,
                     int gamepad) {
    std::lock_guard<std::recursive_mutex> hold(g_keys.lock);
    char base[INPUT_DEVICE_NAME_CHARS + 1];
    size_t n = 0;
    // Spaces and dots are dropped from the base, so both forms in split_indexed can parse it:
    // "Fake Pad.2" becomes "FakePad2".
    for (const char *p = instance_name ? instance_name : ""; *p && n < sizeof base - 1; p++)
        if (*p != ' ' && *p != '.')
            base[n++] = *p;
    base[n] = 0;
    if (axes > INPUT_DEVICE_MAX_AXES)
        axes = INPUT_DEVICE_MAX_AXES;
    if (buttons > INPUT_DEVICE_MAX_BUTTONS)
        buttons = INPUT_DEVICE_MAX_BUTTONS;
    // The same device plugged in again takes back its name, id and open axes.
    for (int i = 0; i < g_keys.device_count; i++) {
        InputDevice &d = g_keys.devices[i];
        // Only an unplugged device with the same base and the same relative flag is reclaimed, the
        // first such in slot order. A present device with that base leads to a new, suffixed one.
        if (!d.present && strcmp(d.base, base) == 0 && d.relative == relative) {
            d.axes = axes < 0 ? 0 : axes;
            d.buttons = buttons < 0 ? 0 : buttons;
            d.gamepad = gamepad;
            d.present = 1;
            axis_names_rebuild();
            return i;
        }
    }
    // Slots are never freed except by input_devices_clear, so once INPUT_MAX_DEVICES are listed no
    // new device fits.
    if (g_keys.device_count >= INPUT_MAX_DEVICES)
        return -1;
    InputDevice &d = g_keys.devices[g_keys.device_count];
    memset(&d, 0, sizeof d);
    snprintf(d.base, sizeof d.base, "%s", base);
    snprintf(d.name, sizeof d.name, "%s", base);
    // Adds "#2", "#3" and so on while the name is taken or empty, cutting the base so the suffix
    // fits. The new device isn't counted yet, so it can't match itself. A name like "Joystick1"
    // counts as taken when some device has order 1.
    for (int k = 2; input_device_find(d.name) >= 0 || !d.name[0]; k++) {
        char suffix[16];
        int length = snprintf(suffix, sizeof suffix, "#%d", k);
        snprintf(d.name, sizeof d.name, "%.*s%s", INPUT_DEVICE_NAME_CHARS - length, base, suffix);
    }
    d.id = input_device_id(d.name);
    d.axes = axes < 0 ? 0 : axes;
    d.buttons = buttons < 0 ? 0 : buttons;
    d.relative = relative;
    d.gamepad = gamepad;
    d.present = 1;
    if (strcmp(d.name, "cursor") != 0 && !relative)
        d.order = ++g_keys.controllers_seen;
    g_keys.device_count++;
    axis_names_rebuild();
    return g_keys.device_count - 1;
}

void input_device_set_present(int slot, int present) {
    std::lock_guard<std::recursive_mutex> hold(g_keys.lock);
    if (slot < 0 || slot >= g_keys.device_count)
        return;
    // The slot keeps its name, id, order and axis count, so the same device plugged in again
    // reclaims them.
    g_keys.devices[slot].present = present != 0;
    axis_names_rebuild();
}

int input_device_find(const char *name) {
    std::lock_guard<std::recursive_mutex> hold(g_keys.lock);
    for (int i = 0; i < g_keys.device_count; i++)
        if (strcmp(g_keys.devices[i].name, name) == 0)
            return i;
    // "Joystick1", "Joystick2", ...: the controllers in the order they were first plugged in.
    long n;
    const char *end;
    // Accepts only "Joystick" followed by digits alone, with N at least 1; the isdigit check rules
    // out the blanks and sign read_int would take. Unplugged controllers still match.
    if (strncmp(name, "Joystick", 8) == 0 && isdigit((unsigned char)name[8]) &&
        read_int(name + 8, &n, &end) && !*end && n > 0)
        for (int i = 0; i < g_keys.device_count; i++)
            if (g_keys.devices[i].order == n)
                return i;
    return -1;
}

const InputDevice *input_device(int slot) {
    std::lock_guard<std::recursive_mutex> hold(g_keys.lock);
    return slot >= 0 && slot < g_keys.device_count ? &g_keys.devices[slot] : nullptr;
}

int input_device_count() { return g_keys.device_count; }

void input_devices_clear() {
    std::lock_guard<std::recursive_mutex> hold(g_keys.lock);
    // Forgets every device and restarts the controller order; layout names are kept.
    g_keys.device_count = 0;
    g_keys.controllers_seen = 0;
    axis_names_rebuild();
}

int input_axis_parse(const char *name, int *slot, int *axis) {
    if (!name)
        return 0;
    std::lock_guard<std::recursive_mutex> hold(g_keys.lock);
    // The outputs are written only on success. An unplugged device still parses, since its axis
    // count is kept.
    name = alias_lookup(name);
    char device[64];
    long index;
    if (!split_indexed(name, "axis", device, &index))
        return 0;
    int found = input_device_find(device);
    if (found < 0 || index < 0 || index >= g_keys.devices[found].axes)
        return 0;
    *slot = found;
    *axis = int(index);
    return 1;
}

const char *const *input_axis_names() {
    std::lock_guard<std::recursive_mutex> hold(g_keys.lock);
    // Before the first rebuild the first entry is still null; setting it to "" gives callers an
    // empty, terminated list.
    if (!g_keys.axis_names[0])
        g_keys.axis_names[0] = "";
    return g_keys.axis_names;
}

// --- Text ---

int input_text_latin1(const char *utf8, unsigned char *out, int capacity) {
    int n = 0;
    const unsigned char *p = (const unsigned char *)utf8;
    while (*p && n < capacity) {
        unsigned lead = *p++;
        if (lead < 0x80) {
            out[n++] = (unsigned char)lead;
            continue;
        }
        // The lead byte sets the continuation count: 0xc0..0xdf one, 0xe0..0xef two, 0xf0..0xf7
        // three. Bytes 0x80..0xbf and 0xf8 and up are skipped alone.
        int more = lead >= 0xf0 && lead < 0xf8 ? 3 : lead >= 0xe0 ? 2 : lead >= 0xc0 ? 1 : -1;
        if (lead >= 0xf8)
            more = -1;
        if (more < 0)
            continue;   // a stray continuation byte or a lead no sequence has
        // The mask keeps the lead's payload bits: 0x1f, 0x0f or 0x07. For 0xc3 0xa9 this gives 3
        // << 6 | 0x29 = 0xe9.
        unsigned value = lead & (0x3fu >> more);
        int good = 1;
        for (int i = 0; i < more; i++) {
            if ((*p & 0xc0) != 0x80) {
                good = 0;   // cut short: the byte that broke it starts the next character
                break;
            }
            value = value << 6 | (*p++ & 0x3fu);
        }
        // Only the two-byte forms of 128 .. 255 are Latin-1; overlong forms are refused.
        if (good && more == 1 && value >= 0x80 && value <= 0xff)
            out[n++] = (unsigned char)value;
    }
    // The number of bytes written. No terminating zero is added, and conversion stops once
    // capacity bytes are out.
    return n;
}
