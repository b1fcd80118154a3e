// Where across the track the teaching tool guides a rider from each start place.
#pragma once

#include "course.h"

// Ft to the right of the centreline, past ft beyond the start gate, for a rider whose start
// place stands side ft right of the centre, when the start rows end spread_s ft past the gate.
float guide_side(const Course &course, float side, float past, float spread_s);
