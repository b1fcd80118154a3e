// What the window layer and the input layer share inside the platform library (SDL side).
#pragma once

union SDL_Event;

// Opens the input side of a window: the keyboard layout's key names, the controllers (unless
// the "dinput" option is off), the cursor device, the aliases.
void input_open();
// Closes the controllers and every open axis handle.
void input_close();
// Turns one SDL event into queued key events or device changes; 1 when it was input.
int input_handle_event(const SDL_Event *event);

// The controller side of input_open / input_close / input_handle_event.
void controllers_open();
void controllers_close();
int controller_handle_event(const SDL_Event *event);
// Reads every open controller (SDL_JoystickUpdate and the plug notices).
void controllers_read();
// The value of a present controller's axis, -32767 .. 32767 (relative: motion since the
// last read, then reset).
int controller_axis_value(int slot, int axis);
// Typing mode as input_set_text_mode left it (a menu is open).
int input_text_mode();
// Tells the game's hook that a controller was plugged in (added 1) or out.
void input_device_changed(const char *device, int added, int gamepad);
