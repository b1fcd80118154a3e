// The command-line options, matched in table order; an option's value follows as the next
// argument or after '=' in the same one.
#include "core/command_line.h"

#include "build_info.h"
#include "core/render_tools.h"
#include "core/startup.h"
#include "files/data.h"
#include "platform/log.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

// Identifies each option for the switch in option_apply; ids are only compared and nothing indexes
// the table by them, so their order need not follow the table's rows.
enum OptionId {
    OPT_FUGLY, OPT_NOSOUND, OPT_NOVERTEXARRAYS, OPT_LEARN, OPT_NOLEARN, OPT_NOMMX, OPT_DEBUG,
    OPT_SUPER_DEBUG, OPT_PRACTICE, OPT_WARP, OPT_TEXTURE_DETAIL, OPT_GROUND_TEXTURE_DETAIL,
    OPT_ROOSTFREQUENCY, OPT_ERODE, OPT_DETAIL, OPT_MAX_DETAIL_DISTANCE, OPT_LOD_SCALE,
    OPT_LOD_BIAS, OPT_LOCK_FPS, OPT_FAKE_LAG, OPT_FAKE_LOSS, OPT_RECORD_AUDIO, OPT_RECORD_VIDEO,
    OPT_ROTATE_LINEUP, OPT_EDITOR, OPT_HIDDEN_PAUSE, OPT_HIDDEN_HUD, OPT_BIKES, OPT_WIDTH,
    OPT_HEIGHT, OPT_DEPTH, OPT_DRAW_FPS, OPT_DRAW_TIME, OPT_DRAW_PING, OPT_DRAW_RENDER_STATS,
    OPT_ACCURATE_SKIP, OPT_TRACK, OPT_CONNECT, OPT_PASSWORD, OPT_CHASE_CENTER, OPT_OPEN_HOME,
    OPT_GLFINISH, OPT_PRINT_ORIENTATION,
    OPT_RENDER_SHOTS, OPT_RENDER_BENCH, OPT_RENDER_METHOD, OPT_SHOT_TIME, OPT_VIEW, OPT_PRESET, OPT_FRAME_BENCH, OPT_HELP, OPT_VERSION,
};

// Decides how option_apply reads the value before using it. VALUE_TEXT is kept as given and
// VALUE_NONE takes no value. The other three are parsed into an int, a double or three floats.
enum ValueKind { VALUE_NONE, VALUE_INT, VALUE_FLOAT, VALUE_TEXT, VALUE_XYZ };

struct CommandOption {
    const char *name;         // after "--"
    OptionId id;
    // Also decides whether arg_read looks for a value at all: with VALUE_NONE the next argument
    // stays a separate argument, and a "--name=..." form does not match this row.
    ValueKind value;
    int strict;               // an unreadable value ends the program with "Bad arg for --%s\n"
    const char *value_help;   // how the usage shows the value
    const char *help;
};

// arg_read searches these rows in order and command_line_usage lists them in the same order. A row
// matches only when the text after "--" is the whole name, alone or followed by '=', so
// "--debugging" matches no row and becomes a bad option.
static const CommandOption OPTIONS[] = {
    {"fugly", OPT_FUGLY, VALUE_NONE, 0, "", "flat shading and the cheapest rendering paths"},
    {"nosound", OPT_NOSOUND, VALUE_NONE, 0, "", "open no audio output"},
    {"novertexarrays", OPT_NOVERTEXARRAYS, VALUE_NONE, 0, "", "draw without vertex arrays"},
    {"learn", OPT_LEARN, VALUE_NONE, 0, "", "computer riders learn racing lines from laps"},
    {"nolearn", OPT_NOLEARN, VALUE_NONE, 0, "", "no racing-line learning (the default)"},
    {"nommx", OPT_NOMMX, VALUE_NONE, 0, "", "do not use the processor's MMX blending"},
    {"debug", OPT_DEBUG, VALUE_NONE, 0, "", "diagnostic lines in the log"},
    {"super-debug", OPT_SUPER_DEBUG, VALUE_NONE, 0, "", "even more diagnostic lines"},
    {"practice", OPT_PRACTICE, VALUE_NONE, 0, "", "practice mode"},
    {"warp", OPT_WARP, VALUE_NONE, 0, "", "warp mode"},
    {"texture-detail", OPT_TEXTURE_DETAIL, VALUE_INT, 1, "<0..4>",
     "texture level and ground texture level"},
    {"ground-texture-detail", OPT_GROUND_TEXTURE_DETAIL, VALUE_INT, 1, "<0..4>",
     "ground texture level"},
    {"roostfrequency", OPT_ROOSTFREQUENCY, VALUE_INT, 1, "<0..1000>", "thrown-dirt amount"},
    {"erode", OPT_ERODE, VALUE_FLOAT, 1, "<0..100>", "ground erosion under spinning wheels"},
    {"detail", OPT_DETAIL, VALUE_FLOAT, 1, "<number>", "ground mesh error tolerance"},
    {"max-detail-distance", OPT_MAX_DETAIL_DISTANCE, VALUE_FLOAT, 1, "<feet>",
     "distance at which ground detail starts to fade"},
    {"lod-scale", OPT_LOD_SCALE, VALUE_FLOAT, 1, "<number>", "model level-of-detail scale"},
    {"lod-bias", OPT_LOD_BIAS, VALUE_FLOAT, 1, "<number>", "model level-of-detail bias"},
    {"lock-fps", OPT_LOCK_FPS, VALUE_FLOAT, 1, "<fps>", "frame-rate cap"},
    {"fake-lag", OPT_FAKE_LAG, VALUE_FLOAT, 1, "<ms>", "simulated network lag, up to 1000"},
    {"fake-loss", OPT_FAKE_LOSS, VALUE_INT, 1, "<percent>", "simulated packet loss"},
    {"record-audio", OPT_RECORD_AUDIO, VALUE_TEXT, 0, "<file>", "write the mixed audio to a file"},
    {"record-video", OPT_RECORD_VIDEO, VALUE_NONE, 0, "",
     "write every frame as a P6 image to the standard output"},
    {"rotate-lineup", OPT_ROTATE_LINEUP, VALUE_INT, 0, "<n>", "rotate the start lineup"},
    {"editor", OPT_EDITOR, VALUE_NONE, 0, "", "enable the track editor"},
    {"hidden-pause", OPT_HIDDEN_PAUSE, VALUE_NONE, 0, "", "do not draw the \"Paused\" text"},
    {"hidden-hud", OPT_HIDDEN_HUD, VALUE_NONE, 0, "", "draw no HUD and no overlays"},
    {"bikes", OPT_BIKES, VALUE_TEXT, 0, "<any>", "no longer does anything"},
    {"width", OPT_WIDTH, VALUE_INT, 0, "<pixels>", "window width"},
    {"height", OPT_HEIGHT, VALUE_INT, 0, "<pixels>", "window height"},
    {"depth", OPT_DEPTH, VALUE_INT, 0, "<bits>", "colour depth"},
    {"draw-fps", OPT_DRAW_FPS, VALUE_INT, 0, "<0|1>", "frame-rate display"},
    {"draw-time", OPT_DRAW_TIME, VALUE_INT, 0, "<0|1>", "race time display"},
    {"draw-ping", OPT_DRAW_PING, VALUE_INT, 0, "<0|1>", "network ping display"},
    {"draw-render-stats", OPT_DRAW_RENDER_STATS, VALUE_INT, 0, "<0|1>",
     "render statistics display"},
    {"accurate-skip", OPT_ACCURATE_SKIP, VALUE_NONE, 0, "", "accurate skipping in demos"},
    {"track", OPT_TRACK, VALUE_TEXT, 0, "<directory>", "track to select and load"},
    {"connect", OPT_CONNECT, VALUE_TEXT, 0, "<server>", "connect to a race server"},
    {"password", OPT_PASSWORD, VALUE_TEXT, 0, "<text>", "password for the server"},
    {"chase-center", OPT_CHASE_CENTER, VALUE_XYZ, 1, "<x,y,z>", "chase camera point, feet"},
    {"open-home", OPT_OPEN_HOME, VALUE_NONE, 0, "",
     "show the home directory in the file manager and end"},
    {"glfinish", OPT_GLFINISH, VALUE_NONE, 0, "", "finish all drawing at the end of each frame"},
    {"print-orientation", OPT_PRINT_ORIENTATION, VALUE_NONE, 0, "",
     "print the camera's placement every frame"},
    {"frame-bench", OPT_FRAME_BENCH, VALUE_FLOAT, 1, "<seconds>",
     "measure frame pacing: 20 robots race for the seconds given, the scene not drawn, and one line of figures is printed"},
    {"render-shots", OPT_RENDER_SHOTS, VALUE_TEXT, 0, "<directory>",
     "write start, jump and track-camera pictures of each track (--track T or all) and end"},
    {"render-bench", OPT_RENDER_BENCH, VALUE_NONE, 0, "",
     "measure frame rates through each track's lap (--track T|all) and end"},
    {"render-method", OPT_RENDER_METHOD, VALUE_TEXT, 0, "<1|2|3|all>",
     "ground rendering method of the render tools"},
    {"shot-time", OPT_SHOT_TIME, VALUE_FLOAT, 1, "<seconds>",
     "race time before the render tools' pictures (default 6)"},
    {"view", OPT_VIEW, VALUE_TEXT, 1, "<x,y,z,heading,pitch>",
     "one picture \"view.png\" from this place (feet, radians) instead"},
    {"preset", OPT_PRESET, VALUE_TEXT, 0, "<Normal>", "detail preset of the render bench"},
    {"help", OPT_HELP, VALUE_NONE, 0, "", "show this list and end"},
    {"version", OPT_VERSION, VALUE_NONE, 0, "", "show the version and end"},
};

// What arg_read found: the "--" separator, an option from OPTIONS, or anything else, which
// command_line_apply takes as the file or rejects.
enum ArgKind { ARG_DASHES, ARG_OPTION, ARG_FILE };

// One argument as read: "--", an option with its value, or a positional argument.
struct Arg {
    ArgKind kind;
    const CommandOption *option;   // ARG_OPTION
    const char *value;             // the option's value; null when it takes none or none followed
    const char *text;              // the argument itself
    int after_dashes;              // ARG_FILE: came after "--"
};

// Reads the argument at *next (and the value after it when an option takes one) and moves
// *next past both. *dashes records that "--" was seen.
static Arg arg_read(int argc, char **argv, int *next, int *dashes) {
    // The argument is consumed first, so *next already points at the possible value used below.
    const char *text = argv[(*next)++];
    // Once the first "--" is seen nothing is an option any more; a second "--" is returned as a
    // file argument.
    if (!*dashes && strcmp(text, "--") == 0) {
        *dashes = 1;
        return Arg{ARG_DASHES, nullptr, nullptr, text, 0};
    }
    if (!*dashes && strncmp(text, "--", 2) == 0) {
        for (const CommandOption &option : OPTIONS) {
            size_t length = strlen(option.name);
            // This is only a prefix test; the checks of rest below turn down a longer word that
            // merely begins with this name, and the loop goes on to later rows.
            if (strncmp(text + 2, option.name, length) != 0)
                continue;
            const char *rest = text + 2 + length;
            if (*rest == 0) {
                const char *value = nullptr;
                // The next argument is the value whatever it looks like, so "--track --debug" sets
                // the track to "--debug". At the end of argv the value stays null and
                // command_line_apply reports it missing.
                if (option.value != VALUE_NONE && *next < argc)
                    value = argv[(*next)++];
                return Arg{ARG_OPTION, &option, value, text, 0};
            }
            // The '=' form is accepted only for options that take a value, so "--fugly=1" falls
            // through to a file argument and is rejected there. "--width=" gives an empty,
            // non-null value.
            if (*rest == '=' && option.value != VALUE_NONE)
                return Arg{ARG_OPTION, &option, rest + 1, text, 0};
        }
    }
    // Also reached for "-x" or "--nosuch" before "--"; after_dashes lets command_line_apply tell a
    // file named "-x" given after "--" from an unknown option.
    return Arg{ARG_FILE, nullptr, nullptr, text, *dashes};
}

static int is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A whole decimal integer within the int range, blanks around it allowed.
static int read_int(const char *text, int *out) {
    char *end;
    errno = 0;
    // strtol skips leading blanks and takes a sign. long can be wider than int, so the explicit
    // range test turns down 99999999999 even where no ERANGE is set.
    long value = strtol(text, &end, 10);
    if (end == text || errno == ERANGE || value < INT_MIN || value > INT_MAX)
        return 0;
    // Trailing blanks are allowed. Any other leftover, such as in "12abc", makes the whole value
    // unreadable.
    while (is_blank(*end))
        end++;
    if (*end)
        return 0;
    *out = int(value);
    return 1;
}

// A number as "%f" reads it, taking the whole text up to stop (or the end); never NaN.
static int read_number(const char *text, double *out, const char **stop) {
    char *end;
    // strtod also accepts forms such as "inf". NaN is turned away here but infinities are not,
    // which is why render_view_parse adds its own finiteness test.
    double value = strtod(text, &end);
    if (end == text || std::isnan(value))
        return 0;
    while (is_blank(*end))
        end++;
    // With stop, the caller checks the character after the number, such as a comma in a list;
    // without it the number must fill the whole text.
    if (stop)
        *stop = end;
    else if (*end)
        return 0;
    *out = value;
    return 1;
}

// Reads three comma-separated numbers with blanks allowed around each. "1.5, -2,3e1" reads 1.5 up
// to a comma, skips the blank before -2, then reads 3e1 as 30 up to the end. "1,2" fails because
// its second stop is the end, not a comma; "1,2,3,4" fails because its third stop is a comma.
static int read_xyz(const char *text, Vec3 *out) {
    double v[3];
    const char *at = text;
    for (int i = 0; i < 3; i++) {
        const char *stop;
        if (!read_number(at, &v[i], &stop) || *stop != (i < 2 ? ',' : 0))
            return 0;
        // Steps past the comma. After the third number this points one beyond the terminator, but
        // it is not read again.
        at = stop + 1;
    }
    *out = vec3(float(v[0]), float(v[1]), float(v[2]));
    return 1;
}

// Shared with the render tools; the render options below write into this record directly rather
// than into StartupState. Its shot time starts at 6 seconds, matching the usage text.
RenderToolOptions render_tools = {nullptr, 0, nullptr, nullptr, 6.0f, 0, {}};

// Uses the same scheme as read_xyz with five numbers, and each must also be finite. Values go
// straight into out, so on failure the slots already read keep what was written.
int render_view_parse(const char *text, float out[5]) {
    const char *at = text;
    for (int i = 0; i < 5; i++) {
        double v;
        const char *stop;
        if (!read_number(at, &v, &stop) || !std::isfinite(v) || *stop != (i < 4 ? ',' : 0))
            return 0;
        out[i] = float(v);
        at = stop + 1;
    }
    return 1;
}

// Bounds parsed values to the ranges the usage shows; clamping instead of failing means
// --erode=150 gives 100.
static int clamp_int(int v, int low, int high) { return v < low ? low : v > high ? high : v; }
static double clamp_double(double v, double low, double high) {
    return v < low ? low : v > high ? high : v;
}

// Servers reached from a link arrive as "rutmoor:server" or "rutmoor://server/".
static const char *server_from_link(const char *text) {
    // Text without the 8-character link prefix is a plain server name and is returned unchanged.
    if (strncmp(text, "rutmoor:", 8) != 0)
        return text;
    text += 8;
    if (strncmp(text, "//", 2) == 0)
        text += 2;
    // For a link ending in "//host/", skipping the prefix and the "//" leaves "host/", length 5,
    // and the trailing slash is dropped by copying the first 4 characters. A name without a
    // trailing slash is returned as a pointer into the given text.
    size_t length = strlen(text);
    if (length > 0 && text[length - 1] == '/') {
        // The trimmed copy lives in this static buffer, so it outlives the call; a later call
        // overwrites it, and snprintf cuts names longer than 255 characters.
        static char server[256];
        snprintf(server, sizeof server, "%.*s", int(length - 1), text);
        return server;
    }
    return text;
}

// Applies one option. Returns COMMAND_LINE_GO_ON, or the exit status.
static int option_apply(StartupState *state, const CommandOption &option, const char *value) {
    // Each parsed form has a defined starting value; only the one matching option.value is filled
    // in.
    int i = 0;
    double d = 0;
    Vec3 v = {};
    bool readable = true;
    // This first switch parses the value by kind, and the second switch uses i, d or v. VALUE_TEXT
    // and VALUE_NONE always count as readable here.
    switch (option.value) {
    case VALUE_INT: readable = read_int(value, &i); break;
    case VALUE_FLOAT: readable = read_number(value, &d, nullptr); break;
    case VALUE_XYZ: readable = read_xyz(value, &v); break;
    default: break;
    }
    // An option that isn't strict and has a bad value is skipped entirely. The state keeps what
    // defaults or earlier arguments set, so "--width abc" changes nothing and prints nothing.
    if (!readable) {
        if (option.strict) {
            fprintf(stderr, "Bad arg for --%s\n", option.name);
            return 1;
        }
        return COMMAND_LINE_GO_ON;
    }
    RenderDetail &detail = state->detail;
    switch (option.id) {
    case OPT_FUGLY: state->flat_shading = 1; break;
    case OPT_NOSOUND: state->no_sound = 1; break;
    case OPT_NOVERTEXARRAYS: state->no_vertex_arrays = 1; break;
    case OPT_LEARN: state->learning = 1; break;
    case OPT_NOLEARN: state->learning = 0; break;
    case OPT_NOMMX:
        // Logs only while MMX is still on, so a repeated --nommx logs once.
        if (state->mmx)
            log("Ignoring MMX\n");
        state->mmx = 0;
        break;
    case OPT_DEBUG: state->debug = 1; break;
    case OPT_SUPER_DEBUG: state->debug = 2; break;
    case OPT_PRACTICE: state->practice = 1; break;
    case OPT_WARP: state->warp = 1; break;
    case OPT_TEXTURE_DETAIL:
        // Sets both levels, so a later --ground-texture-detail overrides the ground level, while
        // an earlier one is overwritten. "--texture-detail 2 --ground-texture-detail 7" gives 2
        // and 4.
        detail.texture_level = detail.ground_texture_level = clamp_int(i, 0, 4);
        break;
    case OPT_GROUND_TEXTURE_DETAIL: detail.ground_texture_level = clamp_int(i, 0, 4); break;
    case OPT_ROOSTFREQUENCY: detail.roost_frequency = clamp_int(i, 0, 1000); break;
    case OPT_ERODE: detail.erosion = float(clamp_double(d, 0, 100)); break;
    case OPT_DETAIL: detail.terrain_detail = float(d); break;
    case OPT_MAX_DETAIL_DISTANCE:
        detail.max_detail_distance = float(d);
        // The fade ends 5 feet past where it starts: 100 gives 100 and 105.
        detail.detail_fade_end = float(d + 5);
        break;
    // The lower bound keeps the scale positive: 0 becomes 0.000001 and 5e7 becomes 1000000.
    case OPT_LOD_SCALE: detail.lod_scale = float(clamp_double(d, 0.000001, 1000000)); break;
    case OPT_LOD_BIAS: detail.lod_bias = float(d); break;
    case OPT_LOCK_FPS: state->lock_fps = float(d); break;
    // The lag is given in milliseconds and stored in seconds, bounded to one second: 250 gives
    // 0.25, 2500 gives 1 and -40 gives 0.
    case OPT_FAKE_LAG: state->fake_lag = clamp_double(d * 0.001, 0, 1); break;
    case OPT_FAKE_LOSS: state->fake_loss = clamp_int(i, 0, 100); break;
    // Text values here and below are pointers into argv, not copies.
    case OPT_RECORD_AUDIO: state->record_audio = value; break;
    case OPT_RECORD_VIDEO: state->record_video = 1; break;
    case OPT_ROTATE_LINEUP: state->rotate_lineup = i; break;
    case OPT_EDITOR: state->editor = 1; break;
    case OPT_HIDDEN_PAUSE: state->show_pause_text = 0; break;
    case OPT_HIDDEN_HUD: state->show_hud = 0; break;
    case OPT_BIKES: fputs("--bikes doesn't do anything anymore\n", stderr); break;
    case OPT_WIDTH: state->width = i; break;
    case OPT_HEIGHT: state->height = i; break;
    case OPT_DEPTH: state->depth = i; break;
    case OPT_DRAW_FPS: state->draw_fps = i; break;
    case OPT_DRAW_TIME: state->draw_time = i; break;
    case OPT_DRAW_PING: state->draw_ping = i; break;
    case OPT_DRAW_RENDER_STATS: state->draw_render_stats = i; break;
    case OPT_ACCURATE_SKIP: state->accurate_skip = 1; break;
    case OPT_TRACK: state->track = value; break;
    case OPT_CONNECT: state->connect = server_from_link(value); break;
    case OPT_PASSWORD: state->password = value; break;
    case OPT_CHASE_CENTER: state->chase_center = v; break;
    // Returning 0 ends start-up at once: later arguments are neither read nor checked. The same
    // holds for help and version below.
    case OPT_OPEN_HOME: open_home_folder(); return 0;
    case OPT_GLFINISH: state->glfinish = 1; break;
    case OPT_PRINT_ORIENTATION: state->print_orientation = 1; break;
    case OPT_FRAME_BENCH: state->frame_bench = float(d); break;
    case OPT_RENDER_SHOTS: render_tools.shots_dir = value; break;
    case OPT_RENDER_BENCH: render_tools.bench = 1; break;
    case OPT_RENDER_METHOD: render_tools.method = value; break;
    case OPT_SHOT_TIME: render_tools.shot_time = float(clamp_double(d, 0, 3600)); break;
    case OPT_VIEW:
        // The strict flag cannot catch a bad view, because VALUE_TEXT passes the first switch. The
        // five numbers are checked here instead and fail with the same message.
        if (!render_view_parse(value, render_tools.view)) {
            fprintf(stderr, "Bad arg for --%s\n", option.name);
            return 1;
        }
        // Set only after a successful parse, so view_given means view holds five finite numbers.
        render_tools.view_given = 1;
        break;
    case OPT_PRESET: render_tools.preset = value; break;
    case OPT_HELP: command_line_usage(stdout); return 0;
    case OPT_VERSION: command_line_version(stdout, "rutmoor"); return 0;
    }
    return COMMAND_LINE_GO_ON;
}

// Arguments are read left to right, so later options override earlier ones. The first error, or an
// option that ends the program, stops the scan and returns its status.
int command_line_apply(StartupState *state, int argc, char **argv) {
    int next = 1, dashes = 0, files = 0;
    while (next < argc) {
        Arg arg = arg_read(argc, argv, &next, &dashes);
        if (arg.kind == ARG_DASHES)
            continue;
        if (arg.kind == ARG_FILE) {
            // Outside "--", any positional argument starting with '-' counts as an unknown option.
            // This includes "-" alone and any "--word" that no row matched.
            if (!arg.after_dashes && arg.text[0] == '-') {
                fprintf(stderr, "bad option '%s'\n", arg.text);
                return 1;
            }
            // At most one file is allowed: in "--practice -- a b" the argument b fails here.
            if (++files > 1) {
                fputs("Too many files!\n", stderr);
                return 1;
            }
            state->file = arg.text;
            continue;
        }
        // A value can be missing only when the option was the last argument, so returning from
        // --bikes here skips nothing.
        if (arg.option->value != VALUE_NONE && !arg.value) {
            // "--bikes" is ignored whatever follows it, even nothing.
            if (arg.option->id == OPT_BIKES)
                return option_apply(state, *arg.option, "");
            fprintf(stderr, "Missing value for --%s\n", arg.option->name);
            return 1;
        }
        int status = option_apply(state, *arg.option, arg.value);
        if (status != COMMAND_LINE_GO_ON)
            return status;
    }
    return COMMAND_LINE_GO_ON;
}

// 1 when id is among the arguments as an option (not a value or a file).
static int wants_option(int argc, char **argv, OptionId id) {
    // Uses the same reader as command_line_apply, so values and "--" are skipped the same way. It
    // applies nothing and reports no errors: "--track --help" counts as a track named "--help".
    int next = 1, dashes = 0;
    while (next < argc) {
        Arg arg = arg_read(argc, argv, &next, &dashes);
        if (arg.kind == ARG_OPTION && arg.option->id == id)
            return 1;
    }
    return 0;
}

int command_line_wants_help(int argc, char **argv) { return wants_option(argc, argv, OPT_HELP); }

int command_line_wants_version(int argc, char **argv) {
    return wants_option(argc, argv, OPT_VERSION);
}

void command_line_version(FILE *out, const char *program) {
    // Only '/' counts as a directory separator: "/usr/games/../bin/x" prints "x".
    const char *slash = strrchr(program, '/');
    fprintf(out, "%s (Rutmoor) %s\n", slash ? slash + 1 : program, RUTMOOR_VERSION);
}

void command_line_usage(FILE *out) {
    fputs("Usage: rutmoor [options] [demo file]\n"
          "A value follows its option as the next argument or after '=' (--width=1024).\n",
          out);
    for (const CommandOption &option : OPTIONS) {
        char left[48];
        // The left column is "--name", plus " <value>" when the option has a value help. The
        // longest here is 30 characters, well inside 48, and %-34s pads shorter ones so the
        // explanations line up.
        snprintf(left, sizeof left, "--%s%s%s", option.name, *option.value_help ? " " : "",
                 option.value_help);
        fprintf(out, "  %-34s %s\n", left, option.help);
    }
    // The "--" separator has no table row, so its line is printed separately after the table.
    fprintf(out, "  %-34s %s\n", "--", "every later argument is the file, even one starting with '-'");
}
