/*
 * Decides when the application is locked and carries a typed password from the caller to the
 * answer that opens it. Password work copies the text into a buffer, runs on a worker and returns
 * through the main loop to a finish method, where state, settings and signals change. A weak
 * handle to self_ travels with each job, so an answer that arrives after destruction finds nothing
 * to act on. Settings and keyring together pick the method in force, and the unlock call for the
 * other method merely completes its callback. Both ways of turning the lock on touch the keyring
 * before the settings; turning it off goes the other way round.
 */
#include "app/app_lock.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include <openssl/crypto.h>

#include "model/app_settings.h"
#include "model/i18n.h"
#include "model/keychain_store.h"
#include "platform/main_loop.h"

namespace trellisbay::app {

namespace {

using model::AppSettings;
using model::KeychainStore;
using platform::AuthResult;
using platform::SecretBytes;

// These texts are written to the settings and read back by currentLockMethod. If "appPassword"
// were renamed here, a setting stored under the old text would count as system.
constexpr std::array<model::EnumCase<LockMethod>, 2> kLockMethods { {
    { LockMethod::system, "system" },
    { LockMethod::appPassword, "appPassword" },
} };

// A typed password in a buffer that is wiped when the last holder lets go; the worker and the main loop
// share it without copies.
using SharedSecret = std::shared_ptr<const SecretBytes>;

// Copies the text, because the caller's string_view may point to memory that is gone by the time
// the worker runs.
SharedSecret keep(std::string_view text)
{
    return std::make_shared<const SecretBytes>(text.begin(), text.end());
}

// Borrows the bytes without copying: the result is valid only as long as the buffer lives, and it
// has no terminating zero.
std::string_view view(const SecretBytes& bytes)
{
    return { reinterpret_cast<const char*>(bytes.data()), bytes.size() };
}

// Passwords are derived and compared in Unicode normal form C, so that "é" typed as one code point or as
// "e" and a combining accent (keyboard layouts and input methods differ) is the same password. Text that
// is not UTF-8 is kept as it is.
SharedSecret keepNormalized(std::string_view text)
{
    gchar* normal = g_utf8_normalize(text.data(), static_cast<gssize>(text.size()), G_NORMALIZE_NFC);
    if (!normal)
        return keep(text);
    const std::size_t length = std::strlen(normal);
    auto secret = keep({ normal, length });
    // g_free does not clear memory, so the plain password is overwritten first. The length is
    // measured before that, since strlen would find nothing afterwards.
    OPENSSL_cleanse(normal, length);
    g_free(normal);
    return secret;
}

// Whole seconds of background time before the lock closes; nothing when it never closes for time. A
// stored value too large to be counted in seconds means the same as never.
std::optional<std::int64_t> idleLimitSeconds(std::int64_t minutes)
{
    // 5 minutes give 300 seconds; 0 and negative values give nothing. The largest accepted value
    // is 153722867280912930, because one minute more would overflow the multiplication below.
    if (minutes <= 0 || minutes > std::numeric_limits<std::int64_t>::max() / 60)
        return std::nullopt;
    return minutes * 60;
}

} // namespace

// The unnamed argument only selects this overload by its type; its value is not read.
std::span<const model::EnumCase<LockMethod>> enumCases(LockMethod)
{
    return kLockMethods;
}

LockMethod currentLockMethod()
{
    if (model::fromRaw<LockMethod>(AppSettings::lockMethod()) != LockMethod::appPassword)
        return LockMethod::system;
    // Only a keyring that answers "no such item" sends the user to the session password; a keyring that
    // cannot be read keeps the application password, whose check then says what is wrong.
    return KeychainStore::appPasswordState() == model::AppPasswordState::absent ? LockMethod::system
                                                                                : LockMethod::appPassword;
}

AppLock::AppLock(Dependencies dependencies)
    : authenticator_(std::move(dependencies.authenticator))
    , lockSignals_(std::move(dependencies.lockSignals))
    , clock_(dependencies.clock ? *dependencies.clock : platform::SystemClock::shared())
    , onPopupsHidden_(std::move(dependencies.onPopupsHidden))
    , wrongPasswordPause_(dependencies.wrongPasswordPause)
    , randomBytes_(std::move(dependencies.randomBytes))
    , self_(std::make_shared<AppLock*>(this))
{
    // Goes through setLocked even when the setting is off: no signal is emitted then, but the
    // pop-up hook still learns the starting state.
    setLocked(AppSettings::appLock());
    if (lockSignals_) {
        lockSignals_->onEvent = [self = Self(self_)](platform::LockSignals::Event event) {
            if (auto lock = self.lock())
                (*lock)->onLockEvent(event);
        };
    }
}

// The pause timer holds a plain pointer to this object, unlike the worker answers, so it has to be
// removed before the object goes. A pauseSource_ of 0 means that no timer is pending.
AppLock::~AppLock()
{
    if (lockSignals_)
        lockSignals_->onEvent = nullptr;
    if (pauseSource_)
        g_source_remove(pauseSource_);
}

void AppLock::setLocked(bool locked)
{
    if (isLocked_ != locked) {
        // Written before the signal, so an observer that calls isLocked sees the new value.
        isLocked_ = locked;
        lockedChanged_.emit();
    }
    if (onPopupsHidden_)
        onPopupsHidden_(locked);
}

void AppLock::setLastError(std::optional<std::string> error)
{
    if (lastError_ == error)
        return;
    lastError_ = std::move(error);
    lastErrorChanged_.emit();
}

void AppLock::setChecking(bool checking)
{
    if (isChecking_ == checking)
        return;
    isChecking_ = checking;
    checkingChanged_.emit();
}

void AppLock::setBackgroundSince(std::optional<double> since)
{
    if (backgroundSince_ == since)
        return;
    backgroundSince_ = since;
    backgroundSinceChanged_.emit();
}

// Lets the early exits of the unlock methods answer after they have returned, as a real check
// does, so a callback never runs inside the call that was given it. An empty callback posts
// nothing.
void AppLock::later(std::function<void()> work)
{
    if (!work)
        return;
    platform::runOnMainLoop([self = Self(self_), work = std::move(work)] {
        if (self.lock())
            work();
    });
}

// ---- Lock triggers ----------------------------------------------------------------------------------

void AppLock::onLockEvent(platform::LockSignals::Event event)
{
    // The screen saver has a setting of its own on top of "app-lock"; the other events need
    // "app-lock" alone.
    switch (event) {
    case platform::LockSignals::Event::sleep:
    case platform::LockSignals::Event::sessionLocked:
    case platform::LockSignals::Event::sessionInactive:
        lockIfEnabled();
        break;
    case platform::LockSignals::Event::screenSaverStarted:
        screenSaverDidStart();
        break;
    }
}

void AppLock::lockIfEnabled()
{
    if (AppSettings::appLock())
        setLocked(true);
}

void AppLock::screenSaverDidStart()
{
    if (AppSettings::lockOnScreenSaver() && AppSettings::appLock())
        setLocked(true);
}

void AppLock::applicationDidResignActive()
{
    setBackgroundSince(clock_.wallSeconds());
}

void AppLock::applicationDidBecomeActive()
{
    lockIfIdleTooLong();
}

void AppLock::lockIfIdleTooLong()
{
    // Looked at only on coming back: nothing locks while the application stays in the background.
    const auto limit = idleLimitSeconds(AppSettings::lockAfterMinutes());
    // With a limit of 5 minutes, leaving at second 1000 and returning at 1300 gives 300 elapsed
    // seconds and locks; returning at 1299 does not.
    if (limit && backgroundSince_) {
        const double elapsed = clock_.wallSeconds() - *backgroundSince_;
        if (elapsed >= static_cast<double>(*limit) && AppSettings::appLock())
            setLocked(true);
    }
    // Cleared whether or not the lock closed, so a second activation with no resignation in
    // between has no start time to measure from.
    setBackgroundSince(std::nullopt);
}

// ---- Unlocking --------------------------------------------------------------------------------------

std::string AppLock::unlockReason()
{
    return tr("unlock Trellisbay");
}

std::string AppLock::enableReason()
{
    return tr("turn on the app lock");
}

void AppLock::unlock(std::string_view password, Done done)
{
    if (currentLockMethod() == LockMethod::appPassword) {
        later(std::move(done));
        return;
    }
    platform::runOnWorker([auth = authenticator_, secret = keep(password), self = Self(self_),
                              done = std::move(done)]() mutable {
        // Starts as unavailable with no message, so a missing authenticator ends in the general
        // text that finishUnlock supplies.
        AuthResult result { AuthResult::Outcome::unavailable, {} };
        if (auth) {
            // A reason for being unavailable becomes the message, and the password is then not
            // tried at all.
            if (auto reason = auth->unavailableReason())
                result.message = std::move(*reason);
            else
                result = auth->authenticate(view(*secret));
        }
        // Let go before the answer is posted, so the password does not stay in memory until the
        // worker's job is destroyed.
        secret.reset();
        // std::exchange leaves the worker's callback definitely empty, which a plain move does not
        // promise, so what the callback holds is handed over to the main loop.
        platform::runOnMainLoop([self, result = std::move(result), done = std::exchange(done, nullptr)] {
            auto lock = self.lock();
            if (!lock)
                return;
            (*lock)->finishUnlock(result);
            if (done)
                done();
        });
    });
}

void AppLock::finishUnlock(const AuthResult& result)
{
    // Worked out anew from each result: a success, a cancellation or a plain failure takes the
    // flag back, because the desktop was able to check after all.
    if (const bool cannot = result.outcome == AuthResult::Outcome::unavailable; cannot != cannotCheckOwner_) {
        cannotCheckOwner_ = cannot;
        cannotCheckOwnerChanged_.emit();
    }
    switch (result.outcome) {
    case AuthResult::Outcome::success:
        setLocked(false);
        setLastError(std::nullopt);
        break;
    case AuthResult::Outcome::cancelled:
        setLastError(std::nullopt);
        break;
    // A failure without a message leaves the previous error text standing.
    case AuthResult::Outcome::failed:
        if (!result.message.empty())
            setLastError(result.message);
        break;
    case AuthResult::Outcome::unavailable:
        // A desktop that cannot check its owner keeps the lock shut; the reset stays as the way out.
        setLastError(result.message.empty() ? std::string(tr("The system cannot check your password."))
                                            : result.message);
        break;
    }
}

void AppLock::unlockWithPassword(std::string_view password, Done done)
{
    if (currentLockMethod() != LockMethod::appPassword) {
        later(std::move(done));
        return;
    }
    auto record = KeychainStore::readData(KeychainStore::lockService, KeychainStore::appPasswordAccount);
    // The method was appPassword a moment ago, so no record here means an unreadable keyring, or a
    // record that went away in between; only the first sets an error.
    if (!record) {
        if (KeychainStore::appPasswordState() == model::AppPasswordState::unavailable)
            setLastError(tr("The keyring cannot be read. Unlock it, then try again."));
        later(std::move(done));
        return;
    }
    // Also true during the pause after a wrong password, so an attempt made then is answered
    // without being checked.
    if (isChecking_) {
        later(std::move(done));
        return;
    }
    setChecking(true);
    platform::runOnWorker([secret = keep(password), normal = keepNormalized(password),
                              record = std::make_shared<const SecretBytes>(std::move(*record)),
                              self = Self(self_), done = std::move(done)]() mutable {
        // A record made before passwords were normalised holds the bytes as typed: those still open it.
        bool matches = passwordMatches(view(*normal), *record);
        // The second derivation runs only when normalising changed the bytes. Plain ASCII is
        // compared once; "e" with a combining accent is three bytes as typed and two when
        // normalised, so it may be compared twice.
        if (!matches && *normal != *secret)
            matches = passwordMatches(view(*secret), *record);
        secret.reset();
        normal.reset();
        record.reset();
        platform::runOnMainLoop([self, matches, done = std::exchange(done, nullptr)] {
            if (auto lock = self.lock())
                (*lock)->finishPasswordCheck(matches, done);
        });
    });
}

// A match opens the lock and answers at once. A mismatch shows the error now but keeps isChecking_
// set and holds the callback back until endPause.
void AppLock::finishPasswordCheck(bool matches, Done done)
{
    if (matches) {
        setLocked(false);
        setLastError(std::nullopt);
        setChecking(false);
        if (done)
            done();
        return;
    }
    setLastError(tr("Wrong password."));
    // The pause runs on the monotonic clock; destroying the lock ends it.
    pauseDone_ = std::move(done);
    // g_timeout_add takes an unsigned count: 1000 passes unchanged, while a negative pause becomes
    // 0 instead of wrapping round to a huge one.
    const auto ms = std::clamp<std::chrono::milliseconds::rep>(
        wrongPasswordPause_.count(), 0, std::numeric_limits<guint>::max());
    pauseSource_ = g_timeout_add(
        static_cast<guint>(ms),
        [](gpointer data) -> gboolean {
            static_cast<AppLock*>(data)->endPause();
            return G_SOURCE_REMOVE;
        },
        this);
}

void AppLock::endPause()
{
    // GLib drops the source once the timer function returns G_SOURCE_REMOVE, so the id is
    // forgotten here and the destructor does not remove it again.
    pauseSource_ = 0;
    setChecking(false);
    // Taken out of the member before it is called, because the callback may start another check
    // that stores its own pauseDone_.
    if (auto done = std::exchange(pauseDone_, nullptr))
        done();
}

// ---- Turning the lock on and off --------------------------------------------------------------------

void AppLock::enableSystemLock(std::string_view password, Answer done)
{
    platform::runOnWorker([auth = authenticator_, secret = keep(password), self = Self(self_),
                              done = std::move(done)]() mutable {
        // Without an authenticator the owner counts as not confirmed. The outcome goes to the
        // callback alone; lastError_ is left as it is.
        const bool confirmed
            = auth && auth->authenticate(view(*secret)).outcome == AuthResult::Outcome::success;
        secret.reset();
        platform::runOnMainLoop([self, confirmed, done = std::exchange(done, nullptr)] {
            if (auto lock = self.lock())
                (*lock)->finishEnable(confirmed, done);
        });
    });
}

void AppLock::finishEnable(bool confirmed, Answer done)
{
    if (confirmed) {
        // Once the record is gone, currentLockMethod already answers system, even before the
        // setting is rewritten on the next line.
        KeychainStore::removeAppPassword();
        AppSettings::setLockMethod(rawText(LockMethod::system));
        AppSettings::setAppLock(true);
    }
    if (done)
        done(confirmed);
}

void AppLock::setAppPassword(std::string_view password, Answer done)
{
    platform::runOnWorker([secret = keepNormalized(password), random = randomBytes_, self = Self(self_),
                              done = std::move(done)]() mutable {
        // Only the normalised form goes into a new record. The result is shared, so posting the
        // answer copies a pointer and not the record's bytes.
        auto record
            = std::make_shared<const std::optional<SecretBytes>>(makePasswordRecord(view(*secret), random));
        secret.reset();
        platform::runOnMainLoop([self, record, done = std::exchange(done, nullptr)] {
            if (auto lock = self.lock())
                (*lock)->finishSetAppPassword(*record, done);
        });
    });
}

void AppLock::finishSetAppPassword(const std::optional<SecretBytes>& record, Answer done)
{
    // The settings follow only after the record is stored, so they do not name a password that the
    // keyring lacks.
    const bool ok = record && KeychainStore::saveAppPassword(*record);
    if (ok) {
        AppSettings::setLockMethod(rawText(LockMethod::appPassword));
        AppSettings::setAppLock(true);
    }
    if (done)
        done(ok);
}

void AppLock::turnOff()
{
    // Switched off before the lock opens: an observer of the unlock signal that calls
    // lockIfEnabled then finds the setting off and cannot close the lock again.
    AppSettings::setAppLock(false);
    AppSettings::setLockMethod(rawText(LockMethod::system));
    KeychainStore::removeAppPassword();
    setLocked(false);
    setLastError(std::nullopt);
}

} // namespace trellisbay::app
