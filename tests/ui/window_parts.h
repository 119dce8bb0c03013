// What the application hands its main window: the commands, over an update checker that is never asked.
#pragma once

#include "app/app_model.h"
#include "app/trellisbay_commands.h"
#include "app/update_checker.h"

namespace trellisbay::ui {

struct WindowParts {
    explicit WindowParts(app::AppModel& model)
        : updates(
            app::UpdateChecker::Options {}, [](const web::Alert&, std::function<void(int)>) {},
            platform::GioUriLauncher::shared(), platform::SystemClock::shared())
        , commands(model, updates)
    {
    }
    app::UpdateChecker updates;
    app::TrellisbayCommands commands;
};

} // namespace trellisbay::ui
