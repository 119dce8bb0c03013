/*
 * Shows a realm's name and at most one status mark. bind() draws the item at once and follows its
 * change signal; unbind(), another bind() or the destructor ends that. A row can thus be handed
 * from item to item.
 */
#include "ui/realm_header_row.h"

#include <string>

#include "model/i18n.h"
#include "ui/symbol_icons.h"

namespace trellisbay::ui {

namespace {

// The constructor fetches both children by these names, so a rename in the template has to be made
// in all three places.
const ClassTemplate kTemplate { "/de/pellworth/trellisbay/ui/realm_header_row.ui", { "name", "status" } };

} // namespace

RealmHeaderRow* RealmHeaderRow::create()
{
    return Gtk::make_managed<RealmHeaderRow>();
}

RealmHeaderRow::RealmHeaderRow()
    : Glib::ObjectBase("TbRealmHeaderRow")
    , TemplatedView(kTemplate)
{
    // Must come before templateChild(), as the children exist only once the template is set up.
    initTemplate(*this);
    name_ = templateChild<Gtk::Label>(*this, "name");
    status_ = templateChild<Gtk::Image>(*this, "status");
}

RealmHeaderRow::~RealmHeaderRow()
{
    itemChanged_.disconnect();
}

// The old connection goes first, or a row bound again would also redraw for its former item. A
// null item leaves the row following nothing.
void RealmHeaderRow::bind(const Glib::RefPtr<SidebarItem>& item)
{
    itemChanged_.disconnect();
    item_ = item;
    if (!item_)
        return;
    itemChanged_ = item_->signalChanged().connect(sigc::mem_fun(*this, &RealmHeaderRow::refresh));
    refresh();
}

void RealmHeaderRow::unbind()
{
    itemChanged_.disconnect();
    item_.reset();
}

// Needs an item. That holds because the signal is disconnected wherever item_ is cleared.
void RealmHeaderRow::refresh()
{
    const auto& state = item_->realm();
    name_->set_text(state.name);
    // A paused realm runs nothing, so whether it would notify says nothing more.
    const char* symbol = state.paused ? "pause.circle.fill" : state.muted ? "bell.slash.fill" : nullptr;
    status_->set_visible(symbol != nullptr);
    if (!symbol)
        return;
    const Glib::ustring help = state.paused ? tr("Paused: no service in this realm is running")
                                            : tr("Notifications are off for this realm");
    status_->set_from_icon_name(std::string(iconForSymbol(symbol)));
    status_->set_tooltip_text(help);
    // The mark is a picture, so its label repeats the tooltip's words.
    gtk_accessible_update_property(
        GTK_ACCESSIBLE(status_->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, help.c_str(), -1);
}

} // namespace trellisbay::ui
