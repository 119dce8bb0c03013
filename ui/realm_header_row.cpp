#include "ui/realm_header_row.h"

#include <string>

#include "model/i18n.h"
#include "ui/symbol_icons.h"
#include "ui/view_template.h"

namespace trellisbay::ui {

RealmHeaderRow* RealmHeaderRow::create()
{
    return buildView<RealmHeaderRow>("/de/pellworth/trellisbay/ui/realm_header_row.ui", "realm_header_row");
}

RealmHeaderRow::RealmHeaderRow(BaseObjectType* box, const Glib::RefPtr<Gtk::Builder>& builder)
    : Gtk::Box(box)
    , name_(builder->get_widget<Gtk::Label>("name"))
    , status_(builder->get_widget<Gtk::Image>("status"))
{
}

RealmHeaderRow::~RealmHeaderRow()
{
    itemChanged_.disconnect();
}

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
    gtk_accessible_update_property(
        GTK_ACCESSIBLE(status_->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, help.c_str(), -1);
}

} // namespace trellisbay::ui
