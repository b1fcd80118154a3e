// Plain ".jm" models of the track's objects, in the first versioned form: per mesh a
// material line (shininess, alpha, colour), vertices with normals and picture coordinates
// and triangles; no bones and no simpler versions.
#pragma once

#include <string>
#include <vector>

struct PlainVertex {
    float p[3], n[3], uv[2];   // position ft, unit normal, picture point (v runs up)
};

struct PlainMesh {
    float material;            // shininess, -1 reflection layer, -2 self-lit
    float color[3];            // specular colour (lit), tint (reflection), own colour (self-lit)
    std::vector<PlainVertex> vertices;
    std::vector<int> triangles;   // three vertex numbers each
};

// The model's ".jm" text.
std::string plain_model_text(const std::vector<PlainMesh> &meshes);
// Writes the model under its data name ("@" and the name in the home tree).
void plain_model_write(const char *name, const std::vector<PlainMesh> &meshes);
