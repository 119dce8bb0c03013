// Work that must not run inside the WebKit or GTK signal that asks for it.
#pragma once

#include <functional>

namespace trellisbay::web {

// Runs `task` once from the main loop, when it is idle.
void runWhenIdle(std::function<void()> task);

} // namespace trellisbay::web
