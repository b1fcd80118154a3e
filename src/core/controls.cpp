// The control channels applied to the local bike.
#include "core/controls.h"

#include "bike/bike.h"

static float clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

void controls_apply(Bike *bike, const float channels[CHANNEL_COUNT], int reverse_steering,
                    int sticky_dab, ControlMemory *memory) {
    float steer = channels[CHANNEL_STEER];
    bike_set_steer(bike, reverse_steering ? -steer : steer);
    bike_set_front_brake(bike, channels[CHANNEL_FRONT_BRAKE]);
    bike_set_rear_brake(bike, channels[CHANNEL_REAR_BRAKE]);
    bike_set_throttle(bike, channels[CHANNEL_THROTTLE]);

    float dab = channels[CHANNEL_DAB];
    if (sticky_dab) {
        // Each press through the middle puts the foot down or lifts it.
        if (dab > 0.5f && memory->dab_channel <= 0.5f)
            memory->sticky_dab = memory->sticky_dab > 0.5f ? 0.0f : 1.0f;
        bike_set_dab(bike, memory->sticky_dab);
    } else {
        bike_set_dab(bike, dab);
    }
    memory->dab_channel = dab;

    bike_set_back_up(bike, channels[CHANNEL_BACK_UP]);
    bike_set_lean(bike, channels[CHANNEL_LEAN]);

    // A let-out lever engages the clutch no faster than a hand would; pulling is immediate.
    float target = clamp01(1.0f - channels[CHANNEL_CLUTCH] * 8.0f / 7.0f);
    float current = bike_clutch(bike);
    const float rate = float(4.0 * STEP_SECONDS);
    bike_set_clutch(bike, target > current ? (target < current + rate ? target : current + rate)
                                           : target);

    float shift = channels[CHANNEL_SHIFT];
    bike_shift(bike, shift > 0.5f ? 1 : shift < -0.5f ? -1 : 0);
}
