/*
 * Fills the banner's template with its symbol and label, shows the failure text it is given, and
 * passes clicks on "Try again" to the owner's callback.
 */
#include "ui/error_banner.h"

#include "model/i18n.h"
#include "ui/symbol_icons.h"
#include "ui/view_template.h"

namespace trellisbay::ui {

ErrorBanner* ErrorBanner::create()
{
    return buildView<ErrorBanner>("/de/pellworth/trellisbay/ui/error_banner.ui", "error_banner");
}

ErrorBanner::ErrorBanner(BaseObjectType* box, const Glib::RefPtr<Gtk::Builder>& builder)
    : Gtk::Box(box)
    , message_(builder->get_widget<Gtk::Label>("message"))
    , retryButton_(builder->get_widget<Gtk::Button>("retry"))
{
    builder->get_widget<Gtk::Image>("symbol")->set_from_icon_name(
        std::string(iconForSymbol("exclamationmark.triangle.fill")));
    retryButton_->set_label(tr("Try again"));
    gtk_accessible_update_property(
        GTK_ACCESSIBLE(retryButton_->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, tr("Try again"), -1);
    // The callback is looked up at each click, so it may be set or replaced later; the test
    // matters because calling an empty std::function throws.
    retryButton_->signal_clicked().connect([this] {
        if (retry_)
            retry_();
    });
}

void ErrorBanner::setMessage(const std::string& message)
{
    message_->set_text(message);
    // The whole text for those who cannot see where it was cut.
    message_->set_tooltip_text(message);
}

} // namespace trellisbay::ui
