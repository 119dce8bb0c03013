/*
 * Lets the user choose a realm and fill in the fields of a new service, then adds it to the model.
 * The service being edited lives in fields_, while this form keeps the chosen realm and decides in
 * canAdd whether "Add" is enabled. For a mail service, create() stores the password first and
 * continues in a callback on success; other types go straight to addToModel. A password whose
 * service does not reach the model is removed again.
 */
#include "ui/forms/new_service_form.h"

#include <adwaita.h>

#include "model/i18n.h"
#include "ui/forms/form_rows.h"
#include "ui/forms/service_fields.h"
#include "ui/forms/service_forms.h"
#include "ui/service_icon.h"
#include "ui/view_template.h"

namespace trellisbay::ui {

namespace rows = form_rows;

NewServiceForm* NewServiceForm::create(app::AppModel& model, const model::ServiceType& type, Actions actions)
{
    return buildView<NewServiceForm>("/de/pellworth/trellisbay/ui/new_service_form.ui", "new_service_form",
        model, type, std::move(actions));
}

NewServiceForm::NewServiceForm(BaseObjectType* box, const Glib::RefPtr<Gtk::Builder>& builder,
    app::AppModel& model, const model::ServiceType& type, Actions actions)
    : Gtk::Box(box)
    , model_(model)
    , type_(type)
    , actions_(std::move(actions))
    , title_(builder->get_widget<Gtk::Label>("title"))
    , iconSlot_(builder->get_widget<Gtk::Box>("icon_slot"))
    , realmRow_(rows::widget(builder, "realm_row"))
    , fieldsSlot_(builder->get_widget<Gtk::Box>("fields_slot"))
    , back_(builder->get_widget<Gtk::Button>("back"))
    , cancel_(builder->get_widget<Gtk::Button>("cancel"))
    , add_(builder->get_widget<Gtk::Button>("add"))
{
    iconSlot_->append(*ServiceIcon::create(type_, 36));
    title_->set_text(type_.name);
    rows::setTitle(realmRow_, tr("Realm"));
    const std::pair<Gtk::Button*, const char*> labels[] { { back_, tr("Back") }, { cancel_, tr("Cancel") },
        { add_, tr("Add") } };
    for (auto [button, text] : labels) {
        button->set_label(text);
        rows::name(*button, text);
    }

    // Has to exist before update() runs below, because canAdd asks it whether its values are
    // acceptable.
    fields_ = ServiceFields::create(freshService(type_), true);
    fieldsSlot_->append(*fields_);

    // Preselects the realm selected in the model. Without one, showRealms takes the first in the
    // list.
    if (auto selected = model_.selectedRealm())
        realmID_ = selected->id;
    showRealms();

    fields_->signalChanged().connect(sigc::mem_fun(*this, &NewServiceForm::update));
    // The row also changes while showRealms refills it; the guard keeps such a change from
    // overwriting realmID_ halfway.
    rows::onSelected(realmRow_, [this] {
        if (updatingRealms_)
            return;
        const guint at = rows::selected(realmRow_);
        if (at < realms_.size())
            realmID_ = realms_[at];
        update();
    });
    model_.signalStructureChanged().connect(sigc::mem_fun(*this, &NewServiceForm::structureChanged));
    back_->signal_clicked().connect([this] {
        if (actions_.back)
            actions_.back();
    });
    cancel_->signal_clicked().connect([this] {
        if (actions_.cancel)
            actions_.cancel();
    });
    add_->signal_clicked().connect(sigc::mem_fun(*this, &NewServiceForm::create));
    update();
}

NewServiceForm::~NewServiceForm() = default;

// A type with variants starts on its first one. A mail type gets an empty account at once, and
// addToModel later tells by that account whether there is a password to remove.
model::ServiceInstance NewServiceForm::freshService(const model::ServiceType& type)
{
    model::ServiceInstance service;
    service.typeID = type.id;
    service.name = type.name;
    if (!type.variants.empty())
        service.variantID = type.variants.front().id;
    if (type.kind == model::ServiceType::Kind::imap)
        service.mail = model::MailAccount {};
    return service;
}

const model::ServiceInstance& NewServiceForm::service() const
{
    return fields_->service();
}

std::optional<model::Uuid> NewServiceForm::realmID() const
{
    return realmID_;
}

void NewServiceForm::showRealms()
{
    // The realms as the configuration lists them; the chosen one stays chosen while it exists, else the
    // first takes its place.
    updatingRealms_ = true;
    // The returned ids are in row order, so a row position indexes realms_.
    realms_ = rows::setRealmChoices(realmRow_, model_.config().realms, realmID_);
    updatingRealms_ = false;
    const guint chosen = rows::selected(realmRow_);
    // Without realms the position lies outside the list and realmID_ becomes empty, which disables
    // "Add".
    realmID_ = chosen < realms_.size() ? std::optional(realms_[chosen]) : std::nullopt;
}

// The picker is refilled only when realms changed, but the buttons are refreshed after any change
// of structure.
void NewServiceForm::structureChanged(const app::ConfigChange& change)
{
    if (!change.insertedRealms.empty() || !change.removedRealms.empty() || !change.movedRealms.empty()
        || !change.changedRealms.empty())
        showRealms();
    update();
}

bool NewServiceForm::canAdd() const
{
    if (storing_ || !realmID_)
        return false;
    // Looks in the current configuration rather than in realms_, which is a copy from the last
    // showRealms.
    bool realmExists = false;
    for (const auto& realm : model_.config().realms)
        realmExists = realmExists || realm.id == *realmID_;
    return realmExists && fields_->acceptable();
}

void NewServiceForm::update()
{
    add_->set_sensitive(canAdd());
    // Back is blocked while a password is being stored. Cancel stays available, so the form can be
    // gone when the answer arrives.
    back_->set_sensitive(!storing_);
}

void NewServiceForm::create()
{
    if (!canAdd())
        return;
    // The realm of this moment: should it go while the password is stored, the add fails, rather than
    // landing in whichever realm the picker falls back to.
    const model::Uuid realm = *realmID_;
    // Only mail services have a password to store first.
    if (type_.kind != model::ServiceType::Kind::imap) {
        addToModel(realm);
        return;
    }
    // Makes canAdd false, so a second call returns at the top until the answer is in.
    storing_ = true;
    update();
    std::weak_ptr<NewServiceForm*> self = self_;
    // Copied so that the callback can remove the password even after the form has gone.
    const model::Uuid id = service().id;
    service_forms::storeMailPassword(fields_->password(), id, [self, id, realm](bool stored) {
        auto form = self.lock();
        if (!form) {
            // The sheet closed meanwhile: no service will use the password.
            if (stored)
                service_forms::removeMailPassword(id);
            return;
        }
        (*form)->storing_ = false;
        (*form)->update();
        // The form stays open with its values, and since storing_ is already cleared, the user can
        // try again.
        if (!stored) {
            rows::keychainFailureAlert(**form);
            return;
        }
        (*form)->addToModel(realm);
    });
}

void NewServiceForm::addToModel(const model::Uuid& realm)
{
    const auto service = this->service();
    model_.addService(service, realm);
    // Whether the model took the service is found out by looking it up: it is missing if the realm
    // disappeared while the password was being stored.
    if (!model_.service(service.id)) {
        if (service.mail)
            service_forms::removeMailPassword(service.id);
        rows::alert(*this, tr("The service could not be added."),
            tr("The realm it was meant for no longer exists. Choose another realm and try again."));
        update();
        return;
    }
    // Comes last because it closes the sheet; no member may be used after it.
    if (actions_.added)
        actions_.added();
}

} // namespace trellisbay::ui
