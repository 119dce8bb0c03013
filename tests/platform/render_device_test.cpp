// The GPU check that decides how GTK and WebKit render, on folders standing in for /dev/dri.
#include <gtest/gtest.h>

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/render_device.h"
#include "support/file_permissions.h"
#include "support/test_env.h"

namespace trellisbay::platform {
namespace {

// Sets or unsets one environment variable for a scope and puts the earlier state back at its end.
// An absent value means unset, which is not the same as an empty string; the cases below use both.
// Only the pointer to the name is kept, so the name must outlive the object, as the literals used
// here do.
class EnvironmentVariable {
public:
    EnvironmentVariable(const char* name, std::optional<std::string> value)
        : name_(name)
    {
        // Copied into a string, because the pointer from g_getenv may no longer be valid once the
        // variable changes.
        if (const char* old = g_getenv(name))
            old_ = old;
        if (value)
            g_setenv(name, value->c_str(), TRUE);
        else
            g_unsetenv(name);
    }
    ~EnvironmentVariable()
    {
        // A variable that did not exist before is removed again, not left behind as an empty one.
        if (old_)
            g_setenv(name_, old_->c_str(), TRUE);
        else
            g_unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(RenderDevice, RenderNodeAndSoftwareRequest)
{
    struct Case {
        const char* label;
        std::vector<std::string> nodes;
        std::optional<std::string> software;
        bool gpu;
    };
    const Case cases[] = {
        { "no folder entries", {}, std::nullopt, false },
        { "a card node only (display, not rendering)", { "card0" }, std::nullopt, false },
        { "a render node", { "card0", "renderD128" }, std::nullopt, true },
        { "software GL asked for", { "renderD128" }, "1", false },
        { "software GL switched off", { "renderD128" }, "0", true },
        { "empty software variable", { "renderD128" }, "", true },
    };
    for (const Case& c : cases) {
        trellisbay::testing::ScratchDir dri;
        for (const std::string& node : c.nodes)
            trellisbay::testing::writeFile(dri.path() / node, "");
        // Lives for one pass of the loop, so a case's setting is undone before the next case
        // starts.
        EnvironmentVariable software("LIBGL_ALWAYS_SOFTWARE", c.software);
        EXPECT_EQ(hasGpuRenderNode(dri.path()), c.gpu) << c.label;
    }
    // With no software request in force, the missing folder alone must give the answer.
    EnvironmentVariable software("LIBGL_ALWAYS_SOFTWARE", std::nullopt);
    EXPECT_FALSE(hasGpuRenderNode("/nonexistent/dri"));
}

TEST(RenderDevice, RenderNodeThisUserMayNotOpen)
{
    struct Case {
        const char* label;
        mode_t mode;
        bool gpu;
    };
    const Case cases[] = {
        { "read and write", 0600, true },
        { "read only", 0400, false },
        { "neither", 0, false },
    };
    EnvironmentVariable software("LIBGL_ALWAYS_SOFTWARE", std::nullopt);
    for (const Case& c : cases) {
        trellisbay::testing::ScratchDir dri;
        trellisbay::testing::writeFile(dri.path() / "renderD128", "");
        chmod((dri.path() / "renderD128").c_str(), c.mode);
        // Root is not bound by mode bits, so a plain call under root could find the 0400 and 0
        // nodes usable.
        const std::string seen = trellisbay::testing::runObeyingPermissions(
            [&] { return std::string(hasGpuRenderNode(dri.path()) ? "gpu" : "none"); });
        EXPECT_EQ(seen, c.gpu ? "gpu" : "none") << c.label;
    }
}

TEST(RenderDevice, RendererTheUserChoseIsKept)
{
    // The software request stands for "no GPU" whatever the machine has, since
    // preferCpuRendererWithoutGpu takes no folder.
    EnvironmentVariable software("LIBGL_ALWAYS_SOFTWARE", "1");
    {
        EnvironmentVariable renderer("GSK_RENDERER", "ngl");
        preferCpuRendererWithoutGpu();
        EXPECT_STREQ(g_getenv("GSK_RENDERER"), "ngl");
    }
    // This object also removes the "cairo" set by the call below, because its destructor restores
    // what was there before.
    EnvironmentVariable renderer("GSK_RENDERER", std::nullopt);
    preferCpuRendererWithoutGpu();
    EXPECT_STREQ(g_getenv("GSK_RENDERER"), "cairo");
}

} // namespace
} // namespace trellisbay::platform
