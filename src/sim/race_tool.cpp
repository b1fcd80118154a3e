// The headless race tool: start-up as the game does it up to the window, the race mode's
// reset, the step driver until the race is over, then the standings.
#include "sim/race_tool.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "core/command_line.h"
#include "core/loop_step.h"
#include "core/race_reset.h"
#include "core/startup.h"
#include "core/step.h"
#include "platform/log.h"
#include "race/demo.h"
#include "race/series.h"
#include "race/timing.h"
#include "settings/settings.h"
#include "sim/net_client.h"
#include "sim/script.h"
#include "sound/sound.h"
#include "sim/sim.h"
#include "track/track.h"

namespace {

// Printed in full after every argument error and on --help. The exit statuses it lists are the
// ones race_tool_main returns.
const char USAGE[] =
    "usage: rutmoor-sim --mode race|time-trial|series NAME [--max-seconds N] [--script FILE]\n"
    "                   [--crossings] [--listener X,Y,Z] [game options]\n"
    "       rutmoor-sim DEMO [--max-seconds N] [--crossings] [game options]\n"
    "Runs one race headless with the configuration of the home directory, as the game would:\n"
    "'race' is the New Race lineup of the gate items, 'time-trial' a time trial, 'series NAME'\n"
    "the next event of a points series (its file name, with or without '.series', or its\n"
    "title); a DEMO file is played back. Human riders ride as computer riders unless --script\n"
    "gives the controls of the first one (a ride script, see --ride). --max-seconds stops the\n"
    "race after N seconds of race time. --crossings prints every rider's gate crossing steps.\n"
    "With the game option --record-audio FILE the engines are recorded (88320 Hz mono 16-bit,\n"
    "a WAV file when FILE ends in .wav), heard from the viewed bike or from --listener (ft).\n"
    "Exit status: 0 the race ended, 1 the time limit stopped it, 2 bad arguments, 3 no game\n"
    "data or no track.\n";

// MODE_PLAYBACK is never named by --mode. args_read picks it when the game's command line names a
// file.
enum Mode { MODE_RACE, MODE_TIME_TRIAL, MODE_SERIES, MODE_PLAYBACK };

// Filled by args_read. The game vector starts with argv[0], so it can be passed on as an argc/argv
// pair to command_line_apply and startup_before_window.
struct ToolArgs {
    Mode mode;
    const char *series;            // MODE_SERIES: which series
    double max_seconds;            // < 0: no limit
    const char *script;            // ride script of the first human rider, or null
    int crossings;
    int listener_fixed;            // --listener given
    Vec3 listener;                 // where a fixed listener stands
    std::vector<char *> game;      // the arguments for the game's command line
};

// The recording's listener: fixed by --listener, else riding with the scripted or viewed bike.
struct ToolSound {
    int fixed;
    Vec3 at;
    // Starts at -1 and is set to the scripted rider's slot once the riders are assigned after
    // start-up.
    int slot;                      // the scripted rider's slot, -1 for the viewed one
    SoundListener listener;
};
// Global because the step hook takes no arguments. race_tool_main fills it only when the recording
// file opens.
ToolSound g_tool_sound;

// After every step: one engine sound update, then the step's recorded samples.
void tool_sound_step() {
    // Picks the scripted slot, else race.viewed. If that slot is out of range or empty, the first
    // occupied slot is used, so some bike is heard while any exists.
    int slot = g_tool_sound.slot >= 0 ? g_tool_sound.slot : race.viewed;
    const Bike *bike = slot >= 0 && slot < RIDER_SLOTS ? race.bike[slot] : nullptr;
    for (int s = 0; !bike && s < RIDER_SLOTS; s++)
        bike = race.bike[s];
    SoundListener *l = &g_tool_sound.listener;
    // A fixed listener is moved to the same point every step, facing +x, with one step's time.
    if (g_tool_sound.fixed)
        sound_listener_move(l, g_tool_sound.at, vec3(1, 0, 0), float(STEP_SECONDS), 0);
    else if (bike)
        sound_listener_ride(l, bike, float(STEP_SECONDS));
    // The volume setting is scaled by 0.1 before it reaches the engine update. The update comes
    // before sound_record_step, so the recorded samples follow this step's state.
    sound_frame_update(race.bike, RIDER_SLOTS, settings.volume.value * 0.1f, l);
    sound_record_step();
}

// Returns 2 so callers can return it as the exit status. For example, ("unknown mode", "lap")
// prints "rutmoor-sim: unknown mode lap" followed by the usage text.
int usage_error(const char *what, const char *arg) {
    fprintf(stderr, "rutmoor-sim: %s%s%s\n%s", what, arg ? " " : "", arg ? arg : "", USAGE);
    return 2;
}

// Splits the tool's own options from the game's. Returns 0 when the arguments are usable.
int args_read(int argc, char **argv, ToolArgs *args) {
    args->mode = MODE_RACE;
    args->series = nullptr;
    args->max_seconds = -1;
    args->script = nullptr;
    args->crossings = 0;
    args->listener_fixed = 0;
    // The game vector is appended to, not cleared, so args_read expects a fresh ToolArgs.
    args->game.push_back(argv[0]);
    int have_mode = 0;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!strcmp(a, "--listener")) {
            char tail;
            Vec3 &p = args->listener;
            // The trailing %c makes "1,2,3x" give 4 and "1,2" give 2. Only exactly three finite
            // numbers with nothing after them are accepted.
            if (!value || sscanf(value, "%f,%f,%f%c", &p.x, &p.y, &p.z, &tail) != 3 ||
                !std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
                return usage_error("bad --listener (want X,Y,Z):", value);
            args->listener_fixed = 1;
            i++;
            continue;
        }
        if (!strcmp(a, "--mode")) {
            if (!value)
                return usage_error("missing value after", a);
            i++;
            have_mode = 1;
            if (!strcmp(value, "race")) {
                args->mode = MODE_RACE;
            } else if (!strcmp(value, "time-trial")) {
                args->mode = MODE_TIME_TRIAL;
            } else if (!strcmp(value, "series")) {
                // "--mode series" takes two arguments: the mode and the series name after it.
                if (i + 1 >= argc)
                    return usage_error("missing series name after", "--mode series");
                args->mode = MODE_SERIES;
                args->series = argv[++i];
            } else {
                return usage_error("unknown mode", value);
            }
        } else if (!strcmp(a, "--max-seconds")) {
            char *end = nullptr;
            double seconds = value ? strtod(value, &end) : 0;
            // The value must parse to its end and lie in 0..1e6. For example, "0" gives a limit of
            // zero steps, so the race loop stops before its first step with status 1.
            if (!value || *end || !std::isfinite(seconds) || seconds < 0 || seconds > 1e6)
                return usage_error("bad --max-seconds", value);
            args->max_seconds = seconds;
            i++;
        } else if (!strcmp(a, "--script")) {
            if (!value)
                return usage_error("missing value after", a);
            args->script = value;
            i++;
        } else if (!strcmp(a, "--crossings")) {
            args->crossings = 1;
        } else {
            // Everything else goes to the game in its original order, so a game option and its
            // value stay next to each other.
            args->game.push_back(argv[i]);
        }
    }
    // The game's own options are checked on a scratch state first.
    StartupState scratch;
    startup_defaults(&scratch);
    // Parsing into a scratch state leaves the real start-up state untouched. startup_before_window
    // parses the same arguments again later.
    int status = command_line_apply(&scratch, int(args->game.size()), args->game.data());
    if (status != COMMAND_LINE_GO_ON)
        return status == 0 ? -1 : usage_error("bad game option", nullptr);
    if (scratch.file) {
        if (have_mode)
            return usage_error("a demo file and --mode exclude each other", nullptr);
        args->mode = MODE_PLAYBACK;
    }
    return 0;
}

// Reads the whole file in 64 KiB chunks. ok is 0 if the open fails or a read error occurs. An
// empty file gives ok 1 and empty text.
std::string file_text(const char *path, int *ok) {
    std::string text;
    FILE *f = fopen(path, "rb");
    *ok = f != nullptr;
    if (!f)
        return text;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    *ok = !ferror(f);
    fclose(f);
    return text;
}

// The scripted controls of the first human rider, line by line as time comes.
struct ScriptRider {
    const RideScript *script;
    // Index of the first script line not yet applied.
    size_t next;
    int slot;
    // Steps applied so far. This is the script's clock.
    int steps;
};

// Applies every line whose time × 128 steps has been reached. For example, a line at 0.5 s applies
// when steps is 64. Several lines due together apply in order, and the 1e-9 absorbs floating-point
// error.
void script_step(ScriptRider *rider) {
    Bike *bike = race.bike[rider->slot];
    // With no bike, nothing is applied and steps does not advance, so script time waits.
    if (!bike)
        return;
    int shift = 0;
    while (rider->next < rider->script->lines.size() &&
           rider->script->lines[rider->next].seconds * 128.0 <= rider->steps + 1e-9) {
        for (const ScriptSetting &s : rider->script->lines[rider->next].settings)
            script_apply(bike, s, &shift);
        rider->next++;
    }
    // A shift is held for one step and released, so each line shifts once.
    if (shift)
        bike_shift(bike, 0);
    // On steps with no due shift this passes 0, which releases the previous step's shift.
    bike_shift(bike, shift);
    rider->steps++;
}

// For a series file "a/b/spring.series", the names "a/b/spring.series", "spring" and
// "spring.series" all match, as does the series title. The first match wins; -1 means none. A file
// named exactly ".series" keeps its whole stem.
int find_series(const char *name) {
    for (int i = 0; i < series_count(); i++) {
        const Series *s = series_get(i);
        std::string file = s->file;
        std::string stem = file.substr(file.rfind('/') == std::string::npos ? 0 : file.rfind('/') + 1);
        if (stem.size() > 7 && stem.compare(stem.size() - 7, 7, ".series") == 0)
            stem.resize(stem.size() - 7);
        if (file == name || stem == name || strcmp(s->title, name) == 0 ||
            stem + ".series" == name)
            return i;
    }
    return -1;
}

// Every played-back rider's records have ended.
int playback_over() {
    // Only CONTROL_OUTSIDE riders count. With none at all this returns 0, so playback then runs
    // until the results are final or the limit is reached.
    int any = 0;
    for (int slot = 0; slot < RIDER_SLOTS; slot++) {
        if (!race.bike[slot] || race.controller[slot] != CONTROL_OUTSIDE)
            continue;
        any = 1;
        if (race.present[slot])
            return 0;
    }
    return any;
}

// Prints milliseconds as M:SS.mmm with the minutes padded to three places. For example, 83456
// gives "  1:23.456".
void print_time(long ms) { printf("%3ld:%02ld.%03ld", ms / 60000, (ms / 1000) % 60, ms % 1000); }

void print_standings(int crossings) {
    const StandingsEntry *list = race.results_final ? race.final_order : race.standings;
    int count = race.results_final ? race.final_count : race.standings_count;
    int start = physics_race_start();
    printf("%s\n", race.results_final ? "Final results" : "Standings (race not over)");
    printf("%3s %4s %4s %-14s %4s %11s %11s\n", "Pos", "Slot", "No.", "Bike", "Laps",
           "Total Time", "Best Lap");
    // Entries with an empty slot are skipped, but the position number i + 1 still counts them.
    for (int i = 0; i < count; i++) {
        const Bike *bike = race.bike[list[i].slot];
        if (!bike)
            continue;
        printf("%3d %4d %4s %-14s %4d ", i + 1, list[i].slot, bike_plate_text(bike),
               bike_model_name(bike), laps_for_progress(list[i].progress));
        // Total time runs from the race-start step. An entry whose step is not positive shows
        // zero.
        long total = list[i].step > 0 ? long((list[i].step - start) * STEP_SECONDS * 1000.0) : 0;
        print_time(total);
        printf(" ");
        int best = best_lap(bike);
        print_time(long(lap_steps(bike, best) * STEP_SECONDS * 1000.0));
        printf("%s\n", bike->finished ? "" : " (not finished)");
    }
    if (!crossings)
        return;
    // One line per occupied slot: plate, x and z position, then the step of each gate crossing the
    // rider has made.
    for (int slot = 0; slot < RIDER_SLOTS; slot++) {
        const Bike *bike = race.bike[slot];
        if (!bike)
            continue;
        Vec3 p = bike_position(bike);
        printf("crossings %d %s at %.1f,%.1f:", slot, bike_plate_text(bike), p.x, p.z);
        for (int k = 0; k < rider_progress(bike); k++)
            printf(" %d", rider_crossing(bike, k));
        printf("\n");
    }
}

// Everything start-up and the race made goes again, by the game's own shutdown (the
// configuration is left as it was); returns status.
int finish(int status) {
    // Only sound_record_close is hooked, so an open recording is closed. There is no network
    // shutdown here.
    ShutdownHooks hooks = {nullptr, sound_record_close, nullptr, nullptr};
    game_shutdown(&hooks, 0);
    return status;
}

}  // namespace

// --ride anywhere returns 0. Otherwise --mode, or a bare argument that is not the value of an
// option in VALUED, returns 1. For example, "--track flat" is not a demo, but "--track flat x.dem"
// is.
int race_tool_wanted(int argc, char **argv) {
    static const char *const VALUED[] = {"--track", "--bike", "--at", "--trace-every",
                                         "--max-seconds", "--script", "--listener",
                                         "--record-audio"};
    for (int i = 1; i < argc; i++)
        if (!strcmp(argv[i], "--ride"))
            return 0;
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--mode"))
            return 1;
        int value = 0;
        for (const char *option : VALUED)
            value |= i > 1 && !strcmp(argv[i - 1], option);
        if (argv[i][0] != '-' && !value)
            return 1;   // a demo file to play
    }
    return 0;
}

int race_tool_main(int argc, char **argv) {
    // --connect hands the whole run to the network client, ahead of even --help.
    if (net_client_wanted(argc, argv))
        return net_client_main(argc, argv);
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--help") || !strcmp(argv[i], "-h")) {
            fputs(USAGE, stdout);
            fputs("Riding one bike with a script: rutmoor-sim --ride SCRIPT ... (--ride x --help)\n",
                  stdout);
            return 0;
        }
    }
    ToolArgs args;
    int bad = args_read(argc, argv, &args);
    if (bad)
        return bad < 0 ? 0 : bad;
    RideScript script;
    // The script is read and parsed before start-up, so a bad script exits with 2 without loading
    // game data.
    if (args.script) {
        int ok;
        std::string text = file_text(args.script, &ok);
        std::string error;
        if (!ok)
            return usage_error("can't read", args.script);
        if (!ride_script_parse(text.data(), text.size(), &script, &error)) {
            fprintf(stderr, "rutmoor-sim: %s: %s\n", args.script, error.c_str());
            return 2;
        }
    }

    int status = startup_before_window(int(args.game.size()), args.game.data());
    if (status != COMMAND_LINE_GO_ON)
        return status == 0 ? 0 : 3;
    if (!startup_simulation())
        return finish(3);
    // Without --record-audio, or when the file can't be opened, the race runs with no sound hooks
    // at all.
    if (startup.record_audio && sound_record_open(startup.record_audio)) {
        g_tool_sound = ToolSound{args.listener_fixed, args.listener, -1, {}};
        race_set_bike_hook(sound_bike_created);
        loop_set_step_hook(tool_sound_step);
    }

    int ok = 0;
    switch (args.mode) {
    case MODE_RACE: ok = race_new(); break;
    case MODE_TIME_TRIAL: ok = race_time_trial(); break;
    case MODE_PLAYBACK:
        race_set_playback_name(startup.file);
        ok = race_playback(0);
        if (ok && !demo_playing()) {
            fprintf(stderr, "rutmoor-sim: can't play '%s'\n", startup.file);
            return finish(3);
        }
        break;
    case MODE_SERIES: {
        int index = find_series(args.series);
        if (index < 0)
            return finish(usage_error("no such series", args.series));
        if (!series_event_start(index, 0)) {
            fprintf(stderr, "rutmoor-sim: every event of '%s' is done\n", args.series);
            return finish(2);
        }
        // A series event counts as started when a track is loaded and the standings have entries.
        ok = track_get()->name != nullptr && race.standings_count > 0;
        break;
    }
    }
    if (!ok) {
        fputs("rutmoor-sim: the track could not be loaded\n", stderr);
        return finish(3);
    }

    // Nobody is at the controls: humans ride as computer riders unless a script rides one.
    ScriptRider rider = {&script, 0, -1, 0};
    // The first local rider goes to the script with its clutch set. Every other local rider
    // becomes a robot, a "tester" in practice and a "kallin" otherwise. Without --script, all
    // local riders become robots.
    for (int slot = 0; slot < RIDER_SLOTS; slot++) {
        if (!race.bike[slot] || race.controller[slot] != CONTROL_LOCAL)
            continue;
        if (args.script && rider.slot < 0) {
            rider.slot = slot;
            g_tool_sound.slot = slot;
            bike_set_clutch(race.bike[slot], 1);
            continue;
        }
        race.controller[slot] = CONTROL_ROBOT;
        race.personality[slot] = startup.practice ? "tester" : "kallin";
        if (race_ai()->robot_reset)
            race_ai()->robot_reset(slot, race.personality[slot]);
    }

    // At 128 steps per second, for example 2.5 s gives a limit of 320 steps. No --max-seconds
    // gives -1, meaning no limit.
    long limit = args.max_seconds < 0 ? -1 : long(std::llround(args.max_seconds * 128.0));
    long steps = 0;
    int stopped = 0;
    LoopStep step;
    loop_step_reset(&step);
    // Ends with status 0 when the results are final or a playback has run out, and with status 1
    // at the step limit.
    while (!race.results_final) {
        if (args.mode == MODE_PLAYBACK && playback_over())
            break;
        if (limit >= 0 && steps >= limit) {
            stopped = 1;
            break;
        }
        // The script is applied before the step, so a line due at a step takes effect in that same
        // step.
        if (rider.slot >= 0) {
            script_step(&rider);
            // As the loop does with the player's back-up control in a time trial.
            if (race.bike[rider.slot])
                step_time_trial_backup(race.bike[rider.slot]->back_up);
        }
        loop_step_run(&step, nullptr, 0.0, 1);
        steps++;
    }
    if (stopped)
        fprintf(stderr, "rutmoor-sim: stopped after %.2f s of race time\n", steps * STEP_SECONDS);
    // Standings are printed however the loop ended. They are marked as not over when the results
    // aren't final.
    print_standings(args.crossings);
    return finish(stopped ? 1 : 0);
}
