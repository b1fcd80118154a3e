// Race frames, drawn frames and saved pictures for the game binary's tools.
#include "core/tool_frames.h"

#include <GL/gl.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/game.h"
#include "core/render_tools.h"
#include "core/step.h"
#include "platform/window.h"
#include "render/png_write.h"

// Runs the race frame by frame, draws the scene from a camera pose into the game window, and saves
// a drawn frame as a PNG. tool_frame_draw with keep 1 leaves the frame unshown in the back buffer,
// sized by game.width and game.height, so tool_picture_save must follow to read it and then show
// it.
void tool_race_frame(LoopStep *step, long frame) {
    const double steps_per_frame = 128.0 / TOOL_FPS;
    // Rounding both ends keeps the running total exact: at 128/30 ≈ 4.267 steps a frame, frame 0
    // runs 4 steps and frame 1 runs lround(8.533) − 4 = 5.
    long steps = std::lround((frame + 1) * steps_per_frame) - std::lround(frame * steps_per_frame);
    for (long i = 0; i < steps; i++)
        loop_step_run(step, nullptr, 0.0, 1);
}

int tool_frame_draw(const CameraPose &pose, int keep) {
    int width, height;
    window_poll_messages(game.window);
    if (!frame_begin(game.window, &width, &height))
        return 0;
    game.width = width;
    game.height = height;
    game.camera = pose;
    view_scene_draw();
    glFinish();
    if (!keep)
        frame_end(game.window);
    return 1;
}

int tool_picture_save(const std::string &path) {
    int w = game.width, h = game.height;
    std::vector<unsigned char> pixels(size_t(w) * size_t(h) * 3), rows(pixels.size());
    // Rows come out packed at w*3 bytes; the default alignment of 4 would pad each row whenever
    // w*3 is not a multiple of 4, overrunning pixels.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    // GL returns rows bottom up, while PNG rows run top down.
    for (int y = 0; y < h; y++)
        memcpy(&rows[size_t(y) * w * 3], &pixels[size_t(h - 1 - y) * w * 3], size_t(w) * 3);
    int ok = png_write(path.c_str(), w, h, 3, 8, rows.data());
    frame_end(game.window);
    if (ok)
        printf("%s\n", path.c_str());
    else
        fprintf(stderr, "rutmoor: can't write '%s'\n", path.c_str());
    return ok;
}
