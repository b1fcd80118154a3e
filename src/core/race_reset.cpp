// The reset sequence and the race modes that call it.
#include "core/race_reset.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "ai/autopilot.h"
#include "ai/lines.h"
#include "ai/progress.h"
#include "ai/race_hooks.h"
#include "bike/bike.h"
#include "bike/particles.h"
#include "bike/rider.h"
#include "common/console.h"
#include "common/mt19937.h"
#include "core/startup.h"
#include "core/step.h"
#include "net/net.h"
#include "platform/log.h"
#include "race/demo.h"
#include "race/series.h"
#include "race/timing.h"
#include "settings/settings.h"
#include "settings/setup.h"
#include "track/track.h"

namespace {

// Shared state of the reset and the modes. The race_set_* functions fill its hooks, and race_reset
// reads them and keeps the roster and start types up to date.
struct ResetState {
    RaceAi ai;
    void (*progress_screen)(const char *text);
    unsigned long (*texture_bytes)();
    void (*track_changing)();      // before a track loads: a new texture generation
    void (*track_changed)();       // after it loaded: what it no longer uses is freed
    const char *playback_name;     // null: "@demos/default.qzdemo"
    // Set by race_request_reload and cleared in race_reset just before the track unloads, so it
    // forces exactly one reload.
    int reload;
    int roster[ROSTER_SIZE];       // shuffled robot indices
    int start_types[RIDER_SLOTS];  // of the current race
    int lines_skill;               // skill whose lines are loaded, -1 none
    void (*bike_created)(int slot, Bike *bike, const char *bike_texture);   // engine sound
    const RiderInfo *(*network_rider)(int slot);   // the look of a server's rider
    // These three are set only by race_network around its single race_reset call. network goes
    // back to 0 afterwards, whether the reset succeeded or not.
    int network;                   // the reset under way is a server's race
    int watching;                  // ... which this client only watches (the warm-up)
    int gate_drop;                 // ... whose gate drops at this step
};
// Positional initialiser: bike_created is null, network_rider defaults to net_rider, and network,
// watching and gate_drop start at zero. lines_skill starts at -1, so race_lines_save does nothing
// before the first lines load.
ResetState g_reset = {{}, nullptr, nullptr, nullptr, nullptr, nullptr, 0, {}, {}, -1, nullptr, net_rider};

const char *const DEFAULT_DEMO = "@demos/default.qzdemo";

// Does nothing when no progress screen is registered, for example when there is no display.
void show(const char *text) {
    if (g_reset.progress_screen)
        g_reset.progress_screen(text);
}

// A 2-stroke slot fits models whose name contains "125", and a 4-stroke slot fits "250". Types
// from START_ROBOT_NUMBER up carry a plate number as their offset, so START_ROBOT_NUMBER + 42 fits
// a robot whose number parses to 42. Plain START_ROBOT and any other type fit every robot.
int robot_fits(int robot, int start_type) {
    const Robot *r = robot_at(robot);
    if (start_type == START_ROBOT_2_STROKE)
        return strstr(r->model, "125") != nullptr;
    if (start_type == START_ROBOT_4_STROKE)
        return strstr(r->model, "250") != nullptr;
    if (start_type >= START_ROBOT_NUMBER)
        return atoi(r->number) == start_type - START_ROBOT_NUMBER;
    return 1;
}

// The next robot of the roster for a start type: the first fitting robot found from the end
// backwards is moved into the next position (the others move up one). More robots than the
// roster holds start over from its beginning.
int robot_take(int *next, int start_type) {
    // Positions wrap: with 80 roster entries, the 85th robot taken (next 84) uses position 4.
    int at = *next % ROSTER_SIZE;
    // A plain robot slot takes whatever stands at the position, without searching.
    if (start_type != START_ROBOT) {
        // Searches from the end down to at, inclusive. Example: at 3 with the fit at 7: entries
        // 3..6 move to 4..7 and the fit lands at 3. If nothing fits, the roster is unchanged and
        // the robot already at at is returned.
        for (int i = ROSTER_SIZE - 1; i >= at; i--) {
            if (!robot_fits(g_reset.roster[i], start_type))
                continue;
            int robot = g_reset.roster[i];
            memmove(&g_reset.roster[at + 1], &g_reset.roster[at], sizeof(int) * size_t(i - at));
            g_reset.roster[at] = robot;
            break;
        }
    }
    (*next)++;
    return g_reset.roster[at];
}

int is_robot(int start_type) {
    return start_type == START_ROBOT || start_type == START_ROBOT_2_STROKE ||
           start_type == START_ROBOT_4_STROKE || start_type >= START_ROBOT_NUMBER;
}

// Start grid position of slot i: gate i mod count, row i / count behind it.
void grid_place(int slot, float *x, float *z, float *angle) {
    const Track *track = track_get();
    const Timing *t = &track->timing;
    if (t->start_count > 0) {
        // Example with 40 gates: slot 45 stands at gate 5 in row 1. Row 0 sits 0.625 units from
        // its gate and row 1 sits 10.625 units, both along (sin a, cos a).
        int gate = slot % t->start_count, row = slot / t->start_count;
        float a = t->start_heading[gate];
        float d = (float(row) + 0.0625f) * 10.0f;
        *x = t->start_pos[gate].x + std::sin(a) * d;
        *z = t->start_pos[gate].z + std::cos(a) * d;
        *angle = a;
        return;
    }
    // Without start gates, slots line up along x from the world's centre, 5 units apart, all with
    // heading 0.
    float half = track->terrain.world_size * 0.5f;
    *x = float(slot) * 5.0f + half;
    *z = half;
    *angle = 0;
}

void bike_place(Bike *bike, int slot) {
    float x, z, angle;
    grid_place(slot, &x, &z, &angle);
    bike_reset_pose(bike);
    // The model's frame centre is moved to x = z = 0 before the turn and the translation to the
    // grid point.
    Vec3 rest = bike->model.frame_centre;
    bike_translate(bike, -rest.x, 0, -rest.z);
    bike_turn(bike, vec3(0, 1, 0), angle);
    bike_translate(bike, x, 0, z);
    // First the bike is set on the physics terrain. Then it is raised in 0.25 steps while it still
    // touches something, at most 64 times (16 units). After that it is left where it is.
    bike_set_down(bike, physics_terrain());
    for (int i = 0; i < 64 && step_bike_touches(bike); i++)
        bike_translate(bike, 0, 0.25f, 0);
    // Stopped last, so the placement moves leave it no motion when the race starts.
    bike_stop(bike);
}

// Sizing the working set. Linux has no per-process working-set request (the resident-size
// limit is ignored by the kernel), so the range is worked out and logged, and its keeping
// is left to the kernel's own page reclaim.
void working_set_size() {
    long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
    // A failed sysconf, which returns -1, gives 0 bytes, and that takes the under-64 MB branch.
    double physical = pages > 0 && page > 0 ? double(pages) * double(page) : 0;
    const double mb = 1024.0 * 1024.0;
    if (physical < 64 * mb) {
        log("Working set left alone - less than 64 MB physical memory\n");
        return;
    }
    // Example: 8 GB physical gives high 2016 MB and low 1024 MB, while 512 MB physical gives 480
    // MB for both. The values are only logged, in bytes.
    double high = std::fmin(physical, 2048 * mb) - 32 * mb;
    double low = std::fmin(high, 1024 * mb);
    log("Working set range %u - %u left to the kernel (no working-set request on Linux)\n",
        unsigned(low), unsigned(high));
}

int track_listed(const char *name) {
    const TrackList *list = track_list();
    // With no track list, no name is listed.
    for (int i = 0; list && i < list->count; i++)
        if (strcmp(list->names[i], name) == 0)
            return 1;
    return 0;
}

const char *selected_track() {
    const TrackList *list = track_list();
    int i = startup.track_choice.index;
    // The menu's index wins while it is in range. Otherwise the name stored in the track setting
    // is used.
    if (list && i >= 0 && i < list->count)
        return list->names[i];
    return settings.track.text;
}

void set_textures(int slot, const char *body, const char *bike, const char *wheels,
                  const char *head) {
    race.texture[slot][0] = body;
    race.texture[slot][1] = bike;
    race.texture[slot][2] = wheels;
    race.texture[slot][3] = head;
}

}  // namespace

// Null resets every hook to null, and the struct is copied, so the caller's value need not outlive
// the call.
void race_set_ai(const RaceAi *ai) { g_reset.ai = ai ? *ai : RaceAi{}; }
const RaceAi *race_ai() { return &g_reset.ai; }
void race_set_progress_screen(void (*show_screen)(const char *)) { g_reset.progress_screen = show_screen; }
void race_set_texture_bytes(unsigned long (*bytes)()) { g_reset.texture_bytes = bytes; }
void race_set_track_change(void (*changing)(), void (*changed)()) {
    g_reset.track_changing = changing;
    g_reset.track_changed = changed;
}
void race_set_playback_name(const char *name) { g_reset.playback_name = name; }
void race_set_bike_hook(void (*created)(int, Bike *, const char *)) { g_reset.bike_created = created; }
void race_request_reload() { g_reset.reload = 1; }
const int *race_roster() { return g_reset.roster; }
const int *race_start_types() { return g_reset.start_types; }

// The same step count always gives the same roster. The shared generator is reseeded too, so
// random draws after it in race_reset follow from that step.
void roster_shuffle(int step, int order[ROSTER_SIZE]) {
    for (int i = 0; i < ROSTER_SIZE; i++)
        order[i] = i;
    mt_seed(uint32_t(step));
    for (int i = ROSTER_SIZE - 1; i >= 1; i--) {
        // The upper 16 bits are taken modulo i, so j runs over 0..i-1 and never equals i. This is
        // Sattolo's variant: the permutation is one cycle, and no robot keeps its own index.
        int j = int((mt_next() / 65536u) % uint32_t(i));
        int t = order[i];
        order[i] = order[j];
        order[j] = t;
    }
}

int race_select_track(const char *name) {
    const TrackList *list = track_list();
    for (int i = 0; list && i < list->count; i++) {
        // On a match, both the menu index and the track setting's text are set. With no match,
        // neither changes.
        if (strcmp(list->names[i], name) == 0) {
            startup.track_choice.index = i;
            text_set(&settings.track, name);
            return 1;
        }
    }
    return 0;
}

void race_lines_save() {
    // Saves only when a track is loaded, the hook exists and a previous reset loaded lines for
    // lines_skill.
    if (track_get()->name && g_reset.ai.lines_save && g_reset.lines_skill >= 0)
        g_reset.ai.lines_save(g_reset.lines_skill);
}

int race_reset(const int *start_types, int playback, int record, int time_limit, int laps,
               int skill) {
    // Each return of race_reset logs the matching "NOFLUSH" line.
    log("\x13" "FLUSH");
    // Scoring runs before race_clear wipes the previous race.
    series_event_score();
    show("Resetting...");
    // Shuffled with the step count of the race ending, before the count is reset to 0 below.
    roster_shuffle(physics_step_count(), g_reset.roster);

    show("Remembering lines...");
    // Lines and playback belong to a loaded track, so they are only saved, freed and closed when
    // one is loaded. Recording closes in every case.
    if (track_get()->name) {
        race_lines_save();
        if (g_reset.ai.lines_free)
            g_reset.ai.lines_free();
        demo_playback_close();
    }
    demo_record_close();

    show("Cleaning up...");
    log("Deallocating bikes\n");
    for (int slot = 0; slot < RIDER_SLOTS; slot++)
        bike_destroy(race.bike[slot]);
    // The viewed slot survives race_clear and is the fallback when the new start types choose no
    // one.
    int viewed = race.viewed;
    race_clear();
    race.viewed = viewed;
    // A server's race is connected from its reset on: its demo records the server's riders.
    race.connected = g_reset.network;
    race.warmup = g_reset.network && g_reset.watching;
    log("Finished deallocating bikes\n");

    physics_set_step_count(0);
    race.time_limit = time_limit;
    race.laps = laps;
    race.skill = skill;
    // Race start is 13 to 15 seconds of steps: a draw of 0.5 gives 14 seconds. The draw happens
    // even when a demo or server replaces the value, which keeps the generator's sequence the
    // same.
    physics_set_race_start(int((13.0 + 2.0 * mt_unit()) * double(STEPS_PER_SECOND)));
    // A server's race starts at the server's gate drop (the draw above still happens, so the
    // random numbers run on as in any reset).
    if (g_reset.network)
        physics_set_race_start(g_reset.gate_drop);
    race.time_trial = start_types == nullptr;

    // The track.
    const char *track = selected_track();
    if (playback) {
        const char *name = g_reset.playback_name ? g_reset.playback_name : DEFAULT_DEMO;
        // A demo whose track is not installed is closed, and the race then runs on the selected
        // track as if it were not a playback.
        if (demo_playback_open(name) && !track_listed(demo_playback_header()->track)) {
            // A demo names its track as text; only an installed track is loaded from it.
            log("Demo track '%.200s' is not installed\n", demo_playback_header()->track);
            demo_playback_close();
        }
        if (demo_playing()) {
            const DemoHeader *h = demo_playback_header();
            track = h->track;
            race.time_limit = h->time_limit;
            // A negative lap count in the demo keeps the caller's laps.
            if (h->laps >= 0)
                race.laps = h->laps;
            physics_set_race_start(h->start);
        }
    }
    // Reloads when nothing is loaded, the name differs or a reload was requested. Step objects,
    // terrain and particles are detached before the unload so nothing refers into the freed track.
    if (!track_get()->name || strcmp(track_get()->name, track) != 0 || g_reset.reload) {
        step_objects_free();
        physics_set_terrain(nullptr);
        particles_attach(nullptr, nullptr);
        track_unload();
        g_reset.reload = 0;
        // Both hooks run even when the load fails, so caches always see a complete generation.
        if (g_reset.track_changing)
            g_reset.track_changing();
        int loaded = track_load(track);
        if (g_reset.track_changed)
            g_reset.track_changed();
        // On failure, bikes are already destroyed and the race is cleared, so nothing is left
        // standing and 0 tells the caller.
        if (!loaded) {
            demo_playback_close();
            log("\x13" "NOFLUSH");
            return 0;
        }
        step_objects_build();
    }
    // Attached in every case, because the reload path above detached them.
    physics_set_terrain(&track_get()->terrain);
    particles_attach(&track_get()->particles, &track_get()->billboards);
    particles_reset();

    // Start types and the viewed rider.
    int *types = g_reset.start_types;
    for (int i = 0; i < RIDER_SLOTS; i++)
        types[i] = start_types ? start_types[i] : START_EMPTY;
    // A time trial gets one local rider in slot 0 and starts its clock at TIME_TRIAL_START_STEPS.
    if (race.time_trial) {
        types[0] = START_HUMAN;
        physics_set_step_count(TIME_TRIAL_START_STEPS);
        time_trial_clear();
    }
    int first = -1;
    for (int i = 0; i < RIDER_SLOTS && first < 0; i++)
        if (types[i] != START_EMPTY)
            first = i;
    // With every slot empty and no demo, slot 0 gets a robot. With a demo, recorded riders fill
    // the empty slots below and slot 0 is viewed.
    if (first >= 0)
        race.viewed = first;
    else if (!demo_playing())
        types[0] = START_ROBOT;
    else
        race.viewed = 0;
    int human = -1;
    // Only the first human slot stays. Example: humans in 2 and 5 leave 5 empty and view 2, so
    // there is at most one local rider.
    for (int i = 0; i < RIDER_SLOTS; i++) {
        if (types[i] != START_HUMAN)
            continue;
        if (human < 0)
            human = i;
        else
            types[i] = START_EMPTY;
    }
    if (human >= 0)
        race.viewed = human;

    // Racing lines of the skill.
    g_reset.lines_skill = skill;
    if (g_reset.ai.lines_load) {
        show("Analyzing lines...");
        g_reset.ai.lines_load(skill);
    }

    show("Loading bikes...");
    // next_robot walks roster positions for robot slots; next_recorded walks the demo's riders.
    int next_robot = 0, next_recorded = 0;
    const DemoHeader *header = demo_playback_header();
    for (int slot = 0; slot < RIDER_SLOTS; slot++) {
        int type = types[slot];
        race.start_type[slot] = type;
        Bike *bike = nullptr;
        if (type == START_HUMAN) {
            race.controller[slot] = CONTROL_LOCAL;
            const char *body = setup_texture_file(SETUP_TEXTURE_RIDER);
            const char *head = setup_texture_file(SETUP_TEXTURE_HEAD);
            const char *bike_texture = setup_texture_file(SETUP_TEXTURE_BIKE);
            const char *wheels = setup_texture_file(SETUP_TEXTURE_WHEEL);
            bike = bike_create(model_alias(choice_text(&settings.setup.bike)), slot,
                               settings.setup.number.text, body, head, bike_texture, wheels);
            set_textures(slot, body, bike_texture, wheels, head);
        } else if (is_robot(type)) {
            race.controller[slot] = CONTROL_ROBOT;
            const Robot *robot = robot_at(robot_take(&next_robot, type));
            bike = bike_create(model_alias(robot->model), slot, robot->number, robot->body_texture,
                               robot->head_texture, robot->bike_texture, robot->wheel_texture);
            set_textures(slot, robot->body_texture, robot->bike_texture, robot->wheel_texture,
                         robot->head_texture);
            // In practice mode every robot gets the "tester" personality instead of its own.
            race.personality[slot] = startup.practice ? "tester" : robot->personality;
        } else if (type == START_NETWORK) {
            // A server's rider: its bike model and plate as announced; its pictures are the
            // model's own, so no name from the network opens a file.
            race.controller[slot] = CONTROL_OUTSIDE;
            // No announced or present rider leaves the slot without a bike.
            const RiderInfo *info = g_reset.network_rider ? g_reset.network_rider(slot) : nullptr;
            if (info && info->present)
                bike = bike_create(model_alias(info->bike), slot, info->number, nullptr, nullptr,
                                   nullptr, nullptr);
        } else {
            race.controller[slot] = CONTROL_OUTSIDE;
            // Empty slots take the demo's riders in slot order. Example: a 3-rider demo with empty
            // slots 0, 4 and 7 puts its riders there. Other outside types get no bike. The header
            // is read only while a demo plays.
            if (type == START_EMPTY && demo_playing() && next_recorded < header->riders) {
                const DemoRider *rider = &header->rider[next_recorded++];
                bike = demo_rider_create(rider, slot);
                race_set_textures(slot, rider);
            }
        }
        // Slots without a bike keep the null left by race_clear.
        if (!bike)
            continue;
        race.bike[slot] = bike;
        bike_place(bike, slot);
        if (g_reset.bike_created)
            g_reset.bike_created(slot, bike, race.texture[slot][1]);
        // Only the local rider records its start position for false-start checks, and the
        // false-start hold starts at 0.
        if (race.controller[slot] == CONTROL_LOCAL) {
            race.start_position[slot] = bike_position(bike);
            race.false_start_hold = 0;
        }
        // Outside riders come from a demo or the server, so their physics is disabled. All others
        // are enabled.
        if (race.controller[slot] == CONTROL_OUTSIDE) {
            bike_disable(bike);
        } else {
            bike_enable(bike);
        }
        if (race.controller[slot] == CONTROL_ROBOT && g_reset.ai.robot_reset)
            g_reset.ai.robot_reset(slot, race.personality[slot]);
    }

    // Recording always writes the default demo file.
    if (record)
        demo_record_open(DEFAULT_DEMO);
    if (g_reset.ai.learner_reset)
        g_reset.ai.learner_reset();
    console_printf("%d MB texture memory used\n",
                   int((g_reset.texture_bytes ? g_reset.texture_bytes() : 0) / (1024 * 1024)));

    race_set_length(race.time_limit, race.laps);
    if (race.time_trial)
        time_trial_start();

    demo_reset_step();
    race.results_final = 0;
    race_bookkeeping();
    // An invalid viewed slot, or one without a bike, falls back to the leader, else slot 0. The
    // setup below checks again that slot 0 has a bike.
    if (race.viewed < 0 || race.viewed >= RIDER_SLOTS || !race.bike[race.viewed])
        race.viewed = race_leader() >= 0 ? race_leader() : 0;
    // Empties the ODE contact joint group so no contacts carry over into the new race.
    dJointGroupEmpty(physics_contacts());
    // Setup only applies to a locally ridden viewed bike.
    if (race.bike[race.viewed] && race.controller[race.viewed] == CONTROL_LOCAL)
        setup_apply(race.bike[race.viewed], race.connected);

    working_set_size();
    log("\x13" "NOFLUSH");
    return 1;
}

// ---- The modes ----

// Where a rider standing still with a foot down turns to. First the race may be over for
// it: once the winner has crossed the finish line, a stopped rider whose last lap started
// no earlier than the winner finished is done too. Otherwise the point four ahead of its
// nearest on its own racing line (the line's end when fewer remain), or the next checkpoint.
static int standstill_target(const Bike *bike, Vec3 *target) {
    const Timing *timing = &track_get()->timing;
    // Without gates, a lap length, a lap entry passed, or once finished, there is no target (0).
    if (timing->gate_count <= 0 || timing->normal_lap_len <= 0 || bike->next_lap_entry <= 0 ||
        bike->finished)
        return 0;
    int slot = bike->slot;
    // Falls back to searching the slots when the bike's own slot field does not point back to it.
    if (slot < 0 || slot >= RIDER_SLOTS || race.bike[slot] != bike)
        for (slot = 0; slot < RIDER_SLOTS && race.bike[slot] != bike; slot++) {}
    if (slot >= RIDER_SLOTS)
        return 0;
    int a = first_lap_entries(), b = lap_entries(), r = bike->next_lap_entry;
    // a entries make up the first lap and b each later one. Example: a 5, b 4, 3 laps gives last 4
    // + 8 = 12. For r 10, own is 4 + 4·((10-5)/4) = 8, the entry that started lap 3, while r below
    // 5 gives 0.
    int last = race.total_laps > 0 ? a - 1 + b * (race.total_laps - 1) : 0;
    int leader = race_leader();
    const Bike *first = leader >= 0 ? race.bike[leader] : nullptr;
    if (first && rider_progress(first) > last && rider_crossing(first, last) >= 0) {
        int own = rider_crossing(bike, r < a ? 0 : a - 1 + b * ((r - a) / b));
        if (rider_crossing(first, last) <= own) {
            // The rider is marked finished and the bookkeeping reruns, so results take it in at
            // once.
            race.bike[slot]->finished = 1;
            race_bookkeeping();
            return 0;
        }
    }
    const Array *line = autopilot_line(slot);
    if (line && line->count > 0) {
        Vec3 pos = bike_position(bike);
        int nearest = 0;
        float best = 1e30f;
        for (int i = 0; i < line->count; i++) {
            const LinePoint *p = array_get<LinePoint>(line, i);
            float dx = p->x - pos.x, dz = p->z - pos.z;
            // Compares squared distances in x and z only. Example: a 10-point line with nearest 8
            // targets point 9, the line's end.
            if (dx * dx + dz * dz < best) {
                best = dx * dx + dz * dz;
                nearest = i;
            }
        }
        int k = nearest + 4 < line->count ? nearest + 4 : line->count - 1;
        const LinePoint *p = array_get<LinePoint>(line, k);
        *target = vec3(p->x, p->y, p->z);
        return 1;
    }
    *target = timing->gates[lap_entry_gate(r, nullptr)].pos;
    return 1;
}

void race_modes_init() {
    // Static, and race_set_ai copies it anyway. Only race_start is set in the net hooks; the rest
    // stay zero.
    static const RaceAi ai = {ai_lines_save,    ai_lines_free,   ai_lines_load,
                              ai_learner_reset, ai_robot_reset, auto_pilot_step,
                              autopilot_pushed};
    ai_configure(startup.learning, startup.debug, startup.practice);
    race_set_ai(&ai);
    series_set_starter(race_series_event);
    race_set_final_hook(series_event_score);
    demo_set_drivers(step_all, gate_progress_step, startup.accurate_skip);
    rider_set_standstill_target(standstill_target);
    NetHooks net = {};
    net.race_start = race_network;
    net_set_hooks(&net);
    net_set_fixed_files_ok(startup.fixed_files_ok);
    net_set_fake(startup.fake_lag, startup.fake_loss);
}

int race_start_background(const char *demo) {
    int types[RIDER_SLOTS] = {};
    // With a demo, all slots are empty so recorded riders fill them. Otherwise one robot rides
    // alone in slot 0. Nothing is recorded.
    if (!demo)
        types[0] = START_ROBOT;
    race_set_playback_name(demo);
    return race_reset(types, demo != nullptr, 0, 0, 1000, settings.skill.index);
}

// Example: 3 minutes gives 180 seconds of steps, and 0 gives laps only.
static int minutes_steps() { return int(settings.minutes.value) * 60 * STEPS_PER_SECOND; }

int race_network(const NetRaceSetup *setup) {
    // An unlisted server track returns 0 before anything is torn down.
    if (!race_select_track(setup->track))
        return 0;
    g_reset.network = 1;
    g_reset.watching = setup->watching;
    g_reset.gate_drop = setup->gate_drop;
    int ok = race_reset(setup->start_types, 0, settings.record.index, setup->time_limit, setup->laps, 0);
    g_reset.network = 0;
    if (!ok)
        return 0;
    // Reasserted after the reset, and the bookkeeping reruns with the connected state.
    race.connected = 1;
    race.warmup = setup->watching;
    race_bookkeeping();
    return 1;
}

void race_set_network_rider(const RiderInfo *(*rider)(int slot)) { g_reset.network_rider = rider; }

int race_new() {
    net_disconnect();
    int types[RIDER_SLOTS] = {};
    // Only the first START_GATES slots come from the gate items; the rest stay empty.
    for (int i = 0; i < START_GATES; i++)
        types[i] = settings.slot[i].index;
    int ok = race_reset(types, 0, settings.record.index, minutes_steps(), int(settings.laps.value),
                        settings.skill.index);
    int n = startup.rotate_lineup;
    if (n != 0) {
        int rotated[RIDER_SLOTS];
        for (int i = 0; i < RIDER_SLOTS; i++)
            rotated[((i + n) % RIDER_SLOTS + RIDER_SLOTS) % RIDER_SLOTS] = types[i];
        for (int i = 0; i < START_GATES; i++)
            settings.slot[i].index = rotated[i] <= START_ROBOT_4_STROKE ? rotated[i] : START_EMPTY;
    }
    return ok;
}

int race_playback(int race_against) {
    net_disconnect();
    int types[RIDER_SLOTS] = {};
    if (race_against) {
        int gate = 0;
        for (int i = 0; i < START_GATES; i++) {
            // A Race Against rider takes the first human gate item, else gate 0. Every other slot
            // is left to the demo's riders.
            if (settings.slot[i].index == START_HUMAN) {
                gate = i;
                break;
            }
        }
        types[gate] = START_HUMAN;
    }
    int record = race_against ? settings.record.index : 0;
    // Recording over the demo being played would destroy it.
    const char *name = g_reset.playback_name ? g_reset.playback_name : DEFAULT_DEMO;
    // Only the exact default name counts as the same file.
    if (record && strcmp(name, DEFAULT_DEMO) == 0) {
        console_print("Can't record and play from same file - recording disabled");
        record = 0;
    }
    // 10 laps stands unless the demo carries its own lap count.
    return race_reset(types, 1, record, 0, 10, settings.skill.index);
}

int race_time_trial() {
    net_disconnect();
    return race_reset(nullptr, 0, 0, 0, 1000, settings.skill.index);
}

int race_warp_restart() {
    int types[RIDER_SLOTS];
    // Reads the types the last reset actually used, after its adjustments, and shifts them one
    // slot; the last slot wraps to 0.
    for (int i = 0; i < RIDER_SLOTS; i++)
        types[(i + 1) % RIDER_SLOTS] = g_reset.start_types[i];
    return race_reset(types, 0, settings.record.index, minutes_steps(), int(settings.laps.value),
                      settings.skill.index);
}

void race_series_event(const char *track, const int *start_types, int time_limit, int laps,
                       int skill) {
    // An unlisted name leaves the selection unchanged, so the reset uses the track selected
    // before.
    race_select_track(track);
    race_reset(start_types, 0, settings.record.index, time_limit, laps, skill);
}
