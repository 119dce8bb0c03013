#include "ui/forms/sheet_presenter.h"

#include "model/app_settings.h"
#include "model/settings_keys.h"
#include "platform/main_loop.h"
#include "ui/forms/confirmation_dialog.h"
#include "ui/forms/disclaimer_view.h"
#include "ui/forms/group_form.h"
#include "ui/forms/realm_form.h"
#include "ui/forms/sheet_frame.h"

namespace trellisbay::ui {

using app::AppSheet;
using model::AppSettings;

const SheetBuilders::Build& SheetBuilders::forKind(AppSheet::Kind kind) const
{
    switch (kind) {
    case AppSheet::Kind::addService:
        return addService;
    case AppSheet::Kind::editService:
        return editService;
    case AppSheet::Kind::newRealm:
        return newRealm;
    case AppSheet::Kind::editRealm:
        return editRealm;
    case AppSheet::Kind::newGroup:
        return newGroup;
    case AppSheet::Kind::editGroup:
        return editGroup;
    }
    return addService;
}

SheetBuilders SheetBuilders::forms(app::AppModel& model)
{
    SheetBuilders builders;
    builders.newRealm = [&model](const AppSheet&) { return RealmForm::create(model, std::nullopt); };
    // A realm that is gone by now gets the form for a new one.
    builders.editRealm = [&model](const AppSheet& sheet) {
        std::optional<model::Realm> realm;
        for (const auto& stored : model.config().realms)
            if (sheet.realm && stored.id == *sheet.realm) {
                realm = stored;
                break;
            }
        return RealmForm::create(model, std::move(realm));
    };
    builders.newGroup = [&model](const AppSheet& sheet) -> std::unique_ptr<Gtk::Window> {
        if (!sheet.realm)
            return nullptr;
        return GroupForm::create(model, *sheet.realm, std::nullopt, sheet.service);
    };
    builders.editGroup = [&model](const AppSheet& sheet) -> std::unique_ptr<Gtk::Window> {
        if (!sheet.realm || !sheet.group)
            return nullptr;
        return GroupForm::create(model, *sheet.realm, sheet.group, std::nullopt);
    };
    return builders;
}

SheetPresenter::SheetPresenter(app::AppModel& model, Gtk::Window& parent, SheetBuilders builders)
    : model_(model)
    , parent_(parent)
    , builders_(std::move(builders))
    , alive_(std::make_shared<SheetPresenter*>(this))
{
    quit_ = [this] { parent_.activate_action("app.quit"); };
    model_.signalSheetChanged().connect(sigc::mem_fun(*this, &SheetPresenter::sync));
    model_.signalConfirmationChanged().connect(sigc::mem_fun(*this, &SheetPresenter::sync));
    model_.signalConfigChanged().connect(sigc::mem_fun(*this, &SheetPresenter::sync));
    model_.lock().signalLockedChanged().connect(sigc::mem_fun(*this, &SheetPresenter::sync));
    parent_.signal_map().connect(sigc::mem_fun(*this, &SheetPresenter::sync));
    parent_.signal_unmap().connect(sigc::mem_fun(*this, &SheetPresenter::sync));
    auto settings = AppSettings::settings();
    for (const char* key : { model::settings_keys::offeredAppLock, model::settings_keys::appLock })
        settingsConnections_.push_back(
            settings->signal_changed(key).connect(sigc::hide(sigc::mem_fun(*this, &SheetPresenter::sync))));
    sync();
}

SheetPresenter::~SheetPresenter()
{
    for (auto& connection : settingsConnections_)
        connection.disconnect();
}

void SheetPresenter::setBuilders(SheetBuilders builders)
{
    builders_ = std::move(builders);
    sync();
}

void SheetPresenter::sync()
{
    // A window made or closed here can report back at once; that report runs after this round.
    if (syncing_) {
        syncAgain_ = true;
        return;
    }
    syncing_ = true;
    do {
        syncAgain_ = false;
        update();
    } while (syncAgain_);
    syncing_ = false;
}

void SheetPresenter::update()
{
    const bool disclaimerWanted = !model_.config().acceptedDisclaimer;
    if (disclaimerWanted && !disclaimer_)
        disclaimer_ = DisclaimerView::create(model_, [this] {
            if (quit_)
                quit_();
        });
    else if (!disclaimerWanted && disclaimer_)
        retire(disclaimer_);
    updateOffer(!disclaimerWanted && !AppSettings::offeredAppLock() && !AppSettings::appLock());
    updateSheet();
    updateConfirmation();

    // Nothing shows over a locked window, nor over one that is not on screen. The first run's two
    // sheets come before anything the model asks for.
    const bool open = !model_.lock().isLocked() && parent_.get_mapped();
    showOrHide(disclaimer_.get(), open);
    showOrHide(offer_.get(), open && !disclaimer_);
    const bool requests = open && !disclaimer_ && !offer_;
    showOrHide(sheet_.get(), requests);
    showOrHide(confirmation_.get(), requests);
}

void SheetPresenter::updateOffer(bool wanted)
{
    if (!wanted) {
        if (offer_)
            retire(offer_);
        return;
    }
    if (offer_ || !builders_.lockSetup)
        return;
    offer_ = builders_.lockSetup([self = std::weak_ptr<SheetPresenter*>(alive_)] {
        if (auto presenter = self.lock())
            (*presenter)->offerDone();
    });
    if (offer_)
        watchDismissal(*offer_, [this] { offerDone(); });
}

void SheetPresenter::offerDone()
{
    // The setting's change closes the offer.
    AppSettings::setOfferedAppLock(true);
    sync();
}

void SheetPresenter::updateSheet()
{
    const auto& request = model_.sheet();
    if (request != sheetRequest_) {
        if (sheet_)
            retire(sheet_);
        sheetRequest_ = request;
    }
    if (!sheetRequest_ || sheet_)
        return;
    if (const auto& build = builders_.forKind(sheetRequest_->kind))
        sheet_ = build(*sheetRequest_);
    if (sheet_)
        watchDismissal(*sheet_, [this] { sheetDismissed(); });
}

void SheetPresenter::sheetDismissed()
{
    retire(sheet_);
    sheetRequest_.reset();
    model_.setSheet(std::nullopt);
}

void SheetPresenter::updateConfirmation()
{
    const auto& request = model_.confirmation();
    if (request != confirmationRequest_) {
        if (confirmation_)
            retire(confirmation_);
        confirmationRequest_ = request;
        if (request) {
            auto dialog = ConfirmationDialog::create(model_, *request);
            dialog->signalAnswered().connect(sigc::mem_fun(*this, &SheetPresenter::confirmationAnswered));
            confirmation_ = std::move(dialog);
        }
    }
}

void SheetPresenter::confirmationAnswered()
{
    retire(confirmation_);
    confirmationRequest_.reset();
    model_.setConfirmation(std::nullopt);
}

void SheetPresenter::showOrHide(Gtk::Window* window, bool shown)
{
    if (!window || window->get_visible() == shown)
        return;
    if (shown) {
        window->set_transient_for(parent_);
        window->set_modal(true);
        window->present();
    } else {
        window->set_visible(false);
    }
}

void SheetPresenter::watchDismissal(Gtk::Window& window, std::function<void()> dismissed)
{
    if (auto* sheet = dynamic_cast<SheetFrame*>(&window)) {
        sheet->signalDismissed().connect(std::move(dismissed));
        return;
    }
    window.signal_close_request().connect(
        [&window, dismissed = std::move(dismissed)] {
            window.set_visible(false);
            dismissed();
            return true;
        },
        false);
}

void SheetPresenter::retire(std::unique_ptr<Gtk::Window>& window)
{
    if (!window)
        return;
    window->set_visible(false);
    retired_.push_back(std::move(window));
    platform::runWhenIdle([self = std::weak_ptr<SheetPresenter*>(alive_)] {
        if (auto presenter = self.lock())
            (*presenter)->retired_.clear();
    });
}

} // namespace trellisbay::ui
