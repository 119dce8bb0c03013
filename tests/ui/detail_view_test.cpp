// The detail pane over a real model with real sessions on the harness's pages: what it shows in each
// state of the selected service, what its buttons do to the model and config.json, and how its toolbar
// and banner follow the selected page's history, loads, capture and the lock.
#include <gtest/gtest.h>

#include <adwaita.h>
#include <gio/gio.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app_model_fixture.h"
#include "app/trellisbay_commands.h"
#include "menu_probe.h"
#include "platform/clock.h"
#include "platform/uri_launcher.h"
#include "support/main_loop.h"
#include "ui/app_theme_modifier.h"
#include "ui/detail_view.h"
#include "ui/error_banner.h"
#include "ui/service_menu.h"
#include "ui_probe.h"
#include "web/web_page_support.h"

namespace trellisbay::ui {
namespace {

using app::AppSheet;
using Content = DetailView::Content;
using Lines = std::vector<std::string>;
using trellisbay::testing::closedPort;
using trellisbay::testing::spinUntil;
using namespace std::chrono_literals;

// The desktop seam "Open in browser" hands addresses to.
class RecordingLauncher final : public platform::UriLauncher {
public:
    // Nothing leaves the process: the address is appended to a list, so a test can compare
    // everything handed on, and an address that was held back shows as an empty list.
    void open(const std::string& uri) override { opened.push_back(uri); }
    Lines opened;
};

// The type is looked up by its registered name, so no C header or cast macro for it is needed
// here. A name GType does not know yet gives 0, and then no widget matches.
bool isA(GtkWidget* widget, const char* typeName)
{
    return g_type_is_a(G_OBJECT_TYPE(widget), g_type_from_name(typeName));
}

// An icon-only button has a null label, which must not reach the std::string constructor, so it
// becomes an empty string.
std::string buttonLabel(GtkWidget* button)
{
    const char* label = gtk_button_get_label(GTK_BUTTON(button));
    return label ? label : "";
}

// As a click ends: GTK's keyboard activation shows the press for a moment before it clicks.
void click(GtkWidget* button)
{
    // The handlers run before this returns, so a test may check the model on the next line.
    // Emitting the signal also bypasses sensitivity: an insensitive button would react too, so
    // tests that care check sensitivity on their own.
    g_signal_emit_by_name(button, "clicked");
}

// The help text of an icon-only control, or what stands for a control without one.
std::string describe(GtkWidget* widget)
{
    // The spinner gets a fixed token before any tooltip is read, so that toolbar lists can name it
    // and its place in the order.
    if (GTK_IS_SPINNER(widget))
        return "(spinner)";
    const char* tooltip = gtk_widget_get_tooltip_text(widget);
    return tooltip ? tooltip : "(no tooltip)";
}

// Holds one pane at a time, built by restart() on a model made from a copy of the fixture's
// configuration. The lookups below walk the live widget tree on every call, because the pane
// changes its contents with the model. Tests should therefore look a control up again after a
// change of state.
class DetailViewTest : public app::testing::AppModelFixture {
protected:
    void SetUp() override
    {
        AppModelFixture::SetUp();
        // A skip or a failed assertion in the base set-up merely returns from that function.
        // Without this check the code below would go on with a harness that is not running.
        if (IsSkipped() || HasFailure())
            return;
        // The themed look the window has in the application.
        AppThemeModifier::install();
        // Pages of their own on the harness's server, reached through its proxy.
        const std::vector<std::pair<const char*, const char*>> pages {
            { "a1", "http://a.test/index.html" },
            { "a2", "http://b.test/index.html" },
            { "a3", "http://a.test/title.html" },
            { "a4", "http://b.test/index.html" },
            { "b1", "http://a.test/index.html" },
            { "b2", "http://b.test/index.html" },
        };
        // The changes go into the shared starting configuration, so each later restart() begins
        // with these addresses before its own edit is applied.
        for (const auto& [name, page] : pages) {
            auto& service = serviceIn(initial, name);
            service.typeID = "custom";
            service.customURL = page;
            service.blocksTrackers = false;
        }
        // Every test starts with a pane on the unedited world. Tests that need another
        // configuration call restart() again, which replaces this one.
        restart([](model::AppConfig&) {});
    }

    void TearDown() override
    {
        // The pane and the commands were built from references to the model, so they go before the
        // base fixture takes its own parts down.
        dropView();
        AppModelFixture::TearDown();
    }

    // Also works when nothing was built, as after a skipped set-up or on the first restart(). The
    // window with the pane goes first and the commands last, because the pane was created with a
    // reference to them.
    void dropView()
    {
        if (window_)
            window_->destroy();
        window_.reset();
        view_ = nullptr;
        commands_.reset();
    }

    // A fresh model on a changed copy of the world, with a new pane in a window on screen.
    void restart(const std::function<void(model::AppConfig&)>& edit)
    {
        // The old pane has to go before start() brings in the new model, since it still refers to
        // the previous one.
        dropView();
        // The edit works on a copy, so a realm paused in one case is running again in the next.
        auto config = initial;
        edit(config);
        start(config);
        commands_ = std::make_unique<app::TrellisbayCommands>(*appModel, updates_);
        window_ = std::make_unique<Gtk::Window>();
        window_->set_default_size(900, 600);
        view_ = DetailView::create(*appModel, *commands_);
        view_->setUriLauncher(launcher_);
        window_->set_child(*view_);
        window_->present();
        // Presenting a window does not map its children at once; the main loop has to turn first.
        // A timeout here ends just this helper, not the test that called it.
        ASSERT_TRUE(spinUntil([&] { return view_->get_mapped(); }, 10s));
    }

    // The sessions of the running services, and the selected one's page loaded.
    void runSessions(const std::string& selectedPage)
    {
        // Sessions do not appear by themselves after restart(); this call creates them. Callers
        // wrap the helper in ASSERT_NO_FATAL_FAILURE, since a failed assertion in here would
        // otherwise let the test body run on without a page.
        appModel->syncSessions();
        auto session = selected();
        ASSERT_TRUE(session);
        ASSERT_TRUE(web::testing::waitForPage(*session, selectedPage));
        // Reaching the page is not enough: while it still loads, the toolbar has a spinner in it,
        // and a comparison with the six resting controls would fail.
        ASSERT_TRUE(spinUntil([&] { return !session->isLoading() && view_->content() == Content::page; }));
    }

    static std::string port()
    {
        return trellisbay::testing::peerSetting("TRELLISBAY_TEST_HTTP_PORT").value_or("");
    }

    // Null when no service is selected. The shared pointer lets a test keep hold of a session
    // after selecting another service.
    std::shared_ptr<web::WebSession> selected() const
    {
        auto service = appModel->selectedService();
        return service ? appModel->sessions().session(service->id) : nullptr;
    }

    std::vector<GtkWidget*> widgets() const
    {
        return trellisbay::testing::widgetsBelow(GTK_WIDGET(view_->gobj()));
    }

    GtkWidget* firstOf(const char* typeName) const
    {
        for (GtkWidget* widget : widgets())
            if (isA(widget, typeName))
                return widget;
        return nullptr;
    }

    // The controls of the header bar the user can see, by their help texts, start to end.
    Lines toolbar() const
    {
        Lines items;
        GtkWidget* bar = firstOf("AdwHeaderBar");
        // A marker instead of an empty list, because the lock tests expect an empty toolbar and
        // must not pass just because the bar could not be found.
        if (!bar)
            return { "(no header bar)" };
        for (GtkWidget* widget : trellisbay::testing::widgetsBelow(bar)) {
            // gtk_widget_is_visible also looks at the parents, so a button inside a hidden box
            // does not count. The window's own close and minimise buttons are left out, as they do
            // not belong to the pane.
            if (!gtk_widget_is_visible(widget) || gtk_widget_get_ancestor(widget, GTK_TYPE_WINDOW_CONTROLS))
                continue;
            // The search starts at the parent because gtk_widget_get_ancestor counts the widget
            // itself. Asked about the menu button directly, it would find that same button and
            // drop it from the list.
            GtkWidget* parent = gtk_widget_get_parent(widget);
            if (parent && gtk_widget_get_ancestor(parent, GTK_TYPE_MENU_BUTTON))
                continue; // the menu button's own inner button
            // In GTK 4 a menu button is not a GtkButton but contains one, so it needs a test of
            // its own. Labels, images and boxes in the bar fall through and are not listed.
            if (GTK_IS_MENU_BUTTON(widget) || GTK_IS_SPINNER(widget)
                || (GTK_IS_BUTTON(widget) && !gtk_widget_get_ancestor(widget, GTK_TYPE_MENU_BUTTON)))
                items.push_back(describe(widget));
        }
        return items;
    }

    // Finds a control by the help text it has now. That text changes with the state: after a press
    // on "Mute the microphone" the same place answers to "Unmute the microphone". When nothing
    // matches, a failure is recorded and null comes back, so the test goes on unless it asserts
    // the result.
    GtkWidget* control(const std::string& help) const
    {
        GtkWidget* bar = firstOf("AdwHeaderBar");
        for (GtkWidget* widget : trellisbay::testing::widgetsBelow(bar))
            if ((GTK_IS_BUTTON(widget) || GTK_IS_MENU_BUTTON(widget)) && describe(widget) == help
                && gtk_widget_is_visible(widget))
                return widget;
        ADD_FAILURE() << "no control " << help;
        return nullptr;
    }

    void press(const std::string& help) const
    {
        if (GtkWidget* widget = control(help))
            click(widget);
    }

    // The state content over the deck: "page" when none shows, else the texts of its labels.
    GtkWidget* stateContent() const
    {
        // The stack is recognised by its place, directly inside an overlay, so other stacks in the
        // pane are passed over. Null means that no message or progress covers the page.
        GtkWidget* states = nullptr;
        for (GtkWidget* widget : widgets())
            if (GTK_IS_STACK(widget) && GTK_IS_OVERLAY(gtk_widget_get_parent(widget)))
                states = widget;
        if (!states || !gtk_widget_is_visible(states))
            return nullptr;
        return gtk_stack_get_visible_child(GTK_STACK(states));
    }

    // The two quiet results differ: { "page" } means that no state content is up, while an empty
    // list means content without any label, such as the progress indicator. Labels inside buttons
    // are skipped here and read by shownButtons() instead.
    Lines shownTexts() const
    {
        GtkWidget* content = stateContent();
        if (!content)
            return { "page" };
        Lines texts;
        for (GtkWidget* widget : trellisbay::testing::widgetsBelow(content))
            if (GTK_IS_LABEL(widget) && gtk_widget_is_visible(widget)
                && !gtk_widget_get_ancestor(widget, GTK_TYPE_BUTTON))
                texts.push_back(gtk_label_get_text(GTK_LABEL(widget)));
        return texts;
    }

    Lines shownButtons() const
    {
        Lines labels;
        if (GtkWidget* content = stateContent())
            for (GtkWidget* widget : trellisbay::testing::widgetsBelow(content))
                if (GTK_IS_BUTTON(widget) && gtk_widget_is_visible(widget))
                    labels.push_back(buttonLabel(widget));
        return labels;
    }

    // The walk ends with the click. Pressing "Turn on", for example, changes what the pane shows,
    // and the widgets gathered before it may no longer exist.
    void pressShown(const std::string& label) const
    {
        if (GtkWidget* content = stateContent())
            for (GtkWidget* widget : trellisbay::testing::widgetsBelow(content))
                if (GTK_IS_BUTTON(widget) && gtk_widget_is_visible(widget)
                    && label == (buttonLabel(widget))) {
                    click(widget);
                    return;
                }
        ADD_FAILURE() << "no button " << label;
    }

    // The window title's texts as the labels show them.
    Lines titles() const
    {
        // Hidden labels are left out, so a title without a subtitle gives one entry. Under the
        // lock that is { "Trellisbay" }, against { "a1", "A" } for a selected service.
        Lines texts;
        if (GtkWidget* title = firstOf("AdwWindowTitle"))
            for (GtkWidget* widget : trellisbay::testing::widgetsBelow(title))
                if (GTK_IS_LABEL(widget) && gtk_widget_is_visible(widget))
                    texts.push_back(gtk_label_get_text(GTK_LABEL(widget)));
        return texts;
    }

    // The banner is recognised by its C++ class: Glib::wrap gives the C++ object behind each C
    // widget and the cast picks out the right one. Null when the pane holds no banner.
    ErrorBanner* banner() const
    {
        for (GtkWidget* widget : widgets())
            if (auto* found = dynamic_cast<ErrorBanner*>(Glib::wrap(widget)))
                return found;
        return nullptr;
    }

    // For a person to look at, when asked for (not part of the checks).
    void saveScreenshot(const std::string& name) const
    {
        if (auto dir = trellisbay::testing::screenshotDir()) {
            // Pending layout and redraws are worked off first, so that the picture has the state
            // the test has just reached.
            trellisbay::testing::drainMainLoop();
            trellisbay::testing::Rendering rendering(GTK_WIDGET(window_->gobj()));
            rendering.savePng(*dir / ("detail-" + name + ".png"));
        }
    }

    // A banner that does not exist counts as not shown, and so does one whose parent is hidden, as
    // behind the lock.
    bool bannerShown() const { return banner() && gtk_widget_is_visible(GTK_WIDGET(banner()->gobj())); }

    // Declared ahead of the commands, which are built with a reference to it, so it is destroyed
    // after them. Its alert callback does nothing, so no dialog can hold up a test.
    app::UpdateChecker updates_ { app::UpdateChecker::Options {},
        [](const web::Alert&, std::function<void(int)>) {}, platform::GioUriLauncher::shared(),
        platform::SystemClock::shared() };
    RecordingLauncher launcher_;
    std::unique_ptr<app::TrellisbayCommands> commands_;
    std::unique_ptr<Gtk::Window> window_;
    DetailView* view_ = nullptr;
};

// The toolbar of a selected service that shows no page: without history, reload or browser
// buttons, but still with mute and the menu.
const Lines kServiceOnly { "Turn notifications off for this service", "Service settings and actions" };

// Runs a table of configurations, each on a fresh model and pane. Several rows set more than one
// condition at once to fix which message wins: a lack of address or mail account comes before
// paused, and paused comes before turned off.
TEST_F(DetailViewTest, EachStateShowsItsMessageAndItsButtonActs)
{
    const struct Case {
        const char* what;
        std::function<void(model::AppConfig&)> edit;
        bool run; // sessions and mailboxes synchronised with the configuration
        Content content;
        Lines titles;
        Lines texts;
        Lines toolbar;
        const char* button; // pressed last, when there is one
        // Runs after the button was pressed, or without a press when the row names no button. May
        // be empty.
        std::function<void()> check;
    } cases[] = {
        { "nothing selected", [](model::AppConfig& c) { c.selectedServiceID.reset(); }, true,
            Content::welcome, { "Trellisbay", "A" },
            { "Welcome to Trellisbay",
                "Add the services you use to this realm. Each one gets its own private session, separate "
                "from "
                "everything else." },
            {}, "Add service…", [&] { EXPECT_EQ(appModel->sheet(), AppSheet::addService()); } },
        { "no address, even paused and turned off",
            [&](model::AppConfig& c) {
                // A space and a newline count as no address. The service is turned off and its
                // realm paused as well, yet the expected message is the one about the address,
                // since resuming or turning on would still leave nothing to load.
                serviceIn(c, "a1").customURL = " \n";
                serviceIn(c, "a1").isEnabled = false;
                c.realms[0].isPaused = true;
            },
            true, Content::noAddress, { "a1", "A" },
            { "No address yet", "This service needs the address of your server or provider." }, kServiceOnly,
            "Open settings…", [&] { EXPECT_EQ(appModel->sheet(), AppSheet::editService(id("a1"))); } },
        { "paused beats turned off",
            [&](model::AppConfig& c) {
                serviceIn(c, "a1").isEnabled = false;
                c.realms[0].isPaused = true;
            },
            true, Content::paused, { "a1", "A" },
            { "“A” is paused",
                "No service in this realm is running, so nothing comes in and no notifications appear." },
            kServiceOnly, "Resume realm",
            [&] {
                // The button lifts the pause and nothing else. The service was turned off too and
                // has to stay so, both in the model and in the file.
                EXPECT_FALSE(realm("A").isPaused);
                const auto disk = onDisk();
                // Guards the indexing below: an empty list of realms fails here instead of being
                // read past its end. The assertion leaves this lambda only.
                ASSERT_FALSE(disk.realms.empty());
                EXPECT_FALSE(disk.realms[0].isPaused);
                EXPECT_FALSE(disk.realms[0].services[0].isEnabled) << "the service stays off";
            } },
        { "turned off, names shown as typed",
            [&](model::AppConfig& c) {
                serviceIn(c, "a1").isEnabled = false;
                // Names go into the labels as plain text. A label that took them for markup would
                // swallow the tags or reject the bare ampersand, and the texts would no longer
                // match.
                serviceIn(c, "a1").name = "<i>Chat</i> & co";
                c.realms[0].name = "Work & <b>play</b>";
            },
            true, Content::turnedOff, { "<i>Chat</i> & co", "Work & <b>play</b>" },
            { "“<i>Chat</i> & co” is turned off", "It is not loaded and sends no notifications." },
            kServiceOnly, "Turn on",
            [&] {
                EXPECT_TRUE(appModel->service(id("a1"))->isEnabled);
                const auto disk = onDisk();
                ASSERT_FALSE(disk.realms.empty());
                EXPECT_TRUE(disk.realms[0].services[0].isEnabled);
            } },
        { "running, its session not made yet", [](model::AppConfig&) {}, false, Content::progress,
            { "a1", "A" }, {}, kServiceOnly, nullptr, nullptr },
        { "mail without account settings", [&](model::AppConfig& c) { serviceIn(c, "a1").typeID = "imap"; },
            true, Content::mailSettings, { "a1", "A" },
            { "No mail account yet",
                "This service needs the settings of your mail account before it can fetch mail." },
            kServiceOnly, "Open settings…",
            [&] {
                EXPECT_EQ(appModel->sheet(), AppSheet::editService(id("a1")));
                EXPECT_EQ(appModel->mail().mailbox(id("a1")), nullptr) << "no mailbox ever comes";
            } },
        { "mail without account settings, paused and turned off",
            [&](model::AppConfig& c) {
                // Settings that are not there outrank both the pause and the switch, just as an
                // empty address does for a web service.
                serviceIn(c, "a1").typeID = "imap";
                serviceIn(c, "a1").isEnabled = false;
                c.realms[0].isPaused = true;
            },
            true, Content::mailSettings, { "a1", "A" },
            { "No mail account yet",
                "This service needs the settings of your mail account before it can fetch mail." },
            kServiceOnly, nullptr, nullptr },
        { "mail with a mailbox",
            [&](model::AppConfig& c) {
                auto& a1 = serviceIn(c, "a1");
                a1.typeID = "imap";
                a1.mail = model::MailAccount {};
                a1.mail->email = "someone@mail.test";
                a1.mail->imapHost = "127.0.0.1";
                // Both servers are on loopback and the IMAP port is closed, so no mail can be
                // fetched. The row still expects the mail state: it follows from having an
                // account, not from a working connection.
                a1.mail->imapPort = closedPort();
                a1.mail->smtpHost = "127.0.0.1";
            },
            true, Content::mail, { "a1", "A" }, { "a1", "someone@mail.test" }, kServiceOnly, nullptr,
            [&] {
                // The window's mail view takes the placeholder's place.
                auto shownFor = std::make_shared<std::string>();
                // The factory is set while the placeholder is already up, and the checks follow
                // without a turn of the main loop, so the pane has to swap the view at once. The
                // name is held through a shared pointer copied into the factory, because the pane
                // may keep the factory longer than this scope lasts.
                view_->setMailViewFactory([shownFor](mail::Mailbox& mailbox) {
                    *shownFor = mailbox.instance().name;
                    return Gtk::make_managed<Gtk::Label>("the mail view");
                });
                EXPECT_EQ(*shownFor, "a1");
                EXPECT_EQ(shownTexts(), Lines { "the mail view" });
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart(c.edit);
        // Without this call a running service has no session, which is how the progress row gets
        // its state.
        if (c.run)
            appModel->syncSessions();
        saveScreenshot(std::to_string(static_cast<int>(c.content)));
        EXPECT_EQ(view_->content(), c.content);
        EXPECT_EQ(titles(), c.titles);
        EXPECT_EQ(shownTexts(), c.texts);
        EXPECT_EQ(toolbar(), c.toolbar);
        EXPECT_EQ(view_->deck().lastVisible(), std::nullopt) << "no page shows over a message";
        EXPECT_FALSE(bannerShown());
        // Checks that assistive technology gets a name for every visible control of the pane,
        // leaving out the window's own buttons and the inner button of a menu button.
        for (GtkWidget* widget : trellisbay::testing::widgetsBelow(GTK_WIDGET(view_->gobj())))
            if ((GTK_IS_BUTTON(widget) || GTK_IS_MENU_BUTTON(widget)) && gtk_widget_is_visible(widget)
                && !gtk_widget_get_ancestor(widget, GTK_TYPE_WINDOW_CONTROLS)
                && !gtk_widget_get_ancestor(gtk_widget_get_parent(widget), GTK_TYPE_MENU_BUTTON)) {
                // Gives null when the accessible label equals the help text, otherwise an
                // allocated description of the difference that has to be freed.
                char* error = gtk_test_accessible_check_property(
                    GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, describe(widget).c_str());
                // A button with text is named by that text, not by a tooltip, so it is checked a
                // second time against its label. The first result is freed before it is
                // overwritten.
                if (GTK_IS_BUTTON(widget) && gtk_button_get_label(GTK_BUTTON(widget))) {
                    g_free(error);
                    error = gtk_test_accessible_check_property(GTK_ACCESSIBLE(widget),
                        GTK_ACCESSIBLE_PROPERTY_LABEL, gtk_button_get_label(GTK_BUTTON(widget)));
                }
                EXPECT_EQ(error, nullptr) << "every control is named: " << (error ? error : "");
                g_free(error);
            }
        if (c.button) {
            // Compares the whole list, so a second button in the message would fail too. Rows
            // without a button make no claim about buttons.
            EXPECT_EQ(shownButtons(), Lines { c.button });
            pressShown(c.button);
            // Several of the checks that follow read config.json, so the model's changes are
            // written out first.
            appModel->flush();
        }
        if (c.check)
            c.check();
    }
}

TEST_F(DetailViewTest, WelcomeButtonIsTheProminentOne)
{
    restart([](model::AppConfig& c) { c.selectedServiceID.reset(); });
    GtkWidget* content = stateContent();
    ASSERT_TRUE(content);
    for (GtkWidget* widget : trellisbay::testing::widgetsBelow(content)) {
        if (GTK_IS_BUTTON(widget)) {
            EXPECT_TRUE(gtk_widget_has_css_class(widget, "suggested-action"));
        }
    }

    // The counterpart: the button for a service that is turned off must not carry the prominent
    // style.
    restart([&](model::AppConfig& c) { serviceIn(c, "a1").isEnabled = false; });
    for (GtkWidget* widget : trellisbay::testing::widgetsBelow(stateContent())) {
        if (GTK_IS_BUTTON(widget)) {
            EXPECT_FALSE(gtk_widget_has_css_class(widget, "suggested-action"));
        }
    }
}

TEST_F(DetailViewTest, HistoryButtonsFollowTheSelectedPage)
{
    ASSERT_NO_FATAL_FAILURE(runSessions("a.test/index.html"));
    const Lines page { "Back (Ctrl+[)", "Forward (Ctrl+])", "Reload (Ctrl+R)",
        "Open this page in your browser", "Turn notifications off for this service",
        "Service settings and actions" };
    EXPECT_EQ(toolbar(), page);
    EXPECT_EQ(shownTexts(), Lines { "page" });
    EXPECT_EQ(view_->deck().lastVisible(), id("a1"));
    EXPECT_EQ(titles(), (Lines { "a1", "A" }));
    // Back first, then Forward. Both are looked up on every call, and the comparison with FALSE
    // turns GTK's integer into a bool, so that the pair has the same type as the expected one.
    const auto sensitivity = [&] {
        return std::make_pair(gtk_widget_get_sensitive(control("Back (Ctrl+[)")) != FALSE,
            gtk_widget_get_sensitive(control("Forward (Ctrl+])")) != FALSE);
    };
    EXPECT_EQ(sensitivity(), std::make_pair(false, false));

    auto a1 = selected();
    // Loading a second address adds an entry to the history: from the start page with (false,
    // false) to (true, false). Going back then gives (false, true).
    webkit_web_view_load_uri(web::testing::webViewOf(*a1), "http://a.test/title.html");
    ASSERT_TRUE(web::testing::waitForPage(*a1, "title.html"));
    // The page can be there a moment before the buttons have followed, so the state is waited for,
    // not read once.
    ASSERT_TRUE(spinUntil([&] { return sensitivity() == std::make_pair(true, false); }));

    press("Back (Ctrl+[)");
    ASSERT_TRUE(web::testing::waitForPage(*a1, "index.html"));
    ASSERT_TRUE(spinUntil([&] { return sensitivity() == std::make_pair(false, true); }));

    // Another service: its own page and history; the first one's comes back with it.
    appModel->select(id("a2"));
    auto a2 = selected();
    ASSERT_TRUE(a2);
    ASSERT_TRUE(web::testing::waitForPage(*a2, "b.test"));
    EXPECT_EQ(view_->deck().lastVisible(), id("a2"));
    EXPECT_EQ(titles(), (Lines { "a2", "A" }));
    EXPECT_EQ(sensitivity(), std::make_pair(false, false));
    appModel->select(id("a1"));
    // Read without waiting: selecting a service has to bring its buttons up to date at once. The
    // pair is the one a1 was left with after going back, untouched by the empty history of a2.
    EXPECT_EQ(sensitivity(), std::make_pair(false, true));

    press("Forward (Ctrl+])");
    ASSERT_TRUE(web::testing::waitForPage(*a1, "title.html"));
    ASSERT_TRUE(spinUntil([&] { return sensitivity() == std::make_pair(true, false); }));

    // While a page loads the small spinner shows beside Reload.
    webkit_web_view_load_uri(web::testing::webViewOf(*a1), "http://a.test/_slow/2");
    ASSERT_TRUE(spinUntil([&] { return a1->isLoading(); }));
    // The order counts too: the spinner stands between Forward and Reload. After the load the list
    // has to equal the one from the start of the test again.
    EXPECT_EQ(toolbar(),
        (Lines { "Back (Ctrl+[)", "Forward (Ctrl+])", "(spinner)", "Reload (Ctrl+R)",
            "Open this page in your browser", "Turn notifications off for this service",
            "Service settings and actions" }));
    ASSERT_TRUE(spinUntil([&] { return !a1->isLoading(); }));
    EXPECT_EQ(toolbar(), page);
}

TEST_F(DetailViewTest, ServiceButtonsActOnTheSelectedService)
{
    ASSERT_NO_FATAL_FAILURE(runSessions("a.test/index.html"));
    // The menu, as it reads when it opens.
    const auto openedMenu = [&] {
        auto* button = GTK_MENU_BUTTON(control("Service settings and actions"));
        gtk_menu_button_popup(button);
        // The menu button keeps ownership of its model, so the wrapper is told to take a reference
        // of its own; otherwise it would release one it does not hold.
        auto lines = trellisbay::testing::menuLines(Glib::wrap(gtk_menu_button_get_menu_model(button), true));
        gtk_menu_button_popdown(button);
        return lines;
    };
    // The expected lines come from the same builder the model's current state feeds, so this
    // checks which service the menu is for and that it is up to date, not its wording.
    EXPECT_EQ(openedMenu(), trellisbay::testing::menuLines(ServiceMenu::build(*appModel, id("a1"))));

    press("Turn notifications off for this service");
    EXPECT_TRUE(appModel->service(id("a1"))->isMuted);
    ASSERT_FALSE(onDisk().realms.empty());
    EXPECT_TRUE(onDisk().realms[0].services[0].isMuted);
    // The help text has changed with the state, so the button must be looked up under its new
    // name; the old one would no longer be found.
    GtkWidget* button = control("Notifications are off for this service");
    ASSERT_TRUE(button);
    EXPECT_TRUE(trellisbay::testing::accessibleLabelIs(button, "Notifications are off for this service"));
    EXPECT_STREQ(gtk_button_get_icon_name(GTK_BUTTON(button)), "notifications-disabled-symbolic");
    const auto menu = openedMenu();
    EXPECT_NE(std::find(menu.begin(), menu.end(), "Unmute"), menu.end()) << "the menu reads the new state";

    press("Notifications are off for this service");
    EXPECT_FALSE(appModel->service(id("a1"))->isMuted);
    EXPECT_FALSE(onDisk().realms[0].services[0].isMuted);
    EXPECT_EQ(view_->deck().lastVisible(), id("a1")) << "the page stays";

    // Another service's menu is its own.
    appModel->select(id("a2"));
    EXPECT_EQ(openedMenu(), trellisbay::testing::menuLines(ServiceMenu::build(*appModel, id("a2"))));
}

TEST_F(DetailViewTest, FailedLoadShowsTheBannerUntilALoadSucceeds)
{
    // Straight to loopback, not through the harness's proxy, so that a closed port really fails.
    desktop->proxy.reset();
    const std::string refused = "http://127.0.0.1:" + std::to_string(closedPort()) + "/";
    restart([&](model::AppConfig& c) {
        serviceIn(c, "a1").customURL = refused;
        // Reduces the world to the one service under test. The others have addresses such as
        // a.test that are reached through the proxy, which this test has just removed.
        c.realms.resize(1);
        c.realms[0].services.resize(1);
    });
    appModel->syncSessions();
    auto a1 = selected();
    ASSERT_TRUE(a1);
    // Waits for the end of the load as well as for the error, since the banner is away while a
    // load runs.
    ASSERT_TRUE(spinUntil([&] { return a1->lastError().has_value() && !a1->isLoading(); }));
    ASSERT_TRUE(bannerShown());
    saveScreenshot("banner");
    EXPECT_EQ(banner()->message(), *a1->lastError());
    EXPECT_TRUE(
        trellisbay::testing::accessibleLabelIs(GTK_WIDGET(banner()->retryButton().gobj()), "Try again"));

    // Nothing of it shows behind the lock.
    appModel->lock().setLocked(true);
    EXPECT_FALSE(bannerShown());
    EXPECT_EQ(toolbar(), Lines {});
    EXPECT_EQ(view_->deck().lastVisible(), std::nullopt);
    EXPECT_EQ(view_->content(), Content::progress);
    appModel->lock().setLocked(false);
    // The error belongs to the session and outlasts the lock, so the banner returns without
    // another load.
    EXPECT_TRUE(bannerShown());
    EXPECT_EQ(view_->deck().lastVisible(), id("a1"));

    // "Try again" loads again: the banner goes while it runs and comes back when it fails again.
    click(GTK_WIDGET(banner()->retryButton().gobj()));
    // The click starts the new load before it returns, so the banner has to be gone already. The
    // port is still closed, so the load fails again and the next line waits for the banner to
    // return.
    EXPECT_FALSE(bannerShown());
    ASSERT_TRUE(spinUntil([&] { return bannerShown(); }));

    // With the proxy gone the server is addressed directly, and the host name moves into the path.
    // The address still contains "a.test/index.html", which the wait below looks for.
    const std::string good = "http://127.0.0.1:" + port() + "/a.test/index.html";
    webkit_web_view_load_uri(web::testing::webViewOf(*a1), good.c_str());
    ASSERT_TRUE(web::testing::waitForPage(*a1, "a.test/index.html"));
    ASSERT_TRUE(spinUntil([&] { return !bannerShown(); }));
}

TEST_F(DetailViewTest, LockingHidesThePageAndTheToolbar)
{
    ASSERT_NO_FATAL_FAILURE(runSessions("a.test/index.html"));
    // The second round shows that unlocking leaves the pane in a state that can be locked and
    // restored again.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        appModel->lock().setLocked(true);
        EXPECT_EQ(view_->deck().lastVisible(), std::nullopt);
        // Hiding the page is not enough: the deck must also stop taking pointer input while
        // locked.
        EXPECT_FALSE(view_->deck().get_can_target());
        EXPECT_EQ(toolbar(), Lines {});
        EXPECT_EQ(shownTexts(), Lines {}) << "the progress indicator under the lock";
        EXPECT_EQ(view_->content(), Content::progress);
        EXPECT_EQ(titles(), (Lines { "Trellisbay" })) << "no name behind the lock";

        appModel->lock().setLocked(false);
        EXPECT_EQ(view_->deck().lastVisible(), id("a1"));
        EXPECT_TRUE(view_->deck().get_can_target());
        // Back, Forward, Reload, browser, notifications and menu; no spinner, since unlocking must
        // not load the page again.
        EXPECT_EQ(toolbar().size(), 6u);
    }
}

TEST_F(DetailViewTest, CaptureButtonsFollowAndDriveTheSession)
{
    // Browsers offer capture only to secure contexts, and plain http counts as one on a loopback
    // address, hence the direct address in place of a host name behind the proxy.
    const std::string media = "http://127.0.0.1:" + port() + "/nav-home.test/app/media.html";
    restart([&](model::AppConfig& c) {
        for (const char* name : { "a1", "b1" }) {
            serviceIn(c, name).customURL = media;
            // Nobody answers a permission question in this test, so the policy has to grant the
            // request.
            serviceIn(c, name).mediaPolicy = model::MediaPolicy::allow;
        }
    });
    ASSERT_NO_FATAL_FAILURE(runSessions("media.html"));
    auto a1 = selected();
    auto b1 = appModel->sessions().session(id("b1"));
    ASSERT_TRUE(b1);
    // runSessions() waited for the page of the selected service alone; this one belongs to the
    // other realm and needs a wait of its own.
    ASSERT_TRUE(web::testing::waitForPage(*b1, "media.html"));
    // Mock devices stand in for a camera and microphone, so the test needs no hardware. They have
    // to be on before a page asks for capture.
    for (const auto& session : { a1, b1 })
        webkit_settings_set_enable_mock_capture_devices(
            webkit_web_view_get_settings(web::testing::webViewOf(*session)), TRUE);
    // Calls the capture() function of the loaded page. For the camera the script reads "return
    // capture({video: true});" and its result is the text "granted:video".
    const auto capture = [](web::WebSession& session, const char* constraints) {
        return web::testing::runInPage(
            web::testing::webViewOf(session), std::string("return capture(") + constraints + ");");
    };

    // The camera of a page in realm B, on and off from the toolbar.
    appModel->select(id("b1"));
    ASSERT_EQ(view_->deck().lastVisible(), id("b1"));
    ASSERT_EQ(capture(*b1, "{video: true}"), "granted:video");
    ASSERT_TRUE(spinUntil([&] { return b1->cameraState() == web::CaptureState::active; }));
    EXPECT_EQ(toolbar(),
        (Lines { "Back (Ctrl+[)", "Forward (Ctrl+])", "Turn the camera off", "Reload (Ctrl+R)",
            "Open this page in your browser", "Turn notifications off for this service",
            "Service settings and actions" }))
        << "no microphone button without a microphone";
    EXPECT_TRUE(gtk_widget_has_css_class(control("Turn the camera off"), "capture-active"));
    // The press asks the session to mute; the button follows when the session reports its new
    // state, so the test waits for that before it looks for the opposite label.
    press("Turn the camera off");
    ASSERT_TRUE(spinUntil([&] { return b1->cameraState() == web::CaptureState::muted; }));
    GtkWidget* cameraOn = control("Turn the camera on");
    ASSERT_TRUE(cameraOn);
    EXPECT_FALSE(gtk_widget_has_css_class(cameraOn, "capture-active"));
    EXPECT_STREQ(gtk_button_get_icon_name(GTK_BUTTON(cameraOn)), "camera-disabled-symbolic");
    press("Turn the camera on");
    ASSERT_TRUE(spinUntil([&] { return b1->cameraState() == web::CaptureState::active; }));

    // Back in realm A: the microphone of the selected page; the camera page of realm B keeps its view
    // unhidden beneath, the other pages are hidden.
    appModel->select(id("a1"));
    ASSERT_EQ(view_->deck().lastVisible(), id("a1"));
    ASSERT_EQ(capture(*a1, "{audio: true}"), "granted:audio");
    ASSERT_TRUE(spinUntil([&] { return a1->microphoneState() == web::CaptureState::active; }));
    EXPECT_EQ(toolbar(),
        (Lines { "Back (Ctrl+[)", "Forward (Ctrl+])", "Mute the microphone", "Reload (Ctrl+R)",
            "Open this page in your browser", "Turn notifications off for this service",
            "Service settings and actions" }));
    EXPECT_TRUE(gtk_widget_has_css_class(control("Mute the microphone"), "capture-active"));
    saveScreenshot("capture");
    // Reads the widget's own flag, not whether it can be seen: the camera of b1 is still active,
    // so its view stays unhidden although the deck shows a1. The page of a2 captures nothing and
    // is hidden.
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(web::testing::webViewOf(*b1))));
    auto a2 = appModel->sessions().session(id("a2"));
    ASSERT_TRUE(a2);
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(web::testing::webViewOf(*a2))));

    press("Mute the microphone");
    ASSERT_TRUE(spinUntil([&] { return a1->microphoneState() == web::CaptureState::muted; }));
    GtkWidget* muted = control("Unmute the microphone");
    ASSERT_TRUE(muted);
    // The highlight marks a live capture. A muted microphone keeps its button, so it can be turned
    // on again, but loses the highlight.
    EXPECT_FALSE(gtk_widget_has_css_class(muted, "capture-active"));
    EXPECT_STREQ(gtk_button_get_icon_name(GTK_BUTTON(muted)), "microphone-disabled-symbolic");
    EXPECT_TRUE(trellisbay::testing::accessibleLabelIs(muted, "Unmute the microphone"));
    press("Unmute the microphone");
    ASSERT_TRUE(spinUntil([&] { return a1->microphoneState() == web::CaptureState::active; }));
    EXPECT_TRUE(gtk_widget_has_css_class(control("Mute the microphone"), "capture-active"));
}

TEST_F(DetailViewTest, OpenInBrowserHandsOnOnlyWebAddresses)
{
    ASSERT_NO_FATAL_FAILURE(runSessions("a.test/index.html"));
    auto a1 = selected();
    const struct Case {
        const char* load; // nothing: the start page
        const char* shows;
        Lines opened;
    } cases[] = {
        { nullptr, "http://a.test/index.html", { "http://a.test/index.html" } },
        { "about:blank", "about:blank", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shows);
        if (c.load) {
            webkit_web_view_load_uri(web::testing::webViewOf(*a1), c.load);
            // Compares the view's own address and waits until it has stopped loading. The address
            // can be null before a load has begun, so that is tested before a string is made of
            // it.
            ASSERT_TRUE(spinUntil([&] {
                const char* uri = webkit_web_view_get_uri(web::testing::webViewOf(*a1));
                return uri && std::string(uri) == c.shows
                    && !webkit_web_view_is_loading(web::testing::webViewOf(*a1));
            }));
        }
        // Emptied for each row, so that the comparison sees what this one press handed on and not
        // the address from the row before.
        launcher_.opened.clear();
        press("Open this page in your browser");
        // For about:blank the button is still there and can be pressed, but nothing may reach the
        // launcher.
        EXPECT_EQ(launcher_.opened, c.opened);
    }
}

} // namespace
} // namespace trellisbay::ui
