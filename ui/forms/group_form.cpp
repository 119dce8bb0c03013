/*
 * One form serves two tasks, told apart by whether groupID_ is set: with it the form renames that
 * group, without it the form adds a group to the realm. Each edit of the name and each structure
 * change in the model runs render(), which decides whether the sheet can be confirmed. Confirming
 * leads to save(), which checks the same conditions again, writes through the model and finishes
 * the sheet.
 */
#include "ui/forms/group_form.h"

#include <adwaita.h>

#include "model/i18n.h"
#include "ui/view_template.h"
#include "web/text_helper.h"

namespace trellisbay::ui {

namespace {

constexpr int kWidth = 380;
constexpr int kHeight = 150;

} // namespace

std::unique_ptr<SheetFrame> GroupForm::create(app::AppModel& model, model::Uuid realmID,
    std::optional<model::Uuid> groupID, std::optional<model::Uuid> serviceID)
{
    // The sheet comes first because the form keeps a reference to it; setForm then joins the two,
    // and the caller receives only the sheet.
    auto sheet = SheetFrame::createForm(kWidth, kHeight);
    auto* form = buildView<GroupForm>("/de/pellworth/trellisbay/ui/group_form.ui", "group_form", model,
        realmID, groupID, serviceID, *sheet);
    sheet->setForm(*form);
    return sheet;
}

GroupForm::GroupForm(BaseObjectType* box, const Glib::RefPtr<Gtk::Builder>& builder, app::AppModel& model,
    model::Uuid realmID, std::optional<model::Uuid> groupID, std::optional<model::Uuid> serviceID,
    SheetFrame& sheet)
    : Gtk::Box(box)
    , model_(model)
    , sheet_(sheet)
    , realmID_(realmID)
    , groupID_(groupID)
    // Only a new group receives a service.
    , serviceID_(groupID ? std::nullopt : serviceID)
    , goneLabel_(builder->get_widget<Gtk::Label>("gone"))
    , fields_(builder->get_widget<Gtk::Widget>("fields"))
    , nameRow_(GTK_WIDGET(gtk_builder_get_object(builder->gobj(), "name_row")))
{
    sheet_.set_title(editing() ? tr("Rename group") : tr("New group"));
    sheet_.setConfirmLabel(editing() ? tr("Save") : tr("Create"));
    sheet_.setOnConfirm(sigc::mem_fun(*this, &GroupForm::save));
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(nameRow_), tr("Name"));
    gtk_text_set_placeholder_text(
        GTK_TEXT(gtk_editable_get_delegate(GTK_EDITABLE(nameRow_))), tr("e.g. Customers"));
    goneLabel_->set_text(editing() ? tr("This group no longer exists.") : tr("This realm no longer exists."));

    // The name is filled in before "changed" is connected, so render() does not run for it; the
    // call at the end covers it. If the group is already gone, the field stays empty.
    if (groupID_)
        if (auto position = model_.groupIndex(*groupID_, realmID_))
            gtk_editable_set_text(GTK_EDITABLE(nameRow_),
                model_.config().realms[position->realm].groups[position->group].name.c_str());

    g_signal_connect_swapped(nameRow_, "changed", G_CALLBACK(+[](GroupForm* form) { form->render(); }), this);
    // Return asks the sheet to confirm instead of calling save() directly.
    g_signal_connect_swapped(
        nameRow_, "entry-activated", G_CALLBACK(+[](GroupForm* form) { form->sheet_.confirm(); }), this);
    // hide drops the signal's argument, which render() does not take. The form is trackable, so
    // sigc++ disconnects this when the form is destroyed.
    model_.signalStructureChanged().connect(sigc::hide(sigc::mem_fun(*this, &GroupForm::render)));
    render();
    gtk_widget_grab_focus(nameRow_);
}

std::string GroupForm::name() const
{
    return gtk_editable_get_text(GTK_EDITABLE(nameRow_));
}

bool GroupForm::gone() const
{
    // The group is looked up within its realm, so a removed realm counts as gone too.
    if (groupID_)
        return !model_.groupIndex(*groupID_, realmID_);
    for (const auto& realm : model_.config().realms)
        if (realm.id == realmID_)
            return false;
    return true;
}

void GroupForm::render()
{
    const bool vanished = gone();
    goneLabel_->set_visible(vanished);
    fields_->set_visible(!vanished);
    // A name of blanks only trims to nothing and keeps the sheet from being confirmed.
    sheet_.setAcceptable(!vanished && web::nonEmptyTrimmed(name()).has_value());
}

void GroupForm::save()
{
    // Checked again because save() is public and can be called whatever the button's state.
    const auto trimmed = web::nonEmptyTrimmed(name());
    if (!trimmed || gone())
        return;
    if (groupID_) {
        model_.updateGroup(*groupID_, realmID_, *trimmed);
    } else if (auto group = model_.addGroup(*trimmed, realmID_); group && serviceID_) {
        // The service can move only after addGroup has returned the new group, whose id is the
        // target.
        model_.moveServiceToGroup(*serviceID_, group->id);
    }
    sheet_.finish();
}

} // namespace trellisbay::ui
