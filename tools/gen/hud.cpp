// The HUD's pictures: the tachometer dial (0 to 16 thousand rpm over the needle's 270
// degrees, the red zone from 13), the gear indicator's 3 x 3 cells, and the pit board, with
// their lettering in our typeface.
#include "hud.h"

#include <cmath>
#include <cstdio>

#include "font.h"
#include "picture.h"

namespace {

const float PI = 3.14159265f;

// Blends a line of text centred at (cx, cy) (the middle of its capitals) in colour c.
void text_centred(Picture *p, const char *text, int size, bool bold, float cx, float cy, Color c) {
    FontMask m = font_render_line(text, size, bold);
    if (m.width == 0)
        return;
    int x0 = int(std::lround(cx - m.width * 0.5f));
    int y0 = int(std::lround(cy - (m.baseline - size * 0.36f)));
    for (int y = 0; y < m.height; y++)
        for (int x = 0; x < m.width; x++) {
            float a = m.coverage[size_t(y) * size_t(m.width) + size_t(x)] / 255.0f;
            if (a > 0)
                picture_blend(p, x0 + x, y0 + y, Color{c.r, c.g, c.b, c.a * a}, false);
        }
}

// A ring segment between radii r0 and r1 from angle a0 to a1 (radians clockwise from up).
void arc(Picture *p, float cx, float cy, float r0, float r1, float a0, float a1, Color c) {
    for (int y = 0; y < p->height; y++)
        for (int x = 0; x < p->width; x++) {
            float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
            float r = std::sqrt(dx * dx + dy * dy);
            float a = std::atan2(dx, -dy);
            float edge = std::min(r - r0, r1 - r);
            if (edge <= -0.5f || a < a0 || a > a1)
                continue;
            float cover = std::min(1.0f, edge + 0.5f);
            picture_blend(p, x, y, Color{c.r, c.g, c.b, c.a * cover}, false);
        }
}

void tach_write() {
    const int S = 256;
    const float c = S * 0.5f;
    Picture p = picture_make(S, S, 4, Color{0, 0, 0, 0});
    picture_disc(&p, c, c, 126, rgb(170, 170, 175), false);
    picture_disc(&p, c, c, 121, rgb(40, 40, 44), false);
    picture_disc(&p, c, c, 116, rgb(14, 14, 16, 235), false);
    const float start = -135.0f * PI / 180.0f, span = 270.0f * PI / 180.0f;
    auto angle_of = [&](float krpm) { return start + span * krpm / 16.0f; };
    arc(&p, c, c, 92, 112, angle_of(13.0f), angle_of(16.0f), rgb(210, 30, 25, 230));
    for (int i = 0; i <= 32; i++) {
        float a = angle_of(i * 0.5f);
        bool major = i % 2 == 0;
        float r0 = major ? 94.0f : 102.0f, r1 = 112.0f;
        Color tick = i >= 26 ? rgb(255, 235, 235) : rgb(235, 235, 235);
        picture_line(&p, c + r0 * std::sin(a), c - r0 * std::cos(a), c + r1 * std::sin(a),
                     c - r1 * std::cos(a), major ? 3.0f : 1.5f, tick, false);
        if (major && (i / 2) % 2 == 0) {
            char label[8];
            snprintf(label, sizeof label, "%d", i / 2);
            float r = 76.0f;
            text_centred(&p, label, 18, true, c + r * std::sin(a), c - r * std::cos(a), rgb(240, 240, 240));
        }
    }
    text_centred(&p, "x1000 rpm", 13, false, c, c + 52, rgb(190, 190, 190));
    picture_save_png(p, "@tach.png");
}

void shifter_write() {
    // 256 px wide (a power of two); each cell a third of it.
    const int S = 256;
    const float CELL = S / 3.0f;
    Picture p = picture_make(S, S, 4, Color{0, 0, 0, 0});
    for (int gear = 0; gear < 9; gear++) {
        int col = gear % 3, row = gear / 3;
        int x0 = int(col * CELL), y0 = int(row * CELL), x1 = int((col + 1) * CELL), y1 = int((row + 1) * CELL);
        picture_rect(&p, x0 + 5, y0 + 5, x1 - 5, y1 - 5, rgb(20, 20, 22, 220));
        picture_rect(&p, x0 + 9, y0 + 9, x1 - 9, y1 - 9, rgb(245, 190, 30, 240));
        picture_rect(&p, x0 + 13, y0 + 13, x1 - 13, y1 - 13, rgb(20, 20, 22, 240));
        char label[8];
        snprintf(label, sizeof label, "%d", gear + 1);
        text_centred(&p, gear < 6 ? label : "-", 48, true, (x0 + x1) * 0.5f, (y0 + y1) * 0.5f,
                     rgb(250, 250, 250));
    }
    picture_save_png(p, "@shifter.png");
}

void pitboard_write() {
    const int S = 256;
    Picture p = picture_make(S, S, 4, Color{0, 0, 0, 0});
    // The band the HUD shows runs from 0.1875 to 0.875 of the height: the board fills it.
    int top = int(S * 0.1875f), bottom = int(S * 0.875f);
    picture_rect(&p, 100, bottom - 4, 116, S, rgb(90, 90, 95));       // the pole
    picture_rect(&p, 14, top + 2, S - 14, bottom - 2, rgb(25, 25, 28, 235));
    picture_rect(&p, 20, top + 8, S - 20, bottom - 8, rgb(245, 245, 240, 250));
    picture_rect(&p, 20, top + 8, S - 20, top + 22, rgb(245, 190, 30, 250));
    picture_save_png(p, "@pitboard.png");
}

}  // namespace

void hud_write_all() {
    tach_write();
    shifter_write();
    pitboard_write();
}
