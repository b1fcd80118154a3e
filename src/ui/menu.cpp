// The menu state machine: the screens' item lists, the key rules each item follows, the
// list screens with their pages, the chat line with its history, the server history, and
// what activating or changing an item starts (races, presets, the setup handed to the bike).
#include "ui/menu.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "bike/bike.h"
#include "core/race_reset.h"
#include "core/startup.h"
#include "net/net.h"
#include "race/series.h"
#include "race/timing.h"
#include "settings/binding.h"
#include "settings/settings.h"
#include "settings/setup.h"
#include "track/track.h"
#include "bike/model.h"
#include "ui/console_line.h"
#include "ui/menu_layout.h"

// The one menu state every function here reads and writes; it starts on MENU_NONE with no items,
// so menu_key ignores input until menu_open picks a screen.
MenuState menu = {MENU_NONE, 0, 0, 0, 0, {}, {}, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.0f, 0.0f, 0.0f,
                  0, {}, {}, 0, 0, 0, -1, 0, 0.0};
// Every key code stays -1 until menu_keys_resolve asks the platform for each name.
MenuKeys menu_keys = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

namespace {

// What activating a button or row does.
enum Action {
    // Actions share one integer space: ACT_GOTO + screen covers screens 0 to 31, ACT_PRESET +
    // column covers four values, and activate decodes both ranges before its switch.
    ACT_NONE,
    ACT_GOTO,                      // + screen number
    ACT_START = ACT_GOTO + 32,     // "Start" of the new race
    ACT_START_TIME_TRIAL,
    ACT_CHOOSE_TRACK,              // choice items that open a chooser
    ACT_CHOOSE_BIKE,
    ACT_CHOOSE_RIDER,
    ACT_CHOOSE_HEAD,
    ACT_CHOOSE_BIKE_TEXTURE,
    ACT_CHOOSE_WHEEL,
    ACT_PREV_PAGE,
    ACT_NEXT_PAGE,
    ACT_ROW,
    ACT_CANCEL,
    ACT_QUIT,
    ACT_ENTER_EVENT,
    ACT_PRACTICE_EVENT,
    ACT_RESET_POINTS,
    ACT_PRESET,                    // + column 0 .. 3
    ACT_SWITCH_MODE = ACT_PRESET + 4,
    ACT_CONNECT,
    ACT_RESTART,
};

// The screen must be below 32, or the value falls into ACT_START and later actions instead of the
// goto range.
constexpr int go(int screen) { return int(ACT_GOTO) + screen; }

// These wrappers give the engine's race and series calls the signatures that MenuHooks holds.
int game_race_new() { return race_new(); }
int game_race_playback(int against) { return race_playback(against); }
int game_race_time_trial() { return race_time_trial(); }
int game_series_start(int index, int practice) { return series_event_start(index, practice); }

// The password comes from startup, so only the server name is taken from the menu.
void game_connect(const char *server) { net_connect(server, startup.password); }

// The hooks are filled in order; the fifth one is left null, so whichever action reaches it finds
// nothing to call and does nothing.
const MenuHooks GAME_HOOKS = {game_race_new, game_race_playback, game_race_time_trial,
                              game_series_start, nullptr, game_connect, net_disconnect,
                              net_request_restart};
// The hooks in use; menu_set_hooks replaces them, and a null argument restores GAME_HOOKS.
MenuHooks g_hooks = GAME_HOOKS;

// It is kept at file scope so the name outlives row_activated; snprintf truncates names that do
// not fit after the "@".
char g_playback_name[1100];        // "@" + the chosen demo's data name

// ---- Building a screen's items ----

MenuItem *add(int kind, int action, const char *label, void *setting) {
    // A full screen drops the new item and returns null.
    if (menu.count >= MENU_MAX_ITEMS)
        return nullptr;
    // Resetting the slot clears hidden, row_label and the rest, so nothing left from the screen
    // built before carries over.
    MenuItem *item = &menu.items[menu.count++];
    *item = MenuItem{};
    item->kind = kind;
    item->action = action;
    item->label = label;
    item->setting = setting;
    // With every edge at -1, pointer_inside's strict comparisons can never match, so an item is
    // not clickable until menu_layout gives it a place.
    item->rect = ItemRect{-1, -1, -1, -1};
    item->value_rect = item->rect;
    return item;
}
void button(const char *label, int action) { add(MENU_ITEM_BUTTON, action, label, nullptr); }
void choice(ChoiceItem *c, int action = ACT_NONE) { add(MENU_ITEM_CHOICE, action, nullptr, c); }
void number(NumberItem *n) { add(MENU_ITEM_NUMBER, ACT_NONE, nullptr, n); }
void text(TextItem *t) { add(MENU_ITEM_TEXT, ACT_NONE, nullptr, t); }

// Pages round up with a minimum of one, so page 0 is always valid. With 20 rows, 41 entries give 3
// pages and 0 entries give 1.
int list_pages(int entries) {
    int pages = (entries + MENU_LIST_ROWS - 1) / MENU_LIST_ROWS;
    return pages < 1 ? 1 : pages;
}

// The entries of the open list screen.
int list_entries() {
    // A chooser without a target and a missing demo list both count as empty.
    switch (menu.state) {
    case MENU_CHOOSER: return menu.chooser.target ? menu.chooser.target->count : 0;
    case MENU_PLAYBACK: return demo_list() ? demo_list()->count : 0;
    case MENU_SERIES_LIST: return series_count();
    default: return 0;
    }
}

// Other screens get a dummy static, so callers can read and write a page without checking the
// state first.
int *list_page() {
    static int none;
    switch (menu.state) {
    case MENU_CHOOSER: return &menu.chooser.page;
    case MENU_PLAYBACK: return &menu.playback_page;
    case MENU_SERIES_LIST: return &menu.series_page;
    default: return &none;
    }
}

// Unlike list_entries, these lookups have no null checks, so callers pass only an index below
// list_entries().
const char *list_entry_text(int index) {
    switch (menu.state) {
    case MENU_CHOOSER: return menu.chooser.target->choices[index];
    case MENU_PLAYBACK: return demo_list()->displays[index];
    case MENU_SERIES_LIST: return series_get(index)->title;
    default: return "";
    }
}

// Back, the screen's own items, "Prev Page", 20 rows, "Next Page".
void build_list(const char *back, int back_action) {
    // The order of items fixes the row offset that activate uses: item 0 is back, then the
    // playback mode choice on the playback screen only, then Prev Page, then the rows.
    button(back, back_action);
    if (menu.state == MENU_PLAYBACK)
        choice(&settings.playback_mode);
    int entries = list_entries();
    int pages = list_pages(entries);
    int *page = list_page();
    // Clamping keeps the stored page inside 0 .. pages-1 when the entry count has shrunk. For
    // example, page 3 with 25 entries and 2 pages becomes page 1.
    if (*page >= pages)
        *page = pages - 1;
    if (*page < 0)
        *page = 0;
    MenuItem *prev = add(MENU_ITEM_BUTTON, ACT_PREV_PAGE, "Prev Page", nullptr);
    // Every page adds all MENU_LIST_ROWS row items and hides the unused ones, so item positions
    // stay fixed and an item index always maps to the same row.
    for (int row = 0; row < MENU_LIST_ROWS; row++) {
        MenuItem *item = add(MENU_ITEM_ROW, ACT_ROW, nullptr, nullptr);
        int index = *page * MENU_LIST_ROWS + row;
        if (index < entries) {
            const char *text = list_entry_text(index);
            // The "%s" copy truncates to the row buffer and turns a null text into an empty label.
            snprintf(item->row_label, sizeof item->row_label, "%s", text ? text : "");
        } else {
            item->hidden = 1;
        }
    }
    MenuItem *next = add(MENU_ITEM_BUTTON, ACT_NEXT_PAGE, "Next Page", nullptr);
    // Only the series list hides the page buttons at its ends; on the other lists they stay, and
    // page_step's clamp makes a press at an end a no-op.
    if (menu.state == MENU_SERIES_LIST) {
        prev->hidden = *page == 0;
        next->hidden = *page >= pages - 1;
    }
}

// The screen is rebuilt from scratch for menu.state. Each item points at the live setting, so key
// changes write straight into settings, the setup or startup. Item order decides selection
// indices, the row offset and menu_pad_key's first-item rule.
void build_items() {
    menu.count = 0;
    Settings &s = settings;
    BikeSetup &b = settings.setup;
    switch (menu.state) {
    case MENU_MAIN:
        button("New Race", go(MENU_NEW_RACE));
        button("Playback Race", go(MENU_PLAYBACK));
        button("Points Series", go(MENU_SERIES_LIST));
        button("Time Trial", go(MENU_TIME_TRIAL));
        button("Multiplayer", go(MENU_MULTIPLAYER));
        button("Bike Setup", go(MENU_BIKE_SETUP));
        button("Graphics/Sound Setup", go(MENU_GRAPHICS));
        button("Customize Controls", go(MENU_BINDINGS));
        button("Quit", ACT_QUIT);
        break;
    case MENU_NEW_RACE:
        button("Back to Main Menu", go(MENU_MAIN));
        button("Start", ACT_START);
        choice(&startup.track_choice, ACT_CHOOSE_TRACK);
        choice(&s.record);
        choice(&s.skill);
        number(&s.minutes);
        number(&s.laps);
        // Each entry of s.slot gets its own choice item, in array order.
        for (ChoiceItem &gate : s.slot)
            choice(&gate);
        break;
    case MENU_CHOOSER: build_list("Cancel", ACT_CANCEL); break;
    case MENU_PLAYBACK: build_list("Back to Main Menu", go(MENU_MAIN)); break;
    case MENU_SERIES_LIST: build_list("Back to Main Menu", go(MENU_MAIN)); break;
    case MENU_STANDINGS:
        button("Back to Points Series List", go(MENU_SERIES_LIST));
        button("Enter Next Event", ACT_ENTER_EVENT);
        button("Practice Next Event", ACT_PRACTICE_EVENT);
        button("Reset Points", ACT_RESET_POINTS);
        break;
    case MENU_TIME_TRIAL:
        button("Back to Main Menu", go(MENU_MAIN));
        button("Start", ACT_START_TIME_TRIAL);
        choice(&startup.track_choice, ACT_CHOOSE_TRACK);
        number(&s.ghost_fade_distance);
        choice(&s.time_trial_abort);
        break;
    case MENU_BIKE_SETUP:
        button("Back to Main Menu", go(MENU_MAIN));
        button("Suspension and Gearing", go(MENU_SUSPENSION));
        button("Advanced Stability Setup", go(MENU_STABILITY));
        choice(&b.bike, ACT_CHOOSE_BIKE);
        text(&b.name);
        text(&b.number);
        choice(&b.rider_texture, ACT_CHOOSE_RIDER);
        choice(&b.head_texture, ACT_CHOOSE_HEAD);
        choice(&b.bike_texture, ACT_CHOOSE_BIKE_TEXTURE);
        choice(&b.wheel_texture, ACT_CHOOSE_WHEEL);
        number(&b.stability);
        number(&b.auto_clutch_rpms);
        number(&b.brake_torque);
        number(&b.rear_brake_torque);
        number(&b.max_dab_speed);
        choice(&b.arcade);
        choice(&b.front_brake);
        choice(&b.rear_brake);
        choice(&b.stop_wheelies);
        choice(&b.auto_shift);
        choice(&b.auto_dab);
        choice(&b.sticky_dab);
        choice(&b.reverse_steering);
        choice(&b.lean_indicator);
        break;
    case MENU_SUSPENSION:
        button("Back to Bike Setup Menu", go(MENU_BIKE_SETUP));
        // The adjustments become number items in the order listed, which is the order on screen.
        for (NumberItem *n : {&b.fork_compression_adjustment, &b.fork_rebound_adjustment,
                              &b.fork_spring_rate_adjustment, &b.fork_preload_adjustment,
                              &b.fork_oil_level_adjustment, &b.shock_compression_adjustment,
                              &b.shock_rebound_adjustment, &b.shock_spring_rate_adjustment,
                              &b.shock_preload_adjustment, &b.front_sprocket_adjustment,
                              &b.rear_sprocket_adjustment, &b.rider_yspring, &b.rider_ydamping,
                              &b.rider_zspring, &b.rider_zdamping, &b.rider_mass_distribution})
            number(n);
        break;
    case MENU_STABILITY:
        button("Back to Bike Setup Menu", go(MENU_BIKE_SETUP));
        for (NumberItem *n : {&b.leveling, &b.roll_damping, &b.roll_limit_angle,
                              &b.roll_limit_factor, &b.steering_damping, &b.steering_strength,
                              &b.max_steering_force, &b.direct_steering, &b.slow_damping_speed,
                              &b.slow_damping_factor, &b.land_damping_falloff,
                              &b.land_damping_factor, &b.full_lock_speed,
                              &b.restricted_lock_speed, &b.restricted_lock})
            number(n);
        break;
    case MENU_BINDINGS:
        button("Back to Main Menu", go(MENU_MAIN));
        // A binding item's setting is the KeyBinding itself, so capture writes into the settings
        // array.
        for (KeyBinding &binding : s.bindings)
            add(MENU_ITEM_BINDING, ACT_NONE, nullptr, &binding);
        break;
    case MENU_GRAPHICS:
        button("Back to Main Menu", go(MENU_MAIN));
        button("Advanced Graphics Setup", go(MENU_ADVANCED_GRAPHICS));
        // The offsets 0 to 3 pick the PRESETS column of the same index.
        button("Use Compatibility Settings", ACT_PRESET + 0);
        button("Use High FPS Settings", ACT_PRESET + 1);
        button("Use Normal Settings", ACT_PRESET + 2);
        button("Use High Detail Settings", ACT_PRESET + 3);
        choice(&s.video_mode);
        button("Switch To Selected Mode Now", ACT_SWITCH_MODE);
        choice(&s.hide_rider);
        choice(&s.rigid_camera);
        number(&s.fov);
        number(&s.first_person_height);
        number(&s.first_person_angle);
        number(&s.third_person_height);
        number(&s.third_person_distance);
        number(&s.volume);
        break;
    case MENU_ADVANCED_GRAPHICS:
        button("Back to Graphics/Sound Menu", go(MENU_GRAPHICS));
        number(&s.ground_detail);
        number(&s.ground_texture_detail);
        choice(&s.ground_texture_dim);
        choice(&s.ground_mipmaps);
        choice(&s.texture_compress);
        choice(&s.render_texture);
        choice(&s.use_shader);
        number(&s.model_detail);
        number(&s.model_texture_detail);
        number(&s.roost_density);
        choice(&s.lens_flare);
        choice(&s.reflections);
        break;
    case MENU_MULTIPLAYER:
        button("Back to Main Menu", go(MENU_MAIN));
        button("Connect", ACT_CONNECT);
        button("Request Restart", ACT_RESTART);
        text(&s.server_name);
        break;
    // The chat item is only shown: menu_key sends every key on this screen to chat_key, not to
    // setting_key.
    case MENU_CHAT: text(&menu.chat); break;
    default: break;
    }
}

// ---- Side effects ----

Bike *viewed_local_bike() {
    // The result is null unless the viewed slot is in range and ridden locally, so setup changes
    // never reach a remote or robot bike.
    int slot = race.viewed;
    if (slot < 0 || slot >= RIDER_SLOTS || race.controller[slot] != CONTROL_LOCAL)
        return nullptr;
    return race.bike[slot];
}

// With no local viewed bike, nothing is applied.
void setup_to_bike() {
    if (Bike *bike = viewed_local_bike())
        setup_apply(bike, race.connected);
}

// The "Track" choice names a directory: the configuration keeps it.
void track_chosen() {
    // An index outside the track list is ignored, so the configuration keeps its previous track.
    const TrackList *list = track_list();
    int index = startup.track_choice.index;
    if (list && index >= 0 && index < list->count)
        race_select_track(list->names[index]);
}

// A setting item of the open screen changed by a key, a click or a chooser.
void item_changed(void *setting) {
    // The setting is matched by address. Track, roost density and reflections update their target
    // and return; everything else falls through to the steps below.
    BikeSetup &b = settings.setup;
    if (setting == &startup.track_choice) {
        track_chosen();
        return;
    }
    if (setting == &settings.roost_density) {
        startup.detail.roost_frequency = int(settings.roost_density.value);
        return;
    }
    if (setting == &settings.reflections) {
        startup.detail.reflections = settings.reflections.index;
        return;
    }
    // Picking a new bike rebuilds its texture choices, then falls through so the new bike setup is
    // also applied.
    if (setting == &b.bike)
        setup_bike_textures_build();
    // Only crossing a whole number reloads the presets. With last_stability 3, a value of 3.7 does
    // nothing, while 4.1 calls stability_presets(4.0) and stores 4; menu_open resets the baseline
    // on every screen change.
    if (setting == &b.stability) {
        int whole = int(std::floor(b.stability.value));
        if (whole != menu.last_stability) {
            stability_presets(float(whole));
            menu.last_stability = whole;
        }
    }
    // Changes on these screens reach the viewed local bike at once, except the five settings named
    // below.
    if (menu.state == MENU_BIKE_SETUP || menu.state == MENU_SUSPENSION ||
        menu.state == MENU_STABILITY || menu.state == MENU_CHOOSER) {
        // Sticky dab, reversed steering and the lean indicator are read where they are used.
        if (setting != &b.sticky_dab && setting != &b.reverse_steering &&
            setting != &b.lean_indicator && setting != &b.name && setting != &b.number)
            setup_to_bike();
    }
}

void open_chooser(const char *title, ChoiceItem *target) {
    menu.chooser.title = title;
    menu.chooser.target = target;
    menu.chooser.back = menu.state;
    menu.chooser.page = 0;
    menu_open(MENU_CHOOSER);
}

const char *chooser_title(int action) {
    switch (action) {
    case ACT_CHOOSE_TRACK: return "Choose Track";
    case ACT_CHOOSE_BIKE: return "Choose Bike";
    case ACT_CHOOSE_RIDER: return "Choose Riding Gear";
    case ACT_CHOOSE_HEAD: return "Choose Helmet";
    case ACT_CHOOSE_BIKE_TEXTURE: return "Choose Bike Graphics";
    case ACT_CHOOSE_WHEEL: return "Choose Wheel Graphics";
    default: return nullptr;
    }
}

void close_and_start(int (*start)()) {
    menu_open(MENU_NONE);
    if (menu.connected && g_hooks.disconnect)
        g_hooks.disconnect();
    if (start)
        start();
}

void row_activated(int row) {
    int index = *list_page() * MENU_LIST_ROWS + row;
    if (index >= list_entries())
        return;
    switch (menu.state) {
    case MENU_CHOOSER: {
        ChoiceItem *target = menu.chooser.target;
        // The old index is kept to tell whether the bike choice actually changed.
        int before = target->index;
        menu_open(menu.chooser.back);
        target->index = index;
        // Picking the same bike again skips item_changed, so its textures are not rebuilt and the
        // setup is not reapplied; every other target reports even an unchanged pick.
        if (target != &settings.setup.bike || before != index)
            item_changed(target);
        break;
    }
    case MENU_PLAYBACK: {
        // The name is copied with its "@" prefix into the file-scope buffer before the menu
        // closes.
        snprintf(g_playback_name, sizeof g_playback_name, "@%s", demo_list()->names[index]);
        race_set_playback_name(g_playback_name);
        // The mode is read before menu_open, and the order of the steps is the same as in
        // close_and_start.
        int against = settings.playback_mode.index;
        menu_open(MENU_NONE);
        if (menu.connected && g_hooks.disconnect)
            g_hooks.disconnect();
        if (g_hooks.race_playback)
            g_hooks.race_playback(against);
        break;
    }
    case MENU_SERIES_LIST: menu_open_standings(index); break;
    default: break;
    }
}

void page_step(int direction) {
    // The page is clamped to 0 .. pages-1 and the items are rebuilt so the rows show it; the
    // selection index is left where it was.
    int *page = list_page();
    int pages = list_pages(list_entries());
    int next = *page + direction;
    *page = next < 0 ? 0 : next >= pages ? pages - 1 : next;
    build_items();
}

// The server text becomes the connection target, remembered at the head of the history.
void connect_pressed() {
    // While connected the button reads "Disconnect" (see menu_item_label_raw), and a press only
    // disconnects.
    if (menu.connected) {
        if (g_hooks.disconnect)
            g_hooks.disconnect();
        return;
    }
    const char *server = settings.server_name.text;
    TextItem *hist = settings.server_name_hist;
    // An empty name, or one equal to the newest entry, leaves the history alone. Otherwise each
    // entry moves down one place and the oldest is dropped.
    if (server[0] && strcmp(server, hist[0].text) != 0) {
        for (int k = SERVER_HISTORY - 1; k >= 1; k--)
            text_set(&hist[k], hist[k - 1].text);
        text_set(&hist[0], server);
    }
    // Resetting the position makes the next page up walk the history from the newest entry again.
    menu.server_position = -1;
    menu_open(MENU_NONE);
    if (g_hooks.connect)
        g_hooks.connect(server);
}

// Actions are checked in order: the goto range, the preset range, the actions that open a chooser,
// and then single actions.
void activate(MenuItem *item) {
    int action = item->action;
    if (action >= ACT_GOTO && action < ACT_START) {
        menu_open(action - ACT_GOTO);
        return;
    }
    if (action >= ACT_PRESET && action < ACT_PRESET + 4) {
        menu_preset_apply(action - ACT_PRESET);
        return;
    }
    if (const char *title = chooser_title(action)) {
        open_chooser(title, static_cast<ChoiceItem *>(item->setting));
        return;
    }
    switch (action) {
    case ACT_START: close_and_start(g_hooks.race_new); break;
    case ACT_START_TIME_TRIAL: close_and_start(g_hooks.race_time_trial); break;
    case ACT_PREV_PAGE: page_step(-1); break;
    case ACT_NEXT_PAGE: page_step(1); break;
    // The row is the item index minus the items before the first row. On the chooser, item 2 is
    // row 0; on the playback screen, the extra mode choice makes item 3 row 0.
    case ACT_ROW: row_activated(int(item - menu.items) - (menu.state == MENU_PLAYBACK ? 3 : 2)); break;
    case ACT_CANCEL: menu_open(menu.chooser.back); break;
    case ACT_QUIT:
        // Setting changed makes menu_key drop all later keys, so nothing else happens on the quit
        // screen.
        menu_open(MENU_QUIT);
        menu.changed = 1;
        break;
    case ACT_ENTER_EVENT:
        // An entry that is still waiting, or a series index with no series, leaves the standings
        // open.
        if (menu_series_entry_waiting(menu.series) || !series_get(menu.series))
            break;
        menu_open(MENU_NONE);
        if (g_hooks.series_start)
            g_hooks.series_start(menu.series, 0);
        break;
    case ACT_PRACTICE_EVENT:
        if (!series_get(menu.series))
            break;
        menu_open(MENU_NONE);
        if (g_hooks.series_start)
            g_hooks.series_start(menu.series, 1);
        break;
    case ACT_RESET_POINTS:
        if (Series *series = series_get(menu.series))
            menu_series_reset_points(series);
        break;
    case ACT_SWITCH_MODE:
        if (g_hooks.window_mode)
            g_hooks.window_mode();
        break;
    case ACT_CONNECT: connect_pressed(); break;
    case ACT_RESTART:
        if (g_hooks.request_restart)
            g_hooks.request_restart();
        // The menu closes even when no restart hook is set.
        menu_open(MENU_NONE);
        break;
    default: break;
    }
}

// ---- Key rules of the items ----

int is_enter(int code) { return code == menu_keys.enter || code == menu_keys.keypad_enter; }

// The bounds are strict, so a pointer on an edge is outside, and an unplaced rect of -1s never
// matches.
int pointer_inside(const ItemRect &r) {
    return menu.pointer_x > r.left && menu.pointer_x < r.right && menu.pointer_y > r.top &&
           menu.pointer_y < r.bottom;
}

// A click is the cursor-left code sent while the pointer is over the item's rect.
int is_click(int code, const MenuItem *item) {
    return code == menu_keys.cursor_left && pointer_inside(item->rect);
}

// menu.cursor is shared by all text items, so it is first clamped into 0 .. length of this text.
void text_key(TextItem *t, int code) {
    int length = int(strlen(t->text));
    if (menu.cursor > length)
        menu.cursor = length;
    if (menu.cursor < 0)
        menu.cursor = 0;
    if (code == menu_keys.left) {
        if (menu.cursor > 0)
            menu.cursor--;
        return;
    }
    if (code == menu_keys.right) {
        if (menu.cursor < length)
            menu.cursor++;
        return;
    }
    if (code == 8) {
        if (menu.cursor > 0) {
            // Backspace moves the tail, terminator included, one place left. For "abc" with the
            // cursor at 2, "c\0" moves to index 1, giving "ac" with the cursor at 1.
            memmove(t->text + menu.cursor - 1, t->text + menu.cursor, size_t(length - menu.cursor + 1));
            menu.cursor--;
        }
        return;
    }
    if (code == 127) {
        if (menu.cursor < length)
            memmove(t->text + menu.cursor, t->text + menu.cursor + 1, size_t(length - menu.cursor));
        return;
    }
    // Printable ASCII and the upper Latin-1 range 160 to 255 are accepted; other codes stop here.
    int printable = (code >= 32 && code < 127) || (code >= 160 && code < 256);
    if (!printable || menu.cursor >= t->max_length)
        return;
    // In insert mode, or at the end, the tail shifts right by one. When the text is already
    // max_length long, keep is max_length-1, so its last character is dropped: with a max of 5,
    // typing "x" at 1 into "abcde" gives "axbcd".
    if (t->insert || menu.cursor == length) {
        int keep = length < t->max_length ? length : t->max_length - 1;
        memmove(t->text + menu.cursor + 1, t->text + menu.cursor, size_t(keep - menu.cursor));
        t->text[keep + 1] = 0;
    }
    // In overwrite mode inside the text, the character under the cursor is replaced.
    t->text[menu.cursor++] = char(code);
}

// The slider: the pointer's place along the bar, whole steps above the minimum.
int slider_set(NumberItem *n, const MenuItem *item) {
    // It returns 1 only when the pointer is over the item and within MENU_SLIDER_MARGIN of a bar
    // of positive width; then the value is set.
    if (!pointer_inside(item->rect) || n->bar_right <= n->bar_left)
        return 0;
    int x = menu.pointer_x;
    if (x < n->bar_left - MENU_SLIDER_MARGIN || x > n->bar_right + MENU_SLIDER_MARGIN)
        return 0;
    float range = float(n->maximum - n->minimum);
    float f = float(x - n->bar_left) / float(n->bar_right - n->bar_left);
    // The pointer's fraction of the bar snaps to whole steps. With min 0, max 100, step 5 and a
    // bar from 100 to 300, x=213 gives 0.565, so 11.3 steps rounds to 11, which is 55.
    float value = std::floor(f * range / float(n->step) + 0.5f) * float(n->step) + float(n->minimum);
    // The margin lets x pass the ends of the bar, so the snapped value is clamped. For example,
    // x=305 would give 105, which becomes 100.
    if (value < float(n->minimum))
        value = float(n->minimum);
    if (value > float(n->maximum))
        value = float(n->maximum);
    n->value = value;
    return 1;
}

void setting_key(MenuItem *item, int code) {
    if (item->kind == MENU_ITEM_BUTTON || item->kind == MENU_ITEM_ROW) {
        if (is_enter(code) || code == ' ' || is_click(code, item))
            activate(item);
        return;
    }
    if (item->kind == MENU_ITEM_CHOICE) {
        ChoiceItem *c = static_cast<ChoiceItem *>(item->setting);
        // A choice with no options takes no keys, which also keeps the modulo below from dividing
        // by zero.
        if (c->count <= 0)
            return;
        int opens = chooser_title(item->action) != nullptr;
        if (opens && (is_enter(code) || code == ' ' || is_click(code, item))) {
            activate(item);
            return;
        }
        // Forward keys wrap from the last option to the first; left adds count-1 so the result
        // stays non-negative. With count 3, index 0 goes to 2.
        if (is_enter(code) || code == ' ' || code == menu_keys.right || is_click(code, item))
            c->index = (c->index + 1) % c->count;
        else if (code == menu_keys.left)
            c->index = (c->index + c->count - 1) % c->count;
        else
            return;
        item_changed(c);
        return;
    }
    if (item->kind == MENU_ITEM_NUMBER) {
        NumberItem *n = static_cast<NumberItem *>(item->setting);
        int changed = 0;
        if (code == menu_keys.left || code == menu_keys.right) {
            // A step is added, then the result is clamped to the item's range as a float.
            double v = n->value + (code == menu_keys.left ? -n->step : n->step);
            float f = float(v);
            if (f < float(n->minimum))
                f = float(n->minimum);
            if (f > float(n->maximum))
                f = float(n->maximum);
            n->value = f;
            changed = 1;
        } else if (code == menu_keys.cursor_left || code == MENU_DRAG) {
            changed = slider_set(n, item);
        }
        if (changed)
            item_changed(n);
        return;
    }
    if (item->kind == MENU_ITEM_TEXT) {
        TextItem *t = static_cast<TextItem *>(item->setting);
        // Codes of 256 and up, other than left and right, are dropped before they reach text_key
        // or item_changed.
        if (code >= 256 && code != menu_keys.left && code != menu_keys.right)
            return;
        text_key(t, code);
        // item_changed runs after every key passed on, even a cursor move.
        item_changed(t);
        return;
    }
    if (item->kind == MENU_ITEM_BINDING) {
        if (is_enter(code) || is_click(code, item))
            binding_capture_start(static_cast<KeyBinding *>(item->setting));
    }
}

// Out of range or hidden items cannot be selected.
int selectable(int i) { return i >= 0 && i < menu.count && !menu.items[i].hidden; }

// "up" and "down" on the list screens pass over rows that cannot be selected, turning back
// at the end.
void list_move(int direction) {
    // Hidden rows are skipped in the given direction.
    int i = menu.selection + direction;
    while (i >= 0 && i < menu.count && !selectable(i))
        i += direction;
    // Running off the end searches back from the current selection instead, which keeps it when it
    // is still visible. If nothing is found either way, item 0 is selected.
    if (i < 0 || i >= menu.count) {
        i = menu.selection;
        while (i >= 0 && i < menu.count && !selectable(i))
            i -= direction;
        if (i < 0 || i >= menu.count)
            i = 0;
    }
    menu.selection = i;
}

void select_item(int i) {
    // Choosing the same item again does nothing, so hovering over a text item does not keep moving
    // its cursor to the end.
    if (i == menu.selection)
        return;
    menu.selection = i;
    if (selectable(i) && menu.items[i].kind == MENU_ITEM_TEXT)
        menu.cursor = int(strlen(static_cast<TextItem *>(menu.items[i].setting)->text));
}

void chat_store(int entry) {
    // Entries are capped at 119 characters.
    snprintf(menu.chat_history[entry], sizeof menu.chat_history[entry], "%.119s", menu.chat.text);
}
void chat_load(int entry) {
    text_set(&menu.chat, menu.chat_history[entry]);
    menu.cursor = int(strlen(menu.chat.text));
}

void chat_key(int code) {
    if (is_enter(code)) {
        // A line that console_line turns down stays in the field, ready to edit.
        if (!console_line(menu.chat.text))
            return;
        // Entry 0 is the line being edited and entry 1 the newest line sent. Older entries move
        // down one place and the oldest falls off.
        for (int k = MENU_CHAT_HISTORY - 1; k >= 2; k--)
            memcpy(menu.chat_history[k], menu.chat_history[k - 1], sizeof menu.chat_history[k]);
        chat_store(1);
        if (menu.chat_count < MENU_CHAT_HISTORY)
            menu.chat_count++;
        // The count is at least 2, so the line just sent can be reached with "up".
        if (menu.chat_count < 2)
            menu.chat_count = 2;
        menu.chat_history[0][0] = 0;
        text_set(&menu.chat, "");
        menu.cursor = 0;
        menu.chat_position = 0;
        return;
    }
    if (code == menu_keys.up || code == menu_keys.down) {
        // The current text is stored before moving, so edits to an older line are kept while
        // browsing. "Up" goes to older lines, and the position is clamped to the count.
        chat_store(menu.chat_position);
        int count = menu.chat_count < 1 ? 1 : menu.chat_count;
        int p = menu.chat_position + (code == menu_keys.up ? 1 : -1);
        menu.chat_position = p < 0 ? 0 : p > count - 1 ? count - 1 : p;
        chat_load(menu.chat_position);
        return;
    }
    if (code == menu_keys.page_up) {
        if (menu.chat_scroll < MENU_CHAT_SCROLL_MAX)
            menu.chat_scroll++;
        return;
    }
    if (code == menu_keys.page_down) {
        if (menu.chat_scroll > 0)
            menu.chat_scroll--;
        return;
    }
    if (code >= 256 && code != menu_keys.left && code != menu_keys.right)
        return;
    text_key(&menu.chat, code);
}

// "page up" and "page down" on "Server" walk the history of servers used.
int server_history_key(int code) {
    // It returns 1 when it took the key. A position of -1 means the field holds typed text that
    // was not taken from the history.
    TextItem *hist = settings.server_name_hist;
    if (code == menu_keys.page_up) {
        int p = menu.server_position + 1;
        // When the typed text already equals the newest entry, the first page up goes straight to
        // entry 1.
        if (menu.server_position == -1 && !strcmp(hist[0].text, settings.server_name.text))
            p = 1;
        // At the end of the history or at an empty entry, the key is taken but nothing changes.
        if (p >= SERVER_HISTORY || !hist[p].text[0])
            return 1;
        menu.server_position = p;
        text_set(&settings.server_name, hist[p].text);
    } else if (code == menu_keys.page_down) {
        // Going down past entry 0 returns to -1 without changing the text.
        if (menu.server_position <= 0) {
            menu.server_position = -1;
            return 1;
        }
        menu.server_position--;
        text_set(&settings.server_name, hist[menu.server_position].text);
    } else {
        return 0;
    }
    menu.cursor = int(strlen(settings.server_name.text));
    return 1;
}

// Scrolling moves 8 rows at a time and never goes below 0.
int standings_key(int code) {
    if (code == menu_keys.page_up) {
        menu.standings_scroll = menu.standings_scroll > 8 ? menu.standings_scroll - 8 : 0;
        return 1;
    }
    if (code == menu_keys.page_down) {
        Series *series = series_get(menu.series);
        // There are robots+1 rows, and a step happens only if another 8 rows still start inside
        // them. With 20 rows, the scroll goes 0, 8, 16 and then stops.
        int rows = series ? series->robots + 1 : 0;
        if (menu.standings_scroll + 8 < rows)
            menu.standings_scroll += 8;
        return 1;
    }
    return 0;
}

// The preset table: Compatibility, High FPS, Normal, High Detail.
struct PresetColumn {
    // The fields follow the order of the settings that preset_matches compares and
    // menu_preset_apply writes.
    float ground_detail;
    int texture_dim, mipmaps;
    float texture_levels;
    int compress, render, shader;
    float model_detail, model_texture;
    int flares, reflections;
    float roost;
};
// The columns are in the order of PRESET_NAMES and of the ACT_PRESET + 0..3 buttons.
const PresetColumn PRESETS[4] = {
    {70, 1, 1, 9, 0, 0, 1, 50, 9, 1, 1, 1000},
    {50, 1, 1, 7, 1, 2, 0, 25, 7, 0, 0, 0},
    {70, 2, 1, 9, 1, 4, 1, 50, 9, 1, 1, 1000},
    {90, 3, 1, 10, 0, 4, 1, 75, 10, 1, 1, 1000},
};
const char *const PRESET_NAMES[4] = {"Current Settings: Compatibility", "Current Settings: High FPS",
                                     "Current Settings: Normal", "Current Settings: High Detail"};

// The comparison is exact, so any one setting off a column's value makes that column fail.
int preset_matches(const PresetColumn &p) {
    const Settings &s = settings;
    return float(s.ground_detail.value) == p.ground_detail &&
           s.ground_texture_dim.index == p.texture_dim && s.ground_mipmaps.index == p.mipmaps &&
           float(s.ground_texture_detail.value) == p.texture_levels &&
           s.texture_compress.index == p.compress && s.render_texture.index == p.render &&
           s.use_shader.index == p.shader && float(s.model_detail.value) == p.model_detail &&
           float(s.model_texture_detail.value) == p.model_texture &&
           s.lens_flare.index == p.flares && s.reflections.index == p.reflections &&
           float(s.roost_density.value) == p.roost;
}

}  // namespace

// The declaration comes first because menu_item_label uses it before its definition.
static const char *menu_item_label_raw(const MenuItem *item);

// The table is copied, so the caller's struct need not outlive the call.
void menu_set_hooks(const MenuHooks *hooks) { g_hooks = hooks ? *hooks : GAME_HOOKS; }
const MenuHooks *menu_hooks() { return &g_hooks; }

// Opening any screen resets the selection, the cursor, the standings scroll and the stability
// baseline, and then rebuilds the items.
void menu_open(int screen) {
    menu.state = screen;
    menu.selection = 0;
    menu.cursor = 0;
    menu.standings_scroll = 0;
    menu.last_stability = int(std::floor(settings.setup.stability.value));
    if (screen == MENU_CHAT) {
        // Chat history entry 0 holds the line being edited and is cleared when a line is sent; the
        // cursor starts at the end of the text.
        text_init(&menu.chat, "> ", MENU_CHAT_CHARS, 1, menu.chat_history[0]);
        menu.cursor = int(strlen(menu.chat.text));
        if (menu.chat_count < 1)
            menu.chat_count = 1;
        menu.chat_position = 0;
    }
    build_items();
    // Before the first layout, menu.width is 0, so the items keep their -1 rects.
    if (menu.width > 0)
        menu_layout(menu.width, menu.height);
}

void menu_open_standings(int series) {
    // The series is set before menu_open, so the items and menu_title see the new index.
    menu.series = series;
    menu_open(MENU_STANDINGS);
}

void menu_key(int code) {
    // Keys are dropped while the menu is closed, and after "Quit" has set changed.
    if (menu.changed || menu.state == MENU_NONE)
        return;
    if (menu.state == MENU_QUIT) {
        // On the quit screen, any key except esc confirms.
        if (code != menu_keys.esc)
            menu.quit = 1;
        return;
    }
    if (menu.state == MENU_CHAT) {
        chat_key(code);
        return;
    }
    if (menu.state == MENU_STANDINGS && standings_key(code))
        return;
    int list = menu.state == MENU_CHOOSER || menu.state == MENU_PLAYBACK ||
               menu.state == MENU_SERIES_LIST;
    // Outside the list screens, the selection is clamped at the ends and may land on a hidden
    // item; the list screens skip hidden rows instead.
    if (code == menu_keys.down || code == menu_keys.up) {
        int direction = code == menu_keys.down ? 1 : -1;
        if (list) {
            list_move(direction);
        } else {
            int i = menu.selection + direction;
            select_item(i < 0 ? 0 : i >= menu.count ? menu.count - 1 : i);
        }
    }
    // After any movement, the same code still goes on to the item now selected.
    if (!selectable(menu.selection))
        return;
    MenuItem *item = &menu.items[menu.selection];
    // On bike setup, "*" on the stability item opens the advanced stability screen instead of
    // changing the value.
    if (menu.state == MENU_BIKE_SETUP && code == '*' && item->setting == &settings.setup.stability) {
        menu_open(MENU_STABILITY);
        return;
    }
    // Page up and page down on the server field walk the history before the normal text keys are
    // tried.
    if (item->setting == &settings.server_name && server_history_key(code))
        return;
    setting_key(item, code);
}

void menu_pointer(int x, int y) {
    // This only records the position; the hit tests read it later.
    menu.pointer_x = x;
    menu.pointer_y = y;
}

void menu_hover(int x, int y) {
    // The first visible item under the pointer, in item order, becomes the selection.
    menu_pointer(x, y);
    for (int i = 0; i < menu.count; i++) {
        if (!menu.items[i].hidden && pointer_inside(menu.items[i].rect)) {
            select_item(i);
            return;
        }
    }
}

const char *menu_item_label(const MenuItem *item) {
    // The result is never null, so callers can print it directly.
    const char *label = menu_item_label_raw(item);
    return label ? label : "";
}

static const char *menu_item_label_raw(const MenuItem *item) {
    switch (item->kind) {
    case MENU_ITEM_BUTTON:
        // The Connect button reads "Disconnect" while connected, matching what connect_pressed
        // does.
        return item->action == ACT_CONNECT && menu.connected ? "Disconnect" : item->label;
    case MENU_ITEM_ROW: return item->row_label;
    case MENU_ITEM_CHOICE: return static_cast<const ChoiceItem *>(item->setting)->label;
    case MENU_ITEM_NUMBER: return static_cast<const NumberItem *>(item->setting)->label;
    case MENU_ITEM_TEXT: return static_cast<const TextItem *>(item->setting)->label;
    case MENU_ITEM_BINDING: return static_cast<const KeyBinding *>(item->setting)->label;
    default: return "";
    }
}

void menu_value_text(const MenuItem *item, char *out, int size) {
    // The output starts empty, so buttons and rows get no value text.
    out[0] = 0;
    switch (item->kind) {
    case MENU_ITEM_CHOICE:
        snprintf(out, size_t(size), "%s", choice_text(static_cast<const ChoiceItem *>(item->setting)));
        break;
    case MENU_ITEM_NUMBER:
        snprintf(out, size_t(size), "%.2f", static_cast<const NumberItem *>(item->setting)->value);
        break;
    case MENU_ITEM_TEXT:
        snprintf(out, size_t(size), "%s", static_cast<const TextItem *>(item->setting)->text);
        break;
    case MENU_ITEM_BINDING: {
        const KeyBinding *b = static_cast<const KeyBinding *>(item->setting);
        // While this binding waits for a key, the prompt replaces its name; an axis shows its sign
        // from axis_max.
        if (binding_capture_target() == b)
            snprintf(out, size_t(size), "<<PRESS A KEY>>");
        else if (b->key_name)
            snprintf(out, size_t(size), "%.1023s", b->key_name);
        else if (b->axis_name)
            snprintf(out, size_t(size), "%.1000s %s", b->axis_name,
                     b->axis_max >= 0.0f ? "(Positive)" : "(Negative)");
        else
            snprintf(out, size_t(size), "None");
        break;
    }
    default: break;
    }
}

const char *menu_title() {
    // States without a title, including MENU_MAIN and the chat, return an empty string.
    switch (menu.state) {
    case MENU_NEW_RACE: return "New Race";
    case MENU_CHOOSER: return menu.chooser.title ? menu.chooser.title : "";
    case MENU_PLAYBACK: return "Playback Race";
    case MENU_SERIES_LIST: return "Points Series";
    case MENU_STANDINGS: {
        Series *series = series_get(menu.series);
        return series && series->title ? series->title : "";
    }
    case MENU_TIME_TRIAL: return "Time Trial";
    case MENU_BIKE_SETUP: return "Bike Setup";
    case MENU_SUSPENSION: return "Suspension and Gearing";
    case MENU_STABILITY: return "Advanced Stability Setup";
    case MENU_BINDINGS: return "Customize Controls";
    case MENU_GRAPHICS: return "Graphics/Sound Setup";
    case MENU_ADVANCED_GRAPHICS: return "Advanced Graphics Setup";
    case MENU_MULTIPLAYER: return "Multiplayer";
    default: return "";
    }
}

const char *menu_preset_name() {
    // Columns are checked in order, so a later match wins; with no match, the name is Custom.
    const char *name = "Current Settings: Custom";
    for (int i = 0; i < 4; i++)
        if (preset_matches(PRESETS[i]))
            name = PRESET_NAMES[i];
    return name;
}

void menu_preset_apply(int column) {
    // Columns outside 0 to 3 are ignored. The settings are written directly, without item_changed,
    // so startup.detail is not updated here.
    if (column < 0 || column > 3)
        return;
    const PresetColumn &p = PRESETS[column];
    Settings &s = settings;
    number_set(&s.ground_detail, p.ground_detail);
    s.ground_texture_dim.index = p.texture_dim;
    s.ground_mipmaps.index = p.mipmaps;
    number_set(&s.ground_texture_detail, p.texture_levels);
    s.texture_compress.index = p.compress;
    s.render_texture.index = p.render;
    s.use_shader.index = p.shader;
    number_set(&s.model_detail, p.model_detail);
    number_set(&s.model_texture_detail, p.model_texture);
    s.lens_flare.index = p.flares;
    s.reflections.index = p.reflections;
    number_set(&s.roost_density, p.roost);
}

int menu_item_note(const MenuItem *item, char *out, int size) {
    const BikeSetup &b = settings.setup;
    const void *n = item->setting;
    // Kind 1 is the fork spring, kind 2 the shock spring, kind 3 a length in mm and kind 4 a
    // sprocket; 0 means the item has no note.
    int kind = n == &b.fork_spring_rate_adjustment    ? 1
               : n == &b.shock_spring_rate_adjustment ? 2
               : n == &b.fork_preload_adjustment || n == &b.shock_preload_adjustment ||
                       n == &b.fork_oil_level_adjustment
                   ? 3
               : n == &b.front_sprocket_adjustment || n == &b.rear_sprocket_adjustment ? 4
                                                                                     : 0;
    // With out null, the call only says whether the item has a note.
    if (!kind || !out)
        return kind != 0;
    out[0] = 0;
    int slot = race.viewed;
    Bike *bike = slot >= 0 && slot < RIDER_SLOTS ? race.bike[slot] : nullptr;
    // The model comes from the viewed bike when there is one, otherwise from the bike chosen in
    // the setup.
    const BikeModel *model = model_find(bike ? bike_model_name(bike) : choice_text(&b.bike));
    if (!model)
        return 1;
    // The value is read as a percent of the model's range and clamped to 0..1, so 50 gives the
    // midpoint.
    float f = float(static_cast<const NumberItem *>(n)->value * 0.01);
    f = f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
    auto lerp = [f](const float range[2]) { return range[0] + (range[1] - range[0]) * f; };
    // The range is used only for kind 3; other kinds ignore it.
    const float *range = n == &b.fork_preload_adjustment    ? model->fork_preload
                         : n == &b.shock_preload_adjustment ? model->shock_preload
                                                            : model->fork_air_gap;
    switch (kind) {
    case 1: snprintf(out, size_t(size), "%.3f kg/mm", lerp(model->fork_spring) * 0.000744082); break;
    case 2: snprintf(out, size_t(size), "%.2f kg/mm", lerp(model->shock_spring) * 0.00148816); break;
    // The factor 304.8 turns feet into millimetres.
    case 3: snprintf(out, size_t(size), "%.2f mm", lerp(range) * 304.8); break;
    default: {
        float teeth = n == &b.front_sprocket_adjustment ? model->countershaft_teeth : model->rear_teeth;
        // A sprocket adjustment is added as whole teeth, not as a percent.
        snprintf(out, size_t(size), "%.2f teeth", teeth + static_cast<const NumberItem *>(n)->value);
        break;
    }
    }
    return 1;
}

void menu_series_reset_points(Series *series) {
    // Written at once: a restart must not bring the points back.
    series->completed = 0;
    series_orders(series);
    series_write_standings(series);
}

int menu_series_entry_waiting(int index) { return series_entry_waiting(index); }

int menu_player_rows(MenuPlayerRow *rows, int room) {
    // Rows exist only while racing; up to room rows are filled, one per present slot, plus the
    // local slot even when it is not marked present.
    if (net_state() != NET_RACING)
        return 0;
    int n = 0, mine = net_my_slot();
    for (int slot = 0; slot < NET_SLOTS && n < room; slot++) {
        const RiderInfo *info = net_rider(slot);
        if (!info || (!info->present && slot != mine))
            continue;
        MenuPlayerRow &row = rows[n++];
        row.slot = slot;
        // The ping is converted from simulation steps to milliseconds and rounded.
        row.ping_ms = int(std::lround(net_ping(slot) * 1000.0 / STEPS_PER_SECOND));
        snprintf(row.number, sizeof row.number, "%s", info->number);
        snprintf(row.bike, sizeof row.bike, "%s", info->bike);
        snprintf(row.name, sizeof row.name, "%s", info->name);
    }
    return n;
}

int menu_pad_key(int button) {
    // The enum values continue in sequence, so PAD_DOWN is 12, PAD_LEFT 13 and PAD_RIGHT 14;
    // unknown buttons give -1.
    enum { PAD_A = 0, PAD_B = 1, PAD_START = 6, PAD_UP = 11, PAD_DOWN, PAD_LEFT, PAD_RIGHT };
    switch (button) {
    case PAD_A: return menu_keys.enter;
    case PAD_B:
        // The east button takes the screen's way back: its first item when that leads out.
        if (menu.count > 0 && menu.items[0].kind == MENU_ITEM_BUTTON &&
            (menu.items[0].action == ACT_CANCEL ||
             (menu.items[0].action >= ACT_GOTO && menu.items[0].action < ACT_START &&
              menu.state != MENU_MAIN))) {
            // The first item is selected and enter is returned, so menu_key activates that item.
            // The main menu's first item is excluded, since it leads further in.
            menu.selection = 0;
            return menu_keys.enter;
        }
        return menu_keys.esc;
    case PAD_START: return menu_keys.esc;
    case PAD_UP: return menu_keys.up;
    case PAD_DOWN: return menu_keys.down;
    case PAD_LEFT: return menu_keys.left;
    case PAD_RIGHT: return menu_keys.right;
    default: return -1;
    }
}

void menu_keys_resolve(int (*key_code)(const char *name)) {
    // Each code comes from the given lookup by name, so the menu follows the platform's key
    // numbering.
    menu_keys.up = key_code("up");
    menu_keys.down = key_code("down");
    menu_keys.left = key_code("left");
    menu_keys.right = key_code("right");
    menu_keys.enter = key_code("enter");
    menu_keys.keypad_enter = key_code("keypad enter");
    menu_keys.esc = key_code("esc");
    menu_keys.pause = key_code("pause");
    menu_keys.cursor_left = key_code("cursor-left");
    menu_keys.cursor_right = key_code("cursor-right");
    menu_keys.page_up = key_code("page up");
    menu_keys.page_down = key_code("page down");
}
