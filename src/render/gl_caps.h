// What the GL driver offers: its identification strings and version, the optional extensions
// the renderer uses (multitexturing, framebuffer objects, automatic mipmaps, ARB shader
// objects) and their entry points, fetched at run time. Everything optional: without an
// extension the fixed-function paths are drawn.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

// The capabilities of the current context, filled once by gl_caps_init.
struct GlCaps {
    const char *vendor;          // glGetString texts; "NULL" when the driver gives none
    const char *renderer;
    const char *version;
    const char *extensions;
    int gl_major, gl_minor;      // from the version text ("%d.%d"); 0.0 when it has none
    int has_generate_mipmap;     // "GL_SGIS_generate_mipmap"
    int has_fbo;                 // "GL_EXT_framebuffer_object" with all its entry points
    int has_multitexture;        // "GL_ARB_multitexture" with all its entry points
    int has_vertex_shader;       // "GL_ARB_vertex_shader" (and the shader-object entry points)
    int has_fragment_shader;     // "GL_ARB_fragment_shader" (likewise)
    int texture_units;           // GL_MAX_TEXTURE_UNITS_ARB with multitexturing, else 1
};

// The extension entry points, null where the driver lacks them. Names are the GL names
// without their "gl" prefix.
#define GL_PROCS_MULTITEXTURE(X)                                                        \
    X(PFNGLACTIVETEXTUREARBPROC, ActiveTextureARB)                                      \
    X(PFNGLCLIENTACTIVETEXTUREARBPROC, ClientActiveTextureARB)                          \
    X(PFNGLMULTITEXCOORD2FARBPROC, MultiTexCoord2fARB)                                  \
    X(PFNGLMULTITEXCOORD2FVARBPROC, MultiTexCoord2fvARB)                                \
    X(PFNGLMULTITEXCOORD3FARBPROC, MultiTexCoord3fARB)                                  \
    X(PFNGLMULTITEXCOORD3FVARBPROC, MultiTexCoord3fvARB)                                \
    X(PFNGLMULTITEXCOORD4FARBPROC, MultiTexCoord4fARB)                                  \
    X(PFNGLMULTITEXCOORD4FVARBPROC, MultiTexCoord4fvARB)
#define GL_PROCS_FBO(X)                                                                 \
    X(PFNGLGENFRAMEBUFFERSEXTPROC, GenFramebuffersEXT)                                  \
    X(PFNGLDELETEFRAMEBUFFERSEXTPROC, DeleteFramebuffersEXT)                            \
    X(PFNGLBINDFRAMEBUFFEREXTPROC, BindFramebufferEXT)                                  \
    X(PFNGLFRAMEBUFFERTEXTURE2DEXTPROC, FramebufferTexture2DEXT)                        \
    X(PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC, CheckFramebufferStatusEXT)                    \
    X(PFNGLGENERATEMIPMAPEXTPROC, GenerateMipmapEXT)                                    \
    X(PFNGLGENRENDERBUFFERSEXTPROC, GenRenderbuffersEXT)                                \
    X(PFNGLDELETERENDERBUFFERSEXTPROC, DeleteRenderbuffersEXT)                          \
    X(PFNGLBINDRENDERBUFFEREXTPROC, BindRenderbufferEXT)                                \
    X(PFNGLRENDERBUFFERSTORAGEEXTPROC, RenderbufferStorageEXT)                          \
    X(PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC, FramebufferRenderbufferEXT)
#define GL_PROCS_SHADER(X)                                                              \
    X(PFNGLCREATESHADEROBJECTARBPROC, CreateShaderObjectARB)                            \
    X(PFNGLSHADERSOURCEARBPROC, ShaderSourceARB)                                        \
    X(PFNGLCOMPILESHADERARBPROC, CompileShaderARB)                                      \
    X(PFNGLCREATEPROGRAMOBJECTARBPROC, CreateProgramObjectARB)                          \
    X(PFNGLATTACHOBJECTARBPROC, AttachObjectARB)                                        \
    X(PFNGLLINKPROGRAMARBPROC, LinkProgramARB)                                          \
    X(PFNGLUSEPROGRAMOBJECTARBPROC, UseProgramObjectARB)                                \
    X(PFNGLDELETEOBJECTARBPROC, DeleteObjectARB)                                        \
    X(PFNGLGETOBJECTPARAMETERIVARBPROC, GetObjectParameterivARB)                        \
    X(PFNGLGETINFOLOGARBPROC, GetInfoLogARB)                                            \
    X(PFNGLGETUNIFORMLOCATIONARBPROC, GetUniformLocationARB)                            \
    X(PFNGLGETUNIFORMIVARBPROC, GetUniformivARB)                                        \
    X(PFNGLUNIFORM1IARBPROC, Uniform1iARB)                                              \
    X(PFNGLUNIFORM1FARBPROC, Uniform1fARB)                                              \
    X(PFNGLUNIFORM3FVARBPROC, Uniform3fvARB)                                            \
    X(PFNGLUNIFORM4FVARBPROC, Uniform4fvARB)                                            \
    X(PFNGLUNIFORMMATRIX3FVARBPROC, UniformMatrix3fvARB)                                \
    X(PFNGLUNIFORMMATRIX4FVARBPROC, UniformMatrix4fvARB)                                \
    X(PFNGLGETATTRIBLOCATIONARBPROC, GetAttribLocationARB)                              \
    X(PFNGLBINDATTRIBLOCATIONARBPROC, BindAttribLocationARB)                            \
    X(PFNGLVERTEXATTRIB4FARBPROC, VertexAttrib4fARB)                                    \
    X(PFNGLVERTEXATTRIBPOINTERARBPROC, VertexAttribPointerARB)                          \
    X(PFNGLENABLEVERTEXATTRIBARRAYARBPROC, EnableVertexAttribArrayARB)                  \
    X(PFNGLDISABLEVERTEXATTRIBARRAYARBPROC, DisableVertexAttribArrayARB)

#define GL_PROC_FIELD(type, name) type name;
struct GlProcs {
    GL_PROCS_MULTITEXTURE(GL_PROC_FIELD)
    GL_PROCS_FBO(GL_PROC_FIELD)
    GL_PROCS_SHADER(GL_PROC_FIELD)
};
#undef GL_PROC_FIELD

// The fetched entry points (all null before gl_caps_init); call through them only when the
// matching GlCaps flag is set.
extern GlProcs gl_ext;

// Fills the capabilities and entry points from the context current on this thread and logs
// "%d texture units\n" when multitexturing is offered. 0 when no context answers (every
// capability then stays off).
int gl_caps_init();
// The capabilities as gl_caps_init found them (all off before it).
const GlCaps *gl_caps();
// Logs "GL_VENDOR: %s\n", "GL_RENDERER: %s\n", "GL_VERSION: %s\n", "GL_EXTENSIONS: %s\n".
void gl_caps_log();
// 1 when the driver can run the shader programs: both shader extensions and at least four
// texture units (the terrain program samples three, the menus show this as "Available").
int gl_caps_shader_support();
// The "Use Shader Programs" choice resolved against the driver: wanted (0 "No", 1 "Yes")
// when shaders are supported, else 0.
int gl_caps_resolve_shader(int wanted);
// 1 when textures may be stored compressed: the driver reports a version above 1.x.
int gl_caps_compression();
// The ground render method (1 TexSubImage, 2 CopyTexSubImage, 3 framebuffer objects) the
// requested one comes to with this driver: gl_ground_method(requested, has_fbo).
int gl_caps_ground_method(int requested);

// ---- Pure helpers (no context needed) ----

// 1 when name occurs in the blank-separated extension list as a whole word: at the start or
// after a blank, and followed by a blank or the end. Null list or empty name gives 0.
int gl_extension_listed(const char *extensions, const char *name);
// The ground render method for a request: 3 needs framebuffer objects, 2 stays 2, anything
// else (and 3 without them) is 1.
int gl_ground_method(int requested, int has_fbo);
// Parses a GL version text ("4.5 (Compatibility Profile) Mesa 22.3.6") as "%d.%d". Returns 1
// with major and minor set, else 0 with both 0.
int gl_version_parse(const char *version, int *major, int *minor);
