// Menu drawing on the test display: a slider's fill and the rest of its bar show the colours
// the fill blended over the bar's dark ground over the backdrop would give, selected or not.
#include "ui/menu_draw.h"

#include <cmath>
#include <cstdlib>

#include "settings/settings.h"
#include "ui/menu.h"
#include "ui/ui_test_gl.h"

namespace {

using MenuDrawTest = UiGlTest;

const int W = 1280, H = 720;

// c (0 .. 1, as bytes) with alpha a blended over what lies below (0 .. 255).
void blend(float below[3], const float c[4]) {
    float a = std::lround(c[3] * 255) / 255.0f;
    for (int k = 0; k < 3; k++)
        below[k] = a * float(std::lround(c[k] * 255)) + (1 - a) * below[k];
}

TEST_F(MenuDrawTest, SliderBarsShowTheFillOverTheirGround) {
    settings_reset();
    menu_open(MENU_STABILITY);
    const float clear[3] = {0.3f, 0.4f, 0.5f};
    const float backdrop[4] = {0.2f, 0.2f, 0.2f, 0.5f}, ground[4] = {0.1f, 0.1f, 0.1f, 0.6f};
    int checked = 0;
    for (int selected : {0, 1}) {
        glViewport(0, 0, UI_TEST_WIDTH, UI_TEST_HEIGHT);
        glClearColor(clear[0], clear[1], clear[2], 1);
        glClear(GL_COLOR_BUFFER_BIT);
        menu.selection = 0;   // "Back to Bike Setup Menu"
        if (selected)
            menu.selection = 1;
        menu_draw(W, H);
        Frame f = read_frame(W, H);
        for (int i = 1; i < menu.count; i++) {
            const MenuItem &item = menu.items[i];
            if (item.kind != MENU_ITEM_NUMBER || (selected && i != menu.selection))
                continue;
            const NumberItem *n = static_cast<const NumberItem *>(item.setting);
            float part = float((n->value - n->minimum) / (n->maximum - n->minimum));
            if (part < 0.1f || part > 0.9f)
                continue;
            SCOPED_TRACE(testing::Message() << n->label << (selected ? " selected" : ""));
            float shade = i == menu.selection ? 0.95f : 0.7f;
            const float fill[4] = {shade, shade * 0.85f, 0.2f, 0.9f};
            int y = (item.rect.top + item.rect.bottom) / 2;
            int width = n->bar_right - n->bar_left;
            struct { int x; bool filled; } spots[] = {
                {n->bar_left + int(width * part * 0.5f), true},
                {n->bar_left + int(width * (1 + part) * 0.5f), false},
            };
            for (const auto &spot : spots) {
                float want[3];
                for (int k = 0; k < 3; k++)
                    want[k] = std::lround(clear[k] * 255);
                blend(want, backdrop);
                blend(want, ground);
                if (spot.filled)
                    blend(want, fill);
                const uint8_t *got = f.at(spot.x, y);
                for (int k = 0; k < 3; k++)
                    EXPECT_NEAR(got[k], want[k], 2) << (spot.filled ? "fill" : "ground") << " channel " << k;
            }
            checked++;
        }
    }
    EXPECT_GE(checked, 6);
    menu_open(MENU_NONE);
}

}  // namespace
