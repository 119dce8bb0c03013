// The notifier's decisions against a recording notification centre and a clock the test moves: wording,
// rate limit, permission, the in-front check, withdrawal by service and clicks.
#include "app/notifier.h"

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gio/gio.h>
#include <libintl.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/notification_center_gio.h"
#include "support/notification_server.h"
#include "support/test_env.h"
#include "support/translations.h"

namespace trellisbay::app {
namespace {

using namespace std::chrono_literals;
using platform::NotificationCenter;
using trellisbay::testing::awaitServerAnswers;
using Preview = model::NotificationPreview;

// Time stands still until a test writes to now, so limits can be checked to the nanosecond. The
// notifier refers to this object and sees each change at once.
class FakeClock final : public platform::Clock {
public:
    double wallSeconds() const override { return 0; }
    std::chrono::nanoseconds steady() const override { return now; }

    std::chrono::nanoseconds now = 1000s;
};

// What the centre was told and what it shall answer. It is shared because the notifier takes
// ownership of the centre itself, while the test still has to read and steer it.
struct CenterState {
    bool available = true;
    NotificationCenter::Authorization answer = NotificationCenter::Authorization::authorized;
    int queries = 0;
    int activations = 0;
    std::vector<NotificationCenter::Notification> added;
    std::vector<std::string> withdrawn;
    // The handler the notifier installed. Tests call it directly to play a user's click.
    NotificationCenter::ClickHandler click;
};

// Records calls in order and sends nothing to a desktop.
class RecordingCenter final : public NotificationCenter {
public:
    explicit RecordingCenter(std::shared_ptr<CenterState> state)
        : state_(std::move(state))
    {
    }

    bool isAvailable() const override { return state_->available; }
    void queryAuthorization(AuthorizationHandler done) override
    {
        ++state_->queries;
        // Answers inside the call, so a post has been added or refused by the time post() returns
        // and the tests need no main loop. A handler that needs a later answer is exercised in the
        // dunst test.
        done(state_->answer);
    }
    void add(const Notification& notification) override { state_->added.push_back(notification); }
    void withdraw(const std::string& id) override { state_->withdrawn.push_back(id); }
    void setClickHandler(ClickHandler handler) override { state_->click = std::move(handler); }
    void activateApplication() override { ++state_->activations; }

private:
    std::shared_ptr<CenterState> state_;
};

// Contains hexadecimal letters in upper case, which lets the click test send the same id in lower
// case and expect an equal Uuid.
const model::Uuid kChat = *model::Uuid::parse("0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9");
const model::Uuid kMail = *model::Uuid::parse("11111111-2222-4333-8444-555555555555");

// A complete message with full preview. Tests change single fields of the copy they get, so what
// differs from this baseline is visible in the test.
Notifier::Content content(const model::Uuid& service, std::optional<std::string> page = std::nullopt)
{
    return { service, "Chat", "Work", "Ann", "Lunch?", Preview::full, std::move(page) };
}

// The order of the members matters: the notifier is built from the centre's state and the clock,
// so both are declared before it, and it is destroyed before them.
class NotifierTest : public ::testing::Test {
protected:
    std::shared_ptr<CenterState> center_ = std::make_shared<CenterState>();
    FakeClock clock_;
    Notifier notifier_ { std::make_unique<RecordingCenter>(center_), clock_ };
};

// Title and body fall back separately: an empty title becomes the service's name, an empty body
// the general text. A hidden preview ignores both even when they are filled, so "Ann" and "Lunch?"
// give "Chat" and "New message". The subtitle then drops the service's name, which already stands
// in the title.
TEST(NotifierWording, FollowsThePreviewLevel)
{
    struct Case {
        Preview preview;
        const char* title;
        const char* body;
        Notifier::Wording expected;
    };
    const Case cases[] = {
        { Preview::full, "Ann", "Lunch?", { "Ann", "Chat \u00B7 Work", "Lunch?" } },
        { Preview::full, "", "", { "Chat", "Chat \u00B7 Work", "New message" } },
        // Spaces are text.
        { Preview::full, " ", " ", { " ", "Chat \u00B7 Work", " " } },
        { Preview::senderOnly, "Ann", "Lunch?", { "Ann", "Chat \u00B7 Work", "New message" } },
        { Preview::senderOnly, "", "Lunch?", { "Chat", "Chat \u00B7 Work", "New message" } },
        // Nothing of the page: the realm alone as subtitle.
        { Preview::hidden, "Ann", "Lunch?", { "Chat", "Work", "New message" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << static_cast<int>(c.preview) << " '" << c.title << "'");
        Notifier::Content given { kChat, "Chat", "Work", c.title, c.body, c.preview, std::nullopt };
        EXPECT_EQ(Notifier::wording(given), c.expected);
    }
}

// Covers both sources of translated text, the wording of a message and the test notification. The
// application's name stays as it is in every language.
TEST(NotifierWording, GermanTexts)
{
    // The catalogues have to be found before the language is switched; otherwise the lookups would
    // return the English source texts and the comparisons below would fail for the wrong reason.
    ASSERT_TRUE(trellisbay::testing::useBuildCatalogues())
        << "the tests name the build's compiled catalogues";
    trellisbay::testing::switchLanguage("de");

    Notifier::Content given { kChat, "Chat", "Work", "Ann", "Lunch?", Preview::senderOnly, std::nullopt };
    EXPECT_EQ(Notifier::wording(given).body, "Neue Nachricht");
    auto state = std::make_shared<CenterState>();
    FakeClock clock;
    Notifier notifier(std::make_unique<RecordingCenter>(state), clock);
    notifier.sendTest();
    ASSERT_EQ(state->added.size(), 1u);
    EXPECT_EQ(state->added[0].title, "Trellisbay");
    EXPECT_EQ(state->added[0].body, "Benachrichtigungen funktionieren.");

    // Language and locale belong to the process. Without this reset, the tests after it that
    // expect "New message" would get German texts.
    trellisbay::testing::switchLanguage(nullptr);
    std::setlocale(LC_ALL, "C");
}

// Posts one hidden message with a page and one full message without, so the target can be seen to
// be independent of the preview: hiding the text does not take the page away from the click.
TEST_F(NotifierTest, APostCarriesTheWordingTheServiceAndThePage)
{
    auto hidden = content(kChat, "page-1");
    hidden.preview = Preview::hidden;
    notifier_.post(hidden);
    notifier_.post(content(kMail));
    ASSERT_EQ(center_->added.size(), 2u);

    const auto& first = center_->added[0];
    EXPECT_EQ(first.title, "Chat");
    EXPECT_EQ(first.subtitle, "Work");
    EXPECT_EQ(first.body, "New message");
    EXPECT_EQ(
        first.target, (NotificationCenter::Target { "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9", "page-1" }));
    EXPECT_EQ(center_->added[1].target, (NotificationCenter::Target { kMail.str(), std::nullopt }));

    // Every notification gets a fresh random id.
    for (const auto& added : center_->added)
        EXPECT_TRUE(model::Uuid::parse(added.id)) << added.id;
    // Two notifications with the same id would replace each other on the desktop, and withdrawing
    // one service's could hit another's.
    EXPECT_NE(first.id, center_->added[1].id);
    // Permission is asked for again with each post, so two posts make two queries. A change the
    // user makes meanwhile is noticed at the next post.
    EXPECT_EQ(center_->queries, 2);
    EXPECT_EQ(notifier_.status(), Notifier::Status::authorized);
}

// Posts at seconds 0 to 7 fill the limit, and the ninth at second 10 is dropped. The total is
// still nine because the other service's post goes through on a count of its own.
TEST_F(NotifierTest, EightPerServiceInAnySixtySeconds)
{
    const auto start = clock_.now;
    for (int i = 0; i < 8; ++i) {
        clock_.now = start + i * 1s;
        notifier_.post(content(kChat));
    }
    clock_.now = start + 10s;
    notifier_.post(content(kChat)); // the ninth: dropped
    notifier_.post(content(kMail)); // another service is not held back
    ASSERT_EQ(center_->added.size(), 9u);
    EXPECT_EQ(center_->added.back().target.service, kMail.str());

    // The dropped one left no time behind.
    const auto& times = notifier_.recent().at(kChat);
    // Had the dropped post been recorded at second 10, a service that keeps trying would extend
    // its own silence.
    ASSERT_EQ(times.size(), 8u);
    EXPECT_EQ(times.front(), start);
    EXPECT_EQ(times.back(), start + 7s);

    // The oldest counts while younger than sixty seconds.
    clock_.now = start + 60s - 1ns;
    // One nanosecond before the minute is over, the post from second 0 still counts, so there are
    // eight and the answer is no.
    EXPECT_FALSE(notifier_.allowPost(kChat));
    // At exactly sixty seconds the oldest post no longer counts. Seven remain, from seconds 1 to
    // 7, and one more fits.
    clock_.now = start + 60s;
    notifier_.post(content(kChat));
    EXPECT_EQ(center_->added.size(), 10u);
    // Again eight: the entry from second 0 was removed when the new one was added, so the list
    // does not grow with time. The limit is therefore reached again at once.
    EXPECT_EQ(notifier_.recent().at(kChat).size(), 8u);
    EXPECT_FALSE(notifier_.allowPost(kChat));
}

// Permission and counting are separate: a refused post still uses up a place in the rate limit,
// while a test notification does not.
TEST_F(NotifierTest, WithoutPermissionNothingIsSentButPostsStillCount)
{
    int changes = 0;
    notifier_.signalStatusChanged().connect([&] { ++changes; });
    // Denied comes first so that both rounds change the status: from the initial notDetermined to
    // denied, then back. The test notification in each round gets the same answer again, which
    // tells nobody, so the total is two changes.
    for (auto answer : { Notifier::Status::denied, Notifier::Status::notDetermined }) {
        center_->answer = answer;
        notifier_.post(content(kChat));
        notifier_.sendTest();
        EXPECT_EQ(notifier_.status(), answer);
    }
    EXPECT_TRUE(center_->added.empty());
    // One entry from each round's post; the two calls of sendTest added none.
    EXPECT_EQ(notifier_.recent().at(kChat).size(), 2u);
    EXPECT_EQ(changes, 2);

    // Starts as the opposite of the expected answer, so the check fails if the callback is not
    // called at all.
    bool granted = true;
    notifier_.requestAuthorization([&](bool answer) { granted = answer; });
    EXPECT_FALSE(granted);
    EXPECT_EQ(changes, 2); // unchanged answer, nobody told

    center_->answer = Notifier::Status::authorized;
    notifier_.requestAuthorization([&](bool answer) { granted = answer; });
    EXPECT_TRUE(granted);
    EXPECT_EQ(changes, 3);
}

// Runs the same calls on a centre that reports itself unavailable and on a null one; both must
// behave alike. The authorization callback still has to answer, with false, so that a caller is
// not left waiting.
TEST(NotifierInert, AnUnavailableCentreIsNeverTouched)
{
    auto state = std::make_shared<CenterState>();
    state->available = false;
    FakeClock clock;
    Notifier unavailable(std::make_unique<RecordingCenter>(state), clock);
    Notifier withoutCentre(nullptr, clock);
    for (Notifier* notifier : { &unavailable, &withoutCentre }) {
        EXPECT_FALSE(notifier->isAvailable());
        notifier->activate();
        notifier->post(content(kChat));
        notifier->sendTest();
        notifier->removeDelivered(kChat);
        bool granted = true;
        notifier->requestAuthorization([&](bool answer) { granted = answer; });
        EXPECT_FALSE(granted);
        EXPECT_EQ(notifier->status(), Notifier::Status::notDetermined);
        // Unlike a post without permission, a post without a usable centre is not counted.
        EXPECT_TRUE(notifier->recent().empty());
    }
    EXPECT_EQ(state->queries, 0);
    EXPECT_TRUE(state->added.empty());
    EXPECT_TRUE(state->withdrawn.empty());
}

// Activation has to learn the current status without a post. A denied answer is used because it
// differs from the initial status, so the second check shows that the answer was stored.
TEST_F(NotifierTest, ActivationAsksOnce)
{
    center_->answer = Notifier::Status::denied;
    notifier_.activate();
    EXPECT_EQ(center_->queries, 1);
    EXPECT_EQ(notifier_.status(), Notifier::Status::denied);
}

// The predicate decides per service and is asked at the time of the post. Answering false for
// kChat plays the part of that service being in front.
TEST_F(NotifierTest, TheServiceOnScreenGetsNoNotification)
{
    std::vector<model::Uuid> asked;
    notifier_.setShouldPresent([&](const model::Uuid& service) {
        asked.push_back(service);
        return service != kChat;
    });
    notifier_.post(content(kChat));
    notifier_.post(content(kMail));
    notifier_.sendTest(); // belongs to no service: always shown
    ASSERT_EQ(center_->added.size(), 2u);
    EXPECT_EQ(center_->added[0].target.service, kMail.str());
    EXPECT_EQ(center_->added[1].title, "Trellisbay");
    // Two entries for three notifications: the test notification did not ask. The one for kChat
    // shows that the question came before the message was kept back.
    EXPECT_EQ(asked, (std::vector<model::Uuid> { kChat, kMail }));
    // Kept back, but counted.
    EXPECT_EQ(notifier_.recent().at(kChat).size(), 1u);
    // Nothing was sent for the service on screen, so there is nothing to withdraw.
    notifier_.removeDelivered(kChat);
    EXPECT_TRUE(center_->withdrawn.empty());
}

// The notifier has to remember which ids it sent for which service, since the centre withdraws by
// id alone.
TEST_F(NotifierTest, RemovingDeliveredWithdrawsThatServicesNotificationsOnly)
{
    notifier_.post(content(kChat));
    notifier_.post(content(kMail));
    notifier_.post(content(kChat, "p"));
    notifier_.sendTest();
    ASSERT_EQ(center_->added.size(), 4u);

    notifier_.removeDelivered(kChat);
    // Posts 0 and 2 belong to kChat and are withdrawn in the order they were sent. The test
    // notification at index 3 belongs to no service and stays.
    EXPECT_EQ(center_->withdrawn, (std::vector<std::string> { center_->added[0].id, center_->added[2].id }));
    notifier_.removeDelivered(kChat);
    // The ids are forgotten once withdrawn, so the second call adds nothing to the two already
    // there.
    EXPECT_EQ(center_->withdrawn.size(), 2u);
    notifier_.removeDelivered(kMail);
    EXPECT_EQ(center_->withdrawn.back(), center_->added[1].id);
}

// The list of ids is bounded, and the oldest are given up first. Those notifications can no longer
// be withdrawn by the notifier.
TEST_F(NotifierTest, RemembersTheNewestHundredPerService)
{
    for (std::size_t i = 0; i < Notifier::maxRemembered + 5; ++i) {
        // A minute between posts keeps the rate limit out of this test: each earlier post is at
        // least sixty seconds old, so none is dropped and indexes in added match the loop.
        clock_.now += 60s;
        notifier_.post(content(kChat));
    }
    notifier_.removeDelivered(kChat);
    ASSERT_EQ(center_->withdrawn.size(), Notifier::maxRemembered);
    // Five more than the limit were sent, so ids 0 to 4 were pushed out and the first one
    // withdrawn is index 5.
    EXPECT_EQ(center_->withdrawn.front(), center_->added[5].id);
    EXPECT_EQ(center_->withdrawn.back(), center_->added.back().id);
}

// The order matters: the window has to be brought up before the model is told to show the service.
TEST_F(NotifierTest, AClickBringsTheApplicationUpThenTellsTheModel)
{
    std::vector<Notifier::Click> clicks;
    int activationsSeen = -1;
    notifier_.setOnClick([&](const Notifier::Click& click) {
        // Copies the count as it stands inside the handler. A value of 1 means the activation came
        // first; 0 would mean the model was told too early, and the initial -1 that the handler
        // did not run.
        activationsSeen = center_->activations;
        clicks.push_back(click);
    });
    ASSERT_TRUE(center_->click);
    // The target's service is text and is parsed back into a Uuid, so the lower-case form yields
    // kChat.
    center_->click({ "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9", "page-3" });
    EXPECT_EQ(activationsSeen, 1);
    center_->click({ kMail.str(), std::nullopt });
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[0], (Notifier::Click { kChat, "page-3" }));
    EXPECT_EQ(clicks[1], (Notifier::Click { kMail, std::nullopt }));

    // No valid service: the application stays where it is and the model hears nothing.
    for (const char* service :
        { "", "not-a-uuid", "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F", "{0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9}" })
        center_->click({ service, "page-3" });
    // The four targets tried were an empty string, a word, an id one digit short and one in
    // braces. Each is refused before anything happens, so the count of activations also stays at
    // the two from the valid clicks.
    EXPECT_EQ(clicks.size(), 2u);
    EXPECT_EQ(center_->activations, 2);
}

// Ten in a row at the same instant, two more than a service may post, and nothing enters the
// recorded times.
TEST_F(NotifierTest, TheTestNotificationIgnoresTheRateLimit)
{
    for (int i = 0; i < 10; ++i)
        notifier_.sendTest();
    ASSERT_EQ(center_->added.size(), 10u);
    const auto& test = center_->added[0];
    EXPECT_EQ(test.title, "Trellisbay");
    EXPECT_EQ(test.subtitle, "");
    EXPECT_EQ(test.body, "Notifications work.");
    // An empty target names no service, so its click takes the path of an invalid id: no
    // activation and no call to the model.
    EXPECT_EQ(test.target, NotificationCenter::Target {});
    EXPECT_TRUE(notifier_.recent().empty());

    // A click on it does nothing.
    int clicks = 0;
    notifier_.setOnClick([&](const Notifier::Click&) { ++clicks; });
    center_->click(test.target);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(center_->activations, 0);
}

// ---- Through a real notification daemon ---------------------------------------------------------------

constexpr const char* kDesktopAppId = "de.pellworth.trellisbay.NotifierTest";

// Runs a command to its end and returns its output without trailing white space. A command that
// cannot be started gives an empty string, because output then stays null. The vector is taken by
// value, since the terminating null that GLib's argument array needs is added to it.
std::string run(std::vector<const char*> command)
{
    command.push_back(nullptr);
    gchar* output = nullptr;
    g_spawn_sync(nullptr, const_cast<gchar**>(command.data()), nullptr,
        GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL), nullptr, nullptr, &output, nullptr,
        nullptr, nullptr);
    std::string text = output ? output : "";
    g_free(output);
    while (!text.empty() && g_ascii_isspace(text.back()))
        text.pop_back();
    return text;
}

// Polls for up to ten seconds, running the default main context in between, because replies and
// signals from the bus are delivered there. The inner loop handles all that is ready without
// blocking; the pause keeps the wait from using a whole processor.
bool spinUntil(const std::function<bool()>& done)
{
    const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    while (!done() && g_get_monotonic_time() < deadline) {
        while (g_main_context_iteration(nullptr, FALSE)) { }
        g_usleep(20000);
    }
    // Asks once more, so a condition that became true in the last pass before the deadline still
    // counts.
    return done();
}

// Asks the bus itself whether the notification name has an owner, which does not start a service
// or depend on which daemon it is. A failed call leaves no reply and counts as no server.
bool serverOnBus()
{
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
        "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", "org.freedesktop.Notifications"),
        G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    gboolean owned = FALSE;
    if (reply) {
        // The "b" format writes a gboolean, which is as wide as an int, so the variable must not
        // be a C++ bool.
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
    }
    g_object_unref(bus);
    return owned;
}

// dunst on the harness's display and bus, started and stopped by the test itself.
class Dunst {
public:
    // Starting the process is not enough: it counts as started once the notification name is on
    // the bus, since a message sent before that could find no receiver.
    Dunst()
    {
        const gchar* argv[] = { "dunst", nullptr };
        // With DO_NOT_REAP_CHILD the process id stays valid for the destructor, which then has to
        // wait for the child itself.
        if (g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr,
                GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL
                    | G_SPAWN_STDERR_TO_DEV_NULL),
                nullptr, nullptr, &pid_, nullptr))
            started_ = spinUntil(serverOnBus);
    }
    ~Dunst()
    {
        // If the start failed, the id is still 0, and kill() with 0 would signal the test's whole
        // process group.
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        g_spawn_close_pid(pid_);
        // Waits until the name is free again, so that code running after this object does not take
        // the ending daemon for a running one.
        spinUntil([] { return !serverOnBus(); });
    }
    bool started() const { return started_; }
    static int displayed() { return std::atoi(run({ "dunstctl", "count", "displayed" }).c_str()); }

private:
    GPid pid_ = 0;
    bool started_ = false;
};

// Owns the one GApplication that the real centre sends through. It is static because it is made
// once for the suite, and without the harness it stays null.
class NotifierDesktopTest : public ::testing::Test {
protected:
    // One application for the run, as in the product (GLib's freedesktop backend must not outlive it).
    static void SetUpTestSuite()
    {
        if (!trellisbay::testing::underPeerHarness())
            return;
        const auto folder = std::filesystem::path(g_get_user_data_dir()) / "applications";
        std::filesystem::create_directories(folder);
        // The entry carries the application's id as its file name, which is how a desktop finds
        // the application behind a notification. It is written before the application is
        // registered.
        trellisbay::testing::writeFile(folder / (std::string(kDesktopAppId) + ".desktop"),
            "[Desktop Entry]\nType=Application\nName=Notifier test\nExec=true\n");
        // NON_UNIQUE keeps this process from handing over to another instance with the same id, so
        // activations arrive here.
        application_ = g_application_new(kDesktopAppId, G_APPLICATION_NON_UNIQUE);
        // The leading plus turns the lambda into a plain function pointer for the C signal. It can
        // capture nothing, which is why the counter is a static member.
        g_signal_connect(
            application_, "activate", G_CALLBACK(+[](GApplication*, gpointer) { ++activations_; }), nullptr);
        // GApplication sends notifications only after it is registered, so this has to happen
        // before a notifier uses it.
        g_application_register(application_, nullptr, nullptr);
    }
    static void TearDownTestSuite()
    {
        if (application_)
            g_object_unref(application_);
        application_ = nullptr;
    }

    static inline GApplication* application_ = nullptr;
    static inline int activations_ = 0;
};

// Follows the whole way on a real bus: permission, a post, a click that comes back, and removal by
// service. Each step waits for what dunst shows before the next one depends on it.
TEST_F(NotifierDesktopTest, PostClickAndRemoveThroughDunst)
{
    TRELLISBAY_REQUIRE_PEER("TRELLISBAY_PEER_HARNESS");
    // A server already there would own the name, so Dunst would count as started at once while the
    // messages went elsewhere.
    ASSERT_FALSE(serverOnBus()) << "another notification server is running";
    Dunst dunst;
    ASSERT_TRUE(dunst.started());

    // Declared after dunst and so destroyed first, while the daemon is still running.
    Notifier notifier(
        std::make_unique<platform::GioNotificationCenter>(application_), platform::SystemClock::shared());
    ASSERT_TRUE(notifier.isAvailable());
    std::vector<Notifier::Click> clicks;
    int activationsAtClick = -1;
    notifier.setOnClick([&](const Notifier::Click& click) {
        activationsAtClick = activations_;
        clicks.push_back(click);
    });
    // Empty until the answer arrives, which tells "not answered yet" apart from "refused"; the
    // real centre may answer after the call has returned.
    std::optional<bool> granted;
    notifier.requestAuthorization([&](bool answer) { granted = answer; });
    ASSERT_TRUE(spinUntil([&] { return granted.has_value(); }));
    EXPECT_TRUE(*granted);
    EXPECT_EQ(notifier.status(), Notifier::Status::authorized);

    notifier.post(content(kChat, "page-1"));
    ASSERT_TRUE(spinUntil([] { return Dunst::displayed() == 1; }));
    run({ "dunstctl", "action", "0" });
    ASSERT_TRUE(spinUntil([&] { return !clicks.empty(); }));
    EXPECT_EQ(clicks[0], (Notifier::Click { kChat, "page-1" }));
    // Read inside the handler, as in the test with the recording centre: the application's
    // activate signal was handled before the click was passed on.
    EXPECT_EQ(activationsAtClick, 1);
    // dunst keeps a clicked notification up until it times out.
    run({ "dunstctl", "close-all" });
    ASSERT_TRUE(spinUntil([] { return Dunst::displayed() == 0; }));

    // Distinct texts: dunst stacks duplicates into one.
    for (const auto& [service, title] :
        { std::pair { kMail, "Bob" }, std::pair { kMail, "Cleo" }, std::pair { kChat, "Dan" } }) {
        auto message = content(service);
        message.title = title;
        notifier.post(message);
    }
    ASSERT_TRUE(spinUntil([] { return Dunst::displayed() == 3; }));
    // A notification on screen does not mean that its reply has been handled here. The reply
    // carries the server's id, which a later request to close it has to name.
    awaitServerAnswers();
    notifier.removeDelivered(kMail);
    // Of the three shown, Bob and Cleo belong to kMail and disappear; Dan remains until the next
    // call.
    EXPECT_TRUE(spinUntil([] { return Dunst::displayed() == 1; }));
    notifier.removeDelivered(kChat);
    EXPECT_TRUE(spinUntil([] { return Dunst::displayed() == 0; }));
}

} // namespace
} // namespace trellisbay::app
