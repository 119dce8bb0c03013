/*
 * Builds the menus of a service and of a group from the model's present state. The id is looked up
 * first, and an unknown one gives a menu without sections. Otherwise the everyday commands form
 * the first section and the removing ones the last. Each item carries the ids and the new value
 * its command needs, so nothing here depends on what is selected.
 */
#include "ui/service_menu.h"

#include "app/app_model.h"
#include "app/trellisbay_commands.h"
#include "model/i18n.h"
#include "model/service_type.h"
#include "ui/menu_items.h"

namespace trellisbay::ui {

namespace {

using A = app::TrellisbayCommands::Targeted;

// A type id that find does not know counts as not being mail, so such a service keeps the reload
// and sign-out items.
bool isMail(const model::ServiceInstance& service)
{
    const auto* type = model::ServiceType::find(service.typeID);
    return type && type->kind == model::ServiceType::Kind::imap;
}

// "No group", each group of the realm, then "New group…" for this service.
Glib::RefPtr<Gio::Menu> groupChoices(const model::ServiceInstance& service, const model::Realm& realm)
{
    auto choices = Gio::Menu::create();
    // The same command as for the groups below, with nullopt where a group's id would stand.
    choices->append_item(
        menuItem(tr("No group"), A::moveServiceToGroup, A::target(service.id, std::nullopt)));
    for (const auto& group : realm.groups)
        choices->append_item(
            menuItem(menuLabelName(group.name), A::moveServiceToGroup, A::target(service.id, group.id)));
    auto menu = Gio::Menu::create();
    menu->append_section(choices);
    auto more = Gio::Menu::create();
    // Passes the service's id along with the realm's, where the realm's own menu passes nullopt.
    more->append_item(menuItem(tr("New group…"), A::newGroup, A::target(realm.id, service.id)));
    menu->append_section(more);
    return menu;
}

} // namespace

Glib::RefPtr<Gio::Menu> ServiceMenu::build(const app::AppModel& model, const model::Uuid& serviceId)
{
    auto menu = Gio::Menu::create();
    const auto service = model.service(serviceId);
    if (!service)
        return menu;
    const bool mail = isMail(*service);

    auto actions = Gio::Menu::create();
    actions->append_item(menuItem(tr("Settings…"), A::openServiceSettings, A::target(service->id)));
    if (!mail)
        actions->append_item(menuItem(tr("Reload"), A::reloadService, A::target(service->id)));
    // The target is the state to reach, not a toggle: a muted service shows “Unmute” and carries
    // false. The item for turning on and off works the same way.
    actions->append_item(menuItem(service->isMuted ? tr("Unmute") : tr("Mute"), A::setServiceMuted,
        A::target(service->id, !service->isMuted)));
    actions->append_item(menuItem(service->isEnabled ? tr("Turn off") : tr("Turn on"), A::setServiceEnabled,
        A::target(service->id, !service->isEnabled)));
    const auto realm = model.realmContainingService(service->id);
    // The groups offered are those of the service's own realm, so without a realm there is no
    // submenu.
    if (realm)
        actions->append_submenu(tr("Move to group"), groupChoices(*service, *realm));
    // With a single realm there is nowhere else to move. With three, the submenu lists two, as the
    // service's own is skipped.
    if (model.config().realms.size() >= 2) {
        auto realms = Gio::Menu::create();
        for (const auto& other : model.config().realms)
            if (!realm || other.id != realm->id)
                realms->append_item(menuItem(
                    menuLabelName(other.name), A::moveServiceToRealm, A::target(service->id, other.id)));
        actions->append_submenu(tr("Move to realm"), realms);
    }
    menu->append_section(actions);

    auto ending = Gio::Menu::create();
    if (!mail)
        ending->append_item(
            menuItem(tr("Sign out and delete data…"), A::clearServiceData, A::target(service->id)));
    ending->append_item(menuItem(tr("Remove…"), A::removeService, A::target(service->id)));
    menu->append_section(ending);
    return menu;
}

Glib::RefPtr<Gio::Menu> GroupMenu::build(
    const app::AppModel& model, const model::Uuid& groupId, const model::Uuid& realmId)
{
    auto menu = Gio::Menu::create();
    // Holds the positions of the realm and of the group within it. They fit the configuration only
    // as it stands now, so they are used within this call, while the items carry ids.
    const auto position = model.groupIndex(groupId, realmId);
    if (!position)
        return menu;
    const auto& groups = model.config().realms[position->realm].groups;
    const auto& group = groups[position->group];

    auto actions = Gio::Menu::create();
    actions->append_item(menuItem(Glib::ustring::sprintf(tr("Rename “%s”…"), menuLabelName(group.name)),
        A::renameGroup, A::target(realmId, groupId)));
    // A move that has no neighbour to swap with is left out.
    if (position->group > 0)
        actions->append_item(menuItem(tr("Move up"), A::moveGroup, A::target(realmId, groupId, -1)));
    // Of three groups, the one at 0 gets only “Move down”, the one at 1 both moves, and the one at
    // 2 only “Move up”.
    if (position->group + 1 < groups.size())
        actions->append_item(menuItem(tr("Move down"), A::moveGroup, A::target(realmId, groupId, 1)));
    menu->append_section(actions);

    auto ending = Gio::Menu::create();
    ending->append_item(menuItem(tr("Remove group"), A::removeGroup, A::target(realmId, groupId)));
    menu->append_section(ending);
    return menu;
}

} // namespace trellisbay::ui
