// The actions behind the menus of services, groups and realms. Each carries the id of what it acts on
// as its target, so one action serves every row and every realm button; flags carry the value to set,
// so an item acts as it read when it was drawn. Names without the "app." prefix.
#pragma once

#include <giomm.h>

#include <optional>
#include <string>

#include "model/uuid.h"

namespace trellisbay::app {
class AppModel;
}

namespace trellisbay::ui {

struct MenuActions {
    // Parameter "s": the service id.
    static constexpr const char* openServiceSettings = "open-service-settings";
    static constexpr const char* reloadService = "reload-service";
    static constexpr const char* clearServiceData = "clear-service-data";
    static constexpr const char* removeService = "remove-service";
    // "(sb)": the service id and the flag to set.
    static constexpr const char* setServiceMuted = "set-service-muted";
    static constexpr const char* setServiceEnabled = "set-service-enabled";
    // "(ss)": the service id and the group id, "" for none.
    static constexpr const char* moveServiceToGroup = "move-service-to-group";
    // "(ss)": the service id and the realm id.
    static constexpr const char* moveServiceToRealm = "move-service-to-realm";
    // "(ss)": the realm id and the id of the service the new group receives, "" for none.
    static constexpr const char* newGroup = "new-group";
    // "(ss)": the realm id and the group id.
    static constexpr const char* renameGroup = "rename-group";
    static constexpr const char* removeGroup = "remove-group";
    // "(ssi)": the realm id, the group id and the offset, -1 or 1.
    static constexpr const char* moveGroup = "move-group";
    // "s": the realm id.
    static constexpr const char* openRealmSettings = "open-realm-settings";
    static constexpr const char* deleteRealm = "delete-realm";
    // "(sb)": the realm id and the flag to set.
    static constexpr const char* setRealmMuted = "set-realm-muted";
    static constexpr const char* setRealmPaused = "set-realm-paused";
    // Already among the application's commands, without a target.
    static constexpr const char* newRealm = "new-realm";

    // Adds every action above but new-realm to `map`. The model outlives the map. A target that
    // names nothing, or is not an id, does nothing.
    static void install(Gio::ActionMap& map, app::AppModel& model);

    // "app." and the name.
    static std::string detailed(const char* name) { return std::string("app.") + name; }

    // The targets, as the menus set them.
    static Glib::VariantBase target(const model::Uuid& id);
    static Glib::VariantBase target(const model::Uuid& id, bool flag);
    static Glib::VariantBase target(const model::Uuid& first, const std::optional<model::Uuid>& second);
    static Glib::VariantBase target(const model::Uuid& realm, const model::Uuid& group, int offset);
};

} // namespace trellisbay::ui
