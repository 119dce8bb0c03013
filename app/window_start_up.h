// The work the application starts once its main window is first on screen: the content rules, the
// input watcher, the sessions, the removal of orphaned website data and the daily update check. Nothing
// of it runs before, so that a run which never shows the window starts no web process; the views
// only show.
#pragma once

#include <gtkmm/window.h>

#include "app/app_model.h"

namespace trellisbay::app {

// Runs start() the first time `window` maps (at once when it is mapped already). The model must outlive
// the window.
void startWhenFirstMapped(Gtk::Window& window, AppModel& model);

// In this order: the content blocker's compilations, the input watcher (once per process, whatever
// windows come and go), the sessions, the removal of orphaned data, and, only for a model with a store,
// the update check when one is due.
void start(Gtk::Window& window, AppModel& model);

} // namespace trellisbay::app
