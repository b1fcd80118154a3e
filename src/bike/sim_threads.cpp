// Worker threads of the simulation step. A round hands out job indices from one counter; the
// workers spin briefly for the next round (rounds come hundreds of microseconds apart) and
// then sleep on the round counter.
//
// The world step itself stays on the calling thread: the physics library's island threading
// gave different results from run to run (the same step on two threads is not bit-for-bit
// the step on one) and no gain on two cores, so it is not used.
#include "bike/sim_threads.h"

#include <atomic>
#include <thread>

namespace {

struct SimThreads {
    int count = 1;                       // threads in use, the caller included
    std::thread workers[SIM_THREADS_MAX];
    std::atomic<unsigned> round{0};      // bumped to start a round
    std::atomic<int> next{0};            // next job index of the round
    std::atomic<int> busy{0};            // workers still in the round
    std::atomic<int> quit{0};
    int jobs = 0;
    void (*job)(int, void *) = nullptr;
    void *context = nullptr;
};
// Never destroyed: a program that exits without sim_threads_stop (a fatal error, exit from
// anywhere) must not have joinable workers torn down under it.
SimThreads &threads = *new SimThreads;

// Pauses spun before sleeping, a few microseconds: long enough to catch the other threads
// finishing their last rider, short enough not to take a core from the rest of the step.
constexpr int SPIN = 200;

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

void work() {
    for (;;) {
        int i = threads.next.fetch_add(1, std::memory_order_relaxed);
        if (i >= threads.jobs) return;
        threads.job(i, threads.context);
    }
}

// seen: the round counter when the worker started; only later rounds are its work.
void worker_main(unsigned seen) {
    for (;;) {
        unsigned now = threads.round.load(std::memory_order_acquire);
        for (int i = 0; i < SPIN && now == seen; i++) {
            relax();
            now = threads.round.load(std::memory_order_acquire);
        }
        while (now == seen) {
            threads.round.wait(seen, std::memory_order_acquire);
            now = threads.round.load(std::memory_order_acquire);
        }
        seen = now;
        if (threads.quit.load(std::memory_order_acquire)) return;
        work();
        if (threads.busy.fetch_sub(1, std::memory_order_acq_rel) == 1) threads.busy.notify_one();
    }
}

void workers_stop() {
    threads.quit.store(1, std::memory_order_release);
    threads.round.fetch_add(1, std::memory_order_acq_rel);
    threads.round.notify_all();
    for (int i = 0; i < threads.count - 1; i++) threads.workers[i].join();
    threads.quit.store(0, std::memory_order_release);
    threads.count = 1;
}

}  // namespace

int sim_threads_cores() {
    unsigned n = std::thread::hardware_concurrency();
    return n < 1 ? 1 : int(n);
}

int sim_threads_set(int count) {
    count = count < 1 ? 1 : (count > SIM_THREADS_MAX ? SIM_THREADS_MAX : count);
    if (count == threads.count) return count;
    sim_threads_stop();
    unsigned round = threads.round.load(std::memory_order_acquire);
    for (int i = 0; i < count - 1; i++) threads.workers[i] = std::thread(worker_main, round);
    threads.count = count;
    return count;
}

int sim_threads_count() { return threads.count; }

void sim_threads_run(int jobs, void (*job)(int index, void *context), void *context) {
    if (threads.count <= 1 || jobs <= 1) {
        for (int i = 0; i < jobs; i++) job(i, context);
        return;
    }
    threads.jobs = jobs;
    threads.job = job;
    threads.context = context;
    threads.next.store(0, std::memory_order_relaxed);
    threads.busy.store(threads.count - 1, std::memory_order_relaxed);
    threads.round.fetch_add(1, std::memory_order_release);
    threads.round.notify_all();
    work();
    int left = threads.busy.load(std::memory_order_acquire);
    for (int i = 0; i < SPIN && left; i++) {
        relax();
        left = threads.busy.load(std::memory_order_acquire);
    }
    while (left) {
        threads.busy.wait(left, std::memory_order_acquire);
        left = threads.busy.load(std::memory_order_acquire);
    }
}

void sim_threads_stop() { workers_stop(); }
