// Frame timing of the main loop: how much game time each drawn frame grants the simulation
// (real time, at most 0.125 s; exactly 1/cap under a frame-rate cap; 100 steps in warp
// mode), the steps a frame runs, the event deadline of each step, and the loop's records
// (frame-time histogram, shortest and longest frame). Needs no display.
#pragma once

#include "platform/log.h"

enum {
    FRAME_BINS = 8,                // frame-time histogram: bin k < step * 2^k, bin 7 the rest
    WARP_STEPS = 100,              // steps a frame runs in warp mode
};

constexpr double FRAME_MAX_SECONDS = 0.125;   // a slow frame stretches game time beyond this

// What sets a frame's length.
struct FrameRules {
    float lock_fps;                // frame-rate cap, 0 for none
    int warp;                      // warp mode
    int connected;                 // racing on a server: no cap, no warp
};

// The loop's clocks, in seconds.
struct FrameClock {
    double simulated;              // sum of the steps taken
    double target;                 // sum of the frame lengths granted
    double last;                   // real time of the previous frame
    double game;                   // game clock: the message display and the HUD read it
    double shortest, longest;      // granted frame lengths since the last reset of the two
    long histogram[FRAME_BINS];
    int started;                   // last holds a reading
};

// Seconds of a platform time stamp.
double frame_seconds(TimeStamp t);
// The histogram bin of a frame that took elapsed seconds.
int frame_bin(double elapsed);
// The length a frame that took elapsed seconds is granted, or 0 when the loop must sleep
// first: *sleep_for gets the seconds to sleep (the rest of 1/cap, or of one step).
double frame_grant(const FrameRules *rules, double elapsed, double *sleep_for);
// Connected, the factor a frame's length is scaled by so that this client keeps pace with
// the server's steps (faster while behind, slower while ahead); 1 when not connected.
double frame_pace();
// Starts the clocks at now: nothing simulated, nothing granted.
void frame_clock_start(FrameClock *clock, double now);
// Waits as the rules ask and grants the frame: counts the first reading in the histogram,
// sleeps through pump (called about every millisecond while waiting, so that input is
// stamped near its moment; may be null), and advances target, game clock and the shortest
// and longest records. Returns the granted length.
double frame_advance(FrameClock *clock, const FrameRules *rules, void (*pump)());
// Grants a frame length directly (tools that run at a fixed rate); returns it.
double frame_advance_fixed(FrameClock *clock, double length, double now);
// 1 while the simulation has a whole step to take before it reaches the frame's granted
// time: then *deadline_from_now is the real time the step stands for (the end of its
// interval), relative to the frame's reading (0 or negative: it has happened), and simulated
// time has advanced by one step.
int frame_next_step(FrameClock *clock, double *deadline_from_now);
// 1 when another whole step fits before the granted time (the step just taken is not the
// frame's last).
int frame_step_due(const FrameClock *clock);
