// The one place where the model's requests for a form sheet or a confirmation become windows over the
// main window, together with the two it shows by itself: the disclaimer until it is accepted, and
// then, once, the offer of the app lock. While the application is locked none of them is shown: one
// that is open when it locks is hidden, with what was typed into it, and comes back on unlocking.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/app_model.h"
#include "app/app_sheet.h"

namespace trellisbay::ui {

// What builds the window for each kind of sheet request; a kind without a builder is not shown.
struct SheetBuilders {
    using Build = std::function<std::unique_ptr<Gtk::Window>(const app::AppSheet&)>;
    // `done` records that the offer was made, which closes it.
    using BuildOffer = std::function<std::unique_ptr<Gtk::Window>(std::function<void()> done)>;

    Build addService;
    Build editService;
    Build newRealm;
    Build editRealm;
    Build newGroup;
    Build editGroup;
    BuildOffer lockSetup;

    const Build& forKind(app::AppSheet::Kind kind) const;

    // The realm and group forms over `model`, which outlives them; the rest left empty.
    static SheetBuilders forms(app::AppModel& model);
};

class SheetPresenter : public sigc::trackable {
public:
    // Both outlive the presenter. Sheets are shown only while `parent` is mapped.
    SheetPresenter(app::AppModel& model, Gtk::Window& parent, SheetBuilders builders);
    ~SheetPresenter();
    SheetPresenter(const SheetPresenter&) = delete;
    SheetPresenter& operator=(const SheetPresenter&) = delete;

    // Replaces the table; a request still waiting for its builder is shown with the new one.
    void setBuilders(SheetBuilders builders);
    // What the disclaimer's "Quit" does; by default the application's quit command.
    void setQuit(std::function<void()> quit) { quit_ = std::move(quit); }

    // The windows made for the current requests, shown or held back; null where there is none.
    Gtk::Window* sheet() const { return sheet_.get(); }
    Gtk::Window* disclaimer() const { return disclaimer_.get(); }
    Gtk::Window* lockOffer() const { return offer_.get(); }
    Gtk::Window* confirmation() const { return confirmation_.get(); }

private:
    void sync();
    void update();
    void updateSheet();
    void updateConfirmation();
    void updateOffer(bool wanted);
    void showOrHide(Gtk::Window* window, bool shown);
    // Calls `dismissed` when the user closes the window; it is hidden then.
    void watchDismissal(Gtk::Window& window, std::function<void()> dismissed);
    // Hidden now, deleted in a later turn: the window may be inside one of its own signals.
    void retire(std::unique_ptr<Gtk::Window>& window);
    void sheetDismissed();
    void confirmationAnswered();
    void offerDone();

    // Borrowed.
    app::AppModel& model_;
    Gtk::Window& parent_;

    SheetBuilders builders_;
    std::function<void()> quit_;

    // Owned windows, and the requests they were made for.
    std::unique_ptr<Gtk::Window> sheet_;
    std::optional<app::AppSheet> sheetRequest_;
    std::unique_ptr<Gtk::Window> confirmation_;
    std::optional<app::Confirmation> confirmationRequest_;
    std::unique_ptr<Gtk::Window> disclaimer_;
    std::unique_ptr<Gtk::Window> offer_;
    std::vector<std::unique_ptr<Gtk::Window>> retired_;

    bool syncing_ = false;
    bool syncAgain_ = false;
    // Ended with the presenter; the settings object outlives it.
    std::vector<sigc::connection> settingsConnections_;
    // Deferred work holds this weakly.
    std::shared_ptr<SheetPresenter*> alive_;
};

} // namespace trellisbay::ui
