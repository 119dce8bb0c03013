// The settings accessor against the build's compiled schema (memory backend, as every test runs).
#include "model/app_settings.h"

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gsettingsbackend.h>

#include <gtest/gtest.h>
#include <libintl.h>

#include <clocale>
#include <cstdlib>
#include <vector>

#include "model/settings_keys.h"
#include "support/test_env.h"
#include "support/translations.h"

namespace trellisbay::model {
namespace {

namespace keys = settings_keys;

// The settings object is shared by the whole process, so the tests depend on this reset and not on
// the order in which they run.
class AppSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes first because GSettings aborts the process when a schema is not installed. The
        // assertion turns that into a readable failure.
        ASSERT_TRUE(AppSettings::schemaInstalled()) << "GSETTINGS_SCHEMA_DIR must name the build's schema";
        // Every key back to its default, so that the tests do not see each other's values.
        GSettingsSchema* schema = nullptr;
        // Reading the property hands out a reference of its own, which is released at the end.
        g_object_get(AppSettings::gsettings(), "settings-schema", &schema, nullptr);
        // Asking the schema for its keys means that a key added later is reset without a change
        // here. The list ends with a null pointer and belongs to the caller.
        gchar** names = g_settings_schema_list_keys(schema);
        for (gchar** name = names; *name; ++name)
            AppSettings::reset(*name);
        g_strfreev(names);
        g_settings_schema_unref(schema);
    }

    // Tells a stored value from a default, which the normal getters cannot: a key that the user
    // set to its default value still counts as stored. GSettings returns null when there is no
    // user value.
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
    EXPECT_EQ(AppSettings::theme(), AppTheme::system);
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
    // No value rather than time zero, so that "not checked yet" stays distinct from a real time.
    EXPECT_EQ(AppSettings::lastUpdateCheck(), std::nullopt);
    EXPECT_EQ(AppSettings::skippedUpdateVersion(), "");
    EXPECT_EQ(AppSettings::language(), AppLanguage::system);

    // Reading a default stores nothing of the user's.
    for (const char* key : { keys::theme, keys::keepRunning, keys::lockAfterMinutes, keys::dockBadge })
        EXPECT_FALSE(userValueStored(key)) << key;
}

// Writes through the accessor and reads the raw keys through the C interface. A setter and getter
// that shared the same wrong key would pass a plain round trip but fail here.
TEST_F(AppSettingsTest, SettersStoreUnderTheSchemaKeys)
{
    AppSettings::setKeepRunning(false);
    AppSettings::setLockAfterMinutes(15);
    AppSettings::setDockBadge(DockBadge::currentRealm);
    AppSettings::setTheme(AppTheme::cocoa);
    // The half second is exact in binary floating point, so the comparison further down can ask
    // for equality.
    AppSettings::setLastUpdateCheck(1767139200.5);

    GSettings* settings = AppSettings::gsettings();
    EXPECT_FALSE(g_settings_get_boolean(settings, keys::keepRunning));
    EXPECT_EQ(g_settings_get_int64(settings, keys::lockAfterMinutes), 15);
    // The C getter returns a new string that the caller has to free, hence the copies held just
    // long enough to compare.
    gchar* badge = g_settings_get_string(settings, keys::dockBadge);
    EXPECT_STREQ(badge, "currentRealm");
    g_free(badge);
    EXPECT_EQ(AppSettings::theme(), AppTheme::cocoa);
    gchar* theme = g_settings_get_string(settings, keys::theme);
    // The stored word differs from the name of the enumerator, and existing settings depend on it.
    EXPECT_STREQ(theme, "poo");
    g_free(theme);
    EXPECT_EQ(AppSettings::lastUpdateCheck(), 1767139200.5);
    EXPECT_EQ(AppSettings::dockBadge(), DockBadge::currentRealm);
}

// Following the system is stored as no value at all. Choosing it after English must therefore
// remove the key, not write the word "system".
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
    // Checks both directions, value to text and text to value, and gathers the texts so that their
    // order can be compared as well.
    for (const auto& entry : casesOf<AppLanguage>()) {
        languages.push_back(rawText(entry.value));
        EXPECT_EQ(fromRaw<AppLanguage>(entry.raw), entry.value);
    }
    EXPECT_EQ(languages, (std::vector<std::string_view> { "system", "en", "de" }));

    std::vector<std::string_view> badges;
    for (const auto& entry : casesOf<DockBadge>()) {
        badges.push_back(rawText(entry.value));
        EXPECT_EQ(fromRaw<DockBadge>(entry.raw), entry.value);
    }
    EXPECT_EQ(badges, (std::vector<std::string_view> { "all", "currentRealm", "off" }));

    // Matching is exact: other capitals, a regional form or an added space give no value, and
    // nothing is guessed from a near miss.
    for (std::string_view unknown : { "", "All", "de-DE", "current realm", "none" }) {
        EXPECT_EQ(fromRaw<AppLanguage>(unknown), std::nullopt) << unknown;
        EXPECT_EQ(fromRaw<DockBadge>(unknown), std::nullopt) << unknown;
        EXPECT_EQ(fromRaw<AppTheme>(unknown), std::nullopt) << unknown;
    }
}

// The schema's choices as GSettings holds them; empty for a key without.
std::vector<std::string> schemaChoices(const char* key)
{
    GSettingsSchema* schema = nullptr;
    g_object_get(AppSettings::gsettings(), "settings-schema", &schema, nullptr);
    GSettingsSchemaKey* schemaKey = g_settings_schema_get_key(schema, key);
    GVariant* range = g_settings_schema_key_get_range(schemaKey);
    const gchar* kind = nullptr;
    GVariant* values = nullptr;
    // The range is a pair of a kind and a value whose type depends on that kind. The kind is
    // borrowed from the pair, so the pair must live until it has been compared; the value is a
    // reference to release.
    g_variant_get(range, "(&sv)", &kind, &values);
    std::vector<std::string> result;
    // For other kinds the result stays empty, which is how the caller recognises a key with free
    // text.
    if (std::string_view(kind) == "enum") {
        GVariantIter iter;
        g_variant_iter_init(&iter, values);
        const gchar* value = nullptr;
        // The texts are borrowed from the variant, so they are copied into the result before the
        // variant is released.
        while (g_variant_iter_next(&iter, "&s", &value))
            result.emplace_back(value);
    }
    g_variant_unref(values);
    g_variant_unref(range);
    g_settings_schema_key_unref(schemaKey);
    g_settings_schema_unref(schema);
    return result;
}

// Keeps the order of the table, so a comparison with the schema also fails when the two list the
// same texts in a different order.
template <typename Enum> std::vector<std::string> tableTexts()
{
    std::vector<std::string> result;
    for (const auto& entry : casesOf<Enum>())
        result.emplace_back(entry.raw);
    return result;
}

// A key whose texts the schema does not list would be refused on write; one the table does not know
// would read back as the default.
TEST_F(AppSettingsTest, SchemaChoicesAreTheTablesTexts)
{
    EXPECT_EQ(schemaChoices(keys::theme), tableTexts<AppTheme>());
    EXPECT_EQ(schemaChoices(keys::dockBadge), tableTexts<DockBadge>());
    EXPECT_EQ(schemaChoices(keys::language), tableTexts<AppLanguage>());
    // The lock method has no table and is handled as plain text, so its choices are spelled out
    // here.
    EXPECT_EQ(schemaChoices(keys::lockMethod), (std::vector<std::string> { "system", "appPassword" }));
    EXPECT_EQ(casesOf<AppTheme>().size(), 14u);
    EXPECT_EQ(casesOf<AppTheme>().front().value, AppTheme::system);
    // Free texts stay free.
    EXPECT_TRUE(schemaChoices(keys::skippedUpdateVersion).empty());
}

// Takes in the whole table, then an old settings file whose word for one theme is no longer
// written.
TEST_F(AppSettingsTest, EveryThemeStoresUnderItsOwnTextAndReadsBack)
{
    for (const auto& entry : casesOf<AppTheme>()) {
        AppSettings::setTheme(entry.value);
        gchar* stored = g_settings_get_string(AppSettings::gsettings(), keys::theme);
        EXPECT_EQ(std::string(stored), entry.raw);
        g_free(stored);
        EXPECT_EQ(AppSettings::theme(), entry.value) << entry.raw;
    }
    // The name an earlier menu stored for the Cocoa theme.
    // GSettings refuses to write it, so it is read from a settings file as another build left it.
    trellisbay::testing::ScratchDir scratch;
    const auto file = scratch.path() / "settings.ini";
    trellisbay::testing::writeFile(file, "[trellisbay]\ntheme='cocoa'\n");
    // The group "trellisbay" stands for the keys directly below the given path, which is why the
    // file has its key under that heading.
    GSettingsBackend* backend
        = g_keyfile_settings_backend_new(file.c_str(), "/de/pellworth/trellisbay/", "trellisbay");
    GSettingsSchema* schema = nullptr;
    g_object_get(AppSettings::gsettings(), "settings-schema", &schema, nullptr);
    // A second settings object on the same schema but on the file's backend. The shared object and
    // the other tests are not affected.
    GSettings* stored = g_settings_new_full(schema, backend, nullptr);
    gchar* theme = g_settings_get_string(stored, keys::theme);
    // The old word "cocoa" already comes out of GSettings as "poo", so the table needs no entry
    // for the old spelling.
    EXPECT_STREQ(theme, "poo");
    EXPECT_EQ(fromRaw<AppTheme>(theme), AppTheme::cocoa);
    g_free(theme);
    g_object_unref(stored);
    g_settings_schema_unref(schema);
    g_object_unref(backend);
}

// Widgets bind to the same object that the C interfaces use.
TEST_F(AppSettingsTest, OneSettingsObjectForBothInterfaces)
{
    auto settings = AppSettings::settings();
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->gobj(), AppSettings::gsettings());
    // Asking again must give the same object, not a second one on the same keys.
    EXPECT_EQ(AppSettings::settings(), settings);
    // Written through the C++ object and read through the accessor, which shows that both reach
    // the same store.
    settings->set_boolean(keys::doNotDisturb, true);
    EXPECT_TRUE(AppSettings::doNotDisturb());
}

TEST(AppSettingsEnums, DockBadgeTitlesAreLocalised)
{
    // Without the catalogues the German titles would come back in English, so the test stops here
    // with a reason.
    ASSERT_TRUE(trellisbay::testing::useBuildCatalogues())
        << "the tests name the build's compiled catalogues";

    trellisbay::testing::switchLanguage("en");
    EXPECT_EQ(title(DockBadge::all), "All realms");
    EXPECT_EQ(title(DockBadge::currentRealm), "Current realm only");
    EXPECT_EQ(title(DockBadge::off), "Off");

    // The same calls must now give German, so titles have to be looked up at the time of the call
    // and not kept from the first use.
    trellisbay::testing::switchLanguage("de");
    EXPECT_EQ(title(DockBadge::all), "Alle Bereiche");
    EXPECT_EQ(title(DockBadge::currentRealm), "Nur aktueller Bereich");
    EXPECT_EQ(title(DockBadge::off), "Aus");

    // Puts the process back into the plain locale, because language and locale are global and
    // would reach tests that run later.
    g_unsetenv("LANGUAGE");
    std::setlocale(LC_ALL, "C");
}

} // namespace
} // namespace trellisbay::model
