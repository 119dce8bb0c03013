// The pop-up windows open for the sessions of one session factory: how many each service has, and
// whether they are hidden while the application is locked. Every pop-up belongs to exactly one.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include <webkit/webkit.h>

#include "model/uuid.h"
#include "web/popup_window_controller.h"

namespace trellisbay::web {

class PopupRegistry {
public:
    PopupRegistry() = default;
    // Closes the pop-ups still open: none outlives the registry it counts against.
    ~PopupRegistry();
    PopupRegistry(const PopupRegistry&) = delete;
    PopupRegistry& operator=(const PopupRegistry&) = delete;

    // Opens a pop-up whose web view is related to `opener`, registered here whatever registry the
    // options name; it comes on screen at "ready-to-show" unless pop-ups are hidden. Nothing when the
    // owner already has PopupWindowController::kMostPerOwner pop-ups open.
    PopupWindowController* open(WebKitWebView* opener, PopupWindowController::Options options);

    // Closes every pop-up of that owner, nested ones included.
    void closeAll(const model::Uuid& ownerID);
    // Hides (the application is locked) or shows every pop-up; an unchanged value does nothing.
    void setAllHidden(bool hidden);
    bool allHidden() const { return hidden_; }
    // Every open pop-up, oldest first.
    std::vector<PopupWindowController*> openPopups() const;

private:
    friend class PopupWindowController;
    // Called by a closing pop-up: deletes it.
    void remove(PopupWindowController* popup);

    std::vector<std::unique_ptr<PopupWindowController>> open_;
    bool hidden_ = false;
};

} // namespace trellisbay::web
