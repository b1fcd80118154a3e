// The seven GLSL programs (ARB shader objects) the renderer draws with when the driver has
// them: lit, reflecting and normal-mapped models (skinned by up to MAX_BONE bones), and the
// ground's two. Program 0 is the fixed-function pipeline, always there.
#pragma once

enum ShaderProgram {
    SHADER_FIXED = 0,            // fixed-function pipeline
    SHADER_LIT = 1,              // "lit": one texture, material specular
    SHADER_ENV = 2,              // "env": environment reflection pass
    SHADER_NORM_LIT = 3,         // "norm_lit": lit with a tangent-space normal map
    SHADER_NORM_ENV = 4,         // "norm_env": reflection with a normal map
    SHADER_NORM_SPEC_LIT = 5,    // "norm_spec_lit": normal map and specular map
    SHADER_TERRAIN_NORMALS = 6,  // "terrain_normals": composes ground normal textures
    SHADER_TERRAIN = 7,          // "terrain": ground with colour, normal and specular textures
    SHADER_COUNT = 8,
};

enum {
    MAX_BONE = 10,               // bones a skinned program takes
};

// Builds the seven programs when the driver has both shader extensions (after
// gl_caps_init). A failed compile or link logs "%s for %s:\n%s\n" (the step, the program's
// name, the driver's message) and switches every program off. 1 when all are built.
int shaders_init();
// Deletes the programs (before the context goes); shader_use then selects nothing.
void shaders_shutdown();
// 1 while the programs are built and usable.
int shaders_enabled();
// Makes program index (0 .. 7) current; nothing when it already is or for another index.
// With programs off every index selects the fixed pipeline.
void shader_use(int index);
// The index last made current.
int shader_current();
// Program switches that reached the driver (statistics).
int shader_switches();
// The program object of index 1 .. 7; 0 otherwise or while programs are off.
unsigned shader_handle(int index);
// Loads the bones into the current (skinned) program: nbones (limited to 0 .. MAX_BONE) and,
// above 0, nbones centres and translations (x, y, z each) and rotations (3 x 3, row-major).
// A vertex's bone index at or past nbones weighs nothing. Nothing without a current program.
void shader_set_bones(int nbones, const float *centres, const float *translations,
                      const float *rotations);
// Loads the reflection matrix (3 x 3, row-major) into "env" and "norm_env", then selects the
// fixed pipeline.
void shader_set_envmat(const float *matrix);

// Replaces the sources of program index (1 .. 7) for the next shaders_init (tests feed a
// broken one); null sources restore the built-in ones.
void shaders_set_source(int index, const char *vertex, const char *fragment);
