// The loop's per-step part: events, bindings, channels, the local bike, the step driver.
#include "core/loop_step.h"

#include <cstring>

#include "bike/bike.h"
#include "core/frame.h"
#include "core/startup.h"
#include "core/step.h"
#include "net/net.h"
#include "platform/log.h"
#include "race/timing.h"
#include "settings/settings.h"
#include "track/track.h"

static void (*g_after_step)();

void loop_set_step_hook(void (*after_step)()) { g_after_step = after_step; }

void loop_step_reset(LoopStep *step) { *step = LoopStep{}; }

// Levels of the control bindings from one event: a key binding follows its key.
static void levels_from_event(LoopStep *step, int code, int pressed) {
    for (int i = 0; i < CONTROL_BINDINGS; i++) {
        const KeyBinding *binding = &settings.bindings[i];
        if (binding->key_code == KEY_CODE_NONE || binding->key_code != code)
            continue;
        step->levels[i] = pressed ? 1.0f : 0.0f;
        if (startup.debug)
            log("Binding \"%s\" %d\n", binding->label, pressed);
    }
}

// The channels: keys at their levels, axes read now.
static void channels_sum(LoopStep *step) {
    float levels[CONTROL_BINDINGS];
    for (int i = 0; i < CONTROL_BINDINGS; i++) {
        const KeyBinding *binding = &settings.bindings[i];
        levels[i] = binding->axis ? binding_read_level(binding) : step->levels[i];
    }
    controls_sum(levels, step->channels);
}

// The viewed bike when it is ridden on this computer.
static Bike *local_bike() {
    int slot = race.viewed;
    if (slot < 0 || slot >= RIDER_SLOTS || race.controller[slot] != CONTROL_LOCAL)
        return nullptr;
    return race.bike[slot];
}

void loop_step_run(LoopStep *step, const LoopInput *input, double deadline, int last) {
    memset(step->channels, 0, sizeof step->channels);
    if (input) {
        int code, pressed;
        while (input->next_event && input->next_event(deadline, last, &code, &pressed)) {
            levels_from_event(step, code, pressed);
            if (input->event)
                input->event(code, pressed);
        }
        if (binding_capture_target())
            binding_capture_watch();
        channels_sum(step);
        if (input->race_held && input->race_held())
            return;
        if (Bike *bike = local_bike()) {
            step_time_trial_backup(step->channels[CHANNEL_BACK_UP]);
            controls_apply(bike, step->channels, settings.setup.reverse_steering.index,
                           settings.setup.sticky_dab.index, &step->controls);
        }
        if (input->view_controls)
            input->view_controls(step->channels);
    }
    // The network step: connecting, the server's packets, what is due to it. Connected,
    // pause is ignored and nothing runs until the server's first step.
    net_step(frame_seconds(time_now()));
    if (net_connected()) {
        step_control.paused = 0;
        if (net_server_step() < 1)
            return;
    }
    if (step_control.paused || !track_get()->name)
        return;
    step_all();
    if (g_after_step)
        g_after_step();
}
