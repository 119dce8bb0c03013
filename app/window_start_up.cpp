#include "app/window_start_up.h"

#include <glibmm/main.h>
#include <sigc++/adaptors/track_obj.h>

#include <memory>

namespace trellisbay::app {

namespace {

void waitForMap(Gtk::Window& window, AppModel& model);

// Waits for the first paint of a mapped window, then for an idle turn: the frame goes out first.
class FirstFrameWait {
public:
    FirstFrameWait(Gtk::Window& window, AppModel& model)
        : window_(window)
        , model_(model)
    {
        clock_ = gdk_surface_get_frame_clock(window.get_surface()->gobj());
        g_object_ref(clock_);
        handler_ = g_signal_connect(clock_, "after-paint", G_CALLBACK(onPainted), this);
        // A window hidden before its first frame waits for its next showing; one destroyed starts nothing.
        unmapped_ = window.signal_unmap().connect([this] { finish(false); });
    }

private:
    static void onPainted(GdkFrameClock*, gpointer self) { static_cast<FirstFrameWait*>(self)->finish(true); }

    void finish(bool painted)
    {
        g_signal_handler_disconnect(clock_, handler_);
        g_object_unref(clock_);
        unmapped_.disconnect();
        Gtk::Window& window = window_;
        AppModel& model = model_;
        delete this;
        if (painted)
            Glib::signal_idle().connect_once(
                sigc::track_obj([&window, &model] { start(window, model); }, window));
        else
            waitForMap(window, model);
    }

    Gtk::Window& window_;
    AppModel& model_;
    GdkFrameClock* clock_ = nullptr;
    gulong handler_ = 0;
    sigc::connection unmapped_;
};

void waitForMap(Gtk::Window& window, AppModel& model)
{
    auto connection = std::make_shared<sigc::connection>();
    *connection = window.signal_map().connect([&window, &model, connection] {
        connection->disconnect();
        new FirstFrameWait(window, model);
    });
}

} // namespace

void startWhenFirstMapped(Gtk::Window& window, AppModel& model)
{
    if (window.get_mapped()) {
        start(window, model);
        return;
    }
    waitForMap(window, model);
}

void start(Gtk::Window& window, AppModel& model)
{
    model.sessions().watchUserInput(window.gobj());
    model.syncSessions();
    model.removeOrphanedData();
    // A test run has no store and never asks the update feed.
    if (model.store() && model.updates())
        model.updates()->checkIfDue();
}

} // namespace trellisbay::app
