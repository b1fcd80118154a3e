// Drawing the HUD (GL) over the scene of a frame; what it shows comes from hud.h.
#pragma once

struct HudInputs;

// Draws the rider HUD (rider_hud set: instruments, pit board, lapping strip, map, start
// title) and the overlay (results, status lines, messages) over a width x height window.
void hud_draw(int width, int height, const HudInputs *in, int rider_hud);
