/*
 * Draws a realm as a symbol on a coloured disc. show() takes over the realm's values and may be
 * called again at any time; draw() runs later, when GTK paints the disc, and sees only the colour
 * kept in color_.
 */
#include "ui/realm_icon.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ui/symbol_icons.h"

namespace trellisbay::ui {

namespace {

// Also removes, since one icon is shown again with other states.
void toggleClass(Gtk::Widget& widget, const char* name, bool on)
{
    if (on)
        widget.add_css_class(name);
    else
        widget.remove_css_class(name);
}

const ClassTemplate kTemplate { "/de/pellworth/trellisbay/ui/realm_icon.ui", { "disc", "symbol" },
    GTK_ACCESSIBLE_ROLE_IMG };

} // namespace

RealmIcon* RealmIcon::create(const model::Realm& realm, int size, bool selected)
{
    auto* icon = Gtk::make_managed<RealmIcon>();
    icon->show(realm, size, selected);
    return icon;
}

RealmIcon::RealmIcon()
    : Glib::ObjectBase("TbRealmIcon")
    , TemplatedView(kTemplate)
{
    initTemplate(*this);
    disc_ = templateChild<Gtk::DrawingArea>(*this, "disc");
    symbol_ = templateChild<Gtk::Image>(*this, "symbol");
    disc_->set_draw_func(sigc::mem_fun(*this, &RealmIcon::draw));
}

void RealmIcon::show(const model::Realm& realm, int size, bool selected)
{
    color_ = model::colorFromHex(realm.colorHex);
    disc_->set_content_width(size);
    disc_->set_content_height(size);
    // The symbol takes 45 percent of the disc: at size 28 that is 12.6, rounded to 13 pixels.
    symbol_->set_pixel_size(static_cast<int>(std::lround(size * 0.45)));
    symbol_->set_from_icon_name(std::string(iconForSymbol(realm.symbol)));
    toggleClass(*this, "selected", selected);
    toggleClass(*this, "paused", realm.isPaused);
    // The name is the user's text; an accessible label is never parsed.
    gtk_accessible_update_property(
        GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, realm.name.c_str(), -1);
    // A new colour alone changes no size, so the repaint has to be asked for.
    disc_->queue_draw();
}

void RealmIcon::draw(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) const
{
    // Half the shorter side, so the disc stays round and centred if the area is not square.
    const double radius = std::min(width, height) / 2.0;
    // The colour's own gradient: a touch lighter at the top.
    auto gradient = Cairo::LinearGradient::create(0, 0, 0, height);
    // A channel of 0.5 becomes 0.6; 0.9 would give 1.048 and is capped at 1. The added 0.04
    // lightens even black.
    const auto lighter = [](double c) { return std::min(1.0, c * 1.12 + 0.04); };
    gradient->add_color_stop_rgb(0, lighter(color_.red), lighter(color_.green), lighter(color_.blue));
    gradient->add_color_stop_rgb(1, color_.red, color_.green, color_.blue);
    cr->arc(width / 2.0, height / 2.0, radius, 0, 2 * M_PI);
    cr->set_source(gradient);
    cr->fill();
}

} // namespace trellisbay::ui
