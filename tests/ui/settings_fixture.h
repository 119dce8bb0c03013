// A real model for the settings window and the lock set-up: its lock checks the login password through
// a PAM stack of the test's own (pam_exec accepts "open sesame") and keeps application passwords in the
// harness's keyring; the lock's settings start from the schema's defaults.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "app/app_model_fixture.h"
#include "model/app_settings.h"
#include "model/keychain_store.h"
#include "model/settings_keys.h"
#include "platform/owner_authenticator_pam.h"
#include "support/main_loop.h"
#include "ui/ui_probe.h"

namespace trellisbay::ui::testing {

inline constexpr const char* kLoginPassword = "open sesame";

class SettingsFixture : public app::testing::AppModelFixture {
protected:
    static constexpr const char* kLockKeys[]
        = { model::settings_keys::appLock, model::settings_keys::lockMethod,
              model::settings_keys::lockAfterMinutes, model::settings_keys::lockOnScreenSaver };

    void SetUp() override
    {
        AppModelFixture::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        TRELLISBAY_REQUIRE_PEER("TRELLISBAY_TEST_SECRET_SERVICE");
        for (const char* key : kLockKeys)
            model::AppSettings::reset(key);
        model::KeychainStore::removeAppPassword();
        const auto script = pamDir_.path() / "check-password";
        trellisbay::testing::writeFile(script,
            std::string("#!/bin/sh\nIFS= read -r typed\n[ \"$typed\" = \"") + kLoginPassword + "\" ]\n");
        ::chmod(script.c_str(), 0755);
        trellisbay::testing::writeFile(pamDir_.path() / "login",
            "auth [success=1 default=ignore] pam_exec.so quiet expose_authtok " + script.string()
                + "\nauth requisite pam_deny.so\nauth required pam_permit.so\naccount required "
                  "pam_permit.so\n");

        auto parts = desktop->parts();
        parts.makeLock = [this] {
            app::AppLock::Dependencies dependencies;
            dependencies.authenticator
                = std::make_shared<platform::PamAuthenticator>("login", pamDir_.path().string(), "nobody");
            dependencies.clock = &desktop->clock;
            dependencies.wrongPasswordPause = std::chrono::milliseconds(0);
            return std::make_unique<app::AppLock>(std::move(dependencies));
        };
        appModel.reset();
        appModel = std::make_unique<app::AppModel>(store, initial, std::move(parts));
    }

    void TearDown() override
    {
        model::KeychainStore::removeAppPassword();
        for (const char* key : kLockKeys)
            model::AppSettings::reset(key);
        AppModelFixture::TearDown();
    }

    // The widget below `root` whose accessible name is `name`, of that type where one is given (a row
    // carries its title as its name too).
    static GtkWidget* named(GtkWidget* root, const std::string& name, GType type = G_TYPE_INVALID)
    {
        for (GtkWidget* widget : trellisbay::testing::widgetsBelow(root))
            if ((type == G_TYPE_INVALID || G_TYPE_CHECK_INSTANCE_TYPE(widget, type))
                && trellisbay::testing::accessibleLabelIs(widget, name))
                return widget;
        return nullptr;
    }

    // Visible with every ancestor, as far as the widget tree goes.
    static bool shown(GtkWidget* widget)
    {
        for (; widget; widget = gtk_widget_get_parent(widget))
            if (!gtk_widget_get_visible(widget))
                return false;
        return true;
    }

    static void type(GtkWidget* field, const std::string& text)
    {
        gtk_editable_set_text(GTK_EDITABLE(field), text.c_str());
    }

    // A pointer click: an insensitive button takes none.
    static void click(GtkWidget* button)
    {
        ASSERT_NE(button, nullptr);
        if (gtk_widget_is_sensitive(button))
            g_signal_emit_by_name(button, "clicked");
    }

    trellisbay::testing::ScratchDir pamDir_;
};

} // namespace trellisbay::ui::testing
