// The HUD's texts and angles from the race record and its timing.
#include "ui/hud.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "bike/bike.h"
#include "race/demo.h"
#include "ui/console_line.h"

namespace {

// Seconds per physics step: every step count here is scaled by it, so 128 steps make one second.
const double STEP = 1.0 / 128.0;

// Linear search of the live standings; -1 when the slot is not listed, which makes pit_board show
// "P0" and lapping_strip list nobody.
int standings_index(int slot) {
    for (int i = 0; i < race.standings_count; i++)
        if (race.standings[i].slot == slot)
            return i;
    return -1;
}

// "%d:%02d.%d" (tenths) of a time in steps.
void time_tenths(char *out, int size, const char *prefix, int steps) {
    // Tenths are truncated, not rounded: 7700 steps is 601.56 tenths, so 601, giving "1:00.1 "
    // with its trailing space.
    int tenths = int(steps * STEP * 10.0);
    snprintf(out, size_t(size), "%s%d:%02d.%d ", prefix, tenths / 600, tenths / 10 % 60, tenths % 10);
}

// Fills the plate, the lap and place line, the gap and the last and best lap times for the viewed
// rider.
void pit_board(HudFrame *f, int slot, const Bike *bike) {
    snprintf(f->plate, sizeof f->plate, "%.3s", bike_plate_text(bike));
    int index = standings_index(slot);
    if (race.time_trial)
        snprintf(f->lap_line, sizeof f->lap_line, "P%d", index + 1);
    else
        snprintf(f->lap_line, sizeof f->lap_line, "L%d P%d", completed_laps(bike) + 1, index + 1);
    // The gap to the rider one place ahead (the leader's to the second), positive when ahead.
    float gap = 0.0f;
    // A rider missing from the standings, or alone in them, gets a gap of 0.
    if (index >= 0 && race.standings_count > 1)
        gap = hud_gap_seconds(race.standings[index == 0 ? 1 : index - 1].slot, slot);
    snprintf(f->gap_line, sizeof f->gap_line, "%+.1f ", gap);
    int last = 0, best = 0;
    if (race.time_trial) {
        last = time_trial_last_lap();
        best = time_trial_best_lap();
    } else {
        // A last lap is shown only once two laps are complete.
        int laps = completed_laps(bike);
        if (laps >= 2)
            last = lap_steps(bike, laps);
        // best_lap gives a lap number; 0 or less means there is none, and no time is looked up.
        int n = best_lap(bike);
        best = n > 0 ? lap_steps(bike, n) : 0;
    }
    // Both lines are cleared first so that a zero time leaves them empty rather than stale.
    f->last_line[0] = f->best_line[0] = 0;
    if (last > 0)
        time_tenths(f->last_line, int(sizeof f->last_line), "Last - ", last);
    if (best > 0)
        time_tenths(f->best_line, int(sizeof f->best_line), "Best - ", best);
}

// Walks the riders placed above the viewed one and appends an entry for each one hud_lapping
// lists; it relies on hud_compute having emptied the strip first.
void lapping_strip(HudFrame *f, int viewed_slot, const Bike *viewed) {
    int v = rider_progress(viewed);
    int index = standings_index(viewed_slot);
    int used = 0;
    for (int i = 0; i < index; i++) {
        const Bike *rider = race.bike[race.standings[i].slot];
        if (!rider)
            continue;
        float behind;
        int p = rider_progress(rider);
        // The rider's own step at its latest entry, p - 1, is the step hud_lapping compares with
        // the viewed rider's crossing.
        if (!hud_lapping(p, v, first_lap_entries(), lap_entries(), viewed, rider_crossing(rider, p - 1), &behind))
            continue;
        int n = snprintf(f->strip + used, sizeof f->strip - size_t(used), " %.5s (%.1f) ",
                         bike_plate_text(rider), behind);
        // n < 0 is a formatting error; either that or an entry that would reach the buffer's end
        // stops the listing, and used is not advanced past it.
        if (n < 0 || used + n >= int(sizeof f->strip))
            break;
        used += n;
    }
}

void start_title(const HudInputs *in, HudFrame *f) {
    double t = physics_step_count() * STEP;
    // The title shows for the first 3 s; alpha stays 1 until 2 s, then falls linearly to 0 at 3 s
    // (t = 2.5 gives 0.5).
    f->title_shown = t < 3.0;
    double a = 3.0 - t;
    f->title_alpha = float(a < 0 ? 0 : a > 1 ? 1 : a);
    // A series title replaces the track title and leaves the length line empty.
    if (in->series_title) {
        snprintf(f->title, sizeof f->title, "%.127s", in->series_title);
        f->title_length[0] = 0;
        return;
    }
    snprintf(f->title, sizeof f->title, "%.127s", in->track_title ? in->track_title : "");
    // Rounded to whole minutes: a 38400-step limit is 300 s, so "5 minutes".
    int minutes = int(std::lround(race.time_limit * STEP / 60.0));
    if (race.time_limit == 0)
        snprintf(f->title_length, sizeof f->title_length, "%d laps", race.laps);
    else if (race.laps == 0)
        snprintf(f->title_length, sizeof f->title_length, "%d minutes", minutes);
    else
        snprintf(f->title_length, sizeof f->title_length, "%d minutes + %d laps", minutes, race.laps);
}

// Uses the final order once results are final, otherwise the live standings; the table appears
// only after the first listed rider has finished.
void results(HudFrame *f) {
    const StandingsEntry *list = race.results_final ? race.final_order : race.standings;
    int count = race.results_final ? race.final_count : race.standings_count;
    f->results_final = race.results_final;
    f->results_shown = count > 0 && race.bike[list[0].slot] && race.bike[list[0].slot]->finished;
    if (!f->results_shown)
        return;
    for (int i = 0; i < count; i++) {
        int slot = list[i].slot;
        const Bike *bike = race.bike[slot];
        // Unfinished riders are skipped in the live table, but positions come from the list index,
        // so the rows below them keep their places.
        if (!bike || (!race.results_final && !bike->finished))
            continue;
        HudResultRow &row = f->results[f->result_count++];
        row.slot = slot;
        row.viewed = slot == race.viewed;
        snprintf(row.position, sizeof row.position, "%d", i + 1);
        snprintf(row.plate, sizeof row.plate, "%3.3s", bike_plate_text(bike));
        snprintf(row.laps, sizeof row.laps, "L%d", laps_for_progress(list[i].progress));
        // Gap to the row above, as hud_gap_seconds(this, above), which is positive when this rider
        // is behind; a negative gap shows as 0.
        float gap = i > 0 ? hud_gap_seconds(slot, list[i - 1].slot) : 0.0f;
        snprintf(row.gap, sizeof row.gap, "%7.3f", gap > 0 ? gap : 0.0f);
        int n = best_lap(bike);
        int steps = n > 0 ? lap_steps(bike, n) : 0;
        // 10000 steps are 78125 ms, shown as "1:18.125".
        int ms = int(std::lround(steps * STEP * 1000.0));
        // A rider with no lap after the first has no best lap to show.
        if (n > 0) {
            snprintf(row.best, sizeof row.best, "%d:%02d.%03d", ms / 60000, ms / 1000 % 60, ms % 1000);
            snprintf(row.best_lap, sizeof row.best_lap, "(%d)", n);
        } else {
            snprintf(row.best, sizeof row.best, "-");
            row.best_lap[0] = 0;
        }
    }
    if (!race.results_final)
        return;
    // Total time runs from the race start to the winner's recorded step, clamped at 0.
    int ms = int(std::lround((list[0].step - physics_race_start()) * STEP * 1000.0));
    if (ms < 0)
        ms = 0;
    snprintf(f->total_time, sizeof f->total_time, "Total Race Time: %d:%02d.%03d", ms / 60000,
             ms / 1000 % 60, ms % 1000);
    for (int i = 0; i < count; i++) {
        int slot = list[i].slot;
        if (race.final_penalty[slot] <= 0 || !race.bike[slot])
            continue;
        // The laps the penalty took away: the final entry stands that many laps behind the
        // rider's own progress.
        int b = lap_entries();
        // Integer division: 40 entries of lost progress with 20 entries per lap give "2 laps ".
        int laps = b > 0 ? (rider_progress(race.bike[slot]) - list[i].progress) / b : 0;
        char taken[32] = "";
        if (laps > 0)
            snprintf(taken, sizeof taken, "%d %s ", laps, laps == 1 ? "lap" : "laps");
        snprintf(f->penalty[f->penalty_count++], HUD_LINE_CHARS + 1,
                 "%3.3s penalized %s%.2f seconds for cutting track", bike_plate_text(race.bike[slot]), taken,
                 race.final_penalty[slot] * STEP);
    }
}

void status(const HudInputs *in, HudFrame *f) {
    // Each call hands out the next status line and counts it, so lines appear in the order fps,
    // time, ping, render statistics.
    auto line = [f]() { return f->status[f->status_count++]; };
    if (in->draw_fps) {
        // No frame measured yet reads 0, not a division by zero.
        int fps = in->longest_frame > 0.0 ? int(1.0 / in->longest_frame) : 0;
        snprintf(line(), HUD_LINE_CHARS + 1, "FPS - %d", fps);
    }
    if (in->draw_time) {
        int steps = physics_step_count() - physics_race_start();
        time_tenths(line(), HUD_LINE_CHARS + 1, "Time - ", steps > 0 ? steps : 0);
    }
    if (in->draw_ping && in->ping_known) {
        // The ping and how far the server's step runs ahead of ours, in milliseconds.
        int offset = in->server_step - physics_step_count();
        snprintf(line(), HUD_LINE_CHARS + 1, "Ping - %dms (%dms offset)", int(std::lround(in->ping_steps * STEP * 1000.0)),
                 int(std::lround(offset * STEP * 1000.0)));
    }
    if (render_stats.on) {
        static const char *const NAMES[STAT_COUNT] = {"Ground polygons", "Model polygons", "Billboards",
                                                      "Decals", "Texture Changes", "Shader Changes"};
        for (int i = 0; i < STAT_COUNT && f->status_count < HUD_STATUS_LINES; i++) {
            // The running maxima in render_stats are updated here as a side effect of formatting.
            if (render_stats.current[i] > render_stats.maximum[i])
                render_stats.maximum[i] = render_stats.current[i];
            snprintf(line(), HUD_LINE_CHARS + 1, "%s - %d max=%d", NAMES[i], render_stats.current[i],
                     render_stats.maximum[i]);
        }
    }
}

}  // namespace

float hud_gap_seconds(int a, int b) {
    const Bike *ba = race.bike[a], *bb = race.bike[b];
    if (!ba || !bb)
        return 0.0f;
    int pa = rider_progress(ba), pb = rider_progress(bb);
    // The latest entry both riders have crossed: progress 5 and 7 compare crossings of entry 4;
    // progress 0 for either gives -1 and a gap of 0.
    int entry = (pa < pb ? pa : pb) - 1;
    int ca = rider_crossing(ba, entry), cb = rider_crossing(bb, entry);
    if (entry < 0 || ca < 0 || cb < 0)
        return 0.0f;
    return float((ca - cb) * STEP);
}

int hud_lapping(int p, int v, int a, int b, const Bike *viewed, int rider_step, float *behind) {
    // Without a normal lap (B = 0) or before the first entry there is nothing to compare.
    if (b <= 0 || v < a || p <= v || v < 1)
        return 0;
    // k is the lead in laps rounded up, and e the same track entry k laps earlier, never past the
    // viewed rider's latest entry: with b = 10, v = 15, p = 27, k = 2 and e = 6.
    int k = (p - v - 1) / b + 1;
    int e = p - b * k - 1;
    if (e < 0)
        return 0;
    int c = rider_crossing(viewed, e);
    int mine = rider_crossing(viewed, v - 1);
    if (c < 0 || mine < 0 || rider_step < 0)
        return 0;
    // Listed only if the viewed rider crossed e at most 15 s (1920 steps) before its own latest
    // entry, and the rider ahead reached its latest entry more than 0 and at most 3 s (384 steps)
    // after the viewed rider passed e.
    if (mine - c > 15 * 128 || rider_step - c <= 0 || rider_step - c > 3 * 128)
        return 0;
    *behind = float((rider_step - c) * STEP);
    return 1;
}

// Counts and strings that the parts below only append to or write conditionally are reset here
// first.
void hud_compute(const HudInputs *in, HudFrame *f) {
    f->has_bike = 0;
    f->strip[0] = 0;
    f->gap_line[0] = 0;
    f->title_length[0] = 0;
    f->total_time[0] = 0;
    f->result_count = 0;
    f->penalty_count = 0;
    f->status_count = 0;
    f->results_shown = 0;
    int slot = race.viewed;
    // An out-of-range viewed slot counts as no bike, so no instruments are shown.
    const Bike *bike = slot >= 0 && slot < RIDER_SLOTS ? race.bike[slot] : nullptr;
    if (bike) {
        f->has_bike = 1;
        float rpm = bike_rpm(bike);
        // 0.000046875 turns per rpm, less 135 degrees: 8000 rpm points straight up and 0 rpm sits
        // at -135 degrees.
        f->needle_degrees = float((rpm * 0.000046875 - 0.375) * 360.0);
        int gear = bike_gear(bike);
        gear = gear < 0 ? 0 : gear;
        // Gears fill a 3 x 3 grid row by row: gear 4 is column 1, row 1, and a negative gear is
        // shown as 0.
        f->gear_column = gear % 3;
        f->gear_row = gear / 3 % 3;
        pit_board(f, slot, bike);
        lapping_strip(f, slot, bike);
    }
    // The title, results and status parts run whether or not a bike is viewed.
    start_title(in, f);
    results(f);
    status(in, f);
}
