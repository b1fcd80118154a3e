// Time of one simulation step per bike for 1, 40 and 160 bikes riding on rolling ground with
// their part shapes, on 1 and 2 threads: microseconds per bike-step, the share of the step
// spent inside the world step (dWorldStep) and the whole step divided by the world step.
// Wall-clock time, since the contact search runs on several threads.
#include <benchmark/benchmark.h>

#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "bike/collide.h"
#include "bike/contact.h"
#include "bike/shape.h"
#include "bike/sim_threads.h"
#include "files/data.h"
#include "track/terrain.h"

namespace {

// Monotonic wall clock in seconds. It is used instead of CPU time so that work done on the worker
// threads counts, and the clock never steps back between two samples.
double wall_seconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// Each bike's ground contacts into its own list, as the step driver searches them.
struct Search {
    Bike **bikes;
    ContactList *found;
};
// Worker for sim_threads_run. Each index owns one bike and one list. Capture is pointed at that
// list around bike_collide so the contacts made on this thread land there, then cleared so nothing
// else made on the thread is captured.
void search(int index, void *context) {
    Search *s = (Search *)context;
    contact_list_capture(&s->found[index]);
    bike_collide(s->bikes[index]);
    contact_list_capture(nullptr);
}

// Generic part shapes in a scratch data directory, as the game data ships them.
void write_shapes() {
    // Every benchmark run calls this function, but the scratch directory and files are made only
    // once per process.
    static int done = 0;
    if (done) return;
    done = 1;
    // mkdtemp rewrites the XXXXXX in place, so the name must be a writable array. If it fails, no
    // files are written and QZ_HOME is left as it was.
    char dir[] = "/tmp/rutmoor-bench-XXXXXX";
    if (!mkdtemp(dir)) return;
    // The same three trailing values are appended after the centre and radius on every sphere
    // line.
    const char *k = " 0.5 2500 120\n";
    auto write = [&](const char *name, const std::vector<std::vector<float>> &spheres) {
        std::string path = std::string(dir) + "/" + name;
        FILE *f = fopen(path.c_str(), "w");
        if (!f) return;
        // File layout: a line with the sphere count, then one line per sphere.
        fprintf(f, "%d\n", (int)spheres.size());
        for (const auto &s : spheres) fprintf(f, "%g %g %g %g%s", s[0], s[1], s[2], s[3], k);
        fclose(f);
    };
    write("generic_frame.shp", {{0, 1.02f, -0.6f, 0.4f}, {0, 1.07f, 0.25f, 0.35f}, {0, -0.23f, -0.2f, 0.55f},
                                {0, 1.17f, 2.2f, 0.25f}});
    write("generic_fork_upper.shp", {{0, 0, 0, 0.3f}, {0, 1.1f, 0.7f, 0.22f}});
    write("generic_fork_lower.shp", {{-0.42f, 0, 0, 0.18f}, {0.42f, 0, 0, 0.18f}});
    write("generic_swingarm.shp", {{-0.36f, 0, 0, 0.16f}, {0.36f, 0, 0, 0.16f}});
    write("generic_rider.shp", {{0, 0.81f, -0.94f, 0.45f}, {0, 0, 0, 0.6f}, {0, -0.57f, 0.67f, 0.5f}});
    std::vector<std::vector<float>> wheel;
    // Eight spheres of radius 0.333 placed 45 degrees apart on a ring of radius 0.8 in the y-z
    // plane. For example, i = 2 gives a = pi/2, so the centre is (0, 0.8, 0).
    for (int i = 0; i < 8; i++) {
        float a = 0.7853982f * (float)i;
        wheel.push_back({0, 0.8f * sinf(a), 0.8f * cosf(a), 0.3333333f});
    }
    write("front_wheel.shp", wheel);
    write("rear_wheel.shp", wheel);
    // QZ_HOME is set and data_reset called only after every file exists, so data read from then on
    // can come from this directory.
    setenv("QZ_HOME", dir, 1);
    data_reset();
}

Terrain *bench_ground() {
    // The static initialiser builds the ground once; every run shares it and it is never freed.
    static Terrain *t = [] {
        Terrain *made = (Terrain *)calloc(1, sizeof(Terrain));
        // 513 height samples per side.
        int size = (1 << 9) + 1;
        std::vector<float> h((size_t)size * size);
        for (int r = 0; r < size; r++)
            for (int c = 0; c < size; c++)
                h[(size_t)r * size + c] = 1.5f * std::sin(c * 0.11f) * std::cos(r * 0.07f);
        terrain_create(made, 8, 2.0f, h.data());
        return made;
    }();
    return t;
}

void BM_BikeStep(benchmark::State &state) {
    int count = (int)state.range(0);
    write_shapes();
    // Physics is brought up fresh for each argument pair. The thread count comes from the second
    // argument, and the step counter restarts at 0.
    physics_init();
    sim_threads_set((int)state.range(1));
    physics_set_step_count(0);
    Terrain *ground = bench_ground();
    physics_set_terrain(ground);
    roost_set_frequency(0);
    std::vector<Bike *> bikes;
    for (int i = 0; i < count; i++) {
        // Columns 20 ft apart, riders 25 ft apart in each column, all at the same pace.
        Bike *bike = bike_create("yz250f(2013)", i, "1", nullptr, nullptr, nullptr, nullptr);
        Vec3 rest = bike->model.frame_centre;
        // Up to 20 columns. For example, i = 23 lands in column 3 (x = 100 - rest.x) and row 1 (z
        // = 875 - rest.z). Subtracting the rest centre puts the frame centre itself on those
        // coordinates.
        bike_translate(bike, 40 + 20.0f * (float)(i % 20) - rest.x, 0, 900 - 25.0f * (float)(i / 20) - rest.z);
        bike_set_down(bike, ground);
        bike_set_clutch(bike, 1);
        bike_set_auto_shift(bike, 1);
        bikes.push_back(bike);
    }
    // One capture list per bike, reused on every step.
    std::vector<ContactList> found((size_t)count, ContactList{});
    Search context = {bikes.data(), found.data()};
    double world_seconds = 0, total_seconds = 0;
    long steps = 0;
    for (auto _ : state) {
        double t0 = wall_seconds();
        for (Bike *bike : bikes) {
            // Throttle 0.6 below 25 mph and 0.1 above, which holds every bike near that pace.
            bike_set_throttle(bike, bike_forward_speed_mph(bike) < 25 ? 0.6f : 0.1f);
            // Bikes that have ridden below z = 60 are moved 880 back up the course, so a long run
            // never leaves the ground.
            if (bike_position(bike).z < 60) bike_translate(bike, 0, 0, 880);
        }
        sim_threads_run(count, search, &context);
        // Lists are committed on this thread in bike index order, after every search has finished.
        for (ContactList &list : found) contact_list_commit(&list);
        // Every unordered pair is tested on this thread: n(n-1)/2 tests, 12720 for 160 bikes.
        for (int i = 0; i < count; i++)
            for (int j = i + 1; j < count; j++) bike_bike(bikes[i], bikes[j], 0);
        double t1 = wall_seconds();
        physics_step();
        double t2 = wall_seconds();
        // Control steps and the counter advance count toward the total but not toward the world
        // time.
        for (Bike *bike : bikes) bike_control_step(bike, 1);
        physics_set_step_count(physics_step_count() + 1);
        double t3 = wall_seconds();
        world_seconds += t2 - t1;
        total_seconds += t3 - t0;
        steps++;
    }
    // Example: 40 bikes over 1000 steps taking 0.4 s in total gives 0.4e6 / 40000 = 10
    // microseconds.
    state.counters["us_per_bike_step"] = total_seconds * 1e6 / (double)(steps * count);
    state.counters["world_step_share"] = world_seconds / total_seconds;
    state.counters["step_over_world"] = total_seconds / world_seconds;
    // Lists and bikes are freed before the terrain is cleared and physics is shut down.
    for (ContactList &list : found) contact_list_free(&list);
    for (Bike *bike : bikes) bike_destroy(bike);
    physics_set_terrain(nullptr);
    physics_shutdown();
}
// Six runs: 1, 40 and 160 bikes, each on 1 and 2 threads, timed by wall clock.
BENCHMARK(BM_BikeStep)
    ->ArgsProduct({{1, 40, 160}, {1, 2}})
    ->ArgNames({"bikes", "threads"})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
