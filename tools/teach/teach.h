// The line-teaching tool's shared pieces: its options, what one rider did in a race, and
// the races it rides (its own, from the gate drop, and the game's "New Race" as the game
// runs it).
#pragma once

#include <vector>

#include "ai/lines.h"
#include "common/vec.h"
#include "race/timing.h"

struct Options {
    const char *track = nullptr;
    int record = 0;
    int learn = 0;            // learn races
    int race = 0;
    int skill = 0;            // lines file
    int laps = 3;
    int robots = 20;
    unsigned seed = 1;
    int testers = 1;          // testers among the learning robots
    int place_first = 0, place_last = 1000, place_step = 4;   // recorder start places
    int start_lines = 0;      // rows recorded from every start place, 0 none
    int start_spread = 0;     // 1: every start place keeps its side through those rows
    int trace_slot = 0;
    int trace = 0;            // steps between trace lines of slot 0, 0 none
    std::vector<float> scales{0.8f, 0.9f, 1.0f};
};

struct RiderStats {
    int crashes;
    int was_crashed;
    int laps;
    int best_lap;             // steps
    std::vector<int> lap_steps;
    float pushed;
    float pushed_longest;
    int finished;
    float spell;              // the pushed spell under way, s
    Vec3 spell_from, spell_target;
};

struct RaceSetup {
    int riders;
    int personality[RIDER_SLOTS];
    int robot[RIDER_SLOTS];
    const std::vector<LinePoint> *guide;   // the recorder rides this in slot 0
    int first_place;                       // start place of slot 0
    int stop_gates;                        // the ride ends once slot 0 has crossed more
                                           // line gates than this; 0 rides the race out
};

// One race from the gate drop until every rider finished (or the time ran out); each rider's
// figures land in stats.
void teach_race_ride(const Options &opt, const RaceSetup &setup, std::vector<RiderStats> *stats,
                     unsigned seed);
// The laps, finish and pushed time the slot's bike and pilot ended the race with, added to
// the crash counts st already holds.
void teach_rider_result(int slot, RiderStats *st);
void teach_print_stats(const char *what, const std::vector<RiderStats> &stats,
                       const RaceSetup &setup);
// One line of the slot's state for following it through a race.
void teach_trace_rider(int slot, long step);
Vec3 teach_point_of(const LinePoint *p);

// A "New Race" exactly as the game runs it, watched; 0 when the race was over in time.
int teach_game_race(char *program, float max_seconds, int trace_slot, int trace, int events,
                    int seed);
