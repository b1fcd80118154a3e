// Rasterising our typeface: every Latin-1 character of DejaVu Sans at each strike size,
// hinted by FreeType, packed into one atlas on shelves with a clear pixel around every
// glyph, and the metrics file that places each glyph: its atlas rectangle, bearings, advance
// and the kerning pairs of the strike, all in whole pixels.
#include "font.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "gen.h"
#include "render/png_write.h"

// Strike sizes in pixels; FONT_STRIKE_COUNT is derived from the array with sizeof, so adding or
// removing a size needs no other change.
const int FONT_STRIKE_SIZES[] = {10, 11, 12, 13, 14, 16, 18, 20, 22, 24,
                                 26, 28, 32, 36, 40, 44, 48, 54, 64};
const int FONT_STRIKE_COUNT = sizeof FONT_STRIKE_SIZES / sizeof FONT_STRIKE_SIZES[0];

namespace {

const char *const REGULAR_FACE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char *const BOLD_FACE = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
const char *const LICENCE_FILE = "/usr/share/doc/fonts-dejavu-core/copyright";
const int ATLAS_WIDTH = 1024;
// Applied on the left and top of the atlas and after every glyph and shelf, so each glyph has at
// least one clear pixel on every side.
const int GAP = 1;   // clear pixels between glyphs, so no neighbour bleeds into a quad

// A rasterised glyph. coverage holds width * height bytes, rows top first; x and y stay unset
// until atlas_pack places the glyph.
struct RasterGlyph {
    int code;
    int width, height;
    int left, top;       // bitmap offset from the pen: right, and up from the baseline
    int advance;
    int x, y;            // place in the atlas
    std::vector<uint8_t> coverage;
};

struct RasterStrike {
    int size;
    int ascent, descent, line_height;
    std::vector<RasterGlyph> glyphs;
    // Holds one line per pair with a nonzero amount, so font_write_all counts pairs by counting
    // newlines.
    std::string kerning;   // "k left right amount" lines
};

// Accepts printable ASCII 32..126 and 160..255, which skips the control codes 0..31 and 127..159.
bool latin1(int code) { return (code >= 32 && code <= 126) || (code >= 160 && code <= 255); }

// Opens a face; counts a failure when the typeface is not installed.
FT_Face face_open(FT_Library library, const char *path)
{
    FT_Face face = nullptr;
    // FT_New_Face returns nonzero on error. The failure is charged to the atlas, because the atlas
    // cannot be built without the face.
    if (FT_New_Face(library, path, 0, &face)) {
        fprintf(stderr, "rutmoor-gen: can't read the typeface %s\n", path);
        gen_fail("@font.png");
        return nullptr;
    }
    return face;
}

// The glyph of one character at the face's current size, hinted, as coverage.
bool glyph_render(FT_Face face, int code, RasterGlyph *out)
{
    FT_UInt index = FT_Get_Char_Index(face, code);
    // Index 0 means the face has no glyph for the code, so the character is skipped rather than
    // drawn as the missing-glyph box.
    if (!index || FT_Load_Glyph(face, index, FT_LOAD_RENDER))
        return false;
    FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap &bitmap = slot->bitmap;
    out->code = code;
    out->width = (int)bitmap.width;
    out->height = (int)bitmap.rows;
    out->left = slot->bitmap_left;
    out->top = slot->bitmap_top;
    // The advance is in 26.6 fixed point, and adding 32 before the shift rounds to the nearest
    // pixel: 455/64 = 7.1 gives (455+32)>>6 = 7.
    out->advance = (int)((slot->advance.x + 32) >> 6);
    out->coverage.assign((size_t)out->width * out->height, 0);
    for (int y = 0; y < out->height; y++)
        for (int x = 0; x < out->width; x++)
            out->coverage[(size_t)y * out->width + x] = bitmap.buffer[y * bitmap.pitch + x];
    return true;
}

RasterStrike strike_render(FT_Face face, int size)
{
    RasterStrike strike;
    strike.size = size;
    // The size must be set before the metrics are read and glyphs loaded, since both depend on it.
    FT_Set_Pixel_Sizes(face, 0, size);
    const FT_Size_Metrics &m = face->size->metrics;
    // Ascent and descent round up so that rounded glyphs fit: an ascender of 700 (10.9 px) gives
    // 11. The descender is negative in FreeType, hence the negation.
    strike.ascent = (int)((m.ascender + 63) >> 6);
    strike.descent = (int)((-m.descender + 63) >> 6);
    strike.line_height = (int)((m.height + 32) >> 6);
    for (int code = 0; code < 256; code++) {
        RasterGlyph g;
        if (latin1(code) && glyph_render(face, code, &g))
            strike.glyphs.push_back(std::move(g));
    }
    // Every ordered pair of the strike's glyphs is queried, so about 190 glyphs give about 36 000
    // queries per strike. Pairs whose query fails are skipped.
    for (const RasterGlyph &a : strike.glyphs)
        for (const RasterGlyph &b : strike.glyphs) {
            FT_Vector kern;
            if (FT_Get_Kerning(face, FT_Get_Char_Index(face, a.code),
                               FT_Get_Char_Index(face, b.code), FT_KERNING_DEFAULT, &kern))
                continue;
            // Rounds half away from zero, because integer division truncates: -100 (-1.56 px)
            // becomes -132/64 = -2, and +100 becomes 132/64 = 2.
            int amount = (int)((kern.x + (kern.x >= 0 ? 32 : -32)) / 64);
            if (amount)
                strike.kerning += gen_format("k %d %d %d\n", a.code, b.code, amount);
        }
    return strike;
}

// Shelf packing: each strike's glyphs tallest first onto rows as wide as the atlas.
// Returns the height used.
int atlas_pack(std::vector<RasterStrike> *strikes)
{
    // x, y and shelf carry over between strikes, so a strike continues on the last shelf of the
    // one before it instead of starting a fresh row.
    int x = GAP, y = GAP, shelf = 0;
    for (RasterStrike &strike : *strikes) {
        std::vector<RasterGlyph *> order;
        for (RasterGlyph &g : strike.glyphs)
            order.push_back(&g);
        // The sort is stable, so glyphs of equal height keep their code order and the layout is
        // the same on every run.
        std::stable_sort(order.begin(), order.end(), [](const RasterGlyph *a,
                                                        const RasterGlyph *b) {
            return a->height > b->height;
        });
        for (RasterGlyph *g : order) {
            // Starts a new shelf when the glyph plus its trailing gap would pass the right edge.
            if (x + g->width + GAP > ATLAS_WIDTH) {
                x = GAP;
                // The next shelf starts below the tallest glyph of the current one, plus the gap.
                y += shelf + GAP;
                shelf = 0;
            }
            g->x = x;
            g->y = y;
            x += g->width + GAP;
            shelf = std::max(shelf, g->height);
        }
    }
    // Counts the last shelf and the bottom gap: a shelf at y 500 with height 30 gives 531.
    return y + shelf + GAP;
}

}  // namespace

void font_write_all()
{
    FT_Library library;
    if (FT_Init_FreeType(&library)) {
        gen_fail("@font.png");
        return;
    }
    FT_Face face = face_open(library, REGULAR_FACE);
    if (!face) {
        FT_Done_FreeType(library);
        return;
    }
    std::vector<RasterStrike> strikes;
    for (int i = 0; i < FONT_STRIKE_COUNT; i++)
        strikes.push_back(strike_render(face, FONT_STRIKE_SIZES[i]));
    // The glyphs own copies of their bitmaps, so FreeType can be released before packing.
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    int used = atlas_pack(&strikes);
    int height = 1;
    // Rounds up to a power of two, for example 531 becomes 1024. The smallest value of used is 2,
    // which gives a height of 2.
    while (height < used)   // the texture manager resamples other sides: keep a power of two
        height *= 2;
    // White glyphs whose alpha is their coverage; grey and alpha are all a font needs.
    std::vector<uint8_t> atlas((size_t)ATLAS_WIDTH * height * 2, 0);
    // Even bytes are grey, set to white here; odd bytes are alpha, filled with coverage below.
    for (size_t i = 0; i < atlas.size(); i += 2)
        atlas[i] = 255;
    std::string metrics = gen_format(
        "# Our typeface (DejaVu Sans): hinted strikes in \"@font.png\".\n"
        "# font atlas_width atlas_height strikes\n"
        "# strike size ascent descent line_height glyphs kerning_pairs\n"
        "# g code x y width height left top advance\n"
        "# k left right amount\n"
        "font %d %d %d\n",
        ATLAS_WIDTH, height, FONT_STRIKE_COUNT);
    for (const RasterStrike &strike : strikes) {
        // Each kerning line ends in one newline, so the count of newlines equals the number of
        // pairs.
        int kerns = (int)std::count(strike.kerning.begin(), strike.kerning.end(), '\n');
        metrics += gen_format("strike %d %d %d %d %d %d\n", strike.size, strike.ascent,
                              strike.descent, strike.line_height, (int)strike.glyphs.size(),
                              kerns);
        // Glyph records come in code order, not packing order, and each strike's kerning lines
        // follow its glyph records.
        for (const RasterGlyph &g : strike.glyphs) {
            metrics += gen_format("g %d %d %d %d %d %d %d %d\n", g.code, g.x, g.y, g.width,
                                  g.height, g.left, g.top, g.advance);
            for (int y = 0; y < g.height; y++)
                for (int x = 0; x < g.width; x++)
                    atlas[(((size_t)(g.y + y) * ATLAS_WIDTH) + g.x + x) * 2 + 1] =
                        g.coverage[(size_t)y * g.width + x];
        }
        metrics += strike.kerning;
    }
    // If the PNG fails, the failure is recorded, but the metrics file is still written.
    if (!png_write("@font.png", ATLAS_WIDTH, height, 2, 8, atlas.data()))
        gen_fail("@font.png");
    gen_write_text("font.txt", metrics);

    FILE *licence = fopen(LICENCE_FILE, "rb");
    std::string text;
    char buffer[4096];
    size_t n;
    // The licence is copied byte for byte. A missing file leaves text empty, which counts as a
    // failure below.
    while (licence && (n = fread(buffer, 1, sizeof buffer, licence)) > 0)
        text.append(buffer, n);
    if (licence)
        fclose(licence);
    if (text.empty())
        gen_fail("@licenses/dejavu.txt");
    else
        gen_write_text("licenses/dejavu.txt", text);
}

FontMask font_render_line(const char *text, int pixel_size, bool bold)
{
    // This zero mask is returned on every failure path.
    FontMask mask = {0, 0, 0, {}};
    FT_Library library;
    if (FT_Init_FreeType(&library)) {
        gen_fail("@title.png");
        return mask;
    }
    FT_Face face = face_open(library, bold ? BOLD_FACE : REGULAR_FACE);
    if (!face) {
        FT_Done_FreeType(library);
        return mask;
    }
    FT_Set_Pixel_Sizes(face, 0, pixel_size);
    std::vector<RasterGlyph> glyphs;
    std::vector<int> pens;
    int pen = 0, previous = 0;
    // The cast makes bytes 128..255 become codes 128..255 instead of negative values. A character
    // without a glyph is skipped and leaves previous unchanged.
    for (const unsigned char *t = (const unsigned char *)text; *t; t++) {
        RasterGlyph g;
        if (!glyph_render(face, *t, &g))
            continue;
        // kern stays zero for the first glyph or when the kerning query fails.
        FT_Vector kern = {0, 0};
        if (previous)
            FT_Get_Kerning(face, FT_Get_Char_Index(face, previous), FT_Get_Char_Index(face, *t),
                           FT_KERNING_DEFAULT, &kern);
        // The division truncates toward zero, so -100 gives -1.
        pen += (int)(kern.x / 64);
        // pens[i] is the pen origin of glyphs[i]; the two vectors stay parallel.
        pens.push_back(pen);
        pen += g.advance;
        previous = *t;
        glyphs.push_back(std::move(g));
    }
    const FT_Size_Metrics &m = face->size->metrics;
    // The metrics are read before the face is freed, because they belong to the face.
    int ascent = (int)((m.ascender + 63) >> 6), descent = (int)((-m.descender + 63) >> 6);
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    // The bounds start at 0 and at the final pen so that trailing advance, such as a space, widens
    // the mask. A left bearing of -1 at pen 0 makes left -1 and shifts every glyph one pixel
    // right.
    int left = 0, right = pen;
    for (size_t i = 0; i < glyphs.size(); i++) {
        left = std::min(left, pens[i] + glyphs[i].left);
        right = std::max(right, pens[i] + glyphs[i].left + glyphs[i].width);
    }
    mask.width = right - left;
    // The height comes from the face metrics, not from the ink, so every line at one size has the
    // same height and baseline.
    mask.height = ascent + descent;
    mask.baseline = ascent;
    mask.coverage.assign((size_t)mask.width * mask.height, 0);
    for (size_t i = 0; i < glyphs.size(); i++) {
        const RasterGlyph &g = glyphs[i];
        for (int y = 0; y < g.height; y++)
            for (int x = 0; x < g.width; x++) {
                // A glyph row is placed by its top above the baseline: with top 10 and ascent 12,
                // row 0 lands on mask row 2.
                int mx = pens[i] + g.left + x - left, my = ascent - g.top + y;
                // Clips ink that reaches above the ascent or below the descent.
                if (mx < 0 || my < 0 || mx >= mask.width || my >= mask.height)
                    continue;
                uint8_t &c = mask.coverage[(size_t)my * mask.width + mx];
                // Glyphs that kerning makes overlap take the maximum coverage, not the sum, so
                // values stay within 255.
                c = std::max(c, g.coverage[(size_t)y * g.width + x]);
            }
    }
    return mask;
}
