// The menus' layout units and the helpers the drawing shares with the layout pass (the
// layout itself, menu_layout, is declared in menu.h).
#pragma once

#include "ui/menu.h"

constexpr float MENU_FRAME_UNITS = 32.0f;     // the frame's width; its height is 24
constexpr float MENU_ROW_UNITS = 1.0f;        // an item row's height
constexpr float MENU_PITCH_UNITS = 1.375f;    // from one row to the next (3 x 0.125 + 1)
constexpr float MENU_GAP_UNITS = 0.125f;      // between a label box and its value box
constexpr float MENU_FIRST_ROW_UNITS = 2.25f; // below the title box
constexpr float MENU_TEXT_UNITS = 0.7f;       // text height in a row
constexpr float MENU_NOTE_UNITS = 3.75f;      // room for a physical value beside a slider

// Width of a number's "%.2f" box: room for the larger of its maximum and 1000.
float menu_number_box_units(const NumberItem *n);
// Room kept right of an item's slider for its physical value (0 for none).
float menu_item_note_units(const MenuItem *item);
// The physical value shown beside a suspension or gearing item ("%.3f kg/mm", "%.2f mm",
// "%.2f teeth") for the viewed bike's model (the chosen model without one). 0 when the item
// shows none; out may be null to ask only.
int menu_item_note(const MenuItem *item, char *out, int size);
// A rectangle in window px of the last layout from frame units.
ItemRect menu_unit_rect(float left, float top, float width, float height);
