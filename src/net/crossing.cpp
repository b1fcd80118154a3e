// Gate crossings that arrive over the network, applied to a rider's crossing list with the
// lap-finish rule judged by crossing step.
#include "bike/bike.h"
#include "net/net_local.h"
#include "race/timing.h"

// The lap-finish rule for a crossing received by the network: a rider finishes at the end
// of a lap when it completed the race's laps, or when someone finished before it did (by
// crossing step, not by the order the reports arrived in).
static int finish_earlier_than(int step, int except) {
    int a = first_lap_entries(), b = lap_entries();
    if (b <= 0 || race.total_laps <= 0 || race.total_laps >= LAPS_UNKNOWN)
        return 0;
    int last = a - 1 + b * (race.total_laps - 1);
    for (int s = 0; s < RIDER_SLOTS; s++) {
        const Bike *other = race.bike[s];
        if (!other || s == except)
            continue;
        int at = rider_crossing(other, last);
        if (at >= 0 && at < step)
            return 1;
    }
    return 0;
}

void net_crossing_apply(int slot, int index, int step) {
    Bike *bike = race.bike[slot];
    int before = rider_progress(bike);
    while (bike->crossings.count < index + 1) {
        int none = -1;
        array_push(&bike->crossings, &none);
    }
    *array_get<int>(&bike->crossings, index) = step;
    bike->crossings.count = index + 1;
    bike->next_lap_entry = index + 1;
    bike->stopped = 0;
    if (index + 1 < before)
        bike->finished = 0;
    int a = first_lap_entries(), b = lap_entries();
    int r = index + 1;
    if (b > 0 && r - a >= 0 && (r - a) % b == 0 && !bike->finished &&
        ((r - a) / b + 1 >= race.total_laps || finish_earlier_than(step, slot)))
        bike->finished = 1;
}


void net_finish_check() {
    int a = first_lap_entries(), b = lap_entries();
    if (b <= 0)
        return;
    for (int slot = 0; slot < RIDER_SLOTS; slot++) {
        Bike *bike = race.bike[slot];
        if (!bike || bike->finished || race.controller[slot] != CONTROL_OUTSIDE)
            continue;
        int r = bike->crossings.count;
        if (r - a < 0 || (r - a) % b != 0)
            continue;
        int step = *array_get<int>(&bike->crossings, r - 1);
        if ((r - a) / b + 1 >= race.total_laps || finish_earlier_than(step, slot))
            bike->finished = 1;
    }
}
