// What the client and the server of the race protocol share inside the subsystem.
#pragma once

enum {
    NET_CROSSINGS_MAX = 4096,      // lap-sequence entries a received crossing may name
};

// Sets entry index of the slot's crossing list to step and cuts the list after it; the
// rider's next entry follows it, a rider moved back is no longer finished, and a crossing
// that ends a lap finishes the rider when it completed the race's laps or someone finished
// earlier by step. The slot must have a bike; the caller runs the bookkeeping.
void net_crossing_apply(int slot, int index, int step);
// After a batch of crossings: a rider driven from outside whose list ends a lap finishes
// when someone finished before it by step, whichever report arrived first.
void net_finish_check();
