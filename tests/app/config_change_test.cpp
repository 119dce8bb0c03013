// What ConfigChange reports between two configurations: the rows a list must insert, remove, move or
// redraw, and no more.
#include "app/config_change.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace trellisbay::app {
namespace {

using model::AppConfig;
using model::Uuid;

// Realm R: r1 r2 r3 r4 r5 ungrouped, r6 in group G. Realm S: s1. Realm T: empty.
class World {
public:
    // Builds the starting configuration and records a name for each id, so that expectations can
    // be written as names.
    World()
    {
        // This reference points into config.realms, and adding a realm may reallocate that vector.
        // R must therefore be complete before S is added, and r must not be used after that.
        auto& r = realm("R");
        model::ServiceGroup group;
        group.name = "G";
        names[group.id] = "G";
        groupG = group.id;
        r.groups.push_back(group);
        for (const char* name : { "r1", "r2", "r3", "r4", "r5" })
            service(r, name);
        service(r, "r6").groupID = groupG;
        service(realm("S"), "s1");
        realm("T");
    }

    // The returned reference stays valid until the next realm is added.
    model::Realm& realm(const std::string& name)
    {
        model::Realm realm;
        realm.name = name;
        names[realm.id] = name;
        config.realms.push_back(realm);
        return config.realms.back();
    }
    model::ServiceInstance& service(model::Realm& realm, const std::string& name)
    {
        model::ServiceInstance service;
        service.name = name;
        names[service.id] = name;
        realm.services.push_back(service);
        return realm.services.back();
    }
    // Takes the configuration to search as a parameter because the cases edit a copy. The copy
    // keeps the ids, so the same names lead to its realms.
    model::Realm& realmNamed(AppConfig& c, const std::string& name)
    {
        for (auto& realm : c.realms)
            if (names[realm.id] == name)
                return realm;
        // A mistyped name in a case ends the test with that name instead of editing the wrong
        // realm.
        throw std::runtime_error(name);
    }

    // Uses the recorded names and not the name fields, so a service renamed by a case still shows
    // under its first name, such as r2.
    std::string describe(const std::vector<Uuid>& ids)
    {
        std::string text;
        for (const auto& id : ids)
            text += (text.empty() ? "" : ",") + names[id];
        return text;
    }
    // "+s:" inserted, "-s:" removed, "~s:" moved, "*s:" changed services, the same with "r" for realms,
    // and "other" for the other fields.
    std::string describe(const ConfigChange& change)
    {
        std::string text;
        auto part = [&](const char* label, const std::vector<Uuid>& ids) {
            if (!ids.empty())
                text += std::string(text.empty() ? "" : " ") + label + describe(ids);
        };
        part("+s:", change.insertedServices);
        part("-s:", change.removedServices);
        part("~s:", change.movedServices);
        part("*s:", change.changedServices);
        part("+r:", change.insertedRealms);
        part("-r:", change.removedRealms);
        part("~r:", change.movedRealms);
        part("*r:", change.changedRealms);
        if (change.otherFields)
            text += std::string(text.empty() ? "" : " ") + "other";
        return text;
    }

    AppConfig config;
    Uuid groupG;
    // An id added by a case must be recorded here too, or its row would be described with an empty
    // name.
    std::map<Uuid, std::string> names;
};

TEST(ConfigChange, ReportsTheRowsThatChanged)
{
    // The edit receives the world for its names and ids, and the copy that it is to change.
    struct Case {
        const char* name;
        std::function<void(World&, AppConfig&)> edit;
        std::string expected;
    };
    // Finds the services of R in the given configuration. The edits that use it run while this
    // lambda is still in scope, so they may capture it by reference.
    auto services = [](World& w, AppConfig& c) -> std::vector<model::ServiceInstance>& {
        return w.realmNamed(c, "R").services;
    };
    const std::vector<Case> cases = {
        { "nothing", [](World&, AppConfig&) {}, "" },
        { "the selection alone",
            [](World& w, AppConfig& c) {
                // The selection is no row and is not counted among the other fields either, so the
                // change must come out empty.
                c.selectedRealmID = w.realmNamed(c, "S").id;
                c.selectedServiceID = w.realmNamed(c, "S").services[0].id;
            },
            "" },
        { "one service renamed", [&](World& w, AppConfig& c) { services(w, c)[1].name = "renamed"; },
            "*s:r2" },
        { "one service appended", [](World& w, AppConfig& c) { w.service(w.realmNamed(c, "T"), "t1"); },
            "+s:t1" },
        { "one service removed",
            [&](World& w, AppConfig& c) { services(w, c).erase(services(w, c).begin() + 2); }, "-s:r3" },
        // The last moved to the front: one move, not five.
        { "the last ungrouped service moved first",
            [&](World& w, AppConfig& c) {
                auto& list = services(w, c);
                // Turns r1 r2 r3 r4 r5 into r5 r1 r2 r3 r4. The range stops before index 5, so r6
                // keeps its place in the group.
                std::rotate(list.begin(), list.begin() + 4, list.begin() + 5);
            },
            "~s:r5" },
        { "two neighbours swapped",
            [&](World& w, AppConfig& c) { std::swap(services(w, c)[0], services(w, c)[1]); }, "~s:r2" },
        { "into the group: moved and changed",
            [&](World& w, AppConfig& c) {
                // The service is copied before it is erased, then added behind r6. Its new place
                // makes it moved, and its new groupID makes it changed, so it is reported in both
                // lists.
                auto& list = services(w, c);
                auto moved = list[0];
                moved.groupID = w.groupG;
                list.erase(list.begin());
                list.push_back(moved);
            },
            "~s:r1 *s:r1" },
        { "to another realm keeps its settings",
            [&](World& w, AppConfig& c) {
                // The copy goes into T unaltered. A different realm counts as a move, not as a
                // removal and an insertion, and since no field of the service differs it is not
                // reported as changed.
                auto moved = services(w, c)[0];
                services(w, c).erase(services(w, c).begin());
                w.realmNamed(c, "T").services.push_back(moved);
            },
            "~s:r1" },
        { "a group folded changes its realm only",
            [](World& w, AppConfig& c) { w.realmNamed(c, "R").groups[0].isCollapsed = true; }, "*r:R" },
        { "realm flags", [](World& w, AppConfig& c) { w.realmNamed(c, "S").isMuted = true; }, "*r:S" },
        { "a realm removed takes its services",
            [](World&, AppConfig& c) { c.realms.erase(c.realms.begin() + 1); }, "-s:s1 -r:S" },
        { "a realm added",
            [](World& w, AppConfig& c) {
                model::Realm added;
                // Recorded in the world's names although the realm goes into the edited copy
                // alone; otherwise the report would read "+r:" without a name.
                w.names[added.id] = "U";
                c.realms.push_back(added);
            },
            "+r:U" },
        { "realms reordered", [](World&, AppConfig& c) { std::swap(c.realms[1], c.realms[2]); }, "~r:T" },
        { "the disclaimer", [](World&, AppConfig& c) { c.acceptedDisclaimer = true; }, "other" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each case, because edits may add names to it.
        World w;
        // The edit works on a copy, so w.config remains the state before the change.
        AppConfig after = w.config;
        c.edit(w, after);
        const auto change = ConfigChange::between(w.config, after);
        EXPECT_EQ(w.describe(change), c.expected);
        // Any service or realm row counts as touching the realms, so this is false for the empty
        // report and for "other" alone. The disclaimer case thus gives a change that is not empty
        // and yet touches no realm.
        EXPECT_EQ(change.touchesRealms(), !c.expected.empty() && c.expected != "other");
        EXPECT_EQ(change.empty(), c.expected.empty());
    }
}

TEST(ConfigChange, AReversedListMovesAllButOne)
{
    World w;
    AppConfig after = w.config;
    auto& list = w.realmNamed(after, "R").services;
    // Reverses the five ungrouped services and leaves r6 at the end.
    std::reverse(list.begin(), list.begin() + 5);
    const auto change = ConfigChange::between(w.config, after);
    // In r5 r4 r3 r2 r1 no two services keep their earlier order, so one can stay and the other
    // four must move. The count is checked and not the names, so the test does not depend on which
    // one stays.
    EXPECT_EQ(change.movedServices.size(), 4u) << w.describe(change.movedServices);
    // A new position alone is not a change to the service itself.
    EXPECT_TRUE(change.changedServices.empty());
}

} // namespace
} // namespace trellisbay::app
