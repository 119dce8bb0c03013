// Views made by the hundred (service rows, headers, badges, icons) take their fixed layout from a class
// template: GTK reads the .ui once per class and keeps it compiled, so a new view only instantiates it,
// where buildView parses the whole file again for every view.
#pragma once

#include <glibmm/extraclassinit.h>
#include <gtkmm.h>

#include <initializer_list>
#include <optional>

namespace trellisbay::ui {

// What a view class's template is. The template's class attribute is "gtkmm__CustomObject_" followed
// by the type name the view gives Glib::ObjectBase. Lives as long as the program: GType keeps a pointer.
struct ClassTemplate {
    const char* resource;
    // The ids templateChild() may fetch.
    std::initializer_list<const char*> children;
    // The role of the view itself: a template cannot set a construct-only property on its root.
    std::optional<GtkAccessibleRole> role = std::nullopt;
};

// The first base of such a view, before its widget class; the view's constructor names its type and
// instantiates the template first thing:
//   ServiceRow() : Glib::ObjectBase("TbServiceRow"), TemplatedView(kTemplate) { initTemplate(*this); … }
// Not in the instance initialiser: gtkmm's constructors set construct properties (a box's spacing) after
// it, which would undo the template's.
class TemplatedView : public Glib::ExtraClassInit {
protected:
    explicit TemplatedView(const ClassTemplate& layout);
};

void initTemplate(Gtk::Widget& view);

// The template child `id` of `view`, bound in its class.
template <class Widget> Widget* templateChild(Gtk::Widget& view, const char* id)
{
    GObject* child = gtk_widget_get_template_child(view.gobj(), G_OBJECT_TYPE(view.gobj()), id);
    g_return_val_if_fail(GTK_IS_WIDGET(child), nullptr);
    return dynamic_cast<Widget*>(Glib::wrap(GTK_WIDGET(child)));
}

} // namespace trellisbay::ui
