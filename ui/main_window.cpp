#include "ui/main_window.h"

#include <adwaita.h>
#include <gio/gio.h>

#include "app/trellisbay_app.h"
#include "model/i18n.h"
#include "ui/app_theme_modifier.h"
#include "ui/forms/add_service_sheet.h"
#include "ui/forms/lock_setup_view.h"
#include "ui/forms/service_settings_sheet.h"

extern "C" GResource* trellisbay_get_resource(void);

namespace trellisbay::ui {

void ensureResources()
{
    // Referring to the bundle keeps its object file, whose constructor registers it, in the program.
    static GResource* const resource = trellisbay_get_resource();
    (void)resource;
}

SheetBuilders MainWindow::sheetBuilders(app::AppModel& model)
{
    auto builders = SheetBuilders::forms(model);
    // The service sheets say when they are done themselves, a turn after they hid; by then the model
    // may ask for another sheet, which stays.
    auto dismissal = [&model](const app::AppSheet& request) {
        return [&model, request] {
            if (model.sheet() == request)
                model.setSheet(std::nullopt);
        };
    };
    builders.addService = [this, &model, dismissal](const app::AppSheet& request) {
        return makeAddServiceSheet(*this, model, dismissal(request));
    };
    builders.editService = [this, &model, dismissal](const app::AppSheet& request) {
        if (!request.service)
            return std::unique_ptr<Gtk::Window>();
        return makeServiceSettingsSheet(*this, model, *request.service, dismissal(request));
    };
    builders.lockSetup = [this, &model](std::function<void()> done) {
        return makeLockSetupView(*this, model, std::move(done));
    };
    return builders;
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
{
    AppThemeModifier::install();
    // Shortcuts reach the commands even while a web view has the focus. Attached before the views
    // exist, so that the window's new action group is not announced to every button of the tree.
    commands.attachWindow(*this);
    rootView_ = RootView::create(model, commands);
    // The template holds the static menu; the sections that show the model's data are the commands'.
    // Filled before a menu button shows the menu, and the group added before the views join the
    // window: each step done once instead of followed through a whole tree.
    const std::pair<const char*, Glib::RefPtr<Gio::MenuModel>> slots[] = {
        { "service_items", commands.serviceItems() },
        { "realm_items", commands.realmItems() },
        { "realm_commands", commands.realmCommands() },
        { "theme_items", commands.themeItems() },
    };
    for (const auto& [id, section] : slots)
        builder->get_object<Gio::Menu>(id)->append_section(section);
    rootView_->setPrimaryMenu(builder->get_object<Gio::MenuModel>("primary_menu"));
    insert_action_group("view", rootView_->actions());
    adw_application_window_set_content(ADW_APPLICATION_WINDOW(gobj()), GTK_WIDGET(rootView_->gobj()));
    sheets_ = std::make_unique<SheetPresenter>(model, *this, sheetBuilders(model));
}

} // namespace trellisbay::ui
