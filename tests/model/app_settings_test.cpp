// The settings accessor against the build's compiled schema (memory backend, as every test runs).
#include "model/app_settings.h"

#include <gtest/gtest.h>
#include <libintl.h>

#include <clocale>
#include <cstdlib>
#include <vector>

#include "model/settings_keys.h"
#include "support/translations.h"

namespace trellisbay::model {
namespace {

namespace keys = settings_keys;

class AppSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(AppSettings::schemaInstalled()) << "GSETTINGS_SCHEMA_DIR must name the build's schema";
        // Every key back to its default, so that the tests do not see each other's values.
        GSettingsSchema* schema = nullptr;
        g_object_get(AppSettings::gsettings(), "settings-schema", &schema, nullptr);
        gchar** names = g_settings_schema_list_keys(schema);
        for (gchar** name = names; *name; ++name)
            AppSettings::reset(*name);
        g_strfreev(names);
        g_settings_schema_unref(schema);
    }

    static bool userValueStored(const char* key)
    {
        GVariant* value = g_settings_get_user_value(AppSettings::gsettings(), key);
        if (value)
            g_variant_unref(value);
        return value != nullptr;
    }
};

TEST_F(AppSettingsTest, DefaultsApplyWithoutStoringAnything)
{
    EXPECT_EQ(AppSettings::theme(), "system");
    EXPECT_FALSE(AppSettings::doNotDisturb());
    EXPECT_TRUE(AppSettings::notificationPopups());
    EXPECT_FALSE(AppSettings::popupsSelectedRealmOnly());
    EXPECT_EQ(AppSettings::dockBadge(), DockBadge::all);
    EXPECT_FALSE(AppSettings::appLock());
    EXPECT_EQ(AppSettings::lockMethod(), "system");
    EXPECT_TRUE(AppSettings::lockOnScreenSaver());
    EXPECT_FALSE(AppSettings::offeredAppLock());
    EXPECT_EQ(AppSettings::lockAfterMinutes(), 5);
    EXPECT_TRUE(AppSettings::keepRunning());
    EXPECT_TRUE(AppSettings::checkForUpdates());
    EXPECT_EQ(AppSettings::lastUpdateCheck(), std::nullopt);
    EXPECT_EQ(AppSettings::skippedUpdateVersion(), "");
    EXPECT_EQ(AppSettings::language(), AppLanguage::system);

    // Reading a default stores nothing of the user's.
    for (const char* key : { keys::theme, keys::keepRunning, keys::lockAfterMinutes, keys::dockBadge })
        EXPECT_FALSE(userValueStored(key)) << key;
}

TEST_F(AppSettingsTest, SettersStoreUnderTheSchemaKeys)
{
    AppSettings::setKeepRunning(false);
    AppSettings::setLockAfterMinutes(15);
    AppSettings::setDockBadge(DockBadge::currentRealm);
    AppSettings::setTheme("cocoa");
    AppSettings::setLastUpdateCheck(1767139200.5);

    GSettings* settings = AppSettings::gsettings();
    EXPECT_FALSE(g_settings_get_boolean(settings, keys::keepRunning));
    EXPECT_EQ(g_settings_get_int64(settings, keys::lockAfterMinutes), 15);
    gchar* badge = g_settings_get_string(settings, keys::dockBadge);
    EXPECT_STREQ(badge, "currentRealm");
    g_free(badge);
    EXPECT_EQ(AppSettings::theme(), "cocoa");
    EXPECT_EQ(AppSettings::lastUpdateCheck(), 1767139200.5);
    EXPECT_EQ(AppSettings::dockBadge(), DockBadge::currentRealm);
}

TEST_F(AppSettingsTest, LanguageChoiceIsStoredAndSystemRemovesIt)
{
    AppSettings::applyLanguage(AppLanguage::de);
    EXPECT_EQ(AppSettings::language(), AppLanguage::de);
    EXPECT_TRUE(userValueStored(keys::language));

    AppSettings::applyLanguage(AppLanguage::en);
    EXPECT_EQ(AppSettings::language(), AppLanguage::en);

    AppSettings::applyLanguage(AppLanguage::system);
    EXPECT_FALSE(userValueStored(keys::language));
    EXPECT_EQ(AppSettings::language(), AppLanguage::system);
}

TEST(AppSettingsEnums, RawTextsRoundTripInDeclaredOrder)
{
    std::vector<std::string_view> languages;
    for (auto language : allAppLanguages()) {
        languages.push_back(rawText(language));
        EXPECT_EQ(appLanguageFromRaw(rawText(language)), language);
    }
    EXPECT_EQ(languages, (std::vector<std::string_view> { "system", "en", "de" }));

    std::vector<std::string_view> badges;
    for (auto badge : allDockBadges()) {
        badges.push_back(rawText(badge));
        EXPECT_EQ(dockBadgeFromRaw(rawText(badge)), badge);
    }
    EXPECT_EQ(badges, (std::vector<std::string_view> { "all", "currentRealm", "off" }));

    for (std::string_view unknown : { "", "All", "de-DE", "current realm", "none" }) {
        EXPECT_EQ(appLanguageFromRaw(unknown), std::nullopt) << unknown;
        EXPECT_EQ(dockBadgeFromRaw(unknown), std::nullopt) << unknown;
    }
}

TEST(AppSettingsEnums, DockBadgeTitlesAreLocalised)
{
    ASSERT_TRUE(trellisbay::testing::useBuildCatalogues())
        << "the tests name the build's compiled catalogues";

    trellisbay::testing::switchLanguage("en");
    EXPECT_EQ(title(DockBadge::all), "All realms");
    EXPECT_EQ(title(DockBadge::currentRealm), "Current realm only");
    EXPECT_EQ(title(DockBadge::off), "Off");

    trellisbay::testing::switchLanguage("de");
    EXPECT_EQ(title(DockBadge::all), "Alle Bereiche");
    EXPECT_EQ(title(DockBadge::currentRealm), "Nur aktueller Bereich");
    EXPECT_EQ(title(DockBadge::off), "Aus");

    g_unsetenv("LANGUAGE");
    std::setlocale(LC_ALL, "C");
}

} // namespace
} // namespace trellisbay::model
