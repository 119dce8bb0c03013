/*
 * Runs one PAM transaction per call and turns its final status into an answer for the caller.
 * While pam_authenticate() runs, PAM calls back into converse(), and both sides share a
 * Conversation on the caller's stack: the typed password goes in, the last error text comes out. A
 * status other than PAM_SUCCESS passes through failure(), which needs the handle still open for
 * its text, so pam_end() comes last.
 */
#include "platform/owner_authenticator_pam.h"

#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <security/pam_appl.h>
#include <unistd.h>
#include <vector>

namespace trellisbay::platform {
namespace {

std::optional<std::string> currentUserName()
{
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* found = nullptr;
    // A user without an entry gives a return of 0 with `found` null, so both are checked. The name
    // points into `buffer` and has to be copied out before that goes.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name)
        return std::nullopt;
    return std::string(found->pw_name);
}

struct Conversation {
    // A view, not a copy: the caller's password must stay alive until the PAM transaction has
    // ended.
    std::string_view password;
    std::string lastError;
};

// Answers every hidden prompt with the typed password; PAM frees the replies.
int converse(int count, const pam_message** messages, pam_response** replies, void* data)
{
    auto* conversation = static_cast<Conversation*>(data);
    if (count <= 0 || count > PAM_MAX_NUM_MSG)
        return PAM_CONV_ERR;
    // Zeroed memory matters: a message that needs no reply keeps a null `resp`, which the cleanup
    // loops below skip. PAM releases the replies with free(), hence calloc() and strndup() instead
    // of new.
    auto* answers = static_cast<pam_response*>(std::calloc(static_cast<size_t>(count), sizeof(pam_response)));
    if (!answers)
        return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i) {
        switch (messages[i]->msg_style) {
        case PAM_PROMPT_ECHO_OFF:
            answers[i].resp = strndup(conversation->password.data(), conversation->password.size());
            // On failure PAM gets no replies, so the copies made so far are wiped and freed here.
            // With i = 2, entries 0 and 1 are visited.
            if (!answers[i].resp) {
                for (int j = 0; j < i; ++j) {
                    if (answers[j].resp) {
                        explicit_bzero(answers[j].resp, std::strlen(answers[j].resp));
                        std::free(answers[j].resp);
                    }
                }
                std::free(answers);
                return PAM_BUF_ERR;
            }
            break;
        case PAM_ERROR_MSG:
            // A later error message replaces an earlier one; failure() prefers this text to PAM's
            // generic description.
            if (messages[i]->msg)
                conversation->lastError = messages[i]->msg;
            break;
        case PAM_TEXT_INFO:
            break;
        default:
            // A visible prompt would ask for something we cannot type on the user's behalf.
            for (int j = 0; j < i; ++j) {
                if (answers[j].resp) {
                    explicit_bzero(answers[j].resp, std::strlen(answers[j].resp));
                    std::free(answers[j].resp);
                }
            }
            std::free(answers);
            return PAM_CONV_ERR;
        }
    }
    *replies = answers;
    return PAM_SUCCESS;
}

AuthResult failure(pam_handle_t* handle, int status, const Conversation& conversation)
{
    AuthResult result;
    switch (status) {
    case PAM_ABORT:
    case PAM_CONV_ERR:
        result.outcome = AuthResult::Outcome::cancelled;
        break;
    case PAM_AUTHINFO_UNAVAIL:
    case PAM_SYSTEM_ERR:
    case PAM_BUF_ERR:
        result.outcome = AuthResult::Outcome::unavailable;
        break;
    // A wrong password ends here, and so does an account that pam_acct_mgmt() turns down, for
    // example with PAM_ACCT_EXPIRED.
    default:
        result.outcome = AuthResult::Outcome::failed;
    }
    result.message
        = conversation.lastError.empty() ? std::string(pam_strerror(handle, status)) : conversation.lastError;
    return result;
}

} // namespace

PamAuthenticator::PamAuthenticator(
    std::string service, std::optional<std::string> configDir, std::optional<std::string> user)
    : service_(std::move(service))
    , configDir_(std::move(configDir))
    , user_(std::move(user))
{
}

// Only starts and ends a transaction. No module is asked to authenticate, so the conversation can
// stay without a password.
std::optional<std::string> PamAuthenticator::unavailableReason() const
{
    auto user = user_ ? user_ : currentUserName();
    if (!user)
        return std::string("The current user has no name in the user database.");
    Conversation conversation;
    pam_conv conv { converse, &conversation };
    pam_handle_t* handle = nullptr;
    int status = pam_start_confdir(
        service_.c_str(), user->c_str(), &conv, configDir_ ? configDir_->c_str() : nullptr, &handle);
    if (status != PAM_SUCCESS) {
        // Copied into a string before pam_end(), because the text may belong to the handle.
        std::string message = handle ? pam_strerror(handle, status) : "PAM could not be started.";
        if (handle)
            pam_end(handle, status);
        return message;
    }
    pam_end(handle, PAM_SUCCESS);
    return std::nullopt;
}

AuthResult PamAuthenticator::authenticate(std::string_view password)
{
    auto user = user_ ? user_ : currentUserName();
    if (!user)
        return { AuthResult::Outcome::unavailable, "The current user has no name in the user database." };
    Conversation conversation { password, {} };
    pam_conv conv { converse, &conversation };
    pam_handle_t* handle = nullptr;
    int status = pam_start_confdir(
        service_.c_str(), user->c_str(), &conv, configDir_ ? configDir_->c_str() : nullptr, &handle);
    if (status != PAM_SUCCESS) {
        AuthResult result { AuthResult::Outcome::unavailable,
            handle ? pam_strerror(handle, status) : "PAM could not be started." };
        if (handle)
            pam_end(handle, status);
        return result;
    }
    status = pam_authenticate(handle, PAM_SILENT);
    // A correct password is not enough: the account must also be allowed in, so an expired one
    // does not succeed.
    if (status == PAM_SUCCESS)
        status = pam_acct_mgmt(handle, PAM_SILENT);
    AuthResult result = status == PAM_SUCCESS ? AuthResult { AuthResult::Outcome::success, {} }
                                              : failure(handle, status, conversation);
    pam_end(handle, status);
    return result;
}

} // namespace trellisbay::platform
