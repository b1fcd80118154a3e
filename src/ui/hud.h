// What the HUD shows, computed from the race and its timing apart from drawing: the needle's
// angle and the gear cell, the pit board's lines, the lapping strip, the start title, the
// results table with its gaps and penalties, and the status lines. hud_draw.h draws it.
#pragma once

#include "race/timing.h"

enum {
    HUD_LINE_CHARS = 127,
    HUD_STRIP_CHARS = 1023,
    HUD_STATUS_LINES = 9,
};

struct HudResultRow {
    int slot;
    int viewed;                    // the viewed rider's row (white)
    char position[8];              // "%d"
    char plate[8];                 // "%3s"
    char laps[16];                 // "L%d"
    char gap[24];                  // "%7.3f"
    char best[24];                 // "%d:%02d.%03d"
    char best_lap[16];             // "(%d)"
};

struct HudFrame {
    int has_bike;                  // the viewed slot has a bike: instruments shown
    float needle_degrees;          // clockwise from straight up
    int gear_column, gear_row;     // cell of the 3 x 3 gear picture
    char plate[8];
    char lap_line[32];             // "L%d P%d", "P%d" in a time trial
    char gap_line[32];             // "%+.1f "
    char last_line[32];            // "Last - %d:%02d.%d ", "" before the second lap
    char best_line[32];            // "Best - %d:%02d.%d", "" without a best lap
    char strip[HUD_STRIP_CHARS + 1];     // the lapping strip, "" for none
    int title_shown;
    float title_alpha;
    char title[HUD_LINE_CHARS + 1];
    char title_length[HUD_LINE_CHARS + 1];   // "%d laps", "%d minutes", ...; "" in a series
    int results_shown;
    int results_final;
    int result_count;
    HudResultRow results[RIDER_SLOTS];
    char total_time[64];           // "Total Race Time: ..." when final, else ""
    int penalty_count;
    char penalty[RIDER_SLOTS][HUD_LINE_CHARS + 1];
    int status_count;
    char status[HUD_STATUS_LINES][HUD_LINE_CHARS + 1];
};

// What the HUD reads beyond the race record.
struct HudInputs {
    double longest_frame;          // s, the longest frame since the last display; 0 none yet
    int draw_fps, draw_time, draw_ping;
    const char *track_title;       // the track's display name
    const char *series_title;      // the entered series event's title, or null
    int ping_known;                // connected with a slot of our own (0: no ping line)
    int ping_steps;                // our slot's ping, steps
    int server_step;               // the server's step estimate
};

// Fills frame for the viewed slot from the race, its timing and in.
void hud_compute(const HudInputs *in, HudFrame *frame);
// Seconds by which slot a crossed the last lap entry both crossed later than slot b (positive
// when a is behind); 0 when a crossing is missing. For the results table, the ticker and the
// pit board.
float hud_gap_seconds(int a, int b);
// The lapping strip's listing rule for one rider ahead (progress p, latest crossing step
// last_p) of the viewed rider (progress v, latest crossing last_v), with its crossing step c
// of the entry E; 1 with the seconds it followed through E in *behind. A = first-lap
// entries, B = entries per lap; B of 0 or E before the first entry lists nobody.
int hud_lapping(int p, int v, int a, int b, const Bike *viewed, int rider_step, float *behind);
