// The chat line's commands and chat: matching, each command's effect and reply, the
// ".trackinfo" file, setup files by home-directory name, and the 2-s chat rule.
#include "ui/console_line.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ai/autopilot.h"
#include "bike/bike.h"
#include "common/mt19937.h"
#include "common/console.h"
#include "core/race_reset.h"
#include "files/data.h"
#include "race/demo.h"
#include "race/timing.h"
#include "settings/settings.h"
#include "settings/setup.h"
#include "track/track.h"
#include "ui/keycam.h"
#include "ui/menu.h"

// Turns each typed line into either a command or a chat message. console_line looks at the first
// character: a slash or backslash sends the rest through command_match against COMMANDS in table
// order, and the first match's id goes to run, which calls one helper per command. Any other line
// is chat, rate-limited by g_last_chat against menu.clock. Effects outside this library go through
// the copy of ConsoleHooks kept in g_hooks. Home-directory file names pass through home_name, and
// files are written through SafeWrite. render_stats is defined here, and the renderstats command
// switches it on.
RenderStats render_stats;

namespace {

// A setup file line is read into SETUP_LINE_CHARS + 1 bytes, and typed file names are copied into
// FILE_NAME_CHARS + 1 bytes before they are checked.
enum {
    SETUP_LINE_CHARS = 1023,
    FILE_NAME_CHARS = 1024,        // a demo name with its extension stays within this
};

// Chat is refused while less than this much menu.clock time has passed since the last accepted
// chat; exactly 2.0 s later it passes.
const double CHAT_INTERVAL_SECONDS = 2.0;

// All-null until console_set_hooks runs; every command checks its member before calling it.
ConsoleHooks g_hooks;
// Starts far in the past, so the first chat is never refused; only accepted chat lines move it.
double g_last_chat = -1e9;         // game clock of the last chat line

// Prints the label, cut to 60 characters, with ON or OFF; the caller flips the setting first.
void toggle_reply(const char *label, int on) {
    if (on)
        console_printf("%.60s ON", label);
    else
        console_printf("%.60s OFF", label);
}

// Gives 1 with *bike set only when race.viewed is a valid slot holding a bike; otherwise *bike is
// null, and camangle and pipe quit without a reply.
int viewed_slot_bike(Bike **bike) {
    int slot = race.viewed;
    *bike = slot >= 0 && slot < RIDER_SLOTS ? race.bike[slot] : nullptr;
    return *bike != nullptr;
}

// A name the player typed for a file in the home directory: no directories, no "..", at
// most FILE_NAME_CHARS; a leading "@" is allowed. Writes "@name" into out.
int home_name(const char *name, char *out, int size) {
    // Only one leading @ is dropped; the rest is checked as typed.
    if (name[0] == '@')
        name++;
    // An empty name, as from "/writesetup " with no argument, fails here, as do names with
    // separators, drive colons or "..".
    if (!name[0] || strstr(name, "..") || strchr(name, '/') || strchr(name, '\\') ||
        strchr(name, ':'))
        return 0;
    // Only bytes below 32 are refused; bytes 128 and up pass because of the unsigned cast.
    for (const char *p = name; *p; p++)
        if ((unsigned char)*p < 32)
            return 0;
    // Fails when snprintf would truncate: "mine" gives "@mine", which needs a size of at least 6
    // with the terminator.
    return snprintf(out, size_t(size), "@%s", name) < size;
}

// Writes through a new file renamed over the old one, so a failed write keeps the old file.
struct SafeWrite {
    // The target name, kept so that safe_close can rename the new file over it.
    char name[FILE_NAME_CHARS + 16];
    // The target name with ".new" appended; this is the file data_open creates.
    char temp[FILE_NAME_CHARS + 24];
    DataStream *stream;
};

int safe_open(SafeWrite *w, const char *name) {
    snprintf(w->name, sizeof w->name, "%s", name);
    snprintf(w->temp, sizeof w->temp, "%s.new", name);
    // Writing to the temp name leaves the target untouched until the rename; if a directory
    // already sits at the temp name, the open fails, as a test arranges.
    w->stream = data_open(w->temp, "wb");
    return w->stream != nullptr;
}

// Takes the caller's success so far and returns the final result; it must follow a successful
// safe_open, since it flushes and closes w->stream unconditionally.
int safe_close(SafeWrite *w, int ok) {
    // A flush error clears ok, so the rename is skipped even when every write reported success.
    if (data_flush(w->stream) != 0)
        ok = 0;
    data_close(w->stream);
    w->stream = nullptr;
    // On any failure the target keeps its old contents.
    if (ok && !data_rename(w->temp, w->name))
        ok = 0;
    return ok;
}

// Writes @<dir>.trackinfo as key=value lines and replies either way.
void save_track_info() {
    Track *track = track_get();
    // With no loaded track name, nothing is written and no reply is printed.
    if (!track->name)
        return;
    char name[FILE_NAME_CHARS + 16];
    snprintf(name, sizeof name, "@%s.trackinfo", track->name);
    SafeWrite w;
    int ok = safe_open(&w, name);
    if (ok) {
        char hex[TRACK_DIGEST_BYTES * 2 + 1];
        // Each digest byte becomes two lowercase hex digits; the next byte overwrites each
        // snprintf's terminator, leaving a single terminator at the end.
        for (int i = 0; i < TRACK_DIGEST_BYTES; i++)
            snprintf(hex + 2 * i, 3, "%02x", track->digest[i]);
        // longname falls back to the directory name when the track has no description; a write
        // count of zero or less counts as failure.
        ok = data_printf(w.stream,
                         "dir=%s\nlongname=%s\nfirstlap=%d\nnormallap=%d\ngatecount=%d\nhash=%s\n",
                         track->name, track->desc ? track->desc : track->name,
                         first_lap_entries(), lap_entries(), track->timing.start_count, hex) > 0;
        ok = safe_close(&w, ok);
    }
    if (ok)
        console_printf("Track info saved to %.100s.trackinfo", track->name);
    else
        console_printf("Can't write %.100s.trackinfo", track->name);
}

// Loads key=value lines from a home file into the setup settings, then reapplies them to the
// viewed bike.
void read_setup(const char *argument) {
    char raw[FILE_NAME_CHARS + 1], name[FILE_NAME_CHARS + 2];
    // The argument is cut to FILE_NAME_CHARS and its trailing blanks are trimmed, so "/readsetup
    // mine   " reads @mine.
    snprintf(raw, sizeof raw, "%s", argument);
    size_t length = strlen(raw);
    while (length > 0 && isspace((unsigned char)raw[length - 1]))
        raw[--length] = 0;
    // A bad name and a missing file give the same error.
    DataStream *stream = home_name(raw, name, sizeof name) ? data_open(name, "rb") : nullptr;
    if (!stream) {
        console_print("Error reading setup");
        return;
    }
    char line[SETUP_LINE_CHARS + 1];
    while (data_gets(stream, line, sizeof line)) {
        char *equals = strchr(line, '=');
        // Lines without = are skipped silently.
        if (!equals)
            continue;
        *equals = 0;
        char *value = equals + 1;
        size_t n = strlen(value);
        // Strips the line ending, including the CR of CRLF files; the key keeps any blanks it had.
        while (n > 0 && (value[n - 1] == '\n' || value[n - 1] == '\r'))
            value[--n] = 0;
        setup_key(line, value);
    }
    data_close(stream);
    // Printed even when no key was recognised.
    console_print("Setup updated");
    int slot = race.viewed;
    // Applied only to a locally controlled viewed bike; otherwise only the settings change.
    if (slot >= 0 && slot < RIDER_SLOTS && race.bike[slot] && race.controller[slot] == CONTROL_LOCAL)
        setup_apply(race.bike[slot], race.connected);
}

// Saves the current setup to a home file through SafeWrite, so a failed write leaves any old file
// intact.
void write_setup(const char *argument) {
    char raw[FILE_NAME_CHARS + 1], name[FILE_NAME_CHARS + 2];
    snprintf(raw, sizeof raw, "%s", argument);
    size_t length = strlen(raw);
    while (length > 0 && isspace((unsigned char)raw[length - 1]))
        raw[--length] = 0;
    SafeWrite w;
    if (!home_name(raw, name, sizeof name) || !safe_open(&w, name)) {
        console_print("Error writing setup");
        return;
    }
    // The result of setup_write decides whether the rename happens.
    int ok = safe_close(&w, setup_write(w.stream));
    console_print(ok ? "Setup written" : "Error writing setup");
}

// Sets the name the recording demo will get; refused when nothing is recording or in a time trial.
void name_demo(const char *argument) {
    if (!demo_recording() || race.time_trial) {
        console_print("Not currently recording a demo");
        return;
    }
    char name[FILE_NAME_CHARS + 16];
    // Only the first whitespace-delimited word counts; an empty argument gives length 0 and then
    // fails home_name.
    size_t length = strcspn(argument, " \t\r\n\f\v");
    // Leaves room for the ".qzdemo" extension and a terminator; 1016 characters is the longest
    // name accepted.
    if (length + 8 > FILE_NAME_CHARS) {
        console_print("Name too long");
        return;
    }
    snprintf(name, sizeof name, "%.*s", int(length), argument);
    char checked[FILE_NAME_CHARS + 16];
    if (!home_name(name, checked, sizeof checked)) {
        console_print("Bad demo name");
        return;
    }
    size_t n = strlen(name);
    // "fast" becomes "fast.qzdemo", and "fast.qzdemo" is kept as it is.
    if (n < 7 || strcmp(name + n - 7, ".qzdemo") != 0)
        strcat(name, ".qzdemo");
    // The pending name is passed without a leading @.
    demo_set_pending_name(name[0] == '@' ? name + 1 : name);
    console_print("Demo name updated");
}

// Reads a finite float; 0 for anything else (NaN and infinity never reach a setting).
int finite_float(const char **text, float *value) {
    // strtof skips leading whitespace, so repeated calls read numbers separated by spaces; on
    // failure *text stays where it was.
    char *end;
    float v = strtof(*text, &end);
    if (end == *text || !std::isfinite(v))
        return 0;
    *value = v;
    *text = end;
    return 1;
}

// Nothing is printed without a viewed bike or when the hook refuses.
void pipe_command(const char *argument) {
    Bike *bike;
    if (!viewed_slot_bike(&bike))
        return;
    const char *engine = bike_model_class(bike);
    int four_stroke = engine && (!strcmp(engine, "250f") || !strcmp(engine, "450f"));
    // Defaults cover every value the argument leaves out, and the hook also gets the count read;
    // 250f and 450f classes get four-stroke values for the first three.
    float values[5] = {1.75f, 0.3f, -0.75f, 0.0f, 15.0f};
    if (four_stroke) {
        values[0] = 5.0f;
        values[1] = 0.918f;
        values[2] = -0.85f;
    }
    int given = 0;
    const char *p = argument;
    // Reads in order and stops at the first value that does not parse, so "pipe 2 0.4" gives 2
    // values read, with the rest left at their defaults.
    while (given < 5) {
        float v;
        // The last two values are whole numbers within plus or minus a million; for "2.5", strtol
        // reads 2 and the ".5" stops the next read.
        if (given >= 3) {
            char *end;
            long n = strtol(p, &end, 10);
            if (end == p || n < -1000000 || n > 1000000)
                break;
            v = float(n);
            p = end;
        } else if (!finite_float(&p, &v)) {
            break;
        }
        values[given++] = v;
    }
    if (g_hooks.pipe && g_hooks.pipe(values, given))
        console_print("Pipe updated");
}

void camangle_command(const char *argument) {
    Bike *bike;
    if (!viewed_slot_bike(&bike))
        return;
    float yaw, pitch;
    const char *p = argument;
    // Both angles are required; if either is missing or not finite, the usage line is printed.
    if (!finite_float(&p, &yaw) || !finite_float(&p, &pitch)) {
        console_print("Usage: camangle <yaw> <pitch>");
        return;
    }
    if (g_hooks.camangle && g_hooks.camangle(yaw, pitch))
        console_print("Camera aimed");
}

void fov_command(const char *argument) {
    float degrees;
    const char *p = argument;
    if (!finite_float(&p, &degrees)) {
        console_print("Usage: fov <degrees>");
        return;
    }
    // number_set keeps the value in the setting's range; the tests see 500 become 170 and 5 become
    // 10.
    number_set(&settings.fov, degrees);
    console_print("fov set");
}

void fpshist_command() {
    // The counters stay zero when no hook is registered.
    long counts[8] = {};
    if (g_hooks.fpshist)
        g_hooks.fpshist(counts);
    char line[256];
    int used = 0;
    // Builds "0=n 1=n ..." on one line.
    for (int i = 0; i < 8 && used < int(sizeof line); i++)
        used += snprintf(line + used, sizeof line - size_t(used), "%s%d=%ld", i ? " " : "", i, counts[i]);
    console_print(line);
}

// The generator keeps its state private; the step it was last seeded from and each bike
// say enough to compare two runs.
// The shared generator (its place in the block and a digest of its 624 words) and what each
// bike drew from it: a robot's start reaction; other riders draw nothing of their own.
void randdump_command() {
    // The step count, index and digest together identify the generator's position; the tests see
    // index 624 after seeding and 1 after one draw.
    const Mt19937 *mt = mt_shared();
    // A 32-bit FNV-1a hash over every state byte, taking the low byte of each word first.
    uint32_t digest = 2166136261u;
    for (uint32_t word : mt->state)
        for (int shift = 0; shift < 32; shift += 8)
            digest = (digest ^ ((word >> shift) & 0xff)) * 16777619u;
    console_printf("Random generator at step %d: index %d, state digest %08x", physics_step_count(),
                   mt->index, digest);
    // One line per occupied slot; a start draw is shown only for a robot that has a pilot.
    for (int slot = 0; slot < RIDER_SLOTS; slot++) {
        if (!race.bike[slot])
            continue;
        const Pilot *pilot = autopilot_pilot(slot);
        if (race.controller[slot] == CONTROL_ROBOT && pilot)
            console_printf("Bike %d: robot start draw %.4f s", slot, pilot->start_timer);
        else
            console_printf("Bike %d: nothing drawn", slot);
    }
}

void addkey_command() {
    // Without a free camera hook, the keyframe sits at the origin with zero angles.
    float pos[3] = {0, 0, 0}, yaw = 0, pitch = 0;
    if (g_hooks.free_camera)
        g_hooks.free_camera(pos, &yaw, &pitch);
    // Records the current fov and physics step; the reply appears only when keycam_add accepts the
    // keyframe.
    if (keycam_add(vec3(pos[0], pos[1], pos[2]), yaw, pitch, float(settings.fov.value),
                   physics_step_count()))
        console_print("Keyframe added");
}

void listkeys_command() {
    for (int i = 0; i < keycam.count; i++) {
        const Keyframe &k = keycam.keys[i];
        // The time shown is the step divided by 128, so step 256 prints 2.00.
        console_printf("pos = { %.2f, %.2f, %.2f }, rot = { %.2f, %.2f, %.2f, %.2f }, time = %.2f",
                       k.pos.x, k.pos.y, k.pos.z, k.rot[0], k.rot[1], k.rot[2], k.rot[3],
                       k.step / 128.0);
    }
}

void sendfile_command(const char *argument) {
    if (g_hooks.sendfile)
        g_hooks.sendfile(argument);
    else
        console_print("Not connected to server");
}

void messagelines_command(const char *argument) {
    // A failed parse returns before anything is stored or printed.
    int lines = settings.message_lines;
    if (!int_parse(&lines, argument))
        return;
    // The value is clamped to 0..CONSOLE_RING_LINES before it is stored and passed to the console.
    if (lines < 0)
        lines = 0;
    if (lines > CONSOLE_RING_LINES)
        lines = CONSOLE_RING_LINES;
    settings.message_lines = lines;
    console_set_max_shown(lines);
}

// EXACT: the whole text is the name, and the argument is empty. PREFIX: the name starts the text,
// and anything may follow it directly. WORD: leading blanks are allowed, and the name must end at
// whitespace or at the end of the text.
enum Match { EXACT, PREFIX, WORD };

struct Command {
    const char *name;
    int match;
    // A C_ value for run; aliases such as rmkey share one.
    int id;
};

enum {
    C_SAVETRACKINFO, C_RENDERSTATS, C_TOGGLESPY, C_BBOPT, C_PIPE, C_NAMEDEMO, C_CAMANGLE, C_FOV,
    C_FPSHIST, C_FORCERELOAD, C_READSETUP, C_WRITESETUP, C_RANDDUMP, C_ADDKEY, C_DELETEKEY,
    C_CLEARKEYS, C_LISTKEYS, C_TOGGLEKEYCAM, C_TOGGLEFPS, C_TOGGLETIME, C_TOGGLEPING,
    C_SENDFILE, C_MESSAGELINES,
};

// Searched in order, and the first match wins, so a PREFIX entry placed before a longer name that
// starts with it would capture that name.
const Command COMMANDS[] = {
    {"savetrackinfo", EXACT, C_SAVETRACKINFO}, {"renderstats", EXACT, C_RENDERSTATS},
    {"togglespy", EXACT, C_TOGGLESPY},         {"bbopt", PREFIX, C_BBOPT},
    {"pipe", PREFIX, C_PIPE},                  {"namedemo", PREFIX, C_NAMEDEMO},
    {"camangle", PREFIX, C_CAMANGLE},          {"fov", PREFIX, C_FOV},
    {"fpshist", EXACT, C_FPSHIST},             {"forcereload", EXACT, C_FORCERELOAD},
    {"readsetup", PREFIX, C_READSETUP},        {"writesetup", PREFIX, C_WRITESETUP},
    {"randdump", EXACT, C_RANDDUMP},           {"addkey", EXACT, C_ADDKEY},
    {"deletekey", EXACT, C_DELETEKEY},         {"rmkey", EXACT, C_DELETEKEY},
    {"clearkeys", EXACT, C_CLEARKEYS},         {"listkeys", EXACT, C_LISTKEYS},
    {"togglekeycam", EXACT, C_TOGGLEKEYCAM},   {"togglefps", EXACT, C_TOGGLEFPS},
    {"toggletime", EXACT, C_TOGGLETIME},       {"toggleping", EXACT, C_TOGGLEPING},
    {"sendfile", WORD, C_SENDFILE},            {"messagelines", WORD, C_MESSAGELINES},
};

// The argument of a command whose name matches text by the command's rule; null otherwise.
const char *command_match(const Command &c, const char *text) {
    size_t n = strlen(c.name);
    // The EXACT result points at the terminating NUL, which is an empty argument.
    if (c.match == EXACT)
        return strcmp(text, c.name) == 0 ? text + n : nullptr;
    if (c.match == WORD)
        while (isspace((unsigned char)*text))
            text++;
    if (strncmp(text, c.name, n) != 0)
        return nullptr;
    const char *rest = text + n;
    // This check makes "/messagelines7" unknown, while "/bbopt12" gives bbopt the argument "12".
    if (c.match == WORD && *rest && !isspace((unsigned char)*rest))
        return nullptr;
    // Blanks between the name and the argument are dropped.
    while (isspace((unsigned char)*rest))
        rest++;
    return rest;
}

// Unknown ids do nothing.
void run(int id, const char *arg) {
    switch (id) {
    case C_SAVETRACKINFO: save_track_info(); break;
    case C_RENDERSTATS:
        // The maxima restart from zero each time; no command here turns the overlay off.
        render_stats.on = 1;
        memset(render_stats.maximum, 0, sizeof render_stats.maximum);
        break;
    case C_TOGGLESPY:
        settings.spy = !settings.spy;
        toggle_reply("Spy mode", settings.spy);
        break;
    case C_BBOPT:
        if (int_parse(&settings.billboard_optimize_lookahead, arg))
            console_printf("Billboard optimization window is now %d",
                           settings.billboard_optimize_lookahead);
        break;
    case C_PIPE: pipe_command(arg); break;
    case C_NAMEDEMO: name_demo(arg); break;
    case C_CAMANGLE: camangle_command(arg); break;
    case C_FOV: fov_command(arg); break;
    case C_FPSHIST: fpshist_command(); break;
    case C_FORCERELOAD:
        race_request_reload();
        console_print("Track will be reloaded on next restart");
        break;
    case C_READSETUP: read_setup(arg); break;
    case C_WRITESETUP: write_setup(arg); break;
    case C_RANDDUMP: randdump_command(); break;
    case C_ADDKEY: addkey_command(); break;
    case C_DELETEKEY:
        // Deletes the keyframe nearest the current physics step.
        keycam_delete(physics_step_count());
        console_print("Keyframe deleted");
        break;
    case C_CLEARKEYS:
        keycam_clear();
        console_print("Keyframes cleared");
        break;
    case C_LISTKEYS: listkeys_command(); break;
    case C_TOGGLEKEYCAM:
        keycam.on = !keycam.on;
        toggle_reply("Keycam mode", keycam.on);
        break;
    case C_TOGGLEFPS:
        settings.draw_fps = !settings.draw_fps;
        toggle_reply("FPS display", settings.draw_fps);
        break;
    case C_TOGGLETIME:
        settings.draw_time = !settings.draw_time;
        toggle_reply("Time display", settings.draw_time);
        break;
    case C_TOGGLEPING:
        settings.draw_ping = !settings.draw_ping;
        toggle_reply("Ping display", settings.draw_ping);
        break;
    case C_SENDFILE: sendfile_command(arg); break;
    case C_MESSAGELINES: messagelines_command(arg); break;
    default: break;
    }
}

}  // namespace

// Copies the struct, so the caller's storage need not outlive the call; a null argument clears
// every hook.
void console_set_hooks(const ConsoleHooks *hooks) { g_hooks = hooks ? *hooks : ConsoleHooks{}; }

void console_line_reset() { g_last_chat = -1e9; }

// text must not be null; chat that finds no server still returns 1, because the line was consumed.
int console_line(const char *text) {
    // Commands bypass the chat rule and never touch g_last_chat.
    if (text[0] == '/' || text[0] == '\\') {
        for (const Command &c : COMMANDS) {
            if (const char *arg = command_match(c, text + 1)) {
                run(c.id, arg);
                return 1;
            }
        }
        // An unknown command prints nothing.
        return 0;
    }
    // A refused line keeps the previous time: after an accepted chat at 50.0 and a refusal at
    // 51.5, chat passes at 52.0.
    if (menu.clock - g_last_chat < CHAT_INTERVAL_SECONDS) {
        console_print("No one likes a spammer");
        return 0;
    }
    // Stored before the hook check, so chat with no server also starts the 2 s wait.
    g_last_chat = menu.clock;
    if (!g_hooks.chat) {
        console_print("Not connected to server");
        return 1;
    }
    char message[CHAT_SEND_BYTES + 1];
    // Longer text is cut to CHAT_SEND_BYTES.
    snprintf(message, sizeof message, "%s", text);
    g_hooks.chat(message);
    return 1;
}
