// The work the application starts once its main window's first frame is on screen: the input watcher,
// the sessions, the removal of orphaned website data and the daily update check. Nothing of it runs
// before, so that a run which never shows the window starts no web process, and a user with services
// turned on sees the window before any web engine is loaded; the views only show.
#pragma once

#include <gtkmm/window.h>

#include "app/app_model.h"

namespace trellisbay::app {

// Runs start() on the main loop's next idle turn after `window` has painted its first frame once mapped
// (at once when it is mapped already). Nothing runs for a window destroyed before. The model must
// outlive the window.
void startWhenFirstMapped(Gtk::Window& window, AppModel& model);

// In this order: the input watcher of the window, the sessions (which load the web engine and with it
// start the content rules' compilations), the removal of orphaned data, and, only for a model with a
// store, the update check when one is due.
void start(Gtk::Window& window, AppModel& model);

} // namespace trellisbay::app
