// The form sheet and the confirmation that the window is asked to show. Views and menu commands set
// them, the window resets them when dismissed; setting an equal value tells no one.
#pragma once

#include <sigc++/sigc++.h>

#include <optional>

#include "app/app_sheet.h"

namespace trellisbay::app {

class WindowRequests {
public:
    const std::optional<AppSheet>& sheet() const { return sheet_; }
    void setSheet(std::optional<AppSheet> sheet);
    sigc::signal<void()>& signalSheetChanged() { return sheetChanged_; }

    const std::optional<Confirmation>& confirmation() const { return confirmation_; }
    void setConfirmation(std::optional<Confirmation> confirmation);
    sigc::signal<void()>& signalConfirmationChanged() { return confirmationChanged_; }

private:
    std::optional<AppSheet> sheet_;
    std::optional<Confirmation> confirmation_;
    sigc::signal<void()> sheetChanged_;
    sigc::signal<void()> confirmationChanged_;
};

} // namespace trellisbay::app
