// Riding controls for a controller that is plugged in while the player rides on the keyboard:
// the game calls this from the input layer's plug-in notice, and the bindings it gives are
// written to the configuration like any others.
#pragma once

#include "settings/binding.h"

// Gives the twelve riding bindings the defaults of the controller named device, and resolves
// them, when none of the twenty bindings names a controller yet (the player has bound nothing
// to a pad; keyboard bindings of the riding controls are replaced, the other eight stay).
// A gamepad (SDL's pad layout: axes left x, left y, right x, right y, left trigger, right
// trigger; buttons A, B, X, Y, back, guide, start, sticks, shoulders, ...) gets: right trigger
// throttle, left trigger front brake, left stick steering (x) and lean (y, pushed away leans
// forward), A rear brake, B dab, X clutch, Y back up, right shoulder upshift, left shoulder
// downshift. Another stick gets axis 0 steering, axis 1 lean and buttons 0 .. 7 for throttle,
// front brake, rear brake, clutch, downshift, upshift, dab and back up. 1 when assigned.
int bindings_pad_defaults(KeyBinding bindings[BINDING_COUNT], const char *device, int gamepad);
