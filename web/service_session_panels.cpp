// Requests of a page that need the user: camera and microphone, alert, confirm, prompt and file choosers.
//
// Each is answered exactly once: by its dialog; with the refusal when the session ends first; or with the
// refusal when the dialog goes away without an answer, since a page waiting for an answer waits for ever.
// Dialogs open from the main loop, never inside WebKit's signal: WebKit may not be answered from there.
#include "web/service_session.h"

#include <glib.h>

#include <memory>

#include "model/i18n.h"
#include "model/service_address.h"
#include "model/url.h"
#include "platform/main_loop.h"

namespace trellisbay::web {

using model::ServiceType;

// One request waiting for its answer. The dialog's callback holds it by shared pointer and the
// session's list only weakly, so a dialog that drops its callback unanswered runs the destructor,
// which refuses. Whichever of answer(), refuse() and destruction comes first takes the flag, and
// the later ones do nothing.
class ServiceSession::PendingAnswer {
public:
    explicit PendingAnswer(std::function<void()> refuse)
        : refuse_(std::move(refuse))
    {
    }
    ~PendingAnswer() { refuse(); }
    PendingAnswer(const PendingAnswer&) = delete;
    PendingAnswer& operator=(const PendingAnswer&) = delete;

    // Runs `answer` unless the request was answered before.
    template <typename Answer> void answer(Answer&& answer)
    {
        // The flag is set before the callback runs, so a call that comes back in finds it taken.
        // After a click on "Allow", for example, the destructor's refuse() reads true and leaves
        // the granted request alone.
        if (std::exchange(answered_, true))
            return;
        answer();
    }
    void refuse()
    {
        if (!std::exchange(answered_, true))
            refuse_();
    }

private:
    std::function<void()> refuse_;
    bool answered_ = false;
};

namespace {

// At least one flag must be true: with both false this would say "microphone". askMediaPermission
// denies that case before it gets here.
std::string deviceWord(bool camera, bool microphone)
{
    if (camera && microphone)
        return tr("camera and microphone");
    return camera ? tr("camera") : tr("microphone");
}

// The translated text is itself the format string, so a translation must keep both string
// insertions. Their numbers let it put the device before the name.
std::string mediaMessage(const std::string& name, const std::string& device)
{
    // Both insertions are plain text; the dialog shows no markup.
    gchar* text = g_strdup_printf(tr("“%1$s” wants to use your %2$s."), name.c_str(), device.c_str());
    std::string result = text;
    g_free(text);
    return result;
}

} // namespace

// The caller must hand the returned pointer on to the dialog's callback. The list does not keep
// the request alive, so one that nobody else holds is refused at once.
std::shared_ptr<ServiceSession::PendingAnswer> ServiceSession::track(std::function<void()> refuse)
{
    auto pending = std::make_shared<PendingAnswer>(std::move(refuse));
    // Entries of finished requests are dropped here, so the list does not grow with every dialog a
    // page raises.
    std::erase_if(pendingAnswers_, [](const std::weak_ptr<PendingAnswer>& entry) { return entry.expired(); });
    pendingAnswers_.push_back(pending);
    return pending;
}

void ServiceSession::refusePendingAnswers()
{
    // The member list is emptied before the walk, so a refusal that leads back to track() or to
    // this method cannot change the vector being walked.
    for (const std::weak_ptr<PendingAnswer>& entry : std::exchange(pendingAnswers_, {})) {
        if (auto pending = entry.lock())
            pending->refuse();
    }
}

std::optional<std::string> ServiceSession::pageHost() const
{
    // The committed address is used because the view's own one can already name a page that is
    // still loading, while the asking page is the one shown.
    std::optional<model::Url> url = model::Url::parse(committedUri_);
    if (!url || !url->hasHost())
        return std::nullopt;
    return url->host;
}

gboolean ServiceSession::onPermissionRequest(WebKitWebView*, WebKitPermissionRequest* request, gpointer self)
{
    auto* session = static_cast<ServiceSession*>(self);
    // The reference keeps the request alive after the signal returns, until the main loop runs the
    // callback below.
    GRef<WebKitPermissionRequest> held = GRef<WebKitPermissionRequest>::retain(request);
    std::weak_ptr<ServiceSession*> alive = session->self_;
    platform::runWhenIdle([held, alive] {
        auto owner = alive.lock();
        // Camera and microphone follow the service's media policy. Everything else, a frame's own
        // notification permission and screen sharing included, is refused.
        if (owner && WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(held.get())
            && !webkit_user_media_permission_is_for_display_device(
                WEBKIT_USER_MEDIA_PERMISSION_REQUEST(held.get())))
            (*owner)->askMediaPermission(held);
        else
            webkit_permission_request_deny(held.get());
    });
    // TRUE tells WebKit that the request is taken care of, so it waits for the later answer and
    // does not apply its default.
    return TRUE;
}

void ServiceSession::askMediaPermission(GRef<WebKitPermissionRequest> request)
{
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request.get());
    const bool camera = webkit_user_media_permission_is_for_video_device(media);
    const bool microphone = webkit_user_media_permission_is_for_audio_device(media);
    const std::optional<std::string> host = pageHost();
    // This comes before the policy, so even "allow" grants nothing to a page whose host is outside
    // the service's domains.
    if (!host || !ServiceType::hostMatches(*host, model::allowedDomains(instance_))
        || (!camera && !microphone)) {
        webkit_permission_request_deny(request.get());
        return;
    }
    // "allow" and "deny" answer on the spot and need no tracking; only "ask" goes on to the
    // dialog.
    switch (instance_.mediaPolicy) {
    case model::MediaPolicy::allow:
        webkit_permission_request_allow(request.get());
        return;
    case model::MediaPolicy::deny:
        webkit_permission_request_deny(request.get());
        return;
    case model::MediaPolicy::ask:
        break;
    }
    auto pending = track([request] { webkit_permission_request_deny(request.get()); });
    Alert alert { mediaMessage(instance_.name, deviceWord(camera, microphone)), *host,
        { tr("Allow"), tr("Don’t Allow") }, 1, std::nullopt };
    // The callback captures the request and its pending answer but not the session, so it can
    // still run after the session has gone. "Allow" must stay first in the button list to match
    // kFirstButton; every other result refuses.
    desktop_.presentAlert(alert, [pending, request](AlertResult result) {
        if (result.button == kFirstButton)
            pending->answer([&] { webkit_permission_request_allow(request.get()); });
        else
            pending->refuse();
    });
}

gboolean ServiceSession::onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self)
{
    auto* session = static_cast<ServiceSession*>(self);
    // Kept until answered; WebKit lets go of its own reference when this signal returns.
    webkit_script_dialog_ref(dialog);
    std::weak_ptr<ServiceSession*> alive = session->self_;
    platform::runWhenIdle([dialog, alive] {
        if (auto owner = alive.lock())
            (*owner)->runScriptDialog(dialog);
        else
            webkit_script_dialog_close(dialog);
        // Gives back the reference taken in the signal handler. A dialog still open by now lives
        // on the one runScriptDialog took for itself.
        webkit_script_dialog_unref(dialog);
    });
    return TRUE;
}

void ServiceSession::runScriptDialog(WebKitScriptDialog* dialog)
{
    // This second reference belongs to the holder, which the refusal and the callbacks share. It
    // is released with the last of them.
    webkit_script_dialog_ref(dialog);
    auto holder = std::shared_ptr<WebKitScriptDialog>(dialog, webkit_script_dialog_unref);
    // Closing without a value set is the refusal: no confirmation, no text.
    auto pending = track([holder] { webkit_script_dialog_close(holder.get()); });
    const std::optional<std::string> title = pageHost();
    const std::string message = webkit_script_dialog_get_message(dialog);
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
        // An alert has a single outcome, so the refusal, which just closes it, serves as the
        // normal answer too.
        desktop_.alertPanel(title, message, [pending] { pending->refuse(); });
        return;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
        desktop_.confirmPanel(title, message, [pending, holder](bool confirmed) {
            // The value must be set before the close, because closing is what sends the answer to
            // the page.
            pending->answer([&] {
                webkit_script_dialog_confirm_set_confirmed(holder.get(), confirmed);
                webkit_script_dialog_close(holder.get());
            });
        });
        return;
    case WEBKIT_SCRIPT_DIALOG_PROMPT: {
        const char* given = webkit_script_dialog_prompt_get_default_text(dialog);
        desktop_.promptPanel(title, message, given ? std::optional<std::string>(given) : std::nullopt,
            [pending, holder](std::optional<std::string> text) {
                // Empty text is still an answer: confirming an empty field gives the page "",
                // while nullopt leaves the text unset and the page's prompt() returns null.
                if (!text) {
                    pending->refuse();
                    return;
                }
                pending->answer([&] {
                    webkit_script_dialog_prompt_set_text(holder.get(), text->c_str());
                    webkit_script_dialog_close(holder.get());
                });
            });
        return;
    }
    }
    // Reached only by a dialog type that the switch does not list.
    pending->refuse();
}

gboolean ServiceSession::onFileChooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer self)
{
    auto* session = static_cast<ServiceSession*>(self);
    GRef<WebKitFileChooserRequest> held = GRef<WebKitFileChooserRequest>::retain(request);
    std::weak_ptr<ServiceSession*> alive = session->self_;
    platform::runWhenIdle([held, alive] {
        if (auto owner = alive.lock())
            (*owner)->runFileChooser(held);
        else
            webkit_file_chooser_request_cancel(held.get());
    });
    return TRUE;
}

void ServiceSession::runFileChooser(GRef<WebKitFileChooserRequest> request)
{
    auto pending = track([request] { webkit_file_chooser_request_cancel(request.get()); });
    // WebKitGTK does not say whether the input takes folders, so it is offered files.
    desktop_.openPanel(webkit_file_chooser_request_get_select_multiple(request.get()), false,
        [pending, request](SessionDesktop::Files files) {
            // A cancelled chooser and an empty selection both count as a refusal.
            if (!files || files->empty()) {
                pending->refuse();
                return;
            }
            pending->answer([&] {
                // WebKit expects an array of C strings ended by a null pointer, so two chosen
                // files make three elements. The pointers borrow from `files`, which must stay
                // unchanged until the call returns.
                std::vector<const char*> paths;
                for (const std::string& path : *files)
                    paths.push_back(path.c_str());
                paths.push_back(nullptr);
                webkit_file_chooser_request_select_files(request.get(), paths.data());
            });
        });
}

} // namespace trellisbay::web
