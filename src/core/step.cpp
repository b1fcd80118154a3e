// The step driver and the loop's per-step key handling.
#include "core/step.h"

#include <cstdlib>

#include "ai/progress.h"
#include "bike/bike.h"
#include "bike/collide.h"
#include "bike/contact.h"
#include "bike/particles.h"
#include "bike/sim_threads.h"
#include "core/race_reset.h"
#include "net/net.h"
#include "race/demo.h"
#include "race/timing.h"
#include "settings/settings.h"
#include "track/deform.h"
#include "track/track.h"

StepControl step_control;

namespace {

struct StepState {
    PartShape **objects;           // placed shape of each statue of the loaded track, or null
    int object_count;
    int order[RIDER_SLOTS];        // simulated riders, fastest first (no allocation per step)
    float speed[RIDER_SLOTS];
    int riders[RIDER_SLOTS];       // slots with a bike, in slot order
    int searched[RIDER_SLOTS];     // simulated riders of this step's contact search, slot order
    int through[RIDER_SLOTS];      // by search index: 1 when walked through the track's objects
    ContactList found[RIDER_SLOTS];   // by slot: the contacts its search found, in order
    unsigned char touching[RIDER_SLOTS][RIDER_SLOTS];   // by speed order i < j: the pair touches
    int paired;                    // riders in the speed order of this step's pair tests
};
StepState g_step;

// Bodies of the part shapes, in BikePart order.
const int PART_BODIES[PART_COUNT] = {
    BODY_FRAME, BODY_FORK_UPPER, BODY_FORK_LOWER, BODY_SWINGARM, BODY_FRONT_WHEEL,
    BODY_REAR_WHEEL, BODY_RIDER,
};

Mat3 rotation_of(dBodyID body) { return rot_from_ode(dBodyGetRotation(body)); }

// A statue's placement: its orientation rows are its right, up and back axes in the world.
Mat3 statue_rotation(const Statue *statue) { return rot_transpose(statue->orient); }

// Contacts of one rider with the solid objects in its cell of the 8 x 8 grid. mode
// CONTACT_DETECT only reports.
int object_contacts(Bike *bike, int detect) {
    Track *track = track_get();
    if (!g_step.objects || !track->terrain.heights)
        return 0;
    Vec3 p = bike_position(bike);
    const Array *cell = statue_bucket_at(&track->statue_buckets, &track->terrain, p.x, p.z);
    int hits = 0;
    for (int i = 0; i < cell->count; i++) {
        int index = *array_get<int>(cell, i);
        if (index < 0 || index >= g_step.object_count || !g_step.objects[index])
            continue;
        // The start gates (the first statues) fall at the gate drop and hold nobody after it.
        if (index < track->first_statue && physics_step_count() >= physics_race_start())
            continue;
        const Statue *statue = array_get<Statue>(&track->statues, index);
        if (!bike_near(bike, statue->pos, g_step.objects[index]->bounding_radius))
            continue;
        Mat3 r = statue_rotation(statue);
        if (detect)
            hits |= parts_hit_by(bike, g_step.objects[index], nullptr, statue->pos, r,
                                 CONTACT_DETECT, 0);
        else
            hits |= bike_object(bike, g_step.objects[index], nullptr, statue->pos, r);
    }
    return hits;
}

int simulated(int slot) {
    return race.bike[slot] && race.controller[slot] != CONTROL_OUTSIDE;
}

// The hand that walks a stuck robot back to its line carries it through the track's objects
// (dragged into a row of bales or blocks it would stay behind them), and so it does a local
// rider the auto pilot rides (the robot client's, which has a personality).
int carried_by_hand(int slot) {
    const RaceAi *ai = race_ai();
    return (race.controller[slot] == CONTROL_ROBOT || race.personality[slot]) && ai->pushed &&
           ai->pushed(slot);
}

// One rider's ground and object contacts, kept in its own list: it reads the terrain and the
// fixed object shapes and writes only its own bike, so riders search on any thread.
void search_contacts(int index, void *) {
    int slot = g_step.searched[index];
    Bike *bike = race.bike[slot];
    contact_list_capture(&g_step.found[slot]);
    bike_collide(bike);
    if (!g_step.through[index])
        object_contacts(bike, 0);
    contact_list_capture(nullptr);
    bike_reach_update(bike);
}

// Puts the rider in slot into the speed order, which holds count riders fastest first;
// equal speeds keep the order they came in.
void order_by_speed(int count, int slot) {
    Vec3 v = bike_velocity(race.bike[slot]);
    float speed = vec_dot(v, v);
    int at = count;
    while (at > 0 && g_step.speed[at - 1] < speed) {
        g_step.order[at] = g_step.order[at - 1];
        g_step.speed[at] = g_step.speed[at - 1];
        at--;
    }
    g_step.order[at] = slot;
    g_step.speed[at] = speed;
}

// Which later riders in the speed order rider i touches; reads the bikes, writes its own row.
void touch_pairs(int i, void *) {
    Bike *a = race.bike[g_step.order[i]];
    for (int j = i + 1; j < g_step.paired; j++)
        g_step.touching[i][j] = (unsigned char)bike_bike_touch(a, race.bike[g_step.order[j]]);
}

// Connected, the remote riders ordered by speed each meet the local rider, the remote flag
// set; one silent for a second is left out, so is one that has finished (its slow-down lap
// and where it stops are no business of those still racing, and a frozen remote bike would
// be a wall to them), and while watching (the warm-up) nobody collides, since the riders
// shown are a second and more behind. A local rider the hand carries meets nobody: every
// remote bike is a wall to it, and two robot clients pressed into each other would each
// stay stuck behind the other's frozen bike.
void remote_contacts() {
    int local = -1;
    for (int slot = 0; slot < RIDER_SLOTS && local < 0; slot++)
        if (race.bike[slot] && race.controller[slot] == CONTROL_LOCAL)
            local = slot;
    if (local < 0 || net_watching() || carried_by_hand(local))
        return;
    int count = 0;
    for (int slot = 0; slot < RIDER_SLOTS; slot++) {
        if (!race.bike[slot] || race.controller[slot] != CONTROL_OUTSIDE ||
            race.bike[slot]->finished || net_rider_silent(slot, physics_step_count()))
            continue;
        order_by_speed(count++, slot);
    }
    for (int i = 0; i < count; i++)
        bike_bike(race.bike[local], race.bike[g_step.order[i]], 1);
}

void remote_velocities(int save) {
    for (int slot = 0; slot < RIDER_SLOTS; slot++) {
        if (!race.bike[slot] || race.controller[slot] != CONTROL_OUTSIDE)
            continue;
        if (save)
            bike_save_velocities(race.bike[slot]);
        else
            bike_restore_velocities(race.bike[slot]);
    }
}

}  // namespace

void step_objects_build() {
    step_objects_free();
    Track *track = track_get();
    g_step.object_count = track->statues.count;
    if (g_step.object_count <= 0)
        return;
    g_step.objects = static_cast<PartShape **>(xcalloc(size_t(g_step.object_count), sizeof(PartShape *)));
    for (int i = 0; i < g_step.object_count; i++) {
        const Statue *statue = array_get<Statue>(&track->statues, i);
        g_step.objects[i] = part_shape_make(statue->shape);
        part_shape_fix(g_step.objects[i], statue->pos, statue_rotation(statue));
    }
}

void step_objects_free() {
    for (int i = 0; i < g_step.object_count; i++)
        part_shape_free(g_step.objects[i]);
    free(g_step.objects);
    g_step.objects = nullptr;
    g_step.object_count = 0;
    for (ContactList &list : g_step.found)
        contact_list_free(&list);
}

int step_bike_touches(Bike *bike) {
    const Terrain *terrain = physics_terrain();
    const int parts[] = {PART_FRAME, PART_FORK_UPPER, PART_FORK_LOWER, PART_SWINGARM, PART_RIDER};
    for (int part : parts) {
        dBodyID body = bike->body[PART_BODIES[part]];
        const dReal *p = dBodyGetPosition(body);
        if (shape_ground(bike->shape[part], nullptr, vec3(float(p[0]), float(p[1]), float(p[2])),
                         rotation_of(body), terrain))
            return 1;
    }
    return object_contacts(bike, 1) != 0;
}

void step_all() {
    const RaceAi *ai = race_ai();
    const int connected = race.connected;
    if (connected)
        net_remotes_to_step(physics_step_count());
    if (race.time_trial)
        demo_step_begin();

    // Ground and object contacts of every simulated rider, searched on every thread; their
    // joints are made here in slot order, then bike to bike, fastest first.
    int searched = 0;
    for (int slot = 0; slot < RIDER_SLOTS; slot++) {
        if (!simulated(slot) || (connected && race.controller[slot] != CONTROL_LOCAL))
            continue;
        g_step.through[searched] = carried_by_hand(slot);
        g_step.searched[searched++] = slot;
    }
    sim_threads_run(searched, search_contacts, nullptr);
    int count = 0;
    for (int k = 0; k < searched; k++) {
        int slot = g_step.searched[k];
        contact_list_commit(&g_step.found[slot]);
        order_by_speed(count++, slot);
    }
    if (connected) {
        remote_contacts();
    } else {
        // Which pairs touch is found on every thread; the touching ones make their contacts
        // here, fastest first, as they always have. A robot the hand carries passes through
        // the other riders as it does through the track's objects: two robots pressed into
        // each other in a crowd, each pushed against the other's bike, stayed locked for
        // minutes.
        g_step.paired = count;
        sim_threads_run(count, touch_pairs, nullptr);
        for (int i = 0; i < count; i++) {
            if (carried_by_hand(g_step.order[i]))
                continue;
            for (int j = i + 1; j < count; j++)
                if (g_step.touching[i][j] && !carried_by_hand(g_step.order[j]))
                    bike_bike(race.bike[g_step.order[i]], race.bike[g_step.order[j]], 0);
        }
    }

    // Roost from every rider in a rotating order.
    int riders = 0;
    for (int slot = 0; slot < RIDER_SLOTS; slot++)
        if (race.bike[slot])
            g_step.riders[riders++] = slot;
    for (int k = 0; k < riders; k++) {
        int slot = g_step.riders[(physics_step_count() % riders + k) % riders];
        roost_emit(race.bike[slot], race.controller[slot] == CONTROL_OUTSIDE);
    }

    if (connected)
        remote_velocities(1);
    physics_step();
    if (connected)
        remote_velocities(0);

    if (erosion_enabled()) {
        for (int slot = 0; slot < RIDER_SLOTS; slot++) {
            if (!simulated(slot))
                continue;
            rut_queue(race.bike[slot]);
            rut_apply(race.bike[slot]);
        }
    }
    // Played-back riders' bodies are disabled, so the world step left them at the last record.
    // This step's record holds the state the recorded riders' gates are checked on below.
    demo_playback_step();

    for (int slot = 0; slot < RIDER_SLOTS; slot++) {
        Bike *bike = race.bike[slot];
        if (!bike)
            continue;
        if (race.controller[slot] == CONTROL_ROBOT && ai->autopilot_step)
            ai->autopilot_step(bike);
        if (connected && race.controller[slot] == CONTROL_OUTSIDE)
            bike_disable(bike);
        if (connected && race.controller[slot] == CONTROL_LOCAL)
            false_start_step(slot);
        bike_control_step(bike, race.controller[slot] != CONTROL_OUTSIDE);
        if (!connected || race.controller[slot] == CONTROL_LOCAL)
            gate_progress_step(bike);
    }

    particles_step(physics_terrain());
    physics_set_step_count(physics_step_count() + 1);
    if (connected && physics_step_count() % 512 == 511)
        race_bookkeeping();
    demo_step();
}

void step_idle() {
    physics_set_step_count(physics_step_count() + 1);
    if (race.connected && physics_step_count() % 512 == 511)
        race_bookkeeping();
}

// ---- The loop's per-step handling ----

void step_pause_key() {
    if (!race.connected)
        step_control.paused = !step_control.paused;
}

int step_step_key() {
    if (!step_control.paused || !track_get()->name)
        return 0;
    step_all();
    return 1;
}

int step_rewind_key() { return demo_jump(-1); }
int step_skip_key() { return demo_jump(1); }

int step_view_key(int direction) {
    int viewed = race.viewed;
    if (viewed >= 0 && viewed < RIDER_SLOTS && race.bike[viewed] &&
        race.controller[viewed] == CONTROL_LOCAL && !(race.connected && race.warmup) &&
        !settings.spy)
        return 0;
    for (int i = 0; i < race.standings_count; i++) {
        if (race.standings[i].slot != viewed)
            continue;
        int j = i + (direction < 0 ? -1 : 1);
        if (j < 0 || j >= race.standings_count)
            return 0;
        race.viewed = race.standings[j].slot;
        return 1;
    }
    return 0;
}

int step_time_trial_backup(float channel) {
    if (!race.time_trial || channel <= 0.5f || settings.time_trial_abort.index != 1)
        return 0;
    time_trial_abort();
    return 1;
}

int step_warp_check() {
    if (!step_control.warp || race.connected || race.standings_count == 0)
        return 0;
    const Bike *first = race.bike[race.standings[0].slot];
    if (!first || completed_laps(first) < race.laps)
        return 0;
    return race_warp_restart();
}
