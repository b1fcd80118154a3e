// Drawing text in window pixels with our typeface: each line from the strike nearest to the
// asked height, glyphs on whole pixels straight from the atlas (no scaling, no mipmaps), a
// frame's text gathered into a few draw calls. Colour sequences in the text (ESC "[" ... "m")
// change the colour and are never drawn; characters the font lacks draw blank.
//
//     text_begin(width, height);
//     text_draw(x, y, 24, "Loading bikes...", 1, 1, 1, 1);
//     text_end();
#pragma once

// Reads the metrics "@font.txt" and asks for the atlas "!@font.png". 1 when text can be
// drawn; otherwise the reason is logged once and every drawing call draws nothing.
int text_prepare();
// 1 when text_prepare succeeded.
int text_ready();
// Starts 2-D drawing over a window of width x height px: a pixel projection with (0, 0) at
// the top-left and y down, alpha blending on, depth test off, the fixed pipeline. A size
// below 1 is taken as 1. The caller's projection and model-view come back at text_end.
void text_begin(int width, int height);
// Queues text whose line box starts at (x, y) (the top-left; the baseline is the strike's
// ascent lower) at height px, in colour r, g, b, a (0 .. 1). Returns the x after the text,
// which is x + text_width(text, height). Outside text_begin / text_end it draws nothing.
int text_draw(int x, int y, int height, const char *text, float r, float g, float b, float a);
// Queues text as text_draw does, drawn from a cache of rendered strings: the first call with a
// text at a strike size and colour renders it into the cache's sheet, later ones draw it as
// one quad (the same pixels; the alpha a applies per call). For text that stays the same
// from frame to frame (menu labels, console lines); text that changes every frame belongs to
// text_draw. Falls back to text_draw when the string cannot be kept.
int text_label(int x, int y, int height, const char *text, float r, float g, float b, float a);
// Draws what is queued and restores the matrices text_begin replaced; blending stays on,
// the depth test off and 2-D texturing on (through gl_state where it keeps them).
void text_end();
// Draw calls made since text_prepare (tests and statistics).
int text_draw_calls();
// Strings rendered into the label cache since text_prepare (tests and statistics).
int text_labels_rendered();
// Deletes the label cache's texture and drops the font's copy: before the GL context goes.
// text_prepare makes things ready again.
void text_shutdown();
