// The window's sheet and confirmation requests: a different value is told once, an equal one never.
#include "app/window_requests.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace trellisbay::app {
namespace {

// Sets sequences of sheets and confirmations on one WindowRequests and counts its two signals,
// which must fire for a changed value and stay quiet for an equal one.
TEST(WindowRequests, EachRequestIsToldOnlyWhenItChanges)
{
    const auto service = model::Uuid::random();
    const auto realm = model::Uuid::random();
    WindowRequests requests;
    int sheets = 0;
    int confirmations = 0;
    requests.signalSheetChanged().connect([&] { ++sheets; });
    requests.signalConfirmationChanged().connect([&] { ++confirmations; });

    // Four of the six steps change the value: the first sheet, the new kind, the dropped service
    // and the closing. The two repeats are quiet, closing twice included.
    const std::vector<std::optional<AppSheet>> sheetSteps = {
        AppSheet::editService(service),
        AppSheet::editService(service), // equal: nothing
        AppSheet::newGroup(realm, service), // another kind
        AppSheet::newGroup(realm), // same kind, other payload
        std::nullopt,
        std::nullopt,
    };
    for (const auto& step : sheetSteps)
        requests.setSheet(step);
    EXPECT_EQ(sheets, 4);
    EXPECT_EQ(requests.sheet(), std::nullopt);
    EXPECT_EQ(confirmations, 0) << "the two requests are independent";

    requests.setConfirmation(Confirmation::clearData(service));
    requests.setConfirmation(Confirmation::clearData(service));
    // Same service but another kind, so it counts as a change: three calls, two signals.
    requests.setConfirmation(Confirmation::deleteService(service));
    EXPECT_EQ(confirmations, 2);
    EXPECT_EQ(requests.confirmation(), Confirmation::deleteService(service));
    EXPECT_EQ(sheets, 4);
}

} // namespace
} // namespace trellisbay::app
