// A field of robots over one lap of each shipped track: nobody is left far behind the
// winner by a pile-up at the gate, a crash or a rider stuck in careful or pushed riding.
#include <gtest/gtest.h>

#include <string>

#include "ai/autopilot.h"
#include "bike/bike.h"
#include "core/race_reset.h"
#include "core/race_test_support.h"
#include "core/step.h"
#include "race/timing.h"
#include "track/track.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ROBOT_FIELD_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ROBOT_FIELD_SANITIZED 1
#endif

namespace {

class RobotField : public RaceWorldTest {
protected:
    void TearDown() override {
        for (int slot = 0; slot < RIDER_SLOTS; slot++)
            bike_destroy(race.bike[slot]);
        race_clear();
        data_reset();
    }
};

// Novice robots, one lap of 8: each robot's lap against the winner's, the race stopped once
// 1.5 times the winner's lap has passed.
void ride_one_lap(const char *track) {
    SCOPED_TRACE(track);
    race_test_start();
    ASSERT_TRUE(race_select_track(track));
    int types[RIDER_SLOTS] = {};
    for (int i = 0; i < 8; i++)
        types[i] = START_ROBOT;
    ASSERT_TRUE(race_reset(types, 0, 0, 0, 1, 0));
    int winner = 0;
    for (int step = 0; step < 400 * 128 && !race.results_final; step++) {
        step_all();
        int since_drop = physics_step_count() - physics_race_start();
        if (winner == 0) {
            for (int slot = 0; slot < 8; slot++)
                if (race.bike[slot] && completed_laps(race.bike[slot]) >= 1)
                    winner = lap_steps(race.bike[slot], 1);
        } else if (since_drop > winner * 3 / 2) {
            break;
        }
    }
    ASSERT_GT(winner, 0) << "nobody finished the lap";
    for (int slot = 0; slot < 8; slot++) {
        const Bike *bike = race.bike[slot];
        ASSERT_NE(bike, nullptr);
        int lap = completed_laps(bike) >= 1 ? lap_steps(bike, 1) : 0;
        EXPECT_TRUE(lap > 0 && lap <= winner * 3 / 2)
            << "robot in slot " << slot << " rode the lap in " << lap / 128.0 << " s, the winner in "
            << winner / 128.0 << " s (0: not finished)";
    }
}

TEST_F(RobotField, EveryRobotFinishesTheFirstLapWithinHalfAsLongAgainAsTheWinner) {
#ifdef ROBOT_FIELD_SANITIZED
    // Under the sanitizers a lap costs several times as much: the shortest lap only.
    const char *const tracks[] = {"ironbowl"};
#else
    const char *const tracks[] = {"rabbithill", "ironbowl", "sandridge"};
#endif
    for (const char *track : tracks)
        ride_one_lap(track);
}

}  // namespace
