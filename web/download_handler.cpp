#include "web/download_handler.h"

#include <glib/gstdio.h>
#include <sys/stat.h>

#include <utility>
#include <vector>

#include "model/i18n.h"
#include "platform/gobject_ref.h"
#include "platform/main_loop.h"
#include "web/alert.h"
#include "web/file_choosers.h"

namespace trellisbay::web {

using platform::GRef;

namespace {

// The longest file name most Linux file systems take, in bytes.
constexpr std::size_t kMostNameBytes = 255;
// An extension longer than this is no extension worth keeping when a name must be cut.
constexpr std::size_t kMostExtensionBytes = 32;

// Characters that reorder or hide text around them: a name could pass for another ("txt.exe").
bool isBidiControl(gunichar c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E)
        || (c >= 0x2066 && c <= 0x2069);
}

std::string validUtf8WithoutNul(std::string_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (char c : text) {
        if (c != '\0')
            bytes.push_back(c);
    }
    gchar* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
    std::string result = valid;
    g_free(valid);
    return result;
}

// Cuts the name to `limit` bytes on a character boundary, keeping a short extension.
std::string cutToLength(const std::string& name, std::size_t limit)
{
    if (name.size() <= limit)
        return name;
    std::string extension;
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0 && name.size() - dot <= kMostExtensionBytes)
        extension = name.substr(dot);
    const std::size_t room = limit - extension.size();
    const char* start = name.c_str();
    const char* end = start + room;
    // Step back to the start of the character that would be split.
    while (end > start && (static_cast<unsigned char>(*end) & 0xC0) == 0x80)
        --end;
    return std::string(start, end) + extension;
}

std::string describe(const GError* error)
{
    return error && error->message ? error->message : "";
}

} // namespace

std::string safeFileName(std::string_view suggested)
{
    const std::string text = validUtf8WithoutNul(suggested);
    const std::size_t separator = text.find_last_of("/\\");
    const std::string last = separator == std::string::npos ? text : text.substr(separator + 1);

    std::string kept;
    for (const char* p = last.c_str(); *p; p = g_utf8_next_char(p)) {
        const gunichar c = g_utf8_get_char(p);
        if (g_unichar_type(c) == G_UNICODE_CONTROL || isBidiControl(c))
            continue;
        kept.append(p, g_utf8_next_char(p) - p);
    }

    // White space at either end is invisible in a file name.
    const char* begin = kept.c_str();
    const char* end = begin + kept.size();
    while (begin < end && g_unichar_isspace(g_utf8_get_char(begin)))
        begin = g_utf8_next_char(begin);
    while (end > begin) {
        const char* previous = g_utf8_find_prev_char(begin, end);
        if (!previous || !g_unichar_isspace(g_utf8_get_char(previous)))
            break;
        end = previous;
    }
    std::string name(begin, end);
    if (name.empty() || name == "." || name == "..")
        name = tr("download");
    return cutToLength(name, kMostNameBytes);
}

struct DownloadHandler::Pending {
    WebKitDownload* download = nullptr; // this record lives as the download's own data
    std::weak_ptr<DownloadHandler*> handler;
    bool asked = false; // a destination was asked for; WebKit asks once per download
    bool finished = false;
    bool reported = false; // the failure alert, at most one per download
};

DownloadHandler::DownloadHandler(DestinationChooser chooser)
    : chooser_(std::move(chooser))
{
    if (!chooser_) {
        chooser_ = [](const std::string& name, std::function<void(std::optional<std::string>)> done) {
            chooseSaveDestination(name, std::move(done));
        };
    }
}

DownloadHandler::~DownloadHandler()
{
    for (GWeakRef* watched : watched_) {
        if (GObject* session = static_cast<GObject*>(g_weak_ref_get(watched))) {
            g_signal_handlers_disconnect_by_data(session, this);
            g_object_unref(session);
        }
        g_weak_ref_clear(watched);
        delete watched;
    }
}

void DownloadHandler::watch(WebKitNetworkSession* session)
{
    for (GWeakRef* watched : watched_) {
        GObject* known = static_cast<GObject*>(g_weak_ref_get(watched));
        const bool same = known == G_OBJECT(session);
        if (known)
            g_object_unref(known);
        if (same)
            return;
    }
    auto* ref = new GWeakRef;
    g_weak_ref_init(ref, session);
    watched_.push_back(ref);
    g_signal_connect(session, "download-started", G_CALLBACK(onDownloadStarted), this);
}

void DownloadHandler::onDownloadStarted(WebKitNetworkSession*, WebKitDownload* download, gpointer self)
{
    static_cast<DownloadHandler*>(self)->handle(download);
}

void DownloadHandler::handle(WebKitDownload* download)
{
    if (g_object_get_data(G_OBJECT(download), "trellisbay-download"))
        return;
    auto* pending = new std::shared_ptr<Pending>(std::make_shared<Pending>());
    (*pending)->download = download;
    (*pending)->handler = self_;
    g_object_set_data_full(G_OBJECT(download), "trellisbay-download", pending,
        [](gpointer data) { delete static_cast<std::shared_ptr<Pending>*>(data); });
    g_signal_connect(download, "decide-destination", G_CALLBACK(onDecideDestination), pending->get());
    g_signal_connect(download, "failed", G_CALLBACK(onFailed), pending->get());
    g_signal_connect(download, "finished", G_CALLBACK(onFinished), pending->get());
}

void DownloadHandler::answerResponse(WebKitResponsePolicyDecision* decision)
{
    if (webkit_response_policy_decision_is_mime_type_supported(decision))
        webkit_policy_decision_use(WEBKIT_POLICY_DECISION(decision));
    else
        webkit_policy_decision_download(WEBKIT_POLICY_DECISION(decision));
}

gboolean DownloadHandler::onDecideDestination(WebKitDownload* download, const char* suggested, gpointer data)
{
    auto* pending = static_cast<Pending*>(data);
    if (pending->asked)
        return TRUE;
    pending->asked = true;
    // Answered later, on the main loop: set_destination or cancel, exactly once.
    auto shared = *static_cast<std::shared_ptr<Pending>*>(
        g_object_get_data(G_OBJECT(download), "trellisbay-download"));
    GRef<WebKitDownload> held = GRef<WebKitDownload>::retain(download);
    const std::string name = safeFileName(suggested ? suggested : "");
    platform::runWhenIdle([shared, held, name] {
        auto handler = shared->handler.lock();
        // The handler goes with the sessions it served; their network sessions have ended their
        // downloads, and cancelling one of them now would reach into what WebKit has freed.
        if (!handler)
            return;
        (*handler)->chooseDestination(shared, name);
    });
    return TRUE;
}

void DownloadHandler::chooseDestination(std::shared_ptr<Pending> pending, const std::string& name)
{
    GRef<WebKitDownload> held = GRef<WebKitDownload>::retain(pending->download);
    auto answered = std::make_shared<bool>(false);
    chooser_(name, [pending, held, answered](std::optional<std::string> path) {
        if (std::exchange(*answered, true) || pending->finished)
            return;
        if (!path)
            webkit_download_cancel(held.get()); // declined: cancelled, without an alert
        else
            saveTo(*pending, *path);
    });
}

void DownloadHandler::saveTo(Pending& pending, const std::string& path)
{
    GStatBuf existing;
    if (g_lstat(path.c_str(), &existing) == 0) {
        if (S_ISREG(existing.st_mode) || S_ISLNK(existing.st_mode)) {
            // The user chose to replace it. A link goes, never the file it points to. When this fails
            // WebKit refuses to write over the file and the failure is reported.
            g_unlink(path.c_str());
        } else {
            // A folder (or a device, a socket) is never removed to make room for a download.
            gchar* shown = g_filename_display_basename(path.c_str());
            gchar* message = g_strdup_printf(
                tr("“%s” is a folder and was left as it is. Save the download under another name."), shown);
            reportFailure(pending, message);
            g_free(message);
            g_free(shown);
            webkit_download_cancel(pending.download);
            return;
        }
    }
    // No overwriting: whatever appears at the path meanwhile makes the download fail instead.
    webkit_download_set_allow_overwrite(pending.download, FALSE);
    webkit_download_set_destination(pending.download, path.c_str());
}

void DownloadHandler::onFailed(WebKitDownload*, GError* error, gpointer data)
{
    auto* pending = static_cast<Pending*>(data);
    // Our own cancel (a declined save) and the user's are no failure to report.
    if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER))
        return;
    reportFailure(*pending, describe(error));
}

void DownloadHandler::onFinished(WebKitDownload*, gpointer data)
{
    static_cast<Pending*>(data)->finished = true;
}

void DownloadHandler::reportFailure(Pending& pending, const std::string& message)
{
    if (std::exchange(pending.reported, true))
        return;
    // Shown on the main loop, after WebKit's signal has returned; plain text only.
    Alert alert { tr("Download Failed"), message, { tr("OK") }, std::nullopt, std::nullopt };
    platform::runWhenIdle([alert] { presentAlert(alert, [](AlertResult) {}); });
}

} // namespace trellisbay::web
