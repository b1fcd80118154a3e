// The simulation's worker threads: per-rider jobs of a step spread over the cores, and the
// world step's islands. Every job writes only its own rider's data and every island is stepped
// whole on one thread, so a step gives the same result on any number of threads.
#pragma once

#include <ode/ode.h>

enum { SIM_THREADS_MAX = 16 };

// Hardware threads of the machine, at least 1.
int sim_threads_cores();
// Runs the step's jobs on count threads (clamped to 1..SIM_THREADS_MAX; 1 runs everything on
// the calling thread): starts count - 1 workers. Returns the count in use.
int sim_threads_set(int count);
// The count in use (1 before any sim_threads_set).
int sim_threads_count();
// Runs job(index, context) for every index 0..jobs-1 spread over the threads, the calling
// thread included, and returns when all are done. Jobs may run in any order and at once.
void sim_threads_run(int jobs, void (*job)(int index, void *context), void *context);
// Stops the workers; jobs run on the calling thread until the next sim_threads_set.
void sim_threads_stop();
// Hands world's island stepping to these threads (null forgets the world before it is
// destroyed). Each island is stepped whole by one thread, as on one thread.
void sim_threads_attach(dWorldID world);
// One exact world step of seconds, its islands spread over the threads when world is attached.
void sim_threads_world_step(dWorldID world, double seconds);
// Wall-clock seconds spent in sim_threads_world_step since the program started (benchmarks
// set the rest of a step against it).
double sim_threads_world_seconds();
