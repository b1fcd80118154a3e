// Game controllers on SDL: pads SDL knows the layout of as game controllers (their triggers
// rest at 0), anything else as a raw joystick, and the pointer's motion as the relative
// "Mouse" device when the options ask for every device. Controllers are listed at opening
// (the roll call) and whenever one is plugged in; an unplugged one releases its buttons and
// reads centred until it comes back to the same slot.
//
// While a menu is open, a pad's left stick presses the D-pad's buttons: past half way, held
// and repeated like keys (stick_arrows_read), released when it comes back or the menu closes.
//
// The names "Joystick1", "Joystick2", ... (and the "joystick-a-x" style aliases built on
// them) name the controllers in the order they were first plugged in during the run.
#include "platform/input.h"

#include "platform/input_local.h"
#include "platform/log.h"

#include <SDL.h>
#include <cstring>

struct Pad {
    SDL_Joystick *joystick;        // open handle, null while unplugged
    SDL_GameController *controller;   // when SDL knows the layout, else null
    SDL_JoystickID instance;       // SDL's id of the plugged device, -1 when unplugged
    unsigned char buttons[INPUT_DEVICE_MAX_BUTTONS];   // 1 while held
    int motion[2];                 // the "Mouse" device: motion since the last read
    StickArrows stick;             // the left stick's arrow while a menu is open
};

// The D-pad buttons in SDL's pad layout, by StickArrow.
static const int STICK_DPAD[5] = {-1, SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_DOWN,
                                  SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_CONTROLLER_BUTTON_DPAD_RIGHT};

struct ControllerState {
    int up;                        // the controllers are open
    int subsystem;                 // SDL's joystick and controller subsystems are ours
    int sticks_only;               // "dinputsticksonly": no "Mouse" device
    int mouse_slot;                // slot of the "Mouse" device, -1 for none
    int aliases_added;
    Pad pads[INPUT_MAX_DEVICES];   // by device slot
};

static ControllerState g_pads = {0, 0, 1, -1, 0, {}};

static Pad *pad_of_instance(SDL_JoystickID instance, int *slot) {
    for (int i = 0; i < INPUT_MAX_DEVICES; i++)
        if (g_pads.pads[i].joystick && g_pads.pads[i].instance == instance) {
            *slot = i;
            return &g_pads.pads[i];
        }
    return nullptr;
}

// Opens the controller SDL lists as device_index and logs it as the roll call does.
static void pad_open(int device_index, int plugged_later) {
    SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(device_index);
    int slot;
    if (instance < 0 || pad_of_instance(instance, &slot))
        return;   // already open (SDL reports the ones present at start as plugged in too)
    const char *name = SDL_JoystickNameForIndex(device_index);
    if (!name || !*name)
        name = "Joystick";
    SDL_GameController *controller = nullptr;
    SDL_Joystick *joystick = nullptr;
    if (SDL_IsGameController(device_index)) {
        controller = SDL_GameControllerOpen(device_index);
        joystick = controller ? SDL_GameControllerGetJoystick(controller) : nullptr;
    } else {
        joystick = SDL_JoystickOpen(device_index);
    }
    if (!joystick) {
        log("Can't create \"%s\"\n", name);
        if (controller)
            SDL_GameControllerClose(controller);
        return;
    }
    log("%s (%s)\n", name, controller ? SDL_GameControllerName(controller) : "joystick");
    int axes = controller ? SDL_CONTROLLER_AXIS_MAX : SDL_JoystickNumAxes(joystick);
    int buttons = controller ? SDL_CONTROLLER_BUTTON_MAX : SDL_JoystickNumButtons(joystick);
    if (axes < 0)
        axes = 0;
    if (buttons < 0)
        buttons = 0;
    if (axes == 0 && buttons == 0) {
        log("Ignoring Dunsel device\n");
        if (controller)
            SDL_GameControllerClose(controller);
        else
            SDL_JoystickClose(joystick);
        return;
    }
    if (axes > INPUT_DEVICE_MAX_AXES)
        log("Wow! This thing has a lot of axes!\nThe first ignored axis is called \"axis %d\"\n",
            INPUT_DEVICE_MAX_AXES);
    if (buttons > INPUT_DEVICE_MAX_BUTTONS)
        log("Wow! This thing has a lot of buttons!\nThe first ignored button is called "
            "\"button %d\"\n", INPUT_DEVICE_MAX_BUTTONS);
    slot = input_device_add(name, axes, buttons, 0, controller != nullptr);
    if (slot < 0) {
        log("Can't create \"%s\": too many devices\n", name);
        if (controller)
            SDL_GameControllerClose(controller);
        else
            SDL_JoystickClose(joystick);
        return;
    }
    const InputDevice *device = input_device(slot);
    log("%d axes, %d keys\n", device->axes, device->buttons);
    for (int a = 0; a < device->axes; a++) {
        log("axis %d is %s\n", a, "absolute");
        log("Adding axis \"%.200s axis %d\"\n", device->name, a);
    }
    Pad *pad = &g_pads.pads[slot];
    memset(pad, 0, sizeof *pad);
    pad->joystick = joystick;
    pad->controller = controller;
    pad->instance = instance;
    if (plugged_later)
        input_device_changed(device->name, 1, device->gamepad);
}

// Closes a pad: held buttons are released so that nothing stays on.
static void pad_close(int slot, int unplugged) {
    Pad *pad = &g_pads.pads[slot];
    const InputDevice *device = input_device(slot);
    if (!pad->joystick || !device)
        return;
    TimeStamp now = time_now();
    for (int b = 0; b < device->buttons; b++)
        if (pad->buttons[b])
            input_push_event(device->id + b, 0, now);
    if (pad->stick.held != STICK_NONE && !pad->buttons[STICK_DPAD[pad->stick.held]])
        input_push_event(device->id + STICK_DPAD[pad->stick.held], 0, now);
    log("Killing %s\n", device->name);
    if (pad->controller)
        SDL_GameControllerClose(pad->controller);
    else
        SDL_JoystickClose(pad->joystick);
    memset(pad, 0, sizeof *pad);
    pad->instance = -1;
    input_device_set_present(slot, 0);
    if (unplugged)
        input_device_changed(device->name, 0, device->gamepad);
}

void controllers_open() {
    if (g_pads.up)
        return;
    if (!option_flag("dinput", 1)) {
        log("Controllers disabled\n");
        return;
    }
    g_pads.sticks_only = option_flag("dinputsticksonly", 1);
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) {
        log("Can't open the controllers: %s\n", SDL_GetError());
        return;
    }
    g_pads.up = 1;
    log("Controller roll call...\n");
    for (int i = 0; i < SDL_NumJoysticks(); i++)
        pad_open(i, 0);
    g_pads.mouse_slot = -1;
    if (!g_pads.sticks_only) {
        g_pads.mouse_slot = input_device_add("Mouse", 2, 3, 1, 0);
        if (g_pads.mouse_slot >= 0) {
            memset(&g_pads.pads[g_pads.mouse_slot], 0, sizeof(Pad));
            log("Mouse (pointer motion)\n");
            log("%d axes, %d keys\n", 2, 3);
            log("axis %d is %s\n", 0, "relative");
            log("axis %d is %s\n", 1, "relative");
        }
    }
    log("End of controller roll call\n");
    if (!g_pads.aliases_added) {
        g_pads.aliases_added = 1;
        static const char *const ALIASES[][2] = {
            {"mouse-x", "Mouse.axis[0]"},         {"mouse-y", "Mouse.axis[1]"},
            {"mouse-left", "Mouse.key[0]"},       {"mouse-right", "Mouse.key[1]"},
            {"mouse-middle", "Mouse.key[2]"},     {"joystick-a-x", "Joystick1.axis[0]"},
            {"joystick-a-y", "Joystick1.axis[1]"}, {"joystick-a-1", "Joystick1.key[0]"},
            {"joystick-a-2", "Joystick1.key[1]"}, {"joystick-b-x", "Joystick2.axis[0]"},
            {"joystick-b-y", "Joystick2.axis[1]"}, {"joystick-b-1", "Joystick2.key[0]"},
            {"joystick-b-2", "Joystick2.key[1]"},
        };
        for (const auto &alias : ALIASES)
            alias_add(alias[0], alias[1]);
    }
}

void controllers_close() {
    if (!g_pads.up)
        return;
    for (int i = 0; i < INPUT_MAX_DEVICES; i++)
        pad_close(i, 0);
    if (g_pads.mouse_slot >= 0)
        input_device_set_present(g_pads.mouse_slot, 0);
    g_pads.mouse_slot = -1;
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    g_pads.up = 0;
}

static void button_change(SDL_JoystickID instance, int button, int pressed, int from_controller) {
    int slot;
    Pad *pad = pad_of_instance(instance, &slot);
    // A game controller's buttons come through SDL twice, as raw joystick buttons and in the
    // pad layout: only the layout counts for those.
    if (!pad || (pad->controller != nullptr) != (from_controller != 0))
        return;
    const InputDevice *device = input_device(slot);
    if (button < 0 || button >= device->buttons || pad->buttons[button] == pressed)
        return;
    pad->buttons[button] = (unsigned char)pressed;
    input_push_event(device->id + button, pressed, time_now());
}

int controller_handle_event(const SDL_Event *event) {
    if (!g_pads.up)
        return 0;
    switch (event->type) {
    case SDL_JOYDEVICEADDED:
        pad_open(event->jdevice.which, 1);
        return 1;
    case SDL_JOYDEVICEREMOVED: {
        int slot;
        if (pad_of_instance(event->jdevice.which, &slot))
            pad_close(slot, 1);
        return 1;
    }
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        button_change(event->jbutton.which, event->jbutton.button,
                      event->type == SDL_JOYBUTTONDOWN, 0);
        return 1;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        button_change(event->cbutton.which, event->cbutton.button,
                      event->type == SDL_CONTROLLERBUTTONDOWN, 1);
        return 1;
    case SDL_MOUSEMOTION:
        if (g_pads.mouse_slot >= 0) {
            g_pads.pads[g_pads.mouse_slot].motion[0] += event->motion.xrel;
            g_pads.pads[g_pads.mouse_slot].motion[1] += event->motion.yrel;
        }
        return 1;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (g_pads.mouse_slot >= 0) {
            // DirectX order: left, right, middle.
            int b = event->button.button;
            int index = b == SDL_BUTTON_LEFT ? 0 : b == SDL_BUTTON_RIGHT ? 1
                        : b == SDL_BUTTON_MIDDLE ? 2 : -1;
            const InputDevice *device = input_device(g_pads.mouse_slot);
            if (index >= 0 && device)
                input_push_event(device->id + index, event->type == SDL_MOUSEBUTTONDOWN,
                                 time_now());
        }
        return 1;
    default:
        return 0;
    }
}

// The left stick's arrows of every pad with SDL's layout; centred when no menu is open.
static void sticks_read() {
    TimeStamp now = time_now();
    double seconds = double(now.sec) + double(now.usec) * 1e-6;
    int typing = input_text_mode();
    for (int slot = 0; slot < INPUT_MAX_DEVICES; slot++) {
        Pad *pad = &g_pads.pads[slot];
        if (!pad->controller)
            continue;
        int x = 0, y = 0;
        if (typing) {
            x = SDL_GameControllerGetAxis(pad->controller, SDL_CONTROLLER_AXIS_LEFTX);
            y = SDL_GameControllerGetAxis(pad->controller, SDL_CONTROLLER_AXIS_LEFTY);
        }
        StickChange changes[2];
        int n = stick_arrows_read(&pad->stick, x, y, seconds, changes);
        const InputDevice *device = input_device(slot);
        for (int i = 0; i < n && device; i++) {
            int button = STICK_DPAD[changes[i].arrow];
            // The D-pad held by hand keeps its own press; the stick's release leaves it be.
            if (pad->buttons[button])
                continue;
            input_push_event(device->id + button, changes[i].pressed, now);
        }
    }
}

void controllers_read() {
    if (!g_pads.up)
        return;
    SDL_JoystickUpdate();
    sticks_read();
}

int controller_axis_value(int slot, int axis) {
    if (slot < 0 || slot >= INPUT_MAX_DEVICES)
        return 0;
    Pad *pad = &g_pads.pads[slot];
    if (slot == g_pads.mouse_slot) {
        if (axis < 0 || axis > 1)
            return 0;
        int motion = pad->motion[axis];
        pad->motion[axis] = 0;
        return motion;
    }
    int value = 0;
    if (pad->controller)
        value = SDL_GameControllerGetAxis(pad->controller, SDL_GameControllerAxis(axis));
    else if (pad->joystick)
        value = SDL_JoystickGetAxis(pad->joystick, axis);
    return value < -INPUT_AXIS_RANGE ? -INPUT_AXIS_RANGE : value;
}
