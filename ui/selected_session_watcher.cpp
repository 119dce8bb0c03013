/*
 * Turns the separate signals of one web session into a single signal that names the aspect
 * changed, so a listener stays connected while the session behind it is exchanged. A session
 * already torn down is treated as none, both when it is handed in and when it is read back.
 */
#include "ui/selected_session_watcher.h"

#include <utility>

namespace trellisbay::ui {

SelectedSessionWatcher::~SelectedSessionWatcher()
{
    disconnect();
}

void SelectedSessionWatcher::disconnect()
{
    for (auto& connection : connections_)
        connection.disconnect();
    connections_.clear();
}

std::shared_ptr<web::WebSession> SelectedSessionWatcher::session() const
{
    auto session = session_.lock();
    if (session && session->isTornDown())
        return nullptr;
    return session;
}

void SelectedSessionWatcher::watch(std::shared_ptr<web::WebSession> session)
{
    if (session && session->isTornDown())
        session.reset();
    // Compared before session_ is overwritten. Watching the same session again renews the
    // connections without telling target, and an expired former session locks to null, so going
    // from it to none is no move.
    const bool moved = session != session_.lock();
    disconnect();
    session_ = session;
    if (session) {
        const auto forward = [this](Aspect aspect) { return [this, aspect] { changed_.emit(aspect); }; };
        // The session's signals die with it, and these connections with them; the watcher ends them
        // itself when it moves on or goes.
        connections_.push_back(session->signalTitleChanged().connect(forward(Aspect::title)));
        connections_.push_back(session->signalLoadingChanged().connect(forward(Aspect::loading)));
        connections_.push_back(session->signalHistoryChanged().connect(forward(Aspect::history)));
        connections_.push_back(session->signalCaptureChanged().connect(forward(Aspect::capture)));
        connections_.push_back(session->signalLastErrorChanged().connect(forward(Aspect::lastError)));
    }
    // Told last, so that a listener calling session() already gets the new one.
    if (moved)
        changed_.emit(Aspect::target);
}

} // namespace trellisbay::ui
