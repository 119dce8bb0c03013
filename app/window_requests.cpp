/*
 * Each setter compares first, stores second and emits last, so a slot that reads the value back
 * already finds the new one.
 */
#include "app/window_requests.h"

#include <utility>

namespace trellisbay::app {

void WindowRequests::setSheet(std::optional<AppSheet> sheet)
{
    if (sheet == sheet_)
        return;
    sheet_ = std::move(sheet);
    sheetChanged_.emit();
}

void WindowRequests::setConfirmation(std::optional<Confirmation> confirmation)
{
    if (confirmation == confirmation_)
        return;
    confirmation_ = std::move(confirmation);
    confirmationChanged_.emit();
}

} // namespace trellisbay::app
