/*
 * Fills the card's template from one catalogue type and gives the button itself the same name and
 * summary for assistive technology.
 */
#include "ui/forms/service_card.h"

#include "ui/forms/form_rows.h"
#include "ui/service_icon.h"
#include "ui/view_template.h"

namespace trellisbay::ui {

ServiceCard* ServiceCard::create(const model::ServiceType& type)
{
    return buildView<ServiceCard>("/de/pellworth/trellisbay/ui/service_card.ui", "service_card", type);
}

ServiceCard::ServiceCard(
    BaseObjectType* button, const Glib::RefPtr<Gtk::Builder>& builder, const model::ServiceType& type)
    : Gtk::Button(button)
    , type_(type)
{
    // The icon and texts are set once, here; a later change to the type would not reach the
    // labels.
    builder->get_widget<Gtk::Box>("icon_slot")->append(*ServiceIcon::create(type_, 34));
    builder->get_widget<Gtk::Label>("name")->set_text(type_.name);
    auto* summary = builder->get_widget<Gtk::Label>("summary");
    summary->set_text(type_.summary);
    form_rows::name(*this, type_.name);
    gtk_accessible_update_property(
        GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, type_.summary.c_str(), -1);
}

} // namespace trellisbay::ui
