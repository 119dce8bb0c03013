// Looks for a newer version in the maker's update feed: one small JSON record, fetched at most once a
// day or on demand. Nothing is ever downloaded or run; a newer version is offered in the browser.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <sigc++/sigc++.h>
#include <string>
#include <string_view>
#include <vector>

#include "app/update_feed.h"
#include "platform/clock.h"
#include "platform/uri_launcher.h"
#include "web/alert.h"

typedef struct _GTlsDatabase GTlsDatabase;
typedef struct _SoupSession SoupSession;

namespace trellisbay::app {

class UpdateChecker {
public:
    using Release = UpdateRelease;

    // Runs an alert and answers the chosen button (web::kFirstButton …).
    using AlertRunner = std::function<void(const web::Alert&, std::function<void(int)>)>;

    struct Options {
        std::string feedURL; // https://<update host>/updates/trellisbay.json
        std::string currentVersion; // this build's version
        std::chrono::seconds timeout { 20 };
        std::size_t maxBytes = 65536; // a release record is a few hundred bytes
        GTlsDatabase* tlsDatabase = nullptr; // for tests; the system's trust store otherwise
    };

    static Options defaultOptions();
    UpdateChecker(
        Options options, AlertRunner alerts, platform::UriLauncher& launcher, const platform::Clock& clock);
    ~UpdateChecker();
    UpdateChecker(const UpdateChecker&) = delete;
    UpdateChecker& operator=(const UpdateChecker&) = delete;

    // The application's own, with the real feed, alerts, browser and clock.
    static std::unique_ptr<UpdateChecker> makeStandard();

    bool isChecking() const { return isChecking_; }
    sigc::signal<void()>& signalChanged() { return changed_; }

    // The automatic check: only when allowed and a day has passed since the last successful one.
    void checkIfDue();
    void checkManually(std::function<void()> done = {});
    void check(bool manual, std::function<void()> done = {});
    // Answers the release, or the failure's description.
    void fetchRelease(std::function<void(std::optional<Release>, std::string error)> done);

    static std::vector<std::int64_t> versionComponents(std::string_view text);
    static bool isNewer(std::string_view offered, std::string_view current);
    // https on the feed's own host, without user information in the address.
    bool isTrustedURL(std::string_view address) const;
    void handleAlertResponse(const Release& release, int button);

    static constexpr double secondsBetweenChecks = 86400;

private:
    void setChecking(bool checking);
    void showInfo(const std::string& title, const std::string& message, std::function<void()> done);
    void presentUpdateAlert(const Release& release, std::function<void()> done);

    Options options_;
    AlertRunner alerts_;
    platform::UriLauncher& launcher_;
    const platform::Clock& clock_;
    SoupSession* session_ = nullptr;
    std::string feedHost_;
    bool isChecking_ = false;
    sigc::signal<void()> changed_;
    // Asynchronous answers hold this weakly: a checker that has gone away is not called back.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace trellisbay::app
