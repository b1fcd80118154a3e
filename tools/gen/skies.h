// Skies: the five faces of each track's sky cube and its reflection picture, painted from
// the track's light so that the horizon meets the fog and the sun disc lies exactly in the
// sun's direction. Also the default sky pictures a track without sky names falls back on.
#pragma once

#include <string>

struct Course;
struct TrackLight;

enum {
    SKY_FACE_PIXELS = 512,
    SKY_ENV_PIXELS = 256,
};

// The picture names of a track's sky: faces north, east, south, west, up (0 .. 4), then the
// reflection picture (5).
inline std::string sky_picture_name(const char *track, int face)
{
    static const char *const SUFFIX[6] = {"n", "e", "s", "w", "u", "env"};
    return std::string("@") + track + "/sky-" + SUFFIX[face >= 0 && face < 6 ? face : 5] + ".png";
}
// Paints and writes the six pictures of the track's sky.
void skies_write(const Course &course, const TrackLight &light);
// The default pictures "@sky-n.ppm" .. "@sky-env.ppm" (a plain day sky).
void skies_write_defaults();
