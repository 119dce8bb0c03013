#include "platform/launcher_badge_unity.h"

namespace trellisbay::platform {

UnityLauncherBadge::UnityLauncherBadge(GDBusConnection* connection, std::string desktopFileId)
    : connection_(connection ? G_DBUS_CONNECTION(g_object_ref(connection)) : nullptr)
    , appUri_("application://" + desktopFileId)
{
}

UnityLauncherBadge::~UnityLauncherBadge()
{
    if (connection_)
        g_object_unref(connection_);
}

void UnityLauncherBadge::setCount(std::optional<std::int64_t> count)
{
    // Docks keep the last state they saw, so an unchanged badge is not sent again.
    if (sent_ && last_ == count)
        return;
    if (!connection_)
        return;
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(count.value_or(0)));
    g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(count.has_value()));
    GError* error = nullptr;
    gboolean ok
        = g_dbus_connection_emit_signal(connection_, nullptr, objectPath, "com.canonical.Unity.LauncherEntry",
            "Update", g_variant_new("(sa{sv})", appUri_.c_str(), &properties), &error);
    if (!ok) {
        // Nobody can act on a failed badge update; the next change tries again.
        g_clear_error(&error);
        return;
    }
    sent_ = true;
    last_ = count;
}

} // namespace trellisbay::platform
