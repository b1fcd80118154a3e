// The venue round the course: grandstands with their crowds, floodlight towers with self-lit
// lamps, banners on posts, spectators along the fences and round the stadium, the waving
// flag marshal, and the simpler "_lod" versions of every statue model. Assets are written
// once; each track places its own.
#pragma once

#include "objects.h"

inline constexpr const char *STAND_MODEL = "@objects/stand.jm";
inline constexpr const char *STAND_TEXTURE = "@objects/stand-repeat.png";
inline constexpr const char *TOWER_MODEL = "@objects/lighttower.jm";
inline constexpr const char *TOWER_TEXTURE = "@objects/lighttower-repeat.png";
inline constexpr const char *BANNERPOST_MODEL = "@objects/bannerpost.jm";
inline constexpr const char *BANNERPOST_TEXTURES[] = {"@objects/bannerpost_0.png",
                                                      "@objects/bannerpost_1.png",
                                                      "@objects/bannerpost_2.png"};
inline constexpr const char *SPECTATOR_PICTURES[] = {
    "@objects/spectator_0.png", "@objects/spectator_1.png", "@objects/spectator_2.png",
    "@objects/spectator_3.png"};
// The flag marshal waving while riders come: an animated sequence of four pictures.
inline constexpr const char *FLAGGER_WAVE_SEQ = "@objects/flagger_wave.seq";
// Normal and specular maps found beside the textures of the tuff blocks and the start gate.
inline constexpr const char *VENUE_MAPS[] = {
    "@objects/tuff_norm-repeat.png", "@objects/tuff_spec-repeat.png", "@startgate_norm.png",
    "@startgate_spec.png", "@objects/lighttower_norm-repeat.png", "@objects/lighttower_spec-repeat.png"};
// The simpler versions of the statue models, by their distance size 2^n.
inline constexpr const char *VENUE_LODS[] = {
    "@objects/stand_lod7.jm", "@objects/lighttower_lod8.jm", "@objects/bannerpost_lod6.jm",
    "@objects/haybale_lod6.jm", "@objects/tuffblock_lod6.jm", "@objects/tyrewall_lod6.jm",
    "@startgate_lod6.jm"};

// Light tower geometry the lighting needs: the lamps' centre in the model's frame, and how
// far in front of them the flare sits (so that the lamps themselves never cover it).
inline constexpr float TOWER_LAMP_X = -1.75f;   // the middle of a lamp, not a gap between two
inline constexpr float TOWER_LAMP_Y = 82.45f;
inline constexpr float TOWER_FLARE_OUT = 0.75f;

// Writes the venue's models, their "_lod" versions, pictures, maps and the waving sequence.
void venue_write_assets();
// Places the track's stands, towers, banners on posts and spectators; towers add their lamp
// points to plan->lamps.
void venue_plan(const Course &course, const Land &land, ObjectPlan *plan);
