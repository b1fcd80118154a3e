// The driver's capabilities and extension entry points, asked for once right after the
// context exists.
#include "render/gl_caps.h"

#include <SDL.h>

#include "common/common.h"
#include "platform/log.h"

// Cleared to all null at the start of every gl_caps_init, so entry points from an earlier context
// never outlive a new init.
GlProcs gl_ext;

// The one copy of the capabilities; gl_caps hands out a pointer to it, so a later gl_caps_init
// changes what earlier callers see.
static GlCaps caps_state;

// When glGetString gives null, for example with no context current, the text "NULL" is interned in
// its place, so the fields are never null after init.
static const char *gl_text(GLenum which)
{
    const GLubyte *text = glGetString(which);
    return intern_string(text ? reinterpret_cast<const char *>(text) : "NULL");
}

// Fetches one group's entry points; 1 when every one of them was found.
#define GL_PROC_FETCH(type, name)                                                        \
    gl_ext.name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));            \
    found &= gl_ext.name != nullptr;

// Each entry point is stored even when another in the group is missing; the &= in GL_PROC_FETCH
// makes the result 0 as soon as one lookup is null.
static int fetch_multitexture()
{
    int found = 1;
    GL_PROCS_MULTITEXTURE(GL_PROC_FETCH)
    return found;
}

static int fetch_fbo()
{
    int found = 1;
    GL_PROCS_FBO(GL_PROC_FETCH)
    return found;
}

static int fetch_shader()
{
    int found = 1;
    GL_PROCS_SHADER(GL_PROC_FETCH)
    return found;
}
#undef GL_PROC_FETCH

// The four strings are filled before the version check, so on an unparsable version the 0 return
// still leaves them set, with every flag off and texture_units at 1.
int gl_caps_init()
{
    GlCaps &c = caps_state;
    c = GlCaps{};
    gl_ext = GlProcs{};
    c.vendor = gl_text(GL_VENDOR);
    c.renderer = gl_text(GL_RENDERER);
    c.version = gl_text(GL_VERSION);
    c.extensions = gl_text(GL_EXTENSIONS);
    c.texture_units = 1;
    if (!gl_version_parse(c.version, &c.gl_major, &c.gl_minor))
        return 0;

    const char *ext = c.extensions;
    c.has_generate_mipmap = gl_extension_listed(ext, "GL_SGIS_generate_mipmap");
    // An extension the driver names but whose entry points it does not hand out counts as
    // missing: calling through a null pointer is worse than the fixed-function path.
    if (gl_extension_listed(ext, "GL_ARB_multitexture"))
        c.has_multitexture = fetch_multitexture();
    if (gl_extension_listed(ext, "GL_EXT_framebuffer_object"))
        c.has_fbo = fetch_fbo();
    const int vertex = gl_extension_listed(ext, "GL_ARB_vertex_shader");
    const int fragment = gl_extension_listed(ext, "GL_ARB_fragment_shader");
    // The shader entry points are fetched only when at least one shader extension is listed. If
    // vertex is listed and fragment is not, only has_vertex_shader becomes 1.
    if ((vertex || fragment) && fetch_shader()) {
        c.has_vertex_shader = vertex;
        c.has_fragment_shader = fragment;
    }
    if (c.has_multitexture) {
        GLint units = 1;
        glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
        // A reported count of 0 or less falls back to 1.
        c.texture_units = units > 0 ? units : 1;
        log("%d texture units\n", c.texture_units);
    }
    return 1;
}

const GlCaps *gl_caps()
{
    return &caps_state;
}

void gl_caps_log()
{
    const GlCaps &c = caps_state;
    log("GL_VENDOR: %s\n", c.vendor ? c.vendor : "NULL");
    log("GL_RENDERER: %s\n", c.renderer ? c.renderer : "NULL");
    log("GL_VERSION: %s\n", c.version ? c.version : "NULL");
    log("GL_EXTENSIONS: %s\n", c.extensions ? c.extensions : "NULL");
}

int gl_caps_shader_support()
{
    const GlCaps &c = caps_state;
    // Needs all four conditions: a driver with both shader extensions but only 3 texture units
    // gives 0.
    return c.has_vertex_shader && c.has_fragment_shader && c.has_multitexture &&
           c.texture_units >= 4;
}

int gl_caps_resolve_shader(int wanted)
{
    return wanted && gl_caps_shader_support() ? 1 : 0;
}

int gl_caps_compression()
{
    // Version 2.1 gives 1 and 1.5 gives 0, as does a version left at 0 by a failed parse or before
    // init.
    return caps_state.gl_major > 1;
}

int gl_caps_ground_method(int requested)
{
    return gl_ground_method(requested, caps_state.has_fbo);
}
