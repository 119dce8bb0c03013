// The unread states the window and the launcher show, from what sessions and mailboxes report: which
// services are told as changed, when the signal is quiet, and what the launcher badge counts.
#include "app/unread_router.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace trellisbay::app {
namespace {

using model::DockBadge;
using model::Unread;
using model::Uuid;

// Feeds an UnreadRouter a config and a table of reported states, then checks what comes out: the
// ids its signal carries, the badge text and the count given to the launcher. A test edits
// `reported` or `config`, calls update(), and reads `told`, `router` and `badge`. The router gets
// the config and the mode through update(), so an edit needs a following update() before it is
// checked. Ids are mapped to short names and back, which lets expectations be written as text such
// as "a2 b1".
class RecordingBadge final : public platform::LauncherBadge {
public:
    void setCount(std::optional<std::int64_t> count) override { counts.push_back(count); }
    // One entry per setCount call, so the size tells how often the launcher was set; nullopt
    // stands for no number.
    std::vector<std::optional<std::int64_t>> counts;
};

// Realm A: a1, a2. Realm B: b1. The reported states live in `reported`, by name.
class UnreadRouterTest : public ::testing::Test {
protected:
    UnreadRouterTest()
    {
        // The reference points into config.realms and may dangle once realm B is pushed, so a1 and
        // a2 are added first.
        auto& a = realm("A");
        service(a, "a1");
        service(a, "a2");
        service(realm("B"), "b1");
        // Joins the names with spaces, so a signal without services leaves an empty string in
        // `told`, while no signal leaves no entry.
        router.signalUnreadChanged().connect([this](const std::vector<Uuid>& services) {
            std::string text;
            for (const auto& id : services)
                text += (text.empty() ? "" : " ") + names[id];
            told.push_back(text);
        });
    }

    model::Realm& realm(const std::string& name)
    {
        model::Realm realm;
        names[realm.id] = name;
        config.realms.push_back(realm);
        return config.realms.back();
    }
    // byName keeps the id after the service is erased, which lets a test bring the same service
    // back.
    void service(model::Realm& realm, const std::string& name)
    {
        model::ServiceInstance service;
        names[service.id] = name;
        byName[name] = service.id;
        realm.services.push_back(service);
    }
    model::ServiceInstance& find(const std::string& name)
    {
        for (auto& realm : config.realms)
            for (auto& service : realm.services)
                if (names[service.id] == name)
                    return service;
        // An unknown name fails the test instead of yielding a wrong service.
        throw std::runtime_error(name);
    }

    // `selected` is an index into config.realms: 0 is realm A, nullopt is no realm.
    void update(DockBadge mode = DockBadge::all, std::optional<std::size_t> selected = 0)
    {
        router.update(config, selected, mode);
    }

    model::AppConfig config;
    std::map<Uuid, std::string> names;
    std::map<std::string, Uuid> byName;
    std::map<std::string, Unread> reported;
    RecordingBadge badge;
    // Declared after names, reported and badge, because its callback and pointer use them and they
    // must outlive it. A service with no entry in `reported` counts as none.
    UnreadRouter router { [this](const model::ServiceInstance& service) {
                             auto found = reported.find(names[service.id]);
                             return found == reported.end() ? Unread::none() : found->second;
                         },
        &badge };
    std::vector<std::string> told;
};

TEST_F(UnreadRouterTest, TellsOnceWithTheServicesWhoseStateChanged)
{
    update();
    EXPECT_TRUE(told.empty()) << "all none from the start: nothing to tell";

    reported["a2"] = Unread::count(3);
    reported["b1"] = Unread::dot();
    update();
    // One signal carries both ids, in config order. The dot of b1 adds nothing to the text "3".
    EXPECT_EQ(told, (std::vector<std::string> { "a2 b1" }));
    EXPECT_EQ(router.badgeText(), "3");

    update();
    EXPECT_EQ(told.size(), 1u) << "a report that changed nothing is not told";
    EXPECT_EQ(badge.counts.size(), 3u) << "the launcher is set on every update";

    reported["a2"] = Unread::count(4);
    update();
    EXPECT_EQ(told.back(), "a2");
    EXPECT_EQ(router.unreadCount(config.realms[0]), Unread::count(4));

    // Badge off: the service's state shows as none and is told; a muted one still shows.
    find("a2").showsBadge = false;
    find("b1").isMuted = true;
    update();
    EXPECT_EQ(told.back(), "a2");
    EXPECT_EQ(router.unreadCount(find("a2")), Unread::none());
    EXPECT_EQ(router.unreadCount(config.realms[1]), Unread::dot());
    EXPECT_EQ(router.badgeText(), "") << "the muted dot is not on the launcher";
    EXPECT_EQ(badge.counts.back(), std::nullopt);
}

TEST_F(UnreadRouterTest, TheBadgeAloneChangingIsToldWithNoService)
{
    reported["a1"] = Unread::count(2);
    reported["b1"] = Unread::count(5);
    update();
    told.clear();
    // Only the realms counted change: every service shows what it showed.
    update(DockBadge::currentRealm, 1);
    // The text went from "7" (2 + 5) to "5", so the signal fires once with an empty list.
    EXPECT_EQ(told, (std::vector<std::string> { "" }));
    EXPECT_EQ(router.badgeText(), "5");
    EXPECT_EQ(badge.counts.back(), 5);
}

TEST_F(UnreadRouterTest, TheLauncherCountsWhatTheModeAndTheFlagsLetThrough)
{
    reported["a1"] = Unread::count(600);
    reported["a2"] = Unread::count(400);
    reported["b1"] = Unread::dot();
    struct Case {
        const char* name;
        DockBadge mode;
        std::optional<std::size_t> selected;
        std::function<void()> flags;
        std::string text;
        std::optional<std::int64_t> count;
    };
    // a1 and a2 add up to 1000: the text stops at "999+" while the launcher gets the full number.
    // A dot has no number, so the launcher gets nullopt for it, and beside a count the dot does
    // not show.
    const std::vector<Case> cases = {
        { "all", DockBadge::all, 0, [] {}, "999+", 1000 },
        { "off", DockBadge::off, 0, [] {}, "", std::nullopt },
        { "current realm B: a dot", DockBadge::currentRealm, 1, [] {}, "\u2022", std::nullopt },
        { "current realm, muted, still counts", DockBadge::currentRealm, 0,
            [this] { config.realms[0].isMuted = true; }, "999+", 1000 },
        { "all skips a paused realm", DockBadge::all, 0, [this] { config.realms[0].isPaused = true; },
            "\u2022", std::nullopt },
        { "no realm on screen", DockBadge::currentRealm, std::nullopt, [] {}, "", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so flags set by an earlier case are cleared before the next
        // one sets its own.
        for (auto& realm : config.realms)
            realm.isMuted = realm.isPaused = false;
        c.flags();
        update(c.mode, c.selected);
        EXPECT_EQ(router.badgeText(), c.text);
        EXPECT_EQ(badge.counts.back(), c.count);
    }
}

TEST_F(UnreadRouterTest, ServicesThatLeaveAreForgottenAndNewOnesTold)
{
    reported["a1"] = Unread::count(1);
    update();
    told.clear();
    config.realms[0].services.erase(config.realms[0].services.begin());
    service(config.realms[1], "b2");
    // The total stays 1 as a1 leaves and b2 comes, so the signal is due to b2 and not to the badge
    // text.
    reported["b2"] = Unread::count(1);
    update();
    EXPECT_EQ(told, (std::vector<std::string> { "b2" })) << "a1 left: its row went with it";
    // a1 back with the same state is new again.
    config.realms[0].services.insert(config.realms[0].services.begin(), model::ServiceInstance {});
    // With the old id, `names` and `reported` lead to a1 again, still with its count of 1. Had its
    // former state been kept, this update would name no service.
    config.realms[0].services.front().id = byName["a1"];
    update();
    EXPECT_EQ(told.back(), "a1");
}

TEST(UnreadRouterWithoutLauncher, StillComputesTheText)
{
    model::AppConfig config;
    config.realms.emplace_back().services.emplace_back();
    // The null pointer means there is no launcher to set; the text and the signal do not depend on
    // one.
    UnreadRouter router([](const model::ServiceInstance&) { return Unread::count(7); }, nullptr);
    int told = 0;
    router.signalUnreadChanged().connect([&](const std::vector<Uuid>&) { ++told; });
    router.update(config, 0, DockBadge::all);
    EXPECT_EQ(router.badgeText(), "7");
    EXPECT_EQ(told, 1);
}

} // namespace
} // namespace trellisbay::app
