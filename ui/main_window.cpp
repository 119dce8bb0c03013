#include "ui/main_window.h"

#include <gio/gio.h>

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

std::unique_ptr<MainWindow> MainWindow::create(app::AppModel& model)
{
    ensureResources();
    auto builder = Gtk::Builder::create_from_resource("/de/pellworth/trellisbay/ui/main_window.ui");
    return std::unique_ptr<MainWindow>(
        Gtk::Builder::get_widget_derived<MainWindow>(builder, "main_window", model));
}

MainWindow::MainWindow(
    BaseObjectType* window, const Glib::RefPtr<Gtk::Builder>& builder, app::AppModel& model)
    : Gtk::ApplicationWindow(window)
    , rootView_(model)
{
    AppThemeModifier::install();
    auto* content = builder->get_widget<Gtk::Box>("content");
    rootView_.set_vexpand(true);
    content->append(rootView_);
    menuButton_ = builder->get_widget<Gtk::MenuButton>("primary_menu_button");
    property_application().signal_changed().connect(sigc::mem_fun(*this, &MainWindow::useApplicationMenu));
}

void MainWindow::useApplicationMenu()
{
    auto* application = dynamic_cast<app::TrellisbayApp*>(get_application().get());
    if (menuInstalled_ || !application || !application->commands() || !menuButton_)
        return;
    menuInstalled_ = true;
    auto* commands = application->commands();
    // Shortcuts reach the commands even while a web view has the focus.
    commands->attachShortcuts(*this);
    auto menu = Gio::Menu::create();
    menu->append_section(commands->menu());
    auto quit = Gio::Menu::create();
    quit->append(tr("_Quit"), "app.quit");
    menu->append_section(quit);
    menuButton_->set_menu_model(menu);
}

} // namespace trellisbay::ui
