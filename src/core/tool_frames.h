// What the game binary's tools (render shots and bench, bike pictures and bench) share: a
// robot race run in frames of 1/30 s, a frame of the scene drawn from a camera in the game's
// window, and that frame saved as a PNG picture.
#pragma once

#include <string>

#include "core/camera.h"

struct LoopStep;

const int TOOL_FPS = 30;        // frames per race second in the tools

// Runs the race for frame (counted from the reset) of 1/30 s: the steps of 1/128 s that
// fall in it.
void tool_race_frame(LoopStep *step, long frame);
// Draws the scene from pose and waits until it is drawn. keep 0 shows the frame; keep 1
// leaves it open for tool_picture_save. 0 when the window gave no frame.
int tool_frame_draw(const CameraPose &pose, int keep);
// Saves the open frame to path as an RGB PNG, then shows it; prints the path (or, when it
// cannot be written, says so on stderr). 1 when written.
int tool_picture_save(const std::string &path);
