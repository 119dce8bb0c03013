// The form in which a service of a chosen catalogue type is set up and added: the realm that receives
// it, then the service fields. "Add" stores a mail password in the keyring once the realm is known,
// hands the new service to the model, and removes the password again when the model did not take it.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/app_model.h"
#include "model/service_type.h"

namespace trellisbay::ui {

class ServiceFields;

class NewServiceForm : public Gtk::Box {
public:
    struct Actions {
        std::function<void()> back; // to the catalogue
        std::function<void()> cancel; // closes the sheet, adding nothing
        std::function<void()> added; // closes the sheet after the model took the service
    };

    // A managed form for a fresh service of `type`.
    static NewServiceForm* create(app::AppModel& model, const model::ServiceType& type, Actions actions);

    NewServiceForm(BaseObjectType* box, const Glib::RefPtr<Gtk::Builder>& builder, app::AppModel& model,
        const model::ServiceType& type, Actions actions);
    ~NewServiceForm() override;

    // The new service as it would be added now.
    const model::ServiceInstance& service() const;
    // The realm that receives it; nothing when no realm is left to choose.
    std::optional<model::Uuid> realmID() const;
    ServiceFields& fields() const { return *fields_; }
    Gtk::Button& addButton() const { return *add_; }
    // Whether "Add" may run now.
    bool canAdd() const;

    // The "Add" action.
    void create();

private:
    static model::ServiceInstance freshService(const model::ServiceType& type);
    void showRealms();
    void structureChanged(const app::ConfigChange& change);
    void update();
    void addToModel(const model::Uuid& realm);

    // Borrowed: the model outlives every window.
    app::AppModel& model_;
    const model::ServiceType& type_;
    Actions actions_;

    // Template children.
    Gtk::Label* title_ = nullptr;
    Gtk::Box* iconSlot_ = nullptr;
    GtkWidget* realmRow_ = nullptr;
    Gtk::Box* fieldsSlot_ = nullptr;
    Gtk::Button* back_ = nullptr;
    Gtk::Button* cancel_ = nullptr;
    Gtk::Button* add_ = nullptr;
    // Managed: a child of fieldsSlot_.
    ServiceFields* fields_ = nullptr;

    std::vector<model::Uuid> realms_;
    std::optional<model::Uuid> realmID_;
    bool updatingRealms_ = false;
    // While the password is being stored: nothing can be submitted twice.
    bool storing_ = false;
    std::shared_ptr<NewServiceForm*> self_ = std::make_shared<NewServiceForm*>(this);
};

} // namespace trellisbay::ui
