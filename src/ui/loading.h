// The loading screen the reset sequence shows at its progress points (and the main loop in
// its title view): the title picture over the whole window, a progress text, and the build
// label that the menus show too.
#pragma once

// Draws the loading screen into the current frame of a width x height window: clears to
// black, covers the window with "!@title.png" kept at 2 : 1 (cropped top and bottom when the
// window is wider than 2 : 1, at the sides otherwise), writes a non-empty text to the log
// and draws it in white at the top-left of a 25-row text grid, then the build label. Does
// not swap buffers: the caller brackets it with frame_begin / frame_end.
void loading_screen(const char *text);
// The same for an explicit size (loading_screen takes the viewport's).
void loading_screen_sized(const char *text, int width, int height);
// The title view without a track: the loading screen without a text. dimmed: a menu is open
// over it, and its backdrop is laid over the picture in the same pass (no build label: the
// menu writes it); the menu then skips its own (menu_draw_backdrop_laid).
void loading_title_view(int width, int height, int dimmed);
// The rectangle the title picture covers in a width x height window: left, top, width and
// height in px (left and top are 0 or negative: the parts outside are cropped).
void loading_title_rect(int width, int height, float *left, float *top, float *title_width,
                        float *title_height);
// The build label: "Rutmoor <version> <commit>".
const char *loading_build_label();
// Draws the build label in grey 0.75 at the bottom-right of a width x height window, at
// 1/32 of its height; call between text_begin and text_end.
void loading_draw_build_label(int width, int height);
