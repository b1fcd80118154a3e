// What the ground's fuzz targets read their input with: bytes and raw floats from the front
// of the input, zeros once it runs out, so every input is a whole case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct GroundFuzzReader {
    const uint8_t *data;
    size_t size, at;             // bytes in data, bytes read so far
    uint8_t byte() { return at < size ? data[at++] : 0; }   // the next byte, 0 past the end
    float number() {             // the next four bytes as a float (any bits: NaN, infinities)
        float f = 0;
        uint8_t b[4] = {byte(), byte(), byte(), byte()};
        memcpy(&f, b, 4);
        return f;
    }
};
