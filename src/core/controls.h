// The rider's nine control channels applied to the bike ridden on this computer: steering
// (reversed when asked), brakes, throttle, the foot (sticky or held), backing up, lean, the
// clutch lever eased back in and the sequential shift.
#pragma once

#include "settings/binding.h"

struct Bike;

// What the controls remember from step to step.
struct ControlMemory {
    float dab_channel;             // the sit/dab channel of the previous step
    float sticky_dab;              // 0 or 1: the foot a sticky dab holds
};

// Applies the channels of one step to the bike. reverse_steering and sticky_dab are the
// rider's choices. The clutch follows the lever: target = clamp(1 - channel * 8/7, 0, 1),
// engaging by at most 4 steps' worth a step, releasing at once.
void controls_apply(Bike *bike, const float channels[CHANNEL_COUNT], int reverse_steering,
                    int sticky_dab, ControlMemory *memory);
