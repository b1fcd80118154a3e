// The standings screen's table: meetings group non-scoring events with the scoring one after
// them, every cell form, and rows by total then by the latest result.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "race/series.h"
#include "ui/standings_table.h"

namespace {

// Two robots (numbers 21, 22) and the player; events: a heat (no points), a final, a final.
struct TableTest : ::testing::Test {
    int robots[2] = {21, 22};
    SeriesEvent events[4] = {};
    // Row e holds event e's 0-based places for robot 21, robot 22 and the player.
    int positions[3][3] = {{2, 0, 1}, {1, 0, 2}, {0, 1, 2}};   // per event, per participant
    Series series = {};
    StandingsTable table;

    void SetUp() override {
        series.title = "Winter Cup";
        series.robots = 2;
        series.robot = robots;
        series.event_count = 3;
        series.events = events;
        const char *titles[3] = {"Heat", "Final 1", "Final 2"};
        for (int e = 0; e < 3; e++) {
            events[e].title = titles[e];
            // The heat scores nothing, so it joins Final 1 in one meeting; Final 2 is the second.
            events[e].points[0] = e == 0 ? 0 : 25;
            events[e].points[1] = e == 0 ? 0 : 20;
            events[e].points[2] = e == 0 ? 0 : 16;
            events[e].position = positions[e];
        }
    }
    const StandingsRow &row(int place) { return table.row[table.order[place]]; }
};

TEST_F(TableTest, CellsByHowMuchOfAMeetingHasRun) {
    // The player places 3rd, 3rd and 3rd. After the heat alone, the first cell shows only "3-".
    // After Final 1 it shows that event's 16 points, and Final 2 gets its own cell.
    struct Case { int completed; const char *heading; const char *player_cells[2]; } cases[] = {
        {0, "Next Event: Heat", {"", ""}},
        {1, "Next Event: Final 1", {"- (2-)", ""}},
        {2, "Next Event: Final 2", {"16 (2-3)", ""}},
        {3, "Winter Cup Final Standings", {"16 (2-3)", "16 (3)"}},
    };
    for (const Case &c : cases) {
        series.completed = c.completed;
        standings_table_build(&series, "42", &table);
        EXPECT_STREQ(table.heading, c.heading);
        ASSERT_EQ(table.meetings, 2);
        // Rows are stored by participant, so index 2 is the player whatever the order.
        const StandingsRow &player = table.row[2];
        EXPECT_TRUE(player.player);
        EXPECT_STREQ(player.number, "42");
        for (int m = 0; m < 2; m++)
            EXPECT_STREQ(player.cell[m], c.player_cells[m]) << c.completed << " meeting " << m;
    }
}

TEST_F(TableTest, RowsByTotalThenLatestPosition) {
    series.completed = 3;
    standings_table_build(&series, "42", &table);
    // Robot 22: 25 + 20 = 45; robot 21: 20 + 25 = 45, won the latest; player 32.
    EXPECT_STREQ(row(0).number, "21");
    EXPECT_EQ(row(0).total, 45);
    EXPECT_STREQ(row(1).number, "22");
    EXPECT_STREQ(row(2).number, "42");
    // 16 + 16 from two third places.
    EXPECT_EQ(row(2).total, 32);
}

TEST_F(TableTest, ManyMeetingsAndNoEvents) {
    // One more event than event_count, so nothing past the count is read.
    std::vector<SeriesEvent> many(21);
    std::vector<int> pos(3, 0);
    for (SeriesEvent &e : many) {
        e.title = "Round";
        e.points[0] = 10;
        e.position = pos.data();
    }
    series.events = many.data();
    series.event_count = 20;
    series.completed = 20;
    standings_table_build(&series, "42", &table);
    // Every event scores, so each one is a meeting of its own.
    EXPECT_EQ(table.meetings, 20);
    EXPECT_EQ(row(0).total, 200);
    // With no events there are no meetings and the heading shows final standings, yet every
    // participant still gets a row.
    series.event_count = 0;
    series.completed = 0;
    standings_table_build(&series, "42", &table);
    EXPECT_EQ(table.meetings, 0);
    EXPECT_EQ(table.rows, 3);
    EXPECT_STREQ(table.heading, "Winter Cup Final Standings");
}

}  // namespace
