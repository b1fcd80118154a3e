// Riding defaults for a plugged-in pad: when they apply, what they bind, how they read.
#include "settings/pad_defaults.h"
#include "settings/settings_fixture.h"

#include <string>

using PadDefaultsTest = SettingsTest;

TEST_F(PadDefaultsTest, GamepadTakesTheRidingControlsAndTheFileKeepsThem) {
    KeyBinding *b = settings.bindings;
    ASSERT_EQ(bindings_pad_defaults(b, "TestPad1", 1), 1);
    EXPECT_STREQ(b[BIND_THROTTLE].axis_name, "TestPad1 axis 5");
    EXPECT_STREQ(b[BIND_FRONT_BRAKE].axis_name, "TestPad1 axis 4");
    EXPECT_STREQ(b[BIND_REAR_BRAKE].key_name, "TestPad1 button 0");
    EXPECT_STREQ(b[BIND_UPSHIFT].key_name, "TestPad1 button 10");
    EXPECT_STREQ(b[BIND_DOWNSHIFT].key_name, "TestPad1 button 9");
    EXPECT_STREQ(b[BIND_PAUSE].key_name, "pause");   // not a riding control: stays
    EXPECT_EQ(b[BIND_THROTTLE].key_name, nullptr);
    // What a rider notices: the triggers act from rest to full, the stick steers and leans
    // the way it is pushed (up is negative y), and nothing acts at rest.
    struct Case {
        int binding, raw;
        float level;
    } cases[] = {
        {BIND_THROTTLE, 0, 0},       {BIND_THROTTLE, 32767, 1},  {BIND_THROTTLE, 16384, 0.5f},
        {BIND_FRONT_BRAKE, 32767, 1}, {BIND_LEFT, -32767, 1},    {BIND_LEFT, 32767, 0},
        {BIND_RIGHT, 32767, 1},      {BIND_RIGHT, 0, 0},         {BIND_LEAN_FORWARD, -32767, 1},
        {BIND_LEAN_FORWARD, 32767, 0}, {BIND_LEAN_BACKWARD, 32767, 1}, {BIND_LEFT, -1500, 0},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(binding_axis_level(&b[c.binding], c.raw), c.level, 0.01f)
            << b[c.binding].label << " at " << c.raw;
    ASSERT_EQ(config_write(), 1);
    std::string file = read_config();
    EXPECT_NE(file.find("\nthrottle_key=(0.062500,0.937500)TestPad1 axis 5\n"), std::string::npos)
        << file;
    EXPECT_NE(file.find("\nclutch_key=(k)TestPad1 button 2\n"), std::string::npos) << file;
    // A second pad finds the riding controls on a pad already and changes nothing.
    EXPECT_EQ(bindings_pad_defaults(b, "OtherPad", 1), 0);
    EXPECT_STREQ(b[BIND_THROTTLE].axis_name, "TestPad1 axis 5");
}

TEST_F(PadDefaultsTest, AnyControllerBindingLeavesEverythingAlone) {
    const char *own[] = {"(k)Wheel.key[3]", "(k)Wheel button 1", "(k)joystick-a-1",
                         "(0.1,0.9)Wheel axis 2"};
    for (const char *text : own) {
        settings_reset();
        binding_parse(&settings.bindings[BIND_SCREENSHOT], text);
        EXPECT_EQ(bindings_pad_defaults(settings.bindings, "TestPad1", 1), 0) << text;
        EXPECT_STREQ(settings.bindings[BIND_THROTTLE].key_name, "x") << text;
    }
}

TEST_F(PadDefaultsTest, PlainStickSteersWithItsFirstAxesAndRidesOnButtons) {
    KeyBinding *b = settings.bindings;
    ASSERT_EQ(bindings_pad_defaults(b, "Stick", 0), 1);
    EXPECT_STREQ(b[BIND_LEFT].axis_name, "Stick axis 0");
    EXPECT_STREQ(b[BIND_LEAN_BACKWARD].axis_name, "Stick axis 1");
    EXPECT_STREQ(b[BIND_THROTTLE].key_name, "Stick button 0");
    EXPECT_STREQ(b[BIND_BACK_UP].key_name, "Stick button 7");
    EXPECT_EQ(bindings_pad_defaults(b, "", 0), 0);
}
