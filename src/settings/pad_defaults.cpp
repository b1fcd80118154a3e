// Default riding bindings for a newly plugged controller.
#include "settings/pad_defaults.h"

#include <cstdio>
#include <cstring>

enum {
    CONTROLLER_CODES = 65536,      // controller buttons have codes from here up
};

// One riding binding: an axis with its range, or a button.
struct PadDefault {
    int binding;
    int axis;                      // -1 for a button
    float min, max;                // axis range, raw / 32768
    int button;
};

// The trigger and stick ranges leave a sixteenth at each end for rest and travel.
static const PadDefault GAMEPAD[] = {
    {BIND_THROTTLE, 5, 0.0625f, 0.9375f, 0},      {BIND_FRONT_BRAKE, 4, 0.0625f, 0.9375f, 0},
    {BIND_LEFT, 0, -0.0625f, -0.9375f, 0},        {BIND_RIGHT, 0, 0.0625f, 0.9375f, 0},
    {BIND_LEAN_FORWARD, 1, -0.0625f, -0.9375f, 0}, {BIND_LEAN_BACKWARD, 1, 0.0625f, 0.9375f, 0},
    {BIND_REAR_BRAKE, -1, 0, 0, 0},               {BIND_DAB, -1, 0, 0, 1},
    {BIND_CLUTCH, -1, 0, 0, 2},                   {BIND_BACK_UP, -1, 0, 0, 3},
    {BIND_UPSHIFT, -1, 0, 0, 10},                 {BIND_DOWNSHIFT, -1, 0, 0, 9},
};

static const PadDefault STICK[] = {
    {BIND_LEFT, 0, -0.0625f, -0.9375f, 0},        {BIND_RIGHT, 0, 0.0625f, 0.9375f, 0},
    {BIND_LEAN_FORWARD, 1, -0.0625f, -0.9375f, 0}, {BIND_LEAN_BACKWARD, 1, 0.0625f, 0.9375f, 0},
    {BIND_THROTTLE, -1, 0, 0, 0},                 {BIND_FRONT_BRAKE, -1, 0, 0, 1},
    {BIND_REAR_BRAKE, -1, 0, 0, 2},               {BIND_CLUTCH, -1, 0, 0, 3},
    {BIND_DOWNSHIFT, -1, 0, 0, 4},                {BIND_UPSHIFT, -1, 0, 0, 5},
    {BIND_DAB, -1, 0, 0, 6},                      {BIND_BACK_UP, -1, 0, 0, 7},
};

// A binding that reads a controller: any axis, a resolved controller button, or a button
// written as "dev.key[n]", "dev button n" or one of the joystick and mouse aliases.
static int names_controller(const KeyBinding *b) {
    if (b->axis_name)
        return 1;
    if (b->key_code >= CONTROLLER_CODES)
        return 1;
    const char *k = b->key_name;
    return k && (strstr(k, ".key[") || strstr(k, " button ") || strncmp(k, "joystick-", 9) == 0 ||
                 strncmp(k, "mouse-", 6) == 0);
}

int bindings_pad_defaults(KeyBinding bindings[BINDING_COUNT], const char *device, int gamepad) {
    if (!device || !*device)
        return 0;
    for (int i = 0; i < BINDING_COUNT; i++)
        if (names_controller(&bindings[i]))
            return 0;
    const PadDefault *table = gamepad ? GAMEPAD : STICK;
    for (int i = 0; i < CONTROL_BINDINGS; i++) {
        const PadDefault &d = table[i];
        char text[BINDING_NAME_CHARS + 64];
        if (d.axis >= 0)
            snprintf(text, sizeof text, "(%f,%f)%.200s axis %d", double(d.min), double(d.max),
                     device, d.axis);
        else
            snprintf(text, sizeof text, "(k)%.200s button %d", device, d.button);
        binding_parse(&bindings[d.binding], text);
        binding_resolve(&bindings[d.binding]);
    }
    return 1;
}
