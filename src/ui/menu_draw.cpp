// Drawing the open menu screen from its layout: the backdrop, the title, every item's boxes
// and text (cut to its box, outside names with unprintable bytes as "?"), sliders, the
// screens' own lines and tables, and the build label.
#include "ui/menu_draw.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/console.h"
#include "race/series.h"
#include "render/gl_caps.h"
#include "settings/settings.h"
#include "ui/draw2d.h"
#include "ui/font.h"
#include "ui/loading.h"
#include "ui/menu.h"
#include "ui/menu_layout.h"
#include "ui/standings_table.h"
#include "ui/text.h"

namespace {

const float LIGHT = 0.9f;
const char *const SCROLLED_MARK = "^    ^    ^    ^    ^";
const int NET_TABLE_ROWS = 32;     // player rows the multiplayer screen has room for

// The item text height in pixels is menu.unit times MENU_TEXT_UNITS, rounded. It never drops below
// 1, so a tiny window still gets a drawable height.
int text_px() { return int(std::lround(menu.unit * MENU_TEXT_UNITS)) < 1 ? 1 : int(std::lround(menu.unit * MENU_TEXT_UNITS)); }

// Text inside a box: cut to the box width (at least the first character goes), centred
// vertically, placed from the left edge with a small pad, or centred across when centred.
void boxed_text(const ItemRect &r, const char *text, float cr, float cg, float cb, float ca,
                int centred = 0, int height = 0) {
    // A zero height means the item text height. Callers pass their own height only for the title,
    // the slider notes and the table cells.
    if (!height)
        height = text_px();
    char cut[512];
    // The fit width leaves a third of the height free, which covers the quarter-height left pad
    // plus a margin. For example, a 300 px box with 24 px text allows 292 px of text. The cut copy
    // also shows unprintable bytes as "?".
    menu_text_fit(text, height, r.right - r.left - height / 3, cut, sizeof cut);
    int width = text_width(cut, height);
    int x = centred ? (r.left + r.right - width) / 2 : r.left + height / 4;
    // The text sits centred in the box, raised by an eighth of its height. For a box from 100 to
    // 140 with 24 px text: (240 - 24) / 2 - 3 = 105.
    int y = (r.top + r.bottom - height) / 2 - height / 8;
    text_label(x, y, height, cut, cr, cg, cb, ca);
}

void rect_box(const ItemRect &r, float cr, float cg, float cb, float ca) {
    draw2d_box(float(r.left), float(r.top), float(r.right), float(r.bottom), cr, cg, cb, ca);
}

void title_draw() {
    const char *title = menu_title();
    // An empty title draws neither the box nor the text.
    if (!title[0])
        return;
    // The title is drawn at one whole unit tall, which is taller than item text.
    ItemRect r = menu_unit_rect(0.25f, 0.5f, 15.0f, 1.25f);
    rect_box(r, 0, 0, 0, 0.25f);
    boxed_text(r, title, LIGHT, LIGHT, LIGHT, 1, 0, int(std::lround(menu.unit)));
}

void slider_draw(const MenuItem *item, int selected) {
    const NumberItem *n = static_cast<const NumberItem *>(item->setting);
    float top = float(item->rect.top) + menu.unit * 0.3f, bottom = float(item->rect.bottom) - menu.unit * 0.3f;
    // f is the value's share of the range, clamped to 0 .. 1, and a range that is empty or
    // reversed shows an empty bar. For example, with min 0, max 10 and value 4, f is 0.4; on a bar
    // from 100 to 300 the fill then ends at 180.
    float range = float(n->maximum - n->minimum);
    float f = range > 0 ? float(n->value - n->minimum) / range : 0.0f;
    f = f < 0 ? 0 : f > 1 ? 1 : f;
    // Rounding the fill end to a whole pixel makes the fill box and the ground box meet exactly at
    // one column.
    float fill = std::round(float(n->bar_left) + f * float(n->bar_right - n->bar_left));   // whole px
    float shade = selected ? 0.95f : 0.7f;
    // The fill lies over the bar's dark ground; the two blends are drawn as one, so each pixel
    // of a long bar is blended once: colour c2, alpha a2 over c1, a1 is C, A with
    // A = 1 - (1 - a1)(1 - a2) and C = (a2 c2 + (1 - a2) a1 c1) / A.
    const float ground[4] = {0.1f, 0.1f, 0.1f, 0.6f}, over[4] = {shade, shade * 0.85f, 0.2f, 0.9f};
    // Worked through: A = 1 - 0.4 * 0.1 = 0.96. Unselected red is (0.9 * 0.7 + 0.1 * 0.6 * 0.1) /
    // 0.96, which is about 0.6625.
    float a = 1 - (1 - ground[3]) * (1 - over[3]);
    float c[3];
    for (int k = 0; k < 3; k++)
        c[k] = (over[3] * over[k] + (1 - over[3]) * ground[3] * ground[k]) / a;
    // The fill box already carries the ground blended in. The ground box covers only the rest of
    // the bar, so no pixel gets both boxes.
    draw2d_box(float(n->bar_left), top, fill, bottom, c[0], c[1], c[2], a);
    draw2d_box(fill, top, float(n->bar_right), bottom, ground[0], ground[1], ground[2], ground[3]);
}

void item_draw(int index) {
    const MenuItem *item = &menu.items[index];
    // Hidden items are skipped, and so are items the layout left without a place (negative left
    // edge).
    if (item->hidden || item->rect.left < 0)
        return;
    int selected = index == menu.selection;
    // Selected text is drawn black at full alpha over the light selection box. Unselected text is
    // light at alpha 0.8.
    float tr = selected ? 0.0f : LIGHT, ta = selected ? 1.0f : 0.8f;
    const char *label = menu_item_label(item);
    if (item->kind == MENU_ITEM_BUTTON || item->kind == MENU_ITEM_ROW) {
        // The button labelled "Start" is always green, and brighter when selected, instead of
        // taking the usual selection box.
        if (!strcmp(label, "Start"))
            rect_box(item->rect, 0.1f, 0.75f, 0.2f, selected ? 0.8f : 0.3f);
        else if (selected)
            rect_box(item->rect, LIGHT, LIGHT, LIGHT, 0.8f);
        else if (item->kind == MENU_ITEM_ROW)
            rect_box(item->rect, 0.5f, 0.5f, 0.5f, item->row % 2 ? 0.2f : 0.35f);
        else   // dark enough that light text reads over the title picture's light logo
            rect_box(item->rect, 0.08f, 0.08f, 0.08f, 0.6f);
        // Only buttons centre their label; rows keep it left-aligned.
        boxed_text(item->rect, label, tr, tr, tr, ta, item->kind == MENU_ITEM_BUTTON);
        return;
    }
    ItemRect label_box = item->rect;
    // The label box ends one gap before the value box begins.
    label_box.right = item->value_rect.left - int(std::lround(menu.unit * MENU_GAP_UNITS));
    rect_box(label_box, 0, 0, 0, 0.25f);
    boxed_text(label_box, label, LIGHT, LIGHT, LIGHT, 1);
    if (selected)
        rect_box(item->value_rect, LIGHT, LIGHT, LIGHT, 0.8f);
    else
        rect_box(item->value_rect, 0.5f, 0.5f, 0.5f, 0.25f);
    char value[1100];
    menu_value_text(item, value, sizeof value);
    boxed_text(item->value_rect, value, tr, tr, tr, ta);
    if (item->kind == MENU_ITEM_NUMBER) {
        slider_draw(item, selected);
        char note[64];
        // A note is drawn only when menu_item_note returns nonzero and the note is not empty. It
        // goes right of the bar's end, in pale blue, 0.6 units tall.
        if (menu_item_note(item, note, sizeof note) && note[0]) {
            const NumberItem *n = static_cast<const NumberItem *>(item->setting);
            ItemRect r = {n->bar_right + int(menu.unit * 0.2f), item->rect.top, item->rect.right, item->rect.bottom};
            boxed_text(r, note, 0.75f, 0.9f, 1.0f, 1, 0, int(std::lround(menu.unit * 0.6f)));
        }
    }
    if (item->kind == MENU_ITEM_TEXT && selected) {
        // The cursor mark after the characters before it.
        const TextItem *t = static_cast<const TextItem *>(item->setting);
        char before[TEXT_ITEM_CAPACITY];
        // The cursor is clamped to 0 .. the text length, so the prefix below never asks for more
        // characters than the text holds.
        int cursor = menu.cursor < 0 ? 0 : menu.cursor > int(strlen(t->text)) ? int(strlen(t->text)) : menu.cursor;
        snprintf(before, sizeof before, "%.*s", cursor, t->text);
        int h = text_px();
        // The mark's x follows the same left pad of h/4 that boxed_text uses, plus the width of
        // the characters before the cursor.
        float x = float(item->value_rect.left + h / 4 + text_width(before, h));
        // The 2 px cursor mark is left out once it would reach the value box's right edge.
        if (x < float(item->value_rect.right) - 2)
            draw2d_box(x, float(item->value_rect.top) + 3, x + 2, float(item->value_rect.bottom) - 3, 0, 0, 0, 1);
    }
}

void line_at(float units_x, float units_y, const char *text, float r, float g, float b, float a,
             float width = 31.0f) {
    // Each line gets a box one unit tall at unit coordinates; the default width is 31 units.
    ItemRect box = menu_unit_rect(units_x, units_y, width, 1.0f);
    boxed_text(box, text, r, g, b, a);
}

void main_menu_draw(int width, int height) {
    // The notice fades from 9 s to 10 s of game clock.
    float a = float(10.0 - menu.clock);
    // The notice's alpha is 10 minus the clock, clamped to 0 .. 1. At clock 9.5 it is 0.5, and
    // from 10 on nothing is drawn.
    a = a > 1 ? 1 : a < 0 ? 0 : a;
    if (a <= 0)
        return;
    // Text is a fortieth of the window height, on rows 37 and 38. At 720 px that gives 18 px text
    // at y 666 and 684.
    int row = height / 40;
    const char *lines[2] = {"Although this software depicts real objects and places, it is not",
                            "endorsed by or affiliated with any of the subjects depicted."};
    for (int i = 0; i < 2; i++) {
        int w = text_width(lines[i], row);
        text_label((width - w) / 2, (37 + i) * row, row, lines[i], LIGHT, LIGHT, LIGHT, a);
    }
}

void graphics_draw() {
    float y = MENU_FIRST_ROW_UNITS + 8 * MENU_PITCH_UNITS + 0.5f;
    line_at(0.25f, y, menu_preset_name(), 1, 1, 0.6f, 1);
    line_at(0.25f, y + 1.1f, "Some settings will not take effect until next restart", LIGHT, LIGHT, LIGHT, 1);
    line_at(0.25f, y + 2.4f, "Driver info:", LIGHT, LIGHT, LIGHT, 1);
    const GlCaps *caps = gl_caps();
    // A missing caps record or a missing string shows as an empty line.
    const char *driver[3] = {caps && caps->vendor ? caps->vendor : "", caps && caps->renderer ? caps->renderer : "",
                             caps && caps->version ? caps->version : ""};
    for (int i = 0; i < 3; i++)
        line_at(0.75f, y + 3.5f + i * 1.1f, driver[i], 0.75f, 0.75f, 0.75f, 1);
}

void status_box(int index, int available) {
    const MenuItem &item = menu.items[index];
    // The status box starts a quarter unit right of the item and ends 5.5 units right of it.
    ItemRect r = {item.rect.right + int(menu.unit * 0.25f), item.rect.top,
                  item.rect.right + int(menu.unit * 5.5f), item.rect.bottom};
    if (available)
        rect_box(r, 0.1f, 0.6f, 0.2f, 0.8f);
    else
        rect_box(r, 0.75f, 0.1f, 0.1f, 0.8f);
    boxed_text(r, available ? "Available" : "Not Available", 1, 1, 1, 1, 1);
}

void advanced_graphics_draw() {
    const GlCaps *caps = gl_caps();
    for (int i = 0; i < menu.count; i++) {
        if (menu.items[i].setting == &settings.render_texture)
            status_box(i, !(settings.render_texture.index == 2 && !(caps && caps->has_fbo)));
        if (menu.items[i].setting == &settings.use_shader)
            status_box(i, gl_caps_shader_support());
    }
}

void standings_draw() {
    Series *series = series_get(menu.series);
    if (!series)
        return;
    // The table is static, so its storage is reused, but it is rebuilt every frame from the
    // series.
    static StandingsTable table;
    standings_table_build(series, settings.setup.number.text, &table);
    float y = MENU_FIRST_ROW_UNITS + 2 * MENU_PITCH_UNITS;
    line_at(0.25f, y, table.heading, 1, 1, 0.6f, 1);
    y += 1.1f;
    int h = int(std::lround(menu.unit * 0.6f));
    float row_units = 0.75f;
    // rows_fit counts 0.75-unit rows between y and 23.5 units. For y = 8: (23.5 - 8) / 0.75 =
    // 20.67, so 20 rows fit.
    int rows_fit = int((24.0f - 0.5f - y) / row_units);
    int drawn = 0;
    // Meetings are shown in blocks of STANDINGS_BLOCK columns. Block 0 always runs, so a series
    // with no meetings still shows its heads. Every block's head row and body rows count against
    // the one rows_fit budget.
    for (int block = 0; block * STANDINGS_BLOCK < table.meetings || block == 0; block++) {
        int first = block * STANDINGS_BLOCK;
        // The last block may be narrower. For example, with 10 meetings and blocks of 8, block 1
        // has 2 columns.
        int columns = table.meetings - first < STANDINGS_BLOCK ? table.meetings - first : STANDINGS_BLOCK;
        // A block whose head row would not fit is not started.
        if (drawn + 1 > rows_fit)
            break;
        // Heads.
        float x = 0.25f;
        const float no_w = 2.5f, total_w = 2.5f, cell_w = 3.3f;
        line_at(x, y, "No.", LIGHT, LIGHT, LIGHT, 1, no_w);
        line_at(x + no_w, y, "Total", LIGHT, LIGHT, LIGHT, 1, total_w);
        for (int c = 0; c < columns; c++) {
            char head[16];
            snprintf(head, sizeof head, "Rd %d", first + c + 1);
            line_at(x + no_w + total_w + c * cell_w, y, head, LIGHT, LIGHT, LIGHT, 1, cell_w);
        }
        y += row_units;
        drawn++;
        // Each block starts again at the scroll row, so the same drivers appear in every block.
        for (int r = menu.standings_scroll; r < table.rows && drawn < rows_fit; r++, drawn++) {
            // table.order maps the display position to the row index.
            const StandingsRow &row = table.row[table.order[r]];
            ItemRect band = menu_unit_rect(x, y, no_w + total_w + float(columns) * cell_w, row_units);
            rect_box(band, 0.5f, 0.5f, 0.5f, r % 2 ? 0.15f : 0.3f);
            // The player's own number is tinted blue; everyone else's is light.
            float nr = row.player ? 0.5f : LIGHT, ng = row.player ? 0.8f : LIGHT, nb = row.player ? 1.0f : LIGHT;
            ItemRect cell = menu_unit_rect(x, y, no_w, row_units);
            boxed_text(cell, row.number, nr, ng, nb, 1, 0, h);
            char total[16];
            snprintf(total, sizeof total, "%d", row.total);
            boxed_text(menu_unit_rect(x + no_w, y, total_w, row_units), total, LIGHT, LIGHT, LIGHT, 1, 0, h);
            for (int c = 0; c < columns; c++)
                boxed_text(menu_unit_rect(x + no_w + total_w + c * cell_w, y, cell_w, row_units),
                           row.cell[first + c], LIGHT, LIGHT, LIGHT, 1, 0, h);
            y += row_units;
        }
        y += 0.4f;
        if (table.meetings <= STANDINGS_BLOCK)
            break;
    }
}

// The players on the server below the multiplayer items, while racing.
void players_draw() {
    static MenuPlayerRow rows[NET_TABLE_ROWS];
    // With no rows, nothing is drawn, not even the heads.
    int n = menu_player_rows(rows, NET_TABLE_ROWS);
    if (n == 0)
        return;
    const float x = 4.0f, row_units = 0.75f;
    // The five widths add up to 24 units, the width of each row's band below.
    const float widths[5] = {2.5f, 3.0f, 2.5f, 6.0f, 10.0f};
    const char *const heads[5] = {"Slot", "Ping", "No.", "Bike", "Name"};
    float y = MENU_FIRST_ROW_UNITS + 4 * MENU_PITCH_UNITS + 0.5f;
    int h = int(std::lround(menu.unit * 0.6f));
    float left = x;
    for (int c = 0; c < 5; c++) {
        line_at(left, y, heads[c], LIGHT, LIGHT, LIGHT, 1, widths[c]);
        left += widths[c];
    }
    y += row_units + 0.25f;
    // Rows stop once the next one would pass 23.5 units.
    for (int r = 0; r < n && y + row_units <= 23.5f; r++, y += row_units) {
        rect_box(menu_unit_rect(x, y, 24.0f, row_units), 0.5f, 0.5f, 0.5f, r % 2 ? 0.15f : 0.3f);
        char slot[16], ping[16];
        snprintf(slot, sizeof slot, "%d", rows[r].slot);
        snprintf(ping, sizeof ping, "%d", rows[r].ping_ms);
        // Outside names: boxed_text cuts them to their cells and shows unprintable bytes as "?".
        const char *cells[5] = {slot, ping, rows[r].number, rows[r].bike, rows[r].name};
        left = x;
        for (int c = 0; c < 5; c++) {
            boxed_text(menu_unit_rect(left, y, widths[c], row_units), cells[c], LIGHT, LIGHT, LIGHT, 1, 0, h);
            left += widths[c];
        }
    }
}

void chat_draw(int width, int height) {
    // The chat screen darkens the whole window with a single box instead of the backdrop.
    draw2d_box(0, 0, float(width), float(height), 0, 0, 0, 0.75f);
    // The window height is split into MENU_CHAT_LINES + 2 rows, and text takes 0.9 of a row, with
    // a minimum of 1 px.
    float row = float(height) / float(MENU_CHAT_LINES + 2);
    int h = int(row * 0.9f) < 1 ? 1 : int(row * 0.9f);
    int left = width / 53;
    for (int i = 0; i < MENU_CHAT_LINES; i++) {
        int y = int(std::lround(row * (i + 0.25f)));
        if (i == MENU_CHAT_LINES - 1 && menu.chat_scroll > 0) {
            text_label(left, y, h, SCROLLED_MARK, 0.75f, 0.75f, 0.75f, 1);
            continue;
        }
        // The bottom row shows ring offset chat_scroll, the newest line when not scrolled. Each
        // row above it shows an older line.
        const char *line = console_ring_line(menu.chat_scroll + MENU_CHAT_LINES - 1 - i);
        if (line)   // a line stays the same until the ring scrolls: drawn from the label cache
            text_label(left, y, h, line, 0.75f, 0.75f, 0.75f, 1);
    }
    // The first item's place on the layout gives the input line's position.
    const MenuItem &item = menu.items[0];
    char shown[TEXT_ITEM_CAPACITY + 16];
    char clean[TEXT_ITEM_CAPACITY + 8];
    menu_text_clean(menu.chat.text, clean, sizeof clean);
    snprintf(shown, sizeof shown, "> %.255s", clean);
    text_draw(item.rect.left, item.rect.top, h, shown, 1, 1, 1, 1);
    char before[TEXT_ITEM_CAPACITY + 8];
    // The cursor x is the width of "> " plus the clean text up to menu.cursor.
    snprintf(before, sizeof before, "> %.*s", menu.cursor, clean);
    float x = float(item.rect.left + text_width(before, h));
    draw2d_box(x, float(item.rect.top) + 2, x + 2, float(item.rect.top + h), 1, 1, 1, 1);
}

void quit_draw(int width, int height) {
    // At 720 px, the big text is 90 px at y 240, and the small line is 28 px at y 358.
    int big = height / 8, small = height / 25;
    int w = text_width("Rutmoor", big);
    text_label((width - w) / 2, height / 3, big, "Rutmoor", 1, 1, 1, 1);
    const char *line = "Press any key to exit or ESC to keep playing";
    w = text_width(line, small);
    text_label((width - w) / 2, height / 3 + big + small, small, line, LIGHT, LIGHT, LIGHT, 1);
}

}  // namespace

// Bytes below 32 and from 127 to 159 become '?'; every other byte, including 160 .. 255, is copied
// as it is. Copying stops at size - 1, and the output is always terminated, so size must be at
// least 1.
void menu_text_clean(const char *text, char *out, int size) {
    int n = 0;
    // Reading through unsigned char makes bytes above 127 compare as 128 .. 255 instead of as
    // negative values.
    for (const unsigned char *p = (const unsigned char *)text; *p && n < size - 1; p++)
        out[n++] = (*p < 32 || (*p >= 127 && *p < 160)) ? '?' : char(*p);
    out[n] = 0;
}

void menu_text_fit(const char *text, int height, int width, char *out, int size) {
    menu_text_clean(text, out, size);
    int n = int(strlen(out));
    // Characters are dropped from the end, with one width measurement per dropped character. n > 1
    // keeps the first character even when it alone is too wide.
    while (n > 1 && text_width(out, height) > width)
        out[--n] = 0;
}

namespace {
// This flag is set by menu_draw_backdrop_laid, and the next menu_draw reads and clears it, so it
// covers exactly one frame.
int g_backdrop_laid;   // this frame's backdrop is already in the picture
}  // namespace

// No backdrop is wanted when no menu is open or when the chat screen is open.
int menu_draw_backdrop_wanted() { return menu.state != MENU_NONE && menu.state != MENU_CHAT; }

void menu_draw_backdrop_laid() { g_backdrop_laid = 1; }

void menu_draw(int width, int height) {
    int laid = g_backdrop_laid;
    // The flag is cleared before any early return, so a frame that draws nothing cannot pass it on
    // to a later frame.
    g_backdrop_laid = 0;
    if (menu.state == MENU_NONE || width <= 0 || height <= 0)
        return;
    // The layout is redone every frame from the window size, because every item's boxes depend on
    // it.
    menu_layout(width, height);
    text_begin(width, height);
    if (menu.state == MENU_CHAT) {
        // The chat screen draws no title, no items and no build label.
        chat_draw(width, height);
        draw2d_flush();
        text_end();
        return;
    }
    // The backdrop is cut around the boxes lying on it, except on the screens whose rows stand
    // close (a quarter unit apart): the many thin strips left between their rows cost the
    // rasteriser more than the blends the cut saves.
    if (!laid && (menu.state == MENU_SUSPENSION || menu.state == MENU_STABILITY))
        draw2d_box(0, 0, float(width), float(height), 0.2f, 0.2f, 0.2f, 0.5f);
    else if (!laid)
        draw2d_backdrop(0, 0, float(width), float(height), 0.2f, 0.2f, 0.2f, 0.5f);
    // The title and items go over the backdrop; each screen's own lines and tables are drawn after
    // the items.
    title_draw();
    for (int i = 0; i < menu.count; i++)
        item_draw(i);
    switch (menu.state) {
    case MENU_MAIN: main_menu_draw(width, height); break;
    case MENU_GRAPHICS: graphics_draw(); break;
    case MENU_ADVANCED_GRAPHICS: advanced_graphics_draw(); break;
    case MENU_STANDINGS: standings_draw(); break;
    case MENU_MULTIPLAYER: players_draw(); break;
    case MENU_QUIT: quit_draw(width, height); break;
    default: break;
    }
    // The queued boxes are flushed before the build label is drawn, and text_end closes the pass
    // last.
    draw2d_flush();
    loading_draw_build_label(width, height);
    text_end();
}
