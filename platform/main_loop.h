// Posting work to the main loop, where all model and view state lives, and starting work off it.
#pragma once

#include <functional>
#include <thread>

namespace trellisbay::platform {

enum class MainLoopTurn {
    // A turn of its own at default priority: results from workers, in the order they were posted.
    next,
    // Once the loop has nothing more urgent (input, drawing): work that must not run inside the
    // signal that asks for it.
    idle,
};

// Runs `work` once on the default GLib main context; callable from any thread. `work` is destroyed on
// the main loop after it ran.
void runOnMainLoop(std::function<void()> work, MainLoopTurn turn = MainLoopTurn::next);

// Runs `work` once the loop is idle: for work that must not run inside the signal that asks for it.
inline void runWhenIdle(std::function<void()> work)
{
    runOnMainLoop(std::move(work), MainLoopTurn::idle);
}

// Runs `work` on a thread of its own; it must not touch main-loop state.
inline void runOnWorker(std::function<void()> work)
{
    std::thread(std::move(work)).detach();
}

} // namespace trellisbay::platform
