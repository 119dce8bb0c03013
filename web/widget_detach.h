// Taking a web view out of the container that holds it, whichever kind that is.
#pragma once

#include <gtk/gtk.h>

namespace trellisbay::web {

// Removes the widget from its parent; the caller holds its own reference across the call.
void detachWidget(GtkWidget* widget);

} // namespace trellisbay::web
