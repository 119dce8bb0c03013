// Loads the web engine module when it is first needed: the program itself links no WebKit, so that a
// start pays nothing for it until a web session or a mail body view is on the way.
#pragma once

#include <filesystem>
#include <string>

#include "web/web_engine.h"

namespace trellisbay::app {

struct LoadedWebEngine {
    web::WebEngine* engine = nullptr; // lives as long as the process; null when the module failed
    std::string error; // why it failed, for the user
};

// Where the module is: in the build tree for a program (or test) run from there, else in the installed
// library folder.
std::filesystem::path webEngineModulePath();

// Opens the module once (it stays loaded for the rest of the run) and asks it for its engine.
LoadedWebEngine loadWebEngine(const std::filesystem::path& module = webEngineModulePath());

} // namespace trellisbay::app
