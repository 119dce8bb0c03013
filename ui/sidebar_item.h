// One entry of the sidebar's list, keyed by service or group id: what its row shows, as GObject
// properties, so that a Gio::ListStore can hold it and a row can be bound to it. The owner updates it
// in place; it tells signalChanged once per update that changed anything.
#pragma once

#include <glibmm.h>
#include <sigc++/sigc++.h>

#include <optional>
#include <string>

#include "model/app_config.h"
#include "model/unread.h"
#include "model/uuid.h"

namespace trellisbay::app {
class AppModel;
}

namespace trellisbay::ui {

// Whether a call uses a device, as the web session reports it.
enum class CaptureState { none = 0, active = 1, muted = 2 };

// What a row of a service shows, taken from the model; equal values draw equal rows.
struct ServiceRowState {
    std::string name;
    std::string typeID;
    // The second line; nothing: the name stands alone.
    std::optional<std::string> stateLabel;
    bool dimmed = false;
    bool muted = false; // the service's own mute: the row shows the muted mark
    bool privateSession = false;
    bool badgeMuted = false; // the service's or the realm's mute: the badge is grey
    model::Unread unread;
    CaptureState camera = CaptureState::none;
    CaptureState microphone = CaptureState::none;

    bool operator==(const ServiceRowState&) const = default;

    // "Turned off"; else a mail service's address; else the trimmed tenant; else the label of the
    // variant when the type has several; else nothing.
    static std::optional<std::string> stateLabelOf(const model::ServiceInstance& service);
    static ServiceRowState of(const model::ServiceInstance& service, const model::Realm& realm,
        model::Unread unread, CaptureState camera = CaptureState::none,
        CaptureState microphone = CaptureState::none);
    // With the unread state and the capture states the model and the service's session give now.
    static ServiceRowState of(
        const app::AppModel& model, const model::ServiceInstance& service, const model::Realm& realm);
};

// What the header of a group shows.
struct GroupHeaderState {
    std::string name;
    bool collapsed = false;
    // Shown only while folded: the group's services' unread states together, grey in a muted realm.
    model::Unread total;
    bool badgeMuted = false;

    bool operator==(const GroupHeaderState&) const = default;
};

// What the header of the realm's own section shows: its name and, paused first, one status mark.
struct RealmHeaderState {
    std::string name;
    bool paused = false;
    bool muted = false;

    bool operator==(const RealmHeaderState&) const = default;
};

class SidebarItem : public Glib::Object {
public:
    enum class Kind { service, group, realm };

    static Glib::RefPtr<SidebarItem> forService(model::Uuid id, model::Uuid realmId, ServiceRowState state);
    static Glib::RefPtr<SidebarItem> forGroup(model::Uuid id, model::Uuid realmId, GroupHeaderState state);
    // The header of the realm's own section: its id is the realm's.
    static Glib::RefPtr<SidebarItem> forRealm(model::Uuid realmId, RealmHeaderState state);

    Kind kind() const { return kind_; }
    const model::Uuid& id() const { return id_; }
    const model::Uuid& realmId() const { return realmId_; }

    // Each compares first: the same state notifies nothing.
    void show(const ServiceRowState& state);
    void show(const GroupHeaderState& state);
    void show(const RealmHeaderState& state);
    const ServiceRowState& service() const { return service_; }
    const GroupHeaderState& group() const { return group_; }
    const RealmHeaderState& realm() const { return realm_; }

    // What assistive technology reads for the row: "Mail, 3 unread", "Mail, new activity", "Mail";
    // for a group or a realm its name.
    Glib::ustring accessibleLabel() const;

    sigc::signal<void()>& signalChanged() { return changed_; }

    // Properties for list expressions and sorters; they follow show().
    Glib::PropertyProxy_ReadOnly<Glib::ustring> property_name() const { return name_.get_proxy(); }
    Glib::PropertyProxy_ReadOnly<Glib::ustring> property_accessible_label() const
    {
        return accessibleLabel_.get_proxy();
    }
    Glib::PropertyProxy_ReadOnly<bool> property_collapsed() const { return collapsed_.get_proxy(); }

private:
    SidebarItem(Kind kind, model::Uuid id, model::Uuid realmId);
    void publish(const std::string& name, bool collapsed);

    Kind kind_;
    model::Uuid id_;
    model::Uuid realmId_;
    ServiceRowState service_;
    GroupHeaderState group_;
    RealmHeaderState realm_;
    bool shown_ = false;
    Glib::Property<Glib::ustring> name_;
    Glib::Property<Glib::ustring> accessibleLabel_;
    Glib::Property<bool> collapsed_;
    sigc::signal<void()> changed_;
};

} // namespace trellisbay::ui
