// What the tests of the web layer and of the layers that reach it through the engine module share: GTK
// set up once, a site instance, page helpers. Free of the web layer's WebKit classes, so that a test
// that loads the module links none of them.
#pragma once

#include <adwaita.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <gtkmm/init.h>
#include <webkit/webkit.h>

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "model/app_config.h"
#include "platform/gobject_ref.h"
#include "support/main_loop.h"
#include "support/test_env.h"
#include "web/web_session.h"

namespace trellisbay::web::testing {

using platform::GRef;

using trellisbay::testing::spinUntil;

inline void initDesktop()
{
    static const bool ready = [] {
        // Mesa loads its software driver once to probe it and unloads it again, which leaves that driver's
        // one-time allocations without a module name for LeakSanitizer. Kept loaded, lsan.supp can name it.
        for (const char* driver :
            { "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib64/dri/swrast_dri.so" }) {
            if (dlopen(driver, RTLD_NOW | RTLD_NODELETE))
                break;
        }
        // GTK's probe unloads the EGL and GLX vendor libraries again too; once the web engine module has
        // taken their place in the address space, what they allocated would have no module either.
        for (const char* vendor : { "libEGL_mesa.so.0", "libGLX_mesa.so.0" })
            dlopen(vendor, RTLD_NOW | RTLD_NODELETE);
        gtk_init();
        adw_init();
        Gtk::init_gtkmm_internals();
        return true;
    }();
    (void)ready;
}

inline model::ServiceInstance siteInstance(const std::string& address)
{
    model::ServiceInstance instance;
    instance.typeID = "custom";
    instance.name = address;
    instance.customURL = address;
    instance.blocksTrackers = false;
    return instance;
}

inline std::string jscText(JSCValue* value)
{
    if (!value)
        return "<no value>";
    if (jsc_value_is_undefined(value))
        return "undefined";
    gchar* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : jsc_value_to_json(value, 0);
    std::string result = text ? text : "null";
    g_free(text);
    return result;
}

// Runs `body` as an async function in the page's own world and answers its result as text (strings as they
// are, everything else as JSON), or "<error: …>".
inline std::string runInPage(WebKitWebView* view, const std::string& body)
{
    struct Outcome {
        bool done = false;
        std::string text;
    } outcome;
    webkit_web_view_call_async_javascript_function(
        view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* out = static_cast<Outcome*>(data);
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(source), result, &error);
            if (error) {
                out->text = std::string("<error: ") + error->message + ">";
                g_error_free(error);
            } else {
                out->text = jscText(value);
                g_object_unref(value);
            }
            out->done = true;
        },
        &outcome);
    if (!spinUntil([&] { return outcome.done; }))
        return "<timeout>";
    return outcome.text;
}

// The web view of a session, however the test reached it.
inline WebKitWebView* webViewOf(const WebSession& session)
{
    return WEBKIT_WEB_VIEW(session.view());
}

// Waits until the view has finished loading an address that contains `part`.
inline bool waitForPage(WebSession& session, const std::string& part)
{
    return spinUntil([&] {
        const char* uri = webkit_web_view_get_uri(webViewOf(session));
        return uri && std::string(uri).find(part) != std::string::npos
            && !webkit_web_view_is_loading(webViewOf(session));
    });
}

// The WebKit web processes below this process (WebKit starts them through its sandbox launcher), found in
// /proc by their name.
inline std::set<pid_t> webProcesses()
{
    std::map<pid_t, pid_t> parents;
    std::map<pid_t, std::string> names;
    if (DIR* proc = opendir("/proc")) {
        while (dirent* entry = readdir(proc)) {
            const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
            if (pid <= 0)
                continue;
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string line;
            std::getline(stat, line);
            const auto close = line.rfind(')');
            const auto open = line.find('(');
            if (close == std::string::npos || open == std::string::npos || close + 4 > line.size())
                continue;
            names[pid] = line.substr(open + 1, close - open - 1);
            parents[pid] = static_cast<pid_t>(std::atoi(line.c_str() + close + 4));
        }
        closedir(proc);
    }
    std::set<pid_t> found;
    for (const auto& [pid, name] : names) {
        if (name.rfind("WebKitWebProces", 0) != 0)
            continue;
        for (pid_t up = parents[pid]; up > 1; up = parents[up]) {
            if (up == getpid()) {
                found.insert(pid);
                break;
            }
        }
    }
    return found;
}

inline int webProcessCount()
{
    return static_cast<int>(webProcesses().size());
}

} // namespace trellisbay::web::testing
