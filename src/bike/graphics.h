// Loading what a bike looks like: its part models, chosen textures with their variant models,
// the fallbacks to the model's defaults, number plate colours and the optional normal and
// specular maps. Nothing here is needed for the bike to ride.
#pragma once

struct Bike;
struct BikeGraphics;
struct BikeModel;

// Fills bike->graphics and bike->plate_text. Any texture name may be null (the default).
void bike_load_graphics(Bike *bike, const char *plate_text, const char *gear_texture,
                        const char *helmet_texture, const char *bike_texture,
                        const char *wheel_texture);
// Whether bike_load_graphics looks for normal and specular maps (the renderer's shaders
// use them); off until the renderer switches it on.
void bike_graphics_set_maps(int on);
// Parses "[numberbackground:" / "[numberforeground:" tags of a picture's text into rgb;
// a tag whose three numbers do not all parse leaves rgb as it was. 1 when a tag was used.
int plate_colour_parse(const char *text, const char *tag, unsigned char rgb[3]);
// The renderer's release of what it made for a bike (its plate texture), run by
// bike_destroy; null releases nothing.
void bike_graphics_set_release(void (*release)(BikeGraphics *graphics));
void bike_graphics_release(Bike *bike);
// A texture name from outside (a demo header, a server) for picture kind which
// (BikeTexture order) of a bike of the model: kept only when it is one of the choices the
// setup menu offers for that kind (an "@" data name of a shipped or home ".png" whose base
// starts "<model's picture>-", "wheels-", "rider_body-" or "rider_head-"); otherwise null
// (the default picture) with a line in the log. Null and "" stay null.
const char *bike_texture_vet(const BikeModel *model, int which, const char *name);
