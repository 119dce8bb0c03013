#include "app/trellisbay_app.h"

#include <adwaita.h>
#include <glib-unix.h>
#include <langinfo.h>
#include <libintl.h>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <unicode/locid.h>

#include "app/window_start_up.h"
#include "model/i18n.h"

namespace trellisbay::app {

namespace {

constexpr const char* kStylePath = "/de/pellworth/trellisbay/style.css";

model::AppLanguage gStartupLanguage = model::AppLanguage::system;

bool localeIsUtf8()
{
    const char* codeset = nl_langinfo(CODESET);
    return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

std::unique_ptr<AppModel> makeModel(bool testMode, Notifier& notifier, UpdateChecker& updates)
{
    auto parts = AppModel::desktopParts();
    parts.notifier = &notifier;
    parts.updates = &updates;
    if (testMode) {
        auto config = model::AppConfig::makeDefault();
        config.acceptedDisclaimer = true;
        return std::make_unique<AppModel>(std::nullopt, std::move(config), std::move(parts));
    }
    return std::make_unique<AppModel>(
        model::ConfigStore(model::ConfigStore::defaultDirectory()), std::nullopt, std::move(parts));
}

} // namespace

TrellisbayApp::TrellisbayApp(std::unique_ptr<WindowFactory> factory, Options options)
    : Gtk::Application(options.applicationId,
        // A restart for a new language starts an instance that takes over this one's name.
        options.unique ? Gio::Application::Flags::ALLOW_REPLACEMENT : Gio::Application::Flags::NON_UNIQUE)
    , factory_(std::move(factory))
    , testMode_(options.testMode.value_or(isRunningTests()))
{
    // Once per process: GLib warns on a second call (tests make several applications).
    static const bool named = [] {
        Glib::set_application_name(tr("Trellisbay"));
        return true;
    }();
    (void)named;
}

TrellisbayApp::~TrellisbayApp()
{
    stopWatchingTermination();
    stopWatchingToplevels();
}

Glib::RefPtr<TrellisbayApp> TrellisbayApp::create(std::unique_ptr<WindowFactory> factory, Options options)
{
    return Glib::make_refptr_for_instance<TrellisbayApp>(
        new TrellisbayApp(std::move(factory), std::move(options)));
}

Glib::RefPtr<TrellisbayApp> TrellisbayApp::create(std::unique_ptr<WindowFactory> factory)
{
    return create(std::move(factory), Options {});
}

bool TrellisbayApp::isRunningTests()
{
    return std::getenv("TRELLISBAY_TEST_MODE") != nullptr;
}

model::AppLanguage TrellisbayApp::prepareLocale()
{
    // GTK would call setlocale itself when it starts and undo the fallback below.
    gtk_disable_setlocale();
    std::setlocale(LC_ALL, "");

    gStartupLanguage = model::AppSettings::language();
    if (gStartupLanguage != model::AppLanguage::system) {
        const std::string language(model::rawText(gStartupLanguage));
        g_setenv("LANGUAGE", language.c_str(), TRUE);
        // gettext ignores LANGUAGE in the C locale, and GTK wants UTF-8 anyway.
        if (!localeIsUtf8())
            std::setlocale(LC_ALL, "C.UTF-8");
        // Dates and sort orders that ICU makes follow the interface's language too, not the
        // system's, so a German interface never reads "Thu, 31 Dec".
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(language.c_str()), status);
    }

    const char* localeDir = std::getenv("TRELLISBAY_LOCALEDIR");
    if (!localeDir || !*localeDir)
        localeDir = TRELLISBAY_LOCALEDIR;
    bindtextdomain(TRELLISBAY_GETTEXT_PACKAGE, localeDir);
    bind_textdomain_codeset(TRELLISBAY_GETTEXT_PACKAGE, "UTF-8");
    textdomain(TRELLISBAY_GETTEXT_PACKAGE);
    return gStartupLanguage;
}

model::AppLanguage TrellisbayApp::startupLanguage()
{
    return gStartupLanguage;
}

void TrellisbayApp::on_startup()
{
    // Only the primary instance gets here; a second start hands its activation over and exits without
    // touching the configuration.
    Gtk::Application::on_startup();
    adw_init();

    // Defaults need no registration: they are the schema's defaults.
    // The notifier exists before the model, which routes notifications through it. A test-mode run
    // posts nothing to the user's desktop.
    notifier_ = Notifier::makeStandard(G_APPLICATION(gobj()));
    if (!testMode_)
        notifier_->activate();
    updates_ = UpdateChecker::makeStandard();

    model_ = makeModel(testMode_, *notifier_, *updates_);

    loadStyle();
    TrellisbayCommands::ApplicationHooks hooks;
    hooks.showPreferences = [this] { showSettingsWindow(); };
    hooks.quit = [this] { quit(); };
    commands_ = std::make_unique<TrellisbayCommands>(*model_, *updates_, std::move(hooks));
    commands_->install(*this);
    watchTermination();
    watchToplevels();
}

void TrellisbayApp::on_activate()
{
    showMainWindow();
}

void TrellisbayApp::on_shutdown()
{
    stopWatchingTermination();
    stopWatchingToplevels();
    settingsWindow_.reset();
    mainWindow_.reset();
    // The last change is on disk before the process ends.
    if (model_)
        model_->flush();
    Gtk::Application::on_shutdown();
}

void TrellisbayApp::watchTermination()
{
    // As the quit command: the pending save is written before the main loop ends.
    auto terminate = +[](gpointer data) -> gboolean {
        auto* app = static_cast<TrellisbayApp*>(data);
        if (app->model_)
            app->model_->flush();
        app->quit();
        return G_SOURCE_CONTINUE;
    };
    for (int signal : { SIGTERM, SIGINT })
        signalSources_.push_back(g_unix_signal_add(signal, terminate, this));
}

void TrellisbayApp::stopWatchingTermination()
{
    for (unsigned source : signalSources_)
        g_source_remove(source);
    signalSources_.clear();
}

void TrellisbayApp::loadStyle()
{
    // The bundle is linked with the ui layer; a process without it simply has no extra style.
    if (!g_resources_get_info(kStylePath, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr, nullptr, nullptr))
        return;
    auto display = Gdk::Display::get_default();
    if (!display)
        return;
    auto provider = Gtk::CssProvider::create();
    provider->load_from_resource(kStylePath);
    Gtk::StyleContext::add_provider_for_display(display, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void TrellisbayApp::showMainWindow()
{
    if (!mainWindow_) {
        mainWindow_ = factory_->makeMainWindow(*model_, *commands_);
        watchWindow(*mainWindow_);
        startWhenFirstMapped(*mainWindow_, *model_);
    }
    // A hidden window has left the application; it joins again each time it is shown.
    add_window(*mainWindow_);
    mainWindow_->present();
    endHold();
}

void TrellisbayApp::showSettingsWindow()
{
    if (!settingsWindow_) {
        settingsWindow_ = factory_->makeSettingsWindow(*model_);
        watchWindow(*settingsWindow_);
    }
    add_window(*settingsWindow_);
    if (mainWindow_ && mainWindow_->get_visible())
        settingsWindow_->set_transient_for(*mainWindow_);
    settingsWindow_->present();
    endHold();
}

void TrellisbayApp::endHold()
{
    // A shown window keeps the application itself.
    if (holding_) {
        holding_ = false;
        release();
    }
}

void TrellisbayApp::watchWindow(Gtk::Window& window)
{
    // Closing hides, so that a later activation shows the same window again. gtkmm takes a hidden window
    // out of the application, which would end the run with the last one; the hold taken here, in the
    // same turn, keeps it going until quitIfNoWindowShown has decided.
    window.set_hide_on_close(true);
    window.signal_hide().connect([this] {
        if (!holding_) {
            hold();
            holding_ = true;
        }
        // Let a window that is shown in the same turn (the settings after the main window) count.
        Glib::signal_idle().connect_once(sigc::mem_fun(*this, &TrellisbayApp::quitIfNoWindowShown));
    });
}

namespace {

const char* const kWatchedKey = "trellisbay-active-watch";

} // namespace

void TrellisbayApp::watchToplevels()
{
    // Sheets and dialogs are windows of their own that the application does not list: every window of
    // the process is watched, those made later too.
    watchingToplevels_ = true;
    GListModel* toplevels = gtk_window_get_toplevels();
    g_signal_connect_swapped(
        toplevels, "items-changed", G_CALLBACK(+[](TrellisbayApp* app) { app->watchNewToplevels(); }), this);
    watchNewToplevels();
}

void TrellisbayApp::watchNewToplevels()
{
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0, n = g_list_model_get_n_items(toplevels); i < n; ++i) {
        GObject* window = G_OBJECT(g_list_model_get_item(toplevels, i));
        if (!g_object_get_data(window, kWatchedKey)) {
            g_object_set_data(window, kWatchedKey, this);
            // Focus moving from one of our windows to another passes through "none active" for a
            // moment, so whether the application is in front is decided on the next turn.
            g_signal_connect_swapped(window, "notify::is-active", G_CALLBACK(+[](TrellisbayApp* app) {
                Glib::signal_idle().connect_once(sigc::mem_fun(*app, &TrellisbayApp::noteActiveWindows));
            }),
                this);
        }
        g_object_unref(window);
    }
}

void TrellisbayApp::stopWatchingToplevels()
{
    if (!watchingToplevels_)
        return;
    watchingToplevels_ = false;
    GListModel* toplevels = gtk_window_get_toplevels();
    g_signal_handlers_disconnect_by_data(toplevels, this);
    for (guint i = 0, n = g_list_model_get_n_items(toplevels); i < n; ++i) {
        GObject* window = G_OBJECT(g_list_model_get_item(toplevels, i));
        if (g_object_get_data(window, kWatchedKey) == this) {
            g_signal_handlers_disconnect_by_data(window, this);
            g_object_set_data(window, kWatchedKey, nullptr);
        }
        g_object_unref(window);
    }
}

void TrellisbayApp::noteActiveWindows()
{
    // In front while any window of ours is: the main window, the settings, a sheet or a dialog.
    bool active = false;
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0, n = g_list_model_get_n_items(toplevels); i < n && !active; ++i) {
        auto* window = GTK_WINDOW(g_list_model_get_item(toplevels, i));
        active = gtk_widget_get_visible(GTK_WIDGET(window)) && gtk_window_is_active(window);
        g_object_unref(window);
    }
    if (active == applicationActive_)
        return;
    applicationActive_ = active;
    if (!model_)
        return;
    model_->setApplicationActive(active);
    if (active)
        model_->lock().applicationDidBecomeActive();
    else
        model_->lock().applicationDidResignActive();
}

void TrellisbayApp::quitIfNoWindowShown()
{
    bool anyShown = false;
    for (Gtk::Window* window : get_windows())
        anyShown = anyShown || window->get_visible();
    if (anyShown || !model::AppSettings::keepRunning()) {
        endHold();
        if (!anyShown)
            quit();
    }
    // Otherwise the application holds itself and runs on without windows.
}

} // namespace trellisbay::app
