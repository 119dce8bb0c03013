#include "app/window_start_up.h"

#include <memory>

#include "web/user_input.h"

namespace trellisbay::app {

void startWhenFirstMapped(Gtk::Window& window, AppModel& model)
{
    if (window.get_mapped()) {
        start(window, model);
        return;
    }
    auto connection = std::make_shared<sigc::connection>();
    *connection = window.signal_map().connect([&window, &model, connection] {
        connection->disconnect();
        start(window, model);
    });
}

void start(Gtk::Window& window, AppModel& model)
{
    model.sessions().factory().contentBlocker()->prepare();
    static bool watching = false;
    if (!watching) {
        web::watchUserInput(window.gobj());
        watching = true;
    }
    model.syncSessions();
    model.removeOrphanedData();
    // A test run has no store and never asks the update feed.
    if (model.store() && model.updates())
        model.updates()->checkIfDue();
}

} // namespace trellisbay::app
