// The yardstick for start-up: a bare gtkmm window of the main window's size, which prints the monotonic
// time (µs) of its first painted frame and quits, as the program does with TRELLISBAY_FIRST_FRAME_PROBE.
// Built a second time with TRELLISBAY_BARE_WITH_WEBKIT: the same window linked against WebKitGTK as the
// program is, which shows what loading and relocating WebKit alone costs before main.
#include <gtkmm.h>

#ifdef TRELLISBAY_BARE_WITH_WEBKIT
#include <webkit/webkit.h>
#endif

#include <cstdio>
#include <memory>

int main(int argc, char* argv[])
{
#ifdef TRELLISBAY_BARE_WITH_WEBKIT
    // One call keeps the library a dependency of the program; WebKit itself is never started.
    if (webkit_get_major_version() == 0)
        return 1;
#endif
    auto app
        = Gtk::Application::create("de.pellworth.trellisbay.BareWindow", Gio::Application::Flags::NON_UNIQUE);
    std::unique_ptr<Gtk::Window> window;
    app->signal_activate().connect([&] {
        window = std::make_unique<Gtk::Window>();
        window->set_title("Bare window");
        window->set_default_size(1320, 840);
        window->signal_realize().connect([&] {
            GdkFrameClock* clock = gdk_surface_get_frame_clock(window->get_surface()->gobj());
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
        app->add_window(*window);
        window->present();
    });
    return app->run(argc, argv);
}
