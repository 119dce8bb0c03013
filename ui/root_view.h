// The content of the main window: the selected service's web view in front of the others, a plain
// overview of the realms when no web view is to be shown, and a cover while the application is locked.
#pragma once

#include <gtkmm.h>
#include <vector>

#include "app/app_model.h"
#include "web/web_deck.h"

namespace trellisbay::ui {

class LockView;

class RootView : public Gtk::Box {
public:
    explicit RootView(app::AppModel& model);

private:
    void render();
    void updateDeck();
    void watchSessions();

    // Borrowed: the model outlives every window.
    app::AppModel& model_;

    // Owned widgets, and children owned by the widget tree.
    Gtk::Overlay overlay_;
    web::WebDeck deck_;
    Gtk::Widget* statusPage_ = nullptr;
    LockView* lockView_ = nullptr;
    // Whether the cover was up at the last update: each locking starts the lock screen afresh.
    bool coverShown_ = false;
    Gtk::Label* saveErrorLabel_ = nullptr;
    Gtk::ListBox* realmList_ = nullptr;

    // Ended when the sessions change; a RootView that goes away ends them itself (sigc::trackable).
    std::vector<sigc::connection> sessionConnections_;
};

} // namespace trellisbay::ui
