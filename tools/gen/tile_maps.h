// Normal and specular maps of the ground tiles: "_norm" and "_spec" pictures beside each tile
// picture, which the ground's shader path composes into ground-space normal and specular
// textures. The bumps follow the tile's own brightness (stones, clods, ripples, blades).
#pragma once

#include <string>

struct Picture;

// The data name of a tile picture's map: "@tiles/loam.png" with "_norm" gives
// "@tiles/loam_norm.png".
std::string tile_map_name(const std::string &tile, const char *suffix);
// Writes the normal map (tangent space: red along the picture's columns, green along its
// rows, blue up) and the specular map (red: strength, green: shininess / 128) of a tile
// picture of base surface (SURFACE_LOAM ..) beside it.
void tile_maps_write(const Picture &tile, const std::string &name, int surface);
