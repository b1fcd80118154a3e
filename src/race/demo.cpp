// Demo recording and playback, jumping, and the time trial's lap demos and ghost.
#include "race/demo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bike/bike.h"
#include "bike/graphics.h"
#include "bike/snapshot.h"
#include "common/common.h"
#include "files/data.h"
#include "platform/log.h"
#include "race/timing.h"
#include "track/track.h"

namespace {

// Holds the recording and playback state for the whole process in its one instance, g_demo. A
// recording and a playback can be open at the same time, and each per-step call acts on whichever
// of them is open.
struct DemoState {
    DataStream *record;            // the demo being written, or null
    int record_normal;             // the recording is "@demos/default.qzdemo"
    // Each step's records are written in this order, one per recorded slot, and the header's rider
    // lines follow the same order.
    int record_slots[RIDER_SLOTS]; // recorded slots in slot order
    // The number of entries in use in record_slots, which is also the rider count written in the
    // header.
    int record_count;
    DataStream *playback;          // the demo being read, or null
    DemoHeader header;             // of the playback
    // Used only when the default recording closes, and then cleared.
    char pending_name[256];        // "namedemo"; empty for none
    // Lap times in physics steps. 0 means no lap yet; for last_lap it also means a lap with a
    // skipped gate.
    int best_lap, last_lap;        // time trial, steps
    // Set by demo_step_begin before a step and compared by demo_step after it, to notice a
    // completed lap.
    int laps_before[2];            // lap counts of slots 0 and 1 before the step
    void (*step_all)();            // for "--accurate-skip"
    void (*gate_progress)(Bike *bike);   // the gate progress step
    int accurate_skip;
    int (*history)(int slot, int step, uint8_t *record);   // connected: the network's states
};
DemoState g_demo;

const char *const DEFAULT_DEMO = "@demos/default.qzdemo";
const int DEMO_HISTORY_DELAY = 127;   // steps a connected recording runs behind

// The texture field: null for an empty one.
const char *texture_or_null(const char *text) { return *text ? intern_string(text) : nullptr; }

// A line of the header without its line feed; 0 when the line is missing, too long or has
// no line feed.
int header_line(DataStream *stream, char *line) {
    // The buffer holds DEMO_LINE_CHARS characters, the line feed and the terminator. A longer line
    // comes back without its line feed and is refused.
    if (!data_gets(stream, line, DEMO_LINE_CHARS + 2))
        return 0;
    size_t length = strlen(line);
    if (length == 0 || line[length - 1] != '\n')
        return 0;
    line[length - 1] = 0;
    return 1;
}

// An empty slot counts as 0 laps.
int lap_count(int slot) { return race.bike[slot] ? completed_laps(race.bike[slot]) : 0; }

// Lap time of a time-trial lap: the crossings from the finish (entry A - 1) to the next
// finish (A + B - 1), all present; 0 when a gate was skipped.
int time_trial_lap_steps(const Bike *bike) {
    // Example: a = 3 and b = 4 check crossings 2 through 6. A lap from step 1000 at entry 2 to
    // step 2500 at entry 6 is 1500 steps. A negative crossing anywhere in between marks a skipped
    // gate.
    int a = first_lap_entries(), b = lap_entries();
    for (int k = a - 1; k <= a + b - 1; k++)
        if (rider_crossing(bike, k) < 0)
            return 0;
    return rider_crossing(bike, a + b - 1) - rider_crossing(bike, a - 1);
}

void remove_riders_but_first() {
    // Slot 0, the time-trial rider, is kept. Every other slot is emptied and marked absent, so
    // recording and playback pass it by.
    for (int slot = 1; slot < RIDER_SLOTS; slot++) {
        bike_destroy(race.bike[slot]);
        race.bike[slot] = nullptr;
        race.controller[slot] = CONTROL_OUTSIDE;
        race.present[slot] = 0;
    }
}

int file_exists(const char *name) {
    // Being able to open the file for reading is the test; the stream is closed at once.
    DataStream *stream = data_open(name, "rb");
    data_close(stream);
    return stream != nullptr;
}

void file_copy(const char *from, const char *to) {
    // Copies in 4096-byte blocks until a read returns nothing. If either side can't be opened,
    // nothing is copied.
    DataStream *in = data_open(from, "rb");
    if (!in)
        return;
    DataStream *out = data_open(to, "wb");
    if (out) {
        uint8_t block[4096];
        int got;
        while ((got = data_read(in, block, sizeof block)) > 0)
            data_write(out, block, got);
        data_close(out);
    }
    data_close(in);
}

// The rider completed a time-trial lap: keep the lap, replay the fastest one as the ghost and
// record the next.
void time_trial_lap_done() {
    Bike *rider = race.bike[0];
    // Progress is read before the ghost is removed, because removal destroys slot 1's bike.
    int rider_progress_now = rider_progress(rider);
    int ghost_progress = race.bike[1] ? rider_progress(race.bike[1]) : 0;
    // Both files are closed first. This leaves the finished lap's file complete before it is
    // copied, and frees the fast file to be reopened.
    demo_playback_close();
    demo_record_close();
    remove_riders_but_first();
    char last[512], fast[512];
    time_trial_demo_name("lastlap.qzdemo", last, sizeof last);
    time_trial_demo_name("fastlap.qzdemo", fast, sizeof fast);
    // The run-up from the start position to the first finish crossing is no lap.
    if (completed_laps(rider) > 1) {
        int t = time_trial_lap_steps(rider);
        g_demo.last_lap = t;
        if (t > 0 && (g_demo.best_lap == 0 || t < g_demo.best_lap))
            g_demo.best_lap = t;
        // The fast lap is replaced when there is none yet, or when the rider is ahead of the ghost
        // and the lap passed every gate. Example: with a best of 1500, a lap of 1400 becomes the
        // best and a lap of 1600 leaves it.
        if (!file_exists(fast) || (rider_progress_now > ghost_progress && t > 0))
            file_copy(last, fast);
    }
    int a = first_lap_entries();
    // The fastest lap rides again as ghosts in slots 1 onward. They are outside-controlled so the
    // playback drives them, and each is set to the finish entry like the rider.
    if (demo_playback_open(fast)) {
        const DemoHeader *h = &g_demo.header;
        for (int i = 0; i < h->riders && 1 + i < RIDER_SLOTS; i++) {
            int slot = 1 + i;
            race.bike[slot] = demo_rider_create(&h->rider[i], slot);
            race_set_textures(slot, &h->rider[i]);
            race.controller[slot] = CONTROL_OUTSIDE;
            rider_set_entry(race.bike[slot], a - 1);
        }
    }
    // The recording opens after the ghosts exist. Offline, only local and robot slots are
    // recorded, so the outside-controlled ghosts stay out of the new file.
    demo_record_open(last);
    rider_set_entry(rider, a - 1);
    if (g_demo.gate_progress)
        g_demo.gate_progress(rider);
    race_bookkeeping();
}

}  // namespace

const char *model_alias(const char *name) {
    // Maps the four listed short model names to their listed longer ones. Any other name,
    // including the longer ones, comes back unchanged as the same pointer.
    static const char *const ALIASES[][2] = {
        {"crf250", "crf250(2008)"}, {"kx250f", "kx250f(2008)"},
        {"rmz250", "rmz250(2008)"}, {"yz250f", "yz250f(2008)"},
    };
    for (const auto &alias : ALIASES)
        if (strcmp(name, alias[0]) == 0)
            return alias[1];
    return name;
}

void race_set_textures(int slot, const DemoRider *rider) {
    // Keeps the header's picture names unvetted, in the order body, bike, wheels, head;
    // demo_record_open writes them back in that same order.
    race.texture[slot][0] = rider->body;
    race.texture[slot][1] = rider->bike;
    race.texture[slot][2] = rider->wheels;
    race.texture[slot][3] = rider->head;
}

Bike *demo_rider_create(const DemoRider *rider, int slot) {
    // The header's picture names are outside input: only the setup menu's choices count,
    // never a path to any file (a device or a pipe would hang the game).
    // A model the table lacks rides with default looks.
    const char *name = model_alias(rider->model);
    const BikeModel *model = model_find(name);
    auto vet = [&](int which, const char *texture) {
        return model ? bike_texture_vet(model, which, texture) : nullptr;
    };
    Bike *bike = bike_create(name, slot, rider->number, vet(TEXTURE_GEAR, rider->body),
                             vet(TEXTURE_HELMET, rider->head), vet(TEXTURE_BIKE, rider->bike),
                             vet(TEXTURE_WHEELS, rider->wheels));
    bike_disable(bike);
    return bike;
}

// Reads, in order: a line of "QZ", version, riders and time limit, with laps and start optional;
// the track name; then two lines per rider, first the model and picture fields split by bars, then
// the plate. Example: "QZ05 2 0 3" gives version 5, 2 riders, time limit 0, 3 laps and the default
// start.
int demo_header_read(DataStream *stream, DemoHeader *h) {
    *h = DemoHeader{};
    char line[DEMO_LINE_CHARS + 2];
    if (!header_line(stream, line))
        return 0;
    int n = 0, t = 0, laps = -1, start = DEMO_DEFAULT_START;
    // Fewer than three numbers are refused. When absent, laps stays -1 and start stays the
    // default.
    if (sscanf(line, "QZ%d %d %d %d %d", &h->version, &n, &t, &laps, &start) < 3)
        return 0;
    // Only versions 4 and 5, a rider count from 0 to RIDER_SLOTS and a non-negative time limit are
    // accepted.
    if ((h->version != 4 && h->version != 5) || n < 0 || n > RIDER_SLOTS || t < 0)
        return 0;
    h->riders = n;
    h->time_limit = t;
    h->laps = laps;
    h->start = start;
    if (!header_line(stream, line))
        return 0;
    snprintf(h->track, sizeof h->track, "%s", line);
    for (int i = 0; i < n; i++) {
        if (!header_line(stream, line))
            return 0;
        char *field[5];
        char *at = line;
        // Each of the first four fields must end at a bar. The fifth takes the rest of the line,
        // including any further bars.
        for (int f = 0; f < 5; f++) {
            field[f] = at;
            char *bar = f < 4 ? strchr(at, '|') : nullptr;
            if (f < 4 && !bar)
                return 0;
            if (bar) {
                *bar = 0;
                at = bar + 1;
            }
        }
        // An empty model name is refused, while empty picture names become null.
        if (!*field[0])
            return 0;
        DemoRider &r = h->rider[i];
        r.model = intern_string(field[0]);
        r.body = texture_or_null(field[1]);
        r.bike = texture_or_null(field[2]);
        r.wheels = texture_or_null(field[3]);
        r.head = texture_or_null(field[4]);
        if (!header_line(stream, line))
            return 0;
        // The plate keeps at most its first three characters.
        snprintf(r.number, sizeof r.number, "%.3s", line);
    }
    // The position after the header is where step 0's records begin; demo_jump seeks from it.
    h->length = data_position(stream);
    return 1;
}

// Each step holds h->riders records of snapshot_size bytes, matched in slot order to the
// outside-controlled bikes. A bike counts as present only once a whole record has reached it.
int demo_records_apply(DataStream *stream, const DemoHeader *h) {
    int size = snapshot_size(h->version);
    uint8_t record[SNAPSHOT_BYTES];
    int used = 0, whole = 1;
    const Terrain *terrain = physics_terrain();
    for (int slot = 0; slot < RIDER_SLOTS && used < h->riders; slot++) {
        Bike *bike = race.bike[slot];
        if (!bike || race.controller[slot] != CONTROL_OUTSIDE)
            continue;
        used++;
        if (data_read(stream, record, size) == size) {
            // The last argument tells snapshot_apply whether the slot already had a state from the
            // step before.
            snapshot_apply(bike, terrain, record, h->version, race.present[slot] ? 1 : 0);
            race.present[slot] = 1;
        } else {
            // A short read marks the slot absent and makes the result 0.
            race.present[slot] = 0;
            whole = 0;
        }
    }
    // Records with no bike to take them are still read, so the stream stays at the next step's
    // start. Example: a 3-rider demo with two outside bikes applies two records and skips one.
    for (; used < h->riders; used++)
        if (data_read(stream, record, size) != size)
            whole = 0;
    return whole;
}

// ---- Recording ----

int demo_record_open(const char *name) {
    // Any open recording is closed first, renamed if a name is pending. The slot list is rebuilt
    // even when the new file then fails to open.
    demo_record_close();
    g_demo.record_count = 0;
    for (int slot = 0; slot < RIDER_SLOTS; slot++) {
        if (!race.bike[slot])
            continue;
        int c = race.controller[slot];
        // Offline, local and robot riders are recorded. Connected, the warm-up records outside and
        // robot riders, and a running race records every bike.
        int recorded = race.connected ? (race.warmup ? c == CONTROL_OUTSIDE || c == CONTROL_ROBOT : 1)
                                      : c == CONTROL_LOCAL || c == CONTROL_ROBOT;
        if (recorded)
            g_demo.record_slots[g_demo.record_count++] = slot;
    }
    DataStream *out = data_open(name, "wb");
    if (!out)
        return 0;
    // The first line carries version 5, so demo_header_read accepts the file. Missing pictures are
    // written as empty fields, which read back as null.
    data_printf(out, "QZ05 %d %d %d %d\n", g_demo.record_count, race.time_limit, race.laps,
                physics_race_start());
    data_printf(out, "%s\n", track_get()->name ? track_get()->name : "");
    for (int i = 0; i < g_demo.record_count; i++) {
        int slot = g_demo.record_slots[i];
        const Bike *bike = race.bike[slot];
        const char *const *t = race.texture[slot];
        data_printf(out, "%s|%s|%s|%s|%s\n%s\n", bike_model_name(bike), t[0] ? t[0] : "",
                    t[1] ? t[1] : "", t[2] ? t[2] : "", t[3] ? t[3] : "", bike_plate_text(bike));
    }
    g_demo.record = out;
    // Only the default recording can take a pending name when it closes.
    g_demo.record_normal = strcmp(name, DEFAULT_DEMO) == 0;
    return 1;
}

void demo_record_close() {
    if (!g_demo.record)
        return;
    data_close(g_demo.record);
    g_demo.record = nullptr;
    // The pending name is dropped once tried, whether or not the rename worked. Example:
    // "race1.qzdemo" turns the default file into "@demos/race1.qzdemo".
    if (g_demo.record_normal && g_demo.pending_name[0]) {
        char name[300];
        snprintf(name, sizeof name, "@demos/%s", g_demo.pending_name);
        if (!data_rename(DEFAULT_DEMO, name))
            log("Can't rename demo to '%s'\n", name);
        g_demo.pending_name[0] = 0;
    }
}

int demo_recording() { return g_demo.record != nullptr; }

void demo_set_pending_name(const char *name) {
    snprintf(g_demo.pending_name, sizeof g_demo.pending_name, "%s", name ? name : "");
}

// ---- Playback ----

int demo_playback_open(const char *name) {
    demo_playback_close();
    DataStream *in = data_open(name, "rb");
    if (!in)
        return 0;
    // A malformed header closes the file and resets the header, so demo_playback_header then shows
    // the defaults.
    if (!demo_header_read(in, &g_demo.header)) {
        log("Demo '%s' has a malformed header\n", name);
        data_close(in);
        g_demo.header = DemoHeader{};
        return 0;
    }
    g_demo.playback = in;
    return 1;
}

void demo_playback_close() {
    data_close(g_demo.playback);
    g_demo.playback = nullptr;
}

int demo_playing() { return g_demo.playback != nullptr; }
const DemoHeader *demo_playback_header() { return &g_demo.header; }

// ---- Per step ----

void demo_step_begin() {
    // Must run before the physics step, because demo_step compares these counts with those after
    // it.
    g_demo.laps_before[0] = lap_count(0);
    g_demo.laps_before[1] = lap_count(1);
}

static void record_step() {
    uint8_t record[SNAPSHOT_BYTES];
    // Connected, each step's records come from the history callback for the current step count
    // minus DEMO_HISTORY_DELAY, and the file is flushed after every step.
    if (race.connected && g_demo.history) {
        // A second behind, so that late packets are in it; nothing before that.
        int step = physics_step_count() - DEMO_HISTORY_DELAY;
        if (step < 0)
            return;
        for (int i = 0; i < g_demo.record_count; i++) {
            g_demo.history(g_demo.record_slots[i], step, record);
            data_write(g_demo.record, record, SNAPSHOT_BYTES);
        }
        data_flush(g_demo.record);
        return;
    }
    // A slot without a bike writes an all-zero record, so every step still holds record_count
    // records.
    for (int i = 0; i < g_demo.record_count; i++) {
        const Bike *bike = race.bike[g_demo.record_slots[i]];
        if (bike)
            snapshot_pack(bike, physics_terrain(), record);
        else
            memset(record, 0, sizeof record);
        data_write(g_demo.record, record, SNAPSHOT_BYTES);
    }
}

void demo_reset_step() {
    // A reset step writes and reads one step's records, the same as a normal step.
    // demo_playback_step only reads.
    if (g_demo.record)
        record_step();
    if (g_demo.playback)
        demo_records_apply(g_demo.playback, &g_demo.header);
}

void demo_playback_step() {
    if (g_demo.playback)
        demo_records_apply(g_demo.playback, &g_demo.header);
}

void demo_step() {
    if (g_demo.record)
        record_step();
    // Outside a time trial, only the recording happens. Inside one, a lap by the ghost in slot 1
    // can only lower best_lap, while a lap by slot 0 runs the lap-done sequence.
    if (!race.time_trial || !race.bike[0])
        return;
    if (race.bike[1] && lap_count(1) > g_demo.laps_before[1]) {
        int t = time_trial_lap_steps(race.bike[1]);
        if (t > 0 && (g_demo.best_lap == 0 || t < g_demo.best_lap))
            g_demo.best_lap = t;
    }
    if (lap_count(0) > g_demo.laps_before[0])
        time_trial_lap_done();
}

void demo_set_history(int (*state)(int slot, int step, uint8_t *record)) { g_demo.history = state; }

void demo_set_drivers(void (*step_all)(), void (*gate_progress)(Bike *bike), int accurate_skip) {
    g_demo.step_all = step_all;
    g_demo.gate_progress = gate_progress;
    g_demo.accurate_skip = accurate_skip;
}

int demo_jump(int seconds) {
    // Refused while recording, or when any bike is not under outside control, since the file could
    // not move such a bike.
    if (!g_demo.playback || g_demo.record)
        return 0;
    for (int slot = 0; slot < RIDER_SLOTS; slot++)
        if (race.bike[slot] && race.controller[slot] != CONTROL_OUTSIDE)
            return 0;
    int step = physics_step_count();
    // An accurate skip only goes forward, running whole steps until the target. Backward, or
    // without step_all, the jump seeks instead.
    if (g_demo.accurate_skip && g_demo.step_all && seconds > 0) {
        int target = step + seconds * STEPS_PER_SECOND;
        while (physics_step_count() < target)
            g_demo.step_all();
        return 1;
    }
    const DemoHeader *h = &g_demo.header;
    // The records of step s begin at h->length + s * riders * record size. For a target step of
    // 1600, b is 1598 and the riders end at step 1599. Jumps to before the start clamp b to 0.
    int b = step + seconds * STEPS_PER_SECOND - 2;
    if (b < 0)
        b = 0;
    long offset = h->length + long(b) * h->riders * snapshot_size(h->version);
    // The offset must fit in data_seek's int. Past that, or when the seek fails, 0 is returned
    // before anything changes.
    if (offset > 0x7fffffffL || !data_seek(g_demo.playback, int(offset)))
        return 0;
    // The two records read below leave the riders in the state of step b + 1, with motion.
    int now = b + 1;
    // Going back, each bike drops crossings from the end of its list until one lies in 0..now.
    // Skipped gates and crossings after now are removed, and laps, finish and race results are
    // worked out again.
    if (now < step) {
        for (int slot = 0; slot < RIDER_SLOTS; slot++) {
            Bike *bike = race.bike[slot];
            if (!bike)
                continue;
            int count = bike->crossings.count;
            while (count > 0) {
                int crossing = *array_get<int>(&bike->crossings, count - 1);
                if (crossing >= 0 && crossing <= now)
                    break;
                count--;
            }
            if (count < bike->crossings.count) {
                bike->crossings.count = count;
                bike->next_lap_entry = count;
                bike->finished = 0;
            }
        }
        race.results_final = 0;
        race_bookkeeping();
    }
    physics_set_step_count(now);
    // Presence is cleared so the first apply treats every rider as new and the second as
    // continuing.
    for (int slot = 0; slot < RIDER_SLOTS; slot++)
        race.present[slot] = 0;
    demo_records_apply(g_demo.playback, h);
    demo_records_apply(g_demo.playback, h);
    return 1;
}

// ---- Time trial ----

int time_trial_best_lap() { return g_demo.best_lap; }
int time_trial_last_lap() { return g_demo.last_lap; }
void time_trial_clear() { g_demo.best_lap = g_demo.last_lap = 0; }

void time_trial_demo_name(const char *file, char *out, int size) {
    // Example: track "hills" with "lastlap.qzdemo" gives "@hills/lastlap.qzdemo"; a track without
    // a name gives "@/lastlap.qzdemo".
    snprintf(out, size_t(size), "@%s/%s", track_get()->name ? track_get()->name : "", file);
}

void time_trial_start() {
    Bike *bike = race.bike[0];
    const Timing *timing = &track_get()->timing;
    if (!bike || timing->gate_count <= 0)
        return;
    int a = first_lap_entries();
    // The rider starts at the gate of entry a - 2, clamped to 0, and is then set to entry a - 1,
    // the finish. Its first crossing is therefore the finish, which ends the run-up.
    int entry = a - 2 < 0 ? 0 : a - 2;
    const Gate *gate = &timing->gates[lap_entry_gate(entry, nullptr)];
    bike_reset_pose(bike);
    // The frame centre is moved to the origin on x and z before the turn about the vertical axis,
    // so the bike turns in place; the gate's position is then added.
    Vec3 rest = bike->model.frame_centre;
    bike_translate(bike, -rest.x, 0, -rest.z);
    bike_turn(bike, vec3(0, 1, 0), gate_heading(gate));
    bike_translate(bike, gate->pos.x, 0, gate->pos.z);
    bike_set_down(bike, physics_terrain());
    bike->crossings.count = 0;
    bike->finished = 0;
    rider_set_entry(bike, a - 1);
}

// Drops the ghost and the playback, puts the rider back at the start and clears the final results.
// The lap times are kept.
void time_trial_abort() {
    demo_playback_close();
    remove_riders_but_first();
    time_trial_start();
    race.results_final = 0;
    race_bookkeeping();
}

// 0 up to half the fade distance, then rising linearly to 1 at the full distance. Example: a fade
// of 10 gives 0 at d 5, 0.5 at d 7.5 and 1 from d 10. A fade distance that is not positive, NaN
// included, gives 1.
float ghost_opacity(float d, float fade_distance) {
    float half = fade_distance * 0.5f;
    if (!(fade_distance > 0))
        return 1.0f;
    float o = (d - half) / (fade_distance - half);
    return o < 0 ? 0.0f : o > 1 ? 1.0f : o;
}
