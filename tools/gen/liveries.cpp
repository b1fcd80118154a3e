// The pictures the bike, wheel and rider models wear: every graphics base's livery in its
// family's colours with its plate colours in a ".info" beside it, two alternatives per base,
// the special edition and the variant livery; the wheels and two alternatives; riding gear
// and helmets with three alternatives each; and normal and specular maps of the defaults.
#include <cmath>
#include <cstring>
#include <string>

#include "bike_art.h"
#include "gen.h"
#include "picture.h"

namespace {

// Colours of one livery.
struct Palette {
    Color main;       // plastics
    Color second;     // graphics over the plastics
    Color trim;       // a thin line between them
    Color fender;
    Color accent;     // anodised clamps and covers, the seat band
    Color frame;
    Color spring;
    // Written with %g into the ".info" beside each picture by save_bike. These are fractions
    // rather than a Color, so alternative divides the family colour by 255 to fill them.
    float plate_bg[3], plate_fg[3];   // number plate colours, 0..1
};

// paint_shroud compares red and green against WHITE to pick the letters' colour. BLACK is also the
// starting fill of the bike, wheel, gear and helmet pictures.
const Color WHITE = {240, 240, 238, 255}, BLACK = {28, 28, 30, 255};

// Each entry follows the field order: main, second, trim, fender, accent, frame, spring, plate
// background, plate foreground. Any family not named in a case gets the red default.
Palette family_palette(BikeFamily family)
{
    switch (family) {
    case FAMILY_KX:
        return {rgb(120, 200, 35), BLACK, WHITE, rgb(120, 200, 35), rgb(40, 40, 44),
                rgb(70, 150, 40), rgb(120, 200, 35), {0.05f, 0.05f, 0.05f}, {1, 1, 1}};
    case FAMILY_RM:
        return {rgb(250, 205, 15), rgb(25, 45, 150), WHITE, rgb(250, 205, 15), rgb(25, 45, 150),
                rgb(170, 175, 185), rgb(25, 45, 150), {1, 0.82f, 0.06f}, {0, 0, 0}};
    case FAMILY_YZ:
        return {rgb(25, 70, 190), WHITE, BLACK, rgb(25, 70, 190), rgb(25, 70, 190),
                rgb(40, 60, 130), rgb(25, 70, 190), {0.1f, 0.27f, 0.75f}, {1, 1, 1}};
    case FAMILY_SX:
        return {rgb(245, 110, 10), BLACK, WHITE, rgb(245, 110, 10), rgb(245, 110, 10),
                rgb(230, 95, 15), rgb(245, 110, 10), {1, 1, 1}, {0, 0, 0}};
    default:
        return {rgb(210, 25, 30), WHITE, BLACK, rgb(210, 25, 30), BLACK, rgb(190, 190, 196),
                rgb(210, 25, 30), {1, 1, 1}, {0.05f, 0.05f, 0.05f}};
    }
}

// Alternative 1 is white plastics with the family colour, 2 black plastics; each takes the
// family colour for its plates.
Palette alternative(BikeFamily family, int which)
{
    // Only main, second, trim, fender and the plates change; accent, frame and spring stay the
    // family's.
    Palette p = family_palette(family);
    Color family_colour = p.main;
    // Any `which` other than 1 gets the black scheme, not just 2.
    p.main = which == 1 ? WHITE : BLACK;
    p.second = family_colour;
    p.trim = which == 1 ? BLACK : WHITE;
    p.fender = which == 1 ? WHITE : BLACK;
    for (int i = 0; i < 3; i++) {
        // For KX green (120, 200, 35), alternative 1 gets plates of about (0.47, 0.78, 0.14) with
        // white figures. Alternative 2 gets near-black plates with figures in that green.
        float c = (i == 0 ? family_colour.r : i == 1 ? family_colour.g : family_colour.b) / 255;
        p.plate_bg[i] = which == 1 ? c : 0.05f;
        p.plate_fg[i] = which == 1 ? 1 : c;
    }
    return p;
}

// Fills r with a colour darkening slightly downwards (light from above); opaque, so set
// rather than blended.
void fill_shaded(Picture *p, PixelRect r, Color c, float range)
{
    for (int y = r.y0; y < r.y1; y++) {
        // t runs from 0 on the top row to 1 on the bottom row. The max keeps a one-row rectangle
        // from dividing by zero: t is then 0.
        float t = (float)(y - r.y0) / std::max(1, r.y1 - r.y0 - 1);
        // With range 0.16 the top row is shaded by 1.08 and the bottom row by 0.92, giving a
        // symmetric darkening about the colour itself.
        Color row = shade(c, 1 + range * (0.5f - t));
        for (int x = r.x0; x < r.x1; x++)
            picture_set(p, x, y, row);
    }
}

// A flat fill through the same loop. Range 0 makes every row's factor exactly 1.
void fill(Picture *p, PixelRect r, Color c) { fill_shaded(p, r, c, 0); }

// A band across the rectangle from (fx0, fy0) to (fx1, fy1), fractions of it, `width`
// pixels wide.
void band(Picture *p, PixelRect r, float fx0, float fy0, float fx1, float fy1, float width,
          Color c)
{
    float w = (float)(r.x1 - r.x0), h = (float)(r.y1 - r.y0);
    float x0 = r.x0 + fx0 * w, y0 = r.y0 + fy0 * h, x1 = r.x0 + fx1 * w, y1 = r.y0 + fy1 * h;
    // len2 is zero if both ends coincide, so callers always pass two distinct points.
    float dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
    for (int y = r.y0; y < r.y1; y++)
        for (int x = r.x0; x < r.x1; x++) {
            // t is not clamped, so this measures distance to the whole line through the two
            // points. The band runs right across the rectangle and is cut off only by its edges.
            float t = ((x - x0) * dx + (y - y0) * dy) / len2;
            float px = x0 + dx * t - x, py = y0 + dy * t - y;
            float d = sqrtf(px * px + py * py);
            // width is the band's full width, half on each side of the line.
            if (d < width * 0.5f)
                picture_set(p, x, y, c);
        }
}

std::string upper(const char *s)
{
    std::string out;
    for (; *s; s++)
        out += (char)(*s >= 'a' && *s <= 'z' ? *s - 32 : *s);
    return out;
}

// The class mark on the shrouds: "125", "250", "250F", "350F", "450F".
const char *class_mark(BikeEngine e)
{
    // Indexed directly by the engine value, so this order must match BikeEngine's.
    static const char *marks[] = {"125", "250", "250F", "350F", "450F"};
    return marks[e];
}

// The shroud: left edge the rear, right edge the front, bottom the lower edge.
void paint_shroud(Picture *p, const GraphicsBase &b, const Palette &c, int style)
{
    using namespace bike_art;
    PixelRect r = SHROUD;
    fill_shaded(p, r, c.main, 0.16f);
    if (b.generation == 0) {
        // Trim 34 wide with the second colour 26 wide over it leaves a 4-pixel trim edge on each
        // side. The stripe rises from the low rear corner to the upper front.
        band(p, r, 0.0f, 0.95f, 1.0f, 0.25f, 34, c.trim);
        band(p, r, 0.0f, 0.95f, 1.0f, 0.25f, 26, c.second);
    } else {   // newer plastics: sharp chevrons running forward
        // Generation g gives 2 + g chevrons, 0.2 apart from x = 0.25. Each is two bands meeting at
        // a point 0.18 further forward at mid-height, alternating second and trim colours.
        for (int k = 0; k < 2 + b.generation; k++) {
            float x = 0.25f + 0.2f * k;
            band(p, r, x, 0.9f, x + 0.18f, 0.5f, 14, k % 2 ? c.trim : c.second);
            band(p, r, x + 0.18f, 0.5f, x, 0.1f, 14, k % 2 ? c.trim : c.second);
        }
    }
    // Style 2 (the black alternative) adds a thin trim line along the top.
    if (style == 2)
        band(p, r, 0.0f, 0.12f, 1.0f, 0.12f, 10, c.trim);
    std::string name = upper(b.name);
    // The letters before the first digit, e.g. "yz250f" becomes "YZ". A name without digits is
    // kept whole.
    std::string family = name.substr(0, name.find_first_of("0123456789"));
    if (family.empty())   // the "...sx" family: its class stands first
        family = "SX";
    // The family's letters on a patch of the plastics' colour, clear of the stripes.
    int scale = 6, w = picture_text_width(family.c_str(), scale);
    // The letters are centred across the shroud, 30 pixels below its top.
    int tx = r.x0 + (r.x1 - r.x0 - w) / 2, ty = r.y0 + 30;
    // The patch takes 7 * scale as the letters' height and adds an 8-pixel margin, so the stripes
    // do not cross the text.
    picture_rect(p, tx - 8, ty - 8, tx + w + 8, ty + 7 * scale + 8, c.main);
    // Only red and green are compared, so white plastics get letters in the second colour and
    // others in the trim.
    picture_text(p, tx, ty, family.c_str(), scale, c.main.r == WHITE.r && c.main.g == WHITE.g
                                                       ? c.second : c.trim);
    const char *mark = class_mark(b.engine);
    w = picture_text_width(mark, 4);
    // Placed in the lower front corner, 24 pixels from the right edge and 44 from the bottom.
    picture_text(p, r.x1 - w - 24, r.y1 - 44, mark, 4, c.trim);
}

void paint_bike(Picture *p, const GraphicsBase &b, const Palette &c, int style)
{
    using namespace bike_art;
    // Each part is set over whatever is already there, so where rectangles overlap the later call
    // wins.
    paint_shroud(p, b, c, style);
    fill_shaded(p, SIDE_PANEL, c.main, 0.1f);
    band(p, SIDE_PANEL, 0, 0.85f, 1, 0.75f, 18, c.second);
    fill_shaded(p, PLASTIC, c.main, 0.2f);
    band(p, PLASTIC, 0.0f, 0.55f, 1.0f, 0.55f, 8, c.second);
    fill_shaded(p, FENDER, c.fender, 0.1f);
    fill(p, SEAT, rgb(26, 26, 28));
    // Ribs 2 pixels tall every 8 pixels, starting 4 below the seat's top.
    for (int y = SEAT.y0 + 4; y < SEAT.y1; y += 8)   // gripper ribs
        picture_rect(p, SEAT.x0, y, SEAT.x1, y + 2, rgb(40, 40, 44));
    fill(p, SEAT_SIDE, rgb(26, 26, 28));
    picture_rect(p, SEAT_SIDE.x0, SEAT_SIDE.y0 + 40, SEAT_SIDE.x1, SEAT_SIDE.y0 + 52, c.accent);
    fill_shaded(p, FRAME, c.frame, 0.25f);
    fill_shaded(p, ENGINE, rgb(62, 62, 68), 0.2f);
    fill_shaded(p, CYLINDER, rgb(150, 150, 156), 0.3f);
    for (int x = PIPE.x0; x < PIPE.x1; x++)   // heat colours from the port onwards
        for (int y = PIPE.y0; y < PIPE.y1; y++) {
            // t is 1 on the top row and falls toward 0 at the bottom, so each row gets its own
            // blend of the two colours.
            float t = 1 - (float)(y - PIPE.y0) / (PIPE.y1 - PIPE.y0);
            picture_set(p, x, y, mix(rgb(170, 120, 70), rgb(95, 100, 120), t));
        }
    fill_shaded(p, SILENCER, rgb(200, 202, 208), 0.3f);
    picture_rect(p, SILENCER.x0, SILENCER.y0 + 20, SILENCER.x1, SILENCER.y0 + 44, rgb(30, 30, 34));
    picture_text(p, SILENCER.x0 + 70, SILENCER.y0 + 25, "RUTMOOR", 2, WHITE);
    // Every engine except 125 and 250 gets gold fork tubes.
    bool gold = !(b.engine == ENGINE_125 || b.engine == ENGINE_250);
    fill_shaded(p, FORK_TUBE, gold ? rgb(215, 175, 80) : rgb(210, 212, 218), 0.5f);
    fill_shaded(p, SLIDER, rgb(40, 40, 44), 0.2f);
    fill_shaded(p, FORK_GUARD, c.fender, 0.2f);
    fill(p, RUBBER, rgb(22, 22, 22));
    fill(p, RADIATOR, rgb(50, 52, 55));
    for (int x = RADIATOR.x0; x < RADIATOR.x1; x += 6)
        picture_rect(p, x, RADIATOR.y0, x + 2, RADIATOR.y1, rgb(95, 98, 102));
    fill_shaded(p, SPRING, c.spring, 0.3f);
    // Only the SX family gets a dark swingarm; the others are silver.
    fill_shaded(p, SWINGARM, b.family == FAMILY_SX ? rgb(40, 40, 44) : rgb(185, 186, 192), 0.3f);
    fill(p, CHAIN, rgb(60, 58, 55));
    for (int y = CHAIN.y0; y < CHAIN.y1; y += 4)
        picture_rect(p, CHAIN.x0, y, CHAIN.x1, y + 2, rgb(120, 115, 105));
    fill_shaded(p, DISC, rgb(165, 166, 170), 0.2f);
    fill_shaded(p, ACCENT, c.accent, 0.3f);
    fill_shaded(p, BAR, rgb(175, 176, 182), 0.4f);
    fill(p, SHROUD_RIM, shade(c.main, 0.7f));
}

void save_bike(const std::string &name, const GraphicsBase &b, const Palette &c, int style)
{
    // Three components and no alpha; pixels no part covers stay BLACK.
    Picture p = picture_make(BIKE_PICTURE, BIKE_PICTURE, 3, BLACK);
    paint_bike(&p, b, c, style);
    picture_save_png(p, ("@" + name + ".png").c_str());
    // For the KX default this gives "[numberbackground:0.05,0.05,0.05][numberforeground:1,1,1]".
    std::string info = gen_format("[numberbackground:%g,%g,%g][numberforeground:%g,%g,%g]\n",
                                  c.plate_bg[0], c.plate_bg[1], c.plate_bg[2], c.plate_fg[0],
                                  c.plate_fg[1], c.plate_fg[2]);
    gen_write_text((name + ".png.info").c_str(), info);
}

// Maps for a picture: normal (flat with the relief of ribs and grilles) and specular.
struct Relief {
    PixelRect r;
    // In save_maps, period 0 sets only the specular level and leaves the normal map flat.
    int period;      // ribs every period pixels, 0 for flat
    bool vertical;   // ribs run up and down
    int shine;       // specular level 0..255
};

void save_maps(const char *name, int size, const std::vector<Relief> &reliefs, int base_shine)
{
    // (128, 128, 255) encodes the straight-out normal (0, 0, 1) as 128 + 127 * n per channel.
    Picture normal = picture_make(size, size, 3, rgb(128, 128, 255));
    Picture spec = picture_make(size, size, 3, rgb(base_shine, base_shine, base_shine));
    for (const Relief &f : reliefs) {
        // The whole rectangle gets its shine, ribbed or not. Later entries overwrite earlier ones
        // where they overlap.
        picture_rect(&spec, f.r.x0, f.r.y0, f.r.x1, f.r.y1, rgb(f.shine, f.shine, f.shine));
        if (!f.period)
            continue;
        for (int y = f.r.y0; y < f.r.y1; y++)
            for (int x = f.r.x0; x < f.r.x1; x++) {
                // Offset across the ribs within one period. Period 4 tilts offsets 0 and 1 one way
                // and 2 and 3 the other; period 3 tilts only offset 0 positively.
                int k = (f.vertical ? x - f.r.x0 : y - f.r.y0) % f.period;
                float slope = k < f.period / 2 ? 0.5f : -0.5f;
                float nx = f.vertical ? slope : 0, ny = f.vertical ? 0 : slope;
                // With a slope of ±0.5, nz is about 0.866. The tilted channel becomes 191 or 64,
                // and blue about 238.
                float nz = sqrtf(1 - nx * nx - ny * ny);
                picture_set(&normal, x, y, rgb(128 + 127 * nx, 128 + 127 * ny, 128 + 127 * nz));
            }
    }
    std::string stem = name;
    // Drops the last four characters, the ".png", so "@kx.png" gives "@kx_norm.png" and
    // "@kx_spec.png". Every name passed here must end in a four-character extension.
    stem.resize(stem.size() - 4);
    picture_save_png(normal, (stem + "_norm.png").c_str());
    picture_save_png(spec, (stem + "_spec.png").c_str());
}

void bike_maps(const std::string &name)
{
    using namespace bike_art;
    // Scaled to the smaller map.
    auto half = [](PixelRect r) { return PixelRect{r.x0 / 2, r.y0 / 2, r.x1 / 2, r.y1 / 2}; };
    // 100 is the specular level of pixels outside every listed part.
    save_maps(("@" + name + ".png").c_str(), BIKE_PICTURE / 2,
              {{half(SHROUD), 0, false, 200}, {half(SIDE_PANEL), 0, false, 200},
               {half(PLASTIC), 0, false, 200}, {half(FENDER), 0, false, 190},
               {half(SEAT), 4, false, 25}, {half(SEAT_SIDE), 0, false, 30},
               {half(FRAME), 0, false, 160}, {half(ENGINE), 0, false, 90},
               {half(CYLINDER), 0, false, 120}, {half(PIPE), 0, false, 200},
               {half(SILENCER), 0, false, 230}, {half(FORK_TUBE), 0, false, 255},
               {half(SLIDER), 0, false, 120}, {half(RUBBER), 0, false, 15},
               {half(RADIATOR), 3, true, 60}, {half(CHAIN), 2, false, 120},
               {half(SWINGARM), 0, false, 170}, {half(DISC), 0, false, 220},
               {half(ACCENT), 0, false, 200}, {half(BAR), 0, false, 210}},
              100);
}

// Wheels: tyre, rims, spokes, hub, disc and sprocket.
void paint_wheels(const char *name, Color rim, Color hub, Color sprocket)
{
    using namespace wheel_art;
    Picture p = picture_make(WHEEL_PICTURE, WHEEL_PICTURE, 4, BLACK);
    fill(&p, TYRE, rgb(34, 33, 32));
    // "RUTMOOR" is written four times across 256 pixels, at x = 4, 68, 132 and 196, on a band near
    // each edge of the tyre.
    for (int band_y : {TYRE.y0 + 10, TYRE.y1 - 22}) {   // sidewall lettering
        for (int x = 0; x < 256; x += 64)
            picture_text(&p, x + 4, band_y, "RUTMOOR", 1, rgb(70, 70, 68));
    }
    fill(&p, KNOB, rgb(40, 39, 38));
    fill_shaded(&p, RIM, rim, 0.4f);
    fill_shaded(&p, SPOKE, rgb(200, 200, 205), 0.2f);
    fill_shaded(&p, HUB, hub, 0.3f);
    fill_shaded(&p, DISC, rgb(170, 170, 175), 0.15f);
    // Holes 16 pixels apart along one row 32 pixels below the disc's top.
    for (int x = DISC.x0 + 8; x < DISC.x1; x += 16)   // the disc's holes
        picture_disc(&p, x, DISC.y0 + 32, 3, rgb(60, 60, 62), false);
    fill_shaded(&p, SPROCKET, sprocket, 0.2f);
    fill_shaded(&p, AXLE, rgb(150, 150, 155), 0.3f);
    // The tread of the simpler tyres: rows of knobs across u, the crown's middle at v's.
    fill(&p, KNOB_BAND, rgb(24, 23, 22));
    int band_w = KNOB_BAND.x1 - KNOB_BAND.x0, band_h = KNOB_BAND.y1 - KNOB_BAND.y0;
    for (int row = 0; row < KNOB_BAND_ROWS; row++) {
        // Each row is a column band_w / KNOB_BAND_ROWS wide; its knobs take half that width,
        // starting one pixel in.
        int x = KNOB_BAND.x0 + band_w * row / KNOB_BAND_ROWS, kw = band_w / KNOB_BAND_ROWS / 2;
        // Even rows get three knobs, odd rows two between them. The -1 fills the array and is
        // skipped, which staggers the tread.
        const float centre[2][3] = {{0.2f, 0.5f, 0.8f}, {0.35f, 0.65f, -1}};
        for (float c : centre[row % 2]) {
            if (c < 0)
                continue;
            int y = KNOB_BAND.y0 + (int)(c * band_h);
            // Each knob is band_h / 5 tall and centred on its fraction of the band; with band_h
            // 100 and centre 0.2, it spans 10 to 30 below the band's top.
            picture_rect(&p, x + 1, y - band_h / 10, x + 1 + kw, y + band_h / 10, rgb(52, 50, 48));
        }
    }
    // The spokes side on: clear between them, the colour of the spokes under the clear
    // pixels so that filtering does not darken their edges.
    Color spoke = rgb(200, 200, 205);
    int dw = SPOKE_DISC.x1 - SPOKE_DISC.x0;
    for (int y = SPOKE_DISC.y0; y < SPOKE_DISC.y1; y++)
        for (int x = SPOKE_DISC.x0; x < SPOKE_DISC.x1; x++)
            picture_set(&p, x, y, rgb(spoke.r, spoke.g, spoke.b, 0));
    // cy is taken from the width, so the spoke disc is laid out as a square. outer sits half a
    // pixel inside the edge.
    float cx = SPOKE_DISC.x0 + dw * 0.5f, cy = SPOKE_DISC.y0 + dw * 0.5f, outer = dw * 0.5f - 0.5f;
    float hub_r = outer * SPOKE_DISC_HUB, rim_r = outer * SPOKE_DISC_RIM;
    for (int k = 0; k < 36; k++) {
        // 36 spokes, one every 10 degrees. Lean flips every two spokes (k = 0, 1 at -0.5 radians,
        // 2, 3 at +0.5), so the rim ends cross as in laced wheels.
        float a = 6.2831853f * k / 36, lean = (k / 2) % 2 ? 0.5f : -0.5f;
        picture_line(&p, cx + cosf(a) * hub_r, cy + sinf(a) * hub_r, cx + cosf(a + lean) * rim_r,
                     cy + sinf(a + lean) * rim_r, 1.2f, spoke, false);
    }
    for (int y = SPOKE_DISC.y0; y < SPOKE_DISC.y1; y++)   // the rim's ring
        for (int x = SPOKE_DISC.x0; x < SPOKE_DISC.x1; x++) {
            float d = hypotf(x + 0.5f - cx, y + 0.5f - cy);
            // Pixel centres between the spokes' rim radius and the outer edge form the ring. It is
            // shaded from 1.1 at the top to 0.9 at the bottom.
            if (d >= rim_r && d <= outer + 0.5f)
                picture_set(&p, x, y, shade(rim, 1.1f - 0.2f * (y - SPOKE_DISC.y0) / dw));
        }
    // Drawn last, the hub covers the spokes' inner ends.
    picture_disc(&p, cx, cy, hub_r, shade(hub, 0.9f), false);
    picture_save_png(p, name);
}

struct GearColours {
    Color main, second, pants, boots, gloves;
};

// Riding gear: jersey (front at the edges, back in the middle), sleeves, pants, boots.
void paint_gear(const char *name, const GearColours &c)
{
    using namespace gear_art;
    Picture p = picture_make(GEAR_PICTURE, GEAR_PICTURE, 3, BLACK);
    fill_shaded(&p, JERSEY, c.main, 0.15f);
    picture_rect(&p, JERSEY.x0, JERSEY.y0, JERSEY.x1, JERSEY.y0 + 18, c.second);   // shoulders
    // The two jersey stripes, 24 wide, mirror each other about x0 + 128.
    picture_rect(&p, JERSEY.x0 + 52, JERSEY.y0 + 18, JERSEY.x0 + 76, JERSEY.y1, c.second);
    picture_rect(&p, JERSEY.x0 + 180, JERSEY.y0 + 18, JERSEY.x0 + 204, JERSEY.y1, c.second);
    // A 14-pixel hem at 60% of the jersey colour.
    picture_rect(&p, JERSEY.x0, JERSEY.y1 - 14, JERSEY.x1, JERSEY.y1, shade(c.main, 0.6f));
    fill_shaded(&p, SLEEVE, c.main, 0.1f);
    picture_rect(&p, SLEEVE.x0, SLEEVE.y0 + 24, SLEEVE.x1, SLEEVE.y0 + 34, c.second);
    picture_rect(&p, SLEEVE.x0, SLEEVE.y1 - 8, SLEEVE.x1, SLEEVE.y1, shade(c.second, 0.5f));
    fill_shaded(&p, PANTS, c.pants, 0.15f);
    picture_rect(&p, PANTS.x0 + 20, PANTS.y0, PANTS.x0 + 36, PANTS.y1, c.second);
    picture_rect(&p, PANTS.x0 + 84, PANTS.y0, PANTS.x0 + 100, PANTS.y1, c.second);
    fill_shaded(&p, BOOT, c.boots, 0.15f);
    // Buckles every 14 pixels, stopping 16 above the bottom so they stay clear of the 10-pixel
    // sole.
    for (int y = BOOT.y0 + 10; y < BOOT.y1 - 16; y += 14)   // buckles
        picture_rect(&p, BOOT.x0 + 40, y, BOOT.x0 + 88, y + 5, rgb(150, 150, 155));
    picture_rect(&p, BOOT.x0, BOOT.y1 - 10, BOOT.x1, BOOT.y1, rgb(30, 30, 30));   // sole
    fill_shaded(&p, GLOVE, c.gloves, 0.2f);
    fill(&p, COLLAR, shade(c.main, 0.45f));
    picture_save_png(p, name);
}

struct HelmetColours {
    Color shell, stripe, trim, lens_top, lens_bottom;
};

// Helmet: the shell wraps with the back at the edges and the face in the middle.
void paint_helmet(const char *name, const HelmetColours &c)
{
    using namespace helmet_art;
    Picture p = picture_make(HELMET_PICTURE, HELMET_PICTURE, 3, BLACK);
    fill_shaded(&p, SHELL, c.shell, 0.2f);
    // Stripes over the crown from front to back, and the face opening.
    picture_rect(&p, SHELL.x0, SHELL.y0 + 12, SHELL.x1, SHELL.y0 + 24, c.stripe);
    picture_rect(&p, SHELL.x0, SHELL.y0 + 36, SHELL.x1, SHELL.y0 + 42, c.trim);
    // The face opening, 60 by 62 pixels, centred on x0 + 128.
    picture_rect(&p, SHELL.x0 + 98, SHELL.y0 + 62, SHELL.x0 + 158, SHELL.y0 + 124, rgb(18, 18, 20));
    for (int k = 0; k < 2; k++) {   // side flashes
        int x = k ? SHELL.x0 + 176 : SHELL.x0 + 40;
        // Pixel offsets are divided by 256 to become fractions of SHELL. That lands them at those
        // offsets only when the shell is 256 pixels wide.
        band(&p, SHELL, (x - SHELL.x0) / 256.0f, 0.75f, (x - SHELL.x0 + 40) / 256.0f, 0.45f, 10,
             c.stripe);
    }
    fill_shaded(&p, PEAK, c.shell, 0.1f);
    picture_rect(&p, PEAK.x0 + 54, PEAK.y0, PEAK.x0 + 74, PEAK.y1, c.stripe);
    fill(&p, STRAP, rgb(25, 25, 25));
    picture_text(&p, STRAP.x0 + 20, STRAP.y0 + 12, "RUTMOOR", 2, c.stripe);
    for (int y = LENS.y0; y < LENS.y1; y++) {
        // The lens is drawn one row at a time; t runs from 0 at the top (lens_top) toward 1 at the
        // bottom.
        float t = (float)(y - LENS.y0) / (LENS.y1 - LENS.y0);
        picture_rect(&p, LENS.x0, y, LENS.x1, y + 1, mix(c.lens_top, c.lens_bottom, t));
    }
    fill_shaded(&p, TRIM, c.trim, 0.2f);
    picture_save_png(p, name);
}

}   // namespace

void liveries_write_all()
{
    for (const GraphicsBase &b : GRAPHICS_BASES) {
        // Styles: 0 is the family livery, 1 the white alternative and 2 the black one with its
        // extra top line. Maps are written only under the base's own name.
        save_bike(b.name, b, family_palette(b.family), 0);
        save_bike(std::string(b.name) + "-alt1", b, alternative(b.family, 1), 1);
        save_bike(std::string(b.name) + "-alt2", b, alternative(b.family, 2), 2);
        bike_maps(b.name);
    }
    // The special edition: white plastics, blue and red graphics, yellow plates.
    const GraphicsBase *yz250f = nullptr;
    // The last base named "yz250f" wins. The dereference at the save needs one to exist among
    // GRAPHICS_BASES.
    for (const GraphicsBase &b : GRAPHICS_BASES)
        if (!strcmp(b.name, "yz250f"))
            yz250f = &b;
    Palette se = family_palette(FAMILY_YZ);
    se.main = WHITE;
    se.second = rgb(25, 70, 190);
    se.trim = rgb(200, 30, 35);
    se.fender = WHITE;
    const float yellow[3] = {1, 0.85f, 0.1f}, black[3] = {0, 0, 0};
    memcpy(se.plate_bg, yellow, sizeof yellow);
    memcpy(se.plate_fg, black, sizeof black);
    // Style 1, like the white alternative.
    save_bike("yz250f_se", *yz250f, se, 1);
    bike_maps("yz250f_se");
    // The works livery: its tag picks the works models of its base.
    const GraphicsBase works = {VARIANT_BASE, FAMILY_YZ, ENGINE_125, 2};
    Palette w = family_palette(FAMILY_YZ);
    w.main = rgb(15, 30, 110);
    w.second = rgb(230, 180, 50);
    w.trim = WHITE;
    w.fender = rgb(15, 30, 110);
    w.accent = rgb(230, 180, 50);
    const float navy[3] = {0.06f, 0.12f, 0.43f}, gold[3] = {0.9f, 0.7f, 0.2f};
    memcpy(w.plate_bg, navy, sizeof navy);
    memcpy(w.plate_fg, gold, sizeof gold);
    // Saved as VARIANT_BASE, then VARIANT_TAG, then "-blue"; no maps are written for it here.
    save_bike(std::string(VARIANT_BASE) + "-" + VARIANT_TAG + "-blue", works, w, 0);

    paint_wheels("@wheels.png", rgb(30, 30, 32), rgb(185, 186, 192), rgb(190, 190, 195));
    paint_wheels("@wheels-alt1.png", rgb(215, 170, 60), rgb(30, 30, 32), rgb(215, 170, 60));
    paint_wheels("@wheels-alt2.png", rgb(190, 192, 198), rgb(30, 80, 200), rgb(240, 110, 20));
    using namespace wheel_art;
    // Full-size maps for the wheels, with 120 as the shine outside the listed parts.
    save_maps("@wheels.png", WHEEL_PICTURE,
              {{TYRE, 0, false, 20}, {KNOB, 0, false, 25}, {RIM, 0, false, 230},
               {SPOKE, 0, false, 240}, {HUB, 0, false, 200}, {DISC, 0, false, 220},
               {SPROCKET, 0, false, 180}},
              120);

    // Fields in order: jersey main, second, pants, boots, gloves.
    const GearColours gear[4] = {
        {rgb(220, 30, 35), WHITE, rgb(235, 235, 235), WHITE, rgb(220, 30, 35)},
        {rgb(30, 80, 200), WHITE, rgb(30, 30, 40), rgb(30, 30, 40), WHITE},
        {rgb(32, 32, 36), rgb(130, 210, 40), rgb(32, 32, 36), rgb(130, 210, 40), rgb(32, 32, 36)},
        {rgb(245, 120, 20), rgb(90, 90, 96), rgb(90, 90, 96), WHITE, rgb(245, 120, 20)}};
    // Fields in order: shell, stripe, trim, lens top, lens bottom.
    const HelmetColours helmet[4] = {
        {WHITE, rgb(220, 30, 35), BLACK, rgb(240, 140, 40), rgb(200, 60, 140)},
        {BLACK, rgb(250, 210, 20), rgb(250, 210, 20), rgb(60, 140, 240), rgb(40, 60, 160)},
        {rgb(30, 80, 200), WHITE, WHITE, rgb(200, 200, 210), rgb(120, 120, 140)},
        {rgb(130, 210, 40), BLACK, BLACK, rgb(250, 220, 60), rgb(240, 90, 30)}};
    for (int k = 0; k < 4; k++) {
        // Set 0 has no suffix; sets 1 to 3 become -alt1 to -alt3.
        std::string suffix = k ? gen_format("-alt%d", k) : "";
        paint_gear(("@rider_body" + suffix + ".png").c_str(), gear[k]);
        paint_helmet(("@rider_head" + suffix + ".png").c_str(), helmet[k]);
    }
    // Period 2 alternates the tilt every pixel, giving the fabric a fine weave across jersey,
    // sleeves and gloves.
    save_maps("@rider_body.png", GEAR_PICTURE,
              {{gear_art::JERSEY, 2, true, 30}, {gear_art::SLEEVE, 2, true, 30},
               {gear_art::PANTS, 2, false, 40}, {gear_art::BOOT, 0, false, 150},
               {gear_art::GLOVE, 2, true, 30}},
              30);
    // Shell and lens shine most, the strap hardly at all; 200 covers the rest.
    save_maps("@rider_head.png", HELMET_PICTURE,
              {{helmet_art::SHELL, 0, false, 230}, {helmet_art::PEAK, 0, false, 220},
               {helmet_art::STRAP, 2, false, 20}, {helmet_art::LENS, 0, false, 255}},
              200);
}
