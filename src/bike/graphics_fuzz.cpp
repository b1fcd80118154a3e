// Fuzzes what a bike's looks take from outside: variant model names from any texture name,
// number plate colour tags from any picture text, and plate pictures of any text (bytes the
// face lacks draw as blanks, never outside the picture).
#include <cstdint>
#include <cstring>
#include <string>

#include "bike/graphics.h"
#include "bike/model.h"
#include "bike/plate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The input splits at its first zero byte into a model file name and a texture name.
    std::string text(reinterpret_cast<const char *>(data), size);
    size_t cut = text.find('\0');
    std::string file = text.substr(0, cut), texture = cut == std::string::npos ? "" : text.substr(cut + 1);
    texture = texture.substr(0, texture.find('\0'));
    static char out[1024];
    int sizes[3] = {1, 16, (int)sizeof out};
    for (int room : sizes) {
        memset(out, 0x55, sizeof out);
        int made = model_variant_name(file.c_str(), texture.c_str(), ".jm", out, room);
        if (made && strnlen(out, (size_t)room) >= (size_t)room) __builtin_trap();
    }
    unsigned char rgb[3] = {1, 2, 3};
    plate_colour_parse(text.c_str(), "[numberbackground:", rgb);
    plate_colour_parse(texture.c_str(), "[numberforeground:", rgb);
    static uint8_t pixels[PLATE_SIZE * PLATE_SIZE * 3];
    const uint8_t fg[3] = {0, 0, 0}, bg[3] = {255, 255, 255};
    int laid = plate_image_make(file.c_str(), fg, bg, pixels);
    if (laid < 0 || laid > PLATE_CHARS) __builtin_trap();
    return 0;
}
