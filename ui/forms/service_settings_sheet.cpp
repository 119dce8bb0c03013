/*
 * Builds the settings sheet around an editor for one service and carries the confirmed edits into
 * the model. The chosen realm and group are held here, apart from the service copy in the fields,
 * and refreshed whenever the model's structure changes. Saving runs in two steps when a mail
 * password was typed: the keyring first, then apply() back on the main loop. If the service is
 * gone at any of these points, the sheet switches to its closing page instead of writing.
 */
#include "ui/forms/service_settings_sheet.h"

#include <adwaita.h>

#include "model/i18n.h"
#include "ui/forms/form_rows.h"
#include "ui/forms/service_fields.h"
#include "ui/forms/service_forms.h"
#include "ui/service_icon.h"

namespace trellisbay::ui {

namespace rows = form_rows;

namespace {

constexpr int kWidth = 600;
constexpr int kHeight = 640;

} // namespace

std::unique_ptr<Gtk::Window> makeServiceSettingsSheet(
    Gtk::Window& parent, app::AppModel& model, model::Uuid serviceID, std::function<void()> dismiss)
{
    return SheetFrame::build<ServiceSettingsSheet>(parent, std::move(dismiss), model, serviceID);
}

ServiceSettingsSheet::ServiceSettingsSheet(BaseObjectType* window, const Glib::RefPtr<Gtk::Builder>& builder,
    Gtk::Window& parent, std::function<void()> dismiss, app::AppModel& model, model::Uuid serviceID)
    : SheetFrame(window, builder, parent, std::move(dismiss))
    , model_(model)
    , serviceID_(serviceID)
{
    set_title(tr("Service settings"));
    auto content
        = Gtk::Builder::create_from_resource("/de/pellworth/trellisbay/ui/service_settings_sheet.ui");
    pages_ = content->get_widget<Gtk::Stack>("pages");
    iconSlot_ = content->get_widget<Gtk::Box>("icon_slot");
    title_ = content->get_widget<Gtk::Label>("title");
    realmRow_ = rows::widget(content, "realm_row");
    groupRow_ = rows::widget(content, "group_row");
    fieldsSlot_ = content->get_widget<Gtk::Box>("fields_slot");
    clearData_ = content->get_widget<Gtk::Button>("clear_data");
    remove_ = content->get_widget<Gtk::Button>("remove");
    cancel_ = content->get_widget<Gtk::Button>("cancel");
    save_ = content->get_widget<Gtk::Button>("save");
    close_ = content->get_widget<Gtk::Button>("close");
    const std::pair<Gtk::Button*, const char*> labels[] {
        { clearData_, tr("Sign out and delete data\u2026") }, { remove_, tr("Remove service\u2026") },
        { cancel_, tr("Cancel") }, { save_, tr("Save") }, { close_, tr("Close") }
    };
    for (auto [button, text] : labels) {
        button->set_label(text);
        rows::name(*button, text);
    }
    auto* vanished = rows::widget(content, "vanished");
    adw_status_page_set_title(ADW_STATUS_PAGE(vanished), tr("This service no longer exists"));
    adw_status_page_set_description(
        ADW_STATUS_PAGE(vanished), tr("It may have been removed in the meantime. Nothing was changed."));
    rows::setTitle(realmRow_, tr("Realm"));
    rows::setTitle(groupRow_, tr("Group"));
    setContent(*pages_);
    setFixedSize(kWidth, kHeight);

    cancel_->signal_clicked().connect(sigc::mem_fun(*this, &ServiceSettingsSheet::finish));
    close_->signal_clicked().connect(sigc::mem_fun(*this, &ServiceSettingsSheet::finish));
    save_->signal_clicked().connect(sigc::mem_fun(*this, &ServiceSettingsSheet::save));
    clearData_->signal_clicked().connect([this] { askFor(app::Confirmation::clearData(serviceID_)); });
    remove_->signal_clicked().connect([this] { askFor(app::Confirmation::deleteService(serviceID_)); });
    // These handlers are connected before the rows are filled, so they also have to cope with
    // selections made by the code itself; see updatingChoices_.
    rows::onSelected(realmRow_, [this] { realmPicked(); });
    rows::onSelected(groupRow_, [this] { groupPicked(); });

    auto service = model_.service(serviceID_);
    auto realm = model_.realmContainingService(serviceID_);
    // Both are needed: the fields edit the service, and the realm gives the first choice in the
    // realm row.
    if (service && realm)
        buildEditor(*service, *realm);
    else
        showVanished();
    model_.signalStructureChanged().connect(sigc::mem_fun(*this, &ServiceSettingsSheet::structureChanged));
}

ServiceSettingsSheet::~ServiceSettingsSheet() = default;

void ServiceSettingsSheet::buildEditor(const model::ServiceInstance& service, const model::Realm& realm)
{
    const auto& type = model::typeOf(service);
    iconSlot_->append(*ServiceIcon::create(type, 36));
    realmID_ = realm.id;
    groupID_ = service.groupID;
    // False marks the service as existing, so an empty password field does not block saving.
    fields_ = ServiceFields::create(service, false);
    fieldsSlot_->append(*fields_);
    clearData_->set_visible(type.kind == model::ServiceType::Kind::web);
    showRealms();
    fields_->signalChanged().connect(sigc::mem_fun(*this, &ServiceSettingsSheet::update));
    setDefaultButton(save_);
    update();
}

// Read from the visible page rather than kept in a flag, so the two can't disagree.
bool ServiceSettingsSheet::showsVanished() const
{
    return pages_->get_visible_child_name() == "vanished";
}

void ServiceSettingsSheet::showVanished()
{
    pages_->set_visible_child("vanished");
    setDefaultButton(close_);
    close_->grab_focus();
}

// Refills the realm row from the model while keeping the user's choice if that realm still exists.
// realmID_ becomes empty only when no realm holds the service, and that disables saving. The
// groups depend on the realm, so they are refilled last.
void ServiceSettingsSheet::showRealms()
{
    // A chosen realm that has gone gives way to the one that holds the service now.
    bool chosenExists = false;
    for (const auto& realm : model_.config().realms)
        chosenExists = chosenExists || (realmID_ && realm.id == *realmID_);
    if (!chosenExists) {
        const auto holder = model_.realmContainingService(serviceID_);
        realmID_ = holder ? std::optional(holder->id) : std::nullopt;
    }
    // Filling a row can change its selection, and the flag keeps that from being taken for a pick
    // by the user.
    updatingChoices_ = true;
    realms_ = rows::setRealmChoices(realmRow_, model_.config().realms, realmID_);
    updatingChoices_ = false;
    showGroups();
}

// Fills groups_ and the names in step, so a row position indexes both. Position 0 is "No group".
// With groups A and B and B chosen, groups_ already holds two entries when B is reached, so
// `chosen` becomes 2.
void ServiceSettingsSheet::showGroups()
{
    groups_ = { std::nullopt };
    std::vector<std::string> names { tr("No group") };
    guint chosen = 0;
    for (const auto& realm : model_.config().realms) {
        if (!realmID_ || realm.id != *realmID_)
            continue;
        for (const auto& group : realm.groups) {
            if (groupID_ && group.id == *groupID_)
                chosen = static_cast<guint>(groups_.size());
            groups_.push_back(group.id);
            names.push_back(group.name);
        }
    }
    updatingChoices_ = true;
    rows::setChoices(groupRow_, names, chosen);
    updatingChoices_ = false;
    // With nothing but "No group" to offer, the row is hidden.
    gtk_widget_set_visible(groupRow_, groups_.size() > 1);
}

void ServiceSettingsSheet::realmPicked()
{
    if (updatingChoices_)
        return;
    const guint at = rows::selected(realmRow_);
    // Picking the same realm again stops here, so the chosen group stays as it is.
    if (at >= realms_.size() || realmID_ == realms_[at])
        return;
    realmID_ = realms_[at];
    // A group of the former realm means nothing in this one.
    bool kept = false;
    for (const auto& realm : model_.config().realms)
        if (realm.id == *realmID_)
            for (const auto& group : realm.groups)
                kept = kept || (groupID_ && group.id == *groupID_);
    if (!kept)
        groupID_.reset();
    showGroups();
    update();
}

// Needs no update(), since neither the title nor the save button depends on the group.
void ServiceSettingsSheet::groupPicked()
{
    if (updatingChoices_)
        return;
    const guint at = rows::selected(groupRow_);
    if (at < groups_.size())
        groupID_ = groups_[at];
}

void ServiceSettingsSheet::structureChanged(const app::ConfigChange&)
{
    // Without fields the sheet was opened for a service that was already missing, and there is
    // nothing to refresh.
    if (finished() || !fields_)
        return;
    if (!model_.service(serviceID_)) {
        showVanished();
        return;
    }
    // Only the realm and group choices are read anew; the copy in the fields keeps what the user
    // has typed.
    showRealms();
    update();
}

// Runs after each edit, realm pick or structure change and at both ends of a password store, so
// the button follows all the conditions that save() checks, apart from the vanished page.
void ServiceSettingsSheet::update()
{
    if (!fields_)
        return;
    title_->set_text(fields_->service().name);
    save_->set_sensitive(!storing_ && realmID_ && fields_->acceptable());
}

void ServiceSettingsSheet::save()
{
    // Repeats the button's conditions because save() is public and can be called without it. The
    // vanished page is checked as well, since fields_ stays set after the switch to it.
    if (!fields_ || storing_ || !realmID_ || !fields_->acceptable() || showsVanished())
        return;
    const auto& service = fields_->service();
    // An empty password means the stored one is kept, so the keyring is left alone and the edits
    // go straight to the model.
    if (model::typeOf(service).kind != model::ServiceType::Kind::imap || fields_->password().empty()) {
        apply();
        return;
    }
    // Set before update(), which then disables the button, so a second save can't start while the
    // worker runs.
    storing_ = true;
    update();
    // The sheet may be gone before the worker answers. The callback holds only a weak pointer and
    // then does nothing, although the password may already be stored.
    std::weak_ptr<SheetFrame*> self = alive();
    service_forms::storeMailPassword(fields_->password(), serviceID_, [self](bool stored) {
        auto sheet = self.lock();
        if (!sheet)
            return;
        auto* me = static_cast<ServiceSettingsSheet*>(*sheet);
        // Cleared before the outcome is looked at, so that after a failure the button works again
        // and the user can retry.
        me->storing_ = false;
        me->update();
        if (stored)
            me->apply();
        else
            rows::keychainFailureAlert(*me->save_);
    });
}

void ServiceSettingsSheet::apply()
{
    auto copy = fields_->service();
    // Looked up again because the service may have been removed while the password was being
    // stored. Returning here also keeps *realmID_ below from being read once showRealms() has
    // emptied it.
    const auto current = model_.service(serviceID_);
    if (!current) {
        showVanished();
        return;
    }
    const auto selected = model_.selectedService();
    // Noted before the model is changed, since a move to another realm is followed by selecting
    // the service again only if it was selected at the start.
    const bool wasSelected = selected && selected->id == serviceID_;
    // The group chosen here is applied by the move below, which also puts the service last in it.
    copy.groupID = current->groupID;
    model_.updateService(copy);
    const auto holder = model_.realmContainingService(serviceID_);
    // The present holder decides the kind of move: within the same realm only the group is set,
    // otherwise realm and group go together.
    if (holder && holder->id == *realmID_) {
        model_.moveServiceToGroup(serviceID_, groupID_);
    } else {
        model_.moveServiceToRealm(serviceID_, *realmID_, groupID_);
        if (wasSelected)
            model_.select(serviceID_);
    }
    finish();
}

void ServiceSettingsSheet::askFor(app::Confirmation confirmation)
{
    // The sheet finishes without apply(), so unsaved edits never reach the model, and only then is
    // the question raised.
    finish();
    model_.setConfirmation(confirmation);
}

} // namespace trellisbay::ui
