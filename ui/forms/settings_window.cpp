/*
 * Shows the settings pages while the app is unlocked and a single placeholder page while it is
 * locked. One method, followLock, does all the switching: it runs once during construction and
 * again on every change of the lock. The three real pages are built anew at each unlock and
 * dropped at each lock, whereas the placeholder is kept for the window's whole life.
 */
#include "ui/forms/settings_window.h"

#include <adwaita.h>

#include <initializer_list>

#include "model/i18n.h"
#include "ui/app_theme_modifier.h"
#include "ui/forms/about_page.h"
#include "ui/forms/general_page.h"
#include "ui/forms/privacy_page.h"
#include "ui/main_window.h"

namespace trellisbay::ui {

std::unique_ptr<SettingsWindow> SettingsWindow::create(app::AppModel& model, Options options)
{
    ensureResources();
    auto builder = Gtk::Builder::create_from_resource("/de/pellworth/trellisbay/ui/settings_window.ui");
    return std::unique_ptr<SettingsWindow>(Gtk::Builder::get_widget_derived<SettingsWindow>(
        builder, "settings_window", model, std::move(options)));
}

SettingsWindow::SettingsWindow(
    BaseObjectType* window, const Glib::RefPtr<Gtk::Builder>& builder, app::AppModel& model, Options options)
    : Gtk::Window(window)
    , model_(model)
    , options_(std::move(options))
    , lockedPage_(GTK_WIDGET(gtk_builder_get_object(builder->gobj(), "locked_page")))
{
    // The window keeps its own reference, so the placeholder survives being taken out on unlock
    // and can be added again; the destructor gives it back.
    g_object_ref_sink(lockedPage_);
    AppThemeModifier::install();
    set_title(tr("Settings"));
    adw_preferences_page_set_title(ADW_PREFERENCES_PAGE(lockedPage_), tr("Locked"));
    auto* status = ADW_STATUS_PAGE(gtk_builder_get_object(builder->gobj(), "locked_status"));
    adw_status_page_set_title(status, tr("Trellisbay is locked"));
    adw_status_page_set_description(status, tr("Unlock it in the main window to change settings."));
    model_.lock().signalLockedChanged().connect(sigc::mem_fun(*this, &SettingsWindow::followLock));
    // The signal reports only changes, so the state at opening has to be applied by hand.
    followLock();
}

SettingsWindow::~SettingsWindow()
{
    g_object_unref(lockedPage_);
}

void SettingsWindow::followLock()
{
    auto* window = ADW_PREFERENCES_WINDOW(gobj());
    const bool locked = model_.lock().isLocked();
    if (locked) {
        // A repeated call while locked must not add the placeholder twice.
        if (placeholderShown_)
            return;
        // Taking a page out ends it.
        for (Gtk::Widget* page : std::initializer_list<Gtk::Widget*> { general_, privacy_, about_ })
            if (page)
                adw_preferences_window_remove(window, ADW_PREFERENCES_PAGE(page->gobj()));
        // Cleared because the removed pages no longer exist, and so that the next unlock builds
        // new ones.
        general_ = nullptr;
        privacy_ = nullptr;
        about_ = nullptr;
        adw_preferences_window_add(window, ADW_PREFERENCES_PAGE(lockedPage_));
        placeholderShown_ = true;
        return;
    }
    // The three pointers are set and cleared together, so one stands for all: the pages are
    // already there.
    if (general_)
        return;
    // False when the window opens unlocked, as the placeholder was never added then.
    if (placeholderShown_) {
        adw_preferences_window_remove(window, ADW_PREFERENCES_PAGE(lockedPage_));
        placeholderShown_ = false;
    }
    general_ = GeneralPage::create(model_, options_.restartCommand);
    privacy_ = PrivacyPage::create(model_);
    about_ = AboutPage::create(model_.updates());
    for (Gtk::Widget* page : std::initializer_list<Gtk::Widget*> { general_, privacy_, about_ })
        adw_preferences_window_add(window, ADW_PREFERENCES_PAGE(page->gobj()));
}

} // namespace trellisbay::ui
