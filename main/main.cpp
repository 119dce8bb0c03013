// Program entry: sets up the language, then runs the application with the windows of the ui layer.
#include <cstdio>

#include "app/trellisbay_app.h"
#include "model/app_settings.h"
#include "platform/render_device.h"
#include "ui/forms/settings_window.h"
#include "ui/main_window.h"

namespace {

class UiWindowFactory : public trellisbay::app::WindowFactory {
public:
    std::unique_ptr<Gtk::Window> makeMainWindow(
        trellisbay::app::AppModel& model, trellisbay::app::TrellisbayCommands& commands) override
    {
        return trellisbay::ui::MainWindow::create(model, commands);
    }

    std::unique_ptr<Gtk::Window> makeSettingsWindow(trellisbay::app::AppModel& model) override
    {
        return trellisbay::ui::SettingsWindow::create(model);
    }
};

} // namespace

int main(int argc, char* argv[])
{
    using trellisbay::app::TrellisbayApp;

    if (!trellisbay::model::AppSettings::schemaInstalled()) {
        std::fprintf(stderr,
            "Trellisbay: the settings schema de.pellworth.trellisbay is not installed. Install Trellisbay, "
            "or run it from the build with GSETTINGS_SCHEMA_DIR=<build>/resources/schemas.\n");
        return 1;
    }

    trellisbay::platform::preferCpuRendererWithoutGpu();

    // Before anything looks up a text, GTK's own ones included.
    TrellisbayApp::prepareLocale();

    // A test run must neither drive nor be driven by the user's own running instance.
    TrellisbayApp::Options options;
    options.unique = !TrellisbayApp::isRunningTests();
    auto app = TrellisbayApp::create(std::make_unique<UiWindowFactory>(), std::move(options));
    return app->run(argc, argv);
}
