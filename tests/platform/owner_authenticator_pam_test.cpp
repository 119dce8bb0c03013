// PAM owner authentication against stacks of our own, through pam_start_confdir.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "platform/owner_authenticator_pam.h"
#include "support/test_env.h"

namespace trellisbay::platform {
namespace {

using Outcome = AuthResult::Outcome;

class PamAuthenticatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // pam_exec hands the typed password to this script on standard input.
        checker_ = scratch_.path() / "check-password";
        testing::writeFile(checker_, "#!/bin/sh\nIFS= read -r typed\n[ \"$typed\" = \"open sesame\" ]\n");
        ::chmod(checker_.c_str(), 0755);
        stack("permit", "auth required pam_permit.so\naccount required pam_permit.so\n");
        stack("deny", "auth required pam_deny.so\naccount required pam_permit.so\n");
        // pam_exec reports a failing script as a system error; route it to pam_deny so that
        // the stack answers like a real password check does.
        stack("password",
            "auth [success=1 default=ignore] pam_exec.so quiet expose_authtok " + checker_.string()
                + "\nauth requisite pam_deny.so\nauth required pam_permit.so\n"
                  "account required pam_permit.so\n");
        stack("expired", "auth required pam_permit.so\naccount required pam_deny.so\n");
    }

    void stack(const std::string& name, const std::string& text)
    {
        testing::writeFile(scratch_.path() / name, text);
    }

    PamAuthenticator authenticator(const std::string& service)
    {
        return PamAuthenticator(service, scratch_.path().string(), std::string("nobody"));
    }

    testing::ScratchDir scratch_;
    std::filesystem::path checker_;
};

TEST_F(PamAuthenticatorTest, AnswersWhatTheStackDecides)
{
    struct Case {
        const char* service;
        const char* password;
        Outcome expected;
    };
    const Case cases[] = {
        { "permit", "", Outcome::success },
        { "deny", "anything", Outcome::failed },
        { "password", "open sesame", Outcome::success },
        { "password", "open sesame ", Outcome::failed },
        { "password", "wrong", Outcome::failed },
        { "expired", "x", Outcome::failed },
    };
    for (const auto& c : cases) {
        auto result = authenticator(c.service).authenticate(c.password);
        EXPECT_EQ(result.outcome, c.expected) << c.service << " / " << c.password << ": " << result.message;
        if (c.expected != Outcome::success) {
            EXPECT_FALSE(result.message.empty()) << c.service;
        }
    }
}

TEST_F(PamAuthenticatorTest, FailureCarriesTheSystemsDescription)
{
    auto result = authenticator("deny").authenticate("x");
    EXPECT_EQ(result.message, "Authentication failure");
}

TEST_F(PamAuthenticatorTest, CanEvaluateWithAStack)
{
    EXPECT_EQ(authenticator("permit").unavailableReason(), std::nullopt);
}

TEST_F(PamAuthenticatorTest, AMissingServiceFileNeverSucceeds)
{
    // Without its own file and without "other" in the folder, PAM has no stack to run.
    auto result = authenticator("no-such-service").authenticate("x");
    EXPECT_NE(result.outcome, Outcome::success);
    EXPECT_FALSE(result.message.empty());
}

TEST_F(PamAuthenticatorTest, AnUnknownUserIsNotTheOwner)
{
    // pam_succeed_if looks the user up in the user database.
    stack("lookup", "auth required pam_succeed_if.so uid >= 0\naccount required pam_permit.so\n");
    PamAuthenticator lookup("lookup", scratch_.path().string(), std::string("no-such-user-here"));
    EXPECT_NE(lookup.authenticate("x").outcome, Outcome::success);
}

} // namespace
} // namespace trellisbay::platform
