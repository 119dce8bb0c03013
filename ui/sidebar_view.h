// The sidebar column: the realm bar, the selected realm's services in sections (its own services first,
// then one foldable section per group) and the "Add service" button below. The list is a store of
// SidebarItem keyed by id that follows the model's changes in place: only a change of the shown realm
// fills it afresh. Its selection and the model's are one; drags and Alt+Up/Alt+Down reorder services
// within their section.
#pragma once

#include <gtkmm.h>

#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "app/config_change.h"
#include "model/uuid.h"
#include "ui/sidebar_item.h"

namespace trellisbay::app {
class AppModel;
class TrellisbayCommands;
} // namespace trellisbay::app

namespace trellisbay::ui {

class RealmBar;

class SidebarView : public Gtk::Box {
public:
    // A managed view from its template; its parent owns it. The model and the commands outlive it.
    static SidebarView* create(app::AppModel& model, app::TrellisbayCommands& commands);

    SidebarView(BaseObjectType* box, const Glib::RefPtr<Gtk::Builder>& builder, app::AppModel& model,
        app::TrellisbayCommands& commands);
    ~SidebarView() override;

    // The list's items in the order shown: the realm's header, its services without a group, then per
    // group its header and, unless folded, its services.
    const Glib::RefPtr<Gio::ListStore<SidebarItem>>& items() const { return items_; }
    Gtk::ListBox& list() const { return *list_; }
    // The row showing the item with this id; null when the list does not show it.
    Gtk::ListBoxRow* rowFor(const model::Uuid& id) const;
    RealmBar& realmBar() const { return *realmBar_; }
    Gtk::Button& addButton() const { return *add_; }
    // The text over the list of a realm without services; hidden otherwise.
    Gtk::Widget& emptyState() const { return *emptyState_; }
    const Gtk::Label& emptyText() const { return *emptyText_; }

    // Opens the context menu of a service row or a group header, as a right click or the Menu key does.
    void popupMenuFor(const model::Uuid& id);
    // Moves the service one place up (-1) or down (1) among its section's rows, as Alt+Up and Alt+Down
    // do; at the section's edge nothing moves.
    void moveWithinSection(const model::Uuid& serviceId, int offset);
    // A dragged service dropped on a row: placed before that row, or after it when `after`. Only rows
    // of the same section take it; false when nothing moved.
    bool dropService(const model::Uuid& serviceId, const model::Uuid& onto, bool after);

private:
    struct Wanted;

    Gtk::Widget* makeRow(const Glib::RefPtr<SidebarItem>& item);
    void addServiceControllers(Gtk::ListBoxRow& row, const model::Uuid& id);

    // The realm the list shows, read from the model each time: its address lasts until the next change.
    const model::Realm* shownRealm() const;
    std::vector<Wanted> layoutOf(const model::Realm& realm) const;
    ServiceRowState rowStateOf(const model::ServiceInstance& service, const model::Realm& realm) const;
    GroupHeaderState headerStateOf(const model::ServiceGroup& group, const model::Realm& realm) const;
    void refill();
    void reconcile(const model::Realm& realm, const std::set<model::Uuid>& moved);
    void refreshHeaders(const model::Realm& realm);
    void refreshServices(const model::Realm& realm, const std::vector<model::Uuid>& ids);
    void refreshEmptyState();
    void syncSelection();
    std::optional<model::Uuid> focusedItem() const;
    void restoreFocus(const std::optional<model::Uuid>& id);
    std::optional<std::size_t> positionOf(const model::Uuid& id) const;

    void onStructureChanged(const app::ConfigChange& change);
    void onSelectionChanged();
    void onUnreadChanged(const std::vector<model::Uuid>& services);
    void onRowSelected(Gtk::ListBoxRow* row);
    void onRowActivated(Gtk::ListBoxRow* row);

    // Template children.
    Gtk::Box* realmBarSlot_ = nullptr;
    Gtk::ListBox* list_ = nullptr;
    Gtk::Box* emptyState_ = nullptr;
    Gtk::Label* emptyText_ = nullptr;
    Gtk::Button* add_ = nullptr;
    // Owned by its slot.
    RealmBar* realmBar_ = nullptr;
    // Borrowed.
    app::AppModel& model_;
    app::TrellisbayCommands& commands_;

    Glib::RefPtr<Gio::ListStore<SidebarItem>> items_;
    // The store's items by id, and the popover of each row that has a context menu.
    std::unordered_map<model::Uuid, Glib::RefPtr<SidebarItem>> byId_;
    std::unordered_map<model::Uuid, Gtk::PopoverMenu*> menus_;
    std::optional<model::Uuid> shownRealmId_;
    // While the list itself changes: GTK tells of a selection lost with a removed row, which is no
    // choice of the user's.
    bool updating_ = false;
    std::vector<sigc::connection> connections_;
};

} // namespace trellisbay::ui
