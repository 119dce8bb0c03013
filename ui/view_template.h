// Builds one small view from its GtkBuilder template in the resource bundle.
#pragma once

#include <gtkmm.h>

#include "ui/main_window.h"

namespace trellisbay::ui {

// The derived widget of object `id` in the template at `resource`. The builder lets go of its objects
// when it ends; the view lives on as a freshly made widget would, owned by the parent that takes it
// (and deleted with it).
template <class View, class... Args> View* buildView(const char* resource, const char* id, Args&&... args)
{
    ensureResources();
    auto builder = Gtk::Builder::create_from_resource(resource);
    auto* view = Gtk::Builder::get_widget_derived<View>(builder, id, std::forward<Args>(args)...);
    g_object_ref(view->gobj());
    builder.reset();
    g_object_force_floating(G_OBJECT(view->gobj()));
    return view;
}

} // namespace trellisbay::ui
