// Typed text from the window as UTF-8, turned into Latin-1 characters.
#include "platform/input.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    unsigned char out[64];
    int capacity = size ? data[0] % 65 : 0;
    int n = input_text_latin1(text.c_str(), out, capacity);
    // Never more characters than bytes, nor more than the room given.
    if (n < 0 || n > capacity || size_t(n) > text.size())
        __builtin_trap();
    return 0;
}
