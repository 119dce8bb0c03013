// Whether one of WebKit's sandboxed processes is still being started.
#pragma once

#include <filesystem>

#include <sys/types.h>

namespace trellisbay::web {

// True while a sandbox launcher (bubblewrap) below `parent` has not yet started the program it runs: it is
// still binding folders into the sandbox. WebKit aborts the whole application when such a launch fails, and
// it fails when a folder it binds is removed meanwhile. Read from `procRoot` (the kernel's process table).
bool sandboxStarting(pid_t parent, const std::filesystem::path& procRoot = "/proc");

} // namespace trellisbay::web
