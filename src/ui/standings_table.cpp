// The standings table: meetings, rows and cells from a series and its completed events.
#include "ui/standings_table.h"

#include <cstdio>
#include <cstring>

#include "race/series.h"

namespace {

// The position of participant p in completed event e (0-based), -1 when none.
int position_in(const Series *series, int e, int p) {
    // An event counts only once it is among the completed ones and has a position array; a stored
    // position outside 0 .. robots is treated as no place, just like a missing one.
    if (e >= series->completed || !series->events[e].position)
        return -1;
    int position = series->events[e].position[p];
    return position >= 0 && position < series->robots + 1 ? position : -1;
}

// The points gained in event e alone: series_points through e less series_points through e - 1, or
// less nothing for the first event.
int points_of(const Series *series, int e, int p) {
    return series_points(series, p, e) - (e > 0 ? series_points(series, p, e - 1) : 0);
}

// "%d (%d)", "%d (%d-%d)", "%d (%d-%d-%d)", or "- (%d-)" while only the first is run.
void cell_text(const Series *series, int first, int last, int p, char *out, int size) {
    // A meeting whose first event has not run keeps an empty cell.
    out[0] = 0;
    if (first >= series->completed)
        return;
    char positions[STANDINGS_CELL_CHARS + 1] = "";
    int used = 0;
    // Runs over the meeting's completed events only, joining 1-based places with "-" and writing
    // "-" for no place.
    for (int e = first; e <= last && e < series->completed && used < size; e++) {
        int position = position_in(series, e, p);
        if (position >= 0)
            used += snprintf(positions + used, sizeof positions - size_t(used), "%s%d", e > first ? "-" : "", position + 1);
        else
            used += snprintf(positions + used, sizeof positions - size_t(used), "%s-", e > first ? "-" : "");
        // snprintf returns the length it wanted to write, so used is held at the terminator and
        // later writes get a size of at least 1.
        if (used >= int(sizeof positions))
            used = int(sizeof positions) - 1;
    }
    // For events 0..1 with one completed and the player 3rd (position 2), the text is "- (3-)".
    // With both completed and the player 3rd and then 4th, it is "<points of event 1> (3-4)".
    if (last >= series->completed)
        snprintf(out, size_t(size), "- (%s-)", positions);
    else
        snprintf(out, size_t(size), "%d (%s)", points_of(series, last, p), positions);
}

}  // namespace

void standings_table_build(const Series *series, const char *plate, StandingsTable *table) {
    table->meetings = 0;
    table->rows = 0;
    int events = series->event_count > 0 ? series->event_count : 0;
    // Keeps completed within 0 .. events, so events[completed] below is read only when it names a
    // real, unrun event.
    int completed = series->completed < 0 ? 0 : series->completed > events ? events : series->completed;
    if (completed < events)
        snprintf(table->heading, sizeof table->heading, "Next Event: %.900s",
                 series->events[completed].title ? series->events[completed].title : "");
    else
        snprintf(table->heading, sizeof table->heading, "%.900s Final Standings",
                 series->title ? series->title : "");
    int start = 0;
    // A meeting ends at each event with a nonzero points[0], and at the last event whatever its
    // points, taking in the events since the previous meeting. For the sequence heat (0), final,
    // final, the meetings are 0..1 and 2..2. Events beyond STANDINGS_MAX_MEETINGS meetings get no
    // meeting.
    for (int e = 0; e < events && table->meetings < STANDINGS_MAX_MEETINGS; e++) {
        if (series->events[e].points[0] == 0 && e < events - 1)
            continue;
        table->first_event[table->meetings] = start;
        table->last_event[table->meetings] = e;
        table->meetings++;
        start = e + 1;
    }
    // The robots plus the player, clamped to the row array.
    int count = series->robots + 1;
    if (count > STANDINGS_MAX_ROWS)
        count = STANDINGS_MAX_ROWS;
    if (count < 0)
        count = 0;
    // A copy with the clamped completed count, so cells and tie-breaks never go past the events
    // that have run.
    Series view = *series;
    view.completed = completed;
    for (int p = 0; p < count; p++) {
        StandingsRow &row = table->row[table->rows++];
        row.participant = p;
        // The player is the participant after the last robot.
        row.player = p == series->robots;
        if (row.player)
            snprintf(row.number, sizeof row.number, "%.3s", plate ? plate : "");
        else
            snprintf(row.number, sizeof row.number, "%d", series->robot ? series->robot[p] : p);
        // No completed event gives a total of 0.
        row.total = completed > 0 ? series_points(&view, p, completed - 1) : 0;
        for (int m = 0; m < table->meetings; m++)
            cell_text(&view, table->first_event[m], table->last_event[m], p, row.cell[m], sizeof row.cell[m]);
    }
    // Higher totals first; ties by the better place in the latest completed event, then by
    // participant.
    int latest = completed - 1;
    for (int i = 0; i < table->rows; i++)
        table->order[i] = i;
    // An insertion sort over order: a row moves up only while it strictly beats the one above, so
    // full ties keep participant order.
    for (int i = 1; i < table->rows; i++) {
        for (int j = i; j > 0; j--) {
            const StandingsRow &a = table->row[table->order[j - 1]], &b = table->row[table->order[j]];
            int before = b.total > a.total;
            if (b.total == a.total && latest >= 0) {
                int pa = position_in(&view, latest, a.participant), pb = position_in(&view, latest, b.participant);
                // No place sorts after every real place.
                pa = pa < 0 ? 1 << 20 : pa;
                pb = pb < 0 ? 1 << 20 : pb;
                before = pb < pa;
            }
            if (!before)
                break;
            int swap = table->order[j - 1];
            table->order[j - 1] = table->order[j];
            table->order[j] = swap;
        }
    }
}
