// Frame timing: the granted length of a frame and the steps it runs.
#include "core/frame.h"

#include "bike/bike.h"
#include "net/net.h"

double frame_seconds(TimeStamp t) { return double(t.sec) + double(t.usec) * 1e-6; }

int frame_bin(double elapsed) {
    for (int k = 0; k < FRAME_BINS - 1; k++)
        if (elapsed < STEP_SECONDS * double(1 << k))
            return k;
    return FRAME_BINS - 1;
}

double frame_grant(const FrameRules *rules, double elapsed, double *sleep_for) {
    *sleep_for = 0.0;
    if (!rules->connected && rules->lock_fps > 0.0f) {
        double length = 1.0 / double(rules->lock_fps);
        if (elapsed < length)
            *sleep_for = length - elapsed;
        return length;
    }
    if (!rules->connected && rules->warp)
        return double(WARP_STEPS) * STEP_SECONDS;
    if (elapsed >= STEP_SECONDS)
        return elapsed < FRAME_MAX_SECONDS ? elapsed : FRAME_MAX_SECONDS;
    *sleep_for = STEP_SECONDS - elapsed;
    return 0.0;
}

void frame_clock_start(FrameClock *clock, double now) {
    *clock = FrameClock{};
    clock->last = now;
    clock->started = 1;
    clock->shortest = 1e9;
}

// Sleeps for seconds in slices of about a millisecond, pumping input between them so that
// it is stamped near its moment; the last slice is slept to the moment without a pump.
static void sleep_pumping(double seconds, void (*pump)()) {
    double end = frame_seconds(time_now()) + seconds;
    for (;;) {
        double left = end - frame_seconds(time_now());
        if (left > 0.002 && pump) {
            pump();
            left = end - frame_seconds(time_now());
        }
        if (left <= 0.0)
            return;
        int64_t micros = int64_t((left > 0.002 ? 0.001 : left) * 1e6);
        sleep_until(micros / 1000000, micros % 1000000);
    }
}

static void frame_record(FrameClock *clock, double length, double now) {
    if (length < clock->shortest)
        clock->shortest = length;
    if (length > clock->longest)
        clock->longest = length;
    clock->last = now;
    clock->target += length;
    clock->game += length;
}

double frame_pace() { return net_pace_factor(physics_step_count(), physics_race_start()); }

double frame_advance(FrameClock *clock, const FrameRules *rules, void (*pump)()) {
    double now = frame_seconds(time_now());
    clock->histogram[frame_bin(now - clock->last)]++;
    for (;;) {
        double sleep_for;
        double length = frame_grant(rules, now - clock->last, &sleep_for);
        if (sleep_for > 0.0) {
            sleep_pumping(sleep_for, pump);
            now = frame_seconds(time_now());
        }
        if (length > 0.0) {
            // Under a cap the frame is exactly 1/cap long. A frame on time keeps to the cap's
            // schedule, so that the sleep's overshoot is taken from the next frame instead of
            // slowing game time against the clock; a late frame starts the schedule anew.
            if (sleep_for > 0.0 && !rules->connected && rules->lock_fps > 0.0f &&
                now - (clock->last + length) < length)
                now = clock->last + length;
            if (rules->connected)
                length *= frame_pace();
            frame_record(clock, length, now);
            return length;
        }
    }
}

double frame_advance_fixed(FrameClock *clock, double length, double now) {
    clock->histogram[frame_bin(now - clock->last)]++;
    frame_record(clock, length, now);
    return length;
}

// The simulation runs up to the clock, never past it: a step that would end after the frame's
// reading waits for the next frame, so every step stands for a moment that has happened and
// a key reaches the step whose moment is at or after it, less than a step later.
int frame_step_due(const FrameClock *clock) {
    return clock->simulated + STEP_SECONDS <= clock->target + 1e-9;
}

int frame_next_step(FrameClock *clock, double *deadline_from_now) {
    if (!frame_step_due(clock))
        return 0;
    clock->simulated += STEP_SECONDS;
    *deadline_from_now = -(clock->target - clock->simulated);
    return 1;
}
