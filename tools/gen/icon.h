// The game's icon: a bold "R" inside a knobby tyre on a dirt-orange tile, drawn at every size
// desktops ask for.
#pragma once

// Writes "@icon48.png", "@icon64.png", "@icon128.png" and "@icon256.png" (RGBA, transparent
// outside the tile's rounded corners).
void icons_write_all();
