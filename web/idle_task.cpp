/*
 * Moves a task to the heap and queues it as a one-shot idle source on GLib's default main context.
 */
#include "web/idle_task.h"

#include <glib.h>

namespace trellisbay::web {

void runWhenIdle(std::function<void()> task)
{
    auto* owned = new std::function<void()>(std::move(task));
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            // Removing the source also runs the notifier that deletes the task.
            return G_SOURCE_REMOVE;
        },
        owned, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

} // namespace trellisbay::web
