// The game's input: key codes and their names, the time-ordered event queue the window and
// the controllers fill, controller devices with their axes, and the hot-plug notice. Key
// names, devices and the queue work without a display; the window layer feeds them.
#pragma once

#include "platform/log.h"

struct InputAxis;    // an open controller axis (device, axis index)
struct AxisSource;   // the bindings' view of the input layer (settings/binding.h)

enum {
    KEY_CHAR_BACKSPACE = 8,        // characters the editing keys also type
    KEY_CHAR_TAB = 9,
    KEY_CHAR_ENTER = 13,
    KEY_CHAR_ESC = 27,
    KEY_CHAR_DELETE = 127,
    KEY_CHAR_COUNT = 256,          // codes 0 .. 255 are typed characters (Latin-1)
    KEY_SCAN_BASE = 4096,          // keyboard key: 4096 + set-1 scan code (+256 extended)
    KEY_SCAN_COUNT = 512,
    KEY_SCAN_EXTENDED = 256,
    KEY_MOUSE_LEFT = 8192,
    KEY_MOUSE_MIDDLE = 8193,
    KEY_MOUSE_RIGHT = 8194,
    KEY_CLOSE = 57005,             // the window's close request
    INPUT_DEVICE_ID_STEP = 65536,  // controller button code = device id + button index
    INPUT_DEVICE_MAX_AXES = 100,
    INPUT_DEVICE_MAX_BUTTONS = 500,
    INPUT_BUTTON_NAME_MAX = 255,   // highest button index a name may give
    INPUT_DEVICE_NAME_CHARS = 63,  // longest device name (longer instance names are cut)
    INPUT_MAX_DEVICES = 16,        // devices remembered at once, the cursor included
    INPUT_QUEUE_SIZE = 256,        // events waiting at most; a press beyond is dropped
    INPUT_AXIS_RANGE = 32767,      // absolute axes read -32767 .. 32767 (triggers 0 .. 32767)
};

// One key or button change.
struct InputEvent {
    int code;                      // key code as above
    int pressed;                   // 1 pressed, 0 released (characters are pressed only)
    TimeStamp time;                // when it happened, on time_now's clock
};

// A controller as the key and axis names see it.
struct InputDevice {
    char name[INPUT_DEVICE_NAME_CHARS + 1];   // unique: instance name without blanks and "."
    char base[INPUT_DEVICE_NAME_CHARS + 1];   // the name before any "#n" suffix
    int id;                        // multiple of 65536 below 2^31; 0 when none was free
    int axes, buttons;             // counts, at most 100 and 500
    int relative;                  // axes report motion, read and reset
    int gamepad;                   // a pad SDL knows the layout of (triggers rest at 0)
    int present;                   // plugged in now; an unplugged device keeps its slot
    int order;                     // 1, 2, ... for controllers in the order first seen; 0 else
};

// --- Key codes and names (no display needed) ---

// The code of a key or button name: alias, then the window names, the system names, the
// built-in names (exact, then case-insensitive with blanks and "_" alike), "0x%x" up to
// 511, a controller button "dev.key[n]" or "dev button n" (n <= 255, below its count).
// -1 when the name means no key.
int input_key_code(const char *name);
// The name of a code: interned, never null; "0x%x" for an unnamed key, "" for nothing.
const char *input_key_name(int code);
// Sets the keyboard layout's name of a scan code (null or "" falls back to the built-in).
void input_set_key_name(int scan, const char *name);
// UTF-8 text to Latin-1 characters: code points above 255 and broken sequences are dropped.
// Writes at most capacity bytes, returns how many.
int input_text_latin1(const char *utf8, unsigned char *out, int capacity);

// --- Devices (no display needed; the controller layer and tests fill them) ---

// The id rule: sums of the name's signed characters at even and odd places,
// ((odd * 256 + even) & 32767) * 65536, moved on past ids in use; 0 after 65535 tries.
int input_device_id(const char *name);
// Adds a device from its instance name, or takes back the unplugged slot of the same name
// (keeping its name and id). The slot, or -1 when the list is full.
int input_device_add(const char *instance_name, int axes, int buttons, int relative,
                     int gamepad);
// Marks a slot plugged in or out.
void input_device_set_present(int slot, int present);
// Slot of a device name ("JoystickN" also names the Nth controller seen), or -1.
int input_device_find(const char *name);
// The device in a slot, or null.
const InputDevice *input_device(int slot);
// Number of slots in use (present or not).
int input_device_count();
// Forgets every device and axis name.
void input_devices_clear();
// Reads "dev.axis[n]" or "dev axis n" (after the alias): 1 with the slot and axis index.
int input_axis_parse(const char *name, int *slot, int *axis);
// "%.200s axis %d" of every axis of the present absolute devices, in the order they were
// added, ending with an empty entry.
const char *const *input_axis_names();

// --- The event queue (no display needed) ---

// Queues a change in time order (equal times keep their order). A press that finds the
// queue full is dropped; a release is kept aside and queued as soon as there is room, so a
// held control is never left on.
void input_push_event(int code, int pressed, TimeStamp time);
// The oldest event: lets the window handle its messages first, then reads the queue, and
// when that is empty reads the controllers and tries once more. 1 when *event was set.
int input_next_event(InputEvent *event);
// The oldest event not later than until, the same way.
int input_next_event_until(TimeStamp until, InputEvent *event);
// Empties the queue and the releases kept aside.
void input_events_clear();
// Registers what the reads call before the queue (window messages) and when it is empty
// (controller reads); either may be null (a run without a window).
void input_set_pollers(void (*poll_window)(), void (*read_devices)());

// --- A pad's left stick as arrows (no display needed) ---

enum StickArrow { STICK_NONE = 0, STICK_UP, STICK_DOWN, STICK_LEFT, STICK_RIGHT };

constexpr int STICK_ARROW_ON = 16384;          // past half way the stick points somewhere
constexpr int STICK_ARROW_OFF = 12288;         // back inside this it points nowhere again
constexpr double STICK_REPEAT_DELAY = 0.5;     // s held before the first repeat
constexpr double STICK_REPEAT_INTERVAL = 0.1;  // s between repeats after it

// Where the stick points and when its arrow next repeats (zeroed: pointing nowhere).
struct StickArrows {
    int held;                      // StickArrow
    double next_repeat;            // s on the caller's clock
};
// One change of a stick's arrows: arrow (StickArrow) pressed 1 or released 0.
struct StickChange {
    int arrow, pressed;
};
// Reads the stick at x, y (-32768 .. 32767, y down) at time now (s): past STICK_ARROW_ON on
// its stronger axis it presses that direction's arrow, which repeats after STICK_REPEAT_DELAY
// and then every STICK_REPEAT_INTERVAL while held, as a held key does; back inside
// STICK_ARROW_OFF it releases it, and pointing elsewhere releases it and presses the new
// one. Writes at most 2 changes and returns how many.
int stick_arrows_read(StickArrows *stick, int x, int y, double now, StickChange changes[2]);

// --- The window's input (SDL; built with the game) ---

// Typing mode, on while a menu or the chat line is open: held keys repeat only then.
void input_set_text_mode(int on);
// Called after a controller is plugged in (added 1) or out (0): the game re-resolves its
// bindings and may give a new pad default bindings. Null removes the hook.
void input_set_device_hook(void (*changed)(const char *device, int added, int gamepad));
// Opens an axis by name (alias, "dev.axis[n]" or "dev axis n"); null when there is none.
InputAxis *input_axis_open(const char *name);
// Current value: absolute -32767 .. 32767 (0 while the device is unplugged), relative the
// motion since the last read; the cursor's axes are the pointer in client pixels.
int input_axis_read(InputAxis *axis);
void input_axis_close(InputAxis *axis);
// The input layer for bindings_attach.
const AxisSource *input_axis_source();
