// The card of one catalogue type in the add-service sheet: its icon, name and summary, as one button.
#pragma once

#include <gtkmm.h>

#include "model/service_type.h"

namespace trellisbay::ui {

class ServiceCard : public Gtk::Button {
public:
    // A managed card for `type`, which must outlive it (catalogue entries live as long as the process).
    static ServiceCard* create(const model::ServiceType& type);

    ServiceCard(
        BaseObjectType* button, const Glib::RefPtr<Gtk::Builder>& builder, const model::ServiceType& type);

    const model::ServiceType& type() const { return type_; }

private:
    const model::ServiceType& type_;
};

} // namespace trellisbay::ui
