/*
 * Moves the work to the heap and hands it to a one-shot GLib source, whose destroy notify frees
 * it.
 */
#include "platform/main_loop.h"

#include <glib.h>

namespace trellisbay::platform {

void runOnMainLoop(std::function<void()> work, MainLoopTurn turn)
{
    auto* held = new std::function<void()>(std::move(work));
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, turn == MainLoopTurn::idle ? G_PRIORITY_DEFAULT_IDLE : G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        held, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    g_source_attach(source, g_main_context_default());
    // Attaching gave the context its own reference, so the source outlives this one until its
    // callback has run.
    g_source_unref(source);
}

} // namespace trellisbay::platform
