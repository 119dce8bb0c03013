// The round icon of a realm: its symbol in white on the realm's colour, a ring in the accent colour
// when selected, grey and faded while paused. Assistive technology reads the realm's name.
#pragma once

#include <gtkmm.h>

#include "model/app_config.h"
#include "model/app_theme.h"
#include "ui/class_template.h"

namespace trellisbay::ui {

class RealmIcon : public TemplatedView, public Gtk::Overlay {
public:
    // A managed icon of `size` pixels across.
    static RealmIcon* create(const model::Realm& realm, int size, bool selected = false);

    RealmIcon();

    void show(const model::Realm& realm, int size, bool selected);

    // The fill drawn, for the eye and for tests.
    const model::Color& color() const { return color_; }

private:
    void draw(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) const;

    // Template children.
    Gtk::DrawingArea* disc_ = nullptr;
    Gtk::Image* symbol_ = nullptr;
    model::Color color_;
};

} // namespace trellisbay::ui
