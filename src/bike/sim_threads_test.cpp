// The simulation's worker threads: every job of a round runs once and is finished when the
// round returns, through restarts with other counts, and a program may exit with workers up;
// a world's islands step whole on one thread each and to the same bits on one thread or two.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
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

// Chains of ten boxes hinged end to end, each chain its own island, swinging and tumbling.
struct Chains {
    enum { CHAINS = 24, LINKS = 10 };
    dWorldID world;
    dBodyID body[CHAINS][LINKS];
    std::thread::id stepped_by[CHAINS][LINKS];
};

void note_thread(dBodyID body) {
    *static_cast<std::thread::id *>(dBodyGetData(body)) = std::this_thread::get_id();
}

void chains_make(Chains *c) {
    c->world = dWorldCreate();
    dWorldSetGravity(c->world, 0, -32, 0);
    for (int i = 0; i < Chains::CHAINS; i++) {
        for (int k = 0; k < Chains::LINKS; k++) {
            dBodyID b = c->body[i][k] = dBodyCreate(c->world);
            dMass m;
            dMassSetBoxTotal(&m, 1 + 0.1 * k, 0.3, 1, 0.3);
            dBodySetMass(b, &m);
            dBodySetPosition(b, 3.0 * i, -1.0 * k, 0);
            dBodySetAngularVel(b, 0.1 * i, 0.2 * k, 0.05 * (i + k));
            dBodySetData(b, &c->stepped_by[i][k]);
            dBodySetMovedCallback(b, note_thread);
            dJointID hinge = dJointCreateHinge(c->world, nullptr);
            dJointAttach(hinge, b, k ? c->body[i][k - 1] : nullptr);
            dJointSetHingeAnchor(hinge, 3.0 * i, 0.5 - 1.0 * k, 0);
            dJointSetHingeAxis(hinge, 0.3 * k, 0, 1);
            dJointSetHingeParam(hinge, dParamLoStop, -0.5);
            dJointSetHingeParam(hinge, dParamHiStop, 0.5);
            dJointSetHingeParam(hinge, dParamVel, 2.0);
            dJointSetHingeParam(hinge, dParamFMax, 5.0);
        }
    }
}

// Every body's state after steps world steps on the given number of threads. until_shared:
// stop early after the first step whose islands the second thread took part in (a busy machine
// may leave it asleep for a while), and count the steps in *steps.
std::vector<dReal> chains_run(int threads, int *steps, int until_shared) {
    Chains c;
    chains_make(&c);
    EXPECT_EQ(sim_threads_set(threads), threads);
    sim_threads_attach(c.world);
    int s = 0;
    for (int shared = 0; s < *steps && !(until_shared && shared); s++) {
        sim_threads_world_step(c.world, 1.0 / 128);
        for (int i = 0; i < Chains::CHAINS; i++) {
            for (int k = 1; k < Chains::LINKS; k++)
                EXPECT_EQ(c.stepped_by[i][k], c.stepped_by[i][0]) << "chain " << i << " split at step " << s;
            shared |= c.stepped_by[i][0] != std::this_thread::get_id();
        }
        if (threads == 1) {
            EXPECT_EQ(shared, 0);
        }
    }
    *steps = s;
    std::vector<dReal> state;
    for (auto &chain : c.body) {
        for (dBodyID b : chain) {
            state.insert(state.end(), dBodyGetPosition(b), dBodyGetPosition(b) + 3);
            state.insert(state.end(), dBodyGetRotation(b), dBodyGetRotation(b) + 12);
            state.insert(state.end(), dBodyGetLinearVel(b), dBodyGetLinearVel(b) + 3);
            state.insert(state.end(), dBodyGetAngularVel(b), dBodyGetAngularVel(b) + 3);
        }
    }
    sim_threads_stop();
    sim_threads_attach(nullptr);
    dWorldDestroy(c.world);
    return state;
}

}  // namespace

TEST(SimThreads, IslandsStepWholeOnOneThreadToTheSameBits) {
    dInitODE2(0);
    int steps = 20000;
    std::vector<dReal> two = chains_run(2, &steps, 1);
    EXPECT_LT(steps, 20000) << "the second thread never took an island";
    steps = steps < 300 ? 300 : steps;
    two = chains_run(2, &steps, 0);
    std::vector<dReal> one = chains_run(1, &steps, 0);
    dCloseODE();
    ASSERT_EQ(one.size(), two.size());
    EXPECT_EQ(memcmp(one.data(), two.data(), one.size() * sizeof(dReal)), 0);
}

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
