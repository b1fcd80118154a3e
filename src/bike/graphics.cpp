// Part models, textures and plate colours of a new bike, loaded in a fixed order by name.
#include "bike/graphics.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "bike/bike.h"
#include "bike/bike_local.h"
#include "common/console.h"
#include "files/data.h"
#include "platform/log.h"
#include "render/image.h"
#include "render/model.h"

namespace {

struct GraphicsState {
    int maps;   // look for normal and specular maps
    void (*release)(BikeGraphics *graphics);   // the renderer's, or null
};
GraphicsState graphics_state;

// One part model for a chosen texture: its variant when the texture names one (also looked
// for in the texture's own directory), else the model file itself.
Model *load_part(const char *file, const char *texture, int warn) {
    char variant[1024];
    // File "@yz125_frame.jm" with texture "@yz125-red-x.png" asks first for "@yz125_frame-red.jm".
    // A texture whose base has fewer than two '-' (such as "@yz125-blue.png") names no variant, so
    // the plain model file is loaded instead.
    if (texture && model_variant_name(file, texture, ".jm", variant, sizeof variant)) {
        Model *model = model_get(variant);
        if (model) return model;
        // A second try is made only when the texture lies in a subdirectory; with no '/' there is
        // no other directory to look in.
        const char *slash = strrchr(texture, '/');
        if (slash) {
            const char *vslash = strrchr(variant, '/');
            // This is the variant's bare file name, taken after its last '/', or past a leading
            // '@' when it has no '/'. So "@yz125_frame-red.jm" gives "yz125_frame-red.jm".
            const char *vbase = vslash ? vslash + 1 : (variant[0] == '@' ? variant + 1 : variant);
            char second[2048];
            // The texture's prefix, up to and including its last '/' and with any '@', is joined
            // to that name. Texture "@gear/yz125-red-x.png" gives "@gear/yz125_frame-red.jm".
            snprintf(second, sizeof second, "%.*s%s", (int)(slash + 1 - texture), texture, vbase);
            model = model_get(second);
            if (model) return model;
            // A variant that loads neither way yields null, not the plain model;
            // bike_load_graphics then decides whether to fall back. The precisions cap each name's
            // length in the message.
            if (warn) console_printf("Warning: Can't load %.450s or %.450s", variant, second);
            return nullptr;
        }
        if (warn) console_printf("Warning: Can't load %.900s", variant);
        return nullptr;
    }
    // This is reached when there is no texture or the texture names no variant: the model file is
    // loaded as given.
    Model *model = model_get(file);
    if (!model && warn) console_printf("Warning: Can't load %.900s", file);
    return model;
}

// All six body parts take one texture, but bike_load_graphics checks only frame when deciding to
// fall back to the default picture.
void load_bike_models(Bike *bike, const char *texture, int warn) {
    const BikeModel &m = bike->model;
    BikeGraphics &g = bike->graphics;
    g.frame = load_part(m.files[FILE_FRAME_MODEL], texture, warn);
    g.side_plates = load_part(m.files[FILE_SIDE_PLATES_MODEL], texture, warn);
    g.fork_upper = load_part(m.files[FILE_FORK_UPPER_MODEL], texture, warn);
    g.front_plate = load_part(m.files[FILE_FRONT_PLATE_MODEL], texture, warn);
    g.fork_lower = load_part(m.files[FILE_FORK_LOWER_MODEL], texture, warn);
    g.swingarm = load_part(m.files[FILE_SWINGARM_MODEL], texture, warn);
}

void load_wheel_models(Bike *bike, const char *texture) {
    bike->graphics.front_wheel = load_part(bike->model.files[FILE_FRONT_WHEEL_MODEL], texture, 1);
    bike->graphics.rear_wheel = load_part(bike->model.files[FILE_REAR_WHEEL_MODEL], texture, 1);
}

// first is 1 only on the first load. The fallback reload passes 0, so rider_plate keeps what the
// chosen gear texture gave. The rider plate and first-person body load without warnings, so their
// absence stays silent.
void load_gear_models(Bike *bike, const char *texture, int first) {
    const BikeModel &m = bike->model;
    if (first) bike->graphics.rider_plate = load_part(m.files[FILE_RIDER_PLATE_MODEL], texture, 0);
    bike->graphics.body = load_part(m.files[FILE_BODY_MODEL], texture, 1);
    bike->graphics.body_fp = load_part(m.files[FILE_BODY_FP_MODEL], texture, 0);
}

// A null name gives no texture and makes no lookup.
const Image *load_texture(const char *name) { return name ? image_get(name) : nullptr; }

// The first map that loads among the chosen texture's and then the default's candidates.
const Image *load_map(const char *chosen, const char *fallback, const char *suffix) {
    char base[1024];
    const char *names[2] = {chosen, fallback};
    // The chosen texture's base is the default's name with the choice's tag and a ".foo" ending.
    // For example, fallback "@yz125.png" with choice "@yz125-red-x.png" gives "@yz125-red.foo". A
    // choice that names no variant is used whole.
    if (chosen && !model_variant_name(fallback, chosen, ".foo", base, sizeof base))
        snprintf(base, sizeof base, "%s", chosen);
    if (chosen) names[0] = base;
    // The chosen texture's candidates come before the default's. A null chosen, which is passed
    // when the default picture is in use, is skipped, so only the default's candidates are tried.
    for (const char *name : names) {
        if (!name) continue;
        char out[3][1024];
        // image_map_names writes the names to try into out and returns how many there are; the
        // first one that image_get loads wins.
        int n = image_map_names(name, suffix, out);
        for (int i = 0; i < n; i++) {
            const Image *image = image_get(out[i]);
            if (image) return image;
        }
    }
    return nullptr;
}

}  // namespace

const char *bike_texture_vet(const BikeModel *model, int which, const char *name) {
    // Null, empty and out-of-range kinds return here without a log line. which also indexes kinds,
    // so its order is bike, wheels, gear, helmet.
    if (!name || !name[0] || which < 0 || which > TEXTURE_HELMET) return nullptr;
    // The prefix of the kind's choice list.
    char prefix[128];
    if (which == TEXTURE_BIKE) {
        const char *file = model->files[FILE_BIKE_TEXTURE];
        const char *slash = strrchr(file, '/');
        // "@yz125.png" gives base "yz125" and prefix "yz125-". A model whose picture is
        // "@yz250f_se.png" gets "yz250f_se-".
        const char *base = slash ? slash + 1 : file[0] == '@' ? file + 1 : file;
        int n = (int)strlen(base);
        if (n >= 4 && strcmp(base + n - 4, ".png") == 0) n -= 4;
        snprintf(prefix, sizeof prefix, "%.*s-", n, base);
    } else {
        const char *kinds[4] = {"", "wheels-", "rider_body-", "rider_head-"};
        snprintf(prefix, sizeof prefix, "%s", kinds[which]);
    }
    // A name qualifies only if it starts with '@', ends in ".png", and has a base after its last
    // '/' that starts with the prefix plus at least four more characters. It must also equal a
    // data_names entry exactly once the '@' is dropped. Because the prefix is checked on the base
    // only, "@gear/rider_head-blue.png" can pass.
    if (name[0] == '@') {
        const char *wanted = name + 1;
        size_t length = strlen(wanted), plen = strlen(prefix);
        const char *slash = strrchr(wanted, '/');
        const char *base = slash ? slash + 1 : wanted;
        size_t blen = length - (size_t)(base - wanted);
        if (length >= 4 && strcmp(wanted + length - 4, ".png") == 0 && blen >= plen + 4 &&
            strncmp(base, prefix, plen) == 0) {
            int count = 0;
            const char *const *names = data_names(&count);
            for (int i = 0; names && i < count; i++)
                if (strcmp(names[i], wanted) == 0) return name;
        }
    }
    // Every name that passed the first check but is not a choice ends here.
    log("Texture \"%.200s\" is not a choice: the default picture is used\n", name);
    return nullptr;
}

// Any nonzero value is stored as 1.
void bike_graphics_set_maps(int on) { graphics_state.maps = on ? 1 : 0; }

void bike_graphics_set_release(void (*release)(BikeGraphics *graphics)) {
    graphics_state.release = release;
}

void bike_graphics_release(Bike *bike) {
    // The hook runs only when drawable is set. Clearing drawable afterwards makes a second call do
    // nothing.
    if (graphics_state.release && bike->graphics.drawable) graphics_state.release(&bike->graphics);
    bike->graphics.drawable = 0;
}

int plate_colour_parse(const char *text, const char *tag, unsigned char rgb[3]) {
    if (!text) return 0;
    // Only the first occurrence of the tag is read, and the three numbers must follow it directly,
    // separated by commas.
    const char *at = strstr(text, tag);
    if (!at) return 0;
    float c[3];
    if (sscanf(at + strlen(tag), "%f,%f,%f", &c[0], &c[1], &c[2]) != 3) return 0;
    // "nan" reads as a float but is no colour.
    for (float v : c)
        if (std::isnan(v)) return 0;
    // Each component is clamped to 0..1 and scaled with truncation, so "1,0.5,0" gives 255, 127,
    // 0. rgb is written only here, after all three numbers have parsed.
    for (int i = 0; i < 3; i++) rgb[i] = (unsigned char)(clampf(c[i], 0, 1) * 255.0f);
    return 1;
}

void bike_load_graphics(Bike *bike, const char *plate_text, const char *gear_texture,
                        const char *helmet_texture, const char *bike_texture,
                        const char *wheel_texture) {
    const BikeModel &m = bike->model;
    BikeGraphics &g = bike->graphics;
    // Release runs while g still describes the previous load; only then is g cleared.
    bike_graphics_release(bike);
    g = BikeGraphics{};
    // Substituted defaults are the very pointers in defaults, which is how the pointer comparisons
    // below tell a default from a choice. A choice spelled the same as the default still counts as
    // a choice. Both arrays are indexed by TEXTURE_ constants.
    const char *chosen[4] = {bike_texture, wheel_texture, gear_texture, helmet_texture};
    const char *defaults[4] = {m.files[FILE_BIKE_TEXTURE], m.files[FILE_WHEEL_TEXTURE],
                               m.files[FILE_GEAR_TEXTURE], m.files[FILE_HELMET_TEXTURE]};
    // No choice means the default picture.
    for (int t = 0; t < 4; t++)
        if (!chosen[t] || !chosen[t][0]) chosen[t] = defaults[t];

    g.texture[TEXTURE_GEAR] = load_texture(chosen[TEXTURE_GEAR]);
    g.texture[TEXTURE_HELMET] = load_texture(chosen[TEXTURE_HELMET]);
    g.texture[TEXTURE_BIKE] = load_texture(chosen[TEXTURE_BIKE]);
    g.texture[TEXTURE_WHEELS] = load_texture(chosen[TEXTURE_WHEELS]);
    load_bike_models(bike, chosen[TEXTURE_BIKE], 1);
    load_wheel_models(bike, chosen[TEXTURE_WHEELS]);
    load_gear_models(bike, chosen[TEXTURE_GEAR], 1);
    g.head = load_part(m.files[FILE_HEAD_MODEL], chosen[TEXTURE_HELMET], 1);

    // A missing picture or part model falls back to the model's own picture.
    if (chosen[TEXTURE_BIKE] != defaults[TEXTURE_BIKE] && (!g.texture[TEXTURE_BIKE] || !g.frame)) {
        chosen[TEXTURE_BIKE] = defaults[TEXTURE_BIKE];
        g.texture[TEXTURE_BIKE] = load_texture(chosen[TEXTURE_BIKE]);
        load_bike_models(bike, chosen[TEXTURE_BIKE], 1);
    }
    if (chosen[TEXTURE_WHEELS] != defaults[TEXTURE_WHEELS] &&
        (!g.texture[TEXTURE_WHEELS] || !g.front_wheel || !g.rear_wheel)) {
        chosen[TEXTURE_WHEELS] = defaults[TEXTURE_WHEELS];
        g.texture[TEXTURE_WHEELS] = load_texture(chosen[TEXTURE_WHEELS]);
        load_wheel_models(bike, chosen[TEXTURE_WHEELS]);
    }
    if (chosen[TEXTURE_GEAR] != defaults[TEXTURE_GEAR] && (!g.texture[TEXTURE_GEAR] || !g.body)) {
        chosen[TEXTURE_GEAR] = defaults[TEXTURE_GEAR];
        g.texture[TEXTURE_GEAR] = load_texture(chosen[TEXTURE_GEAR]);
        // This passes first = 0, so the rider plate is not reloaded.
        load_gear_models(bike, chosen[TEXTURE_GEAR], 0);
    }
    if (chosen[TEXTURE_HELMET] != defaults[TEXTURE_HELMET] && (!g.texture[TEXTURE_HELMET] || !g.head)) {
        chosen[TEXTURE_HELMET] = defaults[TEXTURE_HELMET];
        g.texture[TEXTURE_HELMET] = load_texture(chosen[TEXTURE_HELMET]);
        g.head = load_part(m.files[FILE_HEAD_MODEL], chosen[TEXTURE_HELMET], 1);
    }

    // The plate is white on black unless the final bike picture's info text carries tags.
    memset(g.plate_background, 255, 3);
    memset(g.plate_foreground, 0, 3);
    if (g.texture[TEXTURE_BIKE]) {
        const char *info = g.texture[TEXTURE_BIKE]->info;
        plate_colour_parse(info, "[numberbackground:", g.plate_background);
        plate_colour_parse(info, "[numberforeground:", g.plate_foreground);
    }
    // At most seven characters are kept, and a null text gives an empty plate.
    snprintf(bike->plate_text, sizeof bike->plate_text, "%.7s", plate_text ? plate_text : "");

    if (graphics_state.maps) {
        for (int t = 0; t < 4; t++) {
            // own is null when the default picture is in use, so only the default's maps are
            // sought. With maps off, normal and specular stay null from the reset above.
            const char *own = chosen[t] != defaults[t] ? chosen[t] : nullptr;
            g.normal[t] = load_map(own, defaults[t], "_norm");
            g.specular[t] = load_map(own, defaults[t], "_spec");
        }
    }
}
