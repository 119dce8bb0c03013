/*
 * Assembles the disclaimer sheet and records its acceptance. create() puts the view into a frame
 * whose confirm button calls accept(), while the leading button only runs the quit callback.
 * accept() changes and saves the configuration but does not touch the sheet.
 */
#include "ui/forms/disclaimer_view.h"

#include "model/i18n.h"
#include "ui/forms/disclaimer_text.h"
#include "ui/view_template.h"

namespace trellisbay::ui {

namespace {

constexpr int kWidth = 560;

} // namespace

std::unique_ptr<SheetFrame> DisclaimerView::create(app::AppModel& model, std::function<void()> quit)
{
    auto sheet = SheetFrame::createForm(kWidth, -1, SheetFrame::Dismissal::refused);
    auto* view = buildView<DisclaimerView>(
        "/de/pellworth/trellisbay/ui/disclaimer_view.ui", "disclaimer_view", model);
    sheet->setForm(*view);
    sheet->set_title(tr("Before you start"));
    sheet->setConfirmLabel(tr("I understand and accept"));
    sheet->setOnConfirm(sigc::mem_fun(*view, &DisclaimerView::accept));
    // The callback is moved into the handler because create() has returned long before the click.
    // An empty one makes the button do nothing.
    sheet->addLeadingButton(tr("Quit")).signal_clicked().connect([quit = std::move(quit)] {
        if (quit)
            quit();
    });
    // Return accepts from wherever the focus starts.
    sheet->confirmButton().grab_focus();
    return sheet;
}

DisclaimerView::DisclaimerView(
    BaseObjectType* box, const Glib::RefPtr<Gtk::Builder>& builder, app::AppModel& model)
    : Gtk::Box(box)
    , model_(model)
{
    builder->get_widget<Gtk::Label>("title")->set_text(tr("Before you start"));
    builder->get_widget<Gtk::Label>("subtitle")->set_text(tr("Please read this once."));
    builder->get_widget<Gtk::Box>("points_slot")->append(*DisclaimerText::create());
}

void DisclaimerView::accept()
{
    // The flag is set before save(), so that the configuration being saved already contains it.
    model_.updateConfig([](model::AppConfig& config) { config.acceptedDisclaimer = true; });
    model_.save(false);
}

} // namespace trellisbay::ui
