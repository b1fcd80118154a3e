// What the HUD shows, computed from riders' crossing lists: the needle, the pit board, the
// lapping strip, the start title, the results table and the status lines.
#include "race/race_test_support.h"
#include "ui/console_line.h"
#include "ui/hud.h"

#include <cmath>
#include <cstring>

namespace {

struct HudTest : RaceFixture {
    HudInputs in = {};
    HudFrame frame;
    void SetUp() override {
        RaceFixture::SetUp();
        render_stats = RenderStats{};   // the console's "renderstats" may have left it on
    }
    void compute() { hud_compute(&in, &frame); }
};

TEST_F(HudTest, NeedleSweepsTheDialAndGearPicksItsCell) {
    Bike *bike = rider(0, {});
    race.viewed = 0;
    struct Case { float rpm; float degrees; } cases[] = {{0, -135}, {8000, 0}, {16000, 135}, {4000, -67.5f}};
    for (const Case &c : cases) {
        bike->engine_speed = c.rpm / (30.0f / 3.14159265f);
        compute();
        EXPECT_NEAR(frame.needle_degrees, c.degrees, 0.05f) << c.rpm;
    }
    for (int gear = 0; gear < 6; gear++) {
        bike->gear = gear;
        compute();
        EXPECT_EQ(frame.gear_column, gear % 3);
        EXPECT_EQ(frame.gear_row, gear / 3);
    }
}

TEST_F(HudTest, PitBoardGapAndLapLines) {
    // Laps of 4 entries; slot 1 leads by 64 steps at entry 5.
    rider(0, {100, 200, 300, 400, 500, 600}, 0, "5");
    rider(1, {90, 180, 280, 380, 480, 536}, 0, "7");
    standings_build();
    race.viewed = 0;
    compute();
    EXPECT_STREQ(frame.plate, "5");
    EXPECT_STREQ(frame.lap_line, "L2 P2");
    EXPECT_STREQ(frame.gap_line, "-0.5 ");
    EXPECT_STREQ(frame.last_line, "") << "one completed lap shows no Last";
    EXPECT_STREQ(frame.best_line, "") << "nor a Best";
    race.viewed = 1;
    compute();
    EXPECT_STREQ(frame.lap_line, "L2 P1");
    EXPECT_STREQ(frame.gap_line, "+0.5 ") << "the leader's gap is to the second, positive";
}

TEST_F(HudTest, LappingStripNeedsANormalLapAndAnEntryToCompare) {
    // The leader is a lap ahead and came through the viewed rider's point 1 s after it.
    Bike *viewed = rider(0, {100, 200, 300, 400, 500}, 0, "5");
    float behind = 0;
    EXPECT_TRUE(hud_lapping(9, 5, 4, 4, viewed, 628, &behind));
    EXPECT_NEAR(behind, 1.0f, 1e-6);
    struct Case { int p, v, a, b, step; } refused[] = {
        {9, 5, 4, 0, 628},    // no normal lap: B = 0 would divide by zero
        {9, 3, 4, 4, 628},    // the viewed rider has not finished the first lap
        {5, 5, 4, 4, 628},    // not ahead
        {9, 5, 4, 4, 500},    // came through before c
        {9, 5, 4, 4, 1000},   // more than 3 s after c
        {3, 1, 0, 8, 628},    // E before the first entry
    };
    for (const Case &c : refused)
        EXPECT_FALSE(hud_lapping(c.p, c.v, c.a, c.b, viewed, c.step, &behind)) << c.p << " " << c.b;
}

TEST_F(HudTest, ResultsWaitForTheLeaderAndFinalShowsEveryone) {
    rider(0, {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200}, 1, "5");
    rider(1, {110, 210, 310, 410, 510, 610, 710, 810, 910, 1010, 1110, 1250}, 0, "7");
    rider(2, {120, 220, 320, 420, 520}, 0, "9");
    standings_build();
    race.viewed = 1;
    race.bike[0]->finished = 0;
    race.bike[1]->finished = 1;
    compute();
    EXPECT_FALSE(frame.results_shown) << "the leader is still racing";
    race.bike[0]->finished = 1;
    compute();
    ASSERT_TRUE(frame.results_shown);
    ASSERT_EQ(frame.result_count, 2);
    EXPECT_STREQ(frame.results[1].gap, "  0.391");
    EXPECT_TRUE(frame.results[1].viewed);
    race.results_final = 1;
    race.final_count = race.standings_count;
    memcpy(race.final_order, race.standings, sizeof race.standings);
    race.final_penalty[2] = 256;
    compute();
    EXPECT_EQ(frame.result_count, 3);
    EXPECT_STREQ(frame.total_time, "Total Race Time: 0:09.375");
    ASSERT_EQ(frame.penalty_count, 1);
    EXPECT_STREQ(frame.penalty[0], "  9 penalized 2.00 seconds for cutting track");
    // Penalties that took laps away say how many, the final entry standing that far back.
    struct Case { int slot, laps; const char *line; } cases[] = {
        {2, 1, "  9 penalized 1 lap 2.00 seconds for cutting track"},
        {2, 2, "  9 penalized 2 laps 2.00 seconds for cutting track"},
    };
    for (const Case &c : cases) {
        for (int i = 0; i < race.final_count; i++)
            if (race.final_order[i].slot == c.slot)
                race.final_order[i].progress = rider_progress(race.bike[c.slot]) - c.laps * lap_entries();
        compute();
        ASSERT_EQ(frame.penalty_count, 1);
        EXPECT_STREQ(frame.penalty[0], c.line);
    }
}

TEST_F(HudTest, PingLineOnlyWithASlotOnAServer) {
    in.draw_ping = 1;
    physics_set_step_count(1000);
    in.ping_steps = 16;
    in.server_step = 1064;
    compute();
    EXPECT_EQ(frame.status_count, 0) << "not connected";
    in.ping_known = 1;
    compute();
    ASSERT_EQ(frame.status_count, 1);
    EXPECT_STREQ(frame.status[0], "Ping - 125ms (500ms offset)");
    in.draw_ping = 0;
    compute();
    EXPECT_EQ(frame.status_count, 0);
}

TEST_F(HudTest, FpsBeforeAnyFrameReadsZeroAndTitleFades) {
    in.draw_fps = 1;
    in.longest_frame = 0;
    in.track_title = "Rabbit Hill";
    compute();
    ASSERT_EQ(frame.status_count, 1);
    EXPECT_STREQ(frame.status[0], "FPS - 0");
    in.longest_frame = 0.02;
    compute();
    EXPECT_STREQ(frame.status[0], "FPS - 50");

    race_set_length(0, 5);
    struct Case { int step; int shown; float alpha; } cases[] = {{0, 1, 1}, {256, 1, 1}, {320, 1, 0.5f}, {384, 0, 0}};
    for (const Case &c : cases) {
        physics_set_step_count(c.step);
        compute();
        EXPECT_EQ(frame.title_shown, c.shown) << c.step;
        EXPECT_NEAR(frame.title_alpha, c.alpha, 1e-6) << c.step;
    }
    EXPECT_STREQ(frame.title, "Rabbit Hill");
    EXPECT_STREQ(frame.title_length, "5 laps");
    race_set_length(10 * 60 * 128, 2);
    compute();
    EXPECT_STREQ(frame.title_length, "10 minutes + 2 laps");
    // An entered series event shows only its own title.
    in.series_title = "Round 3: Mud Bowl";
    compute();
    EXPECT_STREQ(frame.title, "Round 3: Mud Bowl");
    EXPECT_STREQ(frame.title_length, "");
}

TEST_F(HudTest, RenderStatisticsKeepTheirMaxima) {
    render_stats.on = 1;
    memset(render_stats.maximum, 0, sizeof render_stats.maximum);
    render_stats.current[STAT_GROUND] = 900;
    compute();
    render_stats.current[STAT_GROUND] = 400;
    compute();
    ASSERT_EQ(frame.status_count, 6);
    EXPECT_STREQ(frame.status[0], "Ground polygons - 400 max=900");
    render_stats.on = 0;
}

}  // namespace
