// The app lock against its real peers: GSettings (memory backend), the harness's gnome-keyring, PAM with
// stacks of our own and logind signals on a private bus. A fake authenticator, clock, lock-event source and
// secret store stand in only at those desktop seams.
#include "app/app_lock.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "model/app_settings.h"
#include "model/i18n.h"
#include "model/keychain_store.h"
#include "model/settings_keys.h"
#include "platform/lock_signals_logind.h"
#include "platform/owner_authenticator_pam.h"
#include "support/locked_secret_store.h"
#include "support/main_loop.h"
#include "support/test_env.h"
#include "support/translations.h"

namespace trellisbay::app {
namespace {

using namespace std::chrono_literals;
using model::AppSettings;
using model::KeychainStore;
using platform::AuthResult;
using platform::LockSignals;
using Outcome = AuthResult::Outcome;
using Event = LockSignals::Event;
using trellisbay::testing::spinUntil;

// The English source text, which is also the key that tr() looks up. The tests compare lastError()
// with it directly, which works while no translation is active.
constexpr const char* kWrongPassword = "Wrong password.";

// ---- Fakes at the desktop seams -----------------------------------------------------------------------

class FakeAuthenticator : public platform::OwnerAuthenticator {
public:
    explicit FakeAuthenticator(AuthResult answer = { Outcome::success, {} })
        : answer_(std::move(answer))
    {
    }

    // Replaces both the answer and the reason, so a call without `unavailable` makes the
    // authenticator available again.
    void setAnswer(AuthResult answer, std::optional<std::string> unavailable = {})
    {
        std::lock_guard lock(mutex_);
        answer_ = std::move(answer);
        unavailable_ = std::move(unavailable);
    }

    std::optional<std::string> unavailableReason() const override
    {
        std::lock_guard lock(mutex_);
        return unavailable_;
    }

    AuthResult authenticate(std::string_view password) override
    {
        // AppLock calls this on a worker while the test may be reading typed(), hence the mutex.
        // The password is recorded whatever answer is set, so the list shows which attempts got
        // this far.
        std::lock_guard lock(mutex_);
        typed_.emplace_back(password);
        return answer_;
    }

    std::vector<std::string> typed() const
    {
        std::lock_guard lock(mutex_);
        return typed_;
    }

private:
    mutable std::mutex mutex_;
    AuthResult answer_;
    std::optional<std::string> unavailable_;
    std::vector<std::string> typed_;
};

class FakeLockSignals : public LockSignals {
public:
    using LockSignals::emit;
};

// Time moves when a test changes `now`. steady() stays at zero, so a lock that measured absence
// with it would see no time pass, and the tests on time in the background would fail.
class FakeClock : public platform::Clock {
public:
    double now = 1'800'000'000.0;

    double wallSeconds() const override { return now; }
    std::chrono::nanoseconds steady() const override { return {}; }
};

// Reads the item past AppLock, so a test can tell what really reached the keyring. No item gives
// nullopt.
std::optional<platform::SecretBytes> storedRecord()
{
    return KeychainStore::readData(KeychainStore::lockService, KeychainStore::appPasswordAccount);
}

// Turns a missing record into an empty vector, so that a size check against passwordRecordSize
// reports it as a failure without reading an empty optional.
std::vector<std::uint8_t> plain(const std::optional<platform::SecretBytes>& bytes)
{
    return bytes ? std::vector<std::uint8_t>(bytes->begin(), bytes->end()) : std::vector<std::uint8_t> {};
}

// Raw texts are what the setting holds, so both their spelling and the order of the cases are
// pinned. Matching is exact: different capitals, as in "System", or an empty text give no method.
TEST(LockMethodTest, RawTextsRoundTripInOrder)
{
    std::vector<std::string_view> raws;
    for (const auto& entry : model::casesOf<LockMethod>()) {
        raws.push_back(rawText(entry.value));
        EXPECT_EQ(fromRaw<LockMethod>(entry.raw), entry.value);
    }
    EXPECT_EQ(raws, (std::vector<std::string_view> { "system", "appPassword" }));
    for (std::string_view unknown : { "", "System", "apppassword", "touchID" })
        EXPECT_EQ(fromRaw<LockMethod>(unknown), std::nullopt) << unknown;
}

TEST(AppLockTexts, ThePromptReasonsAreLocalised)
{
    ASSERT_TRUE(trellisbay::testing::useBuildCatalogues())
        << "the tests name the build's compiled catalogues";

    trellisbay::testing::switchLanguage("en");
    EXPECT_EQ(AppLock::unlockReason(), "unlock Trellisbay");
    EXPECT_EQ(AppLock::enableReason(), "turn on the app lock");

    trellisbay::testing::switchLanguage("de");
    EXPECT_EQ(AppLock::unlockReason(), "Trellisbay entsperren");
    EXPECT_EQ(AppLock::enableReason(), "die App-Sperre einschalten");
    EXPECT_STREQ(tr(kWrongPassword), "Falsches Passwort.");

    // Language and locale belong to the whole process. Left at German they could make later
    // comparisons with kWrongPassword fail.
    trellisbay::testing::switchLanguage(nullptr);
    std::setlocale(LC_ALL, "C");
}

// ---- Fixture ------------------------------------------------------------------------------------------

class AppLockTest : public ::testing::Test {
protected:
    // Settings can outlive a single test within the process, so the lock's four keys go back to
    // their defaults. A null store selects the normal one again after a test that put in its own.
    void SetUp() override
    {
        for (const char* key : { model::settings_keys::appLock, model::settings_keys::lockMethod,
                 model::settings_keys::lockAfterMinutes, model::settings_keys::lockOnScreenSaver })
            AppSettings::reset(key);
        KeychainStore::setSecretStore(nullptr);
    }

    // The store is put back first, because the removal has to reach the real keyring and not a
    // fake. Tests that did not ask for the keyring leave it alone, so they also run without one.
    void TearDown() override
    {
        KeychainStore::setSecretStore(nullptr);
        if (usesKeyring_)
            KeychainStore::removeAppPassword();
    }

    // The harness's gnome-keyring, emptied of the app lock's item.
    void useKeyring()
    {
        usesKeyring_ = true;
        KeychainStore::removeAppPassword();
    }

    // Builds a lock with fakes at the desktop seams, except for what the caller passes in. The
    // pause after a wrong password is zero by default, so tests need not wait it out. The keyring
    // and the settings are not replaced here.
    std::unique_ptr<AppLock> makeLock(std::shared_ptr<platform::OwnerAuthenticator> authenticator = {},
        std::chrono::milliseconds pause = 0ms, RandomBytes random = secureRandomBytes)
    {
        AppLock::Dependencies dependencies;
        dependencies.authenticator
            = authenticator ? std::move(authenticator) : std::make_shared<FakeAuthenticator>();
        auto signals = std::make_unique<FakeLockSignals>();
        // The lock owns the signals from here on; signals_ is a borrowed pointer that is good for
        // as long as the lock made last lives.
        signals_ = signals.get();
        dependencies.lockSignals = std::move(signals);
        dependencies.clock = &clock_;
        // Records the value of each write, repeats included. The callback refers to the fixture,
        // which outlives a lock that a test keeps in a local variable.
        dependencies.onPopupsHidden = [this](bool hidden) { popupWrites_.push_back(hidden); };
        dependencies.wrongPasswordPause = pause;
        dependencies.randomBytes = std::move(random);
        return std::make_unique<AppLock>(std::move(dependencies));
    }

    // Runs the session-password unlock to its end. The answer arrives through the main loop, so
    // the helper has to spin it; a timeout fails the test instead of hanging.
    static void unlock(AppLock& lock, std::string_view password)
    {
        bool done = false;
        lock.unlock(password, [&] { done = true; });
        ASSERT_TRUE(spinUntil([&] { return done; }));
    }

    // The same for the application password. `done` comes after the pause for a wrong password, so
    // a long pause must be tested without this helper.
    static void check(AppLock& lock, std::string_view password)
    {
        bool done = false;
        lock.unlockWithPassword(password, [&] { done = true; });
        ASSERT_TRUE(spinUntil([&] { return done; }));
    }

    // Uses EXPECT because gtest's ASSERT cannot stand in a function that returns a value. If no
    // answer comes in time, the failure is recorded and false is returned.
    static bool setPassword(AppLock& lock, std::string_view password)
    {
        std::optional<bool> answer;
        lock.setAppPassword(password, [&](bool ok) { answer = ok; });
        EXPECT_TRUE(spinUntil([&] { return answer.has_value(); }));
        return answer.value_or(false);
    }

    static bool enable(AppLock& lock, std::string_view password)
    {
        std::optional<bool> answer;
        lock.enableSystemLock(password, [&](bool ok) { answer = ok; });
        EXPECT_TRUE(spinUntil([&] { return answer.has_value(); }));
        return answer.value_or(false);
    }

    FakeClock clock_;
    FakeLockSignals* signals_ = nullptr;
    std::vector<bool> popupWrites_;
    bool usesKeyring_ = false;
};

// ---- Start and the observable fields ------------------------------------------------------------------

TEST_F(AppLockTest, StartsLockedExactlyWhenTheLockIsOnAndHidesThePopUpsAtOnce)
{
    // The pop-ups must be told during construction, also in the unlocked case. A list with a
    // single entry means one write, neither missing nor repeated.
    for (bool on : { true, false }) {
        SCOPED_TRACE(on ? "app-lock on" : "app-lock off");
        AppSettings::setAppLock(on);
        popupWrites_.clear();
        auto lock = makeLock();
        EXPECT_EQ(lock->isLocked(), on);
        EXPECT_EQ(popupWrites_, std::vector<bool> { on });
        EXPECT_EQ(lock->lastError(), std::nullopt);
        EXPECT_FALSE(lock->isChecking());
        EXPECT_EQ(lock->backgroundSince(), std::nullopt);
    }
}

// Starting unlocked, the writes true, true, false, false contain two changes, at the first and at
// the third. The pop-ups get the four writes all the same.
TEST_F(AppLockTest, EveryWriteReachesThePopUpsButOnlyAChangeIsSignalled)
{
    auto lock = makeLock();
    int changes = 0;
    lock->signalLockedChanged().connect([&] { ++changes; });
    popupWrites_.clear();
    for (bool value : { true, true, false, false })
        lock->setLocked(value);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(popupWrites_, (std::vector<bool> { true, true, false, false }));
}

// ---- Lock triggers ------------------------------------------------------------------------------------

TEST_F(AppLockTest, DesktopEventsLockOnlyWhenTheLockIsOn)
{
    struct Case {
        Event event;
        bool appLock;
        bool onScreenSaver;
        bool locks;
    };
    const Case cases[] = {
        { Event::sleep, true, true, true },
        { Event::sessionLocked, true, true, true },
        { Event::sessionInactive, true, true, true },
        { Event::screenSaverStarted, true, true, true },
        // The screen-saver switch concerns the screen saver alone.
        { Event::screenSaverStarted, true, false, false },
        { Event::sleep, true, false, true },
        { Event::sessionLocked, true, false, true },
        { Event::sessionInactive, true, false, true },
        { Event::sleep, false, true, false },
        { Event::sessionLocked, false, true, false },
        { Event::sessionInactive, false, true, false },
        { Event::screenSaverStarted, false, true, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "event " << static_cast<int>(c.event) << ", app-lock "
                                          << c.appLock << ", screen saver " << c.onScreenSaver);
        // The lock is built with the setting off so that it starts open; otherwise isLocked()
        // would be true before the event and the test would show nothing. The settings of the case
        // follow, and must be in force when the event arrives.
        AppSettings::setAppLock(false);
        auto lock = makeLock();
        AppSettings::setAppLock(c.appLock);
        AppSettings::setLockOnScreenSaver(c.onScreenSaver);
        signals_->emit(c.event);
        EXPECT_EQ(lock->isLocked(), c.locks);
    }
}

TEST_F(AppLockTest, TheMenuCommandLocksOnlyWhenTheLockIsOn)
{
    auto lock = makeLock();
    lock->lockIfEnabled();
    EXPECT_FALSE(lock->isLocked());
    AppSettings::setAppLock(true);
    lock->lockIfEnabled();
    EXPECT_TRUE(lock->isLocked());
}

TEST_F(AppLockTest, TimeInTheBackgroundLocksFromTheLimitOn)
{
    // Limits count in seconds: 5 minutes are 300 s, so 299 s away stays open and 300 s locks. Zero
    // and negative minutes mean that time does not lock. The largest usable value is kMax / 60 =
    // 153722867280912930 minutes, or 9223372036854775800 s; one minute more gives
    // 9223372036854775860, which is 53 above the 64-bit maximum.
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    struct Case {
        const char* name;
        std::int64_t minutes;
        double away; // seconds of wall-clock time between resigning and becoming active
        bool appLock;
        bool locks;
    };
    const Case cases[] = {
        { "just under the limit", 5, 299, true, false },
        { "exactly the limit", 5, 300, true, true },
        { "well over the limit", 5, 86'400, true, true },
        { "lock off", 5, 86'400, false, false },
        { "zero minutes", 0, 1e9, true, false },
        { "negative minutes", -1, 1e9, true, false },
        { "most minutes that fit in seconds", kMax / 60, 1e19, true, true },
        // m × 60 would overflow: such a limit is never reached.
        { "minutes beyond counting", kMax / 60 + 1, 1e19, true, false },
        { "largest value", kMax, 1e19, true, false },
        { "clock set back", 1, -3'600, true, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppSettings::setAppLock(false);
        auto lock = makeLock();
        AppSettings::setAppLock(c.appLock);
        AppSettings::setLockAfterMinutes(c.minutes);
        int sinceChanges = 0;
        lock->signalBackgroundSinceChanged().connect([&] { ++sinceChanges; });

        lock->applicationDidResignActive();
        EXPECT_EQ(lock->backgroundSince(), clock_.now);
        // The clock runs on from case to case, so the difference counts and not the absolute time.
        // In the last case `now` is near 3e19, where neighbouring doubles are 4096 apart, so
        // taking off 3600 moves it back by 4096 s: still a negative absence.
        clock_.now += c.away;
        lock->applicationDidBecomeActive();
        EXPECT_EQ(lock->isLocked(), c.locks);
        // Returning clears the moment of leaving even if nothing was locked. The two signals are
        // one for setting it and one for clearing it.
        EXPECT_EQ(lock->backgroundSince(), std::nullopt);
        EXPECT_EQ(sinceChanges, 2);
    }
}

// Without a recorded moment of leaving there is nothing to measure from, so a million seconds on
// the clock must not count as absence.
TEST_F(AppLockTest, BecomingActiveWithoutHavingBeenAwayLocksNothing)
{
    AppSettings::setAppLock(false);
    auto lock = makeLock();
    AppSettings::setAppLock(true);
    clock_.now += 1e6;
    lock->applicationDidBecomeActive();
    EXPECT_FALSE(lock->isLocked());
}

// ---- Unlocking with the session password (fake authenticator) -----------------------------------------

TEST_F(AppLockTest, SystemUnlockFollowsTheAuthenticatorsAnswer)
{
    struct Case {
        const char* name;
        AuthResult answer;
        std::optional<std::string> unavailable;
        bool staysLocked;
        std::optional<std::string> lastError; // the former error was "earlier"
        bool asked;
    };
    // Each row starts from the error "earlier", which shows whether an answer replaces, keeps or
    // clears it. A failure with text replaces it, a failure without text keeps it, and a cancelled
    // attempt clears it even though it brings a text.
    const Case cases[] = {
        { "success", { Outcome::success, {} }, {}, false, std::nullopt, true },
        { "failed", { Outcome::failed, "Authentication failure" }, {}, true, "Authentication failure", true },
        { "failed without a word", { Outcome::failed, {} }, {}, true, "earlier", true },
        { "cancelled clears the former error", { Outcome::cancelled, "Conversation error" }, {}, true,
            std::nullopt, true },
        { "unavailable while checking",
            { Outcome::unavailable,
                "Authentication service cannot retrieve "
                "authentication info" },
            {}, true, "Authentication service cannot retrieve authentication info", true },
        // A desktop that cannot check its owner at all keeps the lock shut and says why.
        { "cannot be evaluated", { Outcome::success, {} }, "PAM could not be started.", true,
            "PAM could not be started.", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppSettings::setAppLock(true);
        // Gives the lock a first failed attempt, so typed() already holds one entry. A count of
        // two afterwards means that the second password was passed on, and one means that it was
        // held back.
        auto authenticator = std::make_shared<FakeAuthenticator>(AuthResult { Outcome::failed, "earlier" });
        auto lock = makeLock(authenticator);
        unlock(*lock, "first try");
        ASSERT_EQ(lock->lastError(), "earlier");

        authenticator->setAnswer(c.answer, c.unavailable);
        unlock(*lock, "typed");
        EXPECT_EQ(lock->isLocked(), c.staysLocked);
        EXPECT_EQ(lock->lastError(), c.lastError);
        EXPECT_EQ(authenticator->typed().size(), c.asked ? 2u : 1u);
        if (c.asked) {
            EXPECT_EQ(authenticator->typed().back(), "typed");
        }
    }
}

TEST_F(AppLockTest, SystemUnlocksMayOverlapAndEachAnswers)
{
    AppSettings::setAppLock(true);
    auto authenticator = std::make_shared<FakeAuthenticator>(AuthResult { Outcome::failed, "no" });
    auto lock = makeLock(authenticator);
    int done = 0;
    // Both attempts start before the loop runs. The second is not turned away here, unlike with
    // unlockWithPassword(), which runs one check at a time.
    lock->unlock("one", [&] { ++done; });
    lock->unlock("two", [&] { ++done; });
    ASSERT_TRUE(spinUntil([&] { return done == 2; }));
    EXPECT_EQ(authenticator->typed().size(), 2u);
    EXPECT_TRUE(lock->isLocked());
}

TEST_F(AppLockTest, AnAnswerForALockThatIsGoneIsDropped)
{
    AppSettings::setAppLock(true);
    auto authenticator = std::make_shared<FakeAuthenticator>();
    // The token counts the copies of `random`, since each copy of the function shares it. A use
    // count of one means that the lock and its workers have let go.
    auto token = std::make_shared<int>(0);
    RandomBytes random = [token](std::span<std::uint8_t> out) { return secureRandomBytes(out); };
    bool called = false;
    {
        auto lock = makeLock(authenticator, 0ms, random);
        // The loop does not run inside this block, so an answer given directly would set `called`.
        // Even the attempt that is decided at once has to answer through the loop.
        lock->unlock("typed", [&] { called = true; });
        lock->unlockWithPassword("typed", [&] { called = true; }); // method system: answers at once
        lock->setAppPassword("typed", [&](bool) { called = true; });
        lock->enableSystemLock("typed", [&](bool) { called = true; });
    }
    random = nullptr;
    // A worker lets go of what it holds only after it has posted its answer.
    ASSERT_TRUE(spinUntil([&] { return authenticator.use_count() == 1 && token.use_count() == 1; }));
    // Answers posted by the workers may still be queued; running the loop shows that they are
    // dropped. The two passwords that reached the authenticator are those of unlock() and
    // enableSystemLock().
    trellisbay::testing::drainMainLoop();
    EXPECT_FALSE(called);
    EXPECT_EQ(authenticator->typed().size(), 2u);
}

// ---- The application password, against the harness's gnome-keyring -------------------------------------

TEST_F(AppLockTest, SettingAPasswordTurnsTheLockOnWithoutLockingAndOpensItAgain)
{
    TRELLISBAY_REQUIRE_PEER("TRELLISBAY_TEST_SECRET_SERVICE");
    useKeyring();
    auto lock = makeLock();
    ASSERT_TRUE(setPassword(*lock, "open sesame"));
    // Setting a password switches the lock on for later and does not lock now. The method is
    // checked both as the stored text and as the one in force, since the latter also depends on
    // the record being there.
    EXPECT_FALSE(lock->isLocked());
    EXPECT_TRUE(AppSettings::appLock());
    EXPECT_EQ(AppSettings::lockMethod(), "appPassword");
    EXPECT_EQ(currentLockMethod(), LockMethod::appPassword);
    ASSERT_EQ(plain(storedRecord()).size(), passwordRecordSize);

    lock->lockIfEnabled();
    ASSERT_TRUE(lock->isLocked());
    std::vector<bool> checking;
    lock->signalCheckingChanged().connect([&] { checking.push_back(lock->isChecking()); });

    // One character too many must fail like any other wrong password. With a pause of zero,
    // checking is over when the callback has come.
    check(*lock, "open sesame!");
    EXPECT_TRUE(lock->isLocked());
    EXPECT_EQ(lock->lastError(), kWrongPassword);
    EXPECT_FALSE(lock->isChecking());

    check(*lock, "open sesame");
    EXPECT_FALSE(lock->isLocked());
    EXPECT_EQ(lock->lastError(), std::nullopt);
    EXPECT_FALSE(lock->isChecking());
    // Each check was announced when it began and when it ended.
    EXPECT_EQ(checking, (std::vector<bool> { true, false, true, false }));
}

// Each record gets fresh random bytes, so equal passwords give different records. The older record
// still matches the password by itself, while the lock checks against the newer one in the
// keyring.
TEST_F(AppLockTest, TheSamePasswordTwiceGivesANewRecordThatAcceptsIt)
{
    TRELLISBAY_REQUIRE_PEER("TRELLISBAY_TEST_SECRET_SERVICE");
    useKeyring();
    auto lock = makeLock();
    ASSERT_TRUE(setPassword(*lock, "open sesame"));
    const auto first = plain(storedRecord());
    ASSERT_TRUE(setPassword(*lock, "open sesame"));
    const auto second = plain(storedRecord());
    ASSERT_EQ(second.size(), passwordRecordSize);
    EXPECT_NE(first, second);
    EXPECT_TRUE(passwordMatches("open sesame", first));
    lock->setLocked(true);
    check(*lock, "open sesame");
    EXPECT_FALSE(lock->isLocked());
}

TEST_F(AppLockTest, AStoredRecordOfTheWrongLengthRejectsEveryPassword)
{
    TRELLISBAY_REQUIRE_PEER("TRELLISBAY_TEST_SECRET_SERVICE");
    useKeyring();
    auto made = makePasswordRecord("open sesame");
    ASSERT_TRUE(made);
    const std::vector<std::uint8_t> good(made->begin(), made->end());
    // Copies that are one byte too long and one too short, with the rest taken from a valid
    // record. Length is thus the sole difference, and the right password must be refused as wrong,
    // not reported as a keyring error.
    auto longer = good;
    longer.push_back(0);
    const std::vector<std::uint8_t> shorter(good.begin(), good.end() - 1);
    const std::vector<std::uint8_t>* records[] = { &shorter, &longer };
    for (const auto* record : records) {
        SCOPED_TRACE(record->size());
        ASSERT_TRUE(KeychainStore::saveAppPassword(*record));
        AppSettings::setLockMethod("appPassword");
        AppSettings::setAppLock(true);
        auto lock = makeLock();
        check(*lock, "open sesame");
        EXPECT_TRUE(lock->isLocked());
        EXPECT_EQ(lock->lastError(), kWrongPassword);
    }
}

TEST_F(AppLockTest, OneCheckAtATimeAlsoDuringThePause)
{
    TRELLISBAY_REQUIRE_PEER("TRELLISBAY_TEST_SECRET_SERVICE");
    useKeyring();
    {
        // A wrong password typed while the right one is being checked is not looked at.
        auto lock = makeLock();
        ASSERT_TRUE(setPassword(*lock, "open sesame"));
        lock->setLocked(true);
        int done = 0;
        // The first check is under way before the loop runs, so the second call meets a busy lock.
        // It gets its callback, but without effect: no error text, and the right password still
        // opens.
        lock->unlockWithPassword("open sesame", [&] { ++done; });
        ASSERT_TRUE(lock->isChecking());
        lock->unlockWithPassword("wrong", [&] { ++done; });
        ASSERT_TRUE(spinUntil([&] { return done == 2; }));
        EXPECT_FALSE(lock->isLocked());
        EXPECT_EQ(lock->lastError(), std::nullopt);
    }
    {
        // The pause after a wrong password holds the next attempt back, even the right one; a lock that
        // goes away during the pause ends it.
        auto lock = makeLock({}, 1h);
        // Setting, method and record are left over from the block above, so this new lock checks
        // the application password too.
        lock->setLocked(true);
        bool firstDone = false;
        lock->unlockWithPassword("wrong", [&] { firstDone = true; });
        // The error is already visible while the pause runs, but the callback waits for its end.
        // That is why this waits for lastError() and not for firstDone.
        ASSERT_TRUE(spinUntil([&] { return lock->lastError().has_value(); }));
        EXPECT_EQ(lock->lastError(), kWrongPassword);
        EXPECT_TRUE(lock->isChecking());
        bool secondDone = false;
        lock->unlockWithPassword("open sesame", [&] { secondDone = true; });
        ASSERT_TRUE(spinUntil([&] { return secondDone; }));
        EXPECT_TRUE(lock->isLocked());
        EXPECT_TRUE(lock->isChecking());
        EXPECT_FALSE(firstDone);
        // Ends the one-hour pause at once. The callback of the first attempt is dropped, not run
        // early.
        lock.reset();
        trellisbay::testing::drainMainLoop();
        EXPECT_FALSE(firstDone);
    }
}

TEST_F(AppLockTest, TheMethodInForceFollowsTheSettingAndTheKeyring)
{
    TRELLISBAY_REQUIRE_PEER("TRELLISBAY_TEST_SECRET_SERVICE");
    useKeyring();
    auto record = makePasswordRecord("open sesame");
    ASSERT_TRUE(record);
    struct Case {
        const char* setting;
        bool withItem;
        LockMethod expected;
    };
    const Case cases[] = {
        { "system", false, LockMethod::system },
        { "system", true, LockMethod::system },
        { "appPassword", true, LockMethod::appPassword },
        // Without its record the application password cannot be checked: the session password is used.
        { "appPassword", false, LockMethod::system },
        // No value of the user's. Any other text cannot be stored: the schema lists the methods, and a
        // stored text outside them reads as the default.
        { nullptr, true, LockMethod::system },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
            << (c.setting ? c.setting : "(unset)") << (c.withItem ? " with item" : " without item"));
        if (c.setting)
            AppSettings::setLockMethod(c.setting);
        else
            AppSettings::reset(model::settings_keys::lockMethod);
        if (c.withItem)
            ASSERT_TRUE(KeychainStore::saveAppPassword(*record));
        else
            KeychainStore::removeAppPassword();
        EXPECT_EQ(currentLockMethod(), c.expected);
    }
}

TEST_F(AppLockTest, EachUnlockDoesNothingUnderTheOtherMethod)
{
    TRELLISBAY_REQUIRE_PEER("TRELLISBAY_TEST_SECRET_SERVICE");
    useKeyring();
    AppSettings::setAppLock(true);
    auto authenticator = std::make_shared<FakeAuthenticator>(AuthResult { Outcome::failed, "earlier" });
    auto lock = makeLock(authenticator);
    unlock(*lock, "first try");
    ASSERT_EQ(lock->lastError(), "earlier");
    // The authenticator would now say yes, so a lock that stays shut below shows that it was not
    // asked.
    authenticator->setAnswer({ Outcome::success, {} });

    // No record although the setting says appPassword: the session password opens the lock, and the
    // application password is not asked for.
    AppSettings::setLockMethod("appPassword");
    check(*lock, "open sesame");
    EXPECT_TRUE(lock->isLocked());
    EXPECT_EQ(lock->lastError(), "earlier");
    EXPECT_FALSE(lock->isChecking());

    // With a record the session password is not even tried, and the error stays as it was.
    ASSERT_TRUE(setPassword(*lock, "open sesame"));
    // Setting the password left the lock shut and the old error in place. typed() still has one
    // entry, from the first try, so this attempt did not reach the authenticator.
    unlock(*lock, "session password");
    EXPECT_TRUE(lock->isLocked());
    EXPECT_EQ(lock->lastError(), "earlier");
    EXPECT_EQ(authenticator->typed().size(), 1u);
}

TEST_F(AppLockTest, TurningOffOpensClearsTheErrorAndRemovesTheRecord)
{
    TRELLISBAY_REQUIRE_PEER("TRELLISBAY_TEST_SECRET_SERVICE");
    useKeyring();
    auto lock = makeLock();
    ASSERT_TRUE(setPassword(*lock, "open sesame"));
    lock->lockIfEnabled();
    check(*lock, "wrong");
    ASSERT_EQ(lock->lastError(), kWrongPassword);
    // Forgets the writes made while setting and locking, so that the list below shows what
    // turnOff() alone does: a single write.
    popupWrites_.clear();

    lock->turnOff();
    EXPECT_FALSE(lock->isLocked());
    EXPECT_EQ(lock->lastError(), std::nullopt);
    EXPECT_EQ(popupWrites_, std::vector<bool> { false });
    EXPECT_FALSE(AppSettings::appLock());
    EXPECT_EQ(AppSettings::lockMethod(), "system");
    EXPECT_EQ(storedRecord(), std::nullopt);
    EXPECT_EQ(model::KeychainStore::appPasswordState(), model::AppPasswordState::absent);
}

TEST_F(AppLockTest, SettingAPasswordFailsWithoutSaltAndChangesNothing)
{
    TRELLISBAY_REQUIRE_PEER("TRELLISBAY_TEST_SECRET_SERVICE");
    useKeyring();
    // A random source that reports failure. The refusal has to come before the record or a setting
    // is written, so the keyring stays empty and the lock stays off.
    auto lock = makeLock({}, 0ms, [](std::span<std::uint8_t>) { return false; });
    EXPECT_FALSE(setPassword(*lock, "open sesame"));
    EXPECT_EQ(storedRecord(), std::nullopt);
    EXPECT_FALSE(AppSettings::appLock());
    EXPECT_EQ(AppSettings::lockMethod(), "system");
}

TEST_F(AppLockTest, ConfirmingWithTheSessionPasswordSwitchesToTheSystemMethod)
{
    TRELLISBAY_REQUIRE_PEER("TRELLISBAY_TEST_SECRET_SERVICE");
    useKeyring();
    auto authenticator = std::make_shared<FakeAuthenticator>();
    auto lock = makeLock(authenticator);
    ASSERT_TRUE(setPassword(*lock, "open sesame"));
    // Keeps the method and the record but switches the lock off, so a refused confirmation has
    // three things to leave intact.
    AppSettings::setAppLock(false);
    lock->setLocked(false);

    for (auto outcome : { Outcome::failed, Outcome::cancelled, Outcome::unavailable }) {
        SCOPED_TRACE(static_cast<int>(outcome));
        // The text "no" must not show up in lastError(): a refusal to enable is reported through
        // the callback's false alone.
        authenticator->setAnswer({ outcome, "no" });
        EXPECT_FALSE(enable(*lock, "session password"));
        EXPECT_FALSE(AppSettings::appLock());
        EXPECT_EQ(AppSettings::lockMethod(), "appPassword");
        EXPECT_EQ(plain(storedRecord()).size(), passwordRecordSize);
        EXPECT_EQ(lock->lastError(), std::nullopt);
    }

    authenticator->setAnswer({ Outcome::success, {} });
    // Success changes three things together: the lock is on, the method is system and the record
    // is gone. It does not lock the program at that moment.
    EXPECT_TRUE(enable(*lock, "session password"));
    EXPECT_TRUE(AppSettings::appLock());
    EXPECT_EQ(AppSettings::lockMethod(), "system");
    EXPECT_EQ(storedRecord(), std::nullopt);
    EXPECT_FALSE(lock->isLocked());
    EXPECT_EQ(authenticator->typed().back(), "session password");
}

// ---- A keyring that cannot be read --------------------------------------------------------------------

TEST_F(AppLockTest, AnUnreadableKeyringKeepsTheApplicationPasswordAndTheLock)
{
    // Written directly, as they would stand after a password had been set earlier. The keyring is
    // replaced by one that cannot be read, so this test needs no real one.
    AppSettings::setLockMethod("appPassword");
    AppSettings::setAppLock(true);
    KeychainStore::setSecretStore(std::make_shared<trellisbay::testing::LockedSecretStore>());
    auto authenticator = std::make_shared<FakeAuthenticator>();
    auto lock = makeLock(authenticator);
    ASSERT_TRUE(lock->isLocked());

    // An unreadable record is not a missing one. If it were treated so, the method would fall back
    // to system and the session password would open a lock that was meant for the application
    // password.
    EXPECT_EQ(currentLockMethod(), LockMethod::appPassword);
    unlock(*lock, "session password");
    EXPECT_TRUE(lock->isLocked());
    EXPECT_TRUE(authenticator->typed().empty());

    check(*lock, "open sesame");
    EXPECT_TRUE(lock->isLocked());
    EXPECT_FALSE(lock->isChecking());
    ASSERT_TRUE(lock->lastError());
    // The message must differ from the one for a wrong password, since no record could be
    // compared.
    EXPECT_NE(*lock->lastError(), kWrongPassword);

    // A new password cannot be stored either, and the settings stay as they were.
    AppSettings::setLockMethod("system");
    EXPECT_FALSE(setPassword(*lock, "new password"));
    EXPECT_EQ(AppSettings::lockMethod(), "system");
    AppSettings::setLockMethod("appPassword");

    // The reset still opens the application.
    lock->turnOff();
    // Turning off has to work although the store cannot be read. The method in force is system
    // afterwards, so the setting was reset as well.
    EXPECT_FALSE(lock->isLocked());
    EXPECT_EQ(lock->lastError(), std::nullopt);
    EXPECT_FALSE(AppSettings::appLock());
    EXPECT_EQ(currentLockMethod(), LockMethod::system);
}

// ---- PAM with stacks of our own ---------------------------------------------------------------------

class AppLockPamTest : public AppLockTest {
protected:
    void SetUp() override
    {
        AppLockTest::SetUp();
        // pam_exec hands the typed password to this script on standard input.
        const auto checker = scratch_.path() / "check-password";
        // The script's exit status is the answer: its last line gives 0 for the right password and
        // 1 otherwise. `IFS=` and `-r` keep blanks and backslashes as typed; without `IFS=` the
        // shell would strip the trailing blank of "open sesame " and accept it.
        trellisbay::testing::writeFile(
            checker, "#!/bin/sh\nIFS= read -r typed\n[ \"$typed\" = \"open sesame\" ]\n");
        ::chmod(checker.c_str(), 0755);
        stack("permit", "auth required pam_permit.so\naccount required pam_permit.so\n");
        stack("deny", "auth required pam_deny.so\naccount required pam_permit.so\n");
        // On success `success=1` skips the next module, pam_deny, and goes on to pam_permit. On
        // failure the result is ignored and pam_deny, being requisite, ends the stack at once. The
        // account line lets any account through, so authentication alone decides.
        stack("password",
            "auth [success=1 default=ignore] pam_exec.so quiet expose_authtok " + checker.string()
                + "\nauth requisite pam_deny.so\nauth required pam_permit.so\naccount required "
                  "pam_permit.so\n");
    }

    // The file name is the service name, under which PAM looks a stack up in its configuration
    // directory.
    void stack(const std::string& name, const std::string& text)
    {
        trellisbay::testing::writeFile(scratch_.path() / name, text);
    }

    // Points the authenticator at the scratch directory, so the stacks written above are used. The
    // account is fixed and its real password plays no part, since those stacks decide.
    std::shared_ptr<platform::OwnerAuthenticator> pam(const std::string& service)
    {
        return std::make_shared<platform::PamAuthenticator>(service, scratch_.path().string(), "nobody");
    }

    trellisbay::testing::ScratchDir scratch_;
};

TEST_F(AppLockPamTest, UnlocksWhenTheStackSaysYes)
{
    struct Case {
        const char* service;
        const char* password;
        bool opens;
        std::optional<std::string> lastError;
    };
    // An empty password is passed on to the stack, which may accept it. The third row differs from
    // the second by a trailing blank alone.
    const Case cases[] = {
        { "permit", "", true, std::nullopt },
        { "password", "open sesame", true, std::nullopt },
        { "password", "open sesame ", false, "Authentication failure" },
        { "deny", "open sesame", false, "Authentication failure" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.service << " / " << c.password);
        AppSettings::setAppLock(true);
        auto lock = makeLock(pam(c.service));
        unlock(*lock, c.password);
        EXPECT_EQ(lock->isLocked(), !c.opens);
        EXPECT_EQ(lock->lastError(), c.lastError);
    }
}

TEST_F(AppLockPamTest, NoStackAtAllKeepsTheLockShutAndSaysWhy)
{
    // Neither a file of the service's name nor "other": PAM cannot check anybody.
    AppSettings::setAppLock(true);
    auto lock = makeLock(pam("no-such-service"));
    unlock(*lock, "open sesame");
    EXPECT_TRUE(lock->isLocked());
    ASSERT_TRUE(lock->lastError());
    EXPECT_FALSE(lock->lastError()->empty());

    // Without any authenticator it is the same.
    AppLock::Dependencies bare;
    // Nothing is filled in here. The setting is still on, so this lock starts locked and must
    // answer the attempt with an error instead of opening.
    auto none = std::make_unique<AppLock>(std::move(bare));
    ASSERT_TRUE(none->isLocked());
    unlock(*none, "open sesame");
    EXPECT_TRUE(none->isLocked());
    EXPECT_TRUE(none->lastError());
}

TEST_F(AppLockPamTest, TurningTheSystemLockOnNeedsTheSessionPassword)
{
    TRELLISBAY_REQUIRE_PEER("TRELLISBAY_TEST_SECRET_SERVICE");
    useKeyring();
    auto lock = makeLock(pam("password"));
    EXPECT_FALSE(enable(*lock, "wrong"));
    EXPECT_FALSE(AppSettings::appLock());
    EXPECT_TRUE(enable(*lock, "open sesame"));
    EXPECT_TRUE(AppSettings::appLock());
    EXPECT_EQ(AppSettings::lockMethod(), "system");
    EXPECT_FALSE(lock->isLocked());
}

// ---- logind on a private bus ------------------------------------------------------------------------

constexpr const char* kOurSession = "/org/freedesktop/login1/session/c7";

// A dbus-daemon of this test alone, so that the harness's session bus (and the keyring on it) is untouched.
class PrivateBus {
public:
    PrivateBus()
    {
        GError* error = nullptr;
        // `--nofork` keeps the daemon as our direct child, so the destructor can end it.
        // `--print-address=1` writes the address to standard output, which is the pipe read below.
        daemon_ = g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error, "dbus-daemon", "--session",
            "--nofork", "--nopidfile", "--print-address=1", nullptr);
        if (!daemon_) {
            ADD_FAILURE() << error->message;
            g_error_free(error);
            return;
        }
        GDataInputStream* lines = g_data_input_stream_new(g_subprocess_get_stdout_pipe(daemon_));
        // Blocks until the daemon has printed its address, which it does once it is listening, so
        // connect() needs no retry. Without a line address_ stays empty, and the test checks for
        // that.
        char* line = g_data_input_stream_read_line(lines, nullptr, nullptr, nullptr);
        if (line)
            address_ = line;
        g_free(line);
        g_object_unref(lines);
    }

    ~PrivateBus()
    {
        if (daemon_) {
            g_subprocess_force_exit(daemon_);
            g_subprocess_wait(daemon_, nullptr, nullptr);
            g_object_unref(daemon_);
        }
    }

    // Opens a separate connection on each call, so that sender and receiver are two peers on the
    // bus. The caller owns the reference; a failure gives null.
    GDBusConnection* connect() const
    {
        return g_dbus_connection_new_for_address_sync(address_.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
    }

    const std::string& address() const { return address_; }

private:
    GSubprocess* daemon_ = nullptr;
    std::string address_;
};

// Answers the session look-up as logind does, from the well-known name.
class LogindStandIn {
public:
    // The connection is borrowed and has to outlive this object, whose destructor still uses it.
    explicit LogindStandIn(GDBusConnection* connection)
        : connection_(connection)
    {
        static constexpr const char* xml = R"(<node>
          <interface name="org.freedesktop.login1.Manager">
            <method name="GetSession"><arg type="s" direction="in"/><arg type="o" direction="out"/></method>
            <method name="GetSessionByPID"><arg type="u" direction="in"/><arg type="o" direction="out"/></method>
          </interface></node>)";
        info_ = g_dbus_node_info_new_for_xml(xml, nullptr);
        static const GDBusInterfaceVTable vtable {
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                GDBusMethodInvocation* invocation, gpointer) {
                // The arguments are not looked at: either method returns the same path, so it does
                // not matter which one the code under test calls.
                g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", kOurSession));
            },
            nullptr, nullptr, {}
        };
        // The object is exported before the name is requested, so a caller that sees the name
        // finds the methods in place. Calls are answered from the main loop, which has to be
        // spinning.
        registration_ = g_dbus_connection_register_object(
            connection_, "/org/freedesktop/login1", info_->interfaces[0], &vtable, nullptr, nullptr, nullptr);
        GVariant* reply
            = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", "org.freedesktop.login1", 0u),
                nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (reply)
            g_variant_unref(reply);
    }

    ~LogindStandIn()
    {
        g_dbus_connection_unregister_object(connection_, registration_);
        g_dbus_node_info_unref(info_);
    }

    // Broadcasts, since no destination is given, and flushes so that the signal is sent before the
    // call returns. A floating `parameters` is taken over by the emit call, so callers do not free
    // it.
    void emit(const char* path, const char* interface, const char* member, GVariant* parameters)
    {
        g_dbus_connection_emit_signal(connection_, nullptr, path, interface, member, parameters, nullptr);
        g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
    }

private:
    GDBusConnection* connection_;
    GDBusNodeInfo* info_ = nullptr;
    guint registration_ = 0;
};

TEST_F(AppLockTest, LogindsSignalsLockThroughARealBus)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address().empty());
    // One connection plays logind, the other belongs to the lock. The inner block ends before they
    // are released, because the objects in it use them until they are destroyed.
    GDBusConnection* logindConnection = bus.connect();
    GDBusConnection* appConnection = bus.connect();
    ASSERT_TRUE(logindConnection && appConnection);
    {
        LogindStandIn logind(logindConnection);
        g_setenv("XDG_SESSION_ID", "c7", TRUE);

        AppSettings::setAppLock(true);
        AppSettings::setLockOnScreenSaver(false);
        // Both parameters get the same connection, so logind's signals and the screen saver's come
        // over the one private bus.
        auto signals = std::make_unique<platform::LogindLockSignals>(appConnection, appConnection);
        auto* watched = signals.get();
        AppLock::Dependencies dependencies;
        dependencies.authenticator = std::make_shared<FakeAuthenticator>();
        dependencies.lockSignals = std::move(signals);
        dependencies.clock = &clock_;
        int writes = 0;
        dependencies.onPopupsHidden = [&](bool) { ++writes; };
        AppLock lock(std::move(dependencies));
        // Waits for the session look-up to finish: a Lock signal sent before the path is known
        // could not be matched to our session.
        ASSERT_TRUE(spinUntil([&] { return !watched->sessionPath().empty(); }, 10s));

        unlock(lock, "typed");
        ASSERT_FALSE(lock.isLocked());
        logind.emit(kOurSession, "org.freedesktop.login1.Session", "Lock", nullptr);
        EXPECT_TRUE(spinUntil([&] { return lock.isLocked(); }, 10s));

        // With the screen-saver switch off the screen saver locks nothing, while the machine going to
        // sleep still locks: one write of isLocked, not two.
        unlock(lock, "typed");
        ASSERT_FALSE(lock.isLocked());
        // Building the lock and unlocking it have already written, so the count starts again here.
        writes = 0;
        // Sent first, and the bus keeps the order of one sender's signals. When the sleep signal
        // has locked, this one has been delivered as well, so a count of one shows that it wrote
        // nothing.
        logind.emit(
            "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", "ActiveChanged", g_variant_new("(b)", TRUE));
        logind.emit("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
            g_variant_new("(b)", TRUE));
        EXPECT_TRUE(spinUntil([&] { return lock.isLocked(); }, 10s));
        EXPECT_EQ(writes, 1);
    }
    g_object_unref(appConnection);
    g_object_unref(logindConnection);
}

} // namespace
} // namespace trellisbay::app
