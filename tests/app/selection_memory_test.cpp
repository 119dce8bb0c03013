// Which service a realm shows again when it is entered.
#include "app/selection_memory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trellisbay::app {
namespace {

// Keeps the services in the order given, which the tests depend on: the front one is what a realm
// falls back to.
model::Realm realmOf(const std::vector<model::Uuid>& services)
{
    model::Realm realm;
    for (const auto& id : services) {
        model::ServiceInstance service;
        service.id = id;
        realm.services.push_back(service);
    }
    return realm;
}

TEST(SelectionMemory, TheRememberedServiceWhileTheRealmHoldsItElseTheFirst)
{
    const auto first = model::Uuid::random();
    const auto second = model::Uuid::random();
    const auto elsewhere = model::Uuid::random();
    // Each row is one visit: the services the realm holds now, the one it was left on, and the one
    // to show. An empty left means that leave() is not called for this realm.
    struct Case {
        const char* name;
        std::vector<model::Uuid> services;
        std::optional<model::Uuid> left; // the service shown when the realm was left, if it was
        std::optional<model::Uuid> shown;
    };
    const std::vector<Case> cases = {
        { "never left", { first, second }, std::nullopt, first },
        { "left on its second", { first, second }, second, second },
        { "its service went elsewhere", { first, second }, elsewhere, first },
        { "empty, never left", {}, std::nullopt, std::nullopt },
        { "empty since", {}, second, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh memory for each row, so no row sees what an earlier one stored.
        SelectionMemory memory;
        const auto realm = realmOf(c.services);
        if (c.left)
            memory.leave(realm.id, *c.left);
        // Another realm's memory is its own.
        memory.leave(model::Uuid::random(), first);
        // The remembered id is checked against the realm as it is now: elsewhere is not among its
        // services, so first is shown, and an empty realm gives nothing even though second was
        // remembered.
        EXPECT_EQ(memory.serviceToShow(realm), c.shown);
    }
}

// A later leave replaces the earlier one for the same realm: after second and then first, the
// answer is first.
TEST(SelectionMemory, TheLastLeaveCounts)
{
    const auto first = model::Uuid::random();
    const auto second = model::Uuid::random();
    const auto realm = realmOf({ first, second });
    SelectionMemory memory;
    memory.leave(realm.id, second);
    memory.leave(realm.id, first);
    EXPECT_EQ(memory.serviceToShow(realm), first);
}

} // namespace
} // namespace trellisbay::app
