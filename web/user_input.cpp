/*
 * Keeps the time of the latest key or mouse press in one variable for the whole process.
 * Controllers on the watched windows write it, and the check for new windows compares it with the
 * current time.
 */
#include "web/user_input.h"

namespace trellisbay::web {

namespace {

std::optional<UserInputClock::time_point> lastPress;

gboolean onEvent(GtkEventControllerLegacy*, GdkEvent* event, gpointer)
{
    const GdkEventType type = gdk_event_get_event_type(event);
    if (type == GDK_KEY_PRESS) {
        noteUserInput();
    } else if (type == GDK_BUTTON_PRESS) {
        const guint button = gdk_button_event_get_button(event);
        if (button == GDK_BUTTON_PRIMARY || button == GDK_BUTTON_SECONDARY)
            noteUserInput();
    }
    return GDK_EVENT_PROPAGATE;
}

} // namespace

std::optional<UserInputClock::time_point> lastUserInput()
{
    return lastPress;
}

void noteUserInput(UserInputClock::time_point when)
{
    lastPress = when;
}

bool followsUserAction(bool isLinkActivation, UserInputClock::time_point now)
{
    if (isLinkActivation)
        return true;
    // Without any press yet the answer is false. After a press at 10.0 s, a request at 10.9 s
    // passes and one at 11.0 s does not.
    return lastPress && now - *lastPress < std::chrono::seconds(1);
}

void watchUserInput(GtkWindow* window)
{
    GtkEventController* controller = gtk_event_controller_legacy_new();
    gtk_event_controller_set_propagation_phase(controller, GTK_PHASE_CAPTURE);
    g_signal_connect(controller, "event", G_CALLBACK(onEvent), nullptr);
    // The widget takes over the controller's reference, so it is not released here.
    gtk_widget_add_controller(GTK_WIDGET(window), controller);
}

} // namespace trellisbay::web
