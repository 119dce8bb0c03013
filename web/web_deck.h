// The stack of the sessions' web views in the detail pane: every live view stays attached, only the
// selected one is shown and in front; views that use the camera or microphone are never hidden.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <gtkmm/cssprovider.h>
#include <gtkmm/widget.h>

#include "model/uuid.h"
#include "web/web_session.h"
#include "web/widget_detach.h"

namespace trellisbay::web {

class WebDeck : public Gtk::Widget {
public:
    struct Contents {
        std::vector<std::shared_ptr<WebSession>> sessions; // in the order of attaching
        std::optional<model::Uuid> visibleID;
        std::set<model::Uuid> capturingIDs; // their views stay unhidden under the shown one
        double cornerRadius = 0; // 0: square corners, nothing clipped

        bool operator==(const Contents&) const = default;
    };

    WebDeck();
    ~WebDeck() override;

    // Attaches, detaches, hides, orders and focuses the web views to match the contents. The focus moves
    // only when the visible id changed since the last update, on the next turn of the main loop.
    void update(const Contents& contents);

    const std::optional<model::Uuid>& lastVisible() const { return lastVisible_; }

private:
    void setCornerRadius(double radius);
    void unparentViews();

    std::optional<model::Uuid> lastVisible_;
    double cornerRadius_ = -1;
    Glib::RefPtr<Gtk::CssProvider> css_;
    sigc::connection pendingFocus_;
};

} // namespace trellisbay::web
