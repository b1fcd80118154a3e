// The channels applied to a ridden bike: clutch easing, sticky dab, reversed steering, shifts.
#include "core/controls.h"

#include <gtest/gtest.h>

#include "bike/bike.h"
#include "bike/bike_test_support.h"

// Each test gets a fresh bike placed at 100, 100, every channel at 0 and a zeroed ControlMemory,
// so a sticky foot starts up and the previous dab reading is 0.
struct ControlsTest : RideTest {
    ShapeHome shapes;
    TestGround ground{6, 2.0f};
    Bike *ridden = nullptr;
    float channels[CHANNEL_COUNT] = {};
    ControlMemory memory = {};
    void SetUp() override {
        RideTest::SetUp();
        ridden = place("yz125", 100, 100);
    }
    Bike *bike() { return ridden; }
    void apply(int reverse = 0, int sticky = 0) {
        controls_apply(bike(), channels, reverse, sticky, &memory);
    }
};

// A full pull gives target clamp(1 - 8/7) = 0 at once; letting go then adds 4 * STEP_SECONDS per
// apply.
TEST_F(ControlsTest, ClutchReleasesAtOnceAndEngagesAtFourStepsAStep) {
    channels[CHANNEL_CLUTCH] = 1.0f;
    apply();
    EXPECT_FLOAT_EQ(bike_clutch(bike()), 0.0f);
    channels[CHANNEL_CLUTCH] = 0.0f;
    apply();
    EXPECT_FLOAT_EQ(bike_clutch(bike()), float(4 * STEP_SECONDS));
    int steps = 1;
    while (bike_clutch(bike()) < 1.0f && steps < 100) {
        apply();
        steps++;
    }
    EXPECT_EQ(steps, 32);   // a quarter second from pulled to engaged
    // Target 1 - 0.4375 * 8/7 = 0.5 lies below the engaged clutch, so it is taken at once rather
    // than eased.
    channels[CHANNEL_CLUTCH] = 0.4375f;   // half pulled: 1 - 0.4375 * 8/7
    apply();
    EXPECT_FLOAT_EQ(bike_clutch(bike()), 0.5f);
}

TEST_F(ControlsTest, StickyDabTogglesOnEachPressThroughTheMiddle) {
    struct Step {
        float channel;
        float foot;
    } steps[] = {{0.0f, 0}, {0.6f, 1}, {1.0f, 1}, {0.2f, 1}, {0.7f, 0}, {0.0f, 0}};
    for (const Step &s : steps) {
        channels[CHANNEL_DAB] = s.channel;
        apply(0, 1);
        EXPECT_FLOAT_EQ(bike()->dab, s.foot) << s.channel;
    }
    channels[CHANNEL_DAB] = 0.3f;   // without sticky dab the foot follows the channel
    apply(0, 0);
    EXPECT_FLOAT_EQ(bike()->dab, 0.3f);
}

TEST_F(ControlsTest, SteeringReversesAndShiftsNeedAFirmPush) {
    channels[CHANNEL_STEER] = 0.5f;
    apply(1);
    EXPECT_FLOAT_EQ(bike()->steer, -0.5f);
    struct Case {
        float channel;
        int shift;
    } cases[] = {{0.4f, 0}, {0.6f, 1}, {-0.4f, 0}, {-0.6f, -1}};
    for (const Case &c : cases) {
        channels[CHANNEL_SHIFT] = c.channel;
        apply();
        EXPECT_EQ(bike()->last_shift, c.shift) << c.channel;
    }
}
