// The detail column: the selected service's page.
#pragma once

#include <gtkmm.h>

#include <vector>

#include "app/app_model.h"
#include "app/trellisbay_commands.h"
#include "web/web_deck.h"

namespace trellisbay::ui {

class DetailView : public Gtk::Box {
public:
    static DetailView* create(app::AppModel& model, app::TrellisbayCommands& commands);
    DetailView(app::AppModel& model, app::TrellisbayCommands& commands);

private:
    void updateDeck();
    void watchSessions();

    app::AppModel& model_;
    web::WebDeck deck_;
    std::vector<sigc::connection> sessionConnections_;
};

} // namespace trellisbay::ui
