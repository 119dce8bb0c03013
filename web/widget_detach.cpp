#include "web/widget_detach.h"

namespace trellisbay::web {

void detachWidget(GtkWidget* widget)
{
    GtkWidget* parent = gtk_widget_get_parent(widget);
    if (!parent)
        return;
    if (GTK_IS_WINDOW(parent))
        gtk_window_set_child(GTK_WINDOW(parent), nullptr);
    else if (GTK_IS_BOX(parent))
        gtk_box_remove(GTK_BOX(parent), widget);
    else
        gtk_widget_unparent(widget); // containers that keep their children in the widget tree only
}

} // namespace trellisbay::web
