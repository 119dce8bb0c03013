#include "support/main_loop.h"

#include <glib.h>

namespace trellisbay::testing {

bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline)
{
    const gint64 end
        = g_get_monotonic_time() + std::chrono::duration_cast<std::chrono::microseconds>(deadline).count();
    // A timer wakes the loop now and then, so that the deadline is seen even when nothing else happens.
    guint tick = g_timeout_add(
        50, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    bool reached = done();
    while (!reached && g_get_monotonic_time() < end) {
        g_main_context_iteration(nullptr, TRUE);
        reached = done();
    }
    g_source_remove(tick);
    return reached;
}

void drainMainLoop()
{
    while (g_main_context_iteration(nullptr, FALSE)) { }
}

} // namespace trellisbay::testing
