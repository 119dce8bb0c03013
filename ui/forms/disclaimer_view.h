// The first-run disclaimer: shown until the user accepts it, which is recorded in the configuration;
// nothing else closes it. "Quit" ends the program and records nothing.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>

#include "app/app_model.h"
#include "ui/forms/sheet_frame.h"

namespace trellisbay::ui {

class DisclaimerView : public Gtk::Box {
public:
    // The sheet, which refuses Escape and close requests; `quit` ends the program.
    static std::unique_ptr<SheetFrame> create(app::AppModel& model, std::function<void()> quit);

    DisclaimerView(BaseObjectType* box, const Glib::RefPtr<Gtk::Builder>& builder, app::AppModel& model);

    // "I understand and accept": records the acceptance and writes the configuration. The sheet stays
    // until its owner sees the acceptance.
    void accept();

private:
    // Borrowed: the model outlives every window.
    app::AppModel& model_;
};

} // namespace trellisbay::ui
