// The simulation's worker threads: every job of a round runs once and is finished when the
// round returns, through restarts with other counts, and a program may exit with workers up.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <vector>

#include "bike/sim_threads.h"

namespace {

struct Round {
    std::atomic<int> runs[64];
    int done[64];
};

// A job that takes a little while and marks itself done last.
void slow_job(int index, void *context) {
    Round *round = static_cast<Round *>(context);
    round->runs[index].fetch_add(1, std::memory_order_relaxed);
    volatile int spin = 0;
    for (int i = 0; i < 200 * (index % 5); i++)
        spin = spin + i;
    round->done[index] = 1;
}

}  // namespace

TEST(SimThreads, EveryJobRunsOnceAndIsDoneWhenTheRoundReturns) {
    for (int count : {1, 2, 3, 2, 1, 4}) {
        ASSERT_EQ(sim_threads_set(count), count);
        EXPECT_EQ(sim_threads_count(), count);
        for (int r = 0; r < 300; r++) {
            int jobs = (r * 7) % 41;
            Round round;
            for (int i = 0; i < 64; i++) {
                round.runs[i].store(0);
                round.done[i] = 0;
            }
            sim_threads_run(jobs, slow_job, &round);
            for (int i = 0; i < 64; i++) {
                ASSERT_EQ(round.runs[i].load(), i < jobs ? 1 : 0) << count << " threads, job " << i;
                ASSERT_EQ(round.done[i], i < jobs ? 1 : 0) << count << " threads, job " << i;
            }
        }
    }
    sim_threads_stop();
    EXPECT_EQ(sim_threads_count(), 1);
}

TEST(SimThreads, CountsOutsideTheRangeAreClamped) {
    EXPECT_EQ(sim_threads_set(0), 1);
    EXPECT_EQ(sim_threads_set(-5), 1);
    EXPECT_EQ(sim_threads_set(1000), int(SIM_THREADS_MAX));
    sim_threads_stop();
    EXPECT_GE(sim_threads_cores(), 1);
}

TEST(SimThreadsDeathTest, ProgramExitsWithWorkersRunning) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            sim_threads_set(3);
            std::exit(7);
        },
        testing::ExitedWithCode(7), "");
}
