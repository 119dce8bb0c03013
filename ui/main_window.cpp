#include "ui/main_window.h"

#include <gio/gio.h>

#include "app/app_lock.h"
#include "app/trellisbay_app.h"
#include "model/i18n.h"
#include "ui/app_theme_modifier.h"

extern "C" GResource* trellisbay_get_resource(void);

namespace trellisbay::ui {

void ensureResources()
{
    // Referring to the bundle keeps its object file, whose constructor registers it, in the program.
    static GResource* const resource = trellisbay_get_resource();
    (void)resource;
}

std::unique_ptr<MainWindow> MainWindow::create(app::AppModel& model, app::TrellisbayCommands& commands)
{
    ensureResources();
    auto builder = Gtk::Builder::create_from_resource("/de/pellworth/trellisbay/ui/main_window.ui");
    return std::unique_ptr<MainWindow>(
        Gtk::Builder::get_widget_derived<MainWindow>(builder, "main_window", model, commands));
}

MainWindow::MainWindow(BaseObjectType* window, const Glib::RefPtr<Gtk::Builder>& builder,
    app::AppModel& model, app::TrellisbayCommands& commands)
    : Gtk::ApplicationWindow(window)
    , rootView_(model)
{
    AppThemeModifier::install();
    auto* content = builder->get_widget<Gtk::Box>("content");
    rootView_.set_vexpand(true);
    content->append(rootView_);

    // The template holds the static menu; the sections that show the model's data are the commands'.
    const std::pair<const char*, Glib::RefPtr<Gio::MenuModel>> slots[] = {
        { "service_items", commands.serviceItems() },
        { "realm_items", commands.realmItems() },
        { "realm_commands", commands.realmCommands() },
        { "theme_items", commands.themeItems() },
    };
    for (const auto& [id, section] : slots)
        builder->get_object<Gio::Menu>(id)->append_section(section);
    // Shortcuts reach the commands even while a web view has the focus.
    commands.attachWindow(*this);

    // Behind the lock the menu is out of reach, and one open at the moment of locking closes. Hidden, not
    // made insensitive: GTK would still report the button inside it as sensitive to assistive technology.
    auto* menuButton = builder->get_widget<Gtk::MenuButton>("primary_menu_button");
    auto followLock = [menuButton, &lock = model.lock()] {
        if (lock.isLocked())
            menuButton->popdown();
        menuButton->set_visible(!lock.isLocked());
    };
    model.lock().signalLockedChanged().connect(sigc::track_obj(followLock, *this));
    followLock();
}

} // namespace trellisbay::ui
