// Our typeface: DejaVu Sans rasterised with FreeType into one glyph atlas ("@font.png", white
// glyphs with their coverage as alpha) and the metrics the game reads ("@font.txt"), plus
// lines of text rendered for the generated pictures (the title). FreeType is a build tool of
// the generator only; the game reads the atlas and the metrics.
#pragma once

#include <cstdint>
#include <vector>

// Pixel sizes of the strikes in the atlas, smallest first; neighbours at most 25 % apart.
extern const int FONT_STRIKE_SIZES[];
extern const int FONT_STRIKE_COUNT;

// A line of text as coverage, 0 .. 255 per pixel, rows top first.
struct FontMask {
    int width, height;
    int baseline;                  // row of the baseline
    std::vector<uint8_t> coverage; // width * height
};

// Writes "@font.png", "@font.txt" and the typeface's licence "@licenses/dejavu.txt".
void font_write_all();
// Renders one line of Latin-1 text at pixel_size in the regular or the bold face, hinted and
// kerned. An empty mask (0 x 0) when the face cannot be read, counted as a failure.
FontMask font_render_line(const char *text, int pixel_size, bool bold);
