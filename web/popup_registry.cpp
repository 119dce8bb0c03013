/*
 * Owns the open pop-ups and limits, hides and closes them. Closing comes back here: a pop-up's
 * close() ends by calling remove(), which erases it from open_ and deletes it. Loops that close
 * pop-ups therefore walk the copy made by openPopups(), and do not touch a pointer after its
 * close().
 */
#include "web/popup_registry.h"

#include <algorithm>

namespace trellisbay::web {

PopupRegistry::~PopupRegistry()
{
    for (PopupWindowController* popup : openPopups())
        popup->close();
}

PopupWindowController* PopupRegistry::open(WebKitWebView* opener, PopupWindowController::Options options)
{
    const auto ofOwner = std::count_if(
        open_.begin(), open_.end(), [&](const auto& popup) { return popup->ownerID() == options.ownerID; });
    if (static_cast<std::size_t>(ofOwner) >= PopupWindowController::kMostPerOwner)
        return nullptr;
    // Set before the options are moved into the pop-up, which calls this registry when it closes
    // and hands it on to nested pop-ups.
    options.registry = this;
    open_.push_back(
        std::unique_ptr<PopupWindowController>(new PopupWindowController(opener, std::move(options))));
    return open_.back().get();
}

void PopupRegistry::closeAll(const model::Uuid& ownerID)
{
    for (PopupWindowController* popup : openPopups())
        if (popup->ownerID() == ownerID)
            popup->close();
}

void PopupRegistry::setAllHidden(bool hidden)
{
    if (hidden == hidden_)
        return;
    // A pop-up that becomes ready later reads this through allHidden() and stays off screen while
    // it is set.
    hidden_ = hidden;
    for (PopupWindowController* popup : openPopups()) {
        // A pop-up that is not ready yet comes on screen at "ready-to-show".
        if (!popup->isReady())
            continue;
        if (hidden)
            gtk_widget_set_visible(GTK_WIDGET(popup->window()), FALSE);
        else
            gtk_window_present(popup->window());
    }
}

std::vector<PopupWindowController*> PopupRegistry::openPopups() const
{
    std::vector<PopupWindowController*> snapshot;
    for (const auto& popup : open_)
        snapshot.push_back(popup.get());
    return snapshot;
}

void PopupRegistry::remove(PopupWindowController* popup)
{
    auto found
        = std::find_if(open_.begin(), open_.end(), [&](const auto& held) { return held.get() == popup; });
    if (found == open_.end())
        return;
    std::unique_ptr<PopupWindowController> ending = std::move(*found);
    open_.erase(found);
    // `ending` deletes the pop-up here.
}

} // namespace trellisbay::web
