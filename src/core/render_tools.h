// The scene seen from the game's camera, and the two render tools of the game binary:
// "--render-shots DIR" (pictures of every track a few seconds into a robot race) and
// "--render-bench" (frame rates through each track's lap). Both run in the game's window at
// 1280 x 720 with fixed 1/30 s frames, so their pictures and figures repeat.
#pragma once

#include "core/camera.h"

// What the command line asked of the render tools.
struct RenderToolOptions {
    const char *shots_dir;       // "--render-shots": directory the pictures go to, or null
    int bench;                   // "--render-bench"
    const char *method;          // "--render-method": "1" .. "3", "all" or null (configured)
    const char *preset;          // "--preset": only "Normal" (the built-in detail) is known
    float shot_time;             // "--shot-time": race seconds before the shots [6]
    int view_given;              // "--view X,Y,Z,HEADING,PITCH" was given
    float view[5];               // feet and radians
};

// Filled by the command line (the headless core, so the option table stays one).
extern RenderToolOptions render_tools;

// Parses "X,Y,Z,HEADING,PITCH" into out; 0 when the text is not five finite numbers.
int render_view_parse(const char *text, float out[5]);
// The camera at a point looking along a heading (0 faces -z, as a bike does) pitched up by
// pitch radians, with a horizontal fov in degrees.
CameraPose render_camera_at(Vec3 pos, float heading, float pitch, float fov);

// The ground's and the scene's settings and the scene's hooks (ground, bikes), after the GL
// set-up.
void view_scene_configure();
// After each track load: the track's pictures and models made for GL, then what the new
// track no longer uses freed (textures, then models with their display lists).
void view_scene_track_changed();
// Draws the scene of the loaded track from the game's camera, with the detail settings as
// they stand (a change in the menus shows at the next frame).
void view_scene_draw();

// 1 when the command line asked for a render tool.
int render_tools_wanted();
// Runs the asked-for tools after the GL set-up and the simulation start-up; returns the
// exit status (0 when every picture was written and every track measured).
int render_tools_run();
