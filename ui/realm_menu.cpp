/*
 * Builds menu models from the realms in the application's model, each item pairing a label with a
 * command. One helper appends the sections of a realm for both entry points, so a change there
 * shows in both menus. Labels and targets are worked out during the call, so a menu already built
 * does not follow later changes.
 */
#include "ui/realm_menu.h"

#include "app/app_model.h"
#include "app/trellisbay_commands.h"
#include "model/i18n.h"
#include "ui/menu_items.h"

namespace trellisbay::ui {

namespace {

using A = app::TrellisbayCommands::Targeted;

void appendRealmSections(Gio::Menu& menu, const model::Realm& realm)
{
    auto actions = Gio::Menu::create();
    actions->append_item(menuItem(Glib::ustring::sprintf(tr("Edit “%s”…"), menuLabelName(realm.name)),
        A::openRealmSettings, A::target(realm.id)));
    // The target carries the value to set, the opposite of the present one: for a muted realm the
    // item reads “Turn notifications on” and carries false.
    actions->append_item(menuItem(realm.isMuted ? tr("Turn notifications on") : tr("Turn notifications off"),
        A::setRealmMuted, A::target(realm.id, !realm.isMuted)));
    actions->append_item(menuItem(realm.isPaused ? tr("Resume realm") : tr("Pause realm"), A::setRealmPaused,
        A::target(realm.id, !realm.isPaused)));
    // The second part is the service to go with the group, as the service menu passes it; here
    // there is none.
    actions->append_item(menuItem(tr("New group…"), A::newGroup, A::target(realm.id, std::nullopt)));
    menu.append_section(actions);

    auto ending = Gio::Menu::create();
    ending->append_item(menuItem(tr("Delete realm…"), A::deleteRealm, A::target(realm.id)));
    menu.append_section(ending);
}

} // namespace

Glib::RefPtr<Gio::Menu> RealmMenu::build(const app::AppModel& model, const model::Uuid& realmId)
{
    auto menu = Gio::Menu::create();
    for (const auto& realm : model.config().realms)
        if (realm.id == realmId) {
            appendRealmSections(*menu, realm);
            break;
        }
    return menu;
}

Glib::RefPtr<Gio::Menu> RealmMenu::buildManage(const app::AppModel& model)
{
    auto menu = Gio::Menu::create();
    // The realm the window shows, as the bar marks it.
    if (const auto selected = model.selectedRealm())
        appendRealmSections(*menu, *selected);
    auto adding = Gio::Menu::create();
    adding->append_item(Gio::MenuItem::create(tr("New realm…"), A::detailed(A::newRealm)));
    menu->append_section(adding);
    return menu;
}

} // namespace trellisbay::ui
