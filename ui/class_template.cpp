/*
 * Turns a ClassTemplate into GTK class set-up, run once per view class, and instantiates the
 * template for each view.
 */
#include "ui/class_template.h"

#include "ui/main_window.h"

namespace trellisbay::ui {

namespace {

void initClass(void* klass, void* data)
{
    const auto& layout = *static_cast<const ClassTemplate*>(data);
    auto* widgetClass = GTK_WIDGET_CLASS(klass);
    ensureResources();
    gtk_widget_class_set_template_from_resource(widgetClass, layout.resource);
    // Offset 0 ties the child to no struct field, so it is fetched by id; an id not bound here
    // cannot be fetched.
    for (const char* id : layout.children)
        gtk_widget_class_bind_template_child_full(widgetClass, id, FALSE, 0);
    if (layout.role)
        gtk_widget_class_set_accessible_role(widgetClass, *layout.role);
}

} // namespace

TemplatedView::TemplatedView(const ClassTemplate& layout)
    : Glib::ExtraClassInit(initClass, const_cast<ClassTemplate*>(&layout))
{
}

void initTemplate(Gtk::Widget& view)
{
    gtk_widget_init_template(view.gobj());
}

} // namespace trellisbay::ui
