// The GL state cache against the driver's own state: the start-up settings, changes that
// reach GL, repeats that do not, and forgetting.
#include "render/gl_state.h"

#include "render/render_test_gl.h"

namespace {

using GlStateTest = RenderGlTest;

// Reads one integer of GL state directly from the driver, bypassing the cache.
GLint integer(GLenum which)
{
    GLint value = 0;
    glGetIntegerv(which, &value);
    return value;
}

// Switches the unit straight through GL to query it, then goes back to unit 0. That keeps the
// cache's belief that unit 0 is active true.
GLint bound_on_unit(int unit)
{
    gl_ext.ActiveTextureARB(GL_TEXTURE0_ARB + unit);
    const GLint tid = integer(GL_TEXTURE_BINDING_2D);
    gl_ext.ActiveTextureARB(GL_TEXTURE0_ARB);
    return tid;
}

}   // namespace

// Each run first spoils pack alignment and culling, so the checks below pass only if
// gl_state_start sets them itself.
TEST_F(GlStateTest, StartSetsTheFirstFrameSettings)
{
    // Flat shading first, then smooth, proving the shade model follows the argument both ways.
    for (int flat : {1, 0}) {
        SCOPED_TRACE(flat);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glDisable(GL_CULL_FACE);
        gl_state_start(flat);
        GLfloat clear[4];
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        EXPECT_NEAR(clear[0], 0.196078, 1e-6);
        EXPECT_NEAR(clear[1], 0.6, 1e-6);
        EXPECT_NEAR(clear[2], 0.8, 1e-6);
        EXPECT_EQ(clear[3], 0);
        EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
        // gl_state_cull only enables culling; GL_BACK is the cull mode the context already holds.
        EXPECT_EQ(integer(GL_CULL_FACE_MODE), GL_BACK);
        EXPECT_EQ(integer(GL_PACK_ALIGNMENT), 1);
        EXPECT_EQ(integer(GL_UNPACK_ALIGNMENT), 1);
        EXPECT_EQ(integer(GL_SHADE_MODEL), flat ? GL_FLAT : GL_SMOOTH);
    }
}

// The count of 4 expects all four kinds to start unknown or unlike these values, so each one
// reaches GL exactly once.
TEST_F(GlStateTest, ChangesReachGlOnceAndRepeatsAreSkipped)
{
    gl_state_blend(BLEND_ALPHA);
    gl_state_depth(1, 0);
    gl_state_cull(0);
    const int after_first = gl_state_changes();
    EXPECT_EQ(after_first, 4);   // blend, depth test, depth write, cull
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(integer(GL_BLEND_SRC), GL_SRC_ALPHA);
    EXPECT_EQ(integer(GL_BLEND_DST), GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(integer(GL_DEPTH_WRITEMASK), GL_FALSE);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));

    // The same requests again must leave the count unchanged: the cache skips them.
    gl_state_blend(BLEND_ALPHA);
    gl_state_depth(1, 0);
    gl_state_cull(0);
    EXPECT_EQ(gl_state_changes(), after_first);

    // Add, then multiply, then off below: three blend changes, hence after_first + 3.
    struct Blend {
        int mode;
        GLint src, dst;
    } blends[] = {{BLEND_ADD, GL_SRC_ALPHA, GL_ONE}, {BLEND_MULTIPLY, GL_DST_COLOR, GL_ZERO}};
    for (const Blend &b : blends) {
        gl_state_blend(b.mode);
        EXPECT_EQ(integer(GL_BLEND_SRC), b.src);
        EXPECT_EQ(integer(GL_BLEND_DST), b.dst);
    }
    gl_state_blend(BLEND_OFF);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(gl_state_changes(), after_first + 3);
}

// Binding to unit 2 needs multitexturing, so this test relies on a context that has it.
TEST_F(GlStateTest, TexturesBindPerUnitAndDeletedOnesAreForgotten)
{
    GLuint tids[2];
    glGenTextures(2, tids);
    gl_state_bind_texture(0, tids[0]);
    gl_state_bind_texture(2, tids[1]);
    // The active unit must be back on 0 after a bind to unit 2.
    EXPECT_EQ(integer(GL_ACTIVE_TEXTURE_ARB), GL_TEXTURE0_ARB);   // left on unit 0
    EXPECT_EQ(bound_on_unit(0), GLint(tids[0]));
    EXPECT_EQ(bound_on_unit(2), GLint(tids[1]));
    EXPECT_EQ(gl_state_bound_texture(2), tids[1]);
    const int changes = gl_state_changes();
    gl_state_bind_texture(2, tids[1]);
    // GL_STATE_UNITS is one past the last unit, so this is ignored and counts nothing, like the
    // repeat above.
    gl_state_bind_texture(GL_STATE_UNITS, tids[0]);   // no such unit
    EXPECT_EQ(gl_state_changes(), changes);

    // GL unbinds a deleted texture; the cache must not believe it is still bound.
    glDeleteTextures(1, &tids[1]);
    // Without this the cache would still hold tids[1] on unit 2. If GL handed the same name back,
    // the bind below would then be skipped.
    gl_state_forget_texture(tids[1]);
    EXPECT_EQ(gl_state_bound_texture(2), 0u);
    // GL may reuse the deleted name. Because the cache now holds 0, the bind reaches GL either
    // way.
    GLuint reused;
    glGenTextures(1, &reused);
    gl_state_bind_texture(2, reused);
    EXPECT_EQ(bound_on_unit(2), GLint(reused));

    // After a reset nothing is taken for granted.
    glBindTexture(GL_TEXTURE_2D, 0);
    gl_state_reset();
    gl_state_bind_texture(0, tids[0]);
    EXPECT_EQ(bound_on_unit(0), GLint(tids[0]));
    glDeleteTextures(1, &tids[0]);
    glDeleteTextures(1, &reused);
    // tids[0] was deleted without being forgotten, so the record is cleared before the next test.
    gl_state_reset();
}
