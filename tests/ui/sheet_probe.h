// Driving a sheet as its user would: finding controls by their accessible names, typing into the name
// field, pressing Return, Escape and buttons, over the real model of AppModelFixture under Xvfb.
#pragma once

#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <string>
#include <vector>

#include "app/app_model_fixture.h"
#include "model/app_settings.h"
#include "model/settings_keys.h"
#include "support/main_loop.h"
#include "ui/ui_probe.h"

namespace trellisbay::ui::testing {

using trellisbay::testing::accessibleLabelIs;
using trellisbay::testing::spinUntil;
using trellisbay::testing::widgetsBelow;

class SheetFixture : public app::testing::AppModelFixture {
protected:
    void SetUp() override
    {
        TRELLISBAY_REQUIRE_PEER("DISPLAY");
        trellisbay::testing::initGtkForTests();
        resetSettings();
        AppModelFixture::SetUp();
    }

    void TearDown() override
    {
        AppModelFixture::TearDown();
        resetSettings();
    }

    static void resetSettings()
    {
        for (const char* key : { model::settings_keys::offeredAppLock, model::settings_keys::appLock })
            model::AppSettings::reset(key);
    }

    // The first widget below `root` of type T whose accessible label is `name`.
    template <typename T> static T* named(Gtk::Widget& root, const std::string& name)
    {
        for (GtkWidget* widget : widgetsBelow(root.gobj()))
            if (accessibleLabelIs(widget, name))
                if (auto* found = dynamic_cast<T*>(Glib::wrap(widget)))
                    return found;
        return nullptr;
    }

    static Gtk::Button* button(Gtk::Widget& root, const std::string& label)
    {
        for (GtkWidget* widget : widgetsBelow(root.gobj()))
            if (GTK_IS_BUTTON(widget) && gtk_button_get_label(GTK_BUTTON(widget))
                && label == gtk_button_get_label(GTK_BUTTON(widget)))
                return dynamic_cast<Gtk::Button*>(Glib::wrap(widget));
        return nullptr;
    }

    static bool showsText(Gtk::Widget& root, const std::string& text)
    {
        for (GtkWidget* widget : widgetsBelow(root.gobj()))
            if (GTK_IS_LABEL(widget) && gtk_label_get_text(GTK_LABEL(widget)) == text
                && gtk_widget_is_drawable(widget))
                return true;
        return false;
    }

    // The name field of a realm or group form.
    static GtkWidget* nameField(Gtk::Widget& root)
    {
        for (GtkWidget* widget : widgetsBelow(root.gobj()))
            if (ADW_IS_ENTRY_ROW(widget))
                return widget;
        return nullptr;
    }

    static void type(Gtk::Widget& root, const std::string& text)
    {
        GtkWidget* field = nameField(root);
        ASSERT_NE(field, nullptr);
        gtk_editable_set_text(GTK_EDITABLE(field), text.c_str());
    }

    // Return in the name field, as its text widget hands the key on.
    static void pressReturnInName(Gtk::Widget& root)
    {
        GtkWidget* field = nameField(root);
        ASSERT_NE(field, nullptr);
        g_signal_emit_by_name(gtk_editable_get_delegate(GTK_EDITABLE(field)), "activate");
    }

    // Return where the focus sits on nothing that takes it: the window's own key binding.
    static void pressReturnOnWindow(Gtk::Window& window)
    {
        g_signal_emit_by_name(window.gobj(), "activate-default");
    }

    // A key that no focused widget takes: the window's shortcut for it, as GTK dispatches one.
    // Answers whether a shortcut took it.
    static bool pressKey(Gtk::Window& window, guint keyval)
    {
        GtkShortcutTrigger* pressed = gtk_keyval_trigger_new(keyval, GdkModifierType(0));
        bool taken = false;
        GListModel* controllers = gtk_widget_observe_controllers(GTK_WIDGET(window.gobj()));
        for (guint i = 0; !taken && i < g_list_model_get_n_items(controllers); ++i) {
            auto* controller = G_OBJECT(g_list_model_get_item(controllers, i));
            if (GTK_IS_SHORTCUT_CONTROLLER(controller)) {
                auto* shortcuts = G_LIST_MODEL(controller);
                for (guint j = 0; !taken && j < g_list_model_get_n_items(shortcuts); ++j) {
                    auto* shortcut = GTK_SHORTCUT(g_list_model_get_item(shortcuts, j));
                    if (gtk_shortcut_trigger_equal(gtk_shortcut_get_trigger(shortcut), pressed))
                        taken = gtk_shortcut_action_activate(gtk_shortcut_get_action(shortcut),
                            GTK_SHORTCUT_ACTION_EXCLUSIVE, GTK_WIDGET(window.gobj()), nullptr);
                    g_object_unref(shortcut);
                }
            }
            g_object_unref(controller);
        }
        g_object_unref(controllers);
        g_object_unref(pressed);
        return taken;
    }

    // A pointer click: an insensitive button takes none.
    static void click(Gtk::Button* button)
    {
        ASSERT_NE(button, nullptr);
        if (button->is_sensitive())
            g_signal_emit_by_name(button->gobj(), "clicked");
    }

    // For a person to look at, when TRELLISBAY_SCREENSHOT_DIR names a folder; no check.
    static void screenshot(Gtk::Window& window, const std::string& name)
    {
        if (auto dir = trellisbay::testing::screenshotDir()) {
            trellisbay::testing::drainMainLoop();
            trellisbay::testing::Rendering(GTK_WIDGET(window.gobj())).savePng(*dir / (name + ".png"));
        }
    }

    static bool sameConfig(const model::AppConfig& a, const model::AppConfig& b)
    {
        return a.version == b.version && a.realms == b.realms && a.selectedRealmID == b.selectedRealmID
            && a.selectedServiceID == b.selectedServiceID && a.acceptedDisclaimer == b.acceptedDisclaimer;
    }

    // The names of the realms in stored order.
    std::vector<std::string> realmNames() const
    {
        std::vector<std::string> names;
        for (const auto& realm : config().realms)
            names.push_back(realm.name);
        return names;
    }
};

} // namespace trellisbay::ui::testing
