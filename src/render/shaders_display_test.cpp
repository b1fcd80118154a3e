// The driver's capabilities and the seven programs on the test display's Mesa driver: what
// the start-up logs, the programs building (and all switching off on one broken source), and
// skinned programs placing vertices where the fixed transform does.
#include "render/shaders.h"

#include <cstring>

#include "render/render_test_gl.h"

namespace {

using GlCapsTest = RenderGlTest;
using ShaderTest = RenderGlTest;

// Pixels of the drawing area that are not black.
std::vector<int> lit_pixels(const std::vector<uint8_t> &rgb)
{
    std::vector<int> lit;
    for (size_t i = 0; i < rgb.size() / 3; i++)
        if (rgb[i * 3] | rgb[i * 3 + 1] | rgb[i * 3 + 2])
            lit.push_back(int(i));
    return lit;
}

// Mean column of the lit pixels.
double lit_column(const std::vector<int> &lit)
{
    double sum = 0;
    for (int i : lit)
        sum += i % TEST_VIEW;
    return lit.empty() ? -1 : sum / double(lit.size());
}

// One triangle in the left half of the view, in clip coordinates (identity matrices), with
// bone weights (texture set 2) and indices (set 3) as given.
void draw_triangle(float weight, float bone)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glColor4f(1, 1, 1, 1);
    glNormal3f(0, 0, 1);
    gl_ext.MultiTexCoord3fARB(GL_TEXTURE1_ARB, 1, 0, 0);                 // tangent
    gl_ext.MultiTexCoord4fARB(GL_TEXTURE2_ARB, weight, 0, 0, 0);
    gl_ext.MultiTexCoord4fARB(GL_TEXTURE3_ARB, bone, 0, 0, 0);
    glBegin(GL_TRIANGLES);
    glTexCoord2f(0.5f, 0.5f);
    glVertex3f(-0.9f, -0.6f, 0);
    glVertex3f(-0.1f, -0.6f, 0);
    glVertex3f(-0.5f, 0.7f, 0);
    glEnd();
}

// A white 1 x 1 texture on units 0 .. 2, no fog, light 0 in front.
void plain_surroundings()
{
    static const uint8_t white[3] = {255, 255, 255};
    const unsigned tid = texture_upload(white, 1, 1, 3, 1, 0);
    for (int unit = 0; unit < 3; unit++)
        gl_state_bind_texture(unit, tid);
    glFogf(GL_FOG_DENSITY, 0);
    static const float front[4] = {0, 0, 1, 0};
    glLightfv(GL_LIGHT0, GL_POSITION, front);
}

// A 1 x 1 RGBA texture of one colour (made on unit 0, like every upload).
unsigned solid_texture(const uint8_t rgba[4])
{
    return texture_upload(rgba, 1, 1, 4, 1, TEXTURE_NO_MIPMAPS);
}

// The view covered by one quad whose s runs left to right with the screen's x.
void draw_quad()
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glNormal3f(0, 0, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(-1, 1);
    glEnd();
}

// The colour in the middle of the view.
std::vector<int> centre_colour()
{
    const std::vector<uint8_t> rgb = RenderGlTest::read_view_pixels();
    const size_t at = (size_t(TEST_VIEW / 2) * TEST_VIEW + TEST_VIEW / 2) * 3;
    return {rgb[at], rgb[at + 1], rgb[at + 2]};
}

void expect_colour(const std::vector<int> &got, const std::vector<int> &want, int tolerance)
{
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(got[i], want[i], tolerance) << "channel " << i;
}

}   // namespace

TEST_F(GlCapsTest, MesaOffersWhatTheProgramsNeedAndTheStartUpLogsIt)
{
    const GlCaps *caps = gl_caps();
    EXPECT_STRNE(caps->vendor, "NULL");
    EXPECT_GE(caps->gl_major, 2);
    EXPECT_TRUE(caps->has_multitexture && caps->has_fbo && caps->has_vertex_shader &&
                caps->has_fragment_shader);
    EXPECT_NE(gl_ext.UseProgramObjectARB, nullptr);
    EXPECT_NE(gl_ext.BindFramebufferEXT, nullptr);
    EXPECT_GE(caps->texture_units, 4);
    EXPECT_EQ(gl_caps_shader_support(), 1);
    EXPECT_EQ(gl_caps_resolve_shader(1), 1);
    EXPECT_EQ(gl_caps_resolve_shader(0), 0);
    EXPECT_EQ(gl_caps_compression(), 1);

    gl_caps_log();
    const std::string text = log_text();
    EXPECT_NE(text.find(std::to_string(caps->texture_units) + " texture units\n"), std::string::npos);
    for (const std::string &line :
         {std::string("GL_VENDOR: ") + caps->vendor, std::string("GL_RENDERER: ") + caps->renderer,
          std::string("GL_VERSION: ") + caps->version,
          std::string("GL_EXTENSIONS: ") + caps->extensions})
        EXPECT_NE(text.find(line + "\n"), std::string::npos) << line;
}

TEST_F(ShaderTest, AllSevenProgramsBuildWithTheirSamplersBound)
{
    ASSERT_EQ(shaders_init(), 1) << log_text();
    EXPECT_EQ(shaders_enabled(), 1);
    for (int i = 1; i < SHADER_COUNT; i++) {
        EXPECT_NE(shader_handle(i), 0u) << i;
        for (int j = 1; j < i; j++)
            EXPECT_NE(shader_handle(i), shader_handle(j));
    }
    EXPECT_EQ(shader_handle(0), 0u);
    EXPECT_EQ(shader_handle(SHADER_COUNT), 0u);

    struct Sampler {
        int program;
        const char *name;
        int unit;
    } samplers[] = {{SHADER_LIT, "tex", 0},           {SHADER_NORM_LIT, "nmap", 1},
                    {SHADER_NORM_SPEC_LIT, "smap", 2}, {SHADER_NORM_ENV, "nmap", 1},
                    {SHADER_TERRAIN_NORMALS, "base", 1}, {SHADER_TERRAIN, "smap", 2}};
    for (const Sampler &s : samplers) {
        const unsigned program = shader_handle(s.program);
        const int at = gl_ext.GetUniformLocationARB(program, s.name);
        ASSERT_GE(at, 0) << s.name;
        GLint unit = -1;
        gl_ext.GetUniformivARB(program, at, &unit);
        EXPECT_EQ(unit, s.unit) << s.program << " " << s.name;
    }
}

TEST_F(ShaderTest, UseSkipsTheCurrentProgramAndUnknownIndices)
{
    ASSERT_EQ(shaders_init(), 1);
    const int before = shader_switches();
    shader_use(SHADER_NORM_LIT);
    shader_use(SHADER_NORM_LIT);
    shader_use(SHADER_COUNT);
    shader_use(-1);
    EXPECT_EQ(shader_current(), SHADER_NORM_LIT);
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(unsigned(current), shader_handle(SHADER_NORM_LIT));
    shader_use(SHADER_FIXED);
    EXPECT_EQ(shader_switches() - before, 2);
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);
}

TEST_F(ShaderTest, OneBrokenSourceSwitchesEveryProgramOffWithTheDriversMessage)
{
    struct Case {
        int index;
        const char *vertex, *fragment;
        const char *heading;
    } cases[] = {
        {SHADER_ENV, "void main() { gl_Position = undeclared_thing; }", nullptr,
         "vertex shader status for env:\n"},
        {SHADER_TERRAIN_NORMALS, nullptr, "void main() { gl_FragColor = 1.0 +; }",
         "fragment shader status for terrain_normals:\n"},
        // Both compile; a vertex shader without main cannot link.
        {SHADER_TERRAIN, "void helper() {}", nullptr, "link status for terrain:\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.heading);
        shaders_set_source(c.index, c.vertex, c.fragment);
        const size_t logged = log_text().size();
        EXPECT_EQ(shaders_init(), 0);
        shaders_set_source(c.index, nullptr, nullptr);
        EXPECT_EQ(shaders_enabled(), 0);
        for (int i = 0; i < SHADER_COUNT; i++)
            EXPECT_EQ(shader_handle(i), 0u) << i;
        const std::string text = log_text().substr(logged);
        const size_t at = text.find(c.heading);
        ASSERT_NE(at, std::string::npos) << text;
        // The driver's own text follows the heading.
        EXPECT_GT(text.size(), at + strlen(c.heading) + 8) << text;
        shader_use(SHADER_LIT);
        GLint current = -1;
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        EXPECT_EQ(current, 0);
        shader_use(SHADER_FIXED);
        EXPECT_EQ(shaders_init(), 1);   // the built-in sources again
    }
}

TEST_F(ShaderTest, SkinnedProgramsWithoutBonesCoverTheFixedTransformsPixels)
{
    ASSERT_EQ(shaders_init(), 1);
    plain_surroundings();
    static const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    shader_set_envmat(identity);
    shader_use(SHADER_FIXED);
    draw_triangle(0, 0);
    const std::vector<int> fixed = lit_pixels(RenderGlTest::read_view_pixels());
    ASSERT_GT(fixed.size(), 200u);
    for (int program = SHADER_LIT; program <= SHADER_NORM_SPEC_LIT; program++) {
        SCOPED_TRACE(program);
        shader_use(program);
        shader_set_bones(0, nullptr, nullptr, nullptr);
        draw_triangle(1, 0);   // weights are ignored without bones
        EXPECT_EQ(lit_pixels(RenderGlTest::read_view_pixels()), fixed);
    }
    shader_use(SHADER_FIXED);
}

TEST_F(ShaderTest, BonesMoveVerticesAndIndicesPastTheBoneCountWeighNothing)
{
    ASSERT_EQ(shaders_init(), 1);
    plain_surroundings();
    shader_use(SHADER_FIXED);
    draw_triangle(0, 0);
    const double fixed = lit_column(lit_pixels(RenderGlTest::read_view_pixels()));
    // Two bones: bone 0 turns half a turn about its centre (0.5, 0, 0) and moves back by
    // nothing; bone 1 moves right by half the view's clip width.
    const float centres[6] = {-0.5f, 0, 0, 0, 0, 0};
    const float moves[6] = {-0.5f, 0, 0, 0.5f, 0, 0};
    const float rotations[18] = {-1, 0, 0, 0, -1, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    struct Case {
        int nbones;
        float bone;
        double shift;     // columns the triangle moves
    } cases[] = {
        {2, 1, double(TEST_VIEW) / 4},   // moved by bone 1: 0.5 of the clip width 2
        {2, 0, 0},                 // turned in place about its own centre
        {1, 1, 0},                 // bone 1 is past the count: the vertex stays unskinned
        {2, 200, 0},               // an index the arrays do not hold
    };
    shader_use(SHADER_LIT);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bone);
        shader_set_bones(c.nbones, centres, moves, rotations);
        draw_triangle(1, c.bone);
        const std::vector<int> lit = lit_pixels(RenderGlTest::read_view_pixels());
        ASSERT_GT(lit.size(), 200u);
        EXPECT_NEAR(lit_column(lit) - fixed, c.shift, 1.0);
    }
    shader_use(SHADER_FIXED);
}

TEST_F(ShaderTest, LitProgramsFogByTheEyeDistanceLikeTheFixedPipeline)
{
    ASSERT_EQ(shaders_init(), 1);
    static const uint8_t white[4] = {255, 255, 255, 255};
    const unsigned tid = solid_texture(white);
    for (int unit = 0; unit < 3; unit++)
        gl_state_bind_texture(unit, tid);
    // Only ambient light: material 1 x light 0.5 gives grey 0.5 in every lit program.
    const float half[4] = {0.5f, 0.5f, 0.5f, 1}, one[4] = {1, 1, 1, 1}, none[4] = {0, 0, 0, 1};
    glLightfv(GL_LIGHT0, GL_AMBIENT, half);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, none);
    glLightfv(GL_LIGHT0, GL_SPECULAR, none);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, one);
    const float red[4] = {1, 0, 0, 1};
    glFogfv(GL_FOG_COLOR, red);
    // The quad lies at depth 0.5 with w 1: density 2 ln 2 leaves half the colour.
    struct Case {
        float density;
        std::vector<int> colour;
    } cases[] = {{0, {128, 128, 128}}, {1.3862944f, {191, 64, 64}}};
    for (int program : {SHADER_LIT, SHADER_NORM_LIT, SHADER_NORM_SPEC_LIT, SHADER_TERRAIN})
        for (const Case &c : cases) {
            SCOPED_TRACE(std::to_string(program) + " density " + std::to_string(c.density));
            glFogf(GL_FOG_DENSITY, c.density);
            shader_use(program);
            shader_set_bones(0, nullptr, nullptr, nullptr);
            draw_quad();
            expect_colour(centre_colour(), c.colour, 2);
        }
    shader_use(SHADER_FIXED);
}

TEST_F(ShaderTest, GroundNormalsFollowTheGroundAndStayWithinTheirLimit)
{
    ASSERT_EQ(shaders_init(), 1);
    struct Case {
        const char *what;
        uint8_t tile[4];          // tile normal map texel: x, y, up, alpha
        uint8_t ground[4];        // coarse ground normal: x, light factor, z, alpha
        std::vector<int> out;     // x, light factor, z
    } cases[] = {
        {"flat tile on flat ground", {128, 128, 255, 255}, {128, 77, 128, 255}, {128, 77, 128}},
        {"flat tile takes the ground's tilt", {128, 128, 255, 255}, {200, 30, 128, 255},
         {200, 30, 128}},
        // Lying flat along x: flattened to 126/128 of a unit horizontally.
        {"steep tile", {255, 128, 128, 255}, {128, 200, 128, 255}, {253, 200, 128}},
    };
    shader_use(SHADER_TERRAIN_NORMALS);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const unsigned tile = solid_texture(c.tile), ground = solid_texture(c.ground);
        gl_state_bind_texture(0, tile);
        gl_state_bind_texture(1, ground);
        draw_quad();
        expect_colour(centre_colour(), c.out, 1);   // unflattened, the steep tile gives 255
    }
    shader_use(SHADER_FIXED);
}

TEST_F(ShaderTest, ReflectionLooksUpAroundThePoleTurnedByEnvmat)
{
    ASSERT_EQ(shaders_init(), 1);
    // Environment: left half red, right half blue. On the quad at eye depth 0 facing +z the
    // reflected view runs sideways (v.y near 0), so s = 0.5 + v.x / 4: blue right of the
    // middle, red left of it; envmat turned half round y swaps them.
    static const uint8_t env[6] = {255, 0, 0, 0, 0, 255};
    const unsigned tid = texture_upload(env, 2, 1, 3, 1, TEXTURE_NO_MIPMAPS);
    static const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    static const float half_turn[9] = {-1, 0, 0, 0, 1, 0, 0, 0, -1};
    struct Case {
        const float *envmat;
        std::vector<int> right, left;
    } cases[] = {{identity, {0, 0, 255}, {255, 0, 0}}, {half_turn, {255, 0, 0}, {0, 0, 255}}};
    for (int program : {SHADER_ENV, SHADER_NORM_ENV}) {
        // The normal map of "norm_env" points straight out of the surface.
        static const uint8_t flat[4] = {128, 128, 255, 255};
        const unsigned nmap = solid_texture(flat);
        gl_state_bind_texture(0, tid);
        gl_state_bind_texture(1, nmap);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::to_string(program) + (c.envmat == identity ? " identity" : " turned"));
            shader_set_envmat(c.envmat);
            EXPECT_EQ(shader_current(), SHADER_FIXED);
            shader_use(program);
            glColor4f(1, 1, 1, 1);
            gl_ext.MultiTexCoord3fARB(GL_TEXTURE1_ARB, 1, 0, 0);   // tangent
            draw_quad();
            const std::vector<uint8_t> rgb = RenderGlTest::read_view_pixels();
            auto at = [&](int column) {
                const size_t i = (size_t(TEST_VIEW / 2) * TEST_VIEW + column) * 3;
                return std::vector<int>{rgb[i], rgb[i + 1], rgb[i + 2]};
            };
            expect_colour(at(TEST_VIEW * 7 / 8), c.right, 24);
            expect_colour(at(TEST_VIEW / 8), c.left, 24);
        }
    }
    shader_use(SHADER_FIXED);
}
