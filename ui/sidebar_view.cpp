#include "ui/sidebar_view.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "app/app_model.h"
#include "app/trellisbay_commands.h"
#include "model/i18n.h"
#include "ui/context_menu.h"
#include "ui/group_header_row.h"
#include "ui/realm_bar.h"
#include "ui/realm_header_row.h"
#include "ui/service_menu.h"
#include "ui/service_row.h"
#include "ui/symbol_icons.h"
#include "ui/view_template.h"

namespace trellisbay::ui {

using Kind = SidebarItem::Kind;
using model::Realm;
using model::ServiceGroup;
using model::ServiceInstance;
using model::Uuid;

// One entry of the list as the model has it now.
struct SidebarView::Wanted {
    Kind kind;
    Uuid id;
    const ServiceInstance* service = nullptr;
    const ServiceGroup* group = nullptr;
};

namespace {

const ServiceInstance* findIn(const Realm& realm, const Uuid& id)
{
    for (const auto& service : realm.services)
        if (service.id == id)
            return &service;
    return nullptr;
}

// The services that share a section's moves with this one, in stored order: those with the same stored
// group, as AppModel::moveServices counts them.
std::vector<Uuid> sectionOf(const Realm& realm, const std::optional<Uuid>& groupId)
{
    std::vector<Uuid> members;
    for (const auto& service : realm.services)
        if (service.groupID == groupId)
            members.push_back(service.id);
    return members;
}

std::optional<std::size_t> indexIn(const std::vector<Uuid>& members, const Uuid& id)
{
    auto found = std::find(members.begin(), members.end(), id);
    if (found == members.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - members.begin());
}

// What assistive technology reads for a row: the item's name and state, and whether a group is open.
void speak(Gtk::ListBoxRow& row, const SidebarItem& item)
{
    gtk_accessible_update_property(
        GTK_ACCESSIBLE(row.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, item.accessibleLabel().c_str(), -1);
    if (item.kind() == Kind::group)
        gtk_accessible_update_state(
            GTK_ACCESSIBLE(row.gobj()), GTK_ACCESSIBLE_STATE_EXPANDED, !item.group().collapsed, -1);
}

} // namespace

SidebarView* SidebarView::create(app::AppModel& model, app::TrellisbayCommands& commands)
{
    return buildView<SidebarView>(
        "/de/pellworth/trellisbay/ui/sidebar_view.ui", "sidebar_view", model, commands);
}

SidebarView::SidebarView(BaseObjectType* box, const Glib::RefPtr<Gtk::Builder>& builder, app::AppModel& model,
    app::TrellisbayCommands& commands)
    : Gtk::Box(box)
    , realmBarSlot_(builder->get_widget<Gtk::Box>("realm_bar_slot"))
    , list_(builder->get_widget<Gtk::ListBox>("list"))
    , emptyState_(builder->get_widget<Gtk::Box>("empty_state"))
    , emptyText_(builder->get_widget<Gtk::Label>("empty_text"))
    , add_(builder->get_widget<Gtk::Button>("add_button"))
    , model_(model)
    , commands_(commands)
    , items_(Gio::ListStore<SidebarItem>::create())
{
    realmBar_ = RealmBar::create(model_);
    realmBarSlot_->append(*realmBar_);
    builder->get_widget<Gtk::Image>("add_icon")->set_from_icon_name(std::string(iconForSymbol("plus")));
    // The command of Ctrl+N, which the help text names. The button is never disabled; the command does
    // nothing while the application is locked, when the lock screen covers the button anyway.
    add_->signal_clicked().connect([this] {
        if (auto action = commands_.action("add-service"))
            action->activate();
    });

    list_->bind_list_store(items_, sigc::mem_fun(*this, &SidebarView::makeRow));
    connections_.push_back(
        list_->signal_row_selected().connect(sigc::mem_fun(*this, &SidebarView::onRowSelected)));
    connections_.push_back(
        list_->signal_row_activated().connect(sigc::mem_fun(*this, &SidebarView::onRowActivated)));
    connections_.push_back(
        model_.signalStructureChanged().connect(sigc::mem_fun(*this, &SidebarView::onStructureChanged)));
    connections_.push_back(
        model_.signalSelectionChanged().connect(sigc::mem_fun(*this, &SidebarView::onSelectionChanged)));
    connections_.push_back(
        model_.signalUnreadChanged().connect(sigc::mem_fun(*this, &SidebarView::onUnreadChanged)));
    refill();
}

SidebarView::~SidebarView()
{
    // The rows that go with the list are no choice of the user's.
    updating_ = true;
    for (auto& connection : connections_)
        connection.disconnect();
}

Gtk::ListBoxRow* SidebarView::rowFor(const Uuid& id) const
{
    auto position = positionOf(id);
    return position ? list_->get_row_at_index(static_cast<int>(*position)) : nullptr;
}

std::optional<std::size_t> SidebarView::positionOf(const Uuid& id) const
{
    const auto count = items_->get_n_items();
    for (guint i = 0; i < count; ++i)
        if (items_->get_item(i)->id() == id)
            return i;
    return std::nullopt;
}

const Realm* SidebarView::shownRealm() const
{
    auto index = model_.selectedRealmIndex();
    return index ? &model_.config().realms[*index] : nullptr;
}

std::vector<SidebarView::Wanted> SidebarView::layoutOf(const Realm& realm) const
{
    std::unordered_set<Uuid> groups;
    for (const auto& group : realm.groups)
        groups.insert(group.id);
    // The first of repeated ids counts, as everywhere in the model.
    std::unordered_set<Uuid> seen { realm.id };
    std::vector<Wanted> wanted { { Kind::realm, realm.id } };
    // A group id that names no group of the realm would leave the service in no section: it stays in
    // the realm's own one.
    for (const auto& service : realm.services)
        if ((!service.groupID || !groups.contains(*service.groupID)) && seen.insert(service.id).second)
            wanted.push_back({ Kind::service, service.id, &service });
    for (const auto& group : realm.groups) {
        if (!seen.insert(group.id).second)
            continue;
        wanted.push_back({ Kind::group, group.id, nullptr, &group });
        if (group.isCollapsed)
            continue;
        for (const auto& service : realm.services)
            if (service.groupID == group.id && seen.insert(service.id).second)
                wanted.push_back({ Kind::service, service.id, &service });
    }
    return wanted;
}

ServiceRowState SidebarView::rowStateOf(const ServiceInstance& service, const Realm& realm) const
{
    return ServiceRowState::of(model_, service, realm);
}

GroupHeaderState SidebarView::headerStateOf(const ServiceGroup& group, const Realm& realm) const
{
    std::vector<model::Unread> states;
    for (const auto& service : realm.services)
        if (service.groupID == group.id)
            states.push_back(model_.unreadCount(service));
    return { group.name, group.isCollapsed, model::Unread::total(states), realm.isMuted };
}

// Only a change of the shown realm lands here, and the first fill.
void SidebarView::refill()
{
    updating_ = true;
    items_->remove_all();
    byId_.clear();
    const Realm* realm = shownRealm();
    shownRealmId_ = realm ? std::optional(realm->id) : std::nullopt;
    if (realm) {
        std::vector<Glib::RefPtr<SidebarItem>> fresh;
        for (const auto& wanted : layoutOf(*realm)) {
            Glib::RefPtr<SidebarItem> item;
            switch (wanted.kind) {
            case Kind::realm:
                item = SidebarItem::forRealm(realm->id, { realm->name, realm->isPaused, realm->isMuted });
                break;
            case Kind::group:
                item = SidebarItem::forGroup(wanted.id, realm->id, headerStateOf(*wanted.group, *realm));
                break;
            case Kind::service:
                item = SidebarItem::forService(wanted.id, realm->id, rowStateOf(*wanted.service, *realm));
                break;
            }
            byId_.emplace(wanted.id, item);
            fresh.push_back(std::move(item));
        }
        items_->splice(0, 0, fresh);
    }
    updating_ = false;
    refreshEmptyState();
    syncSelection();
}

// Brings the store to the realm's layout with the fewest inserts and removes: items that stay keep
// their objects and rows; `moved` names services whose place changed, taken out and put back.
void SidebarView::reconcile(const Realm& realm, const std::set<Uuid>& moved)
{
    const auto wanted = layoutOf(realm);
    std::unordered_set<Uuid> wantedIds;
    for (const auto& entry : wanted)
        wantedIds.insert(entry.id);

    for (guint i = items_->get_n_items(); i-- > 0;) {
        const auto& id = items_->get_item(i)->id();
        if (!wantedIds.contains(id) || moved.contains(id))
            items_->remove(i);
    }

    std::vector<Glib::RefPtr<SidebarItem>> order;
    order.reserve(wanted.size());
    for (const auto& entry : wanted) {
        if (auto known = byId_.find(entry.id); known != byId_.end() && known->second->kind() == entry.kind) {
            order.push_back(known->second);
            continue;
        }
        switch (entry.kind) {
        case Kind::realm:
            order.push_back(SidebarItem::forRealm(realm.id, { realm.name, realm.isPaused, realm.isMuted }));
            break;
        case Kind::group:
            order.push_back(SidebarItem::forGroup(entry.id, realm.id, headerStateOf(*entry.group, realm)));
            break;
        case Kind::service:
            order.push_back(SidebarItem::forService(entry.id, realm.id, rowStateOf(*entry.service, realm)));
            break;
        }
    }

    for (guint i = 0; i < order.size(); ++i) {
        if (i < items_->get_n_items() && items_->get_item(i) == order[i])
            continue;
        // A move the change did not name (a group swapped with its neighbour): taken from further down.
        for (guint j = i + 1; j < items_->get_n_items(); ++j)
            if (items_->get_item(j) == order[i]) {
                items_->remove(j);
                break;
            }
        items_->insert(i, order[i]);
    }

    byId_.clear();
    for (const auto& item : order)
        byId_.emplace(item->id(), item);
}

void SidebarView::refreshHeaders(const Realm& realm)
{
    if (auto header = byId_.find(realm.id); header != byId_.end())
        header->second->show(RealmHeaderState { realm.name, realm.isPaused, realm.isMuted });
    for (const auto& group : realm.groups)
        if (auto header = byId_.find(group.id); header != byId_.end())
            header->second->show(headerStateOf(group, realm));
}

void SidebarView::refreshServices(const Realm& realm, const std::vector<Uuid>& ids)
{
    for (const auto& id : ids) {
        auto item = byId_.find(id);
        if (item == byId_.end() || item->second->kind() != Kind::service)
            continue;
        if (const auto* service = findIn(realm, id))
            item->second->show(rowStateOf(*service, realm));
    }
}

void SidebarView::refreshEmptyState()
{
    const Realm* realm = shownRealm();
    const bool empty = realm && realm->services.empty();
    if (empty)
        emptyText_->set_text(
            Glib::ustring::sprintf(tr("Add Slack, Teams, mail and more to “%s”."), realm->name));
    emptyState_->set_visible(empty);
}

void SidebarView::syncSelection()
{
    Gtk::ListBoxRow* row = nullptr;
    const auto& selected = model_.config().selectedServiceID;
    // A selected service of another realm has no row here.
    if (const Realm* realm = shownRealm(); selected && realm && findIn(*realm, *selected))
        row = rowFor(*selected);
    updating_ = true;
    if (row) {
        if (list_->get_selected_row() != row)
            list_->select_row(*row);
    } else if (list_->get_selected_row()) {
        list_->unselect_all();
    }
    updating_ = false;
}

std::optional<Uuid> SidebarView::focusedItem() const
{
    auto* root = const_cast<SidebarView*>(this)->get_root();
    Gtk::Widget* focus = root ? root->get_focus() : nullptr;
    for (Gtk::Widget* widget = focus; widget; widget = widget->get_parent()) {
        if (widget->get_parent() != list_)
            continue;
        if (auto* row = dynamic_cast<Gtk::ListBoxRow*>(widget); row && row->get_index() >= 0) {
            const auto index = static_cast<guint>(row->get_index());
            if (index < items_->get_n_items())
                return items_->get_item(index)->id();
        }
        break;
    }
    return std::nullopt;
}

// A row that had the keyboard focus and was taken out and put back (moved) gets it again, so that
// Alt+Up pressed twice moves the service twice.
void SidebarView::restoreFocus(const std::optional<Uuid>& id)
{
    if (!id || focusedItem() == id)
        return;
    if (auto* row = rowFor(*id))
        row->grab_focus();
}

Gtk::Widget* SidebarView::makeRow(const Glib::RefPtr<SidebarItem>& item)
{
    auto* row = Gtk::make_managed<Gtk::ListBoxRow>();
    const Uuid id = item->id();
    switch (item->kind()) {
    case Kind::realm: {
        auto* header = RealmHeaderRow::create();
        header->set_hexpand(true);
        row->set_child(*header);
        header->bind(item);
        row->set_selectable(false);
        row->set_activatable(false);
        row->add_css_class("section-header");
        row->add_css_class("realm-section");
        break;
    }
    case Kind::group: {
        // The row takes the keys and the pointer, so that a press folds once, from the mouse as
        // from Return or Space. The header is a button, which holds one child: the box around it
        // holds the menu's popover.
        auto* holder = Gtk::make_managed<Gtk::Box>();
        row->set_child(*holder);
        auto* header = GroupHeaderRow::create(model_);
        header->set_hexpand(true);
        header->set_focusable(false);
        header->set_can_target(false);
        holder->append(*header);
        header->bind(item);
        row->set_selectable(false);
        row->add_css_class("section-header");
        attachContextMenu(*row, [this, id] { popupMenuFor(id); });
        break;
    }
    case Kind::service: {
        // The view holds its menu's popover itself.
        auto* view = ServiceRow::create();
        view->set_hexpand(true);
        row->set_child(*view);
        view->bind(item);
        addServiceControllers(*row, id);
        break;
    }
    }
    SidebarItem* shown = item.get();
    speak(*row, *shown);
    // The item outlives no row it feeds: the row's end ends the connection.
    shown->signalChanged().connect(sigc::track_obj([row, shown] { speak(*row, *shown); }, *row));
    return row;
}

void SidebarView::addServiceControllers(Gtk::ListBoxRow& row, const Uuid& id)
{
    attachContextMenu(row, [this, id] { popupMenuFor(id); });

    auto keys = Gtk::ShortcutController::create();
    const auto move = [this, id](int offset) {
        return Gtk::CallbackAction::create([this, id, offset](Gtk::Widget&, const Glib::VariantBase&) {
            moveWithinSection(id, offset);
            return true;
        });
    };
    keys->add_shortcut(Gtk::Shortcut::create(Gtk::ShortcutTrigger::parse_string("<Alt>Up"), move(-1)));
    keys->add_shortcut(Gtk::Shortcut::create(Gtk::ShortcutTrigger::parse_string("<Alt>Down"), move(1)));
    row.add_controller(keys);

    auto drag = Gtk::DragSource::create();
    drag->set_actions(Gdk::DragAction::MOVE);
    drag->signal_prepare().connect(
        [id](double, double) {
            Glib::Value<Glib::ustring> value;
            value.init(Glib::Value<Glib::ustring>::value_type());
            value.set(id.str());
            return Gdk::ContentProvider::create(value);
        },
        false);
    // The controller belongs to the row: its handlers hold neither by reference count.
    Gtk::DragSource* source = drag.get();
    drag->signal_drag_begin().connect([&row, source](const Glib::RefPtr<Gdk::Drag>&) {
        source->set_icon(Gtk::WidgetPaintable::create(row), 0, 0);
    });
    row.add_controller(drag);

    auto drop = Gtk::DropTarget::create(Glib::Value<Glib::ustring>::value_type(), Gdk::DragAction::MOVE);
    drop->signal_drop().connect(
        [this, id, &row](const Glib::ValueBase& value, double, double y) {
            if (!G_VALUE_HOLDS_STRING(value.gobj()))
                return false;
            const char* text = g_value_get_string(value.gobj());
            auto dragged = text ? Uuid::parse(text) : std::nullopt;
            return dragged && dropService(*dragged, id, y > row.get_height() / 2.0);
        },
        false);
    row.add_controller(drop);
}

void SidebarView::popupMenuFor(const Uuid& id)
{
    auto item = byId_.find(id);
    auto* row = rowFor(id);
    // A service row's view is a box; a group header's button sits in one.
    auto* holder = row ? dynamic_cast<Gtk::Box*>(row->get_child()) : nullptr;
    if (item == byId_.end() || !holder || item->second->kind() == Kind::realm)
        return;
    auto& popover = contextMenuIn(*holder);
    // Built as the model is now, so each item reads the current state.
    if (item->second->kind() == Kind::service)
        openContextMenu(popover, ServiceMenu::build(model_, id));
    else
        openContextMenu(popover, GroupMenu::build(model_, id, item->second->realmId()));
}

void SidebarView::moveWithinSection(const Uuid& serviceId, int offset)
{
    const Realm* realm = shownRealm();
    const ServiceInstance* service = realm ? findIn(*realm, serviceId) : nullptr;
    if (!service || (offset != -1 && offset != 1))
        return;
    const auto members = sectionOf(*realm, service->groupID);
    const auto position = indexIn(members, serviceId);
    if (!position || (offset < 0 && *position == 0) || (offset > 0 && *position + 1 >= members.size()))
        return;
    // Destinations count before the move: one down is past the next member.
    const std::size_t destination = offset < 0 ? *position - 1 : *position + 2;
    const Uuid realmId = realm->id;
    const auto groupId = service->groupID;
    model_.moveServices(realmId, groupId, { *position }, destination);
}

bool SidebarView::dropService(const Uuid& serviceId, const Uuid& onto, bool after)
{
    const Realm* realm = shownRealm();
    const ServiceInstance* dragged = realm ? findIn(*realm, serviceId) : nullptr;
    const ServiceInstance* target = realm ? findIn(*realm, onto) : nullptr;
    // Another section's row takes no drop: groups change through the service's menu.
    if (!dragged || !target || dragged->groupID != target->groupID)
        return false;
    const auto members = sectionOf(*realm, dragged->groupID);
    const auto from = indexIn(members, serviceId);
    const auto to = indexIn(members, onto);
    if (!from || !to)
        return false;
    const std::size_t destination = *to + (after ? 1 : 0);
    if (destination == *from || destination == *from + 1)
        return false;
    const Uuid realmId = realm->id;
    const auto groupId = dragged->groupID;
    model_.moveServices(realmId, groupId, { *from }, destination);
    return true;
}

void SidebarView::onStructureChanged(const app::ConfigChange& change)
{
    if (!change.touchesRealms())
        return;
    const Realm* realm = shownRealm();
    if (!realm || !shownRealmId_ || realm->id != *shownRealmId_) {
        refill();
        return;
    }
    const auto focus = focusedItem();
    const bool realmChanged = std::find(change.changedRealms.begin(), change.changedRealms.end(), realm->id)
        != change.changedRealms.end();
    updating_ = true;
    if (realmChanged || !change.insertedServices.empty() || !change.removedServices.empty()
        || !change.movedServices.empty())
        reconcile(*realm, { change.movedServices.begin(), change.movedServices.end() });
    refreshHeaders(*realm);
    if (realmChanged) {
        // Its mute and pause show on every row.
        std::vector<Uuid> all;
        for (const auto& service : realm->services)
            all.push_back(service.id);
        refreshServices(*realm, all);
    } else {
        refreshServices(*realm, change.changedServices);
    }
    updating_ = false;
    refreshEmptyState();
    syncSelection();
    restoreFocus(focus);
}

void SidebarView::onSelectionChanged()
{
    const Realm* realm = shownRealm();
    if ((realm ? std::optional(realm->id) : std::nullopt) != shownRealmId_) {
        refill();
        return;
    }
    syncSelection();
}

void SidebarView::onUnreadChanged(const std::vector<Uuid>& services)
{
    const Realm* realm = shownRealm();
    if (!realm)
        return;
    bool inGroup = false;
    for (const auto& id : services) {
        const ServiceInstance* service = findIn(*realm, id);
        if (!service)
            continue;
        if (auto item = byId_.find(id); item != byId_.end())
            item->second->show(rowStateOf(*service, *realm));
        inGroup = inGroup || service->groupID.has_value();
    }
    // A folded group's header sums up its services, shown or not.
    if (!inGroup)
        return;
    for (const auto& group : realm->groups)
        if (auto header = byId_.find(group.id); header != byId_.end())
            header->second->show(headerStateOf(group, *realm));
}

void SidebarView::onRowSelected(Gtk::ListBoxRow* row)
{
    // Off screen no one chooses: a list being torn down lets go of its rows, and with them of the
    // selection.
    if (updating_ || !get_root())
        return;
    if (!row) {
        // The user cleared the list's selection.
        if (model_.config().selectedServiceID)
            model_.select(std::nullopt);
        return;
    }
    const int index = row->get_index();
    if (index < 0 || static_cast<guint>(index) >= items_->get_n_items())
        return;
    auto item = items_->get_item(static_cast<guint>(index));
    if (item->kind() != Kind::service || model_.config().selectedServiceID == item->id())
        return;
    const Uuid id = item->id();
    model_.select(id);
}

void SidebarView::onRowActivated(Gtk::ListBoxRow* row)
{
    const int index = row && get_root() ? row->get_index() : -1;
    if (index < 0 || static_cast<guint>(index) >= items_->get_n_items())
        return;
    auto item = items_->get_item(static_cast<guint>(index));
    if (item->kind() != Kind::group)
        return;
    // The header follows once the model has told the change.
    const Uuid groupId = item->id();
    const Uuid realmId = item->realmId();
    model_.setGroupCollapsed(groupId, realmId, !item->group().collapsed);
}

} // namespace trellisbay::ui
