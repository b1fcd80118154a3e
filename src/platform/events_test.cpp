#include "platform/input.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TimeStamp at_ms(int64_t ms) { return TimeStamp{ms / 1000, ms % 1000 * 1000}; }

struct EventsTest : ::testing::Test {
    void SetUp() override {
        input_events_clear();
        input_set_pollers(nullptr, nullptr);
    }
    void TearDown() override { SetUp(); }
    std::vector<InputEvent> drain() {
        std::vector<InputEvent> out;
        InputEvent event;
        while (input_next_event(&event))
            out.push_back(event);
        return out;
    }
};

TEST_F(EventsTest, EventsComeOutInTimeOrderEqualTimesAsPushed) {
    input_push_event(3, 1, at_ms(3000));
    input_push_event(1, 1, at_ms(1000));
    input_push_event(2, 1, at_ms(2500));
    input_push_event(22, 0, at_ms(2500));
    input_push_event(0, 1, at_ms(999));
    std::vector<InputEvent> got = drain();
    ASSERT_EQ(got.size(), 5u);
    int want[] = {0, 1, 2, 22, 3};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(got[size_t(i)].code, want[i]);
    EXPECT_EQ(got[3].pressed, 0);
    EXPECT_EQ(got[4].time.sec, 3);
}

TEST_F(EventsTest, UntilTakesOnlyEventsNotLaterThanTheMoment) {
    input_push_event(1, 1, at_ms(1000));
    input_push_event(2, 1, at_ms(2000));
    InputEvent event;
    ASSERT_TRUE(input_next_event_until(at_ms(1500), &event));
    EXPECT_EQ(event.code, 1);
    EXPECT_FALSE(input_next_event_until(at_ms(1999), &event));
    ASSERT_TRUE(input_next_event_until(at_ms(2000), &event));
    EXPECT_EQ(event.code, 2);
}

TEST_F(EventsTest, FullQueueDropsPressesButKeepsReleases) {
    for (int i = 0; i < INPUT_QUEUE_SIZE; i++)
        input_push_event(KEY_SCAN_BASE + 30, 1, at_ms(i));
    input_push_event(KEY_SCAN_BASE + 31, 1, at_ms(300));   // the 257th: dropped
    input_push_event(KEY_SCAN_BASE + 45, 0, at_ms(301));   // a release: kept aside
    input_push_event(KEY_SCAN_BASE + 32, 1, at_ms(302));   // still full: dropped
    input_push_event(KEY_SCAN_BASE + 45, 0, at_ms(303));   // that key is known to be up
    std::vector<InputEvent> got = drain();
    ASSERT_EQ(got.size(), size_t(INPUT_QUEUE_SIZE) + 1);
    EXPECT_EQ(got.back().code, KEY_SCAN_BASE + 45);
    EXPECT_EQ(got.back().pressed, 0);
    for (const InputEvent &e : got) {
        EXPECT_NE(e.code, KEY_SCAN_BASE + 31);
        EXPECT_NE(e.code, KEY_SCAN_BASE + 32);
    }
}

TEST_F(EventsTest, KeptReleaseJoinsInTimeOrderOnceThereIsRoom) {
    for (int i = 0; i < INPUT_QUEUE_SIZE; i++)
        input_push_event(i, 1, at_ms(10 * i));
    input_push_event(KEY_SCAN_BASE + 45, 0, at_ms(5));   // belongs between the first two
    InputEvent event;
    ASSERT_TRUE(input_next_event(&event));
    EXPECT_EQ(event.code, 0);
    ASSERT_TRUE(input_next_event(&event));
    EXPECT_EQ(event.code, KEY_SCAN_BASE + 45);
    ASSERT_TRUE(input_next_event(&event));
    EXPECT_EQ(event.code, 1);
    // Room again: a press is taken.
    input_push_event(999, 1, at_ms(5000));
    std::vector<InputEvent> rest = drain();
    ASSERT_FALSE(rest.empty());
    EXPECT_EQ(rest.back().code, 999);
}

int g_window_polls, g_device_reads;
void poll_window() { g_window_polls++; }
void read_devices() {
    g_device_reads++;
    input_push_event(77, 1, at_ms(1));
}

TEST_F(EventsTest, ReadsPollTheWindowFirstAndTheDevicesWhenEmpty) {
    g_window_polls = g_device_reads = 0;
    input_set_pollers(poll_window, read_devices);
    input_push_event(5, 1, at_ms(0));
    InputEvent event;
    ASSERT_TRUE(input_next_event(&event));
    EXPECT_EQ(event.code, 5);
    EXPECT_EQ(g_window_polls, 1);
    EXPECT_EQ(g_device_reads, 0);
    ASSERT_TRUE(input_next_event(&event));   // empty: the devices are read and give one
    EXPECT_EQ(event.code, 77);
    EXPECT_EQ(g_window_polls, 2);
    EXPECT_EQ(g_device_reads, 1);
}

// A stick moved through a script of positions and times: the arrows it presses and releases.
TEST(StickArrows, PressRepeatAndReleaseLikeAHeldKey) {
    struct Step {
        int x, y;
        double t;
        std::vector<StickChange> want;
    };
    const Step script[] = {
        {10000, 0, 0.00, {}},                              // inside the dead zone
        {0, 20000, 0.01, {{STICK_DOWN, 1}}},               // past half way: down
        {0, 14000, 0.20, {}},                              // between the limits: still held
        {0, 20000, 0.50, {}},                              // not yet the repeat delay
        {0, 20000, 0.51, {{STICK_DOWN, 1}}},               // first repeat
        {0, 20000, 0.55, {}},
        {0, 20000, 0.61, {{STICK_DOWN, 1}}},               // then every interval
        {0, 20000, 5.00, {{STICK_DOWN, 1}}},               // a long gap gives one repeat
        {0, 20000, 5.05, {}},
        {-30000, 20000, 5.06, {{STICK_DOWN, 0}, {STICK_LEFT, 1}}},   // the stronger axis
        {-30000, 20000, 5.10, {}},                         // a new arrow waits its own delay
        {-5000, 3000, 5.20, {{STICK_LEFT, 0}}},            // back inside: released
        {0, -14000, 5.30, {}},                             // between the limits from centre
        {0, -32768, 5.40, {{STICK_UP, 1}}},                // full up (the most negative value)
        {32767, 0, 5.45, {{STICK_UP, 0}, {STICK_RIGHT, 1}}},
    };
    StickArrows stick = {};
    for (const Step &step : script) {
        StickChange got[2];
        int n = stick_arrows_read(&stick, step.x, step.y, step.t, got);
        ASSERT_EQ(n, int(step.want.size())) << "at " << step.t;
        for (int i = 0; i < n; i++) {
            EXPECT_EQ(got[i].arrow, step.want[i].arrow) << "at " << step.t;
            EXPECT_EQ(got[i].pressed, step.want[i].pressed) << "at " << step.t;
        }
    }
}

}  // namespace
