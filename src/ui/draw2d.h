// Flat and textured rectangles in window pixels for the menus and the HUD, gathered into one
// vertex array and drawn in one call before the text of the same frame goes on top. Call
// between text_begin and text_end (which set the pixel projection and blending).
#pragma once

// Queues a rectangle from (x0, y0) to (x1, y1) px in colour r, g, b, a (0 .. 1).
void draw2d_box(float x0, float y0, float x1, float y1, float r, float g, float b, float a);
// Queues a quad with a colour per corner (top-left, top-right, bottom-right, bottom-left),
// each rgba, at the given corner points (x, y pairs): gradients, needles, arcs.
void draw2d_quad(const float xy[8], const float rgba[16]);
// Lays a translucent backdrop r, g, b, a over (x0, y0) .. (x1, y1) px under the boxes queued
// after it (what was queued before is drawn first): the same picture as a box there drawn
// first, within a step of 1/255, but the pixels of boxes lying straight on it are blended
// once. Drawn at the next flush.
void draw2d_backdrop(float x0, float y0, float x1, float y1, float r, float g, float b, float a);
// Draws what is queued (untextured; flat shaded unless a quad has corners of different
// colours; over the usual alpha blend in colours premultiplied by their opacity) and empties
// the queue. Leaves the blend, shading and line width as it found them.
void draw2d_flush();
// Draws texture tid over (x0, y0) .. (x1, y1) px with texture coordinates u0, v0 .. u1, v1
// (v down the picture), tinted r, g, b, a. Flushes the flat queue first.
void draw2d_picture(unsigned tid, float x0, float y0, float x1, float y1, float u0, float v0,
                    float u1, float v1, float r, float g, float b, float a);
