// Reads arbitrary bytes as font metrics, then measures text with whatever was accepted.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "ui/font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (size_t)FONT_MAX_FILE_BYTES)
        return 0;
    Font *font = font_parse("fuzz", (const char *)data, (int)size);
    if (font) {
        for (int height : {-1, 0, 12, 64, 100000})
            font_text_width(font, "AVA To\x1b[31mW\xe9\x01\x1b[0", height);
        font_free(font);
    }
    return 0;
}
