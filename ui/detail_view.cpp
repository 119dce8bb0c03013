/*
 * Picks what the detail pane shows from the model, the selected session and the lock, then brings
 * the widgets in line with that choice. Model, mailbox and lock signals lead to render(), which
 * stores the result of derive() in content_ and then updates the mail slot, the state stack, the
 * deck, the toolbar and the banner from it. Finer changes of the watched session arrive in
 * selectedSessionChanged(), which redraws only the parts they touch. The buttons leave content_
 * alone: they act on the session or run a command.
 */
#include "ui/detail_view.h"

#include <adwaita.h>

#include <string>
#include <utility>

#include "app/app_lock.h"
#include "model/i18n.h"
#include "model/service_address.h"
#include "model/service_type.h"
#include "ui/error_banner.h"
#include "ui/message_view.h"
#include "ui/service_menu.h"
#include "ui/symbol_icons.h"
#include "ui/theme_styles.h"
#include "ui/view_template.h"

namespace trellisbay::ui {

namespace {

using Aspect = SelectedSessionWatcher::Aspect;

// The name of the stack page for a content. The constructor adds pages under these names and
// render() looks them up, so both sides have to go through here. The page itself has no stack
// page: it maps to "progress", which stays unseen because render() hides the whole stack then.
const char* stateName(DetailView::Content content)
{
    switch (content) {
    case DetailView::Content::page:
    case DetailView::Content::progress:
        return "progress";
    case DetailView::Content::welcome:
        return "welcome";
    case DetailView::Content::noAddress:
        return "no-address";
    case DetailView::Content::paused:
        return "paused";
    case DetailView::Content::turnedOff:
        return "turned-off";
    case DetailView::Content::mailSettings:
        return "mail-settings";
    case DetailView::Content::mail:
        return "mail";
    }
    return "progress";
}

void setAccessibleName(Gtk::Widget& widget, const std::string& name)
{
    // The property list is variadic and ends at -1; without that end mark GTK would read on past
    // the arguments.
    gtk_accessible_update_property(
        GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str(), -1);
}

// An icon-only control: the symbol, its help text, and that text as its accessible name.
void dress(Gtk::Widget& control, const char* symbol, const std::string& help)
{
    if (auto* button = dynamic_cast<Gtk::Button*>(&control))
        button->set_icon_name(std::string(iconForSymbol(symbol)));
    else if (auto* menu = dynamic_cast<Gtk::MenuButton*>(&control))
        menu->set_icon_name(std::string(iconForSymbol(symbol)));
    // renderToolbar() comes through here on each run, often with the same text, so an unchanged
    // tooltip is left as it is.
    if (control.get_tooltip_text().raw() != help)
        control.set_tooltip_text(help);
    setAccessibleName(control, help);
}

// The shortcut of a command as the desktop writes it ("Ctrl+R"), from the command table itself.
std::string shortcutLabel(const std::string& action)
{
    // Only the first accelerator of the first matching entry counts. An entry without accelerators
    // is skipped, and one that can't be parsed gives an empty text, which withShortcut() turns
    // into the bare name.
    for (const auto& shortcut : app::TrellisbayCommands::shortcuts()) {
        if (shortcut.action != action || shortcut.accels.empty())
            continue;
        guint key = 0;
        GdkModifierType modifiers {};
        if (!gtk_accelerator_parse(shortcut.accels.front().c_str(), &key, &modifiers))
            return {};
        // GTK hands over a newly allocated string: it is copied first and then released with
        // g_free().
        char* label = gtk_accelerator_get_label(key, modifiers);
        std::string text = label ? label : "";
        g_free(label);
        return text;
    }
    return {};
}

// "Reload (Ctrl+R)", or the bare name when the command has no shortcut.
std::string withShortcut(const char* name, const char* nameWithShortcut, const std::string& action)
{
    const std::string shortcut = shortcutLabel(action);
    if (shortcut.empty())
        return tr(name);
    // The translated format has to keep its single %s, which takes the shortcut's label.
    return Glib::ustring::sprintf(tr(nameWithShortcut), shortcut);
}

// Adds a centred button to the message's action area and returns it for the caller to connect. The
// button is managed, so it goes with the message and the pointer must not be kept beyond that.
Gtk::Button* makeActionButton(MessageView& message, const std::string& label)
{
    auto* button = Gtk::make_managed<Gtk::Button>(label);
    button->set_halign(Gtk::Align::CENTER);
    setAccessibleName(*button, label);
    message.actions().append(*button);
    return button;
}

// Only web addresses go to the browser: another scheme could start any program the desktop has a
// handler for.
bool isWebAddress(const char* uri)
{
    if (!uri)
        return false;
    const char* scheme = g_uri_peek_scheme(uri);
    return scheme && (std::string_view(scheme) == "http" || std::string_view(scheme) == "https");
}

} // namespace

DetailView* DetailView::create(app::AppModel& model, app::TrellisbayCommands& commands)
{
    return buildView<DetailView>(
        "/de/pellworth/trellisbay/ui/detail_view.ui", "detail_view", model, commands);
}

// The initialisers only look up template children; everything else is built in the body. The
// signals are connected last and sessionsSynced() closes the constructor, because its render()
// needs the banner, the deck and all the messages in place.
DetailView::DetailView(BaseObjectType* box, const Glib::RefPtr<Gtk::Builder>& builder, app::AppModel& model,
    app::TrellisbayCommands& commands)
    : Gtk::Box(box)
    , model_(model)
    , commands_(commands)
    , launcher_(&platform::GioUriLauncher::shared())
    , showSidebar_(builder->get_widget<Gtk::Widget>("show_sidebar"))
    , windowTitle_(builder->get_widget<Gtk::Widget>("window_title"))
    , navigation_(builder->get_widget<Gtk::Box>("navigation"))
    , back_(builder->get_widget<Gtk::Button>("back"))
    , forward_(builder->get_widget<Gtk::Button>("forward"))
    , actions_(builder->get_widget<Gtk::Box>("actions"))
    , microphone_(builder->get_widget<Gtk::Button>("microphone"))
    , camera_(builder->get_widget<Gtk::Button>("camera"))
    , loading_(builder->get_widget<Gtk::Spinner>("loading"))
    , reload_(builder->get_widget<Gtk::Button>("reload"))
    , openInBrowser_(builder->get_widget<Gtk::Button>("open_in_browser"))
    , notifications_(builder->get_widget<Gtk::Button>("notifications"))
    , serviceMenu_(builder->get_widget<Gtk::MenuButton>("service_menu"))
    , bannerSlot_(builder->get_widget<Gtk::Box>("banner_slot"))
    , contentOverlay_(builder->get_widget<Gtk::Overlay>("content"))
    , states_(builder->get_widget<Gtk::Stack>("states"))
    , mailSlot_(builder->get_widget<Gtk::Box>("mail_slot"))
{
    installSymbolIcons();

    dress(*back_, "chevron.left", withShortcut("Back", "Back (%s)", "app.go-back"));
    dress(*forward_, "chevron.right", withShortcut("Forward", "Forward (%s)", "app.go-forward"));
    dress(*reload_, "arrow.clockwise", withShortcut("Reload", "Reload (%s)", "app.reload"));
    dress(*openInBrowser_, "arrow.up.right.square", tr("Open this page in your browser"));
    dress(*serviceMenu_, "ellipsis.circle", tr("Service settings and actions"));
    // Built when it opens, from the model as it is then: building it on every switch of services
    // would cost more than the rest of the switch.
    serviceMenu_->set_create_popup_func([this] {
        // While locked the menu gets an empty model, just as it does when no service is selected.
        const auto service = model_.lock().isLocked() ? std::nullopt : model_.selectedService();
        serviceMenu_->set_menu_model(
            service ? ServiceMenu::build(model_, service->id) : Glib::RefPtr<Gio::Menu> {});
    });
    setAccessibleName(*loading_, tr("Loading"));

    // This handler and the four after it ask the watcher for its session at the moment of the
    // click, so they need no reconnecting when the selection changes and do nothing when there is
    // no session.
    back_->signal_clicked().connect([this] {
        if (auto session = watcher_.session())
            session->goBack();
    });
    forward_->signal_clicked().connect([this] {
        if (auto session = watcher_.session())
            session->goForward();
    });
    reload_->signal_clicked().connect([this] {
        if (auto session = watcher_.session())
            session->reload();
    });
    microphone_->signal_clicked().connect([this] {
        if (auto session = watcher_.session())
            session->toggleMicrophone();
    });
    camera_->signal_clicked().connect([this] {
        if (auto session = watcher_.session())
            session->toggleCamera();
    });
    openInBrowser_->signal_clicked().connect(sigc::mem_fun(*this, &DetailView::openInBrowser));
    notifications_->signal_clicked().connect(sigc::mem_fun(*this, &DetailView::toggleMuted));

    banner_ = ErrorBanner::create();
    banner_->set_visible(false);
    banner_->setRetry([this] {
        if (auto session = watcher_.session())
            session->reload();
    });
    bannerSlot_->append(*banner_);

    // The deck is the overlay's main child and stays there for the life of the view; messages and
    // mail are shown by the stack, which render() hides when the page is to be seen.
    deck_ = Gtk::make_managed<web::WebDeck>();
    deck_->set_hexpand(true);
    deck_->set_vexpand(true);
    contentOverlay_->set_child(*deck_);

    // The messages, each with the one action that helps; their texts with names are set when shown.
    welcome_ = MessageView::create(tr("Welcome to Trellisbay"),
        tr("Add the services you use to this realm. Each one gets its own private session, separate from "
           "everything else."),
        "bubble.left.and.bubble.right");
    auto* addService = makeActionButton(*welcome_, tr("Add service…"));
    addService->add_css_class("suggested-action");
    applyProminentButton(*addService);
    // This command takes no parameter, so run() gets an empty variant and passes null on to the
    // action.
    addService->signal_clicked().connect([this] { run("add-service", {}); });

    noAddress_ = MessageView::create(tr("No address yet"),
        tr("This service needs the address of your server or provider."), "link.badge.plus");
    makeActionButton(*noAddress_, tr("Open settings…"))
        ->signal_clicked()
        .connect(sigc::mem_fun(*this, &DetailView::openSettings));

    // The title stays empty here because it names the realm; render() fills it in while this
    // message is the current one.
    paused_ = MessageView::create({},
        tr("No service in this realm is running, so nothing comes in and no "
           "notifications appear."),
        "pause.circle");
    makeActionButton(*paused_, tr("Resume realm"))
        ->signal_clicked()
        .connect(sigc::mem_fun(*this, &DetailView::resumeRealm));

    turnedOff_ = MessageView::create({}, tr("It is not loaded and sends no notifications."), "power");
    makeActionButton(*turnedOff_, tr("Turn on"))
        ->signal_clicked()
        .connect(sigc::mem_fun(*this, &DetailView::turnOn));

    mailSettings_ = MessageView::create(tr("No mail account yet"),
        tr("This service needs the settings of your mail account before it can fetch mail."),
        "envelope.fill");
    makeActionButton(*mailSettings_, tr("Open settings…"))
        ->signal_clicked()
        .connect(sigc::mem_fun(*this, &DetailView::openSettings));

    // The pages "progress" and "mail" are not added here, so the template has to bring them:
    // render() uses the page it looks up without a null check.
    states_->add(*welcome_, stateName(Content::welcome));
    states_->add(*noAddress_, stateName(Content::noAddress));
    states_->add(*paused_, stateName(Content::paused));
    states_->add(*turnedOff_, stateName(Content::turnedOff));
    states_->add(*mailSettings_, stateName(Content::mailSettings));

    // The watcher is a member and goes with the view, so this connection isn't kept; those to the
    // model, which lives longer, are collected for the destructor.
    watcher_.signalChanged().connect(sigc::mem_fun(*this, &DetailView::selectedSessionChanged));
    // The signal carries an argument that render() doesn't take; sigc::hide drops it.
    modelConnections_.push_back(
        model_.signalStructureChanged().connect(sigc::hide(sigc::mem_fun(*this, &DetailView::render))));
    modelConnections_.push_back(
        model_.signalSelectionChanged().connect(sigc::mem_fun(*this, &DetailView::render)));
    modelConnections_.push_back(
        model_.signalSessionsSynced().connect(sigc::mem_fun(*this, &DetailView::sessionsSynced)));
    modelConnections_.push_back(
        model_.lock().signalLockedChanged().connect(sigc::mem_fun(*this, &DetailView::render)));
    // A service waiting on the progress page moves on to its mail view when its mailbox turns up,
    // and back when it is gone.
    modelConnections_.push_back(
        model_.mail().signalMailboxesChanged().connect(sigc::mem_fun(*this, &DetailView::render)));
    // Serves as the first render, and also connects to the sessions that were already running
    // before this view was made.
    sessionsSynced();
}

// Sessions and model outlive the view, so their signals are cut here, before the members that the
// handlers use are destroyed.
DetailView::~DetailView()
{
    for (auto& connection : captureConnections_)
        connection.disconnect();
    for (auto& connection : modelConnections_)
        connection.disconnect();
}

// Clearing mailFilled_ defeats the early return in renderMail(), so a mailbox already in sight is
// built again with the new factory.
void DetailView::setMailViewFactory(MailViewFactory factory)
{
    mailViewFactory_ = std::move(factory);
    mailFilled_ = false;
    render();
}

void DetailView::sessionsSynced()
{
    watchSessions();
    render();
}

// Connects afresh to the capture signal of each running session, not just the selected one, since
// a session in the background can capture too. The old connections go first; otherwise a session
// that stayed would call updateDeck() once more after every sync.
void DetailView::watchSessions()
{
    for (auto& connection : captureConnections_)
        connection.disconnect();
    captureConnections_.clear();
    for (const auto& [id, session] : model_.sessions().sessions())
        captureConnections_.push_back(
            session->signalCaptureChanged().connect(sigc::mem_fun(*this, &DetailView::updateDeck)));
}

// The order of the tests decides which message wins. Take a web service with an address but no
// session: in a paused realm it gives paused, even if the service is turned off as well; in a
// running realm it gives progress when enabled and turnedOff when not. No selection, or a service
// outside any realm, gives welcome.
DetailView::Content DetailView::derive() const
{
    const auto service = model_.selectedService();
    if (!service)
        return Content::welcome;
    const auto realm = model_.realmContainingService(service->id);
    if (!realm)
        return Content::welcome;
    // Behind the lock only the bare progress page shows: the others name the service or its realm, and
    // what is covered can still be read by assistive technology.
    if (model_.lock().isLocked())
        return Content::progress;
    if (model::typeOf(*service).kind == model::ServiceType::Kind::imap) {
        // Without account settings it never gets a mailbox: waiting would never end.
        if (!service->mail)
            return Content::mailSettings;
        // Without a mailbox the code goes on to the tests below, which tell a paused or turned-off
        // service from one that is still starting.
        if (model_.mail().mailbox(service->id))
            return Content::mail;
    } else {
        // The address comes first: resuming or turning on would not help without one.
        if (!model::startURL(*service))
            return Content::noAddress;
        if (model_.sessions().session(service->id))
            return Content::page;
    }
    // The realm comes before the service: turning a service on would not start it while its realm
    // is paused.
    if (realm->isPaused)
        return Content::paused;
    if (service->isEnabled)
        return Content::progress;
    return Content::turnedOff;
}

// Brings the whole pane in line with the model. It can run at any time and as often as signals
// arrive, since it works everything out again instead of relying on what changed.
void DetailView::render()
{
    const auto service = model_.selectedService();
    const auto realm = model_.selectedRealm();
    auto* title = ADW_WINDOW_TITLE(windowTitle_->gobj());
    // Behind the lock no name can be read, not even by assistive technology. AdwWindowTitle shows its
    // texts as plain text.
    const bool locked = model_.lock().isLocked();
    adw_window_title_set_title(title, service && !locked ? service->name.c_str() : tr("Trellisbay"));
    adw_window_title_set_subtitle(title, realm && !locked ? realm->name.c_str() : "");

    // Has to come before the rest: updateDeck() and renderBanner() read content_, and the toolbar
    // and the banner read the session that the watcher is given in the next line.
    content_ = derive();
    // The session is watched behind the lock too, so whoever reads it from the watcher has to
    // check the lock or content_ first.
    watcher_.watch(service ? model_.sessions().session(service->id) : nullptr);

    // A page out of sight keeps no name: assistive technology still reads the pages a stack hides, and
    // behind the lock no name may be read.
    std::string pausedTitle;
    std::string turnedOffTitle;
    if (service && content_ == Content::paused) {
        const auto holder = model_.realmContainingService(service->id);
        pausedTitle = Glib::ustring::sprintf(tr("“%s” is paused"), holder ? holder->name : std::string());
    } else if (service && content_ == Content::turnedOff) {
        turnedOffTitle = Glib::ustring::sprintf(tr("“%s” is turned off"), service->name);
    }
    paused_->show(pausedTitle,
        tr("No service in this realm is running, so nothing comes in and no notifications appear."),
        "pause.circle");
    turnedOff_->show(turnedOffTitle, tr("It is not loaded and sends no notifications."), "power");
    // Any content but mail passes null, which takes the mail view out of the slot. Locking
    // therefore drops the view, and unlocking builds a new one.
    renderMail(content_ == Content::mail && service ? model_.mail().mailbox(service->id) : nullptr);
    // Only the page in sight is visible: for assistive technology a page the stack hides keeps the place
    // it had on the screen, and the buttons on it stay reachable (behind the lock too).
    auto* current = states_->get_child_by_name(stateName(content_));
    // A stack accepts only a visible child as its visible child, so the page is made visible
    // before it is chosen. The others are hidden afterwards; hiding the old page first would make
    // the stack choose a replacement by itself.
    current->set_visible(true);
    states_->set_visible_child(*current);
    for (auto* page = states_->get_first_child(); page; page = page->get_next_sibling())
        if (page != current)
            page->set_visible(false);
    // With the stack out of the way the deck beneath is in sight and gets the input.
    states_->set_visible(content_ != Content::page);

    // Nothing of the menu stays reachable behind the lock.
    if (model_.lock().isLocked() && serviceMenu_->get_menu_model())
        serviceMenu_->set_menu_model({});

    updateDeck();
    renderToolbar();
    renderBanner();
}

// Fills the mail slot for a mailbox, or empties it on null. The same mailbox leaves the view
// alone, so that a render for some other reason doesn't throw away what the user has open in it.
void DetailView::renderMail(const std::shared_ptr<mail::Mailbox>& mailbox)
{
    if (mailbox && mailFilled_ && mailShown_.lock() == mailbox)
        return;
    if (mailView_) {
        mailSlot_->remove(*mailView_);
        mailView_ = nullptr;
    }
    // Held weakly, so that the pane doesn't keep a mailbox alive after the model has let it go.
    mailShown_ = mailbox;
    mailFilled_ = mailbox != nullptr;
    if (!mailbox)
        return;
    if (mailViewFactory_) {
        mailView_ = mailViewFactory_(*mailbox);
    } else {
        const auto& instance = mailbox->instance();
        auto* placeholder = MessageView::create(
            instance.name, instance.mail ? instance.mail->email : std::string(), "envelope.fill");
        mailView_ = placeholder;
    }
    // A factory may return null. The slot then stays empty, and the factory isn't asked again
    // until the mailbox or the factory changes.
    if (mailView_) {
        mailView_->set_hexpand(true);
        mailView_->set_vexpand(true);
        mailSlot_->append(*mailView_);
    }
}

// Hands the deck the complete picture each time: all running sessions, which of them are
// capturing, and which one is in sight. Capture signals of background sessions come straight here,
// without a full render.
void DetailView::updateDeck()
{
    const bool locked = model_.lock().isLocked();
    web::WebDeck::Contents contents;
    for (const auto& [id, session] : model_.sessions().sessions()) {
        contents.sessions.push_back(session);
        if (session->isCapturing())
            contents.capturingIDs.insert(id);
    }
    // No visible ID is set for any other content. That covers the lock as well, because derive()
    // never gives page while locked.
    if (content_ == Content::page)
        if (auto service = model_.selectedService())
            contents.visibleID = service->id;
    contents.cornerRadius = 10;
    deck_->update(contents);
    // Beneath the lock no web view, not even a capturing one kept mapped, takes input or focus.
    deck_->set_sensitive(!locked);
    deck_->set_can_target(!locked);
}

void DetailView::selectedSessionChanged(Aspect aspect)
{
    // The title of the web page appears nowhere in this pane, as the header shows the service's
    // name, so that change needs no work. Capture concerns both the deck and the toolbar; aspects
    // not named here affect only the toolbar.
    switch (aspect) {
    case Aspect::title:
        return;
    case Aspect::capture:
        updateDeck();
        renderToolbar();
        return;
    case Aspect::lastError:
        renderBanner();
        return;
    default:
        renderToolbar();
        return;
    }
}

void DetailView::renderToolbar()
{
    const bool locked = model_.lock().isLocked();
    // Treating the lock as "no service" leaves the session null as well, so the lines below hide
    // or disable the controls without a lock test of their own.
    const auto service = locked ? std::nullopt : model_.selectedService();
    const auto session = service ? watcher_.session() : nullptr;

    navigation_->set_visible(session != nullptr);
    back_->set_sensitive(session && session->canGoBack());
    forward_->set_sensitive(session && session->canGoForward());

    using web::CaptureState;
    const auto microphone = session ? session->microphoneState() : CaptureState::none;
    const auto camera = session ? session->cameraState() : CaptureState::none;
    // With no capture the button is hidden. Any state other than none and active shows the slashed
    // symbol and offers to switch back on; the same holds for the camera.
    microphone_->set_visible(microphone != CaptureState::none);
    if (microphone == CaptureState::active) {
        dress(*microphone_, "mic.fill", tr("Mute the microphone"));
        microphone_->add_css_class("capture-active");
    } else {
        dress(*microphone_, "mic.slash.fill", tr("Unmute the microphone"));
        // The same button serves both states, so the class has to be taken off again or the active
        // look would stay.
        microphone_->remove_css_class("capture-active");
    }
    camera_->set_visible(camera != CaptureState::none);
    if (camera == CaptureState::active) {
        dress(*camera_, "video.fill", tr("Turn the camera off"));
        camera_->add_css_class("capture-active");
    } else {
        dress(*camera_, "video.slash.fill", tr("Turn the camera on"));
        camera_->remove_css_class("capture-active");
    }

    loading_->set_visible(session && session->isLoading());
    loading_->set_spinning(session && session->isLoading());
    reload_->set_visible(session != nullptr);
    openInBrowser_->set_visible(session != nullptr);

    // These two depend on the service, not on the session, so they remain for a mail service or
    // one that isn't running, while reload and the browser button disappear.
    notifications_->set_visible(service.has_value());
    if (service && service->isMuted)
        dress(*notifications_, "bell.slash.fill", tr("Notifications are off for this service"));
    else
        dress(*notifications_, "bell", tr("Turn notifications off for this service"));
    serviceMenu_->set_visible(service.has_value());
}

void DetailView::renderBanner()
{
    // The error belongs to the page, so the banner shows only while the page does; behind the lock
    // or over a message it is hidden.
    const auto session = content_ == Content::page ? watcher_.session() : nullptr;
    const bool shown = session && session->lastError();
    if (shown)
        banner_->setMessage(*session->lastError());
    banner_->set_visible(shown);
}

// Hands the address the page has now to the launcher. Without a session, or with an address that
// isn't http or https, the click has no effect.
void DetailView::openInBrowser()
{
    const auto session = watcher_.session();
    if (!session || !launcher_)
        return;
    const std::string uri = session->uri();
    if (isWebAddress(uri.c_str()))
        launcher_->open(uri);
}

// The buttons act through the commands the menus use, so that each operation has one way in and the
// commands' lock rule holds here too.
void DetailView::run(const char* name, const Glib::VariantBase& target)
{
    // An unknown or disabled command is dropped silently. The test for enabled is what makes the
    // lock rule hold for these buttons.
    auto action = commands_.action(name);
    if (!action || !action->get_enabled())
        return;
    // Through GAction itself: gtkmm's activate() wants the parameter's C++ type at compile time.
    g_action_activate(action->gobj(), target ? const_cast<GVariant*>(target.gobj()) : nullptr);
}

// Sends the wanted state, not a "toggle": a service with isMuted false gives the target (id,
// true).
void DetailView::toggleMuted()
{
    using T = app::TrellisbayCommands::Targeted;
    if (auto service = model_.selectedService())
        run(T::setServiceMuted, T::target(service->id, !service->isMuted));
}

void DetailView::turnOn()
{
    using T = app::TrellisbayCommands::Targeted;
    if (auto service = model_.selectedService())
        run(T::setServiceEnabled, T::target(service->id, true));
}

// Starts from the selected service's realm, the same one that derive() found paused and render()
// named in the title. The target's false stands for "not paused".
void DetailView::resumeRealm()
{
    using T = app::TrellisbayCommands::Targeted;
    if (auto service = model_.selectedService())
        if (auto realm = model_.realmContainingService(service->id))
            run(T::setRealmPaused, T::target(realm->id, false));
}

// Shared by the messages for a missing address and for missing mail settings.
void DetailView::openSettings()
{
    using T = app::TrellisbayCommands::Targeted;
    if (auto service = model_.selectedService())
        run(T::openServiceSettings, T::target(service->id));
}

} // namespace trellisbay::ui
