// Drawing the open menu screen (GL); the layout and keys are menu.h.
#pragma once

// Lays out and draws the open screen over the frame of a width x height window (nothing
// when no menu is open): the backdrop, the title, every item, the screen's own lines and
// tables, the build label.
void menu_draw(int width, int height);
// 1 when the open screen covers the window with the translucent backdrop.
int menu_draw_backdrop_wanted();
// The frame already holds the backdrop (laid over the title picture in one pass): the next
// menu_draw leaves it out.
void menu_draw_backdrop_laid();
// Copies text with every unprintable byte (control characters, 127 .. 159) as "?".
void menu_text_clean(const char *text, char *out, int size);
// The same, cut to at most width px at height px (at least one character stays).
void menu_text_fit(const char *text, int height, int width, char *out, int size);
