#include "ui/group_header_row.h"

#include "app/app_model.h"
#include "ui/unread_badge.h"

namespace trellisbay::ui {

namespace {

const ClassTemplate kTemplate { "/de/pellworth/trellisbay/ui/group_header_row.ui",
    { "arrow", "name", "badge_slot" } };

} // namespace

GroupHeaderRow* GroupHeaderRow::create(app::AppModel& model)
{
    return Gtk::make_managed<GroupHeaderRow>(model);
}

GroupHeaderRow::GroupHeaderRow(app::AppModel& model)
    : Glib::ObjectBase("TbGroupHeaderRow")
    , TemplatedView(kTemplate)
    , model_(model)
{
    initTemplate(*this);
    arrow_ = templateChild<Gtk::Image>(*this, "arrow");
    name_ = templateChild<Gtk::Label>(*this, "name");
    badgeSlot_ = templateChild<Gtk::Box>(*this, "badge_slot");
    signal_clicked().connect(sigc::mem_fun(*this, &GroupHeaderRow::toggle));
}

GroupHeaderRow::~GroupHeaderRow()
{
    itemChanged_.disconnect();
}

void GroupHeaderRow::bind(const Glib::RefPtr<SidebarItem>& item)
{
    itemChanged_.disconnect();
    item_ = item;
    if (!item_)
        return;
    itemChanged_ = item_->signalChanged().connect(sigc::mem_fun(*this, &GroupHeaderRow::refresh));
    refresh();
}

void GroupHeaderRow::unbind()
{
    itemChanged_.disconnect();
    item_.reset();
}

void GroupHeaderRow::refresh()
{
    const auto& state = item_->group();
    name_->set_text(state.name);
    arrow_->set_from_icon_name(state.collapsed ? "pan-end-symbolic" : "pan-down-symbolic");
    // An open group shows its rows' badges; only a folded one sums them up.
    const auto shown = state.collapsed ? state.total : model::Unread::none();
    if (!badge_ && shown.kind() != model::Unread::Kind::none) {
        badge_ = UnreadBadge::create();
        badgeSlot_->append(*badge_);
    }
    if (badge_)
        badge_->show(shown, state.badgeMuted);
    gtk_accessible_update_property(
        GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, state.name.c_str(), -1);
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_EXPANDED, !state.collapsed, -1);
}

void GroupHeaderRow::toggle()
{
    if (!item_)
        return;
    // The item follows once the model has told the change.
    model_.setGroupCollapsed(item_->id(), item_->realmId(), !item_->group().collapsed);
}

} // namespace trellisbay::ui
