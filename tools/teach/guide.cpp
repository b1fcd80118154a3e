// The start lines' spread: each start place keeps its share of the riding width while the
// start rows last, so the field closes in with the funnel's edges in its grid order and
// takes the first turn side by side rather than meeting on one point where the funnel ends.
#include "guide.h"

#include <cmath>

namespace {
const float EDGE_FT = 4;     // kept clear of the track's edge
const float FADE_FT = 150;   // over which the spread closes in to the centreline
const float FIELD_HALF_PLACES = 10;   // start places either side of the centre a field of 20 takes
const float FIELD_SHARE = 0.8f;       // of the room either side that field spreads over
}  // namespace

float guide_side(const Course &course, float side, float past, float spread_s) {
    // A field of 20 stands on the middle 20 places: they spread over most of the width, the
    // outer places share what is left beside them.
    float grid_half = 0.5f * float(course.gate_count > 1 ? course.gate_count - 1 : 1) * course.gate_spacing;
    float field_half = std::fmin(FIELD_HALF_PLACES * course.gate_spacing, grid_half);
    float a = std::fabs(side);
    float share = a <= field_half
        ? FIELD_SHARE * a / field_half
        : FIELD_SHARE + (1 - FIELD_SHARE) * std::fmin((a - field_half) / std::fmax(grid_half - field_half, 1.0f), 1.0f);
    float room = std::fmax(0.5f * course_at(course, course.gate_s + past).width - EDGE_FT, 0.0f);
    float keep = std::fmin(std::fabs(side), share * room);
    float t = std::fmin(std::fmax((past - (spread_s - FADE_FT)) / FADE_FT, 0.0f), 1.0f);
    return std::copysign(keep, side) * 0.5f * (1 + std::cos(t * 3.14159265f));
}
