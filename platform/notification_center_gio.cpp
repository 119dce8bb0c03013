#include "platform/notification_center_gio.h"

#include <cstring>
#include <memory>
#include <string>

namespace trellisbay::platform {

namespace {

using Backend = GioNotificationCenter::Backend;

constexpr int kQueryTimeoutMs = 5000;
constexpr const char* kGnomeAppPolicySchema = "org.gnome.desktop.notifications.application";

bool nameHasOwner(GDBusConnection* bus, const char* name)
{
    // GLib asks the same question synchronously when it picks its backend.
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
        "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, kQueryTimeoutMs, nullptr, nullptr);
    if (!reply)
        return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}

// GLib 2.74's choice: GNOTIFICATION_BACKEND names a backend to try first; then the portal inside a
// sandbox or with GTK_USE_PORTAL=1, then GNOME Shell's org.gtk.Notifications when it has an owner,
// then org.freedesktop.Notifications, which is always taken.
Backend detectBackend(GDBusConnection* bus)
{
    const bool portal = g_file_test("/.flatpak-info", G_FILE_TEST_EXISTS)
        || g_strcmp0(g_getenv("GTK_USE_PORTAL"), "1") == 0;
    const char* chosen = g_getenv("GNOTIFICATION_BACKEND");
    if (g_strcmp0(chosen, "freedesktop") == 0)
        return Backend::freedesktop;
    if (g_strcmp0(chosen, "portal") == 0 && portal)
        return Backend::portal;
    if (g_strcmp0(chosen, "gtk") == 0 && nameHasOwner(bus, "org.gtk.Notifications"))
        return Backend::gtk;
    if (portal)
        return Backend::portal;
    if (nameHasOwner(bus, "org.gtk.Notifications"))
        return Backend::gtk;
    return Backend::freedesktop;
}

// GLib keeps its choice for the life of the process, and so do we.
Backend processBackend(GDBusConnection* bus)
{
    static std::optional<Backend> chosen;
    if (!chosen)
        chosen = detectBackend(bus);
    return *chosen;
}

bool desktopEntryInstalled(const char* applicationId)
{
    const std::string file = std::string(applicationId) + ".desktop";
    auto installedIn = [&](const char* dataDir) {
        gchar* path = g_build_filename(dataDir, "applications", file.c_str(), nullptr);
        const bool found = g_file_test(path, G_FILE_TEST_IS_REGULAR);
        g_free(path);
        return found;
    };
    if (installedIn(g_get_user_data_dir()))
        return true;
    for (const gchar* const* dir = g_get_system_data_dirs(); *dir; ++dir) {
        if (installedIn(*dir))
            return true;
    }
    return false;
}

// GNOME Settings lets the user turn off the notifications of one application; GNOME Shell then shows
// none of them. The key lives under the application id made lower case, with every other character
// than a-z, 0-9 and "-" replaced by a single "-".
bool gnomeAllows(const char* applicationId)
{
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema
        = source ? g_settings_schema_source_lookup(source, kGnomeAppPolicySchema, TRUE) : nullptr;
    if (!schema)
        return true;
    std::string path = "/org/gnome/desktop/notifications/application/";
    for (const char* c = applicationId; *c; ++c) {
        const char lower = g_ascii_tolower(*c);
        const bool kept = (lower >= 'a' && lower <= 'z') || g_ascii_isdigit(lower) || lower == '-';
        const char next = kept ? lower : '-';
        if (next == '-' && path.back() == '-')
            continue;
        path += next;
    }
    path += '/';
    GSettings* settings = g_settings_new_full(schema, nullptr, path.c_str());
    const bool enabled = g_settings_get_boolean(settings, "enable");
    g_object_unref(settings);
    g_settings_schema_unref(schema);
    return enabled;
}

std::string escaped(const std::string& text)
{
    gchar* escapedText = g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size()));
    std::string result(escapedText);
    g_free(escapedText);
    return result;
}

} // namespace

struct GioNotificationCenter::Query {
    GioNotificationCenter* center;
    GCancellable* cancellable;
    Backend backend;
    AuthorizationHandler done;

    ~Query() { g_object_unref(cancellable); }
};

GioNotificationCenter::GioNotificationCenter(GApplication* application)
    : application_(application)
    , action_(g_simple_action_new(actionName, G_VARIANT_TYPE("a{ss}")))
    , cancellable_(g_cancellable_new())
{
    g_signal_connect(action_, "activate", G_CALLBACK(&GioNotificationCenter::onAction), this);
    if (application_) {
        g_object_add_weak_pointer(G_OBJECT(application_), reinterpret_cast<gpointer*>(&application_));
        g_action_map_add_action(G_ACTION_MAP(application_), G_ACTION(action_));
    }
}

GioNotificationCenter::~GioNotificationCenter()
{
    // Answers still on their way find the cancellable set and go nowhere.
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
    if (application_) {
        if (g_action_map_lookup_action(G_ACTION_MAP(application_), actionName) == G_ACTION(action_))
            g_action_map_remove_action(G_ACTION_MAP(application_), actionName);
        g_object_remove_weak_pointer(G_OBJECT(application_), reinterpret_cast<gpointer*>(&application_));
    }
    g_signal_handlers_disconnect_by_data(action_, this);
    g_object_unref(action_);
}

bool GioNotificationCenter::isAvailable() const
{
    if (!application_)
        return false;
    const char* id = g_application_get_application_id(application_);
    if (!id || !g_application_get_is_registered(application_) || g_application_get_is_remote(application_)
        || !g_application_get_dbus_connection(application_))
        return false;
    if (!installed_)
        installed_ = desktopEntryInstalled(id);
    return *installed_;
}

std::optional<GioNotificationCenter::Backend> GioNotificationCenter::backend() const
{
    if (!isAvailable())
        return std::nullopt;
    return processBackend(g_application_get_dbus_connection(application_));
}

void GioNotificationCenter::queryAuthorization(AuthorizationHandler done)
{
    const auto path = backend();
    if (!path) {
        if (done)
            done(Authorization::notDetermined);
        return;
    }
    GDBusConnection* bus = g_application_get_dbus_connection(application_);
    auto* query = new Query { this, G_CANCELLABLE(g_object_ref(cancellable_)), *path, std::move(done) };
    switch (*path) {
    case Backend::freedesktop:
        // Starts a server that the bus can activate, as the first notification would.
        g_dbus_connection_call(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
            "org.freedesktop.Notifications", "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
            G_DBUS_CALL_FLAGS_NONE, kQueryTimeoutMs, cancellable_, &GioNotificationCenter::onQueryDone,
            query);
        break;
    case Backend::gtk:
        g_dbus_connection_call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "NameHasOwner", g_variant_new("(s)", "org.gtk.Notifications"), G_VARIANT_TYPE("(b)"),
            G_DBUS_CALL_FLAGS_NONE, kQueryTimeoutMs, cancellable_, &GioNotificationCenter::onQueryDone,
            query);
        break;
    case Backend::portal:
        g_dbus_connection_call(bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
            "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", "org.freedesktop.portal.Notification", "version"), G_VARIANT_TYPE("(v)"),
            G_DBUS_CALL_FLAGS_NONE, kQueryTimeoutMs, cancellable_, &GioNotificationCenter::onQueryDone,
            query);
        break;
    }
}

void GioNotificationCenter::onQueryDone(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Query> query(static_cast<Query*>(data));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    // A failed question leaves the answer open: no server, or one that did not answer in time.
    g_clear_error(&error);
    if (g_cancellable_is_cancelled(query->cancellable)) {
        if (reply)
            g_variant_unref(reply);
        return;
    }
    GioNotificationCenter* self = query->center;
    Authorization answer = Authorization::notDetermined;
    switch (query->backend) {
    case Backend::freedesktop:
        self->bodyMarkup_.reset();
        if (reply) {
            const gchar** capabilities = nullptr;
            g_variant_get(reply, "(^a&s)", &capabilities);
            bool markup = false;
            for (const gchar** capability = capabilities; capability && *capability; ++capability)
                markup = markup || std::strcmp(*capability, "body-markup") == 0;
            g_free(capabilities);
            self->bodyMarkup_ = markup;
            answer = Authorization::authorized;
        }
        break;
    case Backend::gtk:
        if (reply) {
            gboolean owned = FALSE;
            g_variant_get(reply, "(b)", &owned);
            if (owned && self->application_) {
                const char* id = g_application_get_application_id(self->application_);
                answer = gnomeAllows(id) ? Authorization::authorized : Authorization::denied;
            }
        }
        break;
    case Backend::portal:
        if (reply)
            answer = Authorization::authorized;
        break;
    }
    if (reply)
        g_variant_unref(reply);
    if (query->done)
        query->done(answer);
}

bool GioNotificationCenter::escapesMarkup() const
{
    // GNOME Shell shows the body of org.gtk.Notifications as plain text. A freedesktop server renders
    // markup when it says "body-markup"; the portal hands the body on to a server we cannot ask. Where we
    // cannot tell, escaping is the safe side: page text must never become markup.
    switch (processBackend(g_application_get_dbus_connection(application_))) {
    case Backend::gtk:
        return false;
    case Backend::freedesktop:
        return bodyMarkup_.value_or(true);
    case Backend::portal:
        return true;
    }
    return true;
}

void GioNotificationCenter::add(const Notification& notification)
{
    if (!isAvailable())
        return;
    GNotification* gnotification = g_notification_new(notification.title.c_str());

    // GNotification has a title and a body only: the subtitle becomes the body's first line.
    const bool markup = escapesMarkup();
    std::string body;
    if (!notification.subtitle.empty())
        body = (markup ? escaped(notification.subtitle) : notification.subtitle) + "\n";
    body += markup ? escaped(notification.body) : notification.body;
    g_notification_set_body(gnotification, body.c_str());

    // The target is the notification's user info: "service", and "page" only when there is one. D-Bus has
    // no maybe type, and the action is exported on the bus with the application.
    GVariantBuilder info;
    g_variant_builder_init(&info, G_VARIANT_TYPE("a{ss}"));
    g_variant_builder_add(&info, "{ss}", "service", notification.target.service.c_str());
    if (notification.target.page)
        g_variant_builder_add(&info, "{ss}", "page", notification.target.page->c_str());
    const std::string action = std::string("app.") + actionName;
    g_notification_set_default_action_and_target_value(
        gnotification, action.c_str(), g_variant_builder_end(&info));
    g_application_send_notification(application_, notification.id.c_str(), gnotification);
    g_object_unref(gnotification);
}

void GioNotificationCenter::withdraw(const std::string& id)
{
    if (!isAvailable())
        return;
    g_application_withdraw_notification(application_, id.c_str());
}

void GioNotificationCenter::setClickHandler(ClickHandler handler)
{
    clickHandler_ = std::move(handler);
}

void GioNotificationCenter::activateApplication()
{
    if (application_)
        g_application_activate(application_);
}

void GioNotificationCenter::onAction(GSimpleAction*, GVariant* parameter, gpointer data)
{
    auto* self = static_cast<GioNotificationCenter*>(data);
    // Any program on the session bus may activate our actions: the target is checked by the receiver.
    if (!parameter || !g_variant_is_of_type(parameter, G_VARIANT_TYPE("a{ss}")) || !self->clickHandler_)
        return;
    const gchar* service = nullptr;
    const gchar* page = nullptr;
    if (!g_variant_lookup(parameter, "service", "&s", &service))
        return;
    Target target { service, std::nullopt };
    if (g_variant_lookup(parameter, "page", "&s", &page))
        target.page = page;
    // The handler may replace itself; call a copy.
    auto handler = self->clickHandler_;
    handler(target);
}

} // namespace trellisbay::platform
