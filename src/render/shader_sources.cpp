// GLSL 1.10 sources of the seven programs, each a list of pieces handed to the driver
// together. Every source starts with the bone limit; the model programs (1 .. 5) share one
// skinning vertex part, the lit ones one fragment lighting and fog part.
#include "render/shader_sources.h"

// Every source list begins with this piece, so MAX_BONE is defined before SKIN sizes its uniform
// arrays. Raising it enlarges bone_c, bone_t and bone_r in every skinned program, and skin_bone
// starts using bone indices up to the new limit.
static const char HEAD[] = "#define MAX_BONE 10\n";

// Skinning: four weights in texture coordinate set 2, four bone indices in set 3, the
// tangent in set 1. An index at or past nbones (the model reader allows up to 256, the
// arrays hold MAX_BONE) weighs nothing; a vertex left with no weight at all is not skinned.
static const char SKIN[] = R"(
uniform int nbones;
uniform vec3 bone_c[MAX_BONE];
uniform vec3 bone_t[MAX_BONE];
uniform mat3 bone_r[MAX_BONE];
vec3 skin_pos;
vec3 skin_nrm;
vec3 skin_tan;
float skin_sum;

void skin_bone(float index, float w)
{
    int b = int(index + 0.5);
    if (w == 0.0 || b < 0 || b >= nbones || b >= MAX_BONE)
        return;
    skin_pos += w * (bone_r[b] * (gl_Vertex.xyz - bone_c[b]) + bone_t[b]);
    skin_nrm += w * (bone_r[b] * gl_Normal);
    skin_tan += w * (bone_r[b] * gl_MultiTexCoord1.xyz);
    skin_sum += w;
}

// Places the vertex; returns its eye-space position. With no bones the fixed transform.
vec4 skin_vertex()
{
    skin_pos = vec3(0.0);
    skin_nrm = vec3(0.0);
    skin_tan = vec3(0.0);
    skin_sum = 0.0;
    if (nbones > 0) {
        vec4 w = gl_MultiTexCoord2;
        vec4 b = gl_MultiTexCoord3;
        skin_bone(b.x, w.x);
        skin_bone(b.y, w.y);
        skin_bone(b.z, w.z);
        skin_bone(b.w, w.w);
    }
    if (skin_sum == 0.0) {
        skin_nrm = gl_Normal;
        skin_tan = gl_MultiTexCoord1.xyz;
        gl_Position = ftransform();
        return gl_ModelViewMatrix * gl_Vertex;
    }
    vec4 pos = vec4(skin_pos, 1.0);
    gl_Position = gl_ModelViewProjectionMatrix * pos;
    return gl_ModelViewMatrix * pos;
}
)";

// Lighting values of light 0 for the lit programs.
static const char LIT_VARYINGS[] = R"(
varying vec4 diffuse;
varying vec4 ambient;
varying vec3 light_dir;
varying vec3 eye_pos;
varying vec3 normal;
)";

// main is left open on purpose: LIT_VS closes it with a bare brace, while NORM_LIT_VS first adds
// its tangent line inside the same body. Diffuse and ambient are material times light 0, plus the
// light model's global ambient. The light's position xyz is taken as a direction, and its w is not
// read.
static const char LIT_VERTEX_MAIN[] = R"(
void main()
{
    eye_pos = skin_vertex().xyz;
    normal = normalize(gl_NormalMatrix * skin_nrm);
    diffuse = gl_FrontMaterial.diffuse * gl_LightSource[0].diffuse;
    ambient = gl_FrontMaterial.ambient * gl_LightSource[0].ambient +
              gl_LightModel.ambient * gl_FrontMaterial.ambient;
    ambient.a = min(ambient.a, 1.0);
    light_dir = normalize(gl_LightSource[0].position.xyz);
    gl_TexCoord[0] = gl_TextureMatrix[0] * gl_MultiTexCoord0;
)";

// Exponential fog like the fixed pipeline's, from the fragment's eye distance.
static const char FOG[] = R"(
vec4 fogged(vec4 colour)
{
    float z = gl_FragCoord.z / gl_FragCoord.w;
    float f = clamp(exp2(-1.4426950408889634 * gl_Fog.density * z), 0.0, 1.0);
    return vec4(mix(gl_Fog.color.rgb, colour.rgb, f), colour.a);
}
)";

// colour = (ambient + diffuse * n.l) * texture + specular; both terms vanish when the
// surface faces away from the light.
static const char SHADE[] = R"(
vec4 shade(vec3 n, vec4 texel, vec3 spec_colour, float exponent, float light)
{
    vec3 l = normalize(light_dir);
    vec3 v = normalize(eye_pos);
    float nl = dot(n, l);
    vec4 colour = ambient;
    vec3 spec = vec3(0.0);
    if (nl > 0.0) {
        colour += diffuse * nl * light;
        float r = max(0.0, dot(reflect(v, n), l));
        spec = gl_LightSource[0].specular.rgb * spec_colour * pow(r, exponent) * light;
    }
    colour.a = min(colour.a, 1.0);
    colour *= texel;
    colour.rgb += spec;
    return fogged(colour);
}
)";

// The normal from a tangent-space normal map: the tangent made orthogonal to the normal,
// bitangent = normal x tangent.
static const char NORMAL_MAP[] = R"(
uniform sampler2D nmap;
vec3 mapped_normal(vec2 st)
{
    vec3 m = texture2D(nmap, st).xyz * 2.0 - 1.0;
    vec3 n = normalize(normal);
    vec3 t = tangent - n * dot(n, tangent);
    t = dot(t, t) > 0.0 ? normalize(t) : vec3(0.0);
    vec3 b = cross(n, t);
    return normalize(t * m.x + b * m.y + n * m.z);
}
)";

// Reflection lookup: the reflected view direction turned by envmat, mapped around the pole.
static const char ENV_LOOKUP[] = R"(
uniform mat3 envmat;
uniform sampler2D tex;
vec4 reflection(vec3 n)
{
    vec3 v = normalize(envmat * reflect(normalize(eye_pos), n));
    float h = length(v.xz);
    vec2 d = h > 0.0 ? v.xz / h : vec2(0.0);
    vec2 st = d * acos(clamp(v.y, -1.0, 1.0)) * 0.15915494309189535 + 0.5;
    return texture2D(tex, st);
}
)";

// The pieces are joined in this order, and the null entry ends the list. The final brace closes
// the main that LIT_VERTEX_MAIN opened.
static const char *const LIT_VS[] = {HEAD, SKIN, LIT_VARYINGS, LIT_VERTEX_MAIN, "}\n", nullptr};

// This stage repeats LIT_VARYINGS so its inputs match the vertex outputs by name. FOG must come
// before SHADE because shade calls fogged. It passes the material's specular colour and shininess,
// with a light factor of 1.
static const char *const LIT_FS[] = {HEAD, LIT_VARYINGS, FOG, SHADE, R"(
uniform sampler2D tex;
void main()
{
    vec4 texel = texture2D(tex, gl_TexCoord[0].st);
    gl_FragColor = shade(normalize(normal), texel, gl_FrontMaterial.specular.rgb,
                         gl_FrontMaterial.shininess, 1.0);
}
)", nullptr};

// This vertex part serves both norm_lit and norm_spec_lit. The tangent is carried in eye space but
// not normalized; NORMAL_MAP makes it orthogonal to the normal and normalizes it per fragment.
static const char *const NORM_LIT_VS[] = {HEAD, SKIN, LIT_VARYINGS, "varying vec3 tangent;\n",
                                          LIT_VERTEX_MAIN,
                                          "    tangent = gl_NormalMatrix * skin_tan;\n}\n",
                                          nullptr};

// NORMAL_MAP reads the tangent and normal varyings, so it must follow both declarations. The
// colour texture and the normal map are sampled at the same coordinates.
static const char *const NORM_LIT_FS[] = {HEAD, LIT_VARYINGS, "varying vec3 tangent;\n", FOG, SHADE,
                                          NORMAL_MAP, R"(
uniform sampler2D tex;
void main()
{
    vec2 st = gl_TexCoord[0].st;
    gl_FragColor = shade(mapped_normal(st), texture2D(tex, st), gl_FrontMaterial.specular.rgb,
                         gl_FrontMaterial.shininess, 1.0);
}
)", nullptr};

// The specular map's rgb gives the specular colour, and its alpha gives the exponent as a * 128 +
// 0.125. For example, alpha 0.5 gives 64.125. Full alpha gives 128.125, which is at or past
// 127.875, so the material's shininess is used instead.
static const char *const NORM_SPEC_LIT_FS[] = {HEAD, LIT_VARYINGS, "varying vec3 tangent;\n", FOG,
                                               SHADE, NORMAL_MAP, R"(
uniform sampler2D tex;
uniform sampler2D smap;
void main()
{
    vec2 st = gl_TexCoord[0].st;
    vec4 s = texture2D(smap, st);
    float exponent = s.a * 128.0 + 0.125;
    if (exponent >= 127.875)
        exponent = gl_FrontMaterial.shininess;
    gl_FragColor = shade(mapped_normal(st), texture2D(tex, st), s.rgb, exponent, 1.0);
}
)", nullptr};

// The reflection programs carry the vertex colour in place of the lighting terms. That colour
// scales the reflected texel.
static const char ENV_VARYINGS[] = R"(
varying vec4 colour;
varying vec3 eye_pos;
varying vec3 normal;
)";

// No lighting is computed here. eye_pos and the eye-space normal feed reflection() in the fragment
// stage, and gl_Color is passed through unchanged.
static const char *const ENV_VS[] = {HEAD, SKIN, ENV_VARYINGS, R"(
void main()
{
    eye_pos = skin_vertex().xyz;
    normal = normalize(gl_NormalMatrix * skin_nrm);
    colour = gl_Color;
    gl_TexCoord[0] = gl_TextureMatrix[0] * gl_MultiTexCoord0;
}
)", nullptr};

// The interpolated normal is normalized again before the lookup. FOG is not among these pieces, so
// the reflection is never fogged.
static const char *const ENV_FS[] = {HEAD, ENV_VARYINGS, ENV_LOOKUP, R"(
void main()
{
    gl_FragColor = reflection(normalize(normal)) * colour;
}
)", nullptr};

// This matches ENV_VS, plus the eye-space tangent that NORMAL_MAP needs in the fragment stage.
static const char *const NORM_ENV_VS[] = {HEAD, SKIN, ENV_VARYINGS, R"(
varying vec3 tangent;
void main()
{
    eye_pos = skin_vertex().xyz;
    normal = normalize(gl_NormalMatrix * skin_nrm);
    tangent = gl_NormalMatrix * skin_tan;
    colour = gl_Color;
    gl_TexCoord[0] = gl_TextureMatrix[0] * gl_MultiTexCoord0;
}
)", nullptr};

// Two separate samplers are used: nmap from NORMAL_MAP and tex from ENV_LOOKUP. The normal map is
// read at texture coordinate set 0.
static const char *const NORM_ENV_FS[] = {HEAD, ENV_VARYINGS, "varying vec3 tangent;\n", ENV_LOOKUP,
                                          NORMAL_MAP, R"(
void main()
{
    gl_FragColor = reflection(mapped_normal(gl_TexCoord[0].st)) * colour;
}
)", nullptr};

// A tile's normal map turned into ground-space normals over the coarse ground normal. The
// tile texture is drawn into a ground texture, so its screen axes are the ground's x and z.
static const char *const TERRAIN_NORMALS_VS[] = {HEAD, R"(
void main()
{
    gl_Position = ftransform();
    gl_TexCoord[0] = gl_TextureMatrix[0] * gl_MultiTexCoord0;
    gl_TexCoord[1] = gl_TextureMatrix[1] * gl_Vertex;
}
)", nullptr};

// The tile map's red, blue and green become x, up and z. The map is then turned by the screen
// direction of s; if s grows along screen x, dir is (1, 0) and nothing turns. Next it is tilted
// onto the coarse normal's frame, and x and z are packed into red and blue while green keeps the
// ground's light factor. The limit keeps the up component that TERRAIN_FS rebuilds from x and z
// above zero: a horizontal length of 1 is cut to about 0.984, giving a y of about 0.176.
static const char *const TERRAIN_NORMALS_FS[] = {HEAD, R"(
uniform sampler2D tex;
uniform sampler2D base;
void main()
{
    vec4 t = texture2D(tex, gl_TexCoord[0].st);
    vec3 m = t.rgb * 2.0 - 1.0;
    vec3 n = vec3(m.r, m.b, m.g);
    // Turned in the ground plane by the screen direction of the tile's s axis.
    vec2 ds = vec2(dFdx(gl_TexCoord[0].s), dFdy(gl_TexCoord[0].s));
    float dl = length(ds);
    vec2 dir = dl > 0.0 ? ds / dl : vec2(1.0, 0.0);
    n = vec3(dir.x * n.x - dir.y * n.z, n.y, dir.y * n.x + dir.x * n.z);
    // Tilted onto the coarse ground normal (r, b: x, z; g: the light factor).
    vec4 g = texture2D(base, gl_TexCoord[1].st);
    float gx = g.r * 2.0 - 1.0;
    float gz = g.b * 2.0 - 1.0;
    vec3 up = vec3(gx, sqrt(max(0.0, 1.0 - gx * gx - gz * gz)), gz);
    vec3 ax = cross(up, vec3(0.0, 0.0, 1.0));
    ax = dot(ax, ax) > 0.0 ? normalize(ax) : vec3(1.0, 0.0, 0.0);
    vec3 az = cross(ax, up);
    vec3 r = normalize(ax * n.x + up * n.y + az * n.z);
    // Steeper than the ground normal texture can hold: flattened to its limit.
    const float limit = 126.0 / 128.0;
    float h = length(r.xz);
    if (h > limit) {
        r.xz *= limit / h;
        r.y = sqrt(1.0 - limit * limit);
    }
    gl_FragColor = vec4((r.x + 1.0) * 0.5, g.g, (r.z + 1.0) * 0.5, t.a);
}
)", nullptr};

// There is no normal varying here, because the normal comes per fragment from the ground normal
// texture. The four names are the ones SHADE reads.
static const char TERRAIN_VARYINGS[] = R"(
varying vec4 diffuse;
varying vec4 ambient;
varying vec3 light_dir;
varying vec3 eye_pos;
)";

// There is no skinning and no global ambient term, unlike LIT_VERTEX_MAIN. The ambient alpha is
// left unclamped here, and shade clamps it after adding diffuse.
static const char *const TERRAIN_VS[] = {HEAD, TERRAIN_VARYINGS, R"(
void main()
{
    gl_Position = ftransform();
    eye_pos = (gl_ModelViewMatrix * gl_Vertex).xyz;
    diffuse = gl_FrontMaterial.diffuse * gl_LightSource[0].diffuse;
    ambient = gl_FrontMaterial.ambient * gl_LightSource[0].ambient;
    light_dir = normalize(gl_LightSource[0].position.xyz);
    gl_TexCoord[0] = gl_TextureMatrix[0] * gl_MultiTexCoord0;
}
)", nullptr};

// nmap holds TERRAIN_NORMALS_FS's layout: x in red, z in blue, y rebuilt as the non-negative root,
// and green as the light factor. That factor scales diffuse and specular but not ambient. In smap,
// red is a grey specular strength and green the exponent; for example, green 0.5 gives 64.125.
static const char *const TERRAIN_FS[] = {HEAD, TERRAIN_VARYINGS, FOG, SHADE, R"(
uniform sampler2D tex;
uniform sampler2D nmap;
uniform sampler2D smap;
void main()
{
    vec2 st = gl_TexCoord[0].st;
    vec4 g = texture2D(nmap, st);
    vec4 s = texture2D(smap, st);
    float x = g.r * 2.0 - 1.0;
    float z = g.b * 2.0 - 1.0;
    vec3 n = normalize(gl_NormalMatrix * vec3(x, sqrt(max(0.0, 1.0 - x * x - z * z)), z));
    gl_FragColor = shade(n, texture2D(tex, st), vec3(s.r), s.g * 128.0 + 0.125, g.g);
}
)", nullptr};

// A program's number is its position here, and entry 0 has no sources. norm_lit and norm_spec_lit
// share a vertex part but use different fragment parts, so reordering this table changes which
// sources each number compiles.
const ShaderSource shader_sources[8] = {
    {"", nullptr, nullptr},
    {"lit", LIT_VS, LIT_FS},
    {"env", ENV_VS, ENV_FS},
    {"norm_lit", NORM_LIT_VS, NORM_LIT_FS},
    {"norm_env", NORM_ENV_VS, NORM_ENV_FS},
    {"norm_spec_lit", NORM_LIT_VS, NORM_SPEC_LIT_FS},
    {"terrain_normals", TERRAIN_NORMALS_VS, TERRAIN_NORMALS_FS},
    {"terrain", TERRAIN_VS, TERRAIN_FS},
};
