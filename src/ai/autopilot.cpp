// The auto pilot: personalities and the robot roster, the per-slot state, the private line
// with its segment choice and splice, and the step that advances the target and hands the
// controls to the start procedure or the riding (autopilot_control.cpp, autopilot_ride.cpp).
#include "ai/autopilot.h"

#include <cmath>
#include <cstring>

#include "ai/autopilot_local.h"
#include "ai/lines.h"
#include "bike/bike.h"
#include "common/mt19937.h"
#include "platform/log.h"
#include "race/timing.h"
#include "track/track.h"

static const Personality personalities[PERSONALITY_COUNT] = {
    {"empty", 0, 0, 0.0f, 0.0f, 0.0f},
    {"dorvo", 0, 0, 1.0f, 0.2f, 0.4f},
    {"kallin", 2, 1, 10.0f, 0.2f, 0.4f},
    {"suvet", 1, 0, 10.0f, 0.0f, 0.1f},
    {"tester", 3, 3, 1.0f, 0.2f, 0.4f},
};

static const Robot robots[ROBOT_COUNT] = {
    {"20", "kallin", "kx125", "@rider_body-alt1.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"21", "kallin", "kx125", "@rider_body-alt2.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"22", "kallin", "kx125", "@rider_body-alt3.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"23", "kallin", "kx125", "@rider_body-alt1.png", nullptr, "@kx125-alt1.png", "@wheels-alt1.png"},
    {"24", "kallin", "kx125", "@rider_body-alt1.png", nullptr, nullptr, nullptr},
    {"25", "kallin", "yz125", "@rider_body-alt2.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"26", "kallin", "yz125", "@rider_body-alt3.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"27", "kallin", "yz125", "@rider_body-alt1.png", "@rider_head-alt2.png", "@yz125-alt1.png", "@wheels-alt1.png"},
    {"28", "kallin", "yz125", "@rider_body-alt1.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"29", "kallin", "yz125", "@rider_body-alt2.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"30", "kallin", "cr125", "@rider_body-alt3.png", nullptr, nullptr, nullptr},
    {"31", "kallin", "cr125", "@rider_body-alt1.png", "@rider_head-alt1.png", "@cr125-alt1.png", "@wheels-alt1.png"},
    {"32", "kallin", "cr125", "@rider_body-alt1.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"33", "kallin", "cr125", "@rider_body-alt2.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"34", "kallin", "cr125", "@rider_body-alt3.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"35", "kallin", "rm125", "@rider_body-alt1.png", nullptr, "@rm125-alt1.png", "@wheels-alt1.png"},
    {"36", "kallin", "rm125", "@rider_body-alt1.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"37", "kallin", "rm125", "@rider_body-alt2.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"38", "kallin", "rm125", "@rider_body-alt3.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"39", "kallin", "rm125", nullptr, "@rider_head-alt1.png", nullptr, nullptr},
    {"40", "dorvo", "crf250", "@rider_body-alt1.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"41", "dorvo", "crf250", "@rider_body-alt2.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"42", "dorvo", "crf250", "@rider_body-alt3.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"43", "dorvo", "crf250", nullptr, nullptr, nullptr, nullptr},
    {"44", "dorvo", "crf250", "@rider_body-alt1.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"45", "dorvo", "kx250f", "@rider_body-alt2.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"46", "dorvo", "kx250f", "@rider_body-alt3.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"47", "dorvo", "kx250f", nullptr, "@rider_head-alt1.png", nullptr, nullptr},
    {"48", "dorvo", "kx250f", "@rider_body-alt1.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"49", "dorvo", "kx250f", "@rider_body-alt2.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"50", "dorvo", "rmz250", "@rider_body-alt3.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"51", "dorvo", "rmz250", nullptr, nullptr, nullptr, nullptr},
    {"52", "dorvo", "rmz250", "@rider_body-alt1.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"53", "dorvo", "rmz250", "@rider_body-alt2.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"54", "dorvo", "yz250f", "@rider_body-alt3.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"55", "dorvo", "yz250f", nullptr, "@rider_head-alt1.png", nullptr, nullptr},
    {"56", "dorvo", "yz250f", "@rider_body-alt1.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"57", "dorvo", "yz250f", "@rider_body-alt2.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"58", "dorvo", "yz250f", "@rider_body-alt3.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"59", "dorvo", "yz250f_se(2006)", nullptr, nullptr, nullptr, nullptr},
    {"60", "kallin", "crf250", "@rider_body-alt1.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"61", "kallin", "crf250", "@rider_body-alt2.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"62", "kallin", "crf250", "@rider_body-alt3.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"63", "kallin", "crf250", nullptr, "@rider_head-alt1.png", nullptr, nullptr},
    {"64", "kallin", "crf250", "@rider_body-alt1.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"65", "kallin", "kx250f", "@rider_body-alt2.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"66", "kallin", "kx250f", "@rider_body-alt3.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"67", "kallin", "kx250f", nullptr, nullptr, nullptr, nullptr},
    {"68", "kallin", "kx250f", "@rider_body-alt1.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"69", "kallin", "kx250f", "@rider_body-alt2.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"70", "kallin", "rmz250", "@rider_body-alt3.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"71", "kallin", "rmz250", nullptr, "@rider_head-alt1.png", nullptr, nullptr},
    {"72", "kallin", "rmz250", "@rider_body-alt1.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"73", "kallin", "rmz250", "@rider_body-alt2.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"74", "kallin", "rmz250", "@rider_body-alt3.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"75", "kallin", "yz250f", nullptr, nullptr, nullptr, nullptr},
    {"76", "kallin", "yz250f", "@rider_body-alt1.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"77", "kallin", "yz250f", "@rider_body-alt2.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"78", "kallin", "yz250f", "@rider_body-alt3.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"79", "kallin", "yz250f_se(2006)", nullptr, nullptr, nullptr, nullptr},
    {"80", "suvet", "crf250", "@rider_body-alt1.png", "@rider_head-alt1.png", "@crf250-alt1.png", "@wheels-alt1.png"},
    {"81", "suvet", "crf250", "@rider_body-alt2.png", "@rider_head-alt2.png", "@crf250-alt2.png", "@wheels-alt2.png"},
    {"82", "suvet", "crf250", "@rider_body-alt1.png", "@rider_head-alt1.png", "@crf250-alt1.png", "@wheels-alt1.png"},
    {"83", "suvet", "crf250", "@rider_body-alt2.png", "@rider_head-alt2.png", "@crf250-alt2.png", "@wheels-alt2.png"},
    {"84", "suvet", "crf250", "@rider_body-alt1.png", "@rider_head-alt1.png", "@crf250-alt1.png", "@wheels-alt1.png"},
    {"85", "suvet", "kx250f", "@rider_body-alt2.png", "@rider_head-alt2.png", "@kx250f-alt2.png", "@wheels-alt2.png"},
    {"86", "suvet", "kx250f", "@rider_body-alt1.png", "@rider_head-alt1.png", "@kx250f-alt1.png", "@wheels-alt1.png"},
    {"87", "suvet", "kx250f", "@rider_body-alt2.png", "@rider_head-alt2.png", "@kx250f-alt2.png", "@wheels-alt2.png"},
    {"88", "suvet", "kx250f", "@rider_body-alt1.png", "@rider_head-alt1.png", "@kx250f-alt1.png", "@wheels-alt1.png"},
    {"89", "suvet", "kx250f", "@rider_body-alt2.png", "@rider_head-alt2.png", "@kx250f-alt2.png", "@wheels-alt2.png"},
    {"90", "suvet", "yz250f", "@rider_body-alt1.png", "@rider_head-alt1.png", "@yz250f-alt1.png", "@wheels-alt1.png"},
    {"91", "suvet", "yz250f", "@rider_body-alt2.png", "@rider_head-alt2.png", "@yz250f-alt2.png", "@wheels-alt2.png"},
    {"92", "suvet", "yz250f", "@rider_body-alt1.png", "@rider_head-alt1.png", "@yz250f-alt1.png", "@wheels-alt1.png"},
    {"93", "suvet", "yz250f", "@rider_body-alt2.png", "@rider_head-alt2.png", "@yz250f-alt2.png", "@wheels-alt2.png"},
    {"94", "suvet", "yz250f", "@rider_body-alt1.png", "@rider_head-alt1.png", "@yz250f-alt1.png", "@wheels-alt1.png"},
    {"95", "suvet", "rmz250", "@rider_body-alt2.png", "@rider_head-alt2.png", "@rmz250-alt2.png", "@wheels-alt2.png"},
    {"96", "suvet", "rmz250", "@rider_body-alt1.png", "@rider_head-alt1.png", "@rmz250-alt1.png", "@wheels-alt1.png"},
    {"97", "suvet", "rmz250", "@rider_body-alt2.png", "@rider_head-alt2.png", "@rmz250-alt2.png", "@wheels-alt2.png"},
    {"98", "suvet", "rmz250", "@rider_body-alt1.png", "@rider_head-alt1.png", "@rmz250-alt1.png", "@wheels-alt1.png"},
    {"99", "suvet", "rmz250", "@rider_body-alt2.png", "@rider_head-alt2.png", "@rmz250-alt2.png", "@wheels-alt2.png"},
};

struct AutopilotState {
    Pilot pilots[RIDER_SLOTS];
    int ready;
    int practice;
};

static AutopilotState ap;


const Personality *personality_get(int index) {
    return index >= 0 && index < PERSONALITY_COUNT ? &personalities[index] : nullptr;
}

int personality_find(const char *name) {
    for (int i = 1; i < PERSONALITY_COUNT; i++)
        if (name && strcmp(name, personalities[i].name) == 0)
            return i;
    log("auto pilot personality '%s' not found\n", name ? name : "");
    return 1;
}

void autopilot_set_practice(int on) { ap.practice = on != 0; }
int autopilot_practice() { return ap.practice; }

const Robot *robot_at(int index) {
    return index >= 0 && index < ROBOT_COUNT ? &robots[index] : nullptr;
}

Pilot *autopilot_pilot(int slot) {
    if (slot < 0 || slot >= RIDER_SLOTS)
        return nullptr;
    if (!ap.ready) {
        for (Pilot &p : ap.pilots)
            array_init(&p.line, sizeof(LinePoint));
        ap.ready = 1;
    }
    return &ap.pilots[slot];
}

void autopilot_reset(int slot, int personality) {
    Pilot *p = autopilot_pilot(slot);
    if (!p)
        return;
    p->line.count = 0;
    p->target = 0;
    p->next_gate = 0;
    p->progress_step = 0;
    p->recover = 0;
    p->careful_step = 0;
    p->watch_entry = 0;
    p->watch_past = -1;
    p->fetch_entry = -1;
    p->fetch_step = 0;
    p->personality = personality;
    p->start_timer = 0;
    p->throttle_memory = 0;
    p->speed_limit_step = 0;
    p->pushed_seconds = 0;
    p->pushed_run = p->pushed_longest = 0;
    p->guide = nullptr;
    p->guide_count = 0;
    line_rider_reset(slot, personality);
}

void autopilot_set_guide(int slot, const LinePoint *points, int count) {
    Pilot *p = autopilot_pilot(slot);
    if (!p)
        return;
    p->guide = count > 2 ? points : nullptr;
    p->guide_count = count > 2 ? count : 0;
    line_rider_reset(slot, 0);
}

const Array *autopilot_line(int slot) {
    Pilot *p = autopilot_pilot(slot);
    return p ? &p->line : nullptr;
}

int autopilot_pushed(int slot) {
    Pilot *p = autopilot_pilot(slot);
    return p && p->pushed_run > 0;
}
float autopilot_line_position(int slot, const Bike *bike) {
    Pilot *p = autopilot_pilot(slot);
    if (!p || !bike || p->line.count == 0)
        return p ? float(p->target) : 0;
    const Array *line = &p->line;
    Vec3 pos = bike_position(bike), fwd = chassis_forward(bike);
    int top = p->target - 1 < line->count - 1 ? p->target - 1 : line->count - 1;
    if (top < 0)
        return float(p->target);
    int k = top;
    float s_k = 0;
    for (; k >= 0; k--) {
        s_k = vec_dot(point_pos(line_at(line, k)) - pos, fwd);
        if (s_k < 0)
            break;
    }
    // Every point up to the target ahead of the bike: it faces back along its line, and the
    // first point would send normal riding back to the line's start at its speed (a rider
    // facing across its line after a crash rode off at 38 ft/s, the speed of the straight
    // before). The target is where it stands on its line.
    if (k < 0)
        return float(p->target);
    float s_next = vec_dot(point_pos(line_at(line, k + 1)) - pos, fwd);
    if (s_next > 0)
        return float(k + 1) + clampf(-s_k / (s_next - s_k), 0, 1);
    return float(k + 1);
}

void autopilot_finish(Bike *bike) {
    Pilot *p = bike ? autopilot_pilot(bike->slot) : nullptr;
    if (!p || p->personality == 0 || p->line.count == 0)
        return;
    int n = p->line.count;
    int u0 = int(autopilot_line_position(bike->slot, bike));
    if (u0 < 0)
        u0 = 0;
    for (int j = u0; j < n; j++) {
        LinePoint *q = array_get<LinePoint>(&p->line, j);
        q->speed *= float(n - j) / float(n - u0) * 0.75f + 0.25f;
    }
}

// ---- Segment choice and splice ----

// Skill of the rider now: its personality's choice when close, or when leading by more
// than the personality's threshold.
static int rider_skill(const Pilot *p, const Bike *bike) {
    const Personality *pers = personality_get(p->personality);
    if (!pers)
        return 0;
    int gap = 0;
    if (race.standings_count >= 2 && race.standings[0].slot == bike->slot) {
        const Bike *second = race.bike[race.standings[1].slot];
        int entry = second ? rider_progress(second) - 1 : -1;
        if (entry >= 0) {
            int mine = rider_crossing(bike, entry), theirs = rider_crossing(second, entry);
            if (mine > 0 && theirs > 0 && theirs > mine)
                gap = theirs - mine;
        }
    }
    return gap * STEP_F <= pers->lead_seconds ? pers->skill_close : pers->skill_leading;
}

// How well slot s continues the line: 0 .. 1 (or 10 near the start of an empty line).
static float segment_match(const Pilot *p, const Bike *bike, const LineSegment *s) {
    const Array *line = &p->line;
    if (line->count < 3) {
        if (s->count <= 0)
            return 0;
        // Full weight only at the rider's own start place, falling off to none at 100 ft.
        // (Full weight within 4 ft let the lines of a start place beside a rider's own, 3 ft
        // off on the grid, tie with its own; the lower slot won, and two neighbours set off
        // on one line into each other.)
        float d = vec_length(point_pos(&s->points[0]) - bike_position(bike));
        float m = clampf((100 - d) * 0.01f, 0, 1);
        return 10 * m * m * m;
    }
    if (s->count < 2)
        return 0;
    const LinePoint *last = line_at(line, line->count - 1);
    float cx, cz;
    line_circle_centre(line_at(line, line->count - 3), line_at(line, line->count - 2), last, &cx,
                       &cz);
    auto flat = [&](const LinePoint &q) { return std::hypot(q.x - cx, q.z - cz); };
    float r = flat(*last), r0 = flat(s->points[0]), r1 = flat(s->points[1]);
    float a = clampf((std::fabs(last->speed) - std::fabs(s->points[0].speed) - 15) * -0.2f, 0, 1);
    float b = clampf((std::fabs(r - r0) - 5) * (-2.0f / 7), 0, 1);
    float e = clampf((std::fabs(r1 - r0) - 3) * -0.5f, 0, 1);
    float be = b * e;
    return a * be * be * be;
}

static void splice(Pilot *p, const Bike *bike, const LineSegment *s, int gate) {
    Array *line = &p->line;
    if (p->target > 30) {
        int cut = p->target - 30;
        if (cut >= line->count) {
            line->count = 0;
        } else {
            memmove(line->data, array_at(line, cut), size_t(line->count - cut) * sizeof(LinePoint));
            line->count -= cut;
        }
        p->target = 30;
    }
    // The first segment of a race was recorded from a standing start, very likely at
    // another start place: it is joined where it is under way, 10 ft along, by the curve
    // from wherever this rider stands. Joined at its standing start, the curve would bend
    // back to a point beside the rider, a target the rider can never pass.
    int from = 0;
    if (gate == 0 && line->count == 0) {
        Vec3 first = point_pos(&s->points[0]);
        while (from < s->count && vec_length(point_pos(&s->points[from]) - first) <= 10)
            from++;
        if (from >= s->count)
            from = 0;
    }
    if (line->count == 0)
        for (int i = 0; i < 5; i++)
            array_push(line, &s->points[from]);
    int w = line->count;
    int x = w - 5 > p->target ? w - 5 : p->target;
    for (int i = from; i < s->count; i++)
        array_push(line, &s->points[i]);
    LinePoint *pts = static_cast<LinePoint *>(line->data);
    if (x < w && pts[x].speed >= 0 && pts[w].speed >= 0) {
        float span = float(w - x);
        Vec3 p0, t0;
        if (x == 0) {
            p0 = bike_position(bike);
            t0 = chassis_forward(bike) * (7.5f * float(w));
        } else {
            p0 = point_pos(&pts[x]);
            t0 = (point_pos(&pts[x]) - point_pos(&pts[x - 1])) * span;
        }
        Vec3 p1 = point_pos(&pts[w]);
        Vec3 t1 = (point_pos(&pts[w + 1 < line->count ? w + 1 : w]) - p1) * span;
        Vec3 c2 = (p1 - p0) * 3 - t0 * 2 - t1;
        Vec3 c3 = (p0 - p1) * 2 + t0 + t1;
        float sx = pts[x].speed, sw = pts[w].speed, lx = pts[x].lean, lw = pts[w].lean;
        for (int k = x + 1; k < w; k++) {
            float t = float(k - x) / span;
            Vec3 q = p0 + t0 * t + c2 * (t * t) + c3 * (t * t * t);
            pts[k].x = q.x;
            pts[k].y = q.y;
            pts[k].z = q.z;
            float blend = sx + (sw - sx) * t;
            pts[k].speed = pts[k].speed < blend ? pts[k].speed : blend;
            pts[k].lean = lx + (lw - lx) * t;
        }
    }
    if (gate == 0) {
        int k = w;
        if (from == 0) {
            Vec3 first = point_pos(&pts[0]);
            for (k = 1; k < line->count && vec_length(point_pos(&pts[k]) - first) <= 10; k++) {}
        }
        p->target = k;
        p->progress_step = 30 * STEPS_PER_SECOND;
    }
}

static void choose_segment(Pilot *p, Bike *bike, int now) {
    SegmentTable *table = lines_table();
    if (!table || bike->finished || p->target < p->line.count - LINE_AHEAD_MIN)
        return;
    int g = p->next_gate;
    int row = line_row(g);
    if (!line_row_used(row))
        return;
    int skill = ap.practice ? SKILL_EXPLORE : rider_skill(p, bike);
    const ChainCosts *d = line_chain_costs(g, 8, skill);
    float score[SEGMENT_SLOTS];
    int64_t lowest[SEGMENT_SLOTS];
    int64_t best = INT64_MAX;
    for (int i = 0; i < SEGMENT_SLOTS; i++) {
        lowest[i] = CHAIN_NO_COST;
        for (int j = 0; j < SEGMENT_SLOTS; j++)
            lowest[i] = d->cost[i][j] < lowest[i] ? d->cost[i][j] : lowest[i];
        best = lowest[i] < best ? lowest[i] : best;
    }
    float bonus = clampf((float(now) * STEP_F - 40) * 0.05f, 0, 1);
    const BestLine *line_best = skill < LINE_SKILLS ? lines_best(skill) : nullptr;
    for (int i = 0; i < SEGMENT_SLOTS; i++) {
        score[i] = lowest[i] <= 0 ? 1.0f : float(double(best) / double(lowest[i]));
        const LineSegment *s = line_segment(row, i);
        if (line_best && s->count > 0 && s->id == line_best->ids[row])
            score[i] += (1 - score[i]) * bonus;
        if (g == 0)
            score[i] = score[i] * 0.2f + 0.8f;
    }
    int pick = -1;
    float total_best = 0, pick_score = 0, pick_match = 0;
    for (int i = 0; i < SEGMENT_SLOTS; i++) {
        const LineSegment *s = line_segment(row, i);
        // Only a slot holding a line can be ridden.
        if (s->count <= 0)
            continue;
        float fresh = clampf(float(now - s->last_picked) * STEP_F / 3, 0, 1);
        float match = segment_match(p, bike, s);
        float total = score[i] * fresh + match;
        if (pick < 0 || total > total_best) {
            pick = i;
            total_best = total;
            pick_score = score[i];
            pick_match = match;
        }
    }
    if (pick < 0)
        return;
    LineSegment *chosen = line_segment(row, pick);
    if (lines_verbose())
        log("auto pilot: picking %d score = %f match = %f last_picked = %f\n", pick, pick_score,
            pick_match, float(now - chosen->last_picked) * STEP_F);
    const LinePoint &end = chosen->points[chosen->count - 1];
    for (int i = 0; i < SEGMENT_SLOTS; i++) {
        LineSegment *s = line_segment(row, i);
        if (s->count <= 0)
            continue;
        const LinePoint &e = s->points[s->count - 1];
        float dx = e.x - end.x, dy = e.y - end.y, dz = e.z - end.z;
        if (dx * dx + dy * dy + dz * dz < 9)
            s->last_picked = now;
    }
    chosen->last_picked = now;
    line_rider(bike->slot)->picked[g & 3] = chosen->id;
    p->next_gate = g + 1;
    splice(p, bike, chosen, g);
}

// Entry up to which gate progress can still count the bike: its next entry and the two after
// it, but never past the last entry of a lap.
static int last_countable_entry(const Bike *bike) {
    int r = bike->next_lap_entry, reach = r;
    while (reach < r + 2 && !lap_entry_ends_lap(reach))
        reach++;
    return reach;
}

// A bike that passes beside a checkpoint it can still count, outside its radius, turns back
// for it: the line point nearest it is moved into it and held as the target, ridden to
// carefully (and walked to by the hand after 19 s), until the bike counts it or 30 s
// have passed. Passed beside the last entry it can count, it would count no gate again until
// it came round to the missed ones a lap later (a robot pushed off its line into a jump,
// flying past three checkpoints, lost three minutes), and a line that misses them strands it
// for good. The next entry is fetched too, not left for the two after it: a bike that
// crashed beside it got up with its target already past it (a target counts as reached
// 60 ft off), rode for that target round the outside of the hairpin, missed the next two
// checkpoints as well on its way back to the line and rode a second lap for them.
static void fetch_missed_checkpoint(Pilot *p, Bike *bike, int now) {
    if (bike->finished || p->line.count == 0 || p->guide)
        return;
    int first = bike->next_lap_entry, reach = last_countable_entry(bike);
    // Which of the watched entries had the front wheel past their checkpoint's plane last
    // step (bit k for entry first + k); unknown (-1) once the next entry changes.
    if (p->watch_entry != first) {
        p->watch_entry = first;
        p->watch_past = -1;
    }
    const dReal *w = dBodyGetPosition(bike->body[BODY_FRONT_WHEEL]);
    int was = p->watch_past, fetch = -1;
    p->watch_past = 0;
    const Gate *gate = nullptr;
    float aside = 0;
    for (int entry = first; entry <= reach; entry++) {
        int checkpoint = lap_entry_gate(entry, nullptr);
        if (checkpoint < 0)
            continue;
        const Gate *g = &track_get()->timing.gates[checkpoint];
        float n = std::hypot(g->dir.x, g->dir.z);
        if (n < 1e-6f)
            continue;
        float dx = float(w[0]) - g->pos.x, dz = float(w[2]) - g->pos.z;
        float along = (dx * g->dir.x + dz * g->dir.z) / n;
        float off = std::fabs(dx * g->dir.z - dz * g->dir.x) / n;
        int bit = 1 << (entry - first);
        if (along < 0)
            continue;
        p->watch_past |= bit;
        int crossing = was >= 0 && !(was & bit);
        if (crossing && fetch < 0 && along <= 20 && off > g->radius && off <= g->radius + 40) {
            fetch = entry;
            gate = g;
            aside = off;
        }
    }
    if (fetch < 0 || p->fetch_entry >= 0)
        return;
    int nearest = 0;
    float best = 1e30f;
    for (int i = 0; i < p->line.count; i++) {
        const LinePoint *q = line_at(&p->line, i);
        float d = std::hypot(q->x - gate->pos.x, q->z - gate->pos.z);
        if (d < best) {
            best = d;
            nearest = i;
        }
    }
    // The target is the point nearest the front wheel that counts with room to spare: 3 ft
    // and more past the plane (a wheel walked onto the plane itself stood there) and 4 ft
    // inside the radius. The bike counts the checkpoint wherever its wheel is inside the
    // radius past the plane, so one a few feet beside it needs only to edge in; sent round
    // to a point past the centre it turned on the spot on the hairpin's bank for a minute.
    float n = std::hypot(gate->dir.x, gate->dir.z);
    float ux = gate->dir.x / n, uz = gate->dir.z / n;
    float dx = float(w[0]) - gate->pos.x, dz = float(w[2]) - gate->pos.z;
    float a = dx * ux + dz * uz, b = dx * uz - dz * ux;   // along and to the side
    a = a > 3 ? a : 3;
    float room = gate->radius > 8 ? gate->radius - 4 : gate->radius * 0.5f;
    float len = std::hypot(a, b);
    if (len > room) {
        a *= room / len;
        b *= room / len;
    }
    LinePoint *q = array_get<LinePoint>(&p->line, nearest);
    q->x = gate->pos.x + a * ux + b * uz;
    q->z = gate->pos.z + a * uz - b * ux;
    if (lines_verbose())
        log("auto pilot: slot %d turns back for entry %d, %.0f ft aside\n", bike->slot, fetch,
            aside);
    p->target = nearest;
    p->fetch_entry = bike->next_lap_entry;
    p->fetch_step = now;
    p->recover = 3;
    p->careful_step = p->progress_step = now;
}

static void auto_pilot_ride(Pilot *p, Bike *bike, int now);

void auto_pilot_step(Bike *bike) {
    Pilot *p = bike ? autopilot_pilot(bike->slot) : nullptr;
    if (!p || p->personality == 0)
        return;
    int now = physics_step_count();
    float pushed_before = p->pushed_seconds;
    auto_pilot_ride(p, bike, now);
    if (p->pushed_seconds == pushed_before)
        p->pushed_run = 0;
}

// One step of the auto pilot's decisions and controls.
static void auto_pilot_ride(Pilot *p, Bike *bike, int now) {
    bike_set_wheelie_control(bike, 3);
    bike_set_front_antilock(bike, 1);
    bike_set_rear_antilock(bike, 1);
    bike_set_auto_shift(bike, 1);

    // Target advance (held while turning back for a checkpoint the bike has not counted).
    Array *line = &p->line;
    fetch_missed_checkpoint(p, bike, now);
    if (p->fetch_entry >= 0 && (bike->next_lap_entry != p->fetch_entry ||
                                float(now - p->fetch_step) * STEP_F > 30))
        p->fetch_entry = -1;
    if (p->target < line->count && p->fetch_entry < 0) {
        Vec3 pos = bike_position(bike);
        const LinePoint *t = line_at(line, p->target);
        float reach = p->recover == 3 ? 30.0f : 60.0f;
        float dist = std::hypot(t->x - pos.x, t->z - pos.z);
        if (dist < reach) {
            int hold_target = 0;
            // The hand that walks a pushed rider pulls it along whichever way it faces.
            if (dist > 4 && p->target > 0 && p->pushed_run == 0) {
                const LinePoint *prev = line_at(line, p->target - 1);
                float sx = t->x - prev->x, sz = t->z - prev->z;
                Vec3 fwd = chassis_forward(bike);
                hold_target = std::hypot(sx, sz) > 1 && sx * fwd.x + sz * fwd.z < 0;
            }
            if (!hold_target) {
                p->target++;
                p->progress_step = now;
                if (p->target >= line->count) {
                    line->count = 0;
                    p->target = 0;
                }
                if (p->recover > 0)
                    p->recover--;
            }
        }
    }

    if (p->guide) {
        if (p->target >= p->line.count - LINE_AHEAD_MIN && !bike->finished) {
            LineSegment lap = {};
            lap.points = const_cast<LinePoint *>(p->guide);
            lap.count = p->guide_count;
            splice(p, bike, &lap, p->next_gate++);
        }
    } else {
        choose_segment(p, bike, now);
    }

    if (p->target >= line->count) {
        autopilot_set_controls(bike, 0, 0, 1, 1, 0, 1);
        return;
    }
    if (autopilot_start(p, bike, now))
        return;
    if (p->recover == 0)
        autopilot_ride_normal(p, bike, now);
    else
        autopilot_ride_recover(p, bike, now);
}
