#include "ui/forms/disclaimer_text.h"

#include <array>

#include "model/i18n.h"
#include "ui/view_template.h"

namespace trellisbay::ui {

namespace {

const std::array<DisclaimerPoint, 5> kPoints = { {
    { "focus-windows-symbolic",
        N_("Trellisbay shows the services’ own websites, each in its own sealed-off session. It does not "
           "change, read or store your messages.") },
    { "avatar-default-symbolic",
        N_("You use each service under its own terms and are responsible for what you do there. Some "
           "services do not allow third-party apps; check before you add them.") },
    { "emblem-documents-symbolic",
        N_("Trellisbay is not made, endorsed or supported by Slack, Microsoft, Meta, Google, Apple, "
           "Telegram, Discord, LinkedIn or any other provider. All names and trademarks belong to their "
           "owners.") },
    { "dialog-warning-symbolic",
        N_("Trellisbay comes without any warranty. Anyone who can use this computer while Trellisbay is "
           "unlocked can read and act in your services; the app lock keeps them out.") },
    { "network-offline-symbolic",
        N_("There is no Trellisbay server. Nothing you do is sent to the authors.") },
} };

} // namespace

std::span<const DisclaimerPoint> DisclaimerText::points()
{
    return kPoints;
}

DisclaimerText* DisclaimerText::create()
{
    return buildView<DisclaimerText>("/de/pellworth/trellisbay/ui/disclaimer_text.ui", "disclaimer_text");
}

DisclaimerText::DisclaimerText(BaseObjectType* box, const Glib::RefPtr<Gtk::Builder>&)
    : Gtk::Box(box)
{
    for (const auto& point : kPoints) {
        auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
        auto* icon = Gtk::make_managed<Gtk::Image>();
        icon->set_from_icon_name(point.icon);
        icon->set_size_request(22, -1);
        icon->set_valign(Gtk::Align::START);
        icon->add_css_class("disclaimer-icon");
        auto* label = Gtk::make_managed<Gtk::Label>();
        label->set_use_markup(false);
        label->set_text(tr(point.text));
        label->set_wrap(true);
        label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        label->set_xalign(0);
        label->set_hexpand(true);
        label->set_max_width_chars(60);
        label->set_width_chars(40);
        line->append(*icon);
        line->append(*label);
        append(*line);
    }
}

} // namespace trellisbay::ui
