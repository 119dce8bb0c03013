// The MailError an action throws, for tests that compare errors.
#pragma once

#include <functional>
#include <gtest/gtest.h>

#include "mail/mail_error.h"

namespace trellisbay::mail {

// Fails the test (and answers an "unexpected" error) when the action throws nothing.
inline MailError failureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const MailError& error) {
        return error;
    }
    ADD_FAILURE() << "no MailError";
    return MailError(MailError::Kind::unexpected);
}

} // namespace trellisbay::mail
