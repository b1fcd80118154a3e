// rutmoor-sim: the headless rider tool. Loads a track, puts one bike at a start slot (or a
// given spot), rides a script of timed controls and prints a CSV trace.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bike/bike.h"
#include "bike/contact.h"
#include "bike/particles.h"
#include "core/command_line.h"
#include "settings/config.h"
#include "settings/settings.h"
#include "settings/setup.h"
#include "sim/race_tool.h"
#include "sim/script.h"
#include "sim/sim.h"
#include "sound/sound.h"
#include "track/track.h"

namespace {

// Printed for --help and with every usage error, after which main exits with status 2.
const char USAGE[] =
    "usage: rutmoor-sim --ride SCRIPT [--track DIR] [--bike MODEL] [--at X,Z,HEADING]\n"
    "                   [--trace-every N] [--record-audio FILE [--listener X,Y,Z]]\n"
    "Rides one bike on a track (the configured one unless --track is given), from start slot 0\n"
    "or from --at (feet, heading in radians, 0 faces -z), set down on the ground, with the\n"
    "configured bike setup. SCRIPT lines are 'SECONDS NAME=VALUE ...' with NAME one of\n"
    "throttle, clutch, front_brake, rear_brake, dab, back_up (0..1), steer, lean (-1..1) and\n"
    "shift (+1 or -1, applied once); the last line is 'SECONDS end'. The clutch starts engaged.\n"
    "Prints t,x,y,z,speed_mph,rpm,gear,lean_deg,crashed,front_contact,rear_contact every N\n"
    "steps of 1/128 s (default 16); gear 1 is first gear. --record-audio records the engine\n"
    "(88320 Hz mono 16-bit, a WAV file when FILE ends in .wav), heard riding with the bike or\n"
    "from --listener (ft).\n"
    "Races headless: rutmoor-sim --mode race|time-trial|series NAME ... (--mode race --help);\n"
    "plays a demo: rutmoor-sim DEMO; races online: rutmoor-sim --connect HOST[:PORT] ...\n";

// The recording's listener: riding with the bike unless fixed by --listener.
struct RideSound {
    // Set to 1 once --listener parses. The global starts at zero, so by default the recording
    // follows the bike.
    int fixed;
    Vec3 at;
    SoundListener listener;
};
RideSound g_ride_sound;

// After every ridden step: one engine sound update, then the step's recorded samples.
void ride_sound_step(Bike *bike) {
    SoundListener *l = &g_ride_sound.listener;
    // A fixed listener stands at the --listener point facing +x; otherwise the listener moves
    // along with the bike each step.
    if (g_ride_sound.fixed)
        sound_listener_move(l, g_ride_sound.at, vec3(1, 0, 0), float(STEP_SECONDS), 0);
    else
        sound_listener_ride(l, bike, float(STEP_SECONDS));
    // The single bike is passed as an array of one.
    sound_frame_update(&bike, 1, settings.volume.value * 0.1f, l);
    sound_record_step();
}

int usage_error(const char *what, const char *arg) {
    fprintf(stderr, "rutmoor-sim: %s%s%s\n%s", what, arg ? " " : "", arg ? arg : "", USAGE);
    return 2;
}

// ok is 0 when the file can't be opened or a read error occurs. An empty file gives empty text
// with ok 1.
std::string read_file(const char *path, int *ok) {
    std::string text;
    FILE *f = fopen(path, "rb");
    *ok = f != nullptr;
    if (!f) return text;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    *ok = !ferror(f);
    fclose(f);
    return text;
}

}  // namespace

int main(int argc, char **argv) {
    // The race, demo and online modes take the whole command line before any of these options are
    // parsed.
    if (race_tool_wanted(argc, argv)) return race_tool_main(argc, argv);
    const char *script_path = nullptr, *track_dir = nullptr, *model = nullptr;
    const char *record_audio = nullptr;
    int have_at = 0, trace_every = 16;
    float at_x = 0, at_z = 0, at_heading = 0;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        // --help and --version are checked before the value test, so they work as the last
        // argument. Every other option needs and consumes a value, so a lone unknown last option
        // is reported as a missing value.
        if (!strcmp(a, "--help") || !strcmp(a, "-h")) {
            fputs(USAGE, stdout);
            return 0;
        }
        if (!strcmp(a, "--version")) {
            command_line_version(stdout, argv[0]);
            return 0;
        }
        if (!value) return usage_error("missing value after", a);
        i++;
        if (!strcmp(a, "--ride")) script_path = value;
        else if (!strcmp(a, "--track")) track_dir = value;
        else if (!strcmp(a, "--bike")) model = value;
        else if (!strcmp(a, "--record-audio")) record_audio = value;
        else if (!strcmp(a, "--listener")) {
            char tail;
            Vec3 &p = g_ride_sound.at;
            // sscanf returns 3 only for exactly three numbers with nothing after them; "1,2,3x"
            // also fills tail and returns 4. isfinite rejects the inf and nan that %f accepts.
            if (sscanf(value, "%f,%f,%f%c", &p.x, &p.y, &p.z, &tail) != 3 || !std::isfinite(p.x) ||
                !std::isfinite(p.y) || !std::isfinite(p.z))
                return usage_error("bad --listener (want X,Y,Z):", value);
            g_ride_sound.fixed = 1;
        }
        else if (!strcmp(a, "--at")) {
            char tail;
            if (sscanf(value, "%f,%f,%f%c", &at_x, &at_z, &at_heading, &tail) != 3 ||
                !std::isfinite(at_x) || !std::isfinite(at_z) || !std::isfinite(at_heading))
                return usage_error("bad --at (want X,Z,HEADING):", value);
            have_at = 1;
        } else if (!strcmp(a, "--trace-every")) {
            char *end;
            long n = strtol(value, &end, 10);
            // *end rejects trailing text. An empty value leaves n at 0, which fails the lower
            // bound.
            if (*end || n < 1 || n > 1000000) return usage_error("bad --trace-every:", value);
            trace_every = (int)n;
        } else {
            return usage_error("unknown option", a);
        }
    }
    if (!script_path) return usage_error("--ride SCRIPT is required", nullptr);

    int ok;
    std::string text = read_file(script_path, &ok);
    if (!ok) {
        fprintf(stderr, "rutmoor-sim: can't read '%s'\n", script_path);
        return 2;
    }
    RideScript script;
    std::string error;
    if (!ride_script_parse(text.data(), text.size(), &script, &error)) {
        fprintf(stderr, "rutmoor-sim: %s: %s\n", script_path, error.c_str());
        return 2;
    }

    // Defaults first, then the configuration file over them, which supplies the track, bike,
    // number and setup unless options override them.
    settings_reset();
    config_read();
    const char *track = track_dir ? track_dir : settings.track.text;
    if (!track || !track[0]) {
        fprintf(stderr, "rutmoor-sim: no track configured; give --track DIR\n");
        return 1;
    }
    if (!track_load(track)) {
        fprintf(stderr, "rutmoor-sim: can't load track '%s'\n", track);
        return 1;
    }
    Track *loaded = track_get();
    // Without --at, the bike starts at slot 0's position and heading.
    if (!have_at) {
        if (loaded->timing.start_count < 1) {
            fprintf(stderr, "rutmoor-sim: track '%s' has no start slots; give --at X,Z,HEADING\n", track);
            return 1;
        }
        at_x = loaded->timing.start_pos[0].x;
        at_z = loaded->timing.start_pos[0].z;
        at_heading = loaded->timing.start_heading[0];
    }
    if (!physics_init()) return 1;
    physics_set_terrain(&loaded->terrain);
    particles_attach(&loaded->particles, &loaded->billboards);
    roost_set_frequency((int)settings.roost_density.value);

    const char *name = model ? model : settings.setup.bike.choices[settings.setup.bike.index];
    Bike *bike = bike_create(name, 0, settings.setup.number.text, nullptr, nullptr, nullptr, nullptr);
    setup_apply(bike, 0);
    // The frame centre goes to the origin before turning, so the turn about the vertical axis
    // spins the bike in place. Turning after the final move would swing it around the world
    // origin.
    Vec3 rest = bike->model.frame_centre;
    bike_translate(bike, -rest.x, 0, -rest.z);
    bike_turn(bike, vec3(0, 1, 0), at_heading);
    bike_translate(bike, at_x, 0, at_z);
    // The bike is then set down on the terrain, stopped, and given clutch 1, which the usage text
    // calls engaged, before the script starts.
    bike_set_down(bike, &loaded->terrain);
    bike_stop(bike);
    bike_set_clutch(bike, 1);

    // The step hook is installed only when the recording opens. If opening fails, the ride still
    // runs without sound, and sound_record_close runs either way.
    if (record_audio && sound_record_open(record_audio)) {
        sound_bike_created(0, bike, nullptr);
        sim_set_step_hook(ride_sound_step);
    }
    sim_ride(bike, &script, trace_every, stdout);
    sound_record_close();

    bike_destroy(bike);
    // Cleanup runs in reverse order of setup, detaching the particles before the track that holds
    // them is unloaded.
    particles_attach(nullptr, nullptr);
    physics_shutdown();
    track_unload();
    return 0;
}
