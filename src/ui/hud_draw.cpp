// Drawing the HUD from what hud_compute worked out: the tachometer with its needle and the
// gear cell, the pit board, the lapping strip, the track map with the riders and the viewed
// rider's arrow, the start title, then the overlay (results, status lines, messages).
#include "ui/hud_draw.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "bike/bike.h"

#include <ode/ode.h>
#include "common/console.h"
#include "render/texture.h"
#include "settings/settings.h"
#include "track/track.h"
#include "ui/draw2d.h"
#include "ui/font.h"
#include "ui/hud.h"
#include "ui/text.h"

namespace {

const float PI = 3.14159265f;
HudFrame g_frame;                  // what this frame shows (kept static: nothing allocated)

void centred(int width, int y, int size, const char *text, float r, float g, float b, float a) {
    text_draw((width - text_width(text, size)) / 2, y, size, text, r, g, b, a);
}

// The dial is a square 0.4668 of the window height tall in the bottom-right corner; cx, cy is its
// centre and half its radius in pixels.
void tachometer(int width, int height, const HudFrame &f) {
    float side = 0.4668f * height, half = side * 0.5f;
    float cx = width - half, cy = height - half;
    draw2d_picture(texture_get("!@tach.png"), cx - half, cy - half, cx + half, cy + half, 0, 0, 1, 1, 1, 1, 1, 1);
    // 0 degrees points the needle straight up and positive angles turn it clockwise on screen: at
    // 90 degrees s = 1, c = 0, so the tip (0, 0.75) lands at cx + 0.75 half, cy, to the right of
    // centre.
    float a = f.needle_degrees * PI / 180.0f;
    float s = std::sin(a), c = std::cos(a);
    // Dial frame: x right, y up; the window's y runs down.
    auto px = [&](float x, float y) { return cx + (x * c + y * s) * half; };
    auto py = [&](float x, float y) { return cy - (-x * s + y * c) * half; };
    // A needle triangle from a base at 0.25 of the radius to the tip at 0.75; the fourth corner
    // sits mid-base so that it can go out as a quad.
    const float xy[8] = {px(0, 0.75f), py(0, 0.75f), px(0.1f, 0.25f), py(0.1f, 0.25f),
                         px(0, 0.25f), py(0, 0.25f), px(-0.1f, 0.25f), py(-0.1f, 0.25f)};
    float rgba[16];
    for (int i = 0; i < 4; i++) {
        rgba[i * 4] = 0.75f;
        rgba[i * 4 + 1] = rgba[i * 4 + 2] = 0;
        rgba[i * 4 + 3] = 1;
    }
    draw2d_quad(xy, rgba);
    // The needle goes out here, ahead of the gear cell: the cell spans a third of the radius
    // around the centre, so it covers the needle's base at 0.25.
    draw2d_flush();
    float g = side / 6.0f;
    // The shifter picture is a 3 x 3 grid of cells. For example, gear 4 gives column 1 and row 1,
    // the texture square 1/3 .. 2/3 on both axes.
    draw2d_picture(texture_get("!@shifter.png"), cx - g, cy - g, cx + g, cy + g, f.gear_column / 3.0f,
                   f.gear_row / 3.0f, (f.gear_column + 1) / 3.0f, (f.gear_row + 1) / 3.0f, 1, 1, 1, 1);
}

void pit_board(int height, const HudFrame &f) {
    // A square board 0.6227 of the height on a side in the bottom-left corner.
    float size = 0.6227f * height;
    float top = height - size;
    // The picture's band 0.1875 .. 0.875 over the board area 0.125 .. 0.8125 from the bottom.
    float y0 = top + (1.0f - 0.8125f) * size, y1 = top + (1.0f - 0.125f) * size;
    draw2d_picture(texture_get("!@pitboard.png"), 0, y0, size, y1, 0, 0.1875f, 1, 0.875f, 1, 1, 1, 1);
    // For example, a height of 600 gives a board of 373.6 px, so small = 26, big = 32, x = 83 and
    // the plate's y = 345.
    int small = int(0.0703f * size), big = int(0.0703f * 1.25f * size);
    int x = int(0.371f * size * 0.6f);
    int y = int(top + (1.0f - 0.68f) * size);
    text_draw(x, y, big, f.plate, 0, 0, 0, 1);
    // The plate is followed by two big rows of space before the lap line.
    y += big * 2;
    text_draw(x, y, big, f.lap_line, 0, 0, 0, 1);
    y += big + small / 2;
    text_draw(x, y, small, f.gap_line, 0, 0, 0, 1);
    // Last and Best are empty until there is something to show, so each one moves down a small row
    // only when drawn, and Best takes Last's place when Last is empty.
    if (f.last_line[0]) {
        y += small;
        text_draw(x, y, small, f.last_line, 0, 0, 0, 1);
    }
    if (f.best_line[0]) {
        y += small;
        text_draw(x, y, small, f.best_line, 0, 0, 0, 1);
    }
}

void track_map(int width, int height) {
    Track *track = track_get();
    // A zero or negative texture means there is no map; world_size is divided by below, so a
    // non-positive value skips the map too.
    unsigned tid = track->map_texture > 0 ? unsigned(track->map_texture) : 0;
    if (!tid || track->terrain.world_size <= 0)
        return;
    // The map is a square half the dial's side (0.2334 of the height) in the top-right corner.
    float side = 0.2334f * height;
    float left = width - side, top = 0;
    draw2d_picture(tid, left, top, left + side, top + side, 0, 0, 1, 1, 1, 1, 1, 0.85f);
    float world_x = track->terrain.world_size, world_z = track->terrain.world_size;
    // World x runs right and world z runs down the map, both scaled by world_size. For example,
    // side 140, world 1000 and x 500 give left + 70.
    auto mx = [&](float x) { return left + x / world_x * side; };
    auto my = [&](float z) { return top + z / world_z * side; };
    // First pass: a black box side/32 wide under every present bike, whether it is in the
    // standings or not.
    for (Bike *bike : race.bike) {
        if (!bike)
            continue;
        Vec3 p = bike_position(bike);
        float h = side / 64.0f;
        draw2d_box(mx(p.x) - h, my(p.z) - h, mx(p.x) + h, my(p.z) + h, 0, 0, 0, 1);
    }
    // Standings entry 0 is the leader; -1 when there are no standings, so no slot matches.
    int leader = race.standings_count > 0 ? race.standings[0].slot : -1;
    // Walking from last to first draws the leader's dot last, on top of any others.
    for (int i = race.standings_count - 1; i >= 0; i--) {
        const Bike *bike = race.bike[race.standings[i].slot];
        if (!bike)
            continue;
        Vec3 p = bike_position(bike);
        // Half the black box's size, so each dot keeps a black rim.
        float h = side / 128.0f;
        float r = 1, g = 1, b = 1;
        // The finished test comes first: a finished leader is grey, not green (r = b = 0).
        if (bike->finished)
            r = g = b = 0.25f;
        else if (race.standings[i].slot == leader)
            r = b = 0;
        draw2d_box(mx(p.x) - h, my(p.z) - h, mx(p.x) + h, my(p.z) + h, r, g, b, 1);
    }
    int slot = race.viewed;
    const Bike *viewed = slot >= 0 && slot < RIDER_SLOTS ? race.bike[slot] : nullptr;
    if (!viewed)
        return;
    // The arrow along the heading: the forward axis (-z of the frame) on the ground.
    const double *rot = dBodyGetRotation(bike_body(viewed));
    // ODE's rotation is row-major 3 x 4, so rot[2], rot[6] and rot[10] are the body's z axis; its
    // negated x and z parts give the forward direction on the ground.
    float fx = float(-rot[2]), fz = float(-rot[10]);
    float length = std::sqrt(fx * fx + fz * fz);
    // Pointing nearly straight up or down leaves no ground direction to normalise, so no arrow is
    // drawn.
    if (length < 1e-4f)
        return;
    fx /= length;
    fz /= length;
    Vec3 p = bike_position(viewed);
    float cx = mx(p.x), cy = my(p.z);
    auto arrow = [&](float size, float r, float g, float b) {
        float sx = -fz, sz = fx;   // side direction
        // An arrowhead: the tip one size ahead, the wings half a size back and half a size to each
        // side, and the notch 0.2 behind the centre.
        const float xy[8] = {cx + fx * size, cy + fz * size, cx + sx * size * 0.5f - fx * size * 0.5f,
                             cy + sz * size * 0.5f - fz * size * 0.5f, cx - fx * size * 0.2f,
                             cy - fz * size * 0.2f, cx - sx * size * 0.5f - fx * size * 0.5f,
                             cy - sz * size * 0.5f - fz * size * 0.5f};
        const float rgba[16] = {r, g, b, 1, r, g, b, 1, r, g, b, 1, r, g, b, 1};
        draw2d_quad(xy, rgba);
    };
    // A larger black arrow under a smaller red one gives the red arrow a black outline.
    arrow(side * 0.05f, 0, 0, 0);
    arrow(side * 0.032f, 1, 0, 0);
    draw2d_flush();
}

// The lean arc: how far the ground below the bike tilts in the bike's own frame, as a ring
// segment rising from the horizontal on the low side; red beyond 36 degrees.
void lean_arc(int width, int height) {
    int slot = race.viewed;
    const Bike *bike = slot >= 0 && slot < RIDER_SLOTS ? race.bike[slot] : nullptr;
    const Terrain *terrain = &track_get()->terrain;
    // Also off when the lean indicator setting's index is 0, or when the terrain has no heights to
    // take a normal from.
    if (!bike || !settings.setup.lean_indicator.index || !terrain->heights)
        return;
    Vec3 p = bike_position(bike), n;
    terrain_face_normal(terrain, p.x, p.z, &n);
    const double *r = dBodyGetRotation(bike_body(bike));
    // The body's x and y axes are the rotation's first two columns.
    float nx = float(r[0] * n.x + r[4] * n.y + r[8] * n.z);
    float ny = float(r[1] * n.x + r[5] * n.y + r[9] * n.z);
    float e = std::atan2(nx, ny);
    // Screen angles run clockwise from up, so -PI/2 is the left horizontal. For example, e = 0.3
    // sweeps -1.27 .. -1.57, an arc of 0.3 rad rising from the left horizontal.
    float from = e >= 0 ? e - PI / 2 : PI / 2, to = e >= 0 ? -PI / 2 : e + PI / 2;
    // Points along the arc grow with the lean, from 2 at e = 0 to 33 at PI; e = 0.3 gives 4
    // points, so 3 segments.
    int pairs = int(std::fabs(e) * 31.0f / PI) + 2;
    float unit = 0.9336f * height, cx = width * 0.5f, cy = height * 0.5f;
    float red = std::fabs(e) > 0.6283f ? 1.0f : 0.0f;
    for (int i = 0; i + 1 < pairs; i++) {
        float a0 = from + (to - from) * float(i) / float(pairs - 1);
        float a1 = from + (to - from) * float(i + 1) / float(pairs - 1);
        // Each segment spans half the radius to the full radius (0.9336 of the height).
        const float xy[8] = {cx + 0.5f * unit * std::sin(a0), cy - 0.5f * unit * std::cos(a0),
                             cx + unit * std::sin(a0),        cy - unit * std::cos(a0),
                             cx + unit * std::sin(a1),        cy - unit * std::cos(a1),
                             cx + 0.5f * unit * std::sin(a1), cy - 0.5f * unit * std::cos(a1)};
        // Transparent at the inner corners and 0.25 at the outer ones, so the ring fades toward
        // the centre; black unless red.
        const float rgba[16] = {red, 0, 0, 0, red, 0, 0, 0.25f, red, 0, 0, 0.25f, red, 0, 0, 0};
        draw2d_quad(xy, rgba);
    }
}

void strip(int width, int height, const HudFrame &f) {
    // An empty strip text shows no band at all.
    if (!f.strip[0])
        return;
    // A half-transparent blue band 1/30 of the height across the top, with the text centred in
    // white.
    int row = height / 30;
    draw2d_box(0, 0, float(width), float(row), 0, 0.5f, 1, 0.5f);
    centred(width, 0, row, f.strip, 1, 1, 1, 1);
}

void start_title(int width, int height, const HudFrame &f) {
    if (!f.title_shown || f.title_alpha <= 0)
        return;
    int big = height / 12, small = height / 20;
    centred(width, height / 3, big, f.title, 1, 1, 1, f.title_alpha);
    if (f.title_length[0])
        centred(width, height / 3 + big + small / 2, small, f.title_length, 1, 1, 1, f.title_alpha);
}

void overlay(int width, int height, const HudFrame &f) {
    (void)width;
    float row = height / 50.0f;
    int size = int(row);
    float y = 0;
    float status_x = 0;
    if (f.results_shown) {
        float table_w = 19.0f * row;
        // Layout heights in rows: title 1.5, header 0.75, one per result, then 1.25 for the total
        // and 0.5 per penalty, with a quarter-row margin. For example, 3 results and 1 penalty
        // give 7.5 rows, 90 px at a height of 600.
        float rows = 2.0f + 0.5f + f.result_count + (f.total_time[0] ? 1.5f + 0.5f * f.penalty_count : 0);
        // The table's ground is laid as a backdrop, so that each shaded row lying on it is blended
        // once; the rows' edges on whole pixels go to the rasteriser as lines.
        draw2d_backdrop(0, 0, std::round(table_w), std::round(rows * row), 0, 0, 0, 0.25f);
        // The table changes only as riders cross lines: its texts come from the label cache.
        text_label(int(row * 0.3f), 0, size, f.results_final ? "Final Results" : "Unofficial Results", 1, 1, 1, 1);
        y = row * 1.5f;
        const char *heads[6] = {"Pos.", "No.", "Lap", "Gap", "Best Time", "BLap"};
        // Column x positions, in rows from the left edge.
        const float columns[6] = {0.3f, 2.5f, 4.7f, 6.9f, 11.0f, 15.8f};
        for (int c = 0; c < 6; c++)
            text_label(int(columns[c] * row), int(y), size / 2, heads[c], 0.9f, 0.9f, 0.9f, 1);
        y += row * 0.75f;
        for (int i = 0; i < f.result_count; i++) {
            const HudResultRow &r = f.results[i];
            // Every second row gets a faint white band.
            if (i % 2)
                draw2d_box(0, std::round(y), std::round(table_w), std::round(y + row), 1, 1, 1, 0.08f);
            // The viewed rider's row is full white; the others are grey 0.75.
            float shade = r.viewed ? 1.0f : 0.75f;
            const char *cells[6] = {r.position, r.plate, r.laps, r.gap, r.best, r.best_lap};
            for (int c = 0; c < 6; c++)
                text_label(int(columns[c] * row), int(y), size, cells[c], shade, shade, shade, 1);
            y += row;
        }
        if (f.total_time[0]) {
            y += row * 0.25f;
            text_label(int(row * 0.3f), int(y), size, f.total_time, 1, 1, 1, 1);
            y += row;
            for (int i = 0; i < f.penalty_count; i++, y += row * 0.5f)
                text_label(int(row * 0.3f), int(y), size / 2, f.penalty[i], 1, 0.2f, 0.2f, 1);
        }
        // With the table shown, the status lines move to its right.
        status_x = 19.5f * row;
    }
    float sy = 0;
    for (int i = 0; i < f.status_count; i++, sy += row)
        text_draw(int(status_x + row * 0.3f), int(sy), size, f.status[i], 1, 1, 1, 1);
    float my = (f.results_shown && status_x == 0) ? y : sy;
    for (int i = 0; i < console_shown_count(); i++, my += row)   // messages stay a while
        text_label(int(status_x + row * 0.3f), int(my), size, console_shown_line(i), 1, 1, 1, 1);
}

}  // namespace

void hud_draw(int width, int height, const HudInputs *in, int rider_hud) {
    if (width <= 0 || height <= 0)
        return;
    // Each call fills g_frame afresh before any helper reads it; a zero or negative size returns
    // before this, leaving the previous frame's contents.
    hud_compute(in, &g_frame);
    text_begin(width, height);
    // Without rider_hud only the overlay is drawn; the map and start title need no viewed bike,
    // only the instruments, board, strip and arc do.
    if (rider_hud) {
        if (g_frame.has_bike) {
            tachometer(width, height, g_frame);
            pit_board(height, g_frame);
            strip(width, height, g_frame);
            lean_arc(width, height);
        }
        track_map(width, height);
        start_title(width, height, g_frame);
    }
    overlay(width, height, g_frame);
    // Sends what is still queued (the lean arc's quads and anything after the last flush) before
    // the text pass ends.
    draw2d_flush();
    text_end();
}
