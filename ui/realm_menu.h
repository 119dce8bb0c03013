// The menu of one realm (edit, notifications, pause, new group, delete) and the "Manage realms"
// menu, which repeats it for the selected realm and adds "New realm…". Gio::Menu models over the
// application's targeted commands.
#pragma once

#include <giomm.h>

#include "model/uuid.h"

namespace trellisbay::app {
class AppModel;
}

namespace trellisbay::ui {

struct RealmMenu {
    // Empty when no realm has the id.
    static Glib::RefPtr<Gio::Menu> build(const app::AppModel& model, const model::Uuid& realmId);
    // The selected realm's menu when a realm is selected, then "New realm…".
    static Glib::RefPtr<Gio::Menu> buildManage(const app::AppModel& model);
};

} // namespace trellisbay::ui
