// The main loop's per-step part, shared by the game and the headless tools: the step's input
// events and the bindings' levels, the nine control channels applied to the bike ridden on
// this computer, then the simulation step of every rider. The game hands in its input
// source; tools where nobody is at the controls pass none and run the same steps.
#pragma once

#include "core/controls.h"
#include "settings/binding.h"

// The game's side of a step: where the events come from and what the keys do beyond the
// bindings (menus, views, pause, screenshots). Every member may be null.
struct LoopInput {
    // The next event stamped no later than deadline (seconds on the platform clock), or any
    // pending one when take_all: 1 with its code and pressed flag, 0 when there is none.
    int (*next_event)(double deadline, int take_all, int *code, int *pressed);
    // One event by the loop's key rules, after the bindings took their levels from it.
    void (*event)(int code, int pressed);
    // 1 when a menu holds the race still this step (a menu open over the local rider).
    int (*race_held)();
    // The view controls that read the channels (chase orbit, track and free cameras).
    void (*view_controls)(const float channels[CHANNEL_COUNT]);
};

// The per-step state the loop keeps.
struct LoopStep {
    float levels[CONTROL_BINDINGS];    // each control binding's level: 1/0 for keys, 0..1 axes
    float channels[CHANNEL_COUNT];     // this step's sums
    ControlMemory controls;
};

// Clears the levels, channels and control memory (a new race, a new window).
void loop_step_reset(LoopStep *step);
// One step: with input, takes its events up to deadline (every pending one when last is
// set), sums the channels and, unless a menu holds the race, applies them to the viewed bike
// when it is ridden here and runs the view controls; then, unless paused or without a track,
// the step driver, and the per-step hook (audio recording).
void loop_step_run(LoopStep *step, const LoopInput *input, double deadline, int last);

// Called after every simulated step (the audio recorder's 690 samples); null for none.
void loop_set_step_hook(void (*after_step)());
