/*
 * Hands an address to GIO without waiting for the outcome and logs a message if the launch fails.
 */
#include "platform/uri_launcher.h"

#include <gio/gio.h>

namespace trellisbay::platform {

void GioUriLauncher::open(const std::string& uri)
{
    g_app_info_launch_default_for_uri_async(
        uri.c_str(), nullptr, nullptr,
        [](GObject*, GAsyncResult* result, gpointer) {
            GError* error = nullptr;
            // The error is set when finish returns false, so its message can be read.
            if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
                g_message("Trellisbay: could not open an address: %s", error->message);
                g_clear_error(&error);
            }
        },
        nullptr);
}

GioUriLauncher& GioUriLauncher::shared()
{
    static GioUriLauncher launcher;
    return launcher;
}

} // namespace trellisbay::platform
