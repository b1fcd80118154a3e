// The number plate picture of a bike: up to seven characters of its plate text, drawn large
// and centred from a small built-in face in the foreground colour on the background colour.
// No GL: the renderer makes the texture, tests and fuzzing read the pixels.
#pragma once

#include <cstdint>

enum {
    PLATE_SIZE = 128,            // the picture is PLATE_SIZE x PLATE_SIZE RGB
    PLATE_CHARS = 7,             // characters drawn at most
};

// Draws text (null as empty) into out, rows top first. Digits, letters (either case) and
// "-" have glyphs; any other byte is drawn as a blank of the same width. Returns the number
// of characters laid out.
int plate_image_make(const char *text, const uint8_t foreground[3], const uint8_t background[3],
                     uint8_t out[PLATE_SIZE * PLATE_SIZE * 3]);
