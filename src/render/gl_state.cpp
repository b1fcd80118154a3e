// The GL state cache: a remembered value per kind, -1 (or UNKNOWN) while unknown.
#include "render/gl_state.h"

#include "render/gl_caps.h"

namespace {

// All bits set marks a program or texture as not known, so the first real request compares unequal
// and reaches GL.
const unsigned UNKNOWN = ~0u;

// The integer flags hold -1 while unknown, otherwise 0 or 1, so a cached value of -1 never equals
// a normalised request.
struct GlState {
    unsigned program;                    // current program object
    unsigned textures[GL_STATE_UNITS];   // bound 2D texture per unit
    int active_unit;                     // glActiveTextureARB's unit
    int blend, depth_test, depth_write, cull;
    // Counts only calls that reached GL; a reset zeroes it along with everything else.
    int changes;                         // changes that reached GL
};

// `= {}` zeroes changes first, then every remembered value is marked unknown.
GlState unknown_state()
{
    GlState s = {};
    s.program = UNKNOWN;
    for (unsigned &tid : s.textures)
        tid = UNKNOWN;
    s.active_unit = -1;
    s.blend = s.depth_test = s.depth_write = s.cull = -1;
    return s;
}

// The one record that every function in this file reads and updates.
GlState gl_state_record = unknown_state();

// Switches the active unit only when it differs from the remembered one. Without multitexturing
// there is only unit 0, so no call is made; callers already refuse units above 0 in that case.
void select_unit(int unit)
{
    GlState &s = gl_state_record;
    if (s.active_unit == unit || !gl_caps()->has_multitexture)
        return;
    gl_ext.ActiveTextureARB(GL_TEXTURE0_ARB + unit);
    s.active_unit = unit;
}

void set_flag(GLenum cap, int on)
{
    if (on)
        glEnable(cap);
    else
        glDisable(cap);
}

}   // namespace

// Replacing the whole record also restarts the change count.
void gl_state_reset()
{
    gl_state_record = unknown_state();
}

void gl_state_start(int flat_shading)
{
    // After the reset, cull is unknown, so gl_state_cull(1) below is sure to reach GL and the
    // record then knows culling is on.
    gl_state_reset();
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0.196078f, 0.6f, 0.8f, 0);
    gl_state_cull(1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glShadeModel(flat_shading ? GL_FLAT : GL_SMOOTH);
}

int gl_state_program(unsigned handle)
{
    GlState &s = gl_state_record;
    // Without the program entry point (no shader support) nothing changes and 0 is returned, even
    // for a new handle.
    if (s.program == handle || !gl_ext.UseProgramObjectARB)
        return 0;
    gl_ext.UseProgramObjectARB(handle);
    s.program = handle;
    s.changes++;
    return 1;
}

void gl_state_bind_texture(int unit, unsigned tid)
{
    GlState &s = gl_state_record;
    // Out-of-range units, and units above 0 without multitexturing, are dropped without a call and
    // without counting a change.
    if (unit < 0 || unit >= GL_STATE_UNITS || (unit > 0 && !gl_caps()->has_multitexture))
        return;
    if (s.textures[unit] == tid)
        return;
    select_unit(unit);
    glBindTexture(GL_TEXTURE_2D, tid);
    // Returns to unit 0 so that a glBindTexture made elsewhere lands on unit 0, which the tests
    // check.
    select_unit(0);
    s.textures[unit] = tid;
    s.changes++;
}

unsigned gl_state_bound_texture(int unit)
{
    if (unit < 0 || unit >= GL_STATE_UNITS)
        return 0;
    const unsigned tid = gl_state_record.textures[unit];
    return tid == UNKNOWN ? 0 : tid;
}

// Sets 0 rather than UNKNOWN because GL's binding after the delete is 0; a later bind of a reused
// name differs from 0 and reaches GL.
void gl_state_forget_texture(unsigned tid)
{
    for (unsigned &bound : gl_state_record.textures)
        if (bound == tid)
            bound = 0;
}

void gl_state_blend(int mode)
{
    GlState &s = gl_state_record;
    if (s.blend == mode)
        return;
    // A mode outside GlBlend still enables blending, while the switch below leaves the blend
    // function as it was.
    set_flag(GL_BLEND, mode != BLEND_OFF);
    switch (mode) {
    case BLEND_ALPHA: glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); break;
    case BLEND_ADD: glBlendFunc(GL_SRC_ALPHA, GL_ONE); break;
    case BLEND_MULTIPLY: glBlendFunc(GL_DST_COLOR, GL_ZERO); break;
    default: break;
    }
    s.blend = mode;
    s.changes++;
}

void gl_state_depth(int test, int write)
{
    GlState &s = gl_state_record;
    // Normalising makes 2 and 1 compare equal to the cached 1. Test and write are tracked and
    // counted apart, so depth(1, 0) from unknown adds two changes.
    test = test ? 1 : 0;
    write = write ? 1 : 0;
    if (s.depth_test != test) {
        set_flag(GL_DEPTH_TEST, test);
        s.depth_test = test;
        s.changes++;
    }
    if (s.depth_write != write) {
        glDepthMask(write ? GL_TRUE : GL_FALSE);
        s.depth_write = write;
        s.changes++;
    }
}

void gl_state_cull(int on)
{
    GlState &s = gl_state_record;
    // Normalised like the depth flags, so any nonzero value matches a cached 1.
    on = on ? 1 : 0;
    if (s.cull == on)
        return;
    set_flag(GL_CULL_FACE, on);
    s.cull = on;
    s.changes++;
}

int gl_state_changes()
{
    return gl_state_record.changes;
}
