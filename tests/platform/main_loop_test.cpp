// Work handed to the main loop from workers and from inside signals: where it runs, in which order, and
// that what it holds is released once it ran.
#include <gtest/gtest.h>

#include <glib.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/main_loop.h"
#include "support/main_loop.h"

namespace trellisbay::platform {
namespace {

using testing::drainMainLoop;
using testing::spinUntil;

TEST(MainLoopTest, WorkFromWorkersRunsOnTheMainThreadInTheOrderEachPostedIt)
{
    constexpr int workers = 4;
    constexpr int posts = 200;
    const std::thread::id mainThread = std::this_thread::get_id();
    std::map<int, std::vector<int>> seen;
    int offMainThread = 0;
    int ran = 0;
    std::atomic<int> workersStarted { 0 };
    for (int w = 0; w < workers; ++w) {
        runOnWorker([&, w] {
            ++workersStarted;
            for (int i = 0; i < posts; ++i) {
                runOnMainLoop([&, w, i] {
                    if (std::this_thread::get_id() != mainThread)
                        ++offMainThread;
                    seen[w].push_back(i);
                    ++ran;
                });
            }
        });
    }
    ASSERT_TRUE(spinUntil([&] { return ran == workers * posts; }));
    EXPECT_EQ(workersStarted.load(), workers);
    EXPECT_EQ(offMainThread, 0);
    for (int w = 0; w < workers; ++w) {
        ASSERT_EQ(seen[w].size(), static_cast<std::size_t>(posts)) << "worker " << w;
        for (int i = 0; i < posts; ++i)
            EXPECT_EQ(seen[w][i], i) << "worker " << w;
    }
}

TEST(MainLoopTest, AWorkerRunsOffTheMainThread)
{
    const std::thread::id mainThread = std::this_thread::get_id();
    std::atomic<bool> done { false };
    std::thread::id workerThread;
    runOnWorker([&] {
        workerThread = std::this_thread::get_id();
        done = true;
    });
    ASSERT_TRUE(spinUntil([&] { return done.load(); }));
    EXPECT_NE(workerThread, mainThread);
}

// Idle work waits for whatever is more urgent, so a deferred answer to a signal comes after the work
// that was already queued, even work queued after it.
TEST(MainLoopTest, IdleWorkRunsAfterTheNextTurnsAlreadyQueued)
{
    std::string order;
    runOnMainLoop([&] { order += 'i'; }, MainLoopTurn::idle);
    runOnMainLoop([&] { order += 'a'; });
    runOnMainLoop([&] { order += 'b'; }, MainLoopTurn::next);
    runWhenIdle([&] { order += 'j'; });
    ASSERT_TRUE(spinUntil([&] { return order.size() == 4; }));
    EXPECT_EQ(order, "abij");
}

TEST(MainLoopTest, WhatTheWorkHoldsIsReleasedOnceItRan)
{
    for (MainLoopTurn turn : { MainLoopTurn::next, MainLoopTurn::idle }) {
        auto held = std::make_shared<int>(7);
        bool ran = false;
        runOnMainLoop([held, &ran] { ran = *held == 7; }, turn);
        EXPECT_EQ(held.use_count(), 2);
        ASSERT_TRUE(spinUntil([&] { return ran; }));
        drainMainLoop();
        EXPECT_EQ(held.use_count(), 1);
    }
}

} // namespace
} // namespace trellisbay::platform
