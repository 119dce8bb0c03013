/*
 * Chooses the path of the web engine module, loads it with GModule and calls its entry point to
 * obtain the engine. Load failures come back as text in the result.
 */
#include "app/web_engine_loader.h"

#include <gmodule.h>

#include <algorithm>
#include <system_error>

namespace trellisbay::app {

namespace fs = std::filesystem;

namespace {

bool isInside(const fs::path& path, const fs::path& folder)
{
    // Compares whole path components, not characters: /a/build-old is not inside /a/build.
    const auto [end, unused] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return end == folder.end();
}

} // namespace

fs::path webEngineModulePath()
{
    std::error_code error;
    const fs::path self = fs::canonical("/proc/self/exe", error);
    const fs::path build = fs::weakly_canonical(TRELLISBAY_BUILD_DIR, error);
    // A failed lookup leaves its path empty, and the installed module is chosen.
    if (!self.empty() && !build.empty() && isInside(self, build))
        return TRELLISBAY_BUILD_WEB_MODULE;
    return TRELLISBAY_INSTALLED_WEB_MODULE;
}

LoadedWebEngine loadWebEngine(const fs::path& module)
{
    LoadedWebEngine loaded;
    // Its symbols stay its own: the program reaches the module through the entry point only.
    GModule* handle = g_module_open(module.c_str(), G_MODULE_BIND_LOCAL);
    if (!handle) {
        loaded.error = g_module_error();
        return loaded;
    }
    gpointer entry = nullptr;
    if (!g_module_symbol(handle, web::kWebEngineEntry, &entry) || !entry) {
        loaded.error = g_module_error();
        // Closed only after the error text is copied, as another GModule call can replace it.
        g_module_close(handle);
        return loaded;
    }
    // The engine's objects and types live until the process ends.
    g_module_make_resident(handle);
    // The symbol carries no type, so the module's entry must really have the signature of
    // web::WebEngineEntry.
    loaded.engine = reinterpret_cast<web::WebEngineEntry>(entry)();
    if (!loaded.engine)
        loaded.error = "the module has no web engine";
    return loaded;
}

} // namespace trellisbay::app
