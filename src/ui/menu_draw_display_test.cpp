// Menu drawing on the test display: a slider's fill and the rest of its bar show the colours
// the fill blended over the bar's dark ground over the backdrop would give, selected or not;
// every screen with its backdrop cut around its boxes looks as with the whole backdrop under
// them.
#include "ui/menu_draw.h"

#include <cmath>
#include <cstdlib>

#include "ui/draw2d.h"
#include "ui/text.h"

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

TEST_F(MenuDrawTest, ScreensLookTheSameWithTheBackdropCut) {
    settings_reset();
    ASSERT_EQ(text_prepare(), 1);
    const int screens[] = {MENU_MAIN, MENU_NEW_RACE, MENU_BIKE_SETUP, MENU_TIME_TRIAL,
                           MENU_BINDINGS, MENU_GRAPHICS, MENU_ADVANCED_GRAPHICS, MENU_QUIT};
    for (int screen : screens) {
        SCOPED_TRACE(screen);
        menu_open(screen);
        Frame frames[2];
        for (int cut : {0, 1}) {
            glViewport(0, 0, UI_TEST_WIDTH, UI_TEST_HEIGHT);
            glClearColor(0.3f, 0.4f, 0.5f, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            if (!cut) {   // the whole backdrop first, then the screen over it as over the title
                text_begin(W, H);
                draw2d_box(0, 0, W, H, 0.2f, 0.2f, 0.2f, 0.5f);
                draw2d_flush();
                text_end();
                menu_draw_backdrop_laid();
            }
            menu_draw(W, H);
            frames[cut] = read_frame(W, H);
        }
        int apart = 0, boxed = 0;
        for (size_t i = 0; i < frames[0].rgb.size(); i++)
            apart += abs(frames[0].rgb[i] - frames[1].rgb[i]) > 2;
        for (size_t i = 0; i < frames[1].rgb.size(); i += 3)   // not the backdrop's grey-blue
            boxed += abs(frames[1].rgb[i + 2] - 89) > 8;
        EXPECT_EQ(apart, 0);
        EXPECT_GT(boxed, W * H / 100) << "the screen shows its boxes and text";
    }
    menu_open(MENU_NONE);
}

}  // namespace
