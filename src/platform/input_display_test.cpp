// The window's input on a real X server: SDL events become key codes and characters, held
// keys repeat only while typing, and a virtual pad plugged in and out mid-run.
#include "platform/input.h"
#include "platform/window.h"
#include "settings/binding.h"
#include "testsupport/testsupport.h"
#include "testsupport/virtual_pad.h"

#include <SDL.h>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Each test starts from an empty queue and a freshly opened window on the test display; TearDown
// puts back the text mode and device hook because both live in process-wide input state and would
// otherwise carry into the next test.
struct InputTest : ::testing::Test {
    PlatformWindow *window = nullptr;
    void SetUp() override {
        ASSERT_TRUE(test_display_attach());
        // Cleared before the window opens so events or kept-aside releases left by an earlier test
        // cannot show up in this one's expectations.
        input_events_clear();
        window = gl_window_open("Rutmoor input test", 320, 200, 32, 0, 16, 0, 0);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        input_set_text_mode(0);
        input_set_device_hook(nullptr);
        gl_window_close(window);
        input_events_clear();
    }
    // Per the header, each input_next_event call first lets the window handle its messages, so
    // events pushed with SDL_PushEvent are translated here; the loop ends on the first call that
    // finds nothing, even after a controller read.
    std::vector<InputEvent> drain() {
        std::vector<InputEvent> out;
        InputEvent event;
        while (input_next_event(&event))
            out.push_back(event);
        return out;
    }
    // Reads events until there are count of them or a second passes.
    std::vector<InputEvent> wait_events(size_t count) {
        std::vector<InputEvent> out;
        InputEvent event;
        for (int i = 0; i < 100 && out.size() < count; i++) {
            while (input_next_event(&event))
                out.push_back(event);
            if (out.size() < count)
                SDL_Delay(10);
        }
        return out;
    }
    // Pumps until pred holds or a second passes.
    template <typename Pred> bool pump_until(Pred pred) {
        for (int i = 0; i < 100; i++) {
            window_poll_messages(window);
            if (pred())
                return true;
            SDL_Delay(10);
        }
        return false;
    }
};

// Only scancode and sym are set: key_event maps the scancode to a set-1 code and uses sym to
// decide whether an editing character follows; repeat drives the held-key rule.
void push_key(SDL_Scancode scan, SDL_Keycode sym, bool down, bool repeat = false) {
    SDL_Event e = {};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.scancode = scan;
    e.key.keysym.sym = sym;
    SDL_PushEvent(&e);
}

// snprintf cuts the text to fit SDL's fixed text buffer and always terminates it.
void push_text(const char *utf8) {
    SDL_Event e = {};
    e.type = SDL_TEXTINPUT;
    snprintf(e.text.text, sizeof e.text.text, "%s", utf8);
    SDL_PushEvent(&e);
}

void push_button(Uint8 button, bool down) {
    SDL_Event e = {};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    SDL_PushEvent(&e);
}

// Every entry ends with a space, so each expected string ends with one too.
std::string codes(const std::vector<InputEvent> &events) {
    std::string out;
    for (const InputEvent &e : events)
        out += std::to_string(e.code) + (e.pressed ? "+" : "-") + " ";
    return out;
}

// Traced: Left Shift is set-1 code 42, giving 4096 + 42 = 4138; E is 18, giving 4114; the UTF-8 é
// is code point 233; Return is 28 (4124) and keypad Enter is extended 28 + 256 = 284 (4380), each
// also typing 13; Right is 333 (4429); a Right Alt release is 312 (4408) and types nothing; the
// euro sign is above 255 and is dropped.
TEST_F(InputTest, KeysTextAndButtonsBecomeCodes) {
    TimeStamp before = time_now();
    push_key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, true);
    push_key(SDL_SCANCODE_E, SDLK_e, true);
    push_text("\xc3\xa9");                      // é
    push_key(SDL_SCANCODE_E, SDLK_e, false);
    push_key(SDL_SCANCODE_RETURN, SDLK_RETURN, true);   // Enter types character 13 too
    push_key(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, true);
    push_key(SDL_SCANCODE_RIGHT, SDLK_RIGHT, true);
    push_key(SDL_SCANCODE_RALT, SDLK_RALT, false);
    push_button(SDL_BUTTON_RIGHT, true);
    push_button(SDL_BUTTON_RIGHT, false);
    push_text("\xe2\x82\xac");                  // the euro sign: no Latin-1 character
    std::vector<InputEvent> got = drain();
    EXPECT_EQ(codes(got), "4138+ 4114+ 233+ 4114- 4124+ 13+ 4380+ 13+ 4429+ 4408- 8194+ 8194- ");
    ASSERT_FALSE(got.empty());
    // Seconds and microseconds are folded into one microsecond count so the two stamps compare as
    // single numbers.
    int64_t stamp = got[0].time.sec * 1000000 + got[0].time.usec;
    EXPECT_GE(stamp, before.sec * 1000000 + before.usec);
    EXPECT_STREQ(input_key_name(4096 + 42), "Left Shift");
    EXPECT_STREQ(input_key_name(4096 + 18), "E");   // from the X server's layout
}

// With typing off, the repeated A press is skipped, and it also sets the repeated flag, so the "a"
// text that follows is skipped as well; the repeated Backspace gives neither 4110 nor 8. With
// typing on, every press passes and the editing keys add 8 and 127.
TEST_F(InputTest, HeldKeysRepeatOnlyWhileTyping) {
    push_key(SDL_SCANCODE_A, SDLK_a, true);
    push_text("a");
    push_key(SDL_SCANCODE_A, SDLK_a, true, true);
    push_text("a");
    push_key(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, true, true);
    push_key(SDL_SCANCODE_A, SDLK_a, false);
    EXPECT_EQ(codes(drain()), "4126+ 97+ 4126- ");
    input_set_text_mode(1);
    push_key(SDL_SCANCODE_A, SDLK_a, true);
    push_text("a");
    push_key(SDL_SCANCODE_A, SDLK_a, true, true);
    push_text("a");
    push_key(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, true, true);
    push_key(SDL_SCANCODE_DELETE, SDLK_DELETE, true);
    EXPECT_EQ(codes(drain()), "4126+ 97+ 4126+ 97+ 4110+ 8+ 4435+ 127+ ");
}

// Each hook call is recorded as "+" or "-" plus the device name, with " pad" added for gamepads.
std::vector<std::string> g_plugged;

void device_changed(const char *device, int added, int gamepad) {
    g_plugged.push_back(std::string(added ? "+" : "-") + device + (gamepad ? " pad" : ""));
}

// The instance name "Test Pad.1" is expected back as "TestPad1" because device names drop blanks
// and dots.
TEST_F(InputTest, VirtualPadPluggedInDrivesAnAxisAndUnpluggedReleasesEverything) {
    g_plugged.clear();
    input_set_device_hook(device_changed);
    const AxisSource *source = input_axis_source();
    int index = -1;
    SDL_Joystick *stick = virtual_pad_plug("Test Pad.1", &index);   // the test's hand on the pad
    ASSERT_NE(stick, nullptr) << SDL_GetError();
    ASSERT_TRUE(pump_until([] { return !g_plugged.empty(); }));
    EXPECT_EQ(g_plugged[0], "+TestPad1 pad");
    // Listed at once, with an axis a binding can open by name.
    std::string names;
    // The list ends with an empty entry, so the loop stops at the first empty string.
    for (const char *const *n = source->axis_names(); **n; n++)
        names += std::string(*n) + ";";
    EXPECT_NE(names.find("TestPad1 axis 5;"), std::string::npos) << names;
    InputAxis *trigger = source->axis_open("TestPad1 axis 5");
    // Opened through an alias rather than a device name, checking that aliases resolve to this
    // pad's axis.
    InputAxis *stick_x = source->axis_open("joystick-a-x");
    ASSERT_NE(trigger, nullptr);
    ASSERT_NE(stick_x, nullptr);
    int throttle = source->key_code("TestPad1.key[0]");
    // A controller button code is the device id, a non-zero multiple of 65536, plus the button
    // index, so it is always above 65535.
    ASSERT_GT(throttle, 65535);
    EXPECT_STREQ(source->key_name(throttle), "TestPad1 button 0");
    // A gamepad's trigger rests at 0, unlike a centred stick.
    EXPECT_EQ(source->axis_read(trigger), 0);   // a trigger at rest
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTX, -32768);
    SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_A, 1);
    ASSERT_TRUE(pump_until([&] { return source->axis_read(trigger) > 30000; }));
    // The virtual axis was set to -32768, but absolute axes read only down to -32767.
    EXPECT_EQ(source->axis_read(stick_x), -32767);
    // Axis motion queues nothing, so the A button press is the only event.
    std::vector<InputEvent> got = drain();
    ASSERT_EQ(got.size(), 1u) << codes(got);
    EXPECT_EQ(got[0].code, throttle);
    EXPECT_EQ(got[0].pressed, 1);

    // Unplugged with the trigger and the button held: the axis drops to 0, the button lets go.
    SDL_JoystickClose(stick);
    ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0) << SDL_GetError();
    ASSERT_TRUE(pump_until([] { return g_plugged.size() == 2; }));
    EXPECT_EQ(g_plugged[1], "-TestPad1 pad");
    // An unplugged device reads centred, so the trigger held at full reads 0.
    EXPECT_EQ(source->axis_read(trigger), 0);
    got = drain();
    ASSERT_EQ(got.size(), 1u) << codes(got);
    EXPECT_EQ(got[0].code, throttle);
    EXPECT_EQ(got[0].pressed, 0);
    // With the pad gone it is no longer listed, leaving the cursor's axis first.
    EXPECT_EQ(std::string(source->axis_names()[0]), "cursor axis 0");

    // Plugged back in: the handle opened before reads the pad again.
    stick = virtual_pad_plug("Test Pad.1", &index);
    ASSERT_NE(stick, nullptr) << SDL_GetError();
    ASSERT_TRUE(pump_until([] { return g_plugged.size() == 3; }));
    EXPECT_EQ(g_plugged[2], "+TestPad1 pad");
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    EXPECT_TRUE(pump_until([&] { return source->axis_read(trigger) > 30000; }));
    EXPECT_EQ(source->key_code("TestPad1.key[0]"), throttle);
    source->axis_close(trigger);
    source->axis_close(stick_x);
    SDL_JoystickClose(stick);
    SDL_JoystickDetachVirtual(index);
}

TEST_F(InputTest, LeftStickPressesTheDpadOnlyWhileAMenuIsOpen) {
    int index = -1;
    SDL_Joystick *stick = virtual_pad_plug("Stick Pad", &index);
    ASSERT_NE(stick, nullptr) << SDL_GetError();
    const AxisSource *source = input_axis_source();
    int down = -1;
    // Polls until the name resolves, meaning the pad's device is registered; the up arrow is
    // expected as the button just below.
    ASSERT_TRUE(pump_until([&] { return (down = source->key_code("StickPad.key[12]")) > 0; }));
    int up = down - 1;
    // Discards whatever the plugging queued so the checks below see only stick changes.
    drain();

    // Riding: the stick steers, it presses nothing.
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTY, 30000);
    SDL_Delay(50);
    EXPECT_TRUE(drain().empty());

    // A menu open: down is pressed, then released when the stick comes back.
    input_set_text_mode(1);
    std::vector<InputEvent> got = wait_events(1);
    ASSERT_EQ(got.size(), 1u) << codes(got);
    EXPECT_EQ(got[0].code, down);
    EXPECT_EQ(got[0].pressed, 1);
    // 0 is inside the 12288 release band, so the down arrow lets go.
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTY, 0);
    got = wait_events(1);
    ASSERT_EQ(got.size(), 1u) << codes(got);
    EXPECT_EQ(got[0].code, down);
    EXPECT_EQ(got[0].pressed, 0);

    // Held up past the repeat delay: pressed again and again, never released meanwhile.
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTY, -32768);
    got = wait_events(3);
    ASSERT_GE(got.size(), 3u) << codes(got);
    for (const InputEvent &e : got) {
        EXPECT_EQ(e.code, up);
        EXPECT_EQ(e.pressed, 1);
    }
    // The menu closes with the stick held: the arrow lets go.
    input_set_text_mode(0);
    got = wait_events(1);
    ASSERT_FALSE(got.empty());
    // Only the last event is checked because repeats may still arrive before the release.
    EXPECT_EQ(got.back().code, up);
    EXPECT_EQ(got.back().pressed, 0);
    SDL_JoystickClose(stick);
    SDL_JoystickDetachVirtual(index);
    drain();
}

TEST_F(InputTest, CursorAxesArePointerPixels) {
    const AxisSource *source = input_axis_source();
    InputAxis *x = source->axis_open("cursor-x");
    InputAxis *y = source->axis_open("cursor axis 1");
    ASSERT_NE(x, nullptr);
    ASSERT_NE(y, nullptr);
    // Read with pump_until because the warp reaches the pointer state only after events are
    // processed; the cursor axes read SDL's pointer position in client pixels.
    SDL_WarpMouseInWindow(static_cast<SDL_Window *>(window_native(window)), 123, 45);
    EXPECT_TRUE(pump_until([&] { return source->axis_read(x) == 123; }));
    EXPECT_EQ(source->axis_read(y), 45);
    source->axis_close(x);
    source->axis_close(y);
}

}  // namespace

namespace {

TEST_F(InputTest, StickWithoutAPadLayoutIsReadRaw) {
    g_plugged.clear();
    input_set_device_hook(device_changed);
    // A wheel has no gamepad layout, so the notice carries no " pad" suffix and axes read raw; it
    // has 3 axes, 4 buttons, no hats.
    int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_WHEEL, 3, 4, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick *stick = SDL_JoystickOpen(index);
    ASSERT_TRUE(pump_until([] { return !g_plugged.empty(); }));
    ASSERT_EQ(g_plugged[0].find(" pad"), std::string::npos) << g_plugged[0];
    // Drops the leading "+" to leave the device name.
    std::string device = g_plugged[0].substr(1);
    const AxisSource *source = input_axis_source();
    InputAxis *pedal = source->axis_open((device + ".axis[2]").c_str());
    ASSERT_NE(pedal, nullptr);
    // Axis index 3 is past a 3-axis device's count, so nothing opens.
    EXPECT_EQ(source->axis_open((device + ".axis[3]").c_str()), nullptr);
    SDL_JoystickSetVirtualAxis(stick, 2, -20000);
    SDL_JoystickSetVirtualButton(stick, 3, 1);
    ASSERT_TRUE(pump_until([&] { return source->axis_read(pedal) == -20000; }));
    std::vector<InputEvent> got = drain();
    ASSERT_EQ(got.size(), 1u) << codes(got);
    EXPECT_STREQ(source->key_name(got[0].code), (device + " button 3").c_str());
    SDL_JoystickSetVirtualButton(stick, 3, 0);
    got = wait_events(1);
    ASSERT_EQ(got.size(), 1u) << codes(got);
    EXPECT_EQ(got[0].pressed, 0);
    source->axis_close(pedal);
    SDL_JoystickClose(stick);
    SDL_JoystickDetachVirtual(index);
}

TEST_F(InputTest, PointerDeviceWhenEveryDeviceIsAskedFor) {
    gl_window_close(window);
    // The window is reopened so its setup runs with this option in the environment.
    ScopedEnv options("KOBU_OPTIONS", "[dinputsticksonly:off]");
    window = gl_window_open("Rutmoor input test", 320, 200, 32, 0, 16, 0, 0);
    ASSERT_NE(window, nullptr);
    const AxisSource *source = input_axis_source();
    InputAxis *x = source->axis_open("mouse-x");
    ASSERT_NE(x, nullptr);
    int left = source->key_code("mouse-left");
    ASSERT_GT(left, 65535);
    EXPECT_EQ(source->key_code("mouse-middle"), left + 2);
    SDL_Event motion = {};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.xrel = 7;
    SDL_PushEvent(&motion);
    motion.motion.xrel = -2;
    SDL_PushEvent(&motion);
    push_button(SDL_BUTTON_LEFT, true);
    // One left click gives two events: the window's own Mouse Left code, 8192, then the Mouse
    // device's button.
    EXPECT_EQ(codes(drain()), "8192+ " + std::to_string(left) + "+ ");
    // Relative motion accumulates, 7 + (-2) = 5, and reading resets it to 0.
    EXPECT_EQ(source->axis_read(x), 5);   // motion since the last read
    EXPECT_EQ(source->axis_read(x), 0);
    // Relative axes are not offered to the binding capture.
    for (const char *const *n = source->axis_names(); **n; n++)
        EXPECT_EQ(std::string(*n).find("Mouse"), std::string::npos) << *n;
    source->axis_close(x);
}

TEST_F(InputTest, ControllersCanBeTurnedOff) {
    gl_window_close(window);
    ScopedEnv options("KOBU_OPTIONS", "[dinput:off]");
    window = gl_window_open("Rutmoor input test", 320, 200, 32, 0, 16, 0, 0);
    ASSERT_NE(window, nullptr);
    g_plugged.clear();
    input_set_device_hook(device_changed);
    int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
    // When SDL refuses the virtual device the plug check is skipped; the cursor check still runs.
    if (index >= 0) {
        for (int i = 0; i < 20; i++) {
            window_poll_messages(window);
            SDL_Delay(5);
        }
        EXPECT_TRUE(g_plugged.empty());
        SDL_JoystickDetachVirtual(index);
    }
    // The cursor is a window device, there either way.
    EXPECT_NE(input_axis_source()->axis_open("cursor-y"), nullptr);
}

}  // namespace

namespace {

// Real key presses through the X server: the server's key codes become the same codes as
// the scan codes of a PC keyboard, and the layout types the characters.
TEST_F(InputTest, XServerKeyPressesArriveAsScanCodesAndCharacters) {
    // A unique title lets xdotool's anchored name search find exactly this window.
    SDL_SetWindowTitle(static_cast<SDL_Window *>(window_native(window)), "Rutmoor xdotool");
    window_poll_messages(window);
    drain();
    const char *command = "xdotool search --sync --name '^Rutmoor xdotool$' "
                          "mousemove --sync --window %1 20 20 "
                          "key --delay 20 shift+a Return F5 ctrl+Right KP_Add";
    ASSERT_EQ(system(command), 0) << command;
    // 17 events: shift+a gives 5, Return 3, F5 2, ctrl+Right 4 and KP_Add 3; only key presses that
    // type something add a character, such as 65 for a shifted A or 43 for keypad plus.
    std::vector<InputEvent> got = wait_events(17);
    std::string keys;
    for (const InputEvent &e : got)
        keys += (e.code < KEY_CHAR_COUNT ? "#" + std::to_string(e.code)
                                         : std::string(input_key_name(e.code))) +
                (e.pressed ? "+ " : "- ");
    EXPECT_EQ(keys, "Left Shift+ A+ #65+ Left Shift- A- Enter+ #13+ Enter- F5+ F5- Left Ctrl+ "
                    "Right+ Left Ctrl- Right- Keypad ++ #43+ Keypad +- ");
}

}  // namespace
