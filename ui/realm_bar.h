// The strip of realm buttons at the top of the sidebar and the "Manage realms" menu. One button per
// realm, in stored order, kept by realm id: changes of the model move, add, remove and redraw buttons
// in place. A button selects its realm; its context menu is the realm's menu.
#pragma once

#include <gtkmm.h>

#include <vector>

#include "app/config_change.h"
#include "model/uuid.h"

namespace trellisbay::app {
class AppModel;
}

namespace trellisbay::ui {

class RealmIcon;

class RealmBar : public Gtk::Box {
public:
    // A managed bar; its parent owns it. The model outlives it.
    static RealmBar* create(app::AppModel& model);

    RealmBar(BaseObjectType* box, const Glib::RefPtr<Gtk::Builder>& builder, app::AppModel& model);
    ~RealmBar() override;

    // The button of a realm; null when no realm has the id.
    Gtk::Button* buttonFor(const model::Uuid& realmId) const;
    // Whether the button shows the unread dot.
    bool showsDot(const model::Uuid& realmId) const;
    // The "Manage realms" menu, kept in line with the model.
    const Glib::RefPtr<Gio::Menu>& manageMenu() const { return manageMenu_; }
    // Opens the realm's context menu, as a right click or the Menu key does.
    void popupRealmMenu(const model::Uuid& realmId);

private:
    struct Entry {
        model::Uuid id;
        Gtk::Button* button = nullptr;
        RealmIcon* icon = nullptr;
        // The icon with the unread dot over it, made when first shown.
        Gtk::Overlay* overlay = nullptr;
        Gtk::Widget* dot = nullptr;
        // Holds the context menu's popover.
        Gtk::Box* menuHolder = nullptr;
    };

    Entry makeEntry(const model::Uuid& id);
    void reconcile();
    void refresh(Entry& entry, const model::Realm& realm, std::size_t index, bool selected);
    void refreshAll();
    void onStructureChanged(const app::ConfigChange& change);
    const Entry* find(const model::Uuid& id) const;

    // Template children.
    Gtk::Box* realms_ = nullptr;
    Gtk::MenuButton* manage_ = nullptr;
    // Borrowed.
    app::AppModel& model_;

    // In the order of the buttons, which is the stored order.
    std::vector<Entry> entries_;
    Glib::RefPtr<Gio::Menu> manageMenu_;
    std::vector<sigc::connection> connections_;
};

} // namespace trellisbay::ui
