// Which page and mail reports become system notifications, what a click does, and the unread counts of
// the realm bar and the launcher badge: real web sessions under Xvfb on the harness's pages, a real
// notifier over a recording notification centre, and once the Unity launcher signal on the real bus.
#include "app/app_model.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app_model_fixture.h"
#include "model/app_settings.h"
#include "model/settings_keys.h"
#include "platform/launcher_badge_unity.h"

namespace trellisbay::app {
namespace {

using model::AppConfig;
using model::AppSettings;
using model::DockBadge;
using model::Unread;
using model::Uuid;
using testing::AppModelFixture;
using trellisbay::testing::spinUntil;
using web::testing::runInPage;
using namespace std::chrono_literals;

// The settings behind AppSettings are reached through static calls and are not part of the
// AppConfig that reset() restores. So they would outlive a model and leak from one case or test
// into the next, and this class resets them itself.
class AppModelNotificationsTest : public AppModelFixture {
protected:
    void SetUp() override
    {
        // The settings go back to their defaults first, because the base SetUp builds the model
        // and the model should start from them.
        restoreSettings();
        AppModelFixture::SetUp();
    }

    void TearDown() override
    {
        // The model is destroyed before the settings change, so none is left to react to the
        // reset.
        AppModelFixture::TearDown();
        restoreSettings();
    }

    static void restoreSettings()
    {
        namespace keys = model::settings_keys;
        // These are the four settings the tests here change. A test that sets another one has to
        // add its key, or the value stays for whatever runs next.
        for (const char* key :
            { keys::doNotDisturb, keys::notificationPopups, keys::popupsSelectedRealmOnly, keys::dockBadge })
            AppSettings::reset(key);
    }

    // What the desktop was given for one report: "title|subtitle|body", or "-" for nothing.
    std::string post(const Uuid& service, const std::string& title = "Ann")
    {
        // Past the notifier's rate window, so that only the model decides.
        desktop->clock.now += 61s;
        // The record belongs to the desktop, which start() keeps when it replaces the model, so
        // earlier notifications are still in the list. Growth is what tells that this report was
        // posted, not a non-empty list.
        const auto before = record->added.size();
        appModel->pageNotification(service, title, "Lunch?", std::nullopt);
        // Nothing is waited for: a notification not recorded by the time pageNotification returns
        // reads as "-". The helper therefore does not suit a test that sets deferAuthorization.
        if (record->added.size() == before)
            return "-";
        const auto& sent = record->added.back();
        return sent.title + "|" + sent.subtitle + "|" + sent.body;
    }

    // Edits the running model's configuration through the model, unlike the tests that prepare a
    // copy of initial and hand it to start().
    void change(const std::function<void(AppConfig&)>& edit) { appModel->updateConfig(edit); }

    // The editable counterpart of realm(). The name must already be in ids, since id() throws for
    // an unknown one; a known id that this configuration lacks ends in the throw below.
    model::Realm& realmIn(AppConfig& c, const std::string& name)
    {
        for (auto& realm : c.realms)
            if (realm.id == id(name))
                return realm;
        throw std::runtime_error("no realm " + name);
    }

    // A web service on one of the harness's pages.
    model::ServiceInstance page(const std::string& name, const std::string& address)
    {
        // makeService enters the name and its store in ids, so id(name) works from here on, but
        // the service belongs to no realm until the caller adds it. Using a name again points id()
        // at the newer service.
        auto service = makeService(name, "", "custom");
        service.customURL = address;
        service.blocksTrackers = false;
        return service;
    }

    std::shared_ptr<web::WebSession> session(const std::string& name)
    {
        // Null when the service has no session, so callers check the result before using it.
        return appModel->sessions().session(id(name));
    }

    // Changes the title in the real page and returns once the session reports the matching unread
    // state. The ASSERTs leave this helper and not the calling test, which carries on after a
    // failure. The title is placed between single quotes in the script, so it must not contain an
    // apostrophe or a backslash.
    void setTitle(const std::string& name, const std::string& title)
    {
        auto running = session(name);
        ASSERT_NE(running, nullptr) << name;
        ASSERT_EQ(
            runInPage(web::testing::webViewOf(*running), "document.title = '" + title + "'; return 1;"), "1");
        // The expected value comes from the same parser the application offers, so this waits for
        // the title to arrive and does not test the parsing. If the new title means the same
        // unread state as the old one, the wait ends at once.
        const auto expected = Unread::fromTitle(title);
        ASSERT_TRUE(spinUntil([&] { return running->unread() == expected; })) << name << " " << title;
    }
};

TEST_F(AppModelNotificationsTest, RoutingFollowsSettingsMutesTheRealmFilterAndTheLock)
{
    struct Case {
        const char* name;
        std::function<void()> setup;
        const char* service;
        std::string title;
        std::string sent;
    };
    // What a locked application shows: the service's name as title and the realm alone as
    // subtitle, with neither the sender "Ann" nor the text "Lunch?".
    const std::string hiddenA1 = "a1|A|New message";
    const std::vector<Case> cases = {
        { "sender only", [] {}, "a1", "Ann", "Ann|a1 \u00B7 A|New message" },
        { "full preview",
            [&] {
                change([&](AppConfig& c) {
                    serviceIn(c, "a2").notificationPreview = model::NotificationPreview::full;
                });
            },
            "a2", "Ann", "Ann|a2 \u00B7 A|Lunch?" },
        { "an empty title is posted as it is",
            [&] {
                // The page's empty title does not reach the desktop as such: the expected title is
                // the service's own name, "a2".
                change([&](AppConfig& c) {
                    serviceIn(c, "a2").notificationPreview = model::NotificationPreview::full;
                });
            },
            "a2", "", "a2|a2 \u00B7 A|Lunch?" },
        { "muted service", [&] { change([&](AppConfig& c) { serviceIn(c, "a1").isMuted = true; }); }, "a1",
            "Ann", "-" },
        { "unmuted again",
            [&] {
                change([&](AppConfig& c) { serviceIn(c, "a1").isMuted = true; });
                // A report made while muted, its result ignored. It must not hold back the one the
                // loop posts after unmuting.
                post(id("a1"));
                change([&](AppConfig& c) { serviceIn(c, "a1").isMuted = false; });
            },
            "a1", "Ann", "Ann|a1 \u00B7 A|New message" },
        { "muted realm", [&] { change([&](AppConfig& c) { realmIn(c, "B").isMuted = true; }); }, "b1", "Ann",
            "-" },
        { "do not disturb", [] { AppSettings::setDoNotDisturb(true); }, "a1", "Ann", "-" },
        { "pop-ups off", [] { AppSettings::setNotificationPopups(false); }, "a1", "Ann", "-" },
        { "selected realm only, another realm", [] { AppSettings::setPopupsSelectedRealmOnly(true); }, "b1",
            "Ann", "-" },
        { "selected realm only, the selected realm", [] { AppSettings::setPopupsSelectedRealmOnly(true); },
            "a1", "Ann", "Ann|a1 \u00B7 A|New message" },
        { "selected realm only, a stale selection means the first realm",
            [&] {
                AppSettings::setPopupsSelectedRealmOnly(true);
                // The random id matches no realm, so the filter falls back to A, the first one: a1
                // passes here and b1 is held back in the case after the next.
                change([](AppConfig& c) { c.selectedRealmID = Uuid::random(); });
            },
            "a1", "Ann", "Ann|a1 \u00B7 A|New message" },
        { "selected realm only, stale selection, another realm",
            [&] {
                AppSettings::setPopupsSelectedRealmOnly(true);
                change([](AppConfig& c) { c.selectedRealmID = Uuid::random(); });
            },
            "b1", "Ann", "-" },
        { "locked: no content, whatever the preview",
            [&] {
                // The full preview is set so that the missing text can come from nothing but the
                // lock; the default preview would hide "Lunch?" anyway.
                change([&](AppConfig& c) {
                    serviceIn(c, "a1").notificationPreview = model::NotificationPreview::full;
                });
                appModel->lock().setLocked(true);
            },
            "a1", "Ann", hiddenA1 },
        { "in front: the selected service gets none", [&] { appModel->setApplicationActive(true); }, "a1",
            "Ann", "-" },
        { "in front: another service does", [&] { appModel->setApplicationActive(true); }, "b1", "Ann",
            "Ann|b1 \u00B7 B|New message" },
        { "in front and locked: the selected service does",
            [&] {
                // Being selected and in front would silence a1, as two cases earlier; the lock
                // lifts that, but the content stays hidden.
                appModel->setApplicationActive(true);
                appModel->lock().setLocked(true);
            },
            "a1", "Ann", hiddenA1 },
        { "a service that is gone", [] {}, "gone", "Ann", "-" },
    };
    // Gives id() something to return for a service that no realm holds. It has to precede the
    // loop; reset() leaves ids alone, so the entry lasts.
    ids["gone"] = Uuid::random();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Configuration edits, the active flag and the lock end with the old model, while the
        // settings need their own reset. Both come before setup, which relies on a plain starting
        // state.
        reset();
        restoreSettings();
        c.setup();
        EXPECT_EQ(post(id(c.service), c.title), c.sent);
    }
}

TEST_F(AppModelNotificationsTest, WhatIsSentFollowsTheLockAtTheMomentOfSending)
{
    // The desktop answers the permission question on a later turn; the lock may change in between.
    change([&](AppConfig& c) { serviceIn(c, "a2").notificationPreview = model::NotificationPreview::full; });
    // Stays on for all the cases: it makes a1, the selected service, subject to silencing, while
    // a2 is announced either way.
    appModel->setApplicationActive(true);
    // The recording centre now keeps each permission answer in pendingAuthorizations until the
    // test calls it, which opens the gap in which the lock can change.
    record->deferAuthorization = true;
    struct Case {
        const char* name;
        bool lockedWhenPosted;
        bool lockedWhenSent;
        const char* service;
        std::string sent;
    };
    // The text goes out only when unlocked at both moments, so a2 posted locked and sent unlocked
    // is still "a2|A|New message". Whether a1 is shown at all depends on the second moment alone:
    // locked by then it appears, unlocked by then it gives "-".
    const std::vector<Case> cases = {
        { "locked in between: no content", false, true, "a2", "a2|A|New message" },
        { "unlocked in between: still none, as posted", true, false, "a2", "a2|A|New message" },
        { "locked throughout", true, true, "a2", "a2|A|New message" },
        { "unlocked throughout", false, false, "a2", "Ann|a2 · A|Lunch?" },
        // The selected service in front: shown only while locked, judged when sending.
        { "selected, locked in between", false, true, "a1", "a1|A|New message" },
        { "selected, unlocked in between", true, false, "a1", "-" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // post() cannot serve here, because it reads the record before the permission is answered;
        // its clock step is repeated so that the rate window does not swallow a case.
        desktop->clock.now += 61s;
        appModel->lock().setLocked(c.lockedWhenPosted);
        const auto before = record->added.size();
        appModel->pageNotification(id(c.service), "Ann", "Lunch?", std::nullopt);
        appModel->lock().setLocked(c.lockedWhenSent);
        // One request is pending even in the case that ends in "-", which shows that the selected
        // service is dropped after the answer and not when the report comes in. The check also
        // guards the front() below.
        ASSERT_EQ(record->pendingAuthorizations.size(), 1u);
        auto answer = std::move(record->pendingAuthorizations.front());
        // Emptied before the answer is given, so that the next case again finds exactly one
        // request.
        record->pendingAuthorizations.clear();
        answer(platform::NotificationCenter::Authorization::authorized);
        std::string sent = "-";
        if (record->added.size() > before)
            sent = record->added.back().title + "|" + record->added.back().subtitle + "|"
                + record->added.back().body;
        EXPECT_EQ(sent, c.sent);
    }
    appModel->lock().setLocked(false);
}

TEST_F(AppModelNotificationsTest, AClickSelectsTheServiceAndReachesThePageOnlyWithAPageId)
{
    AppConfig world = initial;
    // realms[1] is B, which is not selected at the start, so the click below has to change the
    // realm as well as the service.
    world.realms[1].services.push_back(page("p1", "http://a.test/notify.html"));
    start(world);
    appModel->syncSessions();
    auto p1 = session("p1");
    ASSERT_NE(p1, nullptr);
    ASSERT_TRUE(web::testing::waitForPage(*p1, "notify.html"));

    ASSERT_EQ(runInPage(web::testing::webViewOf(*p1), "make('Ann', {body: 'Hello'}); return 1;"), "1");
    ASSERT_TRUE(spinUntil([&] { return !record->added.empty(); }));
    // A copy, because the list of notifications can grow later and move its elements.
    const auto target = record->added.back().target;
    EXPECT_EQ(target.service, id("p1").str());
    ASSERT_TRUE(target.page.has_value());

    record->click(target);
    EXPECT_EQ(selection(), "B:p1");
    EXPECT_GE(record->activations, 1) << "brought to the front";
    EXPECT_TRUE(spinUntil([&] {
        // The click travels to the page's own process, so its event log is polled until the
        // handler has run.
        return runInPage(web::testing::webViewOf(*p1), "return events.join(',');").find("onclick:Ann")
            != std::string::npos;
    }));

    // Without a page id: the service is selected and no page hears of it.
    record->click({ id("b1").str(), std::nullopt });
    EXPECT_EQ(selection(), "B:b1");
    // p1's log already holds one onclick from the first click. A count that is still 1 shows that
    // this click selected the service without reaching the page.
    record->click({ id("p1").str(), std::nullopt });
    EXPECT_EQ(
        runInPage(web::testing::webViewOf(*p1), "return events.filter(e => e.startsWith('onclick')).length;"),
        "1");
    // Anything on the bus can click: a target that names no service does nothing.
    record->click({ "not-a-uuid", std::nullopt });
    EXPECT_EQ(selection(), "B:p1");

    // The page on screen of the front-most application raises no banner.
    appModel->setApplicationActive(true);
    const auto before = record->added.size();
    // The page's title change leaves it after the notification's message, on the same connection, and
    // the application handles both as they arrive: once the title is seen, the notification was decided.
    ASSERT_EQ(
        runInPage(web::testing::webViewOf(*p1), "make('Bob'); document.title = 'after Bob'; return 1;"), "1");
    ASSERT_TRUE(spinUntil([&] { return p1->title() == "after Bob"; }));
    EXPECT_EQ(record->added.size(), before);
}

TEST(AppModelBadgeText, NoneDotCountAndCap)
{
    EXPECT_EQ(AppModel::badgeText(Unread::none()), "");
    EXPECT_EQ(AppModel::badgeText(Unread::dot()), "\u2022");
    EXPECT_EQ(AppModel::badgeText(Unread::count(1)), "1");
    EXPECT_EQ(AppModel::badgeText(Unread::count(999)), "999");
    // The cap begins above 999: 999 is written out, 1000 is the first number to become "999+".
    EXPECT_EQ(AppModel::badgeText(Unread::count(1000)), "999+");
    EXPECT_EQ(AppModel::badgeText(Unread::count(123456)), "999+");
}

TEST_F(AppModelNotificationsTest, BadgesCountWhatTheSettingAndTheFlagsLetThrough)
{
    // A: t1, t2 muted, t3 without badge. B: u1. C muted: v1.
    AppConfig world = initial;
    world.realms[0].services = { page("t1", "http://a.test/title.html"),
        page("t2", "http://a.test/title.html"), page("t3", "http://a.test/title.html") };
    world.realms[0].groups.clear();
    world.realms[0].services[1].isMuted = true;
    world.realms[0].services[2].showsBadge = false;
    world.realms[1].services = { page("u1", "http://a.test/title.html") };
    world.realms[2].services = { page("v1", "http://a.test/title.html") };
    world.realms[2].isMuted = true;
    // a1 is no longer in realm A, so the selection moves to a service that is. id("t1") exists
    // only because page() has run above.
    world.selectedServiceID = id("t1");
    start(world);
    appModel->syncSessions();
    for (const auto* name : { "t1", "t2", "t3", "u1", "v1" })
        ASSERT_TRUE(web::testing::waitForPage(*session(name), "title.html")) << name;

    struct Titles {
        const char* t1;
        const char* u1;
    };
    // These three titles stay for the whole test. Their different numbers would show in a total
    // that wrongly included them: 998 and 1 must give 999, not 1004 with t2's 5.
    setTitle("t2", "(5) Chat");
    setTitle("t3", "(7) Chat");
    setTitle("v1", "(9) Chat");

    struct Case {
        const char* name;
        Titles titles;
        DockBadge setting;
        const char* selectedRealm;
        std::string text;
        // What the launcher is given, uncapped: 600 and 400 give the text "999+" but the number
        // 1000. Dots, nothing unread and the setting "off" give no number.
        std::optional<std::int64_t> count;
    };
    const std::vector<Case> cases = {
        { "600 and 400", { "(600) Chat", "(400) Chat" }, DockBadge::all, "A", "999+", 1000 },
        { "998 and 1", { "(998) Chat", "(1) Chat" }, DockBadge::all, "A", "999", 999 },
        { "only dots", { "\u2022 Chat", "* Chat" }, DockBadge::all, "A", "\u2022", std::nullopt },
        { "nothing unread", { "Chat", "Chat" }, DockBadge::all, "A", "", std::nullopt },
        { "current realm", { "(600) Chat", "(400) Chat" }, DockBadge::currentRealm, "A", "600", 600 },
        { "current realm, muted and selected", { "(600) Chat", "(400) Chat" }, DockBadge::currentRealm, "C",
            "9", 9 },
        { "off", { "(600) Chat", "(400) Chat" }, DockBadge::off, "A", "", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppSettings::setDockBadge(c.setting);
        // In the "muted and selected" case both titles equal those of the case before, so the new
        // 9 has to come from this change of realm. It is v1's count: a muted realm is left out of
        // the total for all realms but counted when it is the current one.
        appModel->selectRealm(id(c.selectedRealm));
        setTitle("t1", c.titles.t1);
        setTitle("u1", c.titles.u1);
        EXPECT_EQ(appModel->dockBadgeText(), c.text);
        // The last value handed to the launcher, so a text that changed without the launcher being
        // told fails here.
        EXPECT_EQ(record->badgeCounts.back(), c.count);
    }

    // The realm bar counts muted services but not those without a badge.
    setTitle("t1", "(600) Chat");
    // 605 is t1's 600 plus 5 from the muted t2; the 7 of t3 is left out.
    EXPECT_EQ(appModel->unreadCount(realm("A")), Unread::count(605));
    EXPECT_EQ(appModel->unreadCount(*appModel->service(id("t3"))), Unread::none());
    EXPECT_EQ(appModel->unreadCount(realm("C")), Unread::count(9));

    // Quiet notifications leave the counts alone.
    AppSettings::setDockBadge(DockBadge::all);
    // The last case left the badge off, hence the setting above. The expected 603 is t1's 600 plus
    // u1's 3, with the muted 5 and 9 still left out.
    AppSettings::setDoNotDisturb(true);
    setTitle("u1", "(3) Chat");
    EXPECT_EQ(appModel->dockBadgeText(), "603");
}

// The launcher badge as a dock sees it: Update signals of the Unity launcher entry on the session bus.
TEST_F(AppModelNotificationsTest, TheLauncherEntryOnTheBusFollowsTheCount)
{
    TRELLISBAY_REQUIRE_PEER("DBUS_SESSION_BUS_ADDRESS");
    GDBusConnection* sender = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(sender, nullptr);
    // A second, private connection, as g_bus_get_sync returns the one shared in the process. The
    // signals thus really pass through the bus, as they would to a dock. The message bus flag
    // makes the connection register there and get a name.
    GDBusConnection* listener = g_dbus_connection_new_for_address_sync(g_getenv("DBUS_SESSION_BUS_ADDRESS"),
        GDBusConnectionFlags(
            G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    ASSERT_NE(listener, nullptr);
    // The callback writes here through a plain pointer, so the vector must outlive the
    // subscription, which is removed before the test ends.
    std::vector<std::pair<std::int64_t, bool>> seen;
    const guint subscription = g_dbus_connection_signal_subscribe(
        listener, nullptr, "com.canonical.Unity.LauncherEntry", "Update", nullptr, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
            gpointer data) {
            const gchar* uri = nullptr;
            GVariant* properties = nullptr;
            // "&s" borrows the string from parameters, so uri is not freed; "@a{sv}" hands over a
            // reference, released below.
            g_variant_get(parameters, "(&s@a{sv})", &uri, &properties);
            // A lookup leaves its output untouched when the key is missing, so an Update without
            // these keys is recorded as -1 and hidden.
            gint64 count = -1;
            gboolean visible = false;
            g_variant_lookup(properties, "count", "x", &count);
            g_variant_lookup(properties, "count-visible", "b", &visible);
            g_variant_unref(properties);
            static_cast<std::vector<std::pair<std::int64_t, bool>>*>(data)->emplace_back(count, visible);
        },
        &seen, nullptr);

    AppConfig world = initial;
    world.realms[1].services = { page("u1", "http://a.test/title.html") };
    // start() takes the desktop's parts as they are, so the model is built by hand here to swap in
    // the real badge. As there, the old model goes first.
    appModel.reset();
    auto parts = desktop->parts();
    parts.launcherBadge
        = std::make_unique<platform::UnityLauncherBadge>(sender, "de.pellworth.trellisbay.desktop");
    appModel = std::make_unique<AppModel>(store, world, std::move(parts));
    appModel->syncSessions();
    ASSERT_TRUE(web::testing::waitForPage(*session("u1"), "title.html"));
    // u1 is in B while A is selected, so the 4 appears because the default badge setting counts
    // all realms.
    setTitle("u1", "(4) Chat");
    EXPECT_TRUE(
        spinUntil([&] { return !seen.empty() && seen.back() == std::pair<std::int64_t, bool>(4, true); }));
    setTitle("u1", "\u2022 Chat");
    EXPECT_TRUE(spinUntil([&] { return !seen.empty() && !seen.back().second; }))
        << "a dot has no count: hidden";

    // The model owns the badge that sends on this connection, so it goes before the references are
    // dropped. The reset in TearDown then finds nothing to do.
    appModel.reset();
    g_dbus_connection_signal_unsubscribe(listener, subscription);
    g_object_unref(listener);
    g_object_unref(sender);
}

} // namespace
} // namespace trellisbay::app
