// Hands work from a mail worker thread back to the main loop, where all mailbox state lives.
#pragma once

#include <functional>
#include <thread>

namespace trellisbay::mail {

// Runs `work` on the default GLib main context, in its own turn of the loop.
void runOnMainLoop(std::function<void()> work);

// Runs `work` on a thread of its own; it must not touch main-loop state.
inline void runOnWorker(std::function<void()> work)
{
    std::thread(std::move(work)).detach();
}

}  // namespace trellisbay::mail
