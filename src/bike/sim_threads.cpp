// Worker threads of the simulation step. A round hands out job indices from one counter; the
// workers spin briefly for the next round (rounds come hundreds of microseconds apart) and
// then sleep on the round counter.
//
// The world step's islands (a bike, or bikes touching this step) run on the same workers
// through the physics library's threading interface, implemented here. The library splits
// an island's stages into calls for as many threads as islands run on, and those calls share
// sums (forces added to a body by several joints), so the library's own thread pool gives
// results that differ from run to run. Here a call posted from a call stays on the thread that
// posted it: an island is stepped whole by one thread, its stages in the order one thread
// takes them, and the result is the one-thread result to the last bit. Only the calls that
// start the island search are shared out.
#include "bike/sim_threads.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "common/common.h"

namespace {

struct SimThreads {
    int count = 1;                       // threads in use, the caller included
    std::thread workers[SIM_THREADS_MAX];
    std::atomic<unsigned> round{0};      // bumped to wake the workers for a round
    std::atomic<uint64_t> claim{0};      // the round's number, kind, job count and next job
    std::atomic<int> finished{0};        // jobs of the round done
    std::atomic<int> quit{0};
    uint64_t number = 0;                 // rounds started
    void (*job)(int, void *) = nullptr;
    void *context = nullptr;
    dWorldID world = nullptr;            // the world whose islands these threads step
    double world_seconds = 0;            // wall-clock time spent in world steps
};
// Never destroyed: a program that exits without sim_threads_stop (a fatal error, exit from
// anywhere) must not have joinable workers torn down under it.
SimThreads &threads = *new SimThreads;

// A claim packs the next job index (bits 0-15), the job count (16-31), the serving flag (32)
// and the round's number (33 up). A job is taken by swapping in the next index, so a worker
// that wakes late takes only what the round it finds has left and the caller never waits for
// a worker that has not come: on a busy machine a worker may be off its core for milliseconds.
constexpr uint64_t CLAIM_SERVE = uint64_t(1) << 32;
constexpr int CLAIM_JOBS_MAX = 0xffff;

// Pauses spun before sleeping, a few microseconds: long enough to catch the other threads
// finishing their last rider, short enough not to take a core from the rest of the step.
constexpr int SPIN = 200;

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

void serve_calls();

// Takes jobs of the round in force until none is left. A job of a serving round serves the
// world step's calls until the step is over; the caller never waits for those.
void work() {
    for (;;) {
        uint64_t claim = threads.claim.load(std::memory_order_acquire);
        int jobs = int((claim >> 16) & 0xffff), index = int(claim & 0xffff);
        if (index >= jobs) return;
        if (!threads.claim.compare_exchange_weak(claim, claim + 1, std::memory_order_acq_rel))
            continue;
        if (claim & CLAIM_SERVE) {
            serve_calls();
            continue;
        }
        // The round cannot end before this job does, so its job and context stand.
        threads.job(index, threads.context);
        if (threads.finished.fetch_add(1, std::memory_order_acq_rel) + 1 == jobs)
            threads.finished.notify_one();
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

// Opens a round of jobs (serve: calls of the world step) and wakes the workers.
void round_begin(int jobs, void (*job)(int, void *), void *context, uint64_t serve) {
    threads.job = job;
    threads.context = context;
    threads.finished.store(0, std::memory_order_relaxed);
    threads.number++;
    threads.claim.store((threads.number << 33) | serve | (uint64_t(jobs) << 16), std::memory_order_release);
    threads.round.fetch_add(1, std::memory_order_release);
    threads.round.notify_all();
}

// Returns when every job of the round is done.
void round_end(int jobs) {
    int done = threads.finished.load(std::memory_order_acquire);
    for (int i = 0; i < SPIN && done != jobs; i++) {
        relax();
        done = threads.finished.load(std::memory_order_acquire);
    }
    while (done != jobs) {
        threads.finished.wait(done, std::memory_order_acquire);
        done = threads.finished.load(std::memory_order_acquire);
    }
}

// ---- The world step's calls ----

struct CallWait {
    std::atomic<int> done;               // the call waited for has ended
    int fault;                           // it or one of its dependencies failed
};

struct IslandCall {
    std::atomic<long> pending;           // dependencies still to end, plus 1 while running
    std::atomic<int> started;            // the function has been entered
    std::atomic<int> fault;              // the call or one of its dependencies failed
    dThreadedCallFunction *func;
    void *context;
    dcallindex_t index;
    IslandCall *dependent;               // released by this call's end, or null
    int *summary_fault;                  // set at the end, or null
    CallWait *wait;                      // told at the end, or null
    IslandCall *next_free;
};

// First in, first out; grows by doubling, never shrinks.
struct CallQueue {
    IslandCall **items = nullptr;
    int head = 0, tail = 0, capacity = 0;
    ~CallQueue() { free(items); }
};

void queue_push(CallQueue *q, IslandCall *call) {
    if (q->tail == q->capacity) {
        if (q->head > 0) {
            memmove(q->items, q->items + q->head, size_t(q->tail - q->head) * sizeof(IslandCall *));
            q->tail -= q->head;
            q->head = 0;
        } else {
            q->capacity = q->capacity ? 2 * q->capacity : 64;
            q->items = static_cast<IslandCall **>(xrealloc(q->items, size_t(q->capacity) * sizeof(IslandCall *)));
        }
    }
    q->items[q->tail++] = call;
}

IslandCall *queue_pop(CallQueue *q) {
    if (q->head == q->tail) return nullptr;
    IslandCall *call = q->items[q->head++];
    if (q->head == q->tail) q->head = q->tail = 0;
    return call;
}

struct Islands {
    std::mutex lock;                     // guards shared and spare
    CallQueue shared;                    // calls posted from outside any call: for any thread
    std::atomic<int> shared_count{0};
    IslandCall *spare = nullptr;         // ended calls kept for reuse
    std::atomic<int> stepping{0};        // workers serve calls while set
};
Islands &islands = *new Islands;

// Calls posted or released by this thread while it serves calls; only this thread runs them.
thread_local CallQueue own;
thread_local int serving;

void spare_grow(size_t count) {
    IslandCall *block = static_cast<IslandCall *>(xmalloc(count * sizeof(IslandCall)));
    for (size_t i = 0; i < count; i++) {
        IslandCall *call = new (block + i) IslandCall;
        call->next_free = islands.spare;
        islands.spare = call;
    }
}

IslandCall *call_alloc() {
    std::lock_guard<std::mutex> hold(islands.lock);
    if (!islands.spare) spare_grow(64);
    IslandCall *call = islands.spare;
    islands.spare = call->next_free;
    return call;
}

void call_free(IslandCall *call) {
    std::lock_guard<std::mutex> hold(islands.lock);
    call->next_free = islands.spare;
    islands.spare = call;
}

void call_ready(IslandCall *call) {
    if (serving) {
        queue_push(&own, call);
        return;
    }
    std::lock_guard<std::mutex> hold(islands.lock);
    queue_push(&islands.shared, call);
    islands.shared_count.fetch_add(1, std::memory_order_release);
}

IslandCall *call_next() {
    if (IslandCall *call = queue_pop(&own)) return call;
    if (islands.shared_count.load(std::memory_order_acquire) == 0) return nullptr;
    std::lock_guard<std::mutex> hold(islands.lock);
    IslandCall *call = queue_pop(&islands.shared);
    if (call) islands.shared_count.fetch_sub(1, std::memory_order_relaxed);
    return call;
}

void call_alter(IslandCall *call, long change);

void call_end(IslandCall *call) {
    int fault = call->fault.load(std::memory_order_acquire);
    if (call->summary_fault) *call->summary_fault = fault;
    IslandCall *dependent = call->dependent;
    CallWait *wait = call->wait;
    call_free(call);
    if (dependent) {
        if (fault) dependent->fault.store(1, std::memory_order_release);
        call_alter(dependent, -1);
    }
    if (wait) {
        wait->fault = fault;
        wait->done.store(1, std::memory_order_release);
    }
}

// A call whose count reaches zero starts if it has not, or ends if it has run.
void call_alter(IslandCall *call, long change) {
    if (call->pending.fetch_add(change, std::memory_order_acq_rel) + change != 0) return;
    if (call->started.load(std::memory_order_acquire))
        call_end(call);
    else
        call_ready(call);
}

void call_run(IslandCall *call) {
    call->pending.store(1, std::memory_order_relaxed);
    call->started.store(1, std::memory_order_release);
    if (!call->func(call->context, call->index, reinterpret_cast<dCallReleaseeID>(call)))
        call->fault.store(1, std::memory_order_release);
    call_alter(call, -1);
}

// A worker's part of a world step: serve calls until the step is over.
// Waiting for calls: spins a little, then gives the core up between looks, so that a thread
// left without islands does not keep the one it waits for (or the game's drawing) off a core.
void idle(int *idle_count) {
    if (++*idle_count < SPIN * 10)
        relax();
    else
        std::this_thread::yield();
}

void serve_calls() {
    serving = 1;
    int idle_count = 0;
    while (islands.stepping.load(std::memory_order_acquire)) {
        if (IslandCall *call = call_next()) {
            call_run(call);
            idle_count = 0;
        } else {
            idle(&idle_count);
        }
    }
    serving = 0;
}

// ---- The physics library's threading interface ----

struct MutexGroup {
    size_t count;
    std::mutex *at() { return reinterpret_cast<std::mutex *>(this + 1); }
};
static_assert(sizeof(MutexGroup) % alignof(std::mutex) == 0, "mutexes follow the group head");

dMutexGroupID mutex_group_alloc(dThreadingImplementationID, dmutexindex_t count, const char *const *) {
    MutexGroup *group = static_cast<MutexGroup *>(xmalloc(sizeof(MutexGroup) + count * sizeof(std::mutex)));
    group->count = count;
    for (dmutexindex_t i = 0; i < count; i++) new (group->at() + i) std::mutex;
    return reinterpret_cast<dMutexGroupID>(group);
}

void mutex_group_free(dThreadingImplementationID, dMutexGroupID id) {
    MutexGroup *group = reinterpret_cast<MutexGroup *>(id);
    for (size_t i = 0; i < group->count; i++) group->at()[i].~mutex();
    free(group);
}

void mutex_lock(dThreadingImplementationID, dMutexGroupID id, dmutexindex_t index) {
    reinterpret_cast<MutexGroup *>(id)->at()[index].lock();
}

void mutex_unlock(dThreadingImplementationID, dMutexGroupID id, dmutexindex_t index) {
    reinterpret_cast<MutexGroup *>(id)->at()[index].unlock();
}

dCallWaitID wait_alloc(dThreadingImplementationID) {
    CallWait *wait = new (xmalloc(sizeof(CallWait))) CallWait;
    wait->done.store(0);
    wait->fault = 0;
    return reinterpret_cast<dCallWaitID>(wait);
}

void wait_reset(dThreadingImplementationID, dCallWaitID id) {
    CallWait *wait = reinterpret_cast<CallWait *>(id);
    wait->done.store(0, std::memory_order_relaxed);
    wait->fault = 0;
}

void wait_free(dThreadingImplementationID, dCallWaitID id) {
    CallWait *wait = reinterpret_cast<CallWait *>(id);
    wait->~CallWait();
    free(wait);
}

void call_post(dThreadingImplementationID, int *summary_fault, dCallReleaseeID *releasee,
               ddependencycount_t dependencies, dCallReleaseeID dependent, dCallWaitID wait,
               dThreadedCallFunction *func, void *context, dcallindex_t index, const char *) {
    IslandCall *call = call_alloc();
    call->pending.store(long(dependencies), std::memory_order_relaxed);
    call->started.store(0, std::memory_order_relaxed);
    call->fault.store(0, std::memory_order_relaxed);
    call->func = func;
    call->context = context;
    call->index = index;
    call->dependent = reinterpret_cast<IslandCall *>(dependent);
    call->summary_fault = summary_fault;
    call->wait = reinterpret_cast<CallWait *>(wait);
    if (releasee) *releasee = reinterpret_cast<dCallReleaseeID>(call);
    if (dependencies == 0) call_ready(call);
}

void call_dependencies_alter(dThreadingImplementationID, dCallReleaseeID releasee, ddependencychange_t change) {
    call_alter(reinterpret_cast<IslandCall *>(releasee), long(change));
}

// The waiting thread serves calls meanwhile: on one thread it is the only one that does.
void call_wait(dThreadingImplementationID, int *status, dCallWaitID id, const dThreadedWaitTime *timeout,
               const char *) {
    CallWait *wait = reinterpret_cast<CallWait *>(id);
    int check_only = timeout && timeout->wait_sec == 0 && timeout->wait_nsec == 0;
    int was_serving = serving;
    serving = 1;
    int idle_count = 0;
    while (!check_only && !wait->done.load(std::memory_order_acquire)) {
        if (IslandCall *call = call_next()) {
            call_run(call);
            idle_count = 0;
        } else {
            idle(&idle_count);
        }
    }
    serving = was_serving;
    if (status) *status = wait->done.load(std::memory_order_acquire);
}

unsigned thread_count(dThreadingImplementationID) { return unsigned(threads.count); }

int calls_reserve(dThreadingImplementationID, ddependencycount_t estimate) {
    std::lock_guard<std::mutex> hold(islands.lock);
    size_t have = 0;
    for (IslandCall *call = islands.spare; call && have < estimate; call = call->next_free) have++;
    if (have < estimate) spare_grow(estimate - have);
    return 1;
}

const dThreadingFunctionsInfo FUNCTIONS = {
    sizeof(dThreadingFunctionsInfo),
    mutex_group_alloc, mutex_group_free, mutex_lock, mutex_unlock,
    wait_alloc, wait_reset, wait_free,
    call_post, call_dependencies_alter, call_wait,
    thread_count, calls_reserve,
};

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
    if (threads.world) dWorldSetStepIslandsProcessingMaxThreadCount(threads.world, unsigned(count));
    return count;
}

int sim_threads_count() { return threads.count; }

void sim_threads_run(int jobs, void (*job)(int index, void *context), void *context) {
    if (threads.count <= 1 || jobs <= 1 || jobs > CLAIM_JOBS_MAX) {
        for (int i = 0; i < jobs; i++) job(i, context);
        return;
    }
    round_begin(jobs, job, context, 0);
    work();
    round_end(jobs);
}

void sim_threads_stop() {
    workers_stop();
    if (threads.world) dWorldSetStepIslandsProcessingMaxThreadCount(threads.world, 1);
}

void sim_threads_attach(dWorldID world) {
    threads.world = world;
    if (!world) return;
    // Any non-null handle: the functions keep their state here.
    dWorldSetStepThreadingImplementation(world, &FUNCTIONS, reinterpret_cast<dThreadingImplementationID>(&islands));
    dWorldSetStepIslandsProcessingMaxThreadCount(world, unsigned(threads.count));
}

void sim_threads_world_step(dWorldID world, double seconds) {
    auto start = std::chrono::steady_clock::now();
    if (world != threads.world || threads.count <= 1) {
        dWorldStep(world, seconds);
    } else {
        // Workers that come late find the step over and go back to sleep; none is waited for.
        islands.stepping.store(1, std::memory_order_release);
        round_begin(threads.count - 1, nullptr, nullptr, CLAIM_SERVE);
        dWorldStep(world, seconds);
        islands.stepping.store(0, std::memory_order_release);
    }
    threads.world_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double sim_threads_world_seconds() { return threads.world_seconds; }
