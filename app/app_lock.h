// The app lock: hides every service behind the lock screen until the owner proves who they are, with
// the desktop session's own password (PAM) or with an application password of its own.
#pragma once

#include <sigc++/sigc++.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/password_record.h"
#include "model/enum_table.h"
#include "platform/clock.h"
#include "platform/lock_signals.h"
#include "platform/owner_authenticator.h"

namespace trellisbay::app {

// How the lock opens; stored in the setting "lock-method" by its raw text.
enum class LockMethod {
    system, // the session owner's password, checked by PAM
    appPassword, // the application password, compared with its record in the keyring
};

std::span<const model::EnumCase<LockMethod>> enumCases(LockMethod);
using model::fromRaw;
using model::rawText;

// The method in force: appPassword when the setting says so and the keyring holds the record, or cannot
// be read just now (an outage must not quietly switch to another method); system in every other case.
// Asks the keyring only when the setting says appPassword.
LockMethod currentLockMethod();

// Lives on the main loop. Its blocking work (PAM, key derivation) runs on workers; an answer that
// arrives after the lock is gone is dropped, together with its completion callback.
class AppLock {
public:
    struct Dependencies {
        // Shared, so that a check still running on a worker keeps it alive.
        std::shared_ptr<platform::OwnerAuthenticator> authenticator;
        // The desktop's lock events; may be null. Owned for the lock's whole life.
        std::unique_ptr<platform::LockSignals> lockSignals;
        const platform::Clock* clock = &platform::SystemClock::shared();
        // Called after every write of isLocked, also of an unchanged value, with the new value: the
        // pop-up windows are hidden exactly while the application is locked.
        std::function<void(bool)> onPopupsHidden;
        // How long a wrong application password holds back the next attempt.
        std::chrono::milliseconds wrongPasswordPause { 1000 };
        // The salt's source; used on a worker.
        RandomBytes randomBytes = secureRandomBytes;
    };

    using Done = std::function<void()>;
    using Answer = std::function<void(bool)>;

    // Starts locked when the setting "app-lock" is on, so no window shows content before the owner has
    // been asked.
    explicit AppLock(Dependencies dependencies);
    ~AppLock();
    AppLock(const AppLock&) = delete;
    AppLock& operator=(const AppLock&) = delete;

    bool isLocked() const { return isLocked_; }
    // Callers lock from outside through lockIfEnabled; this writes whatever it is given.
    void setLocked(bool locked);
    sigc::signal<void()>& signalLockedChanged() { return lockedChanged_; }

    // The last unlock failure, shown by the lock screen.
    const std::optional<std::string>& lastError() const { return lastError_; }
    sigc::signal<void()>& signalLastErrorChanged() { return lastErrorChanged_; }

    // An application-password check is running, or its pause after a wrong password.
    bool isChecking() const { return isChecking_; }
    sigc::signal<void()>& signalCheckingChanged() { return checkingChanged_; }

    // The last system unlock found that the desktop cannot check its owner at all (no PAM stack, no
    // authenticator): the lock screen then offers the reset, so nobody is shut out for good.
    bool cannotCheckOwner() const { return cannotCheckOwner_; }
    sigc::signal<void()>& signalCannotCheckOwnerChanged() { return cannotCheckOwnerChanged_; }

    // Wall-clock seconds since 1970 when the application last stopped being active.
    std::optional<double> backgroundSince() const { return backgroundSince_; }
    sigc::signal<void()>& signalBackgroundSinceChanged() { return backgroundSinceChanged_; }

    // Locks when the setting "app-lock" is on: the desktop's lock events, the menu command and the
    // settings' lock-now button.
    void lockIfEnabled();
    // The window layer tells when none of our windows is active any more, and when one is again.
    void applicationDidResignActive();
    void applicationDidBecomeActive();

    // What the password prompt says it is for.
    static std::string unlockReason();
    static std::string enableReason();

    // Unlocks with the session owner's password. Does nothing while the application password is the
    // method in force. Checks may overlap; each answers on its own.
    void unlock(std::string_view password, Done done = {});
    // Unlocks with the application password; one check at a time, and a wrong password holds the
    // next one back for the pause.
    void unlockWithPassword(std::string_view password, Done done = {});
    // The owner confirms with the session password; then the lock is on with the system method.
    // Answers false and changes nothing when the owner could not be confirmed.
    void enableSystemLock(std::string_view password, Answer done = {});
    // Application passwords are taken in Unicode normal form C (NFC), here and when unlocking.
    // Stores a new record of the password; then the lock is on with the application password. Does not
    // lock. Answers false and changes nothing when the record could not be made or stored.
    void setAppPassword(std::string_view password, Answer done = {});
    // The lock is off and open, and the application password's record is gone.
    void turnOff();

private:
    using Self = std::weak_ptr<AppLock*>;

    void onLockEvent(platform::LockSignals::Event event);
    void screenSaverDidStart();
    void lockIfIdleTooLong();

    void finishUnlock(const platform::AuthResult& result);
    void finishPasswordCheck(bool matches, Done done);
    void endPause();
    void finishEnable(bool confirmed, Answer done);
    void finishSetAppPassword(const std::optional<platform::SecretBytes>& record, Answer done);

    void setLastError(std::optional<std::string> error);
    void setChecking(bool checking);
    void setBackgroundSince(std::optional<double> since);

    // Runs the callback in a later turn of the main loop, unless the lock is gone by then.
    void later(std::function<void()> work);

    // Borrowed and owned collaborators.
    std::shared_ptr<platform::OwnerAuthenticator> authenticator_;
    std::unique_ptr<platform::LockSignals> lockSignals_;
    const platform::Clock& clock_;
    std::function<void(bool)> onPopupsHidden_;
    std::chrono::milliseconds wrongPasswordPause_;
    RandomBytes randomBytes_;

    // Owned state.
    bool isLocked_ = false;
    std::optional<std::string> lastError_;
    bool isChecking_ = false;
    bool cannotCheckOwner_ = false;
    std::optional<double> backgroundSince_;
    unsigned pauseSource_ = 0;
    Done pauseDone_;

    // Answers from workers and timers hold this weakly; it goes with the lock.
    std::shared_ptr<AppLock*> self_;

    sigc::signal<void()> lockedChanged_;
    sigc::signal<void()> lastErrorChanged_;
    sigc::signal<void()> checkingChanged_;
    sigc::signal<void()> cannotCheckOwnerChanged_;
    sigc::signal<void()> backgroundSinceChanged_;
};

} // namespace trellisbay::app
