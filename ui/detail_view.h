// The detail column of the main window: the selected service's page out of the deck that holds every
// running service's page, its mail view, or a message that says why nothing is shown and offers the one
// action that helps; a header bar with the page's navigation and the service's actions; a banner when
// the page's last load failed. It holds no state of its own beyond the widgets: everything follows the
// model, the selected session and the lock.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/app_model.h"
#include "app/trellisbay_commands.h"
#include "mail/mailbox.h"
#include "platform/uri_launcher.h"
#include "ui/selected_session_watcher.h"
#include "web/web_deck.h"

namespace trellisbay::ui {

class ErrorBanner;
class MessageView;

class DetailView : public Gtk::Box {
public:
    // Builds the view that shows a mailbox; the window plugs in the mail view.
    using MailViewFactory = std::function<Gtk::Widget*(mail::Mailbox&)>;

    // What the pane shows, in front of the deck unless it is the page.
    enum class Content { page, welcome, noAddress, paused, turnedOff, progress, mailSettings, mail };

    // A managed view from its template.
    static DetailView* create(app::AppModel& model, app::TrellisbayCommands& commands);

    DetailView(BaseObjectType* box, const Glib::RefPtr<Gtk::Builder>& builder, app::AppModel& model,
        app::TrellisbayCommands& commands);
    ~DetailView() override;

    // Until one is set, a mail service with a mailbox shows a plain placeholder. The view built last
    // stays while the same mailbox is shown.
    void setMailViewFactory(MailViewFactory factory);
    // Where "Open in browser" hands the page's address; the desktop's default handler unless set.
    // Borrowed: outlives the view.
    void setUriLauncher(platform::UriLauncher& launcher) { launcher_ = &launcher; }

    // The header bar's button that brings back a hidden sidebar; the window shows it while needed.
    Gtk::Widget& showSidebarButton() { return *showSidebar_; }

    Content content() const { return content_; }
    web::WebDeck& deck() { return *deck_; }

private:
    void render();
    void renderToolbar();
    void renderBanner();
    void renderMail(const std::shared_ptr<mail::Mailbox>& mailbox);
    void updateDeck();
    void sessionsSynced();
    void watchSessions();
    void selectedSessionChanged(SelectedSessionWatcher::Aspect aspect);

    // Actions of the buttons.
    void openInBrowser();
    void toggleMuted();
    void turnOn();
    void resumeRealm();
    void openSettings();
    // Runs the command `name` when it is enabled; an empty target for one without a parameter.
    void run(const char* name, const Glib::VariantBase& target);

    // What the pane shows for the model as it is now.
    Content derive() const;

    // Borrowed: the model and the commands outlive every window.
    app::AppModel& model_;
    app::TrellisbayCommands& commands_;
    platform::UriLauncher* launcher_ = nullptr;

    // Template children.
    Gtk::Widget* showSidebar_ = nullptr;
    Gtk::Widget* windowTitle_ = nullptr;
    Gtk::Box* navigation_ = nullptr;
    Gtk::Button* back_ = nullptr;
    Gtk::Button* forward_ = nullptr;
    Gtk::Box* actions_ = nullptr;
    Gtk::Button* microphone_ = nullptr;
    Gtk::Button* camera_ = nullptr;
    Gtk::Spinner* loading_ = nullptr;
    Gtk::Button* reload_ = nullptr;
    Gtk::Button* openInBrowser_ = nullptr;
    Gtk::Button* notifications_ = nullptr;
    Gtk::MenuButton* serviceMenu_ = nullptr;
    Gtk::Box* bannerSlot_ = nullptr;
    Gtk::Overlay* contentOverlay_ = nullptr;
    Gtk::Stack* states_ = nullptr;
    Gtk::Box* mailSlot_ = nullptr;

    // Children owned by the widget tree.
    web::WebDeck* deck_ = nullptr;
    ErrorBanner* banner_ = nullptr;
    MessageView* welcome_ = nullptr;
    MessageView* noAddress_ = nullptr;
    MessageView* paused_ = nullptr;
    MessageView* turnedOff_ = nullptr;
    MessageView* mailSettings_ = nullptr;
    Gtk::Widget* mailView_ = nullptr;

    Content content_ = Content::welcome;
    MailViewFactory mailViewFactory_;
    // The mailbox the mail slot was filled for; a new one, or a new factory, fills it again.
    std::weak_ptr<mail::Mailbox> mailShown_;
    bool mailFilled_ = false;

    SelectedSessionWatcher watcher_;
    // The capture state of every session, for the deck; made again when the sessions change.
    std::vector<sigc::connection> captureConnections_;
    std::vector<sigc::connection> modelConnections_;
};

} // namespace trellisbay::ui
