// The update check against a local HTTPS server with the run's throw-away CA: records, address
// checks, alerts and the stored settings.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <gio/gio.h>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "app/update_checker.h"
#include "model/app_settings.h"
#include "support/main_loop.h"
#include "support/scripted_tls_server.h"
#include "support/test_env.h"

namespace trellisbay::app {
namespace {

using testing::spinUntil;

// Runs an UpdateChecker with its surroundings replaced: alerts go to a callback that records and
// answers them, opened addresses go to a list, and the time stands still. The fixture builds a
// checker for a feed path, run() starts a check and turns the main loop until its completion
// callback comes, and the test then reads the alerts, the opened addresses and the stored
// settings. Those settings are shared between checks, so tests reset or preset them before a run.
// A derived fixture serves the feed from a script, for exact sizes and stalled answers. The last
// test compares version strings without a server.
struct FakeClock : platform::Clock {
    // Wall time in seconds. A completed check stores exactly this value, which is why tests can
    // compare the last check with it for equality.
    double now = 2'000'000'000;
    double wallSeconds() const override { return now; }
    std::chrono::nanoseconds steady() const override { return std::chrono::nanoseconds(0); }
};

// Keeps the addresses in the order they were opened, so a test can also prove that nothing was
// opened.
struct RecordingLauncher : platform::UriLauncher {
    std::vector<std::string> opened;
    void open(const std::string& uri) override { opened.push_back(uri); }
};

class UpdateCheckerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TRELLISBAY_REQUIRE_PEER("TRELLISBAY_TEST_HTTPS_PORT");
        GError* error = nullptr;
        database_ = g_tls_file_database_new(testing::peerSetting("TRELLISBAY_TEST_CA_FILE")->c_str(), &error);
        // A fatal failure in SetUp keeps the test body from running, so tests can rely on a valid
        // database_.
        ASSERT_NE(database_, nullptr);
        // The settings are reached through static functions and do not belong to the fixture, so
        // values from an earlier test could otherwise decide whether a check is due or a version
        // is skipped.
        for (const char* key : { "check-for-updates", "last-update-check", "skipped-update-version" })
            model::AppSettings::reset(key);
    }

    void TearDown() override
    {
        // TearDown also runs when SetUp failed, and database_ is then still null.
        if (database_)
            g_object_unref(database_);
    }

    // `path` must begin with a slash, since it is appended directly to the port.
    std::string feed(const std::string& path) const
    {
        return "https://localhost:" + *testing::peerSetting("TRELLISBAY_TEST_HTTPS_PORT") + path;
    }

    // A checker whose alerts answer `button`, or stay open when `button` is 0.
    std::unique_ptr<UpdateChecker> checker(const std::string& path, int button = web::kSecondButton)
    {
        UpdateChecker::Options options;
        options.feedURL = feed(path);
        options.currentVersion = "0.1";
        options.tlsDatabase = G_TLS_DATABASE(database_);
        return std::make_unique<UpdateChecker>(
            options,
            [this, button](const web::Alert& alert, std::function<void(int)> done) {
                alerts_.push_back(alert);
                // An alert with one button gets the first button whatever `button` says, because
                // the others do not exist on it. With 0 the answer is kept in pending_, and the
                // check stays open until the test calls it.
                if (button)
                    done(alert.buttons.size() == 1 ? web::kFirstButton : button);
                else
                    pending_ = done;
            },
            launcher_, clock_);
    }

    // Returns once the checker has reported its end, which includes the answer to an alert. With a
    // `button` of 0 nobody answers, so such a test must call check() itself or this wait runs out
    // after 30 seconds.
    void run(UpdateChecker& checker, bool manual)
    {
        bool finished = false;
        checker.check(manual, [&] { finished = true; });
        ASSERT_TRUE(spinUntil([&] { return finished; }, std::chrono::seconds(30)));
    }

    // The fixture owns this reference and gives it back in TearDown.
    GTlsDatabase* database_ = nullptr;
    FakeClock clock_;
    RecordingLauncher launcher_;
    std::vector<web::Alert> alerts_;
    // The answer callback of an alert left open; empty until such an alert is shown.
    std::function<void(int)> pending_;
};

TEST_F(UpdateCheckerTest, OffersANewerVersionAndOpensWhatTheUserPicks)
{
    struct Case {
        int button;
        std::vector<std::string> opened;
        std::string skipped;
    };
    // The constants follow the order of the button labels: first is Download, second is Later,
    // third is What’s New. Later opens nothing and stores 9.0 as the skipped version.
    const Case cases[] = {
        { web::kFirstButton, { "https://localhost/download/trellisbay-9.0.tar.xz" }, "" },
        { web::kThirdButton, { "https://localhost/news/9.0" }, "" },
        { web::kSecondButton, {}, "9.0" },
    };
    for (const auto& c : cases) {
        // Only the case that answers Later may leave a skipped version, so each case starts
        // without one.
        model::AppSettings::reset("skipped-update-version");
        launcher_.opened.clear();
        alerts_.clear();
        auto updates = checker("/updates/newer.json", c.button);
        run(*updates, true);
        ASSERT_EQ(alerts_.size(), 1u);
        EXPECT_EQ(alerts_[0].heading, "Trellisbay 9.0 is available.");
        EXPECT_EQ(alerts_[0].buttons, (std::vector<std::string> { "Download", "Later", "What’s New" }));
        EXPECT_EQ(launcher_.opened, c.opened);
        EXPECT_EQ(model::AppSettings::skippedUpdateVersion(), c.skipped);
        EXPECT_EQ(model::AppSettings::lastUpdateCheck(), clock_.now);
        EXPECT_FALSE(updates->isChecking());
    }
}

TEST_F(UpdateCheckerTest, ASkippedVersionIsQuietOnlyForTheAutomaticCheck)
{
    // This is the version the feed offers. The automatic check stays silent about it, while the
    // manual one on the same checker still shows it.
    model::AppSettings::setSkippedUpdateVersion("9.0");
    auto updates = checker("/updates/newer.json");
    run(*updates, false);
    EXPECT_TRUE(alerts_.empty());
    run(*updates, true);
    EXPECT_EQ(alerts_.size(), 1u);
}

// A page address that cannot be used costs the alert its third button but does not fail the check:
// the download is still offered.
TEST_F(UpdateCheckerTest, PagesElsewhereAreDroppedAndTwoButtonsRemain)
{
    for (const char* path : { "/updates/no-page.json", "/updates/null-page.json",
             "/updates/page-elsewhere.json", "/updates/page-userinfo.json" }) {
        alerts_.clear();
        auto updates = checker(path);
        run(*updates, true);
        ASSERT_EQ(alerts_.size(), 1u) << path;
        EXPECT_EQ(alerts_[0].buttons, (std::vector<std::string> { "Download", "Later" })) << path;
    }
}

TEST_F(UpdateCheckerTest, SaysWhenItIsUpToDate)
{
    auto updates = checker("/updates/same.json");
    // Having nothing new is not worth an alert in an automatic check; the same result is announced
    // when the user asked.
    run(*updates, false);
    EXPECT_TRUE(alerts_.empty());
    run(*updates, true);
    ASSERT_EQ(alerts_.size(), 1u);
    EXPECT_EQ(alerts_[0].heading, "Trellisbay is up to date.");
    EXPECT_EQ(alerts_[0].body, "Version 0.1 is the newest version.");
}

TEST_F(UpdateCheckerTest, FailuresLeaveTheLastCheckAlone)
{
    // A 204 is a success status, but it carries no record and so counts as a failure like the 500.
    const char* paths[] = {
        "/updates/other-host.json",
        "/updates/userinfo.json",
        "/updates/userinfo-own-host.json",
        "/updates/plain-http.json",
        "/updates/bad-type.json",
        "/updates/truncated.json",
        "/updates/missing.json",
        "/_status/204",
        "/_status/500",
        "/_big/100000",
    };
    for (const char* path : paths) {
        // The value 5 is far from the clock's 2,000,000,000, so a check that stored its time in
        // spite of failing would show.
        model::AppSettings::setLastUpdateCheck(5);
        alerts_.clear();
        auto updates = checker(path);
        // The automatic check fails silently; the manual one after it must tell the user.
        run(*updates, false);
        EXPECT_TRUE(alerts_.empty()) << path;
        run(*updates, true);
        ASSERT_EQ(alerts_.size(), 1u) << path;
        EXPECT_EQ(alerts_[0].heading, "Could not check for updates.") << path;
        // The wording differs with the cause, so only the presence of an explanation is checked
        // here.
        EXPECT_FALSE(alerts_[0].body.empty()) << path;
        EXPECT_EQ(model::AppSettings::lastUpdateCheck(), 5) << path;
        EXPECT_TRUE(launcher_.opened.empty()) << path;
    }
}

TEST_F(UpdateCheckerTest, AnUntrustedCertificateFailsTheCheck)
{
    UpdateChecker::Options options;
    // No test CA: the system's store does not know it. The address by number keeps GnuTLS from
    // resuming a session that an earlier test verified against the test CA.
    options.feedURL
        = "https://127.0.0.1:" + *testing::peerSetting("TRELLISBAY_TEST_HTTPS_PORT") + "/updates/newer.json";
    options.currentVersion = "0.1";
    // Built by hand because checker() would set the test CA's database and the localhost address.
    UpdateChecker updates(
        options,
        [this](const web::Alert& alert, std::function<void(int)> done) {
            alerts_.push_back(alert);
            done(web::kFirstButton);
        },
        launcher_, clock_);
    run(updates, true);
    ASSERT_EQ(alerts_.size(), 1u);
    EXPECT_EQ(alerts_[0].heading, "Could not check for updates.");
}

TEST_F(UpdateCheckerTest, OneCheckAtATime)
{
    // A `button` of 0 leaves the alert unanswered, which keeps the first check in progress.
    auto updates = checker("/updates/newer.json", 0);
    updates->check(true);
    // The alert appears only after the feed has been fetched, so the main loop has to run until
    // the answer callback is stored.
    ASSERT_TRUE(spinUntil([&] { return pending_ != nullptr; }, std::chrono::seconds(30)));
    EXPECT_TRUE(updates->isChecking());
    bool second = false;
    // The completion callback is called for a refused check too, before check() returns, so a
    // caller waiting for it does not hang.
    updates->check(true, [&] { second = true; });
    EXPECT_TRUE(second); // refused at once while the alert is open
    EXPECT_EQ(alerts_.size(), 1u);
    // Answering the alert is what ends the first check, and isChecking() is false as soon as the
    // callback returns.
    pending_(web::kSecondButton);
    EXPECT_FALSE(updates->isChecking());
}

TEST_F(UpdateCheckerTest, ADayMustHavePassed)
{
    struct Case {
        bool allowed;
        std::optional<double> agoSeconds; // nothing: never checked
        bool due;
    };
    // More than 86400 seconds must have passed: exactly a day is not due, half a second more is.
    // The last case would be due as never checked, so the setting alone holds it back.
    const Case cases[] = {
        { true, std::nullopt, true },
        { true, 86400, false },
        { true, 86400.5, true },
        { true, -3600, true }, // a time stamp from the future
        { false, std::nullopt, false },
    };
    for (const auto& c : cases) {
        model::AppSettings::setCheckForUpdates(c.allowed);
        // A negative age gives a stored time ahead of the clock: -3600 is stored as now + 3600.
        if (c.agoSeconds)
            model::AppSettings::setLastUpdateCheck(clock_.now - *c.agoSeconds);
        else
            model::AppSettings::reset("last-update-check");
        // Later is the answer to the alert, so a due case stores 9.0 as skipped. Without this
        // reset the next automatic check would stay silent and its alert count would be 0.
        model::AppSettings::reset("skipped-update-version");
        alerts_.clear();
        auto updates = checker("/updates/newer.json");
        updates->checkIfDue();
        // A due check has begun by the time checkIfDue() returns, so this can be read before the
        // main loop runs.
        EXPECT_EQ(updates->isChecking(), c.due);
        spinUntil([&] { return !updates->isChecking(); }, std::chrono::seconds(30));
        EXPECT_EQ(alerts_.size(), c.due ? 1u : 0u);
        // The stored time equals the clock only when a check ran; the cases not due hold an older
        // time or none.
        EXPECT_EQ(model::AppSettings::lastUpdateCheck() == clock_.now, c.due);
    }
}

// The feed served by a script, for answers the file server cannot give: exact sizes, chunked
// bodies, silence.
class UpdateFeedScriptTest : public UpdateCheckerTest {
protected:
    void SetUp() override
    {
        // The base must run first: it checks for the test peer and loads the CA that checkerFor()
        // passes on.
        UpdateCheckerTest::SetUp();
        // A script that writes to a client that has gone must see an error, not end the process.
        std::signal(SIGPIPE, SIG_IGN);
    }

    // The default of 20 seconds is below the 30 that run() waits, so a stalled request ends as the
    // checker's own failure and not as a time-out of the test.
    std::unique_ptr<UpdateChecker> checkerFor(
        const testing::ScriptedTlsServer& server, std::chrono::seconds timeout = std::chrono::seconds(20))
    {
        UpdateChecker::Options options;
        options.feedURL = "https://localhost:" + std::to_string(server.port()) + "/updates/trellisbay.json";
        options.currentVersion = "0.1";
        options.timeout = timeout;
        options.tlsDatabase = G_TLS_DATABASE(database_);
        return std::make_unique<UpdateChecker>(
            options,
            [this](const web::Alert& alert, std::function<void(int)> done) {
                alerts_.push_back(alert);
                done(alert.buttons.size() == 1 ? web::kFirstButton : web::kSecondButton);
            },
            launcher_, clock_);
    }

    static void readRequest(testing::ScriptedConnection& connection)
    {
        // An empty line ends the header of an HTTP request. Reading up to it makes sure the client
        // has sent its request before the script answers.
        while (!connection.readLine().empty()) { }
    }

    // A valid release record of exactly `bytes` bytes, padded with white space.
    static std::string recordOfSize(std::size_t bytes)
    {
        std::string record = R"({"version": "9.0", "url": "https://localhost/download/9.0")";
        // One byte is kept back for the closing brace. The text so far has 58 bytes, so 100 gives
        // 41 spaces and the brace. `bytes` must be at least 59, or the unsigned subtraction wraps
        // around.
        record.append(bytes - record.size() - 1, ' ');
        return record + "}";
    }
};

TEST_F(UpdateFeedScriptTest, ARecordOverTheLimitFailsWhetherItsLengthIsAnnouncedOrNot)
{
    struct Case {
        std::size_t bytes;
        bool chunked; // without a Content-Length only the bytes read tell the size
        bool accepted;
    };
    // Taken from the default options, which checkerFor() leaves as they are, so the cases follow a
    // changed limit.
    const std::size_t limit = UpdateChecker::Options {}.maxBytes;
    // The limit itself is still accepted and one byte more is refused, by either way of sending.
    const Case cases[] = {
        { limit, false, true },
        { limit, true, true },
        { limit + 1, false, false },
        { limit + 1, true, false },
        { 4 * limit, true, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bytes) + (c.chunked ? " chunked" : " with its length"));
        const std::string body = recordOfSize(c.bytes);
        // These two checks make sure that size is the only thing that can be wrong with the
        // record.
        ASSERT_EQ(body.size(), c.bytes);
        ASSERT_TRUE(nlohmann::json::parse(body).is_object());
        testing::ScriptedTlsServer server(
            testing::ScriptedTlsServer::harnessOptions(), [&](testing::ScriptedConnection& connection) {
                readRequest(connection);
                std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                   "Connection: close\r\n";
                if (!c.chunked) {
                    connection.write(
                        head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
                    return;
                }
                connection.write(head + "Transfer-Encoding: chunked\r\n\r\n");
                // The last piece may be shorter than 4096 bytes, so its size is taken from the
                // piece itself.
                for (std::size_t at = 0; at < body.size(); at += 4096) {
                    std::string piece = body.substr(at, 4096);
                    char size[16];
                    // Chunk sizes are written in hexadecimal: a full piece of 4096 bytes is
                    // announced as 1000.
                    std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
                    connection.write(size + piece + "\r\n");
                }
                // A chunk of size zero ends the body. Without it the client could not tell a
                // complete record from a cut one.
                connection.write("0\r\n\r\n");
            });
        alerts_.clear();
        auto updates = checkerFor(server);
        run(*updates, true);
        ASSERT_EQ(alerts_.size(), 1u);
        if (c.accepted) {
            EXPECT_EQ(alerts_[0].heading, "Trellisbay 9.0 is available.");
        } else {
            EXPECT_EQ(alerts_[0].heading, "Could not check for updates.");
            // The user reads the same reason whether the length was announced or found by
            // counting.
            EXPECT_EQ(alerts_[0].body, "The update record is too large.");
        }
    }
}

TEST_F(UpdateFeedScriptTest, AServerThatStallsFailsAtTheDeadline)
{
    struct Case {
        const char* label;
        bool headersFirst; // then a byte now and then, each well within any idle time-out
    };
    // The dripping case shows that the limit covers the whole request: bytes keep coming, yet the
    // check must end.
    const Case cases[] = { { "silent after the request", false }, { "dripping its body", true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The script goes on until the case has been checked: a client that has given up may close
        // its socket only later, so its going is no sign to wait for.
        std::atomic<bool> checked { false };
        // The script uses `checked` by reference, so the flag is declared before the server and
        // outlives it.
        testing::ScriptedTlsServer server(
            testing::ScriptedTlsServer::harnessOptions(), [&](testing::ScriptedConnection& connection) {
                readRequest(connection);
                if (c.headersFirst)
                    connection.write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                     "Content-Length: 1000\r\n\r\n{");
                // One byte every 200 ms would take about 200 seconds to fill the announced 1000,
                // far beyond the deadline of one second.
                while (!checked) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                    if (c.headersFirst)
                        connection.write(" ");
                }
            });
        // Destroyed before the server, since it is declared after it. The flag is therefore set
        // even when a failed ASSERT leaves the loop early, and the script can end instead of
        // looping on while the server is torn down.
        struct SetOnExit {
            std::atomic<bool>& flag;
            ~SetOnExit() { flag = true; }
        } endScript { checked };
        alerts_.clear();
        // A deadline is a failure too, so this value must still be there afterwards.
        model::AppSettings::setLastUpdateCheck(5);
        auto updates = checkerFor(server, std::chrono::seconds(1));
        run(*updates, true);
        ASSERT_EQ(alerts_.size(), 1u);
        EXPECT_EQ(alerts_[0].heading, "Could not check for updates.");
        EXPECT_EQ(alerts_[0].body, "The update server did not answer in time.");
        EXPECT_EQ(model::AppSettings::lastUpdateCheck(), 5);
        EXPECT_FALSE(updates->isChecking());
    }
}

TEST(UpdateVersions, ComponentsAndOrder)
{
    using Components = std::vector<std::int64_t>;
    EXPECT_EQ(UpdateChecker::versionComponents("1.10.0"), (Components { 1, 10, 0 }));
    // A part counts by its leading digits: "0b1" gives 0, and what follows the first other
    // character is dropped.
    EXPECT_EQ(UpdateChecker::versionComponents("2.0b1"), (Components { 2, 0 }));
    EXPECT_EQ(UpdateChecker::versionComponents("1.2.3-beta"), (Components { 1, 2, 3 }));
    // A part without leading digits becomes 0 and keeps its place, whereas an empty part, as in
    // the next two lines, is left out.
    EXPECT_EQ(UpdateChecker::versionComponents("b1.2"), (Components { 0, 2 }));
    EXPECT_EQ(UpdateChecker::versionComponents("1..2"), (Components { 1, 2 }));
    EXPECT_EQ(UpdateChecker::versionComponents(".5"), (Components { 5 }));
    // Twenty nines do not fit into 64 bits, and such a part becomes 0 instead of wrapping or being
    // capped.
    EXPECT_EQ(UpdateChecker::versionComponents("99999999999999999999.1"), (Components { 0, 1 }));
    // Only the digits 0 to 9 count; an Arabic-Indic one is treated like a letter.
    EXPECT_EQ(UpdateChecker::versionComponents("١.2"), (Components { 0, 2 }));
    // Parts are compared as numbers, so 10 is above 9 although it sorts before it as text.
    EXPECT_TRUE(UpdateChecker::isNewer("1.10", "1.9"));
    // Missing parts count as 0, which makes 2.0 and 2.0.0 equal, and equal is not newer.
    EXPECT_FALSE(UpdateChecker::isNewer("2.0.0", "2.0"));
    EXPECT_FALSE(UpdateChecker::isNewer("1.9", "1.10"));
    EXPECT_TRUE(UpdateChecker::isNewer("0.0.1", "0"));
    EXPECT_FALSE(UpdateChecker::isNewer("0", "0"));
}

} // namespace
} // namespace trellisbay::app
