// The members of an application model under test: the real sessions of the web engine module, loaded as
// the program loads it (their stores in a scratch folder, every request sent to the harness's web server), a
// real mail centre and a real app lock; the desktop seams are fakes that record: the notification centre
// under a real notifier, the launcher badge, the owner check and the clock.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_lock.h"
#include "app/app_model.h"
#include "app/deferred_sessions.h"
#include "app/notifier.h"
#include "app/web_engine_loader.h"
#include "mail/mail_center.h"
#include "platform/launcher_badge.h"
#include "platform/notification_center.h"
#include "platform/owner_authenticator.h"
#include "support/test_env.h"
#include "web/web_engine.h"
#include "web/web_page_support.h"

namespace trellisbay::app::testing {

using namespace std::chrono_literals;

// What the desktop seams heard, shared by the fakes and the fixture.
struct DesktopRecord {
    std::vector<platform::NotificationCenter::Notification> added;
    std::vector<std::string> withdrawn; // ids
    platform::NotificationCenter::ClickHandler click;
    int activations = 0;
    std::vector<std::optional<std::int64_t>> badgeCounts;
    // Called for every withdrawal with the service id text of the withdrawn notification.
    std::function<void(const std::string&)> onWithdraw;
    // While set, permission questions wait here for the test to answer them, as a desktop answers
    // over the bus on a later turn.
    bool deferAuthorization = false;
    std::vector<platform::NotificationCenter::AuthorizationHandler> pendingAuthorizations;
};

class RecordingCenter final : public platform::NotificationCenter {
public:
    explicit RecordingCenter(std::shared_ptr<DesktopRecord> record)
        : record_(std::move(record))
    {
    }
    bool isAvailable() const override { return true; }
    void queryAuthorization(AuthorizationHandler done) override
    {
        if (record_->deferAuthorization)
            record_->pendingAuthorizations.push_back(std::move(done));
        else
            done(Authorization::authorized);
    }
    void add(const Notification& notification) override { record_->added.push_back(notification); }
    void withdraw(const std::string& id) override
    {
        record_->withdrawn.push_back(id);
        for (const auto& notification : record_->added)
            if (notification.id == id && record_->onWithdraw)
                record_->onWithdraw(notification.target.service);
    }
    void setClickHandler(ClickHandler handler) override { record_->click = std::move(handler); }
    void activateApplication() override { ++record_->activations; }

private:
    std::shared_ptr<DesktopRecord> record_;
};

class RecordingBadge final : public platform::LauncherBadge {
public:
    explicit RecordingBadge(std::shared_ptr<DesktopRecord> record)
        : record_(std::move(record))
    {
    }
    void setCount(std::optional<std::int64_t> count) override { record_->badgeCounts.push_back(count); }

private:
    std::shared_ptr<DesktopRecord> record_;
};

class AcceptingAuthenticator final : public platform::OwnerAuthenticator {
public:
    std::optional<std::string> unavailableReason() const override { return std::nullopt; }
    platform::AuthResult authenticate(std::string_view) override
    {
        return { platform::AuthResult::Outcome::success, {} };
    }
};

class StillClock final : public platform::Clock {
public:
    double wallSeconds() const override { return 1.0e9; }
    std::chrono::nanoseconds steady() const override { return now; }
    std::chrono::nanoseconds now = 1000s;
};

// Needs the harness's web server and display: call from SetUp after TRELLISBAY_REQUIRE_PEER.
class TestDesktop {
public:
    explicit TestDesktop(const std::filesystem::path& root)
    {
        web::testing::initDesktop();
        stores.dataRoot = root / "data";
        stores.cacheRoot = root / "cache";
        if (auto port = trellisbay::testing::peerSetting("TRELLISBAY_TEST_HTTP_PORT"))
            proxy = "http://127.0.0.1:" + *port;
        // The models started one after the other in a test share the stores' factory, as one run does.
        const auto loaded = loadWebEngine();
        EXPECT_NE(loaded.engine, nullptr) << loaded.error;
        if (loaded.engine)
            heldStores = loaded.engine->holdStores(stores);
    }

    std::unique_ptr<DeferredSessions> makeSessions() const
    {
        DeferredSessions::Options options;
        options.stores = stores;
        auto sessions = std::make_unique<DeferredSessions>(std::move(options));
        sessions->setProxyForTesting(proxy);
        return sessions;
    }

    AppModel::Parts parts()
    {
        AppModel::Parts parts;
        parts.makeSessions = [this] { return makeSessions(); };
        parts.makeMail = [this] { return std::make_unique<mail::MailCenter>(mailTiming); };
        parts.makeLock = [this] {
            AppLock::Dependencies dependencies;
            dependencies.authenticator = std::make_shared<AcceptingAuthenticator>();
            dependencies.clock = &clock;
            dependencies.wrongPasswordPause = 0ms;
            return std::make_unique<AppLock>(std::move(dependencies));
        };
        parts.notifier = &notifier;
        parts.launcherBadge = std::make_unique<RecordingBadge>(record);
        return parts;
    }

    std::shared_ptr<DesktopRecord> record = std::make_shared<DesktopRecord>();
    StillClock clock;
    Notifier notifier { std::make_unique<RecordingCenter>(record), clock };
    mail::Mailbox::Timing mailTiming;
    web::WebEngine::Stores stores;
    std::optional<std::string> proxy;
    std::shared_ptr<const void> heldStores;
};

} // namespace trellisbay::app::testing
