// The sections with which one service is set up: name, variant, tenant and address, the mail account
// for a mail service, notifications, privacy and the user agent. They edit a copy of the service that
// they own; the sheet around them reads it when the user confirms, so cancelling drops every edit.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <string>
#include <vector>

#include "model/app_config.h"
#include "model/service_type.h"

namespace trellisbay::ui {

class MailAccountFields;

class ServiceFields : public Gtk::Box {
public:
    // A managed view over a copy of `service`; `isNew` while the service is being added.
    static ServiceFields* create(model::ServiceInstance service, bool isNew);

    ServiceFields(BaseObjectType* box, const Glib::RefPtr<Gtk::Builder>& builder,
        model::ServiceInstance service, bool isNew);
    ~ServiceFields() override;

    const model::ServiceInstance& service() const { return service_; }
    // The typed mail password; empty for web services.
    const std::string& password() const;
    // Whether the copy may be saved: the shared rule, and every field holds text that can be stored.
    bool acceptable() const;
    // After every edit of the copy or the password.
    sigc::signal<void()>& signalChanged() { return changed_; }

    // The mail account sections; null for web services.
    MailAccountFields* mailFields() const { return mailFields_; }

private:
    const model::ServiceType& type() const { return model::typeOf(service_); }
    void edited();
    void showVariantRows();
    void variantPicked();
    static std::string hint(const model::ServiceType& type);

    model::ServiceInstance service_;
    const bool isNew_;

    // Template children.
    GtkWidget* nameRow_ = nullptr;
    GtkWidget* typeRow_ = nullptr;
    GtkWidget* tenantRow_ = nullptr;
    GtkWidget* addressRow_ = nullptr;
    GtkWidget* warningRow_ = nullptr;
    Gtk::Label* hint_ = nullptr;
    Gtk::Box* mailSlot_ = nullptr;
    Gtk::Switch* notifySwitch_ = nullptr;
    GtkWidget* previewRow_ = nullptr;
    Gtk::Switch* badgeSwitch_ = nullptr;
    Gtk::Widget* privacySection_ = nullptr;
    Gtk::Switch* privateSwitch_ = nullptr;
    Gtk::Switch* trackersSwitch_ = nullptr;
    GtkWidget* mediaRow_ = nullptr;
    Gtk::Widget* advancedSection_ = nullptr;
    GtkWidget* userAgentRow_ = nullptr;
    // Managed: a child of mailSlot_.
    MailAccountFields* mailFields_ = nullptr;

    bool userAgentAcceptable_ = true;
    sigc::signal<void()> changed_;
};

} // namespace trellisbay::ui
