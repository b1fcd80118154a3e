// The series standings table of the standings screen, computed apart from drawing: the
// meetings (a scoring event with the non-scoring events directly before it), one row per
// participant ordered by total and then by the latest completed event, and each cell's text.
#pragma once

struct Series;

enum {
    STANDINGS_BLOCK = 8,           // meetings per table block
    STANDINGS_MAX_MEETINGS = 64,   // meetings shown at most
    STANDINGS_MAX_ROWS = 161,      // robots and the player
    STANDINGS_CELL_CHARS = 31,
};

struct StandingsRow {
    int participant;               // 0 .. robots - 1 a robot, robots the player
    int player;                    // the player's row (drawn in light blue)
    char number[16];               // the robot's number, or the player's plate
    int total;
    char cell[STANDINGS_MAX_MEETINGS][STANDINGS_CELL_CHARS + 1];   // "" for a meeting not yet run
};

struct StandingsTable {
    char heading[1024];            // "Next Event: ..." or "... Final Standings"
    int meetings;
    int first_event[STANDINGS_MAX_MEETINGS];   // each meeting's events run first .. last
    int last_event[STANDINGS_MAX_MEETINGS];
    int rows;
    StandingsRow row[STANDINGS_MAX_ROWS];   // by participant
    int order[STANDINGS_MAX_ROWS];          // row indices in standing order
};

// Fills table for series; plate is the player's "Number" text. Never fails: a series with
// no events gives no meetings.
void standings_table_build(const Series *series, const char *plate, StandingsTable *table);
