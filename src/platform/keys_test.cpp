/*
 * Checks the key and device code through its public calls: names to codes and back, layout names
 * overriding and falling back, controller names, ids and slots across unplugging, axis-name
 * parsing, and UTF-8 to Latin-1. Key codes in the cases are written as 4096 plus a scan code. The
 * device list is process-wide state, so the fixture clears it around each case. Layout names
 * survive the fixture, so the case that sets them undoes them itself.
 */
#include "platform/input.h"
#include "platform/log.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every case starts with no devices and no layout names beyond our own.
struct KeysTest : ::testing::Test {
    void SetUp() override { input_devices_clear(); }
    // Clearing afterwards as well leaves no devices behind for later tests.
    void TearDown() override { input_devices_clear(); }
};

// Covers exact and loose spellings, window codes and hex scan codes, plus failures: a hex value
// past the scan range, "0x" with no digits, reversed words, the empty name and a bare "Mouse".
TEST_F(KeysTest, NamesGiveCodes) {
    struct Case {
        const char *name;
        int code;
    } cases[] = {
        {"Left Shift", 4096 + 42},   {"left shift", 4096 + 42}, {"LEFT_SHIFT", 4096 + 42},
        {"esc", 4096 + 1},           {"Keypad Enter", 4096 + 284}, {" ", 4096 + 57},
        {"right ctrl", 4096 + 285},  {"Left Alt", 4096 + 56},   {"right_alt", 4096 + 312},
        {"Pause", 4096 + 69},        {"Num Lock", 4096 + 325},  {"\\", 4096 + 43},
        {"Mouse Left", KEY_MOUSE_LEFT}, {"mouse_right", KEY_MOUSE_RIGHT}, {"close", KEY_CLOSE},
        {"0x1c", 4096 + 28},         {"0x1FF", 4096 + 511},     {"0x200", -1},
        {"0xFFFFFFFF", -1},          {"0x", -1},                {"Shift Left", -1},
        {"", -1},                    {"Mouse", -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(input_key_code(c.name), c.code) << '"' << c.name << '"';
}

TEST_F(KeysTest, CodesGiveNamesThatReadBack) {
    EXPECT_STREQ(input_key_name(4096 + 42), "Left Shift");
    EXPECT_STREQ(input_key_name(4096 + 56), "Left Alt");
    EXPECT_STREQ(input_key_name(4096 + 347), "Left Windows");
    EXPECT_STREQ(input_key_name(4096 + 0x1fe), "0x1fe");
    EXPECT_STREQ(input_key_name(KEY_MOUSE_MIDDLE), "Mouse Middle");
    EXPECT_STREQ(input_key_name(KEY_CLOSE), "Close");
    EXPECT_STREQ(input_key_name(7 * INPUT_DEVICE_ID_STEP), "");   // no such device
    // Whatever a key is called, the name leads back to the same key.
    for (int scan = 0; scan < KEY_SCAN_COUNT; scan++)
        EXPECT_EQ(input_key_code(input_key_name(KEY_SCAN_BASE + scan)), KEY_SCAN_BASE + scan)
            << input_key_name(KEY_SCAN_BASE + scan);
}

TEST_F(KeysTest, LayoutNamesComeFirstAndFallBack) {
    // A French keyboard: the key in the place of "Q" types "A", the one of "A" types "Q".
    input_set_key_name(16, "A");
    input_set_key_name(30, "Q");
    // Layout names are searched before built-in ones, so the swapped letters win in both
    // directions; the loose pass lets "q" find the layout's "Q".
    EXPECT_EQ(input_key_code("A"), 4096 + 16);
    EXPECT_EQ(input_key_code("q"), 4096 + 30);
    EXPECT_STREQ(input_key_name(4096 + 16), "A");
    input_set_key_name(16, nullptr);
    input_set_key_name(30, "");
    // With both reset, scan 16 has no layout name, so "A" finds its built-in scan 30 and scan 16
    // reads back as its built-in "Q".
    EXPECT_EQ(input_key_code("A"), 4096 + 30);
    EXPECT_STREQ(input_key_name(4096 + 16), "Q");
    // Our own names for keys without a built-in one come back too.
    input_set_key_name(56, "Alt");
    input_set_key_name(56, nullptr);
    EXPECT_STREQ(input_key_name(4096 + 56), "Left Alt");
}

TEST_F(KeysTest, ControllerButtonsByNameAndBack) {
    // The arguments after the name are the axis count, button count, relative flag and gamepad
    // flag; "Fake Pad.2" loses its space and dot.
    int pad = input_device_add("Fake Pad.2", 6, 12, 0, 1);
    int big = input_device_add("Big Stick", 2, 500, 0, 0);
    ASSERT_GE(pad, 0);
    ASSERT_GE(big, 0);
    const InputDevice *p = input_device(pad);
    const InputDevice *b = input_device(big);
    EXPECT_STREQ(p->name, "FakePad2");
    struct Case {
        const char *name;
        int code;
    } cases[] = {
        {"FakePad2.key[3]", p->id + 3},     {"FakePad2 button 11", p->id + 11},
        {"FakePad2 button 12", -1},         {"FakePad2.key[-1]", -1},
        {"BigStick.key[255]", b->id + 255}, {"BigStick.key[256]", -1},
        {"BigStick button 99999999999", -1}, {"Joystick1.key[2]", p->id + 2},
        {"Joystick2 button 7", b->id + 7},  {"Joystick1.key[99999]", -1},
        {"Joystick3.key[0]", -1},           {"Nope.key[0]", -1},
        {"FakePad2.axis[0]", -1},
    };
    // Joystick1 is the pad and Joystick2 the stick, by the order they were added. key[256] fails
    // although 500 buttons were requested, because the limits end at 255. The saturated
    // 99999999999 is out of range, and an axis name is not a button.
    for (const Case &c : cases)
        EXPECT_EQ(input_key_code(c.name), c.code) << c.name;
    EXPECT_STREQ(input_key_name(p->id + 3), "FakePad2 button 3");
    // Button 12 is past the pad's 12 buttons, so its name is empty.
    EXPECT_STREQ(input_key_name(p->id + 12), "");
}

TEST_F(KeysTest, DeviceIdsFollowTheCharacterSums) {
    // "cursor": even places c r o = 324, odd places u s r = 346.
    EXPECT_EQ(input_device_id("cursor"), ((346 * 256 + 324) & 32767) << 16);
    // Characters count as signed bytes.
    EXPECT_EQ(input_device_id("\xe9"), ((0 * 256 - 23) & 32767) << 16);
    // Sums that give 0 move on to the next id.
    EXPECT_EQ(input_device_id(""), 1 << 16);
    // Same sums, different names: the second takes the next free id.
    int first = input_device_add("abcd", 2, 2, 0, 0);
    // "abcd" and "cbad" share both sums, a + c and b + d.
    int second = input_device_add("cbad", 2, 2, 0, 0);
    EXPECT_EQ(input_device(second)->id, input_device(first)->id + INPUT_DEVICE_ID_STEP);
    // The same name twice is made unique.
    int again = input_device_add("ab cd", 2, 2, 0, 0);
    EXPECT_STREQ(input_device(again)->name, "abcd#2");
    EXPECT_NE(input_device(again)->id, input_device(first)->id);
}

TEST_F(KeysTest, UnpluggedDeviceKeepsItsSlotAndComesBackToIt) {
    int pad = input_device_add("Pad", 3, 4, 0, 1);
    // The second "Pad" becomes "Pad#2" in its own slot.
    int other = input_device_add("Pad", 3, 4, 0, 1);
    int cursor = input_device_add("cursor", 2, 0, 0, 0);
    int slot, axis;
    ASSERT_TRUE(input_axis_parse("Pad#2.axis[2]", &slot, &axis));
    EXPECT_EQ(slot, other);
    EXPECT_EQ(axis, 2);
    const char *const *names = input_axis_names();
    std::string all;
    for (int i = 0; names[i][0]; i++)
        all += std::string(names[i]) + ";";
    EXPECT_EQ(all, "Pad axis 0;Pad axis 1;Pad axis 2;Pad#2 axis 0;Pad#2 axis 1;Pad#2 axis 2;"
                   "cursor axis 0;cursor axis 1;");
    int id = input_device(other)->id;
    input_device_set_present(other, 0);
    // Once Pad#2 is unplugged its three axes leave the list, and the cursor's axes move up to
    // index 3.
    EXPECT_STREQ(input_axis_names()[3], "cursor axis 0");
    // The unplugged slot with base "Pad" is reclaimed instead of a "Pad#3" being made.
    EXPECT_EQ(input_device_add("Pad", 3, 4, 0, 1), other);
    EXPECT_EQ(input_device(other)->id, id);
    EXPECT_TRUE(input_device(other)->present);
    EXPECT_EQ(input_device(pad)->order, 1);
    EXPECT_EQ(input_device(other)->order, 2);
    // The cursor gets no controller order.
    EXPECT_EQ(input_device(cursor)->order, 0);
}

TEST_F(KeysTest, AxisNamesNeedADeviceAndAnIndexInRange) {
    input_device_add("Wheel", 3, 0, 0, 0);
    // The alias resolves to a dotted axis name before parsing.
    alias_add("test-wheel-pedal", "Wheel.axis[2]");
    struct Case {
        const char *name;
        int ok, axis;
    } cases[] = {
        {"Wheel.axis[0]", 1, 0}, {"Wheel axis 2", 1, 2},   {"test-wheel-pedal", 1, 2},
        {"Wheel.axis[3]", 0, 0}, {"Wheel axis -1", 0, 0},  {"Wheel.axis[", 0, 0},
        {"Joystick1 axis 1", 1, 1}, {"Wheel.key[0]", 0, 0}, {"wheel axis 0", 0, 0},
    };
    // "wheel" fails because device names are compared exactly. Joystick1 is the wheel, the only
    // controller.
    for (const Case &c : cases) {
        int slot = -1, axis = -1;
        EXPECT_EQ(input_axis_parse(c.name, &slot, &axis), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(axis, c.axis) << c.name;
        }
    }
    // A 2000-character device name fits neither name form, so both lookups fail.
    std::string long_name(2000, 'W');
    int slot, axis;
    EXPECT_FALSE(input_axis_parse((long_name + ".axis[0]").c_str(), &slot, &axis));
    EXPECT_EQ(input_key_code((long_name + " button 1").c_str()), -1);
}

// A plain test, since the conversion touches no device state.
TEST(KeysText, Utf8BecomesLatin1) {
    struct Case {
        const char *utf8;
        std::string latin1;
    } cases[] = {
        {"abc", "abc"},
        {"\xc3\xa9t\xc3\xa9", "\xe9t\xe9"},          // été
        {"a\xe2\x82\xac" "b", "ab"},                  // the euro sign is not Latin-1
        {"\xf0\x9f\x98\x80!", "!"},                   // nor a four-byte character
        {"\xc3", ""},                                  // cut short
        {"\xc3x", "x"},                               // broken: the next byte stands
        {"\xc1\x81", ""},                             // overlong "A"
        {"\x80\xbf", ""},                             // stray continuation bytes
        {"\xc2\xa0\xc3\xbf", "\xa0\xff"},             // the edges of the upper half
    };
    for (const Case &c : cases) {
        unsigned char out[32];
        int n = input_text_latin1(c.utf8, out, int(sizeof out));
        EXPECT_EQ(std::string(reinterpret_cast<char *>(out), size_t(n)), c.latin1) << c.utf8;
    }
    unsigned char two[2];
    // Capacity stops the copy after two bytes.
    EXPECT_EQ(input_text_latin1("abcdef", two, 2), 2);
}

}  // namespace
