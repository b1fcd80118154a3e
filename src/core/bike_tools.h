// The render tools' bike modes, in the game's window at 1280 x 720: "--render-shots DIR
// --render-method bikes" draws pictures of bikes and riders (close at the gate, the grid, a
// jump, a crash, feet down, the rider's own eyes, reflections and shaders on and off), and
// "--render-bench --render-method bikes" measures frames at the rabbithill start gate with
// 0, 1, 20 and 40 bikes in view, shaders on and off, and the pose and CPU skinning per bike;
// "--render-bench --render-method bikes-count" draws the 20 bikes with shaders off for a set
// number of frames, untimed (for a profiler).
#pragma once

// 1 when the render tools were asked for their bike modes.
int bike_tools_wanted();
// Pictures into dir; 0 when every picture was written.
int bike_shots_run(const char *dir);
// Prints the bench table; 0 when it ran.
int bike_bench_run();
