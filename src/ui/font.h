// The game's typeface without a display: reading the glyph metrics that go with the atlas
// picture, choosing the strike for a pixel height, measuring text (kerning included) and
// stepping over the terminal colour sequences (ESC "[" ... "m") that console lines carry,
// which are never drawn. The drawing itself is text.h.
#pragma once

#include <cstdint>

enum {
    FONT_MAX_STRIKES = 64,           // strikes a metrics file may hold
    FONT_MAX_SIZE = 512,             // largest strike size, px
    FONT_MAX_ATLAS_SIDE = 16384,     // largest atlas side, px
    FONT_MAX_KERNING = 65536,        // kerning pairs per strike
    FONT_MAX_FILE_BYTES = 16 << 20,  // largest metrics file read
};

// One character of a strike. A character the font lacks has width = height = advance = 0
// and present = 0: it draws blank and takes no room.
struct FontGlyph {
    int16_t x, y;            // top-left of its rectangle in the atlas, px
    int16_t width, height;   // rectangle size, px (0 for a blank such as space)
    int16_t left, top;       // rectangle offset from the pen: right, and up from the baseline
    int16_t advance;         // pen movement, px
    uint8_t present;         // 1 when the font has this character
};

// One hinted size of the typeface.
struct FontStrike {
    int size;                // pixel size (em)
    int ascent, descent;     // px above and below the baseline
    int line_height;         // px from one baseline to the next
    FontGlyph glyphs[256];   // by Latin-1 code
    int kerning_count;
    uint16_t *kerning_pairs; // sorted keys left << 8 | right
    int8_t *kerning_amounts; // px added to the pen between the pair
};

struct Font {
    int atlas_width, atlas_height;   // size of the atlas picture the rectangles refer to
    int strike_count;
    FontStrike *strikes;             // by size, smallest first
};

// Parses a metrics file's bytes. Null on any fault (bad numbers, counts out of bounds,
// rectangles outside the atlas, strikes out of order), after one line naming the file and
// the line through console_print.
Font *font_parse(const char *name, const char *bytes, int length);
// Reads and parses the metrics file by data name ("@font.txt"); null on failure, reported.
Font *font_read(const char *name);
void font_free(Font *font);   // null is ignored

// The strike whose size is nearest to height px (the smaller on a tie); null for a null font.
const FontStrike *font_strike(const Font *font, int height);
// Pixels added to the pen between the characters left and right (kerning; 0 for none).
int font_kerning(const FontStrike *strike, int left, int right);
// Width in px of text drawn at height from its strike: advances plus kerning, escape
// sequences skipped. 0 for a null font or text.
int font_text_width(const Font *font, const char *text, int height);

// Length in bytes of the escape sequence starting at text (text[0] is ESC, 27): ESC "["
// parameters and one final byte 64 .. 126, or the lone ESC when no "[" follows, or up to the
// end of an unfinished sequence. 0 when text does not start with ESC.
int font_escape_length(const char *text);
// Reads the colour a sequence "ESC [ ... m" asks for: 1 with rgb set for 30 .. 37 and
// 90 .. 97 (the last colour parameter wins), 2 for a reset (0 or no parameter), 0 when it
// names no colour (bold and the like, or another final byte).
int font_escape_color(const char *text, int length, float rgb[3]);

// The game's typeface, read once by font_load and used by the text drawing.
// Reads name ("@font.txt"); 1 on success. On failure the previous font is dropped, the game
// draws no text, and the reason is reported once.
int font_load(const char *name);
// The loaded font or null.
const Font *font_current();
// Width of text at height px in the loaded font (0 when none is loaded).
int text_width(const char *text, int height);
