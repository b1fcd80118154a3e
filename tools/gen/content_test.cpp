// Guards of the shipped content: every track loads headless without a message, its timing
// covers the lap on the riding surface, its start grid stands level, every file it names is
// in the archive; the part shapes load and match the build's digest; the data check
// accepts the archive and refuses it after one changed byte; the computer riders have a
// line through every gate of every track at every skill; every bike model, robot and texture
// choice dresses a bike without a message.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "ai/autopilot.h"
#include "ai/lines.h"
#include "archive.h"
#include "bike/bike.h"
#include "bike/graphics.h"
#include "bike/model.h"
#include "bike/shape.h"
#include "common/console.h"
#include "common/ripemd160.h"
#include "course.h"
#include "skies.h"
#include "venue.h"
#include "files/build_digest.h"
#include "files/data.h"
#include "race/demo.h"
#include "race/series.h"
#include "settings/settings.h"
#include "settings/setup.h"
#include "render/image.h"
#include "render/model.h"
#include "testsupport/testsupport.h"
#include "track/billboards.h"
#include "track/decals.h"
#include "track/track.h"

namespace {

std::string archive_dir()
{
    std::string path = RUTMOOR_GEN_ARCHIVE;
    return path.substr(0, path.rfind('/'));
}

// Only the shipped archive is visible: the installation directory is the build's, the
// home directory an empty scratch one.
struct ShippedData {
    TempDir home;
    ScopedEnv qz{"QZ_HOME", archive_dir().c_str()};
    ScopedEnv xdg{"XDG_DATA_HOME", home.path.c_str()};
    ShippedData() { data_reset(); }
    ~ShippedData() { data_reset(); }
};

bool in_archive(const char *name)
{
    if (!name)
        return true;
    DataStream *s = data_open(name, "rb");
    if (s)
        data_close(s);
    return s != nullptr;
}

std::string messages()
{
    std::string out;
    for (int i = CONSOLE_RING_LINES - 1; i >= 0; i--)
        if (const char *line = console_ring_line(i))
            out += std::string(line) + "\n";
    return out;
}

const Course *course_named(const char *name)
{
    static Course courses[8];
    for (int i = 0; i < course_count(); i++) {
        if (courses[i].points.empty())
            course_build(i, &courses[i]);
        if (!strcmp(courses[i].name, name))
            return &courses[i];
    }
    return nullptr;
}

// Every name a loaded track refers to.
std::set<std::string> named_files(const Track *t)
{
    std::set<std::string> names;
    auto add = [&](const char *n) {
        if (n)
            names.insert(n);
    };
    for (int i = 0; i < t->terrain.surface_count; i++) {
        add(t->terrain.surfaces[i].texture_name);
        for (const RoostType &r : t->terrain.surfaces[i].roost)
            if (r.kind)
                add(r.texture_name);
    }
    for (int i = t->first_billboard; i < t->billboards.count; i++)
        add(array_get<Billboard>(&t->billboards, i)->texture_name);
    for (int i = 0; i < t->statues.count; i++) {
        const Statue *s = array_get<Statue>(&t->statues, i);
        add(s->model_name);
        add(s->texture_name);
        add(s->shape_name);
    }
    for (const char *p : t->flaggers.start.pictures)
        add(p);
    for (const char *p : t->flaggers.lap_board.pictures)
        add(p);
    for (int i = 0; i < t->flaggers.list.count; i++) {
        add(array_get<Flagger>(&t->flaggers.list, i)->texture_name);
        add(array_get<Flagger>(&t->flaggers.list, i)->texture_active_name);
    }
    for (int i = 0; i < t->terrain.decals.count; i++)
        add(array_get<Decal>(&t->terrain.decals, i)->texture);
    for (const char *sky : t->lighting.sky)
        add(sky);
    add(t->lighting.sky_env);
    for (int f = 0; f < t->lighting.flares.count; f++) {
        const Flare *flare = array_get<Flare>(&t->lighting.flares, f);
        for (int e = 0; e < flare->element_count; e++)
            add(flare->elements[e].texture_name);
    }
    return names;
}

}   // namespace

TEST(Content, EveryTrackLoadsCleanWithItsLapGridAndFiles)
{
    ShippedData data;
    ASSERT_EQ(tracks_scan(), course_count());
    for (int i = 0; i < track_list()->count; i++) {
        const char *name = track_list()->names[i];
        SCOPED_TRACE(name);
        const Course *course = course_named(name);
        ASSERT_NE(course, nullptr);
        EXPECT_STREQ(track_list()->descs[i], course->desc);

        console_clear();
        ASSERT_EQ(track_load(name), 1);
        EXPECT_EQ(messages(), "");
        const Track *t = track_get();
        const Timing &timing = t->timing;

        // Checkpoints lie on the riding surface, close enough that none of the lap is
        // skipped, and the normal lap passes every one of them once.
        ASSERT_GT(timing.gate_count, 8);
        for (int g = 0; g < timing.gate_count; g++) {
            const Gate &gate = timing.gates[g];
            const CoursePoint &p = course->points[course_nearest(*course, gate.pos.x, gate.pos.z)];
            EXPECT_LT(hypotf(p.x - gate.pos.x, p.z - gate.pos.z), 0.5f * p.width - 2) << g;
            EXPECT_GE(surface_at(&t->terrain, gate.pos.x, gate.pos.z), 0);
            EXPECT_NEAR(gate.pos.y, terrain_height(&t->terrain, gate.pos.x, gate.pos.z), 0.05f);
            const Gate &next = timing.gates[(g + 1) % timing.gate_count];
            EXPECT_LT(hypotf(next.pos.x - gate.pos.x, next.pos.z - gate.pos.z), 100.0f) << g;
        }
        std::set<int> normal;
        for (int k = 0; k < timing.normal_lap_len; k++)
            normal.insert(timing.lap_order[timing.first_lap_len + k] % LAP_ENTRY_FLAGGED);
        EXPECT_EQ((int)normal.size(), timing.gate_count);
        EXPECT_EQ(timing.lap_order[timing.first_lap_len - 1], 0);   // both laps end at the finish
        EXPECT_LE(timing.first_lap_len, timing.normal_lap_len);
        EXPECT_LT(timing.first_lap_counted, timing.first_lap_len);   // some entries flagged

        // The start grid: one place per gate, all at one height on level ground, the
        // front wheel's and the gate's ground included.
        EXPECT_GE(timing.start_count, 20);
        float grid_y = terrain_height(&t->terrain, timing.start_pos[0].x, timing.start_pos[0].z);
        for (int s = 0; s < timing.start_count; s++) {
            float h = timing.start_heading[s];
            for (float ahead : {-10.0f, 0.0f, 3.0f}) {
                float x = timing.start_pos[s].x - ahead * sinf(h);
                float z = timing.start_pos[s].z - ahead * cosf(h);
                EXPECT_NEAR(terrain_height(&t->terrain, x, z), grid_y, 0.05f) << s;
                Vec3 n;
                terrain_face_normal(&t->terrain, x, z, &n);
                EXPECT_GT(n.y / vec_length(n), 0.9995f) << s;
            }
        }

        // Every tile picture has its normal and specular map beside it, of its size.
        for (int s = 0; s < t->terrain.surface_count; s++) {
            const char *tile = t->terrain.surfaces[s].texture_name;
            if (!tile) continue;
            const Image *picture = image_get(tile);
            ASSERT_NE(picture, nullptr) << tile;
            for (const char *suffix : {"_norm", "_spec"}) {
                std::string map = tile;
                map.insert(map.rfind('.'), suffix);
                const Image *m = image_get(map.c_str());
                ASSERT_NE(m, nullptr) << map;
                EXPECT_EQ(m->width, picture->width) << map;
                EXPECT_EQ(m->height, picture->height) << map;
            }
        }

        // Every file named is in the archive and decodes as what it is.
        for (const std::string &file : named_files(t)) {
            EXPECT_TRUE(in_archive(file.c_str())) << file;
            const char *dot = strrchr(file.c_str(), '.');
            if (!strcmp(dot, ".png") || !strcmp(dot, ".ppm"))
                EXPECT_NE(image_get(file.c_str()), nullptr) << file;
            else if (!strcmp(dot, ".seq"))
                EXPECT_TRUE(image_get(file.c_str()) && image_get(file.c_str())->anim) << file;
            else if (!strcmp(dot, ".jm"))
                EXPECT_NE(model_get(file.c_str()), nullptr) << file;
            else if (!strcmp(dot, ".shp"))
                EXPECT_NE(shape_load(file.c_str()), nullptr) << file;
            else
                ADD_FAILURE() << "unexpected kind of file " << file;
        }
        // At least five surfaces of distinct grip, and transition tiles whose picture names
        // give the editor their base, their grass overlay and their corner mask.
        ASSERT_GE(t->terrain.surface_count, 5 + 14);
        for (int a = 0; a < 5; a++)
            for (int b = a + 1; b < 5; b++)
                EXPECT_NE(surface_friction(&t->terrain.surfaces[a], 400),
                          surface_friction(&t->terrain.surfaces[b], 400));
        int transitions = 0, alternates = 0;
        for (int k = 5; k < t->terrain.surface_count; k++) {
            int code = t->terrain.surfaces[k].transition;
            int base = code >> 16, overlay = (code >> 8) & 255, mask = code & 255;
            EXPECT_LT(base, 5) << k;
            if (overlay == base && mask == 0) {   // another picture of a base
                EXPECT_EQ(surface_friction(&t->terrain.surfaces[k], 400),
                          surface_friction(&t->terrain.surfaces[base], 400));
                alternates++;
                continue;
            }
            EXPECT_EQ(overlay, 3) << k;   // grass
            EXPECT_TRUE(mask >= 1 && mask <= 14) << k;
            EXPECT_NE(surface_friction(&t->terrain.surfaces[k], 400), 0.0f);
            transitions++;
        }
        EXPECT_EQ(transitions % 14, 0);
        EXPECT_EQ(alternates, 5);

        // Berms rise on the outside of turns, off-camber turns fall away from it.
        int berms = 0, off_camber = 0;
        for (size_t k = 20; k + 20 < course->points.size(); k += 10) {
            const CoursePoint &a = course->points[k - 20], &p = course->points[k];
            const CoursePoint &b = course->points[k + 20];
            float turn = a.dir_x * b.dir_z - a.dir_z * b.dir_x;   // > 0 turning right
            if (fabsf(turn) < 0.3f)
                continue;
            float out = turn > 0 ? -1.0f : 1.0f, half = 0.5f * p.width - 1;
            float outside = terrain_height(&t->terrain, p.x - p.dir_z * half * out,
                                           p.z + p.dir_x * half * out);
            float inside = terrain_height(&t->terrain, p.x + p.dir_z * half * out,
                                          p.z - p.dir_x * half * out);
            berms += outside > inside + 2;
            off_camber += outside < inside - 1;
        }
        EXPECT_GT(berms, 3);
        if (!strcmp(name, "rabbithill")) {
            EXPECT_GT(off_camber, 0);
        }
        // Nothing but the start gates stands on the riding surface.
        auto off_course = [&](Vec3 pos, float clearance) {
            const CoursePoint &p = course->points[course_nearest(*course, pos.x, pos.z)];
            return hypotf(p.x - pos.x, p.z - pos.z) > 0.5f * p.width + clearance;
        };
        for (int k = timing.start_count; k < t->statues.count; k++)
            EXPECT_TRUE(off_course(array_get<Statue>(&t->statues, k)->pos, 1)) << "statue " << k;
        for (int k = t->first_billboard; k < t->billboards.count; k++)
            EXPECT_TRUE(off_course(array_get<Billboard>(&t->billboards, k)->pos, 3))
                << "billboard " << k;
        EXPECT_NE(t->map_picture, nullptr);
        EXPECT_GE(t->statues.count, timing.start_count + 10);
        track_unload();
    }
}

TEST(Content, BikePartShapesLoadAndMatchTheBuildDigest)
{
    ShippedData data;
    const char *parts[] = {"@generic_frame.shp",    "@generic_fork_upper.shp",
                           "@generic_fork_lower.shp", "@generic_swingarm.shp",
                           "@front_wheel.shp",      "@rear_wheel.shp",
                           "@generic_rider.shp"};
    Ripemd160 ctx;
    ripemd160_init(&ctx);
    for (const char *part : parts) {
        const Shape *shape = shape_load(part);
        ASSERT_NE(shape, nullptr) << part;
        EXPECT_GE(shape->count, 4) << part;
        EXPECT_LT(shape->bounding_radius, 3.0f) << part;
        DataStream *s = data_open(part, "rb");
        char buffer[512];
        int got;
        while ((got = data_read(s, buffer, sizeof buffer)) > 0)
            ripemd160_update(&ctx, buffer, got);
        data_close(s);
    }
    uint8_t digest[20];
    char hex[41];
    ripemd160_final(&ctx, digest);
    ripemd160_hex(digest, hex);
    EXPECT_STREQ(hex, FIXED_FILES_DIGEST);
    EXPECT_TRUE(in_archive("@startgate.shp") && in_archive("@startgate.jm") &&
                in_archive("@startgate.ppm"));
    for (const char *c : {"50", "125", "250", "250f", "450f"})
        EXPECT_TRUE(in_archive(("@default" + std::string(c) + ".braap").c_str())) << c;
}

TEST(Content, DataCheckAcceptsTheArchiveAndRefusesOneChangedByte)
{
    std::string archive = read_whole_file(RUTMOOR_GEN_ARCHIVE);
    ASSERT_GT(archive.size(), 1048576u);
    TempDir install, home;
    ScopedEnv qz("QZ_HOME", install.path.c_str());
    ScopedEnv xdg("XDG_DATA_HOME", home.path.c_str());
    install.write("zzzz.saf", archive);
    data_reset();
    EXPECT_EQ(data_check(), 1);
    for (size_t at : {(size_t)0, archive.size() / 3 % 1048576, (size_t)1048575}) {
        std::string changed = archive;
        changed[at] ^= 1;
        install.write("zzzz.saf", changed);
        data_reset();
        EXPECT_EQ(data_check(), 0) << at;
    }
    data_reset();
}

TEST(Content, CourseSectionsKeepTheirShouldersApart)
{
    // Parts of the lap far apart along the course must not share ground, or the cut of
    // one would slice through the other.
    for (int i = 0; i < course_count(); i++) {
        Course c;
        course_build(i, &c);
        SCOPED_TRACE(c.name);
        int n = (int)c.points.size();
        for (int a = 0; a < n; a += 3)
            for (int b = a + 3; b < n; b += 3) {
                float along = std::min(c.points[b].s - c.points[a].s,
                                       c.length - (c.points[b].s - c.points[a].s));
                float need = 0.5f * (c.points[a].width + c.points[b].width) + 2 * c.shoulder;
                if (along < need * 2)
                    continue;
                float d = hypotf(c.points[a].x - c.points[b].x, c.points[a].z - c.points[b].z);
                ASSERT_GT(d, 0.5f * (c.points[a].width + c.points[b].width) + 6)
                    << c.points[a].s << " and " << c.points[b].s;
            }
    }
}

TEST(Content, BothSeriesLoadOverTheShippedTracks)
{
    ShippedData data;
    ASSERT_EQ(tracks_scan(), course_count());
    series_load_all(0);
    ASSERT_EQ(series_count(), 2);
    for (int i = 0; i < series_count(); i++) {
        const Series *series = series_get(i);
        SCOPED_TRACE(series->title);
        EXPECT_GE(series->event_count, 3);
        EXPECT_GT(series->robots, 14);
        for (int e = 0; e < series->event_count; e++) {
            EXPECT_EQ(series->events[e].points[0], 25);
            EXPECT_GT(series->events[e].laps, 0);
        }
    }
}

TEST(Content, EveryTrackShipsALineThroughEveryGateAtEverySkill)
{
    // A gate with no line holds every robot there for the rest of the race.
    ShippedData data;
    ASSERT_EQ(tracks_scan(), course_count());
    for (int i = 0; i < track_list()->count; i++) {
        const char *name = track_list()->names[i];
        ASSERT_EQ(track_load(name), 1);
        lines_init(&track_get()->timing, name);
        ASSERT_NE(lines_table(), nullptr) << name;
        for (int skill = 0; skill < 3; skill++) {
            SCOPED_TRACE(std::string(name) + " " + lines_file_name(skill));
            EXPECT_GT(lines_load(lines_file_name(skill)), 0);
            for (int row = 0; row < lines_table()->rows; row++)
                EXPECT_GT(line_row_used(row), 0) << "row " << row;
        }
        lines_free();
        track_unload();
    }
}

// The venue: every track has its own sky of five faces and a reflection picture, lit by
// the sun it names, with the sun disc white in the sun's direction (night has none); the
// statue models have their simpler versions, some meshes reflect or light themselves, and
// the stadium's flares sit just in front of its floodlights' lamps.
TEST(Content, EveryTrackHasItsSkyVenueAndFlares)
{
    ShippedData data;
    ASSERT_EQ(tracks_scan(), course_count());
    for (const char *lod : VENUE_LODS) {
        const Model *m = model_get(lod);
        EXPECT_NE(m, nullptr) << lod;
    }
    const Model *tower = model_get(TOWER_MODEL);
    ASSERT_NE(tower, nullptr);
    EXPECT_TRUE(tower->reflective);
    EXPECT_NE(tower->next_lod, nullptr);
    int self_lit = 0;
    for (const Model *mesh = tower; mesh; mesh = mesh->next_mesh)
        self_lit += mesh->material == MODEL_MATERIAL_SELF_LIT;
    EXPECT_EQ(self_lit, 1);
    for (const char *map : VENUE_MAPS)
        EXPECT_NE(image_get(map), nullptr) << map;
    const Image *wave = image_get(FLAGGER_WAVE_SEQ);
    ASSERT_TRUE(wave && wave->anim);
    EXPECT_GT(wave->anim->count, 1);

    for (int i = 0; i < track_list()->count; i++) {
        const char *name = track_list()->names[i];
        SCOPED_TRACE(name);
        ASSERT_EQ(track_load(name), 1);
        const Track *t = track_get();
        const Lighting &l = t->lighting;
        EXPECT_TRUE(l.dynamic_lighting);
        for (int face = 0; face <= SKY_FACES; face++) {
            const char *sky = face < SKY_FACES ? l.sky[face] : l.sky_env;
            EXPECT_EQ(std::string(sky ? sky : ""), sky_picture_name(name, face));
            EXPECT_NE(image_get(sky), nullptr);
        }
        // The sun's pixel on the face it falls on: the largest component picks the face.
        Vec3 sun = l.sun_vector;
        const Image *face = nullptr;
        float u = 0, v = 0;
        if (sun.y >= fabsf(sun.x) && sun.y >= fabsf(sun.z)) {
            face = image_get(l.sky[SKY_UP]);
            u = -sun.x / sun.y, v = -sun.z / sun.y;
        } else if (fabsf(sun.x) >= fabsf(sun.z)) {
            face = image_get(l.sky[sun.x > 0 ? SKY_EAST : SKY_WEST]);
            u = (sun.x > 0 ? sun.z : -sun.z) / fabsf(sun.x), v = sun.y / fabsf(sun.x);
        } else {
            face = image_get(l.sky[sun.z < 0 ? SKY_NORTH : SKY_SOUTH]);
            u = (sun.z < 0 ? sun.x : -sun.x) / fabsf(sun.z), v = sun.y / fabsf(sun.z);
        }
        ASSERT_NE(face, nullptr);
        int px = int((u + 1) * 0.5f * face->width), py = int((1 - v) * 0.5f * face->height);
        px = std::min(std::max(px, 0), face->width - 1);
        py = std::min(std::max(py, 0), face->height - 1);
        const uint8_t *pixel = face->pixels + (size_t(py) * face->width + px) * face->components;
        bool night = !strcmp(name, "ironbowl");
        if (night) {
            EXPECT_LT(pixel[0], 100);
            ASSERT_GE(l.flares.count, 4);
        } else {
            EXPECT_GT(pixel[0], 240);
            EXPECT_GT(pixel[1], 240);
            EXPECT_GT(pixel[2], 240);
            ASSERT_EQ(l.flares.count, 1);
            EXPECT_TRUE(array_get<Flare>(&l.flares, 0)->directional);
        }
        // The horizon of every face meets the fog.
        const Image *north = image_get(l.sky[SKY_NORTH]);
        const uint8_t *h = north->pixels + (size_t(north->height / 2) * north->width + 5) * north->components;
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(h[c], l.fog_color[c] * 255, 24) << c;
        // Every point flare sits on a lamp of a floodlight, within 2.5 ft of the lamps' middle.
        for (int f = 0; f < l.flares.count; f++) {
            const Flare *flare = array_get<Flare>(&l.flares, f);
            if (flare->directional)
                continue;
            float nearest = 1e9f;
            for (int k = 0; k < t->statues.count; k++) {
                const Statue *s = array_get<Statue>(&t->statues, k);
                if (!s->model_name || strcmp(s->model_name, TOWER_MODEL))
                    continue;
                Vec3 lamp = s->pos + vec3(0, TOWER_LAMP_Y, 0);
                nearest = std::min(nearest, vec_length(flare->anchor - lamp));
            }
            EXPECT_LT(nearest, 2.5f) << f;
        }
        int stands = 0, spectators = 0;
        for (int k = 0; k < t->statues.count; k++) {
            const Statue *s = array_get<Statue>(&t->statues, k);
            stands += s->model_name && (!strcmp(s->model_name, STAND_MODEL) ||
                                        !strcmp(s->model_name, TOWER_MODEL));
        }
        for (int k = t->first_billboard; k < t->billboards.count; k++) {
            const char *pic = array_get<Billboard>(&t->billboards, k)->texture_name;
            spectators += pic && strstr(pic, "spectator_") != nullptr;
        }
        EXPECT_GT(stands, 0);
        EXPECT_GT(spectators, 10);
        track_unload();
    }
}

// Every bike model, every robot's dress and every choice of the four texture lists loads the
// shipped part models and pictures (with their normal and specular maps) without a message;
// the plate colours come from each livery.
TEST(Content, EveryBikeRosterChoiceAndGraphicsListLoadsClean)
{
    ShippedData data;
    ASSERT_EQ(physics_init(), 1);
    settings_reset();
    bike_graphics_set_maps(1);
    std::string heard;
    auto dress = [&](const char *model, const char *gear, const char *helmet, const char *bike,
                     const char *wheels, const std::string &what) {
        console_clear();
        Bike *b = bike_create(model, 0, "17", gear, helmet, bike, wheels);
        std::string said = messages();
        if (!said.empty())
            heard += what + ": " + said;
        const BikeGraphics &g = b->graphics;
        bool whole = g.frame && g.side_plates && g.fork_upper && g.front_plate && g.fork_lower &&
                     g.swingarm && g.front_wheel && g.rear_wheel && g.head && g.body && g.body_fp &&
                     g.rider_plate;
        for (int t = 0; t < 4; t++)
            whole = whole && g.texture[t] && g.normal[t] && g.specular[t];
        if (!whole)
            heard += what + ": a part, picture or map is missing\n";
        // Each model comes with its two simpler versions; the skinned ones keep their bones.
        const Model *models[] = {g.frame, g.side_plates, g.fork_upper, g.front_plate,
                                 g.fork_lower, g.swingarm, g.front_wheel, g.rear_wheel,
                                 g.head, g.body, g.body_fp, g.rider_plate};
        for (const Model *m : models) {
            int levels = 0;
            for (const Model *level = m; level; level = level->next_lod)
                levels += level->bone_count == (m ? m->bone_count : 0);
            if (m && levels != 3)
                heard += what + ": " + model_name(m) + " lacks a simpler version\n";
        }
        bike_destroy(b);
    };
    for (int i = 0; i < MODEL_COUNT; i++)
        dress(model_at(i)->name, nullptr, nullptr, nullptr, nullptr, model_at(i)->name);
    for (int i = 0; i < ROBOT_COUNT; i++) {
        const Robot *r = robot_at(i);
        dress(model_alias(r->model), r->body_texture, r->head_texture, r->bike_texture, r->wheel_texture,
              std::string("robot ") + r->number);
    }
    setup_textures_build();
    const int alternatives[SETUP_TEXTURE_LISTS] = {3, 3, 0, 2};
    for (int list : {SETUP_TEXTURE_RIDER, SETUP_TEXTURE_HEAD, SETUP_TEXTURE_WHEEL}) {
        ChoiceItem *item = list == SETUP_TEXTURE_RIDER ? &settings.setup.rider_texture
                         : list == SETUP_TEXTURE_HEAD  ? &settings.setup.head_texture
                                                       : &settings.setup.wheel_texture;
        EXPECT_EQ(item->count, 1 + alternatives[list]) << list;
        for (int k = 0; k < item->count; k++) {
            item->index = k;
            const char *file = setup_texture_file((SetupTexture)list);
            dress("yz125", list == SETUP_TEXTURE_RIDER ? file : nullptr,
                  list == SETUP_TEXTURE_HEAD ? file : nullptr, nullptr,
                  list == SETUP_TEXTURE_WHEEL ? file : nullptr, file ? file : "default");
        }
        item->index = 0;
    }
    std::set<std::string> plate_colours;
    for (int i = 0; i < MODEL_COUNT; i++) {
        ASSERT_TRUE(choice_select(&settings.setup.bike, model_at(i)->name));
        setup_bike_textures_build();
        ChoiceItem *item = &settings.setup.bike_texture;
        // "default" and two alternatives for every base's own livery; yz125's list also
        // offers the works livery.
        std::string own = std::string("@") + model_at(i)->graphics_base + ".png";
        if (own == model_at(i)->files[FILE_BIKE_TEXTURE]) {
            EXPECT_GE(item->count, 3) << model_at(i)->name;
        }
        for (int k = 0; k < item->count; k++) {
            item->index = k;
            const char *file = setup_texture_file(SETUP_TEXTURE_BIKE);
            dress(model_at(i)->name, nullptr, nullptr, file, nullptr,
                  std::string(model_at(i)->name) + " " + (file ? file : "default"));
            const Image *picture = image_get(file ? file : model_at(i)->files[FILE_BIKE_TEXTURE]);
            ASSERT_NE(picture, nullptr);
            EXPECT_NE(strstr(picture->info, "[numberbackground:"), nullptr) << picture->name;
            plate_colours.insert(picture->info);
        }
    }
    EXPECT_GE(plate_colours.size(), 10u);
    bike_graphics_set_maps(0);
    physics_shutdown();
    EXPECT_EQ(heard, "");
}

// The works livery's tag picks its own part models, which differ from the plain ones.
TEST(Content, WorksLiveryWearsItsOwnModels)
{
    ShippedData data;
    ASSERT_EQ(physics_init(), 1);
    Bike *plain = bike_create("yz125", 0, "1", nullptr, nullptr, nullptr, nullptr);
    Bike *works = bike_create("yz125", 1, "1", nullptr, nullptr, "@yz125-works-blue.png", nullptr);
    EXPECT_STREQ(model_name(works->graphics.frame), "@yz125_frame-works.jm");
    EXPECT_NE(plain->graphics.frame, works->graphics.frame);
    bool differ = false;
    for (const Model *a = plain->graphics.frame, *b = works->graphics.frame; a && b;
         a = a->next_mesh, b = b->next_mesh)
        differ = differ || a->vertex_count != b->vertex_count ||
                 memcmp(a->positions, b->positions, sizeof(float) * 3 * a->vertex_count) != 0;
    EXPECT_TRUE(differ);
    bike_destroy(plain);
    bike_destroy(works);
    physics_shutdown();
}
