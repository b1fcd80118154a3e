// The auto pilot's controls: holding and launching at the start, speed control by
// throttle, brakes and clutch, and the speed kept behind riders ahead.
#include <cmath>
#include <cstring>

#include "ai/autopilot_local.h"
#include "common/mt19937.h"
#include "race/timing.h"

void autopilot_set_controls(Bike *bike, float throttle, float clutch, float front, float rear,
                            float steer, float dab) {
    bike_set_throttle(bike, throttle);
    bike_set_clutch(bike, clutch);
    bike_set_front_brake(bike, front);
    bike_set_rear_brake(bike, rear);
    bike_set_steer(bike, steer);
    bike_set_dab(bike, dab);
}

// First gear when the bike has one.
static void select_first_gear(Bike *bike) {
    bike_set_auto_shift(bike, 0);
    bike_set_gear(bike, 0);
}

// Holding at the gate: foot down, clutch out, both brakes, straight bars.
static void hold(Bike *bike, float throttle) {
    select_first_gear(bike);
    int crashed = bike_crashed(bike);
    autopilot_set_controls(bike, crashed ? 0 : throttle, 0, 1, 1, 0, crashed ? 0 : 1);
}

float autopilot_speed_control(Bike *bike, float v, float wanted) {
    int crashed = bike_crashed(bike);
    dBodyID frame = bike->body[BODY_FRAME];
    // With the rear wheel (index 1) off the ground, the speed is ignored: brakes are released and
    // throttle, clutch and rear brake act on the bike's pitch instead.
    if (!touches(bike, 1)) {
        // The frame's angular velocity is turned into the frame's own axes, so its x part is read
        // as the pitch rate.
        Vec3 w = to_local(body_rotation(frame), vec3(float(dBodyGetAngularVel(frame)[0]),
                                                     float(dBodyGetAngularVel(frame)[1]),
                                                     float(dBodyGetAngularVel(frame)[2])));
        float pitch_rate = w.x;
        float front_y = body_position(bike->body[BODY_FRONT_WHEEL]).y;
        float rear_y = body_position(bike->body[BODY_REAR_WHEEL]).y;
        bike_set_front_brake(bike, 0);
        bike_set_rear_brake(bike, 0);
        float throttle;
        // Throttle stays shut unless the rear is above the front while the pitch rate is negative,
        // or the pitch rate has dropped below -π/4; in either of those cases the throttle opens
        // fully. With the front more than 1 ft above the rear and the pitch rate not below -π/8,
        // the clutch is opened and the rear brake applied.
        if ((rear_y <= front_y || pitch_rate >= 0) && pitch_rate >= -PI_F / 4) {
            throttle = 0;
            if (front_y - rear_y > 1 && pitch_rate >= -PI_F / 8) {
                bike_set_clutch(bike, 0);
                bike_set_rear_brake(bike, 1);
            } else {
                bike_set_clutch(bike, 0.125f);
            }
        } else {
            throttle = crashed ? 0 : 1;
            bike_set_clutch(bike, 0.125f);
        }
        return throttle;
    }
    // On the ground the band starts 1 ft/s below wanted. For wanted 20: v 18 gives throttle 1, v
    // 19.5 gives 0.5, v 20 gives throttle 0 with brakes 0, v 20.5 gives brakes 0.5, and v 21 and
    // above gives full brakes.
    float x = 1, throttle = 0;
    int braking = 0;
    if (v >= wanted - 1) {
        float d = v - (wanted - 1);
        if (d >= 1) {
            braking = 1;
            float b = clampf(d - 1, 0, 1);
            bike_set_front_brake(bike, b);
            bike_set_rear_brake(bike, b);
        } else {
            x = 1 - d;
        }
    }
    if (!braking) {
        throttle = crashed ? 0 : clampf(x, 0, 1);
        bike_set_front_brake(bike, 0);
        bike_set_rear_brake(bike, 0);
    }
    // In first gear the clutch slips until the engine is near its downshift speed.
    if (bike_gear(bike) > 0) {
        bike_set_clutch(bike, 1);
    } else {
        // In first gear the clutch goes from 0 at 1000 rpm below shift_down_rpm to full at
        // shift_down_rpm. With a downshift speed of 4000, 3500 rpm gives 0.5.
        float rpm = bike->engine_speed * RPM_PER_RAD_S;
        float down = bike->model.shift_down_rpm;
        bike_set_clutch(bike, clampf((rpm - (down - 1000)) / 1000, 0, 1));
    }
    return throttle;
}

// Oriented footprint of a rider: centre, unit direction of travel, half extents.
struct Footprint {
    float cx, cz;      // centre
    float fx, fz;      // direction of travel
    float half_len, half_wide;
};

// A standing bike takes its direction from the horizontal part of the chassis forward vector, or
// -z if that part is zero. The length uses the full 3D speed: at 20 ft/s, half_len is 14 and shift
// is 10, so the box runs from 4 ft behind to 24 ft ahead.
static Footprint footprint(const Bike *bike) {
    Vec3 pos = bike_position(bike), vel = bike_velocity(bike);
    float v = std::hypot(vel.x, vel.z);
    Footprint f;
    if (v > 1e-3f) {
        f.fx = vel.x / v;
        f.fz = vel.z / v;
    } else {
        Vec3 fwd = chassis_forward(bike);
        float n = std::hypot(fwd.x, fwd.z);
        f.fx = n > 0 ? fwd.x / n : 0;
        f.fz = n > 0 ? fwd.z / n : -1;
    }
    float speed = vec_length(vel);
    // 4 ft behind to 4 + v ft ahead, 2 ft to each side.
    f.half_len = (8 + speed) * 0.5f;
    f.half_wide = 2;
    float shift = f.half_len - 4;
    f.cx = pos.x + f.fx * shift;
    f.cz = pos.z + f.fz * shift;
    return f;
}

static float project_radius(const Footprint &f, float ax, float az) {
    // Half the width of the box's shadow on a unit axis, summed from its length and width parts.
    float along = std::fabs(f.fx * ax + f.fz * az);
    float across = std::fabs(-f.fz * ax + f.fx * az);
    return f.half_len * along + f.half_wide * across;
}

static int footprints_overlap(const Footprint &a, const Footprint &b) {
    float dx = b.cx - a.cx, dz = b.cz - a.cz;
    // A separating-axis test on the four edge normals. The boxes overlap unless some axis parts
    // them, and boxes that only touch count as overlapping.
    const float axes[4][2] = {{a.fx, a.fz}, {-a.fz, a.fx}, {b.fx, b.fz}, {-b.fz, b.fx}};
    for (const auto &ax : axes) {
        float dist = std::fabs(dx * ax[0] + dz * ax[1]);
        if (dist > project_radius(a, ax[0], ax[1]) + project_radius(b, ax[0], ax[1]))
            return 0;
    }
    return 1;
}

// Lowers the wanted speed behind another rider.
static float avoid(Bike *bike, const Bike *other, float v, float wanted, float rho, Vec3 side,
                   int now) {
    float t = clampf(float(now - physics_race_start()) * STEP_F, -1e9f, 100);
    // a ramps from 0 at 3 s to 1 at 5 s after the start. From 20 s it falls by 0.01 a second, and
    // because t is capped at 100 it never goes below 0.2; at 60 s it is 0.6.
    float a = clampf((t - 3) * 0.5f, 0, 1) * clampf((t - 120) * -0.01f, 0, 1);
    Vec3 me = bike_position(bike), them = bike_position(other);
    float dist = vec_length(them - me);
    Vec3 c = me + side * rho;
    Vec3 radial = them - c;
    radial.y = 0;
    float rl = vec_length(radial);
    Vec3 ov = bike_velocity(other);
    // Removing the other rider's velocity along the radius of this bike's turn circle leaves its
    // speed along that circle. It counts only when it points along this chassis's forward
    // direction.
    Vec3 perp = rl > 1e-6f ? ov - radial * (vec_dot(ov, radial) / (rl * rl)) : ov;
    float s = vec_dot(perp, chassis_forward(bike)) > 0 ? vec_length(perp) : 0;
    float g = 12 + 8 * a;
    if (dist >= g && s < wanted) {
        // gap reduces to 0.1(v-s)² - dist: the closing distance while slowing to s at 5 ft/s²,
        // minus the present distance. For v 30, s 10, dist 50 and g 12, gap is -10, so wanted
        // moves 2/3 of the way to 10.
        float x = (s - v) * -0.2f;
        float gap = (-2.5f * x * x + v * x) - (x * s + dist);
        if (gap > -g) {
            wanted += (s - wanted) * clampf((gap + g) / 3, 0, 1);
            LineRider *r = line_rider(bike->slot);
            memset(r->picked, 0, sizeof r->picked);
        }
    } else if (dist < g) {
        // Inside g the wanted speed is capped at between 75% and 100% of the other rider's speed,
        // depending on a.
        float limit = (1 - 0.25f * a) * s;
        wanted = wanted < limit ? wanted : limit;
    }
    return wanted;
}

// The nearest other rider ahead whose footprint overlaps this one's, or null.
static const Bike *rider_ahead(const Bike *bike) {
    Footprint mine = footprint(bike);
    Vec3 pos = bike_position(bike);
    const Bike *obstacle = nullptr;
    float nearest = 1e30f;
    Vec3 my_fwd = vec3(mine.fx, 0, mine.fz);
    for (int s = 0; s < RIDER_SLOTS; s++) {
        const Bike *o = race.bike[s];
        if (!o || s == bike->slot || o == bike)
            continue;
        Footprint theirs = footprint(o);
        if (!footprints_overlap(mine, theirs))
            continue;
        Vec3 d = bike_position(o) - pos;
        float ahead = vec_dot(d, my_fwd);
        // behind is how far this bike lies ahead of the other along the other's heading. For
        // riders heading the same way, the test means the other is in front. Riders facing exactly
        // opposite give ahead equal to behind and are never chosen. On equal distance the lower
        // slot wins.
        float behind = -vec_dot(d, vec3(theirs.fx, 0, theirs.fz));
        float dist = vec_length(d);
        if (ahead > behind && dist < nearest) {
            nearest = dist;
            obstacle = o;
        }
    }
    return obstacle;
}

float autopilot_avoid_riders(Bike *bike, float v, float wanted, float rho, Vec3 side, int now) {
    const Bike *obstacle = rider_ahead(bike);
    return obstacle ? avoid(bike, obstacle, v, wanted, rho, side, now) : wanted;
}

int autopilot_crashed_rider_ahead(const Bike *bike) {
    const Bike *obstacle = rider_ahead(bike);
    // Only the nearest overlapping rider is checked, so a crashed rider beyond a nearer standing
    // one gives 0.
    return obstacle && bike_crashed(obstacle);
}

// ---- Start ----

int autopilot_start(Pilot *p, Bike *bike, int now) {
    float t = float(now) * STEP_F;
    float drop = float(physics_race_start()) * STEP_F;
    float set = drop - GATE_SET_SECONDS;
    if (t >= drop + 5)
        return 0;
    int crashed = bike_crashed(bike);
    // start_timer 0 means unset. A positive value before the set time is the end of a
    // closed-throttle hold. A negative value is the end, negated, of a throttle blip.
    if (p->start_timer == 0)
        p->start_timer = float(2 * mt_unit());
    if (t < set) {
        if (p->start_timer < 0) {
            hold(bike, 1);
            if (t > -p->start_timer) {
                float next = t + 2 + 0.5f * float(mt_unit());
                // The next quiet spell is capped at the set time, so it ends no later than set.
                p->start_timer = next < set ? next : set;
            }
        } else {
            hold(bike, 0);
            if (t > p->start_timer)
                p->start_timer = -(t + 0.25f + 0.5f * float(mt_unit()));
        }
        return 1;
    }
    // Past the set time, any leftover timer, including a blip's negative value, is replaced by a
    // short closed-throttle pause after the set.
    if (p->start_timer <= set)
        p->start_timer = set + 0.125f + 0.375f * float(mt_unit());
    if (p->start_timer < drop) {
        if (t < p->start_timer) {
            hold(bike, 0);
            return 1;
        }
        const Personality *pers = personality_get(p->personality);
        // With no personality, the reaction is zero and the launch comes exactly at the drop.
        float low = pers ? pers->reaction_low : 0, high = pers ? pers->reaction_high : 0;
        p->start_timer = drop + low + (high - low) * float(mt_unit());
    }
    if (t < p->start_timer) {
        hold(bike, 1);
        return 1;
    }
    if (t < p->start_timer + 2) {
        // go reaches 1 0.25 s after launch. At 0.1 s, clutch is 0.4 and dab 0.6. Auto shift turns
        // on once go reaches 0.75, which is 0.1875 s in.
        float go = clampf(4 * (t - p->start_timer), 0, 1);
        if (go >= 0.75f)
            bike_set_auto_shift(bike, 1);
        else
            select_first_gear(bike);
        autopilot_set_controls(bike, crashed ? 0 : 1, go, 0, 0, 0, crashed ? 0 : 1 - go);
        return 1;
    }
    // Control is handed back 2 s after launch, even when that comes before drop + 5.
    return 0;
}
