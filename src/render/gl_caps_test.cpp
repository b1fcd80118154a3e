// Reading the driver's texts without a driver: the whole-word extension test, the version,
// and the ground method a driver allows.
#include "render/gl_caps.h"

#include <gtest/gtest.h>

TEST(GlCapsText, ExtensionCountsOnlyAsWholeWord)
{
    const char *list = "GL_ARB_multitexture GL_EXT_framebuffer_object_extra GL_ARB_vertex_shader";
    struct Case {
        const char *extensions;
        const char *name;
        int listed;
    } cases[] = {
        {list, "GL_ARB_multitexture", 1},                  // first word
        {list, "GL_ARB_vertex_shader", 1},                 // last word
        {list, "GL_EXT_framebuffer_object", 0},            // only the start of a longer word
        {list, "GL_ARB_vertex", 0},
        {list, "ARB_multitexture", 0},                     // the end of a word
        {"GL_A GL_AB", "GL_AB", 1},                        // found after a shorter near miss
        {"GL_ABC GL_AB ", "GL_AB", 1},                     // trailing blank
        {"GL_ABC", "GL_AB", 0},
        {"", "GL_AB", 0},
        {nullptr, "GL_AB", 0},
        {list, "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.extensions ? c.extensions : "(null)") + " / " + c.name);
        EXPECT_EQ(gl_extension_listed(c.extensions, c.name), c.listed);
    }
}

TEST(GlCapsText, VersionReadsMajorAndMinor)
{
    struct Case {
        const char *text;
        int ok, major, minor;
    } cases[] = {
        {"4.5 (Compatibility Profile) Mesa 22.3.6", 1, 4, 5},
        {"1.5", 1, 1, 5},          // too old for texture compression
        {"2.1.2 NVIDIA 9.9", 1, 2, 1},
        {"NULL", 0, 0, 0},
        {"", 0, 0, 0},
        {nullptr, 0, 0, 0},
        {"OpenGL ES 3.2", 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        int major = -1, minor = -1;
        EXPECT_EQ(gl_version_parse(c.text, &major, &minor), c.ok);
        EXPECT_EQ(major, c.major);
        EXPECT_EQ(minor, c.minor);
    }
}

TEST(GlCapsText, GroundMethodFallsBackWithoutFramebufferObjects)
{
    struct Case {
        int requested, has_fbo, method;
    } cases[] = {
        {3, 1, 3}, {3, 0, 1}, {2, 0, 2}, {2, 1, 2}, {1, 1, 1}, {0, 1, 1}, {7, 1, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(gl_ground_method(c.requested, c.has_fbo), c.method)
            << c.requested << " fbo " << c.has_fbo;
}
