/*
 * Keeps a row of buttons in step with the model's realms. Inserted, removed or moved realms lead
 * to reconcile() and then refreshAll(); other realm changes, the selection and unread counts need
 * refreshAll() alone. A click only tells the model, and the bar redraws when the model signals
 * back. The entries hold plain pointers to widgets that their parents own, so an entry must not
 * outlive its button.
 */
#include "ui/realm_bar.h"

#include <algorithm>
#include <string>

#include "app/app_model.h"
#include "model/i18n.h"
#include "ui/context_menu.h"
#include "ui/menu_items.h"
#include "ui/realm_icon.h"
#include "ui/realm_menu.h"
#include "ui/symbol_icons.h"
#include "ui/view_template.h"

namespace trellisbay::ui {

namespace {

constexpr int kIconSize = 28;
// Ctrl+Alt+1 to Ctrl+Alt+9 select the first nine realms.
constexpr std::size_t kNumberedRealms = 9;

} // namespace

RealmBar* RealmBar::create(app::AppModel& model)
{
    return buildView<RealmBar>("/de/pellworth/trellisbay/ui/realm_bar.ui", "realm_bar", model);
}

RealmBar::RealmBar(BaseObjectType* box, const Glib::RefPtr<Gtk::Builder>& builder, app::AppModel& model)
    : Gtk::Box(box)
    , realms_(builder->get_widget<Gtk::Box>("realms"))
    , manage_(builder->get_widget<Gtk::MenuButton>("manage"))
    , model_(model)
    , manageMenu_(Gio::Menu::create())
{
    manage_->set_icon_name(std::string(iconForSymbol("ellipsis.circle")));
    // The popover makes a widget per item and follows every change of the menu: it is made when the
    // menu first opens.
    manage_->set_create_popup_func([this] {
        // Set once; later openings find the model in place and leave it alone.
        if (!manage_->get_menu_model())
            manage_->set_menu_model(manageMenu_);
    });
    // The connections are kept because the model outlives the bar: the lambda among them captures
    // `this` untracked and would be called on a destroyed bar if the destructor did not disconnect
    // it.
    connections_.push_back(
        model_.signalStructureChanged().connect(sigc::mem_fun(*this, &RealmBar::onStructureChanged)));
    connections_.push_back(
        model_.signalSelectionChanged().connect(sigc::mem_fun(*this, &RealmBar::refreshAll)));
    connections_.push_back(
        model_.signalUnreadChanged().connect([this](const std::vector<model::Uuid>&) { refreshAll(); }));
    // In this order, since refreshAll() only draws entries that already exist.
    reconcile();
    refreshAll();
}

RealmBar::~RealmBar()
{
    for (auto& connection : connections_)
        connection.disconnect();
}

Gtk::Button* RealmBar::buttonFor(const model::Uuid& realmId) const
{
    const auto* entry = find(realmId);
    return entry ? entry->button : nullptr;
}

// A dot is hidden rather than deleted once nothing is unread, so its existence alone does not
// answer this.
bool RealmBar::showsDot(const model::Uuid& realmId) const
{
    const auto* entry = find(realmId);
    return entry && entry->dot && entry->dot->get_visible();
}

// The pointer leads into entries_ and is good only until the next reconcile().
const RealmBar::Entry* RealmBar::find(const model::Uuid& id) const
{
    for (const auto& entry : entries_)
        if (entry.id == id)
            return &entry;
    return nullptr;
}

void RealmBar::popupRealmMenu(const model::Uuid& realmId)
{
    const auto* entry = find(realmId);
    if (!entry)
        return;
    // Built as the model is now, so each item reads the realm's current state.
    openContextMenu(contextMenuIn(*entry->menuHolder), RealmMenu::build(model_, realmId));
}

// Makes the button with a blank icon and appends it at the end of the box. reconcile() then moves
// it into place, and the refreshAll() that follows gives it the realm's look.
RealmBar::Entry RealmBar::makeEntry(const model::Uuid& id)
{
    Entry entry;
    entry.id = id;
    entry.button = Gtk::make_managed<Gtk::Button>();
    entry.button->set_has_frame(false);
    entry.button->add_css_class("realm-button");
    entry.button->set_margin(3);
    entry.button->set_valign(Gtk::Align::CENTER);
    auto* overlay = Gtk::make_managed<Gtk::Overlay>();
    overlay->set_overflow(Gtk::Overflow::VISIBLE);
    entry.icon = RealmIcon::create(model::Realm {}, kIconSize);
    overlay->set_child(*entry.icon);
    entry.overlay = overlay;
    // The context menu lives inside the button, so it goes with it; as a popover it takes no space.
    auto* content = Gtk::make_managed<Gtk::Box>();
    content->append(*overlay);
    entry.button->set_child(*content);

    // Captures the id, not the entry, because entries are copied between vectors while the button
    // stays.
    entry.button->signal_clicked().connect([this, id] { model_.selectRealm(id); });
    entry.menuHolder = content;
    attachContextMenu(*entry.button, [this, id] { popupRealmMenu(id); });
    realms_->append(*entry.button);
    return entry;
}

// Buttons of removed realms go, new realms get one, and every button stands at its realm's place;
// buttons of realms that stay are kept.
void RealmBar::reconcile()
{
    const auto& realms = model_.config().realms;
    const auto known = [&](const model::Uuid& id) {
        return std::any_of(realms.begin(), realms.end(), [&](const model::Realm& r) { return r.id == id; });
    };
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (known(it->id)) {
            ++it;
            continue;
        }
        // Removing a managed button from its box destroys it along with its icon and dot, so the
        // entry goes at once, before its pointers can be used.
        realms_->remove(*it->button);
        it = entries_.erase(it);
    }
    std::vector<Entry> ordered;
    ordered.reserve(realms.size());
    for (const auto& realm : realms) {
        // The first realm with an id counts; a repeated id gets no second button.
        if (std::any_of(ordered.begin(), ordered.end(), [&](const Entry& e) { return e.id == realm.id; }))
            continue;
        auto found = std::find_if(
            entries_.begin(), entries_.end(), [&](const Entry& e) { return e.id == realm.id; });
        // A kept entry is copied with its pointers, so the realm keeps the same button.
        ordered.push_back(found != entries_.end() ? *found : makeEntry(realm.id));
    }
    // Moves a button only if it does not already follow its predecessor. With A, B, C in the box
    // and C, A, B wanted, C goes to the start, after which A and B already stand right: one move.
    Gtk::Widget* previous = nullptr;
    for (const auto& entry : ordered) {
        if (entry.button->get_prev_sibling() != previous) {
            if (previous)
                realms_->reorder_child_after(*entry.button, *previous);
            else
                realms_->reorder_child_at_start(*entry.button);
        }
        previous = entry.button;
    }
    entries_ = std::move(ordered);
}

// `index` counts buttons from 0, so index 0 announces Ctrl+Alt+1, index 8 Ctrl+Alt+9, and from
// index 9 on the tooltip is the bare name.
void RealmBar::refresh(Entry& entry, const model::Realm& realm, std::size_t index, bool selected)
{
    entry.icon->show(realm, kIconSize, selected);
    // The selected realm shows no dot, even with unread messages.
    const bool dotted = !selected && model_.unreadCount(realm).kind() != model::Unread::Kind::none;
    if (dotted && !entry.dot) {
        // Made when the realm first has something unread.
        auto* dot = Gtk::make_managed<Gtk::Box>();
        dot->add_css_class("realm-dot");
        dot->set_halign(Gtk::Align::END);
        dot->set_valign(Gtk::Align::START);
        // Clicks on the dot fall through to the button beneath.
        dot->set_can_target(false);
        entry.overlay->add_overlay(*dot);
        entry.dot = dot;
    }
    if (entry.dot)
        entry.dot->set_visible(dotted);
    // Tooltips and accessible names are plain text: the realm's name is never parsed.
    const Glib::ustring help = index < kNumberedRealms
        ? Glib::ustring::sprintf(tr("%s (Ctrl+Alt+%d)"), realm.name, static_cast<int>(index + 1))
        : Glib::ustring(realm.name);
    // This runs on every unread change, so an unchanged tooltip is left untouched.
    if (entry.button->get_tooltip_text() != help)
        entry.button->set_tooltip_text(help);
    gtk_accessible_update_property(
        GTK_ACCESSIBLE(entry.button->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, realm.name.c_str(), -1);
    // The style class below is only visible; the pressed state tells assistive technology which
    // realm is selected.
    gtk_accessible_update_state(GTK_ACCESSIBLE(entry.button->gobj()), GTK_ACCESSIBLE_STATE_PRESSED,
        selected ? GTK_ACCESSIBLE_TRISTATE_TRUE : GTK_ACCESSIBLE_TRISTATE_FALSE, -1);
    if (selected)
        entry.button->add_css_class("selected");
    else
        entry.button->remove_css_class("selected");
}

void RealmBar::refreshAll()
{
    const auto selectedIndex = model_.selectedRealmIndex();
    const auto& realms = model_.config().realms;
    std::size_t position = 0;
    // Walks realms and buttons together, skipping a realm that repeats an earlier id. With realms
    // A, B, A, C and buttons A, B, C, the second A is passed over and C is drawn at position 2,
    // while its selection is still compared with its stored index 3.
    for (std::size_t i = 0; i < realms.size() && position < entries_.size(); ++i) {
        if (entries_[position].id != realms[i].id)
            continue;
        refresh(entries_[position], realms[i], position, selectedIndex && *selectedIndex == i);
        ++position;
    }
    // The menu is built anew, but only its differences reach manageMenu_, the object the button
    // holds.
    syncMenu(*manageMenu_, RealmMenu::buildManage(model_));
}

void RealmBar::onStructureChanged(const app::ConfigChange& change)
{
    if (!change.touchesRealms())
        return;
    // A new name, symbol or colour leaves the set and order of buttons alone, so a redraw is
    // enough.
    if (!change.insertedRealms.empty() || !change.removedRealms.empty() || !change.movedRealms.empty())
        reconcile();
    refreshAll();
}

} // namespace trellisbay::ui
