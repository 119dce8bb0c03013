// What the machine offers for rendering, so that neither GTK nor WebKit renders through software GL, which
// costs far more memory than drawing on the CPU directly.
#pragma once

#include <filesystem>

namespace trellisbay::platform {

// True when this user may open a DRM render node under `driFolder` and software GL was not asked for
// (LIBGL_ALWAYS_SOFTWARE).
bool hasGpuRenderNode(const std::filesystem::path& driFolder = "/dev/dri");

// Without a GPU, GTK's GL renderer runs on Mesa's llvmpipe, which holds about 100 MiB more than its cairo
// renderer for the same window; picks cairo then. A GSK_RENDERER the user set is kept. Call before GTK
// opens the display.
void preferCpuRendererWithoutGpu();

} // namespace trellisbay::platform
