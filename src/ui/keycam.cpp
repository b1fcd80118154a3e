// Camera keyframes: a sorted list and its interpolation.
#include "ui/keycam.h"

#include <cmath>
#include <cstring>

// keys[0 .. count) are kept in ascending step order.
Keycam keycam;

int keycam_add(Vec3 pos, float yaw, float pitch, float fov, int step) {
    if (keycam.count >= KEYCAM_MAX)
        return 0;
    int at = 0;
    // The insert point follows every key with an equal step, so equal steps keep the order they
    // were added in. For example, adding 20 to 10, 20, 20, 30 gives at = 3.
    while (at < keycam.count && keycam.keys[at].step <= step)
        at++;
    memmove(&keycam.keys[at + 1], &keycam.keys[at], sizeof(Keyframe) * size_t(keycam.count - at));
    Keyframe &k = keycam.keys[at];
    // Pitch about x followed by yaw about y, with no roll: the quaternion is the yaw quaternion
    // times the pitch quaternion.
    float cy = std::cos(yaw * 0.5f), sy = std::sin(yaw * 0.5f);
    float cp = std::cos(pitch * 0.5f), sp = std::sin(pitch * 0.5f);
    k.pos = pos;
    k.rot[0] = cy * sp;
    k.rot[1] = sy * cp;
    k.rot[2] = -sy * sp;
    k.rot[3] = cy * cp;
    k.fov = fov;
    k.step = step;
    keycam.count++;
    return 1;
}

void keycam_delete(int step) {
    if (keycam.count < 2) {
        keycam.count = 0;
        return;
    }
    int next = 0;
    while (next < keycam.count && keycam.keys[next].step <= step)
        next++;
    int victim;
    if (next == 0)
        victim = 0;
    else if (next == keycam.count)
        victim = keycam.count - 1;
    else
        victim = keycam.keys[next].step - step < step - keycam.keys[next - 1].step ? next : next - 1;
    memmove(&keycam.keys[victim], &keycam.keys[victim + 1],
            sizeof(Keyframe) * size_t(keycam.count - victim - 1));
    keycam.count--;
}

void keycam_clear() { keycam.count = 0; }

int keycam_at(int step, Vec3 *pos, float rot[4], float *fov) {
    if (keycam.count == 0)
        return 0;
    int later = 0;
    while (later < keycam.count && keycam.keys[later].step <= step)
        later++;
    const Keyframe *a, *b;
    // Before the first key or after the last one, that key is held unchanged.
    if (later == 0)
        a = b = &keycam.keys[0];
    else if (later == keycam.count)
        a = b = &keycam.keys[keycam.count - 1];
    else {
        a = &keycam.keys[later - 1];
        b = &keycam.keys[later];
    }
    float g = 0.0f;
    if (b->step != a->step)
        g = float(step - a->step) / float(b->step - a->step);
    g = g < 0.0f ? 0.0f : g > 1.0f ? 1.0f : g;
    pos->x = a->pos.x + (b->pos.x - a->pos.x) * g;
    pos->y = a->pos.y + (b->pos.y - a->pos.y) * g;
    pos->z = a->pos.z + (b->pos.z - a->pos.z) * g;
    *fov = a->fov + (b->fov - a->fov) * g;
    float qa[4];
    // q and -q are the same rotation; flipping a when the dot product is negative makes the blend
    // take the shorter way round.
    float dot = 0.0f;
    for (int i = 0; i < 4; i++)
        dot += a->rot[i] * b->rot[i];
    for (int i = 0; i < 4; i++)
        qa[i] = dot < 0.0f ? -a->rot[i] : a->rot[i];
    float length = 0.0f;
    for (int i = 0; i < 4; i++) {
        // A linear blend, then normalised: the rotation does not turn at a constant angular speed
        // between keys.
        rot[i] = qa[i] + (b->rot[i] - qa[i]) * g;
        length += rot[i] * rot[i];
    }
    length = std::sqrt(length);
    for (int i = 0; i < 4; i++)
        rot[i] = length > 0.0f ? rot[i] / length : (i == 3 ? 1.0f : 0.0f);
    return 1;
}
