// The menus of one service and of one group's header, as Gio::Menu models over the application's
// targeted commands. One model serves the row's context menu and the detail pane's menu button. Items
// that do not apply are left out; a menu is built from the model as it is and built again when it changes.
#pragma once

#include <giomm.h>

#include "model/uuid.h"

namespace trellisbay::app {
class AppModel;
}

namespace trellisbay::ui {

struct ServiceMenu {
    // Settings, reload, mute, turn off, move to a group or realm, sign out, remove. Empty when no
    // service has the id.
    static Glib::RefPtr<Gio::Menu> build(const app::AppModel& model, const model::Uuid& serviceId);
};

struct GroupMenu {
    // Rename, move up, move down, remove. Empty when the realm has no such group.
    static Glib::RefPtr<Gio::Menu> build(
        const app::AppModel& model, const model::Uuid& groupId, const model::Uuid& realmId);
};

} // namespace trellisbay::ui
