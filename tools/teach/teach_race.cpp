// rutmoor-teach's own races: a field placed on the start grid rides from the gate drop
// through the game's step driver, and what each rider did is counted and printed.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ai/autopilot.h"
#include "bike/bike.h"
#include "bike/rider.h"
#include "common/mt19937.h"
#include "core/step.h"
#include "track/track.h"
#include "teach.h"

namespace {

// Maps four short model names to the same name with "(2008)" appended; any other name comes back
// as the very pointer passed in.
const char *model_alias(const char *name) {
    static const char *const aliases[][2] = {{"crf250", "crf250(2008)"},
                                             {"kx250f", "kx250f(2008)"},
                                             {"rmz250", "rmz250(2008)"},
                                             {"yz250f", "yz250f(2008)"}};
    for (const auto &a : aliases)
        if (!strcmp(name, a[0]))
            return a[1];
    return name;
}

// Start grid: slot i takes start place (i mod places), row (i / places) behind it.
void place(Bike *bike, const Timing *timing, const Terrain *terrain, int slot) {
    // With no start places in the timing, every slot counts as place 0 at the origin, facing
    // heading 0.
    int places = timing->start_count > 0 ? timing->start_count : 1;
    // Example: with 40 places, slot 45 stands at place 5 in row 1. The slot passed in is already
    // offset by the setup's first_place.
    int gate = slot % places, row = slot / places;
    float a = timing->start_count > 0 ? timing->start_heading[gate] : 0;
    Vec3 at = timing->start_count > 0 ? timing->start_pos[gate] : vec3(0, 0, 0);
    // Each row is 10 ft further along (sin a, cos a), and row 0 still sits 0.625 ft off the start
    // position itself.
    float x = at.x + std::sin(a) * (float(row) + 0.0625f) * 10;
    float z = at.z + std::cos(a) * (float(row) + 0.0625f) * 10;
    // The frame centre is moved to the vertical axis before the turn, so the bike pivots about its
    // own centre rather than swinging round the world origin.
    Vec3 rest = bike->model.frame_centre;
    bike_translate(bike, -rest.x, 0, -rest.z);
    bike_turn(bike, vec3(0, 1, 0), a);
    bike_translate(bike, x, 0, z);
    bike_set_down(bike, terrain);
    bike_stop(bike);
}

// The force the ground pushes a wheel with, 0 off the ground.
float wheel_load(const Bike *bike, int w) {
    // A wheel with depth at or below 0 is off the ground; otherwise the load is the length of the
    // joint feedback force f1.
    if (bike->wheel[w].depth <= 0)
        return 0;
    const dReal *f = bike->wheel[w].feedback.f1;
    return float(std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]));
}

}  // namespace

Vec3 teach_point_of(const LinePoint *p) { return vec3(p->x, p->y, p->z); }

void teach_trace_rider(int i, long step) {
    Bike *bike = race.bike[i];
    int crashed = bike_crashed(bike);
    Pilot *p = autopilot_pilot(i);
    Vec3 pos = bike_position(bike);
    float u = autopilot_line_position(i, bike);
    // The line point at the whole part of the line position u, clamped to the last point; null on
    // an empty line, which prints a wanted speed of 0.
    const LinePoint *q = p->line.count
        ? array_get<LinePoint>(&p->line, int(u) < p->line.count ? int(u) : p->line.count - 1)
        : nullptr;
    printf("t %.2f pos %.1f %.1f %.1f v %.1f want %.1f lean %.2f crash %d u %.2f/%d "
           "rec %d entry %d thr %.2f steer %.2f brk %.2f gear %d clutch %.2f rpm %.0f dab %.2f "
           "target %d at %.1f ft progress %.1f s pushed %.1f head %.2f slip %.2f yaw %.2f "
           "fslide %.1f load %.0f %.0f\n",
           step / 128.0, pos.x, pos.y, pos.z, vec_length(bike_velocity(bike)),
           q ? q->speed : 0.0f, bike_lean_angle(bike), crashed, u, p->line.count,
           p->recover, bike->next_lap_entry, bike->throttle, bike->steer,
           bike->front_brake, bike->gear, bike->clutch, bike_rpm(bike), bike->dab, p->target,
           p->target < p->line.count
               ? vec_length(teach_point_of(array_get<LinePoint>(&p->line, p->target)) - pos)
               : -1.0f,
           p->progress_step / 128.0, p->pushed_seconds,
           float(dJointGetHingeAngle(bike->joint[JOINT_STEERING_HEAD])), front_slip_heading(bike),
           float(dBodyGetAngularVel(bike->body[BODY_FRAME])[1]),
           vec_length(bike->wheel[0].slip_velocity), wheel_load(bike, 0), wheel_load(bike, 1));
}


void teach_race_ride(const Options &opt, const RaceSetup &setup, std::vector<RiderStats> *stats,
               unsigned seed) {
    Track *track = track_get();
    // The generator is seeded before the start time is drawn: 13 s plus twice the mt_unit draw, in
    // steps.
    mt_seed(seed);
    physics_set_step_count(0);
    int start = int((13 + 2 * mt_unit()) * double(STEPS_PER_SECOND));
    physics_set_race_start(start);
    race_clear();
    race.laps = opt.laps;
    race.total_laps = opt.laps;
    // Rounds up: 3 laps give halfway lap 2, 4 laps also give 2.
    race.halfway_lap = (opt.laps + 1) / 2;
    race.skill = opt.skill;
    for (int i = 0; i < setup.riders; i++) {
        // Taking the robot index modulo ROBOT_COUNT lets any setup value pick a robot.
        const Robot *robot = robot_at(setup.robot[i] % ROBOT_COUNT);
        Bike *bike = bike_create(model_alias(robot->model), i, robot->number, nullptr, nullptr,
                                 nullptr, nullptr);
        place(bike, &track->timing, &track->terrain, i + setup.first_place);
        race.bike[i] = bike;
        race.controller[i] = CONTROL_ROBOT;
        race.start_type[i] = START_ROBOT_NUMBER + atoi(robot->number);
        autopilot_reset(i, setup.personality[i]);
    }
    // Only slot 0 gets the guide, after its autopilot reset.
    if (setup.guide)
        autopilot_set_guide(0, setup.guide->data(), int(setup.guide->size()));
    race_bookkeeping();
    // Every race starts from zeroed figures.
    stats->assign(setup.riders, RiderStats{});
    float lap_guess = 120;
    // The limit counts from step 0, so it includes the wait for the start: 120 s per lap plus 120
    // s, e.g. start plus 480 s of steps for 3 laps.
    int limit = start + int((lap_guess * float(opt.laps) + 120) * float(STEPS_PER_SECOND));
    // The game's own step: ground, object and bike-to-bike contacts, roost, ruts, the auto
    // pilots and gate progress, so what is learned is what a race rides.
    for (int step = 0; step < limit; step++) {
        int all_done = 1;
        step_all();
        for (int i = 0; i < setup.riders; i++) {
            Bike *bike = race.bike[i];
            RiderStats &st = (*stats)[i];
            int crashed = bike_crashed(bike);
            // Crash and pushed event lines print only when trace is negative; the default of 0
            // prints neither.
            if (crashed && !st.was_crashed && opt.trace < 0) {
                Vec3 at = bike_position(bike);
                printf("crash slot %d at %.0f %.0f entry %d t %.1f\n", i, at.x, at.z,
                       bike->next_lap_entry, step / 128.0);
            }
            // Counts only the step a crash begins, so a crash lasting many steps counts once.
            st.crashes += crashed && !st.was_crashed;
            st.was_crashed = crashed;
            float pushed = autopilot_pilot(i)->pushed_seconds;
            // Here st.pushed is only the level last reported; it moves in 0.5 s jumps and is
            // overwritten with the pilot's total by teach_rider_result.
            if (opt.trace < 0 && pushed > st.pushed + 0.5f) {
                Vec3 at = bike_position(bike);
                printf("pushed slot %d at %.0f %.0f entry %d t %.1f crashed %d\n", i, at.x, at.z,
                       bike->next_lap_entry, step / 128.0, crashed);
                st.pushed = pushed;
            }
            all_done &= bike->finished;
            if (i == opt.trace_slot && opt.trace > 0 && step % opt.trace == 0)
                teach_trace_rider(i, step);
        }
        if (all_done)
            break;
        // A start-rows ride ends once slot 0 has passed more line gates than stop_gates, whatever
        // the other slots are doing.
        if (setup.stop_gates > 0 && line_gate_count(race.bike[0]->next_lap_entry) > setup.stop_gates)
            break;
    }
    for (int i = 0; i < setup.riders; i++) {
        Bike *bike = race.bike[i];
        RiderStats &st = (*stats)[i];
        // Results are read while the bike still exists, since teach_rider_result reads
        // race.bike[slot].
        teach_rider_result(i, &st);
        bike_destroy(bike);
        race.bike[i] = nullptr;
    }
}

void teach_rider_result(int slot, RiderStats *st) {
    const Bike *bike = race.bike[slot];
    const Pilot *p = autopilot_pilot(slot);
    st->laps = completed_laps(bike);
    st->finished = bike->finished;
    st->pushed = p->pushed_seconds;
    st->pushed_longest = p->pushed_longest;
    // Laps are numbered from 1; best_lap keeps the shortest positive lap and stays 0 when no lap
    // has a positive time.
    for (int n = 1; n <= st->laps; n++)
        st->lap_steps.push_back(lap_steps(bike, n));
    st->best_lap = 0;
    for (int v : st->lap_steps)
        if (v > 0 && (st->best_lap == 0 || v < st->best_lap))
            st->best_lap = v;
}

void teach_print_stats(const char *what, const std::vector<RiderStats> &stats, const RaceSetup &setup) {
    for (size_t i = 0; i < stats.size(); i++) {
        const RiderStats &s = stats[i];
        // Step counts are printed as seconds by dividing by 128.
        printf("%s slot %2zu %-7s laps %d finished %d crashes %d pushed %.1f longest %.1f "
               "best %.2f laps:",
               what, i, personality_get(setup.personality[i])->name, s.laps, s.finished,
               s.crashes, s.pushed, s.pushed_longest, s.best_lap / 128.0);
        for (int v : s.lap_steps)
            printf(" %.2f", v / 128.0);
        printf("\n");
    }
    // Flushed so each race's lines appear before the next race runs.
    fflush(stdout);
}
