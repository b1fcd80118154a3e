// rutmoor-teach: teaches the computer riders a track headless. "--record" rides the course's
// authored centreline through the bike physics as a recorded rider, so the learner stores
// what it rode; "--learn N" runs N races of robots (testers among them) that add pass and
// failure counts to the table; "--race" rides one race and prints what the robots did.
// The lines files are read from and written to the home directory, as the game does.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ai/autopilot.h"
#include "bike/bike.h"
#include "core/race_reset.h"
#include "core/step.h"
#include "course.h"
#include "guide.h"
#include "track/track.h"
#include "teach.h"

namespace {

float g_rhythm_speed = 24, g_whoops_speed = 30;

// 1 within a jump or on the run-up to one.
int near_jump(const Course &course, float s) {
    for (float ahead = 0; ahead <= 80; ahead += 10) {
        CoursePoint p = course_at(course, s + ahead);
        if (p.feature < 0 || p.feature >= int(course.features.size()))
            continue;
        int kind = course.features[size_t(p.feature)].kind;
        if (kind == FEATURE_TABLETOP || kind == FEATURE_DOUBLE || kind == FEATURE_TRIPLE ||
            kind == FEATURE_STEP_UP)
            return 1;
    }
    return 0;
}

// Rhythm mounds and whoops are rolled over at a pace the bike stays on the ground for.
float bumps_speed(const Course &course, float s) {
    float limit = 1000;
    for (float ahead = -10; ahead <= 60; ahead += 10) {
        CoursePoint p = course_at(course, s + ahead);
        if (p.feature < 0 || p.feature >= int(course.features.size()))
            continue;
        int kind = course.features[size_t(p.feature)].kind;
        if (kind == FEATURE_RHYTHM)
            limit = std::fmin(limit, g_rhythm_speed);
        else if (kind == FEATURE_WHOOPS)
            limit = std::fmin(limit, g_whoops_speed);
    }
    return limit;
}

// The authored centreline as a guide from the start place at grid over laps laps, one
// point per 0.25 s at the intended speed times scale; the first stretch bends in from the
// start place, and points the bike flies over are marked airborne. With spread_s above 0
// the rider keeps its start place's side of the track until spread_s ft past the gate
// instead (guide_side).
std::vector<LinePoint> guide_laps(const Course &course, const Terrain *terrain, Vec3 grid,
                                  float scale, int laps, float spread_s) {
    std::vector<LinePoint> out;
    float s = course.gate_s;
    CoursePoint g = course_at(course, s);
    float side = (grid.x - g.x) * -g.dir_z + (grid.z - g.z) * g.dir_x;
    float ahead = (grid.x - g.x) * g.dir_x + (grid.z - g.z) * g.dir_z;
    s += ahead;
    float begin = s;
    float end = s + course.length * float(laps);
    const float merge = 100;   // at the least, where the course has no start funnel
    // Through the start funnel the guide keeps its share of the narrowing width, so that riders
    // from the outer places close in with the funnel's edge rather than cut across the field.
    float wide = g.width, lane = course_at(course, s + 400).width;
    int merged = 0;
    // A point mass on the course profile: it leaves the ground over crests it cannot follow.
    float fly_y = 0, fly_vy = 0;
    int flying = 0;
    float next_sample = s;
    float prev_y = course_at(course, s).y, prev_slope = 0;
    for (; s < end; s += 0.5f) {
        CoursePoint p = course_at(course, s);
        // Jumps are taken at the speed that clears them, whatever the pace elsewhere.
        float v = std::fmax(p.speed * (near_jump(course, s) ? 1.0f : scale), 15.0f);
        v = std::fmin(v, bumps_speed(course, s));
        float slope = (p.y - prev_y) / 0.5f;
        float dt = 0.5f / v;
        if (flying) {
            fly_vy -= GRAVITY_FT_S2 * dt;
            fly_y += fly_vy * dt;
            if (fly_y <= p.y)
                flying = 0;
        } else if (slope < prev_slope - 0.02f && prev_slope * v > 8.0f) {
            // Over the lip: keep the take-off climb while the ground falls away.
            float climb = prev_slope * v;
            float drop = slope * v;
            if ((climb - drop) / dt > GRAVITY_FT_S2 * 1.5f) {
                flying = 1;
                fly_y = p.y;
                fly_vy = climb;
            }
        }
        prev_y = p.y;
        prev_slope = slope;
        if (s >= next_sample) {
            float t = (s - begin) / merge;
            float funnel = wide - lane > 1 ? (p.width - lane) / (wide - lane) : 0;
            merged |= funnel <= 0;
            funnel = merged ? 0 : std::fmin(funnel, 1.0f);
            float bend = t < 1 ? 0.5f * (1 + std::cos(t * 3.14159265f)) : 0;
            float off = spread_s > 0 ? guide_side(course, side, s - course.gate_s, spread_s)
                                     : side * std::fmax(funnel, bend);
            LinePoint q;
            q.x = p.x - p.dir_z * off;
            q.z = p.z + p.dir_x * off;
            q.y = terrain_height(terrain, q.x, q.z) + 2.0f;
            q.speed = flying ? -v : v;
            q.lean = 0;
            out.push_back(q);
            next_sample += v * 0.25f;
        }
    }
    return out;
}

// How far past the start gate the first lap's rows-th line gate stands, ft: where the start
// rows end.
float start_rows_end(const Course &course, const Timing *timing, int rows) {
    int seen = 0;
    for (int k = 0; k < timing->first_lap_len; k++) {
        int e = timing->lap_order[k];
        if (e >= LINE_GATE_FLAG || ++seen < rows)
            continue;
        const Gate &g = timing->gates[e];
        float s = course.points[size_t(course_nearest(course, g.pos.x, g.pos.z))].s - course.gate_s;
        return s < 0 ? s + course.length : s;
    }
    return course.length;
}

// Lap-sequence entry k of the loaded track's timing (flag kept).
int lap_entry(const Timing *t, int k) {
    if (k < t->first_lap_len)
        return t->lap_order[k];
    return t->lap_order[t->first_lap_len + (k - t->first_lap_len) % t->normal_lap_len];
}

// Rows nothing was recorded for get the guide's stretch between their two line gates, so
// that every gate has a line to ride; riding then tells how good it is.
int seed_empty_rows(const Timing *timing, const std::vector<LinePoint> &guide) {
    SegmentTable *table = lines_table();
    // Which guide point first crosses each lap entry, as gate progress would see it.
    std::vector<int> line_gate_point;   // by line-gate index
    int entry = 0;
    for (size_t i = 0; i < guide.size(); i++) {
        const LinePoint &a = guide[i];
        const LinePoint &b = guide[i + 1 < guide.size() ? i + 1 : i];
        for (int step = 0; step < 8; step++) {
            float t = float(step) / 8;
            float x = a.x + (b.x - a.x) * t, z = a.z + (b.z - a.z) * t;
            int e = lap_entry(timing, entry);
            const Gate &g = timing->gates[e % LINE_GATE_FLAG];
            float dx = x - g.pos.x, dz = z - g.pos.z;
            if (dx * dx + dz * dz <= g.radius * g.radius && dx * g.dir.x + dz * g.dir.z >= 0) {
                if (e < LINE_GATE_FLAG)
                    line_gate_point.push_back(int(i));
                entry++;
                break;
            }
        }
    }
    int seeded = 0;
    int normal = table->rows - table->first_rows;
    for (int r = 0; r < table->rows; r++) {
        if (line_row_used(r))
            continue;
        int g = r < table->first_rows ? r : r + normal;
        if (g + 1 >= int(line_gate_point.size()))
            continue;
        int from = g > 0 ? line_gate_point[size_t(g - 1)] : 0;
        int to = line_gate_point[size_t(g)];
        int next = line_gate_point[size_t(g + 1)];
        if (to - from < 3)
            continue;
        int own = (to - from) * LINE_SAMPLE_STEPS;
        int through = (next - from) * LINE_SAMPLE_STEPS;
        seeded += lines_store(r, &guide[size_t(from)], to - from, own, through) >= 0;
    }
    return seeded;
}

int usage() {
    fprintf(stderr,
            "usage: rutmoor-teach --track NAME [--record] [--learn N] [--race] [--skill 0..2]\n"
            "                     [--laps N] [--robots N] [--seed N] [--testers N]\n"
            "                     [--scales A,B,..] [--places FIRST,END,STEP] [--bumps R,W]\n"
            "                     [--start-lines ROWS] [--start-spread]\n"
            "                     [--trace STEPS] [--verbose]\n"
            "--record rides the authored course from every STEPth start place at each pace scale\n"
            "(jumps at full pace, rhythm and whoops at most R and W ft/s), fills rows nothing was\n"
            "recorded for from the centreline and writes the skill's lines file (with\n"
            "--start-lines, the other start places ride the first ROWS rows at the last scale;\n"
            "with --start-spread every start place keeps its side of the track through them);\n"
            "--learn runs N\n"
            "learning races; --race one race. Files go to the home directory ($XDG_DATA_HOME).\n"
            "       rutmoor-teach --game-race [MAX_SECONDS [SLOT STEPS]] [--events] [--seed N]:\n"
            "the game's New Race of the home directory's configuration, with each robot's\n"
            "crashes (those after it was in apart), pushed time and spells of pushed riding\n"
            "over 5 s; SLOT's state is printed\n"
            "every STEPS steps. --events prints each crash and each spell of careful riding with\n"
            "its cause (rider, object, crash, off-line, line) and each robot's seconds lost per\n"
            "cause. --seed N resets after N steps of an earlier race (another field and start).\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc >= 2 && !strcmp(argv[1], "--game-race")) {
        int events = 0, seed = 0, n = 0;
        const char *number[3] = {};
        for (int i = 2; i < argc; i++) {
            if (!strcmp(argv[i], "--events"))
                events = 1;
            else if (!strcmp(argv[i], "--seed") && i + 1 < argc)
                seed = atoi(argv[++i]);
            else if (n < 3)
                number[n++] = argv[i];
            else
                return usage();
        }
        return teach_game_race(argv[0], n >= 1 ? float(atof(number[0])) : 1200.0f,
                         n >= 2 ? atoi(number[1]) : 0, n >= 3 ? atoi(number[2]) : 0, events,
                         seed);
    }
    Options opt;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        const char *v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!strcmp(a, "--track") && v) opt.track = argv[++i];
        else if (!strcmp(a, "--record")) opt.record = 1;
        else if (!strcmp(a, "--learn") && v) opt.learn = atoi(argv[++i]);
        else if (!strcmp(a, "--race")) opt.race = 1;
        else if (!strcmp(a, "--skill") && v) opt.skill = atoi(argv[++i]);
        else if (!strcmp(a, "--laps") && v) opt.laps = atoi(argv[++i]);
        else if (!strcmp(a, "--robots") && v) opt.robots = atoi(argv[++i]);
        else if (!strcmp(a, "--seed") && v) opt.seed = unsigned(atoi(argv[++i]));
        else if (!strcmp(a, "--testers") && v) opt.testers = atoi(argv[++i]);
        else if (!strcmp(a, "--verbose")) lines_set_verbose(1);
        else if (!strcmp(a, "--scales") && v) {
            opt.scales.clear();
            for (char *t = strtok(argv[++i], ","); t; t = strtok(nullptr, ","))
                opt.scales.push_back(float(atof(t)));
        }
        else if (!strcmp(a, "--places") && v)
            sscanf(argv[++i], "%d,%d,%d", &opt.place_first, &opt.place_last, &opt.place_step);
        else if (!strcmp(a, "--start-lines") && v) opt.start_lines = atoi(argv[++i]);
        else if (!strcmp(a, "--start-spread")) opt.start_spread = 1;
        else if (!strcmp(a, "--bumps") && v)
            sscanf(argv[++i], "%f,%f", &g_rhythm_speed, &g_whoops_speed);
        else if (!strcmp(a, "--trace-slot") && v) opt.trace_slot = atoi(argv[++i]);
        else if (!strcmp(a, "--trace") && v) opt.trace = atoi(argv[++i]);
        else return usage();
    }
    if (!opt.track || opt.skill < 0 || opt.skill > 2 || opt.robots < 1 || opt.robots > 40)
        return usage();
    if (!physics_init())
        return 1;
    if (!track_load(opt.track)) {
        fprintf(stderr, "rutmoor-teach: can't load track '%s'\n", opt.track);
        return 1;
    }
    Track *track = track_get();
    physics_set_terrain(&track->terrain);
    // The game's race hooks: the auto pilot in the step driver, where a fallen robot walks its
    // bike round to, the track's statues as obstacles.
    race_modes_init();
    step_objects_build();
    lines_init(&track->timing, opt.track);
    lines_attach_progress();
    if (!lines_table()) {
        fprintf(stderr, "rutmoor-teach: track '%s' has no line gates\n", opt.track);
        return 1;
    }
    const char *file = lines_file_name(opt.skill);
    lines_set_learning(1);

    if (opt.record) {
        Course course;
        int found = -1;
        for (int c = 0; c < course_count() && found < 0; c++) {
            course_build(c, &course);
            if (!strcmp(course.name, opt.track))
                found = c;
        }
        if (found < 0) {
            fprintf(stderr, "rutmoor-teach: no authored course '%s'\n", opt.track);
            return 1;
        }
        // Recording starts from an empty table, whatever an earlier archive ships.
        lines_clear();
        int places = track->timing.start_count > 0 ? track->timing.start_count : 1;
        float spread = opt.start_spread && opt.start_lines > 0
            ? start_rows_end(course, &track->timing, opt.start_lines) : 0;
        for (size_t k = 0; k < opt.scales.size(); k++) {
            for (int at = opt.place_first; at < places && at < opt.place_last; at += opt.place_step) {
                const Timing *timing = &track->timing;
                Vec3 grid = timing->start_count > 0 ? timing->start_pos[at] : vec3(0, 0, 0);
                std::vector<LinePoint> lap =
                    guide_laps(course, &track->terrain, grid, opt.scales[k], opt.laps + 1, spread);
                RaceSetup setup = {};
                setup.riders = 1;
                setup.personality[0] = 1;
                setup.robot[0] = 20 + at % 20;
                setup.guide = &lap;
                setup.first_place = at;
                std::vector<RiderStats> stats;
                teach_race_ride(opt, setup, &stats, opt.seed + unsigned(k * 100 + at));
                char what[48];
                snprintf(what, sizeof what, "record x%.2f place %d", opt.scales[k], at);
                teach_print_stats(what, stats, setup);
            }
        }
        // The start: from every other start place the first rows are ridden at the skill's
        // full pace, so that each place has lines of its own into the first turn rather
        // than those of a place beside it, which two riders then share.
        for (int at = 0; opt.start_lines > 0 && at < places; at++) {
            if (at >= opt.place_first && at < opt.place_last && (at - opt.place_first) % opt.place_step == 0)
                continue;
            const Timing *timing = &track->timing;
            Vec3 grid = timing->start_count > 0 ? timing->start_pos[at] : vec3(0, 0, 0);
            std::vector<LinePoint> lap =
                guide_laps(course, &track->terrain, grid, opt.scales.back(), 1, spread);
            RaceSetup setup = {};
            setup.riders = 1;
            setup.personality[0] = 1;
            setup.robot[0] = 20 + at % 20;
            setup.guide = &lap;
            setup.first_place = at;
            setup.stop_gates = opt.start_lines;
            std::vector<RiderStats> stats;
            teach_race_ride(opt, setup, &stats, opt.seed + unsigned(1000 + at));
            char what[48];
            snprintf(what, sizeof what, "start x%.2f place %d", opt.scales.back(), at);
            teach_print_stats(what, stats, setup);
        }
        int middle = places / 2;
        Vec3 grid = track->timing.start_count > 0 ? track->timing.start_pos[middle] : vec3(0, 0, 0);
        std::vector<LinePoint> lap = guide_laps(course, &track->terrain, grid, opt.scales[0], 3, spread);
        printf("seeded %d rows from the centreline\n", seed_empty_rows(&track->timing, lap));
        // A gate with no line at all would hold every robot there for good.
        int empty = 0;
        for (int r = 0; r < lines_table()->rows; r++) {
            if (!line_row_used(r)) {
                fprintf(stderr, "rutmoor-teach: no line for row %d of '%s'\n", r, opt.track);
                empty++;
            }
        }
        if (empty)
            return 1;
        lines_thin();
        lines_analyze();
        lines_save(file);
    }

    static const int mix[] = {2, 1, 3, 2, 1, 3, 2, 3, 1, 2};
    for (int n = 0; n < opt.learn + opt.race; n++) {
        int learning = n < opt.learn;
        lines_clear();
        lines_load(file);
        lines_thin();
        lines_analyze();
        RaceSetup setup = {};
        setup.riders = opt.robots;
        for (int i = 0; i < opt.robots; i++) {
            setup.personality[i] = learning && i < opt.testers ? 4 : mix[i % 10];
            setup.robot[i] = int((opt.seed * 7 + unsigned(n) * 13 + unsigned(i) * 3) % ROBOT_COUNT);
        }
        std::vector<RiderStats> stats;
        teach_race_ride(opt, setup, &stats, opt.seed + 100 + unsigned(n));
        teach_print_stats(learning ? "learn" : "race", stats, setup);
        if (learning)
            lines_save(file);
    }
    lines_free();
    track_unload();
    physics_shutdown();
    return 0;
}
