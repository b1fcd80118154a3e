// rutmoor-teach --game-race: the game's own "New Race", watched for crashes, pushed riding
// and the spells of careful riding that lose robots their time, each with its cause.

#include <cmath>
#include <cstdio>
#include <cstring>

#include "ai/autopilot.h"
#include "bike/bike.h"
#include "core/command_line.h"
#include "core/race_reset.h"
#include "core/startup.h"
#include "core/step.h"
#include "track/statues.h"
#include "track/track.h"
#include "teach.h"

namespace {

// A robot's careful riding (and the pushed riding it may lead to) from the step it began,
// with the cause seen at its start and what held it back while it lasted.
struct Spell {
    int from = -1;            // step careful riding began, -1 none under way
    const char *cause = "";
    const char *phase = "";
    Vec3 at;
    int entry = 0;
    float leaning = 0;        // s leaned past the careful lean limit (so slowed to a walk)
    float turning = 0;        // s with the target off the nose (turned to at a walk)
    float pushed = 0;         // s pushed
    float crashed = 0;        // s lying crashed (not pushed)
    float target_ft = 0;      // the target's distance when the spell began
    float target_deg = 0;     // and its angle off the nose (positive to the right)
    int bumps[4] = {};        // touches by another rider: ahead stopped, ahead moving, beside, behind
    int last_bump = -1000;    // step of the last touch seen
};

// Which way the nearest other rider within 8 ft stands from the slot's bike: 0 ahead and
// below 4 ft/s, 1 ahead and moving, 2 beside, 3 behind (within 50 degrees of the heading or
// of its back); -1 when nobody is that near.
int touch_kind(int slot) {
    const Bike *bike = race.bike[slot];
    Vec3 at = bike_position(bike);
    Mat3 rot = rot_from_ode(dBodyGetRotation(bike->body[BODY_FRAME]));
    Vec3 f = rot_apply(rot, vec3(0, 0, -1));
    int nearest = -1;
    float best = 64;
    for (int s = 0; s < RIDER_SLOTS; s++) {
        const Bike *o = race.bike[s];
        if (!o || s == slot)
            continue;
        Vec3 d = bike_position(o) - at;
        if (d.x * d.x + d.z * d.z < best) {
            best = d.x * d.x + d.z * d.z;
            nearest = s;
        }
    }
    if (nearest < 0)
        return -1;
    Vec3 d = bike_position(race.bike[nearest]) - at;
    float ahead = d.x * f.x + d.z * f.z, right = d.z * f.x - d.x * f.z;
    float deg = std::fabs(std::atan2(right, ahead)) * 57.29578f;
    if (deg > 130)
        return 3;
    if (deg > 50)
        return 2;
    return vec_length(bike_velocity(race.bike[nearest])) < 4 ? 0 : 1;
}

struct Events {
    std::vector<Spell> spell;
    std::vector<int> crash_step;   // last crash onset, -1 none
    std::vector<int> was_crashed;
    std::vector<int> entry, entry_step;   // next lap entry and the step it last changed
    std::vector<float> lost[6];    // careful and pushed seconds by cause, per slot
};

const char *const CAUSES[] = {"rider", "object", "crash", "off-line", "line", "stopped"};

int cause_index(const char *cause) {
    for (int i = 0; i < 6; i++)
        if (!strcmp(cause, CAUSES[i]))
            return i;
    return 5;
}

// Prints the slot's careful spell as it stands at step now (note follows the line's last
// field) and adds its time to its cause.
void spell_end(Events *ev, int slot, int now, const char *note) {
    const Spell &sp = ev->spell[size_t(slot)];
    float lasted = float(now - sp.from) / 128.0f;
    printf("careful slot %d at %.0f s (%s) from %.0f %.0f entry %d for %.1f s cause %s: "
           "leaning %.1f s turning %.1f s pushed %.1f s crashed %.1f s "
           "target %.0f ft %.0f deg touched ahead-stopped %d ahead-moving %d beside %d "
           "behind %d%s\n",
           slot, sp.from / 128.0, sp.phase, sp.at.x, sp.at.z, sp.entry, lasted, sp.cause,
           sp.leaning, sp.turning, sp.pushed, sp.crashed, sp.target_ft, sp.target_deg,
           sp.bumps[0], sp.bumps[1], sp.bumps[2], sp.bumps[3], note);
    ev->lost[cause_index(sp.cause)][size_t(slot)] += lasted;
}

// What stands in the way of the slot's rider right now: another rider it touched within
// 2 s or stands within 6 ft of, a track object with a shape within 8 ft, its own crash
// within 3 s, a line more than 12 ft to the side, or else the line itself (a turn or lean
// the bike could not make where the line asks for it).
const char *stall_cause(int slot, int now, int crash_step) {
    const Bike *bike = race.bike[slot];
    Vec3 at = bike_position(bike);
    if (bike->last_bump_step >= 0 && now - bike->last_bump_step < 2 * STEPS_PER_SECOND)
        return "rider";
    for (int s = 0; s < RIDER_SLOTS; s++) {
        const Bike *o = race.bike[s];
        if (!o || s == slot)
            continue;
        Vec3 d = bike_position(o) - at;
        if (d.x * d.x + d.z * d.z < 36)
            return "rider";
    }
    const Track *track = track_get();
    for (int i = 0; track && i < track->statues.count; i++) {
        const Statue *st = array_get<Statue>(&track->statues, i);
        if (!st->shape)
            continue;
        float dx = st->pos.x - at.x, dz = st->pos.z - at.z;
        if (dx * dx + dz * dz < 64)
            return "object";
    }
    if (crash_step >= 0 && now - crash_step < 3 * STEPS_PER_SECOND)
        return "crash";
    const Array *line = autopilot_line(slot);
    if (line && line->count > 0) {
        int u = int(autopilot_line_position(slot, bike));
        const LinePoint *q = array_get<LinePoint>(line, u < line->count ? u : line->count - 1);
        if (std::hypot(q->x - at.x, q->z - at.z) > 12)
            return "off-line";
        return "line";
    }
    return "stopped";
}

// Watches every robot for one step: prints crashes with their cause, and each spell of
// careful riding when it ends, with its cause, phase (start: within 15 s of the gate drop)
// and how it was spent; adds the spell's time to the slot's losses by cause.
void events_watch(Events *ev, long step) {
    int now = physics_step_count();
    float since_drop = float(now - physics_race_start()) / 128.0f;
    for (int slot = 0; slot < RIDER_SLOTS; slot++) {
        Bike *bike = race.bike[slot];
        if (!bike)
            continue;
        Pilot *p = autopilot_pilot(slot);
        Spell &sp = ev->spell[size_t(slot)];
        Vec3 at = bike_position(bike);
        int crashed = bike_crashed(bike);
        if (crashed && !ev->was_crashed[size_t(slot)]) {
            ev->crash_step[size_t(slot)] = now;
            const char *cause = stall_cause(slot, now, -1);
            if (!strcmp(cause, "line") || !strcmp(cause, "off-line") || !strcmp(cause, "stopped"))
                cause = "ground";
            printf("crash slot %d at %.0f s (%.0f s after the drop) at %.0f %.0f entry %d cause %s\n",
                   slot, step / 128.0, since_drop, at.x, at.z, bike->next_lap_entry, cause);
        }
        ev->was_crashed[size_t(slot)] = crashed;
        // A rider that counts no gate for a minute: where it is, the entry the bike waits
        // for (and its line gate) and the line gate its pilot chooses the next segment for.
        if (bike->next_lap_entry != ev->entry[size_t(slot)] || bike->finished) {
            ev->entry[size_t(slot)] = bike->next_lap_entry;
            ev->entry_step[size_t(slot)] = now;
        } else if ((now - ev->entry_step[size_t(slot)]) % (60 * STEPS_PER_SECOND) == 0 &&
                   now > ev->entry_step[size_t(slot)] && since_drop > 5) {
            int line_gate = 0;
            const Gate *gate = &track_get()->timing.gates[lap_entry_gate(bike->next_lap_entry,
                                                                          &line_gate)];
            printf("stranded slot %d at %.0f s at %.0f %.0f speed %.0f entry %d (checkpoint "
                   "%.0f %.0f radius %.0f%s, %.0f ft off) line gate %d pilot gate %d careful %d "
                   "pushed %d for %.0f s\n",
                   slot, step / 128.0, at.x, at.z, vec_length(bike_velocity(bike)),
                   bike->next_lap_entry, gate->pos.x, gate->pos.z, gate->radius,
                   line_gate ? "" : " no line gate", std::hypot(gate->pos.x - at.x, gate->pos.z - at.z),
                   line_gate_count(bike->next_lap_entry), p->next_gate, p->recover,
                   autopilot_pushed(slot), float(now - ev->entry_step[size_t(slot)]) / 128.0f);
        }
        int riding = since_drop > 5 && !bike->finished;
        if (sp.from < 0 && p->recover > 0 && riding && p->line.count > 0) {
            sp = Spell();
            sp.from = now;
            sp.cause = stall_cause(slot, now, ev->crash_step[size_t(slot)]);
            sp.phase = since_drop < 15 ? "start" : "lap";
            sp.at = at;
            sp.entry = bike->next_lap_entry;
            if (p->target < p->line.count) {
                // Seen along the frame's heading on the ground, however it leans.
                Mat3 rot = rot_from_ode(dBodyGetRotation(bike->body[BODY_FRAME]));
                Vec3 f = rot_apply(rot, vec3(0, 0, -1));
                Vec3 d = teach_point_of(array_get<LinePoint>(&p->line, p->target)) - at;
                float ahead = d.x * f.x + d.z * f.z, right = d.z * f.x - d.x * f.z;
                sp.target_ft = std::hypot(d.x, d.z);
                sp.target_deg = std::atan2(right, ahead) * 57.29578f;
            }
        }
        if (sp.from < 0)
            continue;
        if (p->recover > 0 && riding) {
            // A touch by another rider after half a second without one counts once.
            int bump = bike->last_bump_step;
            if (bump > sp.last_bump && bump >= sp.from - 1) {
                int kind = bump - sp.last_bump > 64 ? touch_kind(slot) : -1;
                if (kind >= 0)
                    sp.bumps[kind]++;
                sp.last_bump = bump;
            }
            float v = vec_length(bike_velocity(bike));
            float limit = v < 10 ? 1.0f / 6 : v < 20 ? ((v - 10) * 0.1f * 2 / 3 + 1.0f / 3) * 0.5f : 0.5f;
            if (autopilot_pushed(slot))
                sp.pushed += 1.0f / 128;
            else if (crashed)
                sp.crashed += 1.0f / 128;
            else if (std::fabs(bike_lean_angle(bike)) > limit)
                sp.leaning += 1.0f / 128;
            else if (p->target < p->line.count) {
                Mat3 rot = rot_from_ode(dBodyGetRotation(bike->body[BODY_FRAME]));
                Vec3 local = rot_apply(rot_transpose(rot),
                                       teach_point_of(array_get<LinePoint>(&p->line, p->target)) - at);
                if (-local.z < 4 * std::fabs(local.x))
                    sp.turning += 1.0f / 128;
            }
            continue;
        }
        spell_end(ev, slot, now, "");
        sp.from = -1;
    }
}

}  // namespace

// A "New Race" exactly as the game runs it (the configuration of the home directory, the
// reset sequence and the step driver), watched for crashes and pushed riding; the lines are
// the skill's file as the game reads it.
// seed stands for the steps a race before this one ran: the reset shuffles the roster and
// draws the start from the step count, so each seed lines up another field.
int teach_game_race(char *program, float max_seconds, int trace_slot, int trace, int events,
              int seed) {
    char *args[] = {program, nullptr};
    int status = startup_before_window(1, args);
    if (status != COMMAND_LINE_GO_ON)
        return status == 0 ? 0 : 3;
    if (!physics_init())
        return 3;
    race_modes_init();
    physics_set_step_count(seed);
    if (!race_new()) {
        fputs("rutmoor-teach: the track could not be loaded\n", stderr);
        return 3;
    }
    for (int slot = 0; slot < RIDER_SLOTS; slot++)
        if (race.bike[slot] && race.controller[slot] == CONTROL_LOCAL) {
            race.controller[slot] = CONTROL_ROBOT;
            race_ai()->robot_reset(slot, race.personality[slot]);
        }
    std::vector<RiderStats> stats(RIDER_SLOTS);
    std::vector<int> after_finish(RIDER_SLOTS, 0);
    Events ev;
    ev.spell.resize(RIDER_SLOTS);
    ev.crash_step.assign(RIDER_SLOTS, -1);
    ev.was_crashed.assign(RIDER_SLOTS, 0);
    ev.entry.assign(RIDER_SLOTS, 0);
    ev.entry_step.assign(RIDER_SLOTS, 0);
    for (auto &l : ev.lost)
        l.assign(RIDER_SLOTS, 0);
    long limit = long(max_seconds * 128);
    long steps = 0;
    for (; !race.results_final && steps < limit; steps++) {
        step_all();
        if (events)
            events_watch(&ev, steps);
        for (int slot = 0; slot < RIDER_SLOTS; slot++) {
            if (!race.bike[slot])
                continue;
            RiderStats &st = stats[size_t(slot)];
            int crashed = bike_crashed(race.bike[slot]);
            // A crash once the rider is in (into the finishers stopped past the line) ends
            // no lap: it is counted apart.
            int *count = race.bike[slot]->finished ? &after_finish[size_t(slot)] : &st.crashes;
            *count += crashed && !st.was_crashed;
            st.was_crashed = crashed;
            // Spells of pushed riding over 5 s: where they began and ended, and the target.
            Pilot *p = autopilot_pilot(slot);
            Vec3 at = bike_position(race.bike[slot]);
            if (p->pushed_run > 0 && st.spell == 0)
                st.spell_from = at;
            if (p->pushed_run == 0 && st.spell > 5)
                printf("pushed slot %d for %.1f s from %.0f %.0f to %.0f %.0f (target %.0f %.0f) "
                       "crashed %d at %.1f s\n",
                       slot, st.spell, st.spell_from.x, st.spell_from.z, at.x, at.z,
                       st.spell_target.x, st.spell_target.z, crashed, steps / 128.0);
            if (p->pushed_run > 0 && p->target < p->line.count)
                st.spell_target = teach_point_of(array_get<LinePoint>(&p->line, p->target));
            st.spell = p->pushed_run;
            if (slot == trace_slot && trace > 0 && steps % trace == 0)
                teach_trace_rider(slot, steps);
        }
    }
    RaceSetup setup = {};
    std::vector<RiderStats> shown;
    for (int slot = 0; slot < RIDER_SLOTS; slot++) {
        Bike *bike = race.bike[slot];
        if (!bike)
            continue;
        RiderStats st = stats[size_t(slot)];
        teach_rider_result(slot, &st);
        setup.personality[shown.size()] = autopilot_pilot(slot)->personality;
        shown.push_back(st);
    }
    teach_print_stats("game", shown, setup);
    for (int slot = 0, shown_index = 0; slot < RIDER_SLOTS; slot++) {
        if (!race.bike[slot])
            continue;
        if (after_finish[size_t(slot)] > 0)
            printf("finished slot %2d crashes %d after it was in\n", shown_index,
                   after_finish[size_t(slot)]);
        shown_index++;
    }
    if (events) {
        // Seconds of careful and pushed riding per cause, spells still under way included.
        int now = physics_step_count();
        for (int slot = 0; slot < RIDER_SLOTS; slot++) {
            const Spell &sp = ev.spell[size_t(slot)];
            if (sp.from < 0)
                continue;
            spell_end(&ev, slot, now, " (under way)");
        }
        int shown_index = 0;
        for (int slot = 0; slot < RIDER_SLOTS; slot++) {
            if (!race.bike[slot])
                continue;
            printf("lost slot %2d", shown_index++);
            for (int c = 0; c < 6; c++)
                printf(" %s %.1f", CAUSES[c], ev.lost[c][size_t(slot)]);
            printf("\n");
        }
    }
    printf("race %s after %.1f s\n", race.results_final ? "over" : "stopped", steps / 128.0);
    return race.results_final ? 0 : 1;
}
