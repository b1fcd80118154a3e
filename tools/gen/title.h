// The title picture "@title.png": a view down one of our tracks rendered in software from
// its own heightfield, ground textures, light map, trees and hay bales, under a sky with
// clouds, with the game's name in our bold typeface.
#pragma once

// Renders and writes "@title.png" (1024 x 512). Needs the tile textures and object pictures
// written first.
void title_write();
