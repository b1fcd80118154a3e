// The HUD's pictures: "@tach.png", "@shifter.png" and "@pitboard.png".
#pragma once

// Draws and writes the three pictures.
void hud_write_all();
