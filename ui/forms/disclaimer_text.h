// The five points of the first-run disclaimer, each after its icon, wrapping rather than cut; the
// disclaimer sheet and the About tab show them.
#pragma once

#include <gtkmm.h>

#include <span>

namespace trellisbay::ui {

struct DisclaimerPoint {
    const char* icon; // a symbolic icon name
    const char* text; // the English text, the key of its translation
};

class DisclaimerText : public Gtk::Box {
public:
    // The points in the order shown.
    static std::span<const DisclaimerPoint> points();

    // A managed view of the points, translated.
    static DisclaimerText* create();

    DisclaimerText(BaseObjectType* box, const Glib::RefPtr<Gtk::Builder>& builder);
};

} // namespace trellisbay::ui
