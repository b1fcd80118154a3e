#include "core/frame.h"

#include <gtest/gtest.h>

#include "bike/bike.h"

TEST(FrameGrant, LengthsUnderEachRule) {
    struct Case {
        float cap;
        int warp, connected;
        double elapsed;
        double length, sleep;
    } cases[] = {
        {0, 0, 0, 0.3, 0.125, 0},                              // a slow frame stretches game time
        {0, 0, 0, 0.02, 0.02, 0},
        {0, 0, 0, 0.002, 0, STEP_SECONDS - 0.002},             // waits for a whole step
        {30, 0, 0, 0.01, 1.0 / 30, 1.0 / 30 - 0.01},           // exactly 1/cap, after sleeping
        {30, 0, 0, 0.05, 1.0 / 30, 0},                         // a late frame still grants 1/cap
        {0, 1, 0, 0.001, 100 * STEP_SECONDS, 0},               // warp: 100 steps a frame
        {30, 1, 1, 0.05, 0.05, 0},                             // connected: no cap, no warp
    };
    for (const Case &c : cases) {
        FrameRules rules = {c.cap, c.warp, c.connected};
        double sleep;
        EXPECT_DOUBLE_EQ(frame_grant(&rules, c.elapsed, &sleep), c.length) << c.elapsed;
        EXPECT_NEAR(sleep, c.sleep, 1e-12) << c.elapsed;
    }
}

TEST(FrameGrant, HistogramBinsDoubleFromOneStep) {
    EXPECT_EQ(frame_bin(0.0), 0);
    EXPECT_EQ(frame_bin(STEP_SECONDS * 0.99), 0);
    EXPECT_EQ(frame_bin(STEP_SECONDS), 1);
    EXPECT_EQ(frame_bin(STEP_SECONDS * 3), 2);
    EXPECT_EQ(frame_bin(STEP_SECONDS * 63), 6);
    EXPECT_EQ(frame_bin(STEP_SECONDS * 64), 7);
    EXPECT_EQ(frame_bin(10.0), 7);
}

// Steps a frame runs and the real moment each stands for.
TEST(FrameSteps, AFrameRunsTheStepsItsLengthGrantsCarryingTheRest) {
    FrameClock clock;
    frame_clock_start(&clock, 100.0);
    int counts[3];
    double lengths[3] = {0.3 > 0.125 ? 0.125 : 0.3, 1.0 / 30, 1.0 / 30};
    double deadlines[16];
    for (int f = 0; f < 3; f++) {
        frame_advance_fixed(&clock, lengths[f], 100.0 + f);
        counts[f] = 0;
        double d;
        while (frame_next_step(&clock, &d)) {
            if (f == 0)
                deadlines[counts[f] % 16] = d;
            counts[f]++;
        }
    }
    EXPECT_EQ(counts[0], 16);   // 0.125 s: 16 steps, the last standing for the frame's moment
    EXPECT_DOUBLE_EQ(deadlines[15], 0.0);
    EXPECT_DOUBLE_EQ(deadlines[0], -15 * STEP_SECONDS);
    EXPECT_EQ(counts[1] + counts[2], 8);   // 2/30 s: 8.53 steps, the part step carried over
    EXPECT_FALSE(frame_step_due(&clock));
    EXPECT_EQ(clock.shortest, 1.0 / 30);
    EXPECT_EQ(clock.longest, 0.125);
    EXPECT_DOUBLE_EQ(clock.game, 0.125 + 2.0 / 30);
}
