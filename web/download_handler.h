// Downloads of every session: where to save each one (the save panel in the Downloads folder) and an
// alert when one fails.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <webkit/webkit.h>

namespace trellisbay::web {

// A name a server or page suggested, made safe to save under: its last path component, without NUL,
// control characters or bidirectional overrides, trimmed, at most 255 bytes, never empty, "." or "..".
std::string safeFileName(std::string_view suggested);

class DownloadHandler {
public:
    // Asks where to save a download under the (already safe) name: a path, or nothing when declined.
    using DestinationChooser = std::function<void(
        const std::string& suggestedName, std::function<void(std::optional<std::string>)> done)>;

    // Without a chooser, the save panel in the Downloads folder asks the user.
    explicit DownloadHandler(DestinationChooser chooser = {});
    ~DownloadHandler();
    DownloadHandler(const DownloadHandler&) = delete;
    DownloadHandler& operator=(const DownloadHandler&) = delete;

    // Handles every download that the network session starts, from now on ("download-started").
    void watch(WebKitNetworkSession* session);
    // Handles one download: its destination, its failure.
    void handle(WebKitDownload* download);

    // A response for a web view: shown when the view can show its type, else downloaded.
    static void answerResponse(WebKitResponsePolicyDecision* decision);

private:
    struct Pending;
    static void onDownloadStarted(WebKitNetworkSession*, WebKitDownload* download, gpointer self);
    static gboolean onDecideDestination(WebKitDownload* download, const char* suggested, gpointer pending);
    static void onFailed(WebKitDownload* download, GError* error, gpointer pending);
    static void onFinished(WebKitDownload* download, gpointer pending);

    void chooseDestination(std::shared_ptr<Pending> pending, const std::string& suggested);
    static void saveTo(Pending& pending, const std::string& path);
    static void reportFailure(Pending& pending, const std::string& message);

    DestinationChooser chooser_;
    std::vector<GWeakRef*> watched_;
    std::shared_ptr<DownloadHandler*> self_ = std::make_shared<DownloadHandler*>(this);
};

} // namespace trellisbay::web
