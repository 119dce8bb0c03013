/*
 * Decides from the environment and the device folder whether a GPU is usable, and sets GTK's
 * renderer variable when it is not.
 */
#include "platform/render_device.h"

#include <glib.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <system_error>

namespace trellisbay::platform {

namespace fs = std::filesystem;

bool hasGpuRenderNode(const fs::path& driFolder)
{
    // Unset, empty and "0" let the scan go on; another value, such as "1", ends it here.
    const char* software = g_getenv("LIBGL_ALWAYS_SOFTWARE");
    if (software && *software && std::strcmp(software, "0") != 0)
        return false;
    std::error_code error;
    // A missing or unreadable folder sets `error` instead of throwing, and counts as no GPU.
    for (fs::directory_iterator it(driFolder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("renderD", 0) == 0 && access(it->path().c_str(), R_OK | W_OK) == 0)
            return true;
    }
    return false;
}

void preferCpuRendererWithoutGpu()
{
    if (!hasGpuRenderNode())
        g_setenv("GSK_RENDERER", "cairo", FALSE);
}

} // namespace trellisbay::platform
