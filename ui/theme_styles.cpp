/*
 * Sets only CSS class names and layout; the look comes from style sheet rules for the same names.
 */
#include "ui/theme_styles.h"

namespace trellisbay::ui {

void applyThemedBackground(Gtk::Widget& pane)
{
    pane.add_css_class("themed-background");
}

Gtk::Box* makeCard(Gtk::Widget& content, int padding)
{
    auto* card = Gtk::make_managed<Gtk::Box>();
    card->add_css_class("themed-card");
    card->set_hexpand(true);
    card->set_halign(Gtk::Align::FILL);
    // The inset is the content's own margin, so any margins it had are replaced.
    content.set_margin(padding);
    content.set_halign(Gtk::Align::START);
    content.set_hexpand(true);
    card->append(content);
    return card;
}

void applyProminentButton(Gtk::Button& button)
{
    button.add_css_class("prominent");
}

} // namespace trellisbay::ui
