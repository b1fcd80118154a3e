// The GLSL sources of the seven programs, kept apart from the code that builds them.
#pragma once

struct ShaderSource {
    const char *name;                // as the build errors name the program
    const char *const *vertex;       // pieces of the vertex shader, null-terminated
    const char *const *fragment;     // pieces of the fragment shader, null-terminated
};

// Index 1 .. 7 (entry 0, the fixed pipeline, has no sources).
extern const ShaderSource shader_sources[8];
