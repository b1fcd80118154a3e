// Resolves arbitrary key and axis names against a fixed set of fake devices, and names
// arbitrary codes.
#include "platform/input.h"

#include <cstdint>
#include <cstring>
#include <string>

static void devices_once() {
    static bool done = false;
    if (done)
        return;
    done = true;
    input_device_add("Fake Pad", 6, 21, 0, 1);
    input_device_add("Fake Pad", 2, 500, 0, 0);
    input_device_add("Wheel.3", 100, 0, 0, 0);
    input_device_add("Mouse", 2, 3, 1, 0);
    input_device_add("cursor", 2, 0, 0, 0);
    input_set_key_name(16, "A");   // a layout that swaps two letters
    input_set_key_name(30, "Q");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    devices_once();
    std::string name(reinterpret_cast<const char *>(data), size);
    name = name.c_str();   // names end at the first zero byte, as in a file
    int code = input_key_code(name.c_str());
    if (code != -1 && input_key_code(input_key_name(code)) != code)
        __builtin_trap();
    int slot, axis;
    if (input_axis_parse(name.c_str(), &slot, &axis)) {
        const InputDevice *device = input_device(slot);
        if (!device || axis < 0 || axis >= device->axes)
            __builtin_trap();
    }
    if (size >= 4) {
        int32_t raw;
        memcpy(&raw, data, 4);
        const char *back = input_key_name(raw);
        if (!back)
            __builtin_trap();
    }
    return 0;
}
