// A virtual game controller for the display tests: SDL's virtual joystick with every standard
// axis and button, plugged in and opened as the test's hand on it. SDL's virtual pads exist
// only in the process that made them. Include it only in display tests that link SDL.
#pragma once

#include <SDL.h>

// Plugs in a pad named name and opens it; *index gets its device index (for
// SDL_JoystickDetachVirtual). Null, with SDL's reason in SDL_GetError, when it can't be made.
inline SDL_Joystick *virtual_pad_plug(const char *name, int *index)
{
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = name;
    *index = SDL_JoystickAttachVirtualEx(&desc);
    return *index >= 0 ? SDL_JoystickOpen(*index) : nullptr;
}
