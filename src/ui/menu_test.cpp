// The menus driven headless through their entry points: keys, pointer and drag on a laid-out
// window, checking the settings changed and the races started.
#include "ui/menu_fixture.h"

#include <netinet/in.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/startup.h"
#include "net/net.h"
#include "race/series.h"
#include "settings/setup.h"
#include "ui/font.h"
#include "ui/menu_layout.h"

// The main menu's nine items run 0..8 with "Quit" last; Up at 0 and twenty Downs both clamp
// instead of wrapping.
TEST_F(MenuTest, UpAndDownStopAtTheEnds) {
    open(MENU_MAIN);
    press({K_UP});
    EXPECT_EQ(menu.selection, 0);
    for (int i = 0; i < 20; i++)
        press({K_DOWN});
    EXPECT_EQ(menu.selection, 8);
    EXPECT_STREQ(menu_item_label(&menu.items[8]), "Quit");
}

TEST_F(MenuTest, ChoicesWrapBothWays) {
    open(MENU_NEW_RACE);
    select("Robot Skill");
    // Each case sets the index before its key, so the cases are independent: with three skills,
    // Left from 0 gives 2, Right or Enter from 2 gives 0, and space steps forward like Right.
    struct Case { int start; int key; int expect; } cases[] = {
        {0, K_LEFT, 2}, {2, K_RIGHT, 0}, {1, K_RIGHT, 2}, {2, K_ENTER, 0}, {0, ' ', 1}, {1, K_LEFT, 0},
    };
    for (const Case &c : cases) {
        settings.skill.index = c.start;
        press({c.key});
        EXPECT_EQ(settings.skill.index, c.expect) << "from " << c.start << " key " << c.key;
    }
}

TEST_F(MenuTest, SliderTakesWholeStepsWithinItsMargin) {
    open(MENU_NEW_RACE);
    select("Laps");
    const MenuItem &item = menu.items[menu.selection];
    NumberItem &laps = settings.laps;
    int y = (item.rect.top + item.rect.bottom) / 2;
    int left = laps.bar_left, right = laps.bar_right;
    // The bar must be wider than 20 px and the label box must start more than 20 px left of it, so
    // the clicks below land where the test means them to.
    ASSERT_GT(right - left, 20);
    ASSERT_LT(item.rect.left, left - 20) << "the value box lies left of the bar";

    // A click 10 px left of the bar clamps to the minimum and one 5 px right of it to the maximum
    // of 50, while a click 20 px left changes nothing.
    click(left - 10, y);
    EXPECT_EQ(laps.value, 0.0) << "10 px left of the bar sets the minimum";
    laps.value = 7;
    click(left - 20, y);
    EXPECT_EQ(laps.value, 7.0) << "20 px left of it does nothing";
    ASSERT_GT(item.rect.right, right + 5);
    click(right + 5, y);
    EXPECT_EQ(laps.value, 50.0);
    for (int x = left; x <= right; x += 3) {
        click(x, y);
        EXPECT_EQ(laps.value, std::floor(laps.value)) << "at x " << x;
        // The bar maps linearly onto 0..50, rounded to whole laps: a quarter of the way along
        // gives floor(12.5 + 0.5) = 13.
        float expect = std::floor(float(x - left) / float(right - left) * 50.0f + 0.5f);
        EXPECT_EQ(float(laps.value), expect) << "at x " << x;
    }
    // Dragging moves it too; a drag outside the item's row does nothing.
    menu_pointer((left + right) / 2, y);
    // MENU_DRAG acts at the last pointer position: the bar's midpoint gives about 25, and a
    // pointer 40 px below the row leaves the value there.
    press({MENU_DRAG});
    EXPECT_NEAR(laps.value, 25.0, 1.0);
    menu_pointer(left, item.rect.bottom + 40);
    press({MENU_DRAG});
    EXPECT_NEAR(laps.value, 25.0, 1.0);
    // Left and right step and clamp.
    laps.value = 0;
    // The keys step by one lap and clamp at the minimum, so Left from 0 stays at 0.
    press({K_LEFT});
    EXPECT_EQ(laps.value, 0.0);
    press({K_RIGHT, K_RIGHT});
    EXPECT_EQ(laps.value, 2.0);
}

// The three-digit number ignores a fourth digit and overwrites at the cursor: two Lefts from the
// end of "123" reach the "2", so typing 9 gives "193".
TEST_F(MenuTest, NumberOverwritesAndNameInserts) {
    open(MENU_BIKE_SETUP);
    text_set(&settings.setup.number, "");
    select("Number");
    type("123");
    EXPECT_STREQ(settings.setup.number.text, "123");
    type("4");
    EXPECT_STREQ(settings.setup.number.text, "123") << "a fourth digit changes nothing";
    press({K_LEFT, K_LEFT});
    type("9");
    EXPECT_STREQ(settings.setup.number.text, "193") << "typing in the middle overwrites";

    text_set(&settings.setup.name, "Rder");
    select("Name");
    // Three Lefts from the end of "Rder" put the cursor before "d", so "i" inserts to give
    // "Rider"; code 8 then deletes the character before the cursor, and 127 deletes the one after
    // it.
    press({K_LEFT, K_LEFT, K_LEFT});
    type("i");
    EXPECT_STREQ(settings.setup.name.text, "Rider");
    press({8});
    EXPECT_STREQ(settings.setup.name.text, "Rder");
    press({127});
    EXPECT_STREQ(settings.setup.name.text, "Rer");
    press({K_PGUP, 130, 1, 31});
    EXPECT_STREQ(settings.setup.name.text, "Rer") << "other codes and control characters do nothing";
    // A full insert-mode text loses its last character.
    std::string full(RIDER_NAME_CHARS, 'a');
    text_set(&settings.setup.name, full.c_str());
    select("Name");
    // One Left from the end of a full name inserts "b" before the last 'a', and that 'a' drops
    // off, so the length stays at RIDER_NAME_CHARS.
    press({K_LEFT});
    type("b");
    EXPECT_EQ(std::string(settings.setup.name.text), std::string(RIDER_NAME_CHARS - 1, 'a') + "b");
}

// Space leaves capture off, while Enter or a click on the row starts it on that binding; K_ESC
// through binding_capture_key ends it. A binding reset to only its label reads "None".
TEST_F(MenuTest, BindingsStartWithEnterOrClickNeverSpace) {
    open(MENU_BINDINGS);
    select("Throttle");
    press({' '});
    EXPECT_EQ(binding_capture_target(), nullptr);
    press({K_ENTER});
    EXPECT_EQ(binding_capture_target(), &settings.bindings[BIND_THROTTLE]);
    char text[64];
    menu_value_text(&menu.items[menu.selection], text, sizeof text);
    EXPECT_STREQ(text, "<<PRESS A KEY>>");
    binding_capture_key(K_ESC);
    EXPECT_EQ(binding_capture_target(), nullptr);

    const MenuItem &clutch = menu.items[find("Clutch")];
    click((clutch.rect.left + clutch.rect.right) / 2, (clutch.rect.top + clutch.rect.bottom) / 2);
    EXPECT_EQ(binding_capture_target(), &settings.bindings[BIND_CLUTCH]);
    binding_capture_key(K_ESC);

    settings.bindings[BIND_CLUTCH] = KeyBinding{};
    settings.bindings[BIND_CLUTCH].label = "Clutch";
    menu_value_text(&clutch, text, sizeof text);
    EXPECT_STREQ(text, "None");
}

// Enter on "Quit" only opens MENU_QUIT. A second Enter in the same step is swallowed, Esc leaves
// quit to the caller, and 'x' confirms.
TEST_F(MenuTest, QuitPressDoesNotConfirmAndEscKeepsPlaying) {
    open(MENU_MAIN);
    select("Quit");
    menu_key(K_ENTER);
    EXPECT_EQ(menu.state, MENU_QUIT);
    menu_key(K_ENTER);   // the same step: the key that changed the screen goes no further
    EXPECT_EQ(menu.quit, 0);
    press({K_ESC});
    EXPECT_EQ(menu.quit, 0) << "esc is the loop's to handle";
    press({'x'});
    EXPECT_EQ(menu.quit, 1);
}

// "New Race" is the main menu's first item and opens a 47-item screen; one Down reaches "Start",
// whose Enter closes the menu and records a single race_new start.
TEST_F(MenuTest, NewRaceStartsFromTheKeyboard) {
    open(MENU_MAIN);
    press({K_ENTER});
    ASSERT_EQ(menu.state, MENU_NEW_RACE);
    EXPECT_EQ(menu.count, 47);
    press({K_DOWN, K_ENTER});
    EXPECT_EQ(menu.state, MENU_NONE);
    EXPECT_EQ(g_starts.race_new, 1);
}

// Every item of every screen lies inside the 4:3 frame and inside the window, and no two
// items overlap.
TEST_F(MenuTest, EveryItemFitsTheFrameWithoutOverlap) {
    // The chat screen is exempt from the frame check because layout_chat spans the whole window;
    // its line is checked even when hidden.
    const int screens[] = {MENU_MAIN, MENU_NEW_RACE, MENU_PLAYBACK, MENU_SERIES_LIST,
                           MENU_STANDINGS, MENU_TIME_TRIAL, MENU_BIKE_SETUP, MENU_SUSPENSION,
                           MENU_STABILITY, MENU_BINDINGS, MENU_GRAPHICS, MENU_ADVANCED_GRAPHICS,
                           MENU_MULTIPLAYER, MENU_CHAT};
    const int sizes[][2] = {{640, 480}, {1280, 720}, {1920, 1080}, {800, 1000}};
    for (auto size : sizes) {
        for (int screen : screens) {
            open(screen);
            menu_layout(size[0], size[1]);
            // The frame takes the window's width or the 4:3 width of its height, whichever is
            // smaller: 800 x 1000 gives min(800, 1333) = 800 wide, 600 high, and a top of (1000 -
            // 600) / 2 = 200.
            float frame_w = std::min(float(size[0]), size[1] * 4.0f / 3.0f);
            float frame_h = frame_w * 0.75f;
            float left = (size[0] - frame_w) / 2, top = (size[1] - frame_h) / 2;
            for (int i = 0; i < menu.count; i++) {
                const MenuItem &a = menu.items[i];
                if (a.hidden && screen != MENU_CHAT)
                    continue;
                SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1] << " screen " << screen
                                                << " item " << i << " " << menu_item_label(&a));
                EXPECT_LT(a.rect.left, a.rect.right);
                if (screen != MENU_CHAT) {
                    // One pixel of slack covers each edge being rounded to whole pixels.
                    EXPECT_GE(a.rect.left, left - 1);
                    EXPECT_LE(a.rect.right, left + frame_w + 1);
                    EXPECT_GE(a.rect.top, top - 1);
                    EXPECT_LE(a.rect.bottom, top + frame_h + 1);
                }
                for (int j = i + 1; j < menu.count; j++) {
                    const MenuItem &b = menu.items[j];
                    if (b.hidden)
                        continue;
                    // Rectangles that share only an edge count as apart, since right <= left is
                    // enough.
                    int apart = a.rect.right <= b.rect.left || b.rect.right <= a.rect.left ||
                                a.rect.bottom <= b.rect.top || b.rect.bottom <= a.rect.top;
                    EXPECT_TRUE(apart) << "overlaps item " << j;
                }
            }
        }
    }
}

// Every slider of the bike's setup, "New Race" and the graphics screen is long enough to drag
// (three units at least: 90 px at 1280 x 720), lies right of its value box and leaves room for
// the physical value beside it inside its row.
TEST_F(MenuTest, SlidersAreLongEnoughToDrag) {
    const int screens[] = {MENU_BIKE_SETUP, MENU_SUSPENSION, MENU_STABILITY, MENU_NEW_RACE, MENU_GRAPHICS};
    const int sizes[][2] = {{640, 480}, {1280, 720}, {1920, 1080}};
    for (auto size : sizes) {
        for (int screen : screens) {
            open(screen);
            menu_layout(size[0], size[1]);
            for (int i = 0; i < menu.count; i++) {
                const MenuItem &item = menu.items[i];
                if (item.hidden || item.kind != MENU_ITEM_NUMBER)
                    continue;
                SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1] << " \"" << menu_item_label(&item) << "\"");
                const NumberItem *n = static_cast<const NumberItem *>(item.setting);
                // At 640 x 480 the unit is 640 / 32 = 20 px, so a bar needs at least 59 px; the 1
                // px covers rounding at both ends.
                EXPECT_GE(n->bar_right - n->bar_left, 3 * menu.unit - 1);
                EXPECT_GT(n->bar_left, item.value_rect.right);
                // The note room converted to px is non-zero only for suspension numbers that show
                // a physical value.
                EXPECT_LE(n->bar_right + menu_item_note_units(&item) * menu.unit, item.rect.right + 1);
            }
        }
    }
}

// Walking from the last item down to 0 makes every hover change the selection, and the walk ends
// with the selection at 0 for the two checks below.
TEST_F(MenuTest, HoverSelectsTheItemUnderThePointer) {
    open(MENU_GRAPHICS);
    for (int i = menu.count - 1; i >= 0; i--) {
        const MenuItem &item = menu.items[i];
        menu_hover((item.rect.left + item.rect.right) / 2, (item.rect.top + item.rect.bottom) / 2);
        EXPECT_EQ(menu.selection, i);
    }
    menu_hover(1, 1);
    EXPECT_EQ(menu.selection, 0) << "nothing under the pointer keeps the selection";
    const MenuItem &edge = menu.items[3];
    menu_hover(edge.rect.left, edge.rect.top);
    EXPECT_EQ(menu.selection, 0) << "the edge is not strictly inside";
}

// Each of the four columns applies a preset that its name then matches. Moving model_detail to 74
// makes the settings match none, and the graphics screen's "Use High FPS Settings" applies column
// 1 again.
TEST_F(MenuTest, PresetsShowTheirNameUntilAnItemDiffers) {
    const char *const names[] = {"Current Settings: Compatibility", "Current Settings: High FPS",
                                 "Current Settings: Normal", "Current Settings: High Detail"};
    for (int column = 0; column < 4; column++) {
        menu_preset_apply(column);
        EXPECT_STREQ(menu_preset_name(), names[column]);
    }
    settings.model_detail.value = 74;
    EXPECT_STREQ(menu_preset_name(), "Current Settings: Custom");
    open(MENU_GRAPHICS);
    select("Use High FPS Settings");
    press({K_ENTER});
    EXPECT_EQ(settings.roost_density.value, 0.0);
    EXPECT_EQ(settings.render_texture.index, 2);
    EXPECT_STREQ(menu_preset_name(), names[1]);
}

// Left steps stability to 99, a new whole part, and that rewrites leveling. stability_presets(99)
// gives the same leveling, and '*' on the item opens MENU_STABILITY.
TEST_F(MenuTest, StabilityPresetsFollowItsWholePart) {
    open(MENU_BIKE_SETUP);
    select("Stability");
    settings.setup.leveling.value = 12.5;
    press({K_LEFT});
    EXPECT_EQ(settings.setup.stability.value, 99.0);
    double applied = settings.setup.leveling.value;
    EXPECT_NE(applied, 12.5) << "a new whole part applies the presets";
    settings.setup.leveling.value = 12.5;
    stability_presets(99.0f);
    EXPECT_EQ(settings.setup.leveling.value, applied);
    press({'*'});
    EXPECT_EQ(menu.state, MENU_STABILITY);
}

// The chooser opens with "Cancel" selected; three Downs pass "Prev Page" and row 0 to reach row 1,
// so Enter sets bike index 1, returns to the bike setup and leaves the texture at "default".
TEST_F(MenuTest, ChooserSetsTheTargetAndReturns) {
    open(MENU_BIKE_SETUP);
    select("Bike");
    int before = settings.setup.bike.index;
    press({K_ENTER});
    ASSERT_EQ(menu.state, MENU_CHOOSER);
    EXPECT_STREQ(menu_title(), "Choose Bike");
    EXPECT_EQ(menu.selection, 0);
    EXPECT_STREQ(menu_item_label(&menu.items[0]), "Cancel");
    press({K_DOWN, K_DOWN, K_DOWN, K_ENTER});   // Prev Page, row 0, row 1
    EXPECT_EQ(menu.state, MENU_BIKE_SETUP);
    EXPECT_EQ(settings.setup.bike.index, 1);
    EXPECT_NE(before, 1);
    EXPECT_STREQ(choice_text(&settings.setup.bike_texture), "default");
}

TEST_F(MenuTest, ServerHistoryWalksBackAndForth) {
    open(MENU_MULTIPLAYER);
    const char *servers[] = {"one.example", "two.example", "three.example"};
    for (const char *server : servers) {
        open(MENU_MULTIPLAYER);
        text_set(&settings.server_name, server);
        select("Connect");
        press({K_ENTER});
        EXPECT_EQ(menu.state, MENU_NONE);
    }
    EXPECT_EQ(g_starts.connect, 3);
    EXPECT_EQ(g_starts.server, "three.example");
    // Three connects leave the newest server at entry 0 and the oldest at entry 2.
    EXPECT_STREQ(settings.server_name_hist[0].text, "three.example");
    EXPECT_STREQ(settings.server_name_hist[2].text, "one.example");
    open(MENU_MULTIPLAYER);
    select("Server");
    press({K_PGUP});
    EXPECT_STREQ(settings.server_name.text, "two.example") << "entry 0 equal to the text is skipped";
    press({K_PGUP, K_PGUP});
    EXPECT_STREQ(settings.server_name.text, "one.example") << "stops at the first empty entry";
    press({K_PGDN});
    EXPECT_STREQ(settings.server_name.text, "two.example");
    // Connecting to the same server again does not repeat it in the history.
    open(MENU_MULTIPLAYER);
    text_set(&settings.server_name, "three.example");
    select("Connect");
    press({K_ENTER});
    // Reconnecting to three.example, already at entry 0, leaves two.example at entry 1 instead of
    // pushing a duplicate.
    EXPECT_STREQ(settings.server_name_hist[1].text, "two.example");
}

// The player table follows a client fed the server's packets: nothing before the race runs,
// then one row per rider slot and the player's own, by slot.
TEST(MenuPlayers, RowsOnlyWhileRacingEveryRiderAndTheLocalPlayer) {
    NetHooks hooks = {};
    hooks.track_installed = [](const char *) { return 1; };
    static const uint8_t zero[20] = {};
    hooks.track_digest = []() { return zero; };
    net_set_hooks(&hooks);
    const int slots[] = {5, 7};
    const char *const infos[] = {"250sx\n12\nFive", "450sx\n77\nSeven"};
    NetScriptJoin script = {3, 9, 2, 1000, "rabbithill", zero, 2, slots, infos, "250f\n7\nAnn", 0};
    net_script_join(&script);
    MenuPlayerRow rows[8];
    EXPECT_EQ(menu_player_rows(rows, 8), 0) << "waiting for the race";
    // A sync packet brings the client to NET_RACING; only from then on does menu_player_rows
    // return rows.
    net_script_packet(PKT_SYNC, {9, 50, 0});
    ASSERT_EQ(net_state(), NET_RACING);
    ASSERT_EQ(menu_player_rows(rows, 8), 3);
    // Rows come in slot order with the local player's slot 3 first, and each info string reads
    // bike, number and name on separate lines: "250sx\n12\nFive" gives bike 250sx, number 12, name
    // Five.
    const struct { int slot; const char *number, *bike, *name; } want[] = {
        {3, "7", "250f", "Ann"}, {5, "12", "250sx", "Five"}, {7, "77", "450sx", "Seven"}};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(rows[i].slot, want[i].slot);
        EXPECT_STREQ(rows[i].number, want[i].number);
        EXPECT_STREQ(rows[i].bike, want[i].bike);
        EXPECT_STREQ(rows[i].name, want[i].name);
    }
    EXPECT_EQ(menu_player_rows(rows, 2), 2) << "no more rows than room";
    net_shutdown();
    // After net_shutdown the table is empty again.
    EXPECT_EQ(menu_player_rows(rows, 8), 0);
}

// A command that runs clears the line and a refused one stays. Up recalls /togglefps and Down
// brings back the refused line, while Page Up and Page Down move chat_scroll, which stops at 0.
TEST_F(MenuTest, ChatLineKeepsHistoryAndRefusedLinesStay) {
    menu.clock = 100.0;
    open(MENU_CHAT);
    type("/togglefps");
    press({K_ENTER});
    EXPECT_STREQ(menu.chat.text, "");
    EXPECT_EQ(settings.draw_fps, 1);
    type("/nosuchcommand");
    press({K_ENTER});
    EXPECT_STREQ(menu.chat.text, "/nosuchcommand") << "a refused line stays";
    press({K_UP});
    EXPECT_STREQ(menu.chat.text, "/togglefps");
    press({K_DOWN});
    EXPECT_STREQ(menu.chat.text, "/nosuchcommand");
    press({K_PGUP, K_PGUP, K_PGDN});
    EXPECT_EQ(menu.chat_scroll, 1);
    press({K_PGDN, K_PGDN});
    EXPECT_EQ(menu.chat_scroll, 0);
}

// Button 12 maps to Down, 0 to Enter and 6 to Esc. Button 1 moves the selection to a back button
// and returns Enter when the screen has one (item 0 here), and returns Esc otherwise.
TEST_F(MenuTest, ControllerButtonsNavigate) {
    open(MENU_BIKE_SETUP);
    EXPECT_EQ(menu_pad_key(12), K_DOWN);
    EXPECT_EQ(menu_pad_key(0), K_ENTER);
    EXPECT_EQ(menu_pad_key(6), K_ESC);
    menu.selection = 5;
    EXPECT_EQ(menu_pad_key(1), K_ENTER) << "east takes the back button";
    EXPECT_EQ(menu.selection, 0);
    open(MENU_MAIN);
    EXPECT_EQ(menu_pad_key(1), K_ESC) << "without a back button east is esc";
    open(MENU_QUIT);
    EXPECT_EQ(menu_pad_key(1), K_ESC);
}

// The list screens: 21 demos make two pages; rows that cannot be selected are passed over.
struct MenuListTest : MenuTest {
    // Twenty-one demo files are written and rescanned; at two columns of ten per page, the 21st
    // lands alone on page two.
    void SetUp() override {
        MenuTest::SetUp();
        for (int i = 0; i < 21; i++)
            home.write("Rutmoor/demos/race" + std::to_string(100 + i) + ".qzdemo", "x");
        data_reset();
        demos_scan();
    }
};

TEST_F(MenuListTest, SecondPageShowsOneRowAndDownReachesNextPage) {
    ASSERT_EQ(demo_list()->count, 21);
    open(MENU_PLAYBACK);
    select("Next Page");
    press({K_ENTER});
    int rows = 0;
    for (int i = 0; i < menu.count; i++)
        rows += menu.items[i].kind == MENU_ITEM_ROW && !menu.items[i].hidden;
    EXPECT_EQ(rows, 1);
    select("Prev Page");
    // Down from "Prev Page" passes the hidden rows to race120, the only row shown, and the next
    // Down reaches "Next Page".
    press({K_DOWN});
    EXPECT_STREQ(menu_item_label(&menu.items[menu.selection]), "race120");
    press({K_DOWN});
    EXPECT_STREQ(menu_item_label(&menu.items[menu.selection]), "Next Page");
    press({K_UP});
    EXPECT_STREQ(menu_item_label(&menu.items[menu.selection]), "race120");
    // With playback_mode at index 1, the start is counted as a playback against as well as a
    // playback.
    settings.playback_mode.index = 1;
    press({K_ENTER});
    EXPECT_EQ(menu.state, MENU_NONE);
    EXPECT_EQ(g_starts.playback, 1);
    EXPECT_EQ(g_starts.playback_against, 1);
}

TEST_F(MenuListTest, SeriesListSkipsTheHiddenPrevPage) {
    open(MENU_SERIES_LIST);
    // With no series files both page buttons are hidden, so Down from "Back" finds nothing to
    // select.
    EXPECT_TRUE(menu.items[find("Prev Page")].hidden);
    EXPECT_TRUE(menu.items[find("Next Page")].hidden);
    press({K_DOWN});
    EXPECT_EQ(menu.selection, 0) << "no series: nothing below the back button can be selected";
}

TEST_F(MenuTest, ResetPointsRewritesTheStandingsAtOnce) {
    int robots[1] = {21};
    int positions[2][2] = {{0, 1}, {1, 0}};
    SeriesEvent events[2] = {};
    for (int e = 0; e < 2; e++) {
        events[e].title = "Round";
        events[e].points[0] = 10;
        events[e].position = positions[e];
    }
    Series series = {};
    series.title = "Cup";
    series.standings = "@series/cup.series_standings";
    series.robots = 1;
    series.robot = robots;
    series.event_count = 2;
    series.events = events;
    series.completed = 2;
    ASSERT_TRUE(series_write_standings(&series));
    // Each completed event writes one line, its position array plus one: {1, 0} becomes "2 1 ".
    EXPECT_EQ(read_whole_file(home.at("Rutmoor/series/cup.series_standings")), "1 2 \n2 1 \n");
    // Resetting points sets completed to 0 and leaves the standings file empty at once.
    menu_series_reset_points(&series);
    EXPECT_EQ(series.completed, 0);
    EXPECT_EQ(read_whole_file(home.at("Rutmoor/series/cup.series_standings")), "")
        << "a restart reads no completed event back";
}

// At the window size the game opens with, every label and value reads whole: nothing is cut
// to its box (the drawing cuts what does not fit).
TEST_F(MenuTest, LabelsAndValuesReadWholeAt1280x720) {
    {
        // The font loads from the build's data directory under a scoped QZ_HOME, and data_reset
        // runs again once that scope ends.
        ScopedEnv build_data("QZ_HOME", RUTMOOR_DATA_DIR);
        data_reset();
        ASSERT_EQ(font_load("@font.txt"), 1);
    }
    data_reset();
    const int screens[] = {MENU_MAIN, MENU_NEW_RACE, MENU_TIME_TRIAL, MENU_BIKE_SETUP,
                           MENU_SUSPENSION, MENU_STABILITY, MENU_BINDINGS, MENU_GRAPHICS,
                           MENU_ADVANCED_GRAPHICS, MENU_MULTIPLAYER};
    for (int screen : screens) {
        open(screen);
        menu_layout(1280, 720);
        // At 1280 x 720 the unit is 30 px, so text is lround(21) = 21 px high and the gap is
        // lround(3.75) = 4 px.
        int height = int(std::lround(menu.unit * MENU_TEXT_UNITS));
        int gap = int(std::lround(menu.unit * MENU_GAP_UNITS));
        for (int i = 0; i < menu.count; i++) {
            const MenuItem &item = menu.items[i];
            if (item.hidden)
                continue;
            const char *label = menu_item_label(&item);
            SCOPED_TRACE(testing::Message() << "screen " << screen << " \"" << label << "\"");
            ItemRect box = item.rect;
            // For a setting item the label box ends one gap before the value box, and each check
            // keeps height / 3 px spare.
            if (item.kind != MENU_ITEM_BUTTON && item.kind != MENU_ITEM_ROW)
                box.right = item.value_rect.left - gap;
            EXPECT_LE(text_width(label, height), box.right - box.left - height / 3);
            if (item.kind == MENU_ITEM_BUTTON || item.kind == MENU_ITEM_ROW)
                continue;
            char value[1100];
            menu_value_text(&item, value, sizeof value);
            EXPECT_LE(text_width(value, height), item.value_rect.right - item.value_rect.left - height / 3)
                << value;
        }
    }
}
