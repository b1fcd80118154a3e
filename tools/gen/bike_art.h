// The picture layouts the bike, wheel and rider models share with their liveries: which
// rectangle of each picture paints which part, and the graphics bases of the bike table with
// what sets their looks (maker family, engine, plastics generation).
#pragma once

#include "mesh.h"

enum { BIKE_PICTURE = 512, WHEEL_PICTURE = 256, GEAR_PICTURE = 256, HELMET_PICTURE = 256 };

struct PixelRect {
    int x0, y0, x1, y1;   // rows top first, x1 and y1 past the end
};

// Regions of a bike picture ("@<base>.png").
namespace bike_art {
inline constexpr PixelRect SHROUD = {0, 0, 256, 160};       // radiator shrouds, outside
inline constexpr PixelRect SIDE_PANEL = {256, 0, 512, 160}; // side panels under the seat
inline constexpr PixelRect PLASTIC = {0, 160, 128, 224};    // tank and plain plastics
inline constexpr PixelRect FENDER = {128, 160, 256, 224};   // both fenders
inline constexpr PixelRect SEAT = {256, 160, 384, 224};     // seat top
inline constexpr PixelRect SEAT_SIDE = {384, 160, 512, 224};
inline constexpr PixelRect FRAME = {0, 224, 128, 288};
inline constexpr PixelRect ENGINE = {128, 224, 256, 288};   // cases and covers
inline constexpr PixelRect CYLINDER = {256, 224, 384, 288}; // fins and head
inline constexpr PixelRect PIPE = {384, 224, 512, 288};     // header and chamber
inline constexpr PixelRect SILENCER = {0, 288, 256, 352};
inline constexpr PixelRect FORK_TUBE = {256, 288, 320, 352};
inline constexpr PixelRect SLIDER = {320, 288, 384, 352};
inline constexpr PixelRect FORK_GUARD = {384, 288, 448, 352};
inline constexpr PixelRect RUBBER = {448, 288, 512, 352};
inline constexpr PixelRect RADIATOR = {0, 352, 128, 416};
inline constexpr PixelRect SPRING = {128, 352, 192, 416};
inline constexpr PixelRect SWINGARM = {192, 352, 320, 416};
inline constexpr PixelRect CHAIN = {320, 352, 384, 416};
inline constexpr PixelRect DISC = {384, 352, 448, 416};
inline constexpr PixelRect ACCENT = {448, 352, 512, 416};   // clamps, covers: anodised
inline constexpr PixelRect BAR = {0, 416, 128, 480};
inline constexpr PixelRect SHROUD_RIM = {128, 416, 256, 480};
}   // namespace bike_art

// Regions of a wheel picture ("@wheels.png").
namespace wheel_art {
inline constexpr PixelRect TYRE = {0, 0, 256, 96};
inline constexpr PixelRect KNOB = {0, 96, 64, 128};
inline constexpr PixelRect RIM = {64, 96, 128, 128};
inline constexpr PixelRect SPOKE = {128, 96, 192, 128};
inline constexpr PixelRect HUB = {192, 96, 256, 128};
inline constexpr PixelRect DISC = {0, 128, 128, 192};
inline constexpr PixelRect SPROCKET = {128, 128, 256, 192};
inline constexpr PixelRect AXLE = {0, 192, 64, 256};
// The simpler wheels: the tread round the crown (knob rows across u), and the laced spokes
// seen side on, a round picture transparent between the spokes.
inline constexpr PixelRect KNOB_BAND = {64, 192, 192, 256};
inline constexpr PixelRect SPOKE_DISC = {192, 192, 256, 256};
inline constexpr int KNOB_BAND_ROWS = 16;     // knob rows painted across the band
inline constexpr float SPOKE_DISC_HUB = 0.2f;   // hub radius / spoke disc radius
inline constexpr float SPOKE_DISC_RIM = 0.92f;  // inner rim radius / spoke disc radius
}   // namespace wheel_art

// Regions of a riding-gear picture ("@rider_body.png").
namespace gear_art {
inline constexpr PixelRect JERSEY = {0, 0, 256, 128};   // round the chest: back in the middle
inline constexpr PixelRect SLEEVE = {0, 128, 128, 192};
inline constexpr PixelRect PANTS = {128, 128, 256, 192};
inline constexpr PixelRect BOOT = {0, 192, 128, 256};
inline constexpr PixelRect GLOVE = {128, 192, 192, 256};
inline constexpr PixelRect COLLAR = {192, 192, 256, 256};
}   // namespace gear_art

// Regions of a helmet picture ("@rider_head.png").
namespace helmet_art {
inline constexpr PixelRect SHELL = {0, 0, 256, 160};
inline constexpr PixelRect PEAK = {0, 160, 128, 224};
inline constexpr PixelRect STRAP = {128, 160, 256, 192};
inline constexpr PixelRect LENS = {128, 192, 256, 256};
inline constexpr PixelRect TRIM = {0, 224, 128, 256};
}   // namespace helmet_art

inline UvRect uv_of(PixelRect r, int size) { return uv_pixels(size, r.x0, r.y0, r.x1, r.y1); }

// The maker families: plastics colours and shapes.
enum BikeFamily { FAMILY_CR, FAMILY_KX, FAMILY_RM, FAMILY_YZ, FAMILY_SX, FAMILY_COUNT };
// What sits in the frame.
enum BikeEngine { ENGINE_125, ENGINE_250, ENGINE_250F, ENGINE_350F, ENGINE_450F };

struct GraphicsBase {
    const char *name;     // "yz125": "@yz125_frame.jm", "@yz125.png"
    BikeFamily family;
    BikeEngine engine;
    int generation;       // 0 older plastics, 1 the v2010 bases, 2 the v2013 bases
};

enum { GRAPHICS_BASE_COUNT = 29 };
extern const GraphicsBase GRAPHICS_BASES[GRAPHICS_BASE_COUNT];
// The variant livery with its own models: "@yz125-works-blue.png" selects "-works" models.
inline constexpr const char *VARIANT_BASE = "yz125";
inline constexpr const char *VARIANT_TAG = "works";

// Writers: every bike part model of every base and the variant's, the wheels, the rider's
// models, and the pictures they wear.
void bike_models_write_all();
void wheel_models_write();
void rider_models_write();
void liveries_write_all();
// All four.
void bike_art_write_all();
