// The text of plain ".jm" models and their writing into the home tree.
#include "plain_models.h"

#include "gen.h"

std::string plain_model_text(const std::vector<PlainMesh> &meshes)
{
    std::string out = "JM1\n";
    for (const PlainMesh &m : meshes) {
        out += gen_format("%g 1 %g %g %g %d %d\n", m.material, m.color[0], m.color[1],
                          m.color[2], (int)m.vertices.size(), (int)m.triangles.size() / 3);
        for (const PlainVertex &v : m.vertices)
            out += gen_format("%.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f\n", v.p[0], v.p[1], v.p[2],
                              v.n[0], v.n[1], v.n[2], v.uv[0], v.uv[1]);
        for (size_t t = 0; t < m.triangles.size(); t += 3)
            out += gen_format("%d %d %d\n", m.triangles[t], m.triangles[t + 1], m.triangles[t + 2]);
    }
    return out;
}

void plain_model_write(const char *name, const std::vector<PlainMesh> &meshes)
{
    gen_write_text(name + 1, plain_model_text(meshes));   // the home tree holds the name after '@'
}
