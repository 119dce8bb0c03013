// Program entry: sets up the language, then runs the application with the windows of the ui layer.
#include <cstdio>
#include <cstdlib>

#include "app/trellisbay_app.h"
#include "model/app_settings.h"
#include "platform/render_device.h"
#include "ui/forms/settings_window.h"
#include "ui/main_window.h"

namespace {

// With TRELLISBAY_FIRST_FRAME_PROBE set, the program prints the monotonic time (µs) at which the main
// window's first frame was painted, and quits: bench/startup measures start-up with it.
void probeFirstFrame(Gtk::Window& window)
{
    window.signal_realize().connect([&window] {
        GdkFrameClock* clock = gdk_surface_get_frame_clock(window.get_surface()->gobj());
        auto painted = +[](GdkFrameClock*, gpointer) {
            static bool printed = false;
            if (printed)
                return;
            printed = true;
            std::printf("first-frame %lld\n", static_cast<long long>(g_get_monotonic_time()));
            std::fflush(stdout);
            g_application_quit(g_application_get_default());
        };
        g_signal_connect(clock, "after-paint", G_CALLBACK(painted), nullptr);
    });
}

class UiWindowFactory : public trellisbay::app::WindowFactory {
public:
    std::unique_ptr<Gtk::Window> makeMainWindow(
        trellisbay::app::AppModel& model, trellisbay::app::TrellisbayCommands& commands) override
    {
        auto window = trellisbay::ui::MainWindow::create(model, commands);
        if (std::getenv("TRELLISBAY_FIRST_FRAME_PROBE"))
            probeFirstFrame(*window);
        return window;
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
