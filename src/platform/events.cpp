// The input event queue: a ring of 256 key and button changes kept in time order, filled by
// the window's messages and the controller reads, drained by the game step by step. A
// release that finds the ring full waits aside until there is room, so no control sticks.
// Also the arrows a pad's stick presses, held and repeated like keys.
#include "platform/input.h"

#include <mutex>

enum {
    KEPT_RELEASES = 64,   // releases waiting for room, one per key; plenty for held keys
};

struct EventQueue {
    std::recursive_mutex lock;          // pushes and reads may come from different threads
    InputEvent ring[INPUT_QUEUE_SIZE];
    int head;                           // index of the oldest event
    int count;                          // events in the ring
    InputEvent kept[KEPT_RELEASES];     // releases that found the ring full, oldest first
    int kept_count;
    void (*poll_window)();              // handles the window's waiting messages
    void (*read_devices)();             // reads the controllers
};

static EventQueue g_events;

static int64_t micros(TimeStamp t) { return t.sec * 1000000 + t.usec; }

// Inserts behind every event not later than it; the caller made sure there is room.
static void ring_insert(const InputEvent &event) {
    int at = g_events.count;
    while (at > 0) {
        const InputEvent &before = g_events.ring[(g_events.head + at - 1) % INPUT_QUEUE_SIZE];
        if (micros(before.time) <= micros(event.time))
            break;
        g_events.ring[(g_events.head + at) % INPUT_QUEUE_SIZE] = before;
        at--;
    }
    g_events.ring[(g_events.head + at) % INPUT_QUEUE_SIZE] = event;
    g_events.count++;
}

void input_push_event(int code, int pressed, TimeStamp time) {
    std::lock_guard<std::recursive_mutex> hold(g_events.lock);
    InputEvent event = {code, pressed, time};
    if (g_events.count < INPUT_QUEUE_SIZE && g_events.kept_count == 0) {
        ring_insert(event);
        return;
    }
    if (pressed)
        return;   // a press nobody will see is harmless; a lost release is not
    // Taps while full keep only their releases; one per key says all there is to say.
    for (int i = 0; i < g_events.kept_count; i++)
        if (g_events.kept[i].code == code)
            return;
    if (g_events.kept_count == KEPT_RELEASES) {
        // Keep the newest state of every key: the oldest kept release gives way.
        for (int i = 1; i < KEPT_RELEASES; i++)
            g_events.kept[i - 1] = g_events.kept[i];
        g_events.kept_count--;
    }
    g_events.kept[g_events.kept_count++] = event;
}

// Moves kept releases into the ring while there is room.
static void kept_refill() {
    int moved = 0;
    while (moved < g_events.kept_count && g_events.count < INPUT_QUEUE_SIZE)
        ring_insert(g_events.kept[moved++]);
    for (int i = moved; i < g_events.kept_count; i++)
        g_events.kept[i - moved] = g_events.kept[i];
    g_events.kept_count -= moved;
}

static int queue_take(const TimeStamp *until, InputEvent *event) {
    std::lock_guard<std::recursive_mutex> hold(g_events.lock);
    if (g_events.count == 0)
        return 0;
    const InputEvent &oldest = g_events.ring[g_events.head];
    if (until && micros(oldest.time) > micros(*until))
        return 0;
    *event = oldest;
    g_events.head = (g_events.head + 1) % INPUT_QUEUE_SIZE;
    g_events.count--;
    kept_refill();
    return 1;
}

static int next_event(const TimeStamp *until, InputEvent *event) {
    void (*poll_window)();
    void (*read_devices)();
    {
        std::lock_guard<std::recursive_mutex> hold(g_events.lock);
        poll_window = g_events.poll_window;
        read_devices = g_events.read_devices;
    }
    if (poll_window)
        poll_window();
    if (queue_take(until, event))
        return 1;
    if (!read_devices)
        return 0;
    read_devices();
    return queue_take(until, event);
}

int input_next_event(InputEvent *event) { return next_event(nullptr, event); }

int input_next_event_until(TimeStamp until, InputEvent *event) {
    return next_event(&until, event);
}

void input_events_clear() {
    std::lock_guard<std::recursive_mutex> hold(g_events.lock);
    g_events.head = 0;
    g_events.count = 0;
    g_events.kept_count = 0;
}

void input_set_pollers(void (*poll_window)(), void (*read_devices)()) {
    std::lock_guard<std::recursive_mutex> hold(g_events.lock);
    g_events.poll_window = poll_window;
    g_events.read_devices = read_devices;
}

int stick_arrows_read(StickArrows *stick, int x, int y, double now, StickChange changes[2]) {
    int ax = x < 0 ? -x : x, ay = y < 0 ? -y : y;
    int pointing;
    if (ax > STICK_ARROW_ON || ay > STICK_ARROW_ON)
        pointing = ax > ay ? (x < 0 ? STICK_LEFT : STICK_RIGHT) : (y < 0 ? STICK_UP : STICK_DOWN);
    else if (ax >= STICK_ARROW_OFF || ay >= STICK_ARROW_OFF)
        pointing = stick->held;   // between the limits a held arrow stays held, none stays none
    else
        pointing = STICK_NONE;
    int n = 0;
    if (pointing != stick->held) {
        if (stick->held != STICK_NONE)
            changes[n++] = {stick->held, 0};
        if (pointing != STICK_NONE) {
            changes[n++] = {pointing, 1};
            stick->next_repeat = now + STICK_REPEAT_DELAY;
        }
        stick->held = pointing;
    } else if (pointing != STICK_NONE && now >= stick->next_repeat) {
        changes[n++] = {pointing, 1};
        // One repeat per read, however long the reads were apart.
        stick->next_repeat = now + STICK_REPEAT_INTERVAL;
    }
    return n;
}
