#include "ui/detail_view.h"

#include <adwaita.h>

#include "app/app_lock.h"

namespace trellisbay::ui {

DetailView* DetailView::create(app::AppModel& model, app::TrellisbayCommands& commands)
{
    return Gtk::make_managed<DetailView>(model, commands);
}

DetailView::DetailView(app::AppModel& model, app::TrellisbayCommands&)
    : Gtk::Box(Gtk::Orientation::VERTICAL)
    , model_(model)
{
    auto* header = Glib::wrap(adw_header_bar_new());
    adw_header_bar_set_show_start_title_buttons(ADW_HEADER_BAR(header->gobj()), FALSE);
    append(*Gtk::manage(header));
    deck_.set_vexpand(true);
    deck_.set_hexpand(true);
    append(deck_);
    model_.signalStructureChanged().connect(sigc::hide(sigc::mem_fun(*this, &DetailView::updateDeck)));
    model_.signalSelectionChanged().connect(sigc::mem_fun(*this, &DetailView::updateDeck));
    model_.signalSessionsSynced().connect(sigc::mem_fun(*this, &DetailView::watchSessions));
    model_.lock().signalLockedChanged().connect(sigc::mem_fun(*this, &DetailView::updateDeck));
}

void DetailView::watchSessions()
{
    for (auto& connection : sessionConnections_)
        connection.disconnect();
    sessionConnections_.clear();
    for (const auto& [id, session] : model_.sessions().sessions())
        sessionConnections_.emplace_back(
            session->signalCaptureChanged().connect(sigc::mem_fun(*this, &DetailView::updateDeck)));
    updateDeck();
}

void DetailView::updateDeck()
{
    web::WebDeck::Contents contents;
    for (const auto& [id, session] : model_.sessions().sessions()) {
        contents.sessions.push_back(session);
        if (session->isCapturing())
            contents.capturingIDs.insert(id);
    }
    if (auto selected = model_.selectedService();
        selected && !model_.lock().isLocked() && model_.sessions().session(selected->id))
        contents.visibleID = selected->id;
    contents.cornerRadius = 10;
    deck_.update(contents);
}

} // namespace trellisbay::ui
