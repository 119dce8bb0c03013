// Driving the form sheets as a user would: controls found by their accessible names, text typed into
// fields, choices picked, Return and Escape pressed, and the alerts that a sheet raises.
#pragma once

#include <adwaita.h>
#include <gtk/gtk.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/main_loop.h"
#include "ui/ui_probe.h"

namespace trellisbay::testing {

// The first widget below `root`, in tree order, whose accessible name is `name`; null when none is.
inline GtkWidget* namedWidget(GtkWidget* root, const std::string& name)
{
    for (GtkWidget* widget : widgetsBelow(root))
        if (accessibleLabelIs(widget, name))
            return widget;
    return nullptr;
}

// Shown on screen: the widget and each of its ancestors are visible.
inline bool shown(GtkWidget* widget)
{
    for (GtkWidget* w = widget; w; w = gtk_widget_get_parent(w))
        if (!gtk_widget_get_visible(w) || !gtk_widget_get_child_visible(w))
            return false;
    return true;
}

inline GtkWidget* shownNamed(GtkWidget* root, const std::string& name)
{
    for (GtkWidget* widget : widgetsBelow(root))
        if (accessibleLabelIs(widget, name) && shown(widget))
            return widget;
    return nullptr;
}

// A click: the button's "clicked", as a pointer press and release on it give.
inline void click(GtkWidget* button)
{
    g_signal_emit_by_name(button, "clicked");
}

// The control of this kind with this accessible name; labels that merely show the same text do not count.
inline GtkWidget* shownOfType(GtkWidget* root, const std::string& name, GType type)
{
    for (GtkWidget* widget : widgetsBelow(root))
        if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type) && accessibleLabelIs(widget, name) && shown(widget))
            return widget;
    return nullptr;
}

inline GtkWidget* shownField(GtkWidget* root, const std::string& name)
{
    return shownOfType(root, name, GTK_TYPE_EDITABLE);
}

inline void typeInto(GtkWidget* editable, const std::string& text)
{
    gtk_editable_set_text(GTK_EDITABLE(editable), text.c_str());
}

inline std::string textOf(GtkWidget* editable)
{
    return gtk_editable_get_text(GTK_EDITABLE(editable));
}

// The entries of a combo row as its list shows them.
inline std::vector<std::string> choicesOf(GtkWidget* comboRow)
{
    std::vector<std::string> titles;
    GListModel* list = adw_combo_row_get_model(ADW_COMBO_ROW(comboRow));
    for (guint i = 0; list && i < g_list_model_get_n_items(list); ++i)
        titles.push_back(gtk_string_list_get_string(GTK_STRING_LIST(list), i));
    return titles;
}

inline std::string chosenIn(GtkWidget* comboRow)
{
    const auto choices = choicesOf(comboRow);
    const guint at = adw_combo_row_get_selected(ADW_COMBO_ROW(comboRow));
    return at < choices.size() ? choices[at] : std::string();
}

// Picks the entry with this title; false when the row has none.
inline bool pick(GtkWidget* comboRow, const std::string& title)
{
    const auto choices = choicesOf(comboRow);
    for (guint i = 0; i < choices.size(); ++i)
        if (choices[i] == title) {
            adw_combo_row_set_selected(ADW_COMBO_ROW(comboRow), i);
            return true;
        }
    return false;
}

// Return, as the window answers it: the default widget is activated (nothing while insensitive).
inline void pressReturn(GtkWindow* window)
{
    gtk_widget_activate_action(GTK_WIDGET(window), "default.activate", nullptr);
}

// Escape, as the window's own shortcut answers it.
inline bool pressEscape(GtkWindow* window)
{
    GListModel* controllers = gtk_widget_observe_controllers(GTK_WIDGET(window));
    GtkShortcutTrigger* escape = gtk_keyval_trigger_new(GDK_KEY_Escape, GdkModifierType(0));
    bool pressed = false;
    for (guint i = 0; !pressed && i < g_list_model_get_n_items(controllers); ++i) {
        auto* controller = static_cast<GtkEventController*>(g_list_model_get_item(controllers, i));
        if (GTK_IS_SHORTCUT_CONTROLLER(controller)) {
            GListModel* shortcuts = G_LIST_MODEL(controller);
            for (guint j = 0; !pressed && j < g_list_model_get_n_items(shortcuts); ++j) {
                auto* shortcut = static_cast<GtkShortcut*>(g_list_model_get_item(shortcuts, j));
                if (gtk_shortcut_trigger_equal(gtk_shortcut_get_trigger(shortcut), escape)) {
                    gtk_shortcut_action_activate(gtk_shortcut_get_action(shortcut),
                        GTK_SHORTCUT_ACTION_EXCLUSIVE, GTK_WIDGET(window), nullptr);
                    pressed = true;
                }
                g_object_unref(shortcut);
            }
        }
        g_object_unref(controller);
    }
    g_object_unref(escape);
    g_object_unref(controllers);
    return pressed;
}

// A picture of the widget for a person to look at, when TRELLISBAY_SCREENSHOT_DIR names a folder.
inline void screenshot(GtkWidget* widget, const std::string& name)
{
    if (auto dir = screenshotDir()) {
        // The first frame may still be on its way.
        spinUntil([&] { return Rendering(widget).valid(); }, std::chrono::seconds(10));
        Rendering(widget).savePng(*dir / (name + ".png"));
    }
}

// The message dialogs on screen: heading and body of each.
struct ShownAlert {
    std::string heading;
    std::string body;
    AdwMessageDialog* dialog = nullptr;
};

inline std::vector<ShownAlert> shownAlerts()
{
    std::vector<ShownAlert> alerts;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item; item = item->next)
        if (ADW_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))) {
            auto* dialog = ADW_MESSAGE_DIALOG(item->data);
            alerts.push_back(
                { adw_message_dialog_get_heading(dialog), adw_message_dialog_get_body(dialog), dialog });
        }
    g_list_free(toplevels);
    return alerts;
}

inline void closeAlerts()
{
    for (const auto& alert : shownAlerts())
        adw_message_dialog_response(alert.dialog, "ok");
}

} // namespace trellisbay::testing
