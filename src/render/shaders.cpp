// Building the seven programs, switching between them, and their uniforms (locations looked
// up once per program and kept).
#include "render/shaders.h"

#include "common/common.h"
#include "platform/log.h"
#include "render/gl_caps.h"
#include "render/gl_state.h"
#include "render/shader_sources.h"

#include <cstdlib>
#include <initializer_list>

namespace {

enum {
    // A lookup that finds nothing caches -1, which differs from this marker, so uniform() asks the
    // driver only once per program and name even for names a program lacks.
    LOCATION_UNKNOWN = -2,   // not looked up yet (-1 is the driver's "no such uniform")
};

// The order of these values must match UNIFORM_NAMES, since one value indexes both that table and
// Program::locations.
enum Uniform { U_NBONES, U_BONE_C, U_BONE_T, U_BONE_R, U_ENVMAT, U_COUNT };
const char *const UNIFORM_NAMES[U_COUNT] = {"nbones", "bone_c", "bone_t", "bone_r", "envmat"};

struct Program {
    GLhandleARB handle;              // program object, 0 when not built
    int locations[U_COUNT];          // cached uniform locations
};

// Programs are indexed by ShaderProgram. Entry 0 keeps handle 0, so selecting the fixed pipeline
// hands 0 to gl_state_program.
struct Shaders {
    Program programs[SHADER_COUNT];
    const char *vertex[SHADER_COUNT];     // replaced sources (tests), null: built-in
    const char *fragment[SHADER_COUNT];
    int enabled;                          // 1 while all programs are built
    int current;                          // index last made current
    int switches;                         // switches that reached the driver
};

// As a namespace-scope object it starts zeroed: every handle 0 and current 0 (SHADER_FIXED) before
// shaders_init runs.
Shaders shaders_state;

// An unbuilt program, including index 0 or any program while all are off, gives -1 without calling
// the driver. Otherwise the first call per name replaces LOCATION_UNKNOWN with the driver's
// answer.
int uniform(int index, Uniform which)
{
    Program &p = shaders_state.programs[index];
    if (!p.handle)
        return -1;
    if (p.locations[which] == LOCATION_UNKNOWN)
        p.locations[which] = gl_ext.GetUniformLocationARB(p.handle, UNIFORM_NAMES[which]);
    return p.locations[which];
}

// Logs the driver's message about an object after a failed step.
void log_failure(GLhandleARB object, const char *step, const char *name)
{
    GLint length = 0;
    gl_ext.GetObjectParameterivARB(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
    // A length of at least 1 leaves room for the terminator when the driver reports no log.
    // Setting text[0] keeps the logged text empty if the driver writes nothing.
    if (length < 1)
        length = 1;
    char *text = static_cast<char *>(xmalloc(size_t(length)));
    text[0] = 0;
    gl_ext.GetInfoLogARB(object, length, nullptr, text);
    log("%s for %s:\n%s\n", step, name, text);
    free(text);
}

GLhandleARB compile(GLenum kind, const char *const *pieces, const char *step,
                    const char *name)
{
    // Counts the pieces up to the null entry. With null lengths, ShaderSourceARB reads each piece
    // up to its own terminator.
    int count = 0;
    while (pieces[count])
        count++;
    GLhandleARB shader = gl_ext.CreateShaderObjectARB(kind);
    if (!shader) {
        log("%s for %s:\n%s\n", step, name, "the driver made no shader object");
        return 0;
    }
    gl_ext.ShaderSourceARB(shader, count, const_cast<const GLcharARB **>(pieces),
                           nullptr);
    gl_ext.CompileShaderARB(shader);
    GLint ok = 0;
    gl_ext.GetObjectParameterivARB(shader, GL_OBJECT_COMPILE_STATUS_ARB, &ok);
    // A failed shader object is deleted here, so callers only ever clean up the objects they got
    // back.
    if (!ok) {
        log_failure(shader, step, name);
        gl_ext.DeleteObjectARB(shader);
        return 0;
    }
    return shader;
}

// One program; 0 on failure (logged).
GLhandleARB build(int index)
{
    const ShaderSource &src = shader_sources[index];
    // A replaced source becomes a one-piece, null-terminated list. Each stage falls back on its
    // own, so shaders_set_source(6, nullptr, text) compiles the built-in vertex pieces with the
    // replacement fragment.
    const char *const vertex_text[2] = {shaders_state.vertex[index], nullptr};
    const char *const fragment_text[2] = {shaders_state.fragment[index], nullptr};
    const char *const *vs = vertex_text[0] ? vertex_text : src.vertex;
    const char *const *fs = fragment_text[0] ? fragment_text : src.fragment;
    GLhandleARB vertex = compile(GL_VERTEX_SHADER_ARB, vs, "vertex shader status", src.name);
    if (!vertex)
        return 0;
    GLhandleARB fragment = compile(GL_FRAGMENT_SHADER_ARB, fs, "fragment shader status", src.name);
    if (!fragment) {
        // The vertex shader is already compiled, so it must be deleted when the fragment stage
        // fails.
        gl_ext.DeleteObjectARB(vertex);
        return 0;
    }
    GLhandleARB program = gl_ext.CreateProgramObjectARB();
    gl_ext.AttachObjectARB(program, vertex);
    gl_ext.AttachObjectARB(program, fragment);
    gl_ext.LinkProgramARB(program);
    // Attached shaders live until the program goes.
    gl_ext.DeleteObjectARB(vertex);
    gl_ext.DeleteObjectARB(fragment);
    GLint ok = 0;
    gl_ext.GetObjectParameterivARB(program, GL_OBJECT_LINK_STATUS_ARB, &ok);
    if (!ok) {
        log_failure(program, "link status", src.name);
        gl_ext.DeleteObjectARB(program);
        return 0;
    }
    return program;
}

// Samplers stay on their units for the program's life: "tex" 0, "nmap" 1, "smap" 2, the
// ground normal program's "base" 1.
void bind_samplers(GLhandleARB program)
{
    static const struct {
        const char *name;
        int unit;
    } samplers[] = {{"tex", 0}, {"nmap", 1}, {"smap", 2}, {"base", 1}};
    // Uniform1iARB sets values on the current program, hence the switch first. A name a program
    // lacks gives a negative location and is skipped, so one list serves all seven programs.
    gl_state_program(program);
    for (const auto &s : samplers) {
        const GLint at = gl_ext.GetUniformLocationARB(program, s.name);
        if (at >= 0)
            gl_ext.Uniform1iARB(at, s.unit);
    }
}

}   // namespace

int shaders_init()
{
    // Deleting any earlier programs first makes a repeated init start clean and leaves everything
    // off on failure.
    shaders_shutdown();
    const GlCaps *caps = gl_caps();
    if (!caps->has_vertex_shader || !caps->has_fragment_shader)
        return 0;
    Shaders &s = shaders_state;
    // Index 0 is skipped because it has no program. The first failure deletes the programs already
    // built, through shaders_shutdown.
    for (int i = 1; i < SHADER_COUNT; i++) {
        GLhandleARB program = build(i);
        if (!program) {
            shaders_shutdown();
            return 0;
        }
        Program &p = s.programs[i];
        p.handle = program;
        // A newly linked program has its own locations, so the cache is emptied.
        for (int &at : p.locations)
            at = LOCATION_UNKNOWN;
        bind_samplers(program);
    }
    // bind_samplers left the last program current. Unbinding keeps GL's state in line with current
    // = SHADER_FIXED.
    gl_state_program(0);
    s.current = SHADER_FIXED;
    s.enabled = 1;
    return 1;
}

void shaders_shutdown()
{
    Shaders &s = shaders_state;
    // Skipped when the ARB entry point was never loaded, as happens when shaders_init calls this
    // before any program exists.
    if (gl_ext.UseProgramObjectARB)
        gl_state_program(0);
    for (Program &p : s.programs) {
        if (p.handle)
            gl_ext.DeleteObjectARB(p.handle);
        p.handle = 0;
    }
    s.enabled = 0;
    s.current = SHADER_FIXED;
}

int shaders_enabled()
{
    return shaders_state.enabled;
}

void shader_use(int index)
{
    Shaders &s = shaders_state;
    // With programs off every handle is 0, so any index selects the fixed pipeline. switches grows
    // only when gl_state_program returns nonzero.
    if (index < 0 || index >= SHADER_COUNT || index == s.current)
        return;
    s.current = index;
    if (gl_state_program(s.programs[index].handle))
        s.switches++;
}

int shader_current()
{
    return shaders_state.current;
}

int shader_switches()
{
    return shaders_state.switches;
}

unsigned shader_handle(int index)
{
    // Index 0 has no program object, and handles read 0 while programs are off.
    if (index < 1 || index >= SHADER_COUNT)
        return 0;
    return shaders_state.programs[index].handle;
}

void shader_set_bones(int nbones, const float *centres, const float *translations,
                      const float *rotations)
{
    const int index = shaders_state.current;
    // Returns early under the fixed pipeline or while programs are off, so the arrays go unread.
    if (!shaders_state.programs[index].handle)
        return;
    // For example, 15 becomes 10 and -3 becomes 0.
    if (nbones < 0)
        nbones = 0;
    if (nbones > MAX_BONE)
        nbones = MAX_BONE;
    const int count = uniform(index, U_NBONES);
    if (count >= 0)
        gl_ext.Uniform1iARB(count, nbones);
    // With no bones only the count is sent, so the three arrays may be null.
    if (nbones == 0)
        return;
    const int c = uniform(index, U_BONE_C), t = uniform(index, U_BONE_T);
    const int r = uniform(index, U_BONE_R);
    if (c >= 0)
        gl_ext.Uniform3fvARB(c, nbones, centres);
    if (t >= 0)
        gl_ext.Uniform3fvARB(t, nbones, translations);
    if (r >= 0)
        gl_ext.UniformMatrix3fvARB(r, nbones, GL_TRUE, rotations);
}

void shader_set_envmat(const float *matrix)
{
    // When programs are off, this returns without touching the current selection.
    if (!shaders_state.enabled)
        return;
    // Each program is made current in turn because uniform uploads go to the current program. The
    // calls leave the fixed pipeline selected.
    for (int index : {SHADER_ENV, SHADER_NORM_ENV}) {
        shader_use(index);
        const int at = uniform(index, U_ENVMAT);
        if (at >= 0)
            gl_ext.UniformMatrix3fvARB(at, 1, GL_TRUE, matrix);
    }
    shader_use(SHADER_FIXED);
}

void shaders_set_source(int index, const char *vertex, const char *fragment)
{
    if (index < 1 || index >= SHADER_COUNT)
        return;
    // The pointers are stored as given, so the strings must outlive the next shaders_init, which
    // reads them through build.
    shaders_state.vertex[index] = vertex;
    shaders_state.fragment[index] = fragment;
}
