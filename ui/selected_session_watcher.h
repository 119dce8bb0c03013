// Follows the one session the detail pane shows: holds every connection to it and moves them all at
// once when the selection moves to another session (or to none).
#pragma once

#include <sigc++/sigc++.h>

#include <memory>
#include <vector>

#include "web/web_session.h"

namespace trellisbay::ui {

class SelectedSessionWatcher {
public:
    // What changed: the session watched, or one aspect of its state.
    enum class Aspect { target, title, loading, history, capture, lastError };

    SelectedSessionWatcher() = default;
    ~SelectedSessionWatcher();
    SelectedSessionWatcher(const SelectedSessionWatcher&) = delete;
    SelectedSessionWatcher& operator=(const SelectedSessionWatcher&) = delete;

    // Drops the connections to the former session and makes them to `session`; tells `target` only
    // when the session is another one.
    void watch(std::shared_ptr<web::WebSession> session);

    // Null when no session is watched or the watched one has been ended by its manager.
    std::shared_ptr<web::WebSession> session() const;

    sigc::signal<void(Aspect)>& signalChanged() { return changed_; }

private:
    void disconnect();

    // Held weakly: the manager ends sessions; a torn-down one counts as gone.
    std::weak_ptr<web::WebSession> session_;
    std::vector<sigc::connection> connections_;
    sigc::signal<void(Aspect)> changed_;
};

} // namespace trellisbay::ui
