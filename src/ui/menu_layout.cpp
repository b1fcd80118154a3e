// The menus' layout: every screen in a virtual frame 32 units wide with the 4:3 proportion,
// centred in the window; rows 1 unit high at a pitch of 1.375 units, items flowing into the
// screen's columns. Writes each item's rectangles and a number item's slider bar.
#include "ui/menu_layout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ui/menu.h"

namespace {

// How a screen arranges its items.
struct ScreenShape {
    int columns;
    int rows;                      // rows per column
    float left;                    // first column's left edge, units
    float width;                   // column width, units
    float label;                   // fraction of a row the label box takes
    float label_right;             // the same for the last column (0: as label)
    float pitch;                   // from one row to the next, units (0: MENU_PITCH_UNITS)
    float number_label;            // the fraction a number item's label takes (0: as label)
};

ScreenShape shape_of(int screen) {
    switch (screen) {
    case MENU_MAIN: return {1, 9, 8.5f, 15.0f, 1.0f, 0, 0, 0};
    // "Minutes" and "Laps" are short: their labels give the room to their sliders.
    case MENU_NEW_RACE: return {3, 16, 0.25f, 10.33f, 0.48f, 0, 0, 0.3f};
    case MENU_TIME_TRIAL: return {1, 5, 4.0f, 24.0f, 0.45f, 0, 0, 0};
    case MENU_BIKE_SETUP: return {2, 12, 0.25f, 15.5f, 0.5f, 0.52f, 0, 0};
    // Long labels and sliders worth dragging: one column across the frame, rows a little
    // closer so that all of them fit.
    case MENU_SUSPENSION: return {1, 17, 0.25f, 31.5f, 0.34f, 0, 1.25f, 0};
    case MENU_STABILITY: return {1, 16, 0.25f, 31.5f, 0.34f, 0, 1.25f, 0};
    case MENU_BINDINGS: return {2, 11, 0.25f, 15.5f, 0.4f, 0, 0, 0};
    // The camera and volume labels are shorter than "Rigid 3rd person camera" above them.
    case MENU_GRAPHICS: return {2, 8, 0.25f, 15.5f, 0.55f, 0.62f, 0, 0.47f};
    case MENU_ADVANCED_GRAPHICS: return {1, 13, 1.0f, 22.0f, 0.5f, 0, 0, 0};
    case MENU_MULTIPLAYER: return {1, 4, 4.0f, 24.0f, 0.3f, 0, 0, 0};
    default: return {1, 16, 0.25f, 15.0f, 0.5f, 0, 0, 0};
    }
}

// A longer slider is no easier to set, and the software rasteriser pays for every tile a bar
// crosses.
const float BAR_MAX_UNITS = 8.0f;

float g_unit, g_left, g_top;

int px_x(float u) { return int(std::lround(g_left + u * g_unit)); }
int px_y(float u) { return int(std::lround(g_top + u * g_unit)); }

ItemRect rect_of(float left, float top, float width, float height) {
    return ItemRect{px_x(left), px_y(top), px_x(left + width), px_y(top + height)};
}

// A setting item's label and value boxes, and a number's slider bar.
void place_setting(MenuItem *item, float left, float top, float width, float label) {
    item->rect = rect_of(left, top, width, MENU_ROW_UNITS);
    float value_left = left + width * label + MENU_GAP_UNITS;
    float value_width = left + width - value_left;
    if (item->kind == MENU_ITEM_BUTTON || item->kind == MENU_ITEM_ROW) {
        item->value_rect = item->rect;
        return;
    }
    if (item->kind == MENU_ITEM_NUMBER) {
        NumberItem *n = static_cast<NumberItem *>(item->setting);
        float box = menu_number_box_units(n);
        float extra = menu_item_note_units(item);
        item->value_rect = rect_of(value_left, top, box, MENU_ROW_UNITS);
        float bar_left = value_left + box + 0.25f;
        float bar_right = std::min(left + width - 0.25f - extra, bar_left + BAR_MAX_UNITS);
        if (bar_right < bar_left + 0.5f)
            bar_right = bar_left + 0.5f;
        n->bar_left = px_x(bar_left);
        n->bar_right = px_x(bar_right);
        n->rect = item->rect;
        return;
    }
    item->value_rect = rect_of(value_left, top, value_width, MENU_ROW_UNITS);
    switch (item->kind) {
    case MENU_ITEM_CHOICE: static_cast<ChoiceItem *>(item->setting)->rect = item->rect; break;
    case MENU_ITEM_TEXT: static_cast<TextItem *>(item->setting)->rect = item->rect; break;
    case MENU_ITEM_BINDING: static_cast<KeyBinding *>(item->setting)->rect = item->rect; break;
    default: break;
    }
}

// Back, the other buttons and the playback mode along the first row; the 20 entries in two
// columns of ten below.
void layout_list() {
    float x = 0.25f;
    int row_index = 0;
    for (int i = 0; i < menu.count; i++) {
        MenuItem *item = &menu.items[i];
        if (item->kind == MENU_ITEM_ROW) {
            int col = row_index / 10, row = row_index % 10;
            item->column = col;
            item->row = row + 1;
            item->rect = rect_of(0.25f + col * 15.75f, MENU_FIRST_ROW_UNITS + (row + 1) * MENU_PITCH_UNITS,
                                 15.5f, MENU_ROW_UNITS);
            item->value_rect = item->rect;
            row_index++;
            continue;
        }
        float width = item->kind == MENU_ITEM_CHOICE ? 11.0f
                      : i == 0                       ? 9.5f
                                                     : 5.0f;
        item->row = 0;
        if (item->action && !strcmp(menu_item_label(item), "Next Page"))
            x = 32.0f - 0.25f - width;
        place_setting(item, x, MENU_FIRST_ROW_UNITS, width, item->kind == MENU_ITEM_CHOICE ? 0.5f : 1.0f);
        x += width + 0.25f;
    }
}

void layout_chat(int width, int height) {
    // Its own frame: the whole window, 53 units wide, 50 message rows and the line below.
    MenuItem *item = &menu.items[0];
    float row = float(height) / float(MENU_CHAT_LINES + 2);
    int top = int(std::lround(row * (float(MENU_CHAT_LINES) + 0.75f)));
    item->rect = ItemRect{int(width / 53.0f), top, width - int(width / 53.0f), int(std::lround(top + row))};
    item->value_rect = item->rect;
    static_cast<TextItem *>(item->setting)->rect = item->rect;
}

}  // namespace

float menu_number_box_units(const NumberItem *n) {
    double largest = std::fabs(n->maximum) > 1000.0 ? std::fabs(n->maximum) : 1000.0;
    int digits = 1 + int(std::floor(std::log10(largest)));
    return 0.45f * float(digits + 3 + (n->minimum < 0)) + 0.3f;
}

float menu_item_note_units(const MenuItem *item) {
    return menu.state == MENU_SUSPENSION && item->kind == MENU_ITEM_NUMBER && menu_item_note(item, nullptr, 0)
               ? MENU_NOTE_UNITS
               : 0.0f;
}

void menu_layout(int width, int height) {
    menu.width = width;
    menu.height = height;
    float w = float(width < 1 ? 1 : width), h = float(height < 1 ? 1 : height);
    float frame_w = w, frame_h = w * 0.75f;
    if (frame_h > h) {
        frame_h = h;
        frame_w = h * 4.0f / 3.0f;
    }
    g_unit = frame_w / MENU_FRAME_UNITS;
    g_left = (w - frame_w) * 0.5f;
    g_top = (h - frame_h) * 0.5f;
    menu.unit = g_unit;
    menu.frame_left = g_left;
    menu.frame_top = g_top;
    for (int i = 0; i < menu.count; i++) {
        menu.items[i].rect = ItemRect{-1, -1, -1, -1};
        menu.items[i].value_rect = menu.items[i].rect;
    }
    switch (menu.state) {
    case MENU_NONE:
    case MENU_QUIT: return;
    case MENU_CHAT: layout_chat(width, height); return;
    case MENU_CHOOSER:
    case MENU_PLAYBACK:
    case MENU_SERIES_LIST: layout_list(); return;
    case MENU_STANDINGS:
        // Two rows of two buttons: the table below needs the height more than the width.
        for (int i = 0; i < menu.count; i++) {
            menu.items[i].row = i / 2;
            place_setting(&menu.items[i], 0.25f + float(i % 2) * 15.75f,
                          MENU_FIRST_ROW_UNITS + float(i / 2) * MENU_PITCH_UNITS, 15.5f, 1.0f);
        }
        return;
    default: break;
    }
    ScreenShape s = shape_of(menu.state);
    for (int i = 0; i < menu.count; i++) {
        MenuItem *item = &menu.items[i];
        int col = i / s.rows, row = i % s.rows;
        if (col >= s.columns) {
            col = s.columns - 1;
            row = s.rows;
        }
        item->column = col;
        item->row = row;
        float label = col == s.columns - 1 && s.label_right > 0 ? s.label_right : s.label;
        if (item->kind == MENU_ITEM_NUMBER && s.number_label > 0)
            label = s.number_label;
        float left = s.left + col * (s.width + 0.25f);
        float pitch = s.pitch > 0 ? s.pitch : MENU_PITCH_UNITS;
        place_setting(item, left, MENU_FIRST_ROW_UNITS + float(row) * pitch, s.width, label);
    }
}

ItemRect menu_unit_rect(float left, float top, float width, float height) {
    g_unit = menu.unit;
    g_left = menu.frame_left;
    g_top = menu.frame_top;
    return rect_of(left, top, width, height);
}
