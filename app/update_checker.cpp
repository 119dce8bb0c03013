/*
 * Fetches a release record with libsoup, compares its version with the running one and shows the
 * outcome through alerts. checkIfDue() and checkManually() both lead into check(), which calls
 * fetchRelease(); the answer passes through onSent and onRead to the parser before an alert opens.
 * Each request lives in a heap-allocated Fetch that deletes itself, and alive_ tells late
 * callbacks whether the checker still exists. isChecking_ stays set until the check's alert, if
 * there is one, has been answered, which keeps calls of check() from overlapping.
 */
#include "app/update_checker.h"

#include <glib.h>
#include <libsoup/soup.h>

#include "model/app_settings.h"
#include "model/i18n.h"

#ifndef TRELLISBAY_UPDATE_FEED
#define TRELLISBAY_UPDATE_FEED "https://updates.pellworth.de/updates/trellisbay.json"
#endif

namespace trellisbay::app {
namespace {

// The format must hold exactly one %s and no other conversion, translations included, because
// value is the only argument passed.
std::string formatted(const char* format, const std::string& value)
{
    gchar* text = g_strdup_printf(format, value.c_str());
    std::string result(text);
    g_free(text);
    return result;
}

// State of one request, handed as user data through the libsoup and GIO callbacks. It has no other
// owner: whichever path ends the request calls finish() once and must not touch the object
// afterwards.
struct Fetch {
    std::weak_ptr<bool> alive;
    std::size_t maxBytes = 0;
    SoupMessage* message = nullptr;
    GInputStream* stream = nullptr;
    GCancellable* cancellable = g_cancellable_new();
    guint deadline = 0;
    bool timedOut = false;
    std::string body;
    std::function<void(std::string body, std::string error)> done;

    ~Fetch()
    {
        if (deadline)
            g_source_remove(deadline);
        if (stream)
            g_object_unref(stream);
        if (message)
            g_object_unref(message);
        g_object_unref(cancellable);
    }

    // Stops the deadline first, because its callback holds a raw pointer to this object. When the
    // checker is gone, done is skipped, since it captures the checker, but the object is deleted
    // either way.
    void finish(std::string error)
    {
        if (deadline) {
            g_source_remove(deadline);
            deadline = 0;
        }
        if (!alive.expired())
            done(error.empty() ? std::move(body) : std::string(), std::move(error));
        delete this;
    }
};

// A silent server reads the same whether the whole exchange's deadline or the socket's time-out
// ended the wait: not as a cancel nor as a socket error.
std::string failureText(const Fetch& fetch, const GError* error, const char* fallback)
{
    // The deadline shows up in error only as a cancellation, so the flag is needed to recognise
    // it.
    if (fetch.timedOut || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
        return tr("The update server did not answer in time.");
    return error ? error->message : fallback;
}

void readMore(Fetch* fetch);

void onRead(GObject* source, GAsyncResult* result, gpointer data)
{
    auto* fetch = static_cast<Fetch*>(data);
    GError* error = nullptr;
    GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
    if (!bytes) {
        std::string text = failureText(*fetch, error, "read failed");
        g_clear_error(&error);
        fetch->finish(text);
        return;
    }
    gsize size = 0;
    const auto* data_ = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // Zero bytes mark the end of the stream, so the body is complete.
    if (size == 0) {
        g_bytes_unref(bytes);
        fetch->finish({});
        return;
    }
    fetch->body.append(data_, size);
    g_bytes_unref(bytes);
    // Checked after each chunk, because the server may declare no length. With the default limit
    // of 65536, a body of exactly that size passes, and at most 65536 + 16384 = 81920 bytes are
    // held before the request is refused.
    if (fetch->body.size() > fetch->maxBytes) {
        g_cancellable_cancel(fetch->cancellable);
        fetch->finish(tr("The update record is too large."));
        return;
    }
    readMore(fetch);
}

void readMore(Fetch* fetch)
{
    g_input_stream_read_bytes_async(
        fetch->stream, 16384, G_PRIORITY_DEFAULT, fetch->cancellable, onRead, fetch);
}

void onSent(GObject* source, GAsyncResult* result, gpointer data)
{
    auto* fetch = static_cast<Fetch*>(data);
    GError* error = nullptr;
    fetch->stream = soup_session_send_finish(SOUP_SESSION(source), result, &error);
    if (!fetch->stream) {
        std::string text = failureText(*fetch, error, "request failed");
        g_clear_error(&error);
        fetch->finish(text);
        return;
    }
    guint status = soup_message_get_status(fetch->message);
    if (status != 200) {
        fetch->finish(formatted(tr("The update server answered with status %s."), std::to_string(status)));
        return;
    }
    goffset length
        = soup_message_headers_get_content_length(soup_message_get_response_headers(fetch->message));
    // Refuses early by the declared length; a missing length reads as 0 and is left to the running
    // check in onRead.
    if (length > 0 && static_cast<std::uint64_t>(length) > fetch->maxBytes) {
        fetch->finish(tr("The update record is too large."));
        return;
    }
    readMore(fetch);
}

} // namespace

UpdateChecker::Options UpdateChecker::defaultOptions()
{
    Options options;
    options.feedURL = TRELLISBAY_UPDATE_FEED;
    options.currentVersion = TRELLISBAY_VERSION;
    return options;
}

// The launcher and clock are kept by reference and must outlive the checker. feedHost_ is computed
// from options_ because the parameter has been moved from by then, so options_ must stay declared
// before feedHost_.
UpdateChecker::UpdateChecker(
    Options options, AlertRunner alerts, platform::UriLauncher& launcher, const platform::Clock& clock)
    : options_(std::move(options))
    , alerts_(std::move(alerts))
    , launcher_(launcher)
    , clock_(clock)
    , feedHost_(updateHost(options_.feedURL).value_or(""))
{
    // No cookie jar and no cache: the session keeps nothing between checks.
    session_ = soup_session_new_with_options("timeout", static_cast<guint>(options_.timeout.count()),
        "user-agent", "Trellisbay/" TRELLISBAY_VERSION, nullptr);
    if (options_.tlsDatabase)
        soup_session_set_tls_database(session_, options_.tlsDatabase);
}

UpdateChecker::~UpdateChecker()
{
    *alive_ = false;
    // Expires the weak pointers before the abort, so that callbacks of a request or of an alert
    // still open return without using this object.
    alive_.reset();
    soup_session_abort(session_);
    g_object_unref(session_);
}

std::unique_ptr<UpdateChecker> UpdateChecker::makeStandard()
{
    return std::make_unique<UpdateChecker>(
        defaultOptions(),
        [](const web::Alert& alert, std::function<void(int)> done) {
            web::presentAlert(alert, [done](web::AlertResult result) { done(result.button); });
        },
        platform::GioUriLauncher::shared(), platform::SystemClock::shared());
}

void UpdateChecker::setChecking(bool checking)
{
    if (checking == isChecking_)
        return;
    isChecking_ = checking;
    changed_.emit();
}

void UpdateChecker::checkIfDue()
{
    if (!model::AppSettings::checkForUpdates())
        return;
    // A missing time stamp counts as 0. With last = 100000, a check at 186400 is not yet due, as
    // the difference only equals 86400; one at 186401 is.
    double last = model::AppSettings::lastUpdateCheck().value_or(0);
    double now = clock_.wallSeconds();
    // A time stamp from the future (a clock that was set wrong) must not stop checks for good.
    if (now - last > secondsBetweenChecks || last > now)
        check(false);
}

void UpdateChecker::checkManually(std::function<void()> done)
{
    check(true, std::move(done));
}

void UpdateChecker::check(bool manual, std::function<void()> done)
{
    // A call during a running check starts nothing and runs done at once, so done does not prove
    // that this call got an answer.
    if (isChecking_) {
        if (done)
            done();
        return;
    }
    setChecking(true);
    std::weak_ptr<bool> alive = alive_;
    fetchRelease([this, alive, manual, done](std::optional<Release> release, std::string error) {
        if (alive.expired())
            return;
        // Each path below must end in finish, directly or when its alert is answered; otherwise
        // isChecking_ stays true and later checks return at once. It tests alive again because an
        // alert can outlast the checker.
        auto finish = [this, alive, done] {
            if (alive.expired())
                return;
            setChecking(false);
            if (done)
                done();
        };
        if (!release) {
            g_message("Trellisbay: update check failed: %s", error.c_str());
            if (manual)
                showInfo(tr("Could not check for updates."), error, finish);
            else
                finish();
            return;
        }
        // Stored only after a usable record arrived, so a failed check keeps the old time and
        // checkIfDue() can try again.
        model::AppSettings::setLastUpdateCheck(clock_.wallSeconds());
        const std::string& current = options_.currentVersion;
        if (isNewer(release->version, current)) {
            // Version texts are compared exactly, and only for automatic checks: a manual one
            // still offers a version put off earlier.
            if (!manual && model::AppSettings::skippedUpdateVersion() == release->version) {
                finish();
                return;
            }
            presentUpdateAlert(*release, finish);
            return;
        }
        if (manual)
            showInfo(tr("Trellisbay is up to date."),
                formatted(tr("Version %s is the newest version."), current), finish);
        else
            finish();
    });
}

void UpdateChecker::fetchRelease(std::function<void(std::optional<Release>, std::string error)> done)
{
    auto* fetch = new Fetch;
    fetch->alive = alive_;
    fetch->maxBytes = options_.maxBytes;
    fetch->message = soup_message_new("GET", options_.feedURL.c_str());
    if (!fetch->message || feedHost_.empty()) {
        fetch->done = [done](std::string, std::string error) { done(std::nullopt, error); };
        fetch->finish(tr("The update address is not valid."));
        return;
    }
    fetch->done = [this, done](std::string body, std::string error) {
        if (!error.empty()) {
            done(std::nullopt, error);
            return;
        }
        std::optional<Release> record = parseUpdateRecord(body);
        if (!record) {
            done(std::nullopt, tr("The update record could not be read."));
            return;
        }
        Release release = std::move(*record);
        // A refused download address fails the whole record, while a refused page is only dropped,
        // which leaves out the third button of the alert.
        if (!isTrustedURL(release.url)) {
            done(std::nullopt, tr("The update record names an address that is not trusted."));
            return;
        }
        if (release.page && !isTrustedURL(*release.page))
            release.page.reset();
        done(release, {});
    };
    SoupMessageHeaders* headers = soup_message_get_request_headers(fetch->message);
    soup_message_headers_replace(headers, "Accept", "application/json");
    soup_message_headers_replace(headers, "Cache-Control", "no-cache");
    // One deadline for the whole exchange, however slowly the server drips its answer.
    fetch->deadline = g_timeout_add_seconds(
        static_cast<guint>(options_.timeout.count()),
        [](gpointer data) -> gboolean {
            auto* pending = static_cast<Fetch*>(data);
            // Returning G_SOURCE_REMOVE destroys this source, so its id is cleared to keep
            // finish() from removing it again. The request does not end here: the cancellation
            // makes the pending send or read call back with an error, and that callback calls
            // finish().
            pending->deadline = 0;
            pending->timedOut = true;
            g_cancellable_cancel(pending->cancellable);
            return G_SOURCE_REMOVE;
        },
        fetch);
    soup_session_send_async(session_, fetch->message, G_PRIORITY_DEFAULT, fetch->cancellable, onSent, fetch);
}

std::vector<std::int64_t> UpdateChecker::versionComponents(std::string_view text)
{
    // The app:: is needed: unqualified, the name would find this member and call itself without
    // end.
    return app::versionComponents(text);
}

bool UpdateChecker::isNewer(std::string_view offered, std::string_view current)
{
    return isNewerVersion(offered, current);
}

bool UpdateChecker::isTrustedURL(std::string_view address) const
{
    return isTrustedUpdateURL(address, feedHost_);
}

void UpdateChecker::handleAlertResponse(const Release& release, int button)
{
    if (button == web::kFirstButton) {
        launcher_.open(release.url);
    } else if (button == web::kThirdButton) {
        if (release.page)
            launcher_.open(*release.page);
    } else {
        // Reached for Later and for any value other than the first or third button. Automatic
        // checks then stay silent about this version until the feed names another.
        model::AppSettings::setSkippedUpdateVersion(release.version);
    }
}

void UpdateChecker::showInfo(const std::string& title, const std::string& message, std::function<void()> done)
{
    web::Alert alert;
    alert.heading = title;
    alert.body = message;
    alert.buttons = { tr("OK") };
    alerts_(alert, [done](int) { done(); });
}

void UpdateChecker::presentUpdateAlert(const Release& release, std::function<void()> done)
{
    web::Alert alert;
    alert.heading = formatted(tr("Trellisbay %s is available."), release.version);
    alert.body
        = formatted(tr("You have version %s. Download the new version and install it in place of this one."),
            options_.currentVersion);
    // The order must match handleAlertResponse(). The optional button goes last, so leaving it out
    // does not shift the others.
    alert.buttons = { tr("Download"), tr("Later") };
    if (release.page)
        alert.buttons.push_back(tr("What’s New"));
    alert.cancelButton = 1;
    std::weak_ptr<bool> alive = alive_;
    alerts_(alert, [this, alive, release, done](int button) {
        if (alive.expired())
            return;
        handleAlertResponse(release, button);
        done();
    });
}

} // namespace trellisbay::app
