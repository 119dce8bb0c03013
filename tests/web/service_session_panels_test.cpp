// A page's requests that need the user, answered through recording dialogs on real web views: camera and
// microphone by the service's media policy, and alert, confirm, prompt and file choosers, each exactly once.
#include "web/service_session.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <vector>

#include <libintl.h>

#include "support/translations.h"
#include "web_test_support.h"

namespace trellisbay::web {
namespace {

using testing::runInPage;
using testing::siteInstance;
using testing::spinUntil;
using testing::waitForPage;

// One question a page asked, with the answer the test gives it.
struct Asked {
    // Decides which of the answer functions below is filled. The others stay empty, and calling an
    // empty std::function throws.
    std::string kind; // "media", "alert", "confirm", "prompt", "open"
    std::optional<std::string> title;
    std::string message;
    std::optional<std::string> given; // a prompt's default text
    Alert alert; // the media question
    bool multiple = false;
    // The answer functions are kept here uncalled, so the page's request stays open until the test
    // calls one. Assigning nullptr drops the kept function, which is how a test plays a dialog
    // that vanishes without an answer.
    std::function<void(AlertResult)> answerAlert;
    std::function<void()> answerPageAlert;
    std::function<void(bool)> answerConfirm;
    std::function<void(std::optional<std::string>)> answerPrompt;
    std::function<void(SessionDesktop::Files)> answerOpen;
};

class PanelsTest : public testing::WebTest {
protected:
    // Each handler notes the question and returns at once without answering. The handlers capture
    // the fixture, so a session made with this desktop must not outlive it; the tests keep their
    // sessions as locals of the test body, which end first.
    SessionDesktop recordingDesktop()
    {
        SessionDesktop desktop;
        desktop.presentAlert = [this](const Alert& alert, std::function<void(AlertResult)> done) {
            Asked& a = record("media");
            a.alert = alert;
            a.answerAlert = std::move(done);
        };
        desktop.alertPanel = [this](const SessionDesktop::Title& title, const std::string& message,
                                 std::function<void()> done) {
            Asked& a = record("alert", title, message);
            a.answerPageAlert = std::move(done);
        };
        desktop.confirmPanel = [this](const SessionDesktop::Title& title, const std::string& message,
                                   std::function<void(bool)> done) {
            Asked& a = record("confirm", title, message);
            a.answerConfirm = std::move(done);
        };
        desktop.promptPanel = [this](const SessionDesktop::Title& title, const std::string& prompt,
                                  const std::optional<std::string>& given,
                                  std::function<void(std::optional<std::string>)> done) {
            Asked& a = record("prompt", title, prompt);
            a.given = given;
            a.answerPrompt = std::move(done);
        };
        // The second flag is ignored; only whether several files may be chosen is recorded.
        desktop.openPanel = [this](bool multiple, bool, std::function<void(SessionDesktop::Files)> done) {
            Asked& a = record("open");
            a.multiple = multiple;
            a.answerOpen = std::move(done);
        };
        return desktop;
    }

    // The returned reference points into the vector and holds only until the next question is
    // recorded, which may move the elements. The handlers fill in their remaining fields straight
    // away for that reason.
    Asked& record(const std::string& kind, const SessionDesktop::Title& title = std::nullopt,
        const std::string& message = {})
    {
        asked.emplace_back();
        asked.back().kind = kind;
        asked.back().title = title;
        asked.back().message = message;
        return asked.back();
    }

    // Shows the session's view in a window of its own. The fixture remembers one window only, so a
    // test that opens a second session has to destroy the first window before calling this again.
    std::unique_ptr<ServiceSession> open(model::ServiceInstance instance)
    {
        auto session = std::make_unique<ServiceSession>(std::move(instance), *factory, recordingDesktop());
        window = gtk_window_new();
        gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(session->webView()));
        gtk_window_present(GTK_WINDOW(window));
        return session;
    }

    // Runs after the test body's locals, the session among them, are gone. The pointer is null
    // when a test opened no window or has already destroyed it.
    void TearDown() override
    {
        if (window)
            gtk_window_destroy(GTK_WINDOW(window));
    }

    // Pages get cameras and microphones only in a secure context. A loopback address counts as one
    // even over plain http, which a made-up host such as nav-home.test does not, so the host name
    // moves into the path here.
    std::string mediaPage() const { return "http://127.0.0.1:" + port + "/nav-home.test/app/media.html"; }

    // Runs a script in the page, so it can only return when no dialog is blocking that page.
    static std::string answers(ServiceSession& session)
    {
        return runInPage(session.webView(), "return answers.join('|');");
    }

    std::vector<Asked> asked;
    GtkWidget* window = nullptr;
};

// Mock devices stand in for a camera and a microphone; a test switches them on in its own view only.
void useMockDevices(ServiceSession& session)
{
    webkit_settings_set_enable_mock_capture_devices(webkit_web_view_get_settings(session.webView()), TRUE);
}

// Runs each policy in a fresh session. Allow and deny must settle the request without a question;
// ask must put exactly one, and the button pressed decides the result.
TEST_F(PanelsTest, MediaRequestsFollowThePolicyOfTheService)
{
    struct Case {
        const char* what;
        model::MediaPolicy policy;
        const char* constraints;
        std::optional<int> button; // the answer to the question, when one is asked
        const char* result;
    };
    const Case cases[] = {
        { "allowed", model::MediaPolicy::allow, "{video: true}", std::nullopt, "granted:video" },
        { "denied", model::MediaPolicy::deny, "{audio: true}", std::nullopt, "denied:NotAllowedError" },
        { "asked and allowed", model::MediaPolicy::ask, "{video: true, audio: true}", kFirstButton,
            "granted:audio+video" },
        { "asked and refused", model::MediaPolicy::ask, "{audio: true}", kSecondButton,
            "denied:NotAllowedError" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        asked.clear();
        model::ServiceInstance instance = siteInstance(mediaPage());
        // The markup in the name must turn up unchanged in the heading, as literal text.
        instance.name = "Team <b>Chat</b>";
        instance.mediaPolicy = c.policy;
        auto session = open(instance);
        useMockDevices(*session);
        ASSERT_TRUE(waitForPage(*session, "media.html"));

        // The script stores the outcome in a window property and returns instead of awaiting it.
        // Under the ask policy the promise stays pending until the question is answered further
        // down, so waiting here would keep the test from ever getting there.
        runInPage(session->webView(),
            std::string("window.result = ''; capture(") + c.constraints
                + ").then((r) => { result = r; }); return 1;");
        if (c.button) {
            ASSERT_TRUE(spinUntil([&] { return asked.size() == 1; }));
            const Alert& alert = asked[0].alert;
            EXPECT_EQ(asked[0].kind, "media");
            EXPECT_EQ(alert.body, "127.0.0.1");
            EXPECT_EQ(alert.buttons, (std::vector<std::string> { "Allow", "Don’t Allow" }));
            // The only asked case with video also wants audio, so its heading names both devices.
            // The wording for a camera alone is covered by the German test.
            if (std::string(c.constraints).find("video") != std::string::npos)
                EXPECT_EQ(alert.heading, "“Team <b>Chat</b>” wants to use your camera and microphone.");
            else
                EXPECT_EQ(alert.heading, "“Team <b>Chat</b>” wants to use your microphone.");
            asked[0].answerAlert({ *c.button, "" });
        }
        auto result = [&] { return runInPage(session->webView(), "return result;"); };
        // The result was set to an empty string before the capture began, so empty means the
        // promise has not settled yet.
        ASSERT_TRUE(spinUntil([&] { return !result().empty(); }));
        EXPECT_EQ(result(), c.result);
        EXPECT_EQ(asked.size(), c.button ? 1u : 0u);
        // The next round's open() overwrites the pointer, so this window has to go now. Exchanging
        // it for null keeps TearDown from destroying it a second time.
        gtk_window_destroy(GTK_WINDOW(std::exchange(window, nullptr)));
    }
}

TEST_F(PanelsTest, TheMediaQuestionIsLocalised)
{
    ASSERT_TRUE(trellisbay::testing::useBuildCatalogues())
        << "the tests name the build's compiled catalogues";
    // The language applies to the whole process, not to this session, which is why the test ends
    // by switching it back and resetting the locale; the other tests compare English texts.
    trellisbay::testing::switchLanguage("de");

    model::ServiceInstance instance = siteInstance(mediaPage());
    instance.name = "Team";
    instance.mediaPolicy = model::MediaPolicy::ask;
    auto session = open(instance);
    useMockDevices(*session);
    ASSERT_TRUE(waitForPage(*session, "media.html"));
    runInPage(session->webView(), "capture({video: true}); return 1;");
    ASSERT_TRUE(spinUntil([&] { return asked.size() == 1; }));
    EXPECT_EQ(asked[0].alert.heading, "„Team“ möchte Ihre Kamera verwenden.");
    EXPECT_EQ(asked[0].alert.buttons, (std::vector<std::string> { "Erlauben", "Nicht erlauben" }));
    // Settles the page's request, so that it is not still open when the session ends.
    asked[0].answerAlert({ kSecondButton, "" });

    trellisbay::testing::switchLanguage(nullptr);
    std::setlocale(LC_ALL, "C");
}

TEST_F(PanelsTest, APageOutsideTheServiceGetsNoDevicesAndNoQuestion)
{
    model::ServiceInstance instance = siteInstance(mediaPage());
    // With this policy the service's own page would be granted the camera unasked, so the refusal
    // below can only come from where the page is.
    instance.mediaPolicy = model::MediaPolicy::allow;
    auto session = open(instance);
    useMockDevices(*session);
    ASSERT_TRUE(waitForPage(*session, "media.html"));
    // The page moved on, by its own script, to a host that is not the service's.
    const std::string elsewhere = "http://localhost:" + port + "/nav-home.test/app/media.html";
    // The same server answers under localhost, so the page and its capture function are the same,
    // and being loopback too it is still a secure context. Only the host differs from the
    // service's 127.0.0.1.
    runInPage(session->webView(), "location.href = '" + elsewhere + "'; return 1;");
    ASSERT_TRUE(waitForPage(*session, "localhost"));
    // Awaiting the capture directly is fine here, because no question is expected that the test
    // would have to answer first.
    EXPECT_EQ(
        runInPage(session->webView(), "return await capture({video: true});"), "denied:NotAllowedError");
    EXPECT_TRUE(asked.empty());
}

TEST_F(PanelsTest, CaptureStateReachesTheSessionAndTogglesMute)
{
    model::ServiceInstance instance = siteInstance(mediaPage());
    instance.mediaPolicy = model::MediaPolicy::allow;
    auto session = open(instance);
    useMockDevices(*session);
    ASSERT_TRUE(waitForPage(*session, "media.html"));
    int changes = 0;
    session->signalCaptureChanged().connect([&] { ++changes; });
    EXPECT_FALSE(session->isCapturing());
    session->toggleCamera(); // nothing under way: nothing happens
    EXPECT_EQ(webkit_web_view_get_camera_capture_state(session->webView()), WEBKIT_MEDIA_CAPTURE_STATE_NONE);

    EXPECT_EQ(runInPage(session->webView(), "return await capture({video: true, audio: true});"),
        "granted:audio+video");
    // The capture states are reported through the main loop some time after the page has its
    // stream, so they are waited for rather than read once.
    ASSERT_TRUE(spinUntil([&] {
        return session->camera() == WEBKIT_MEDIA_CAPTURE_STATE_ACTIVE
            && session->microphone() == WEBKIT_MEDIA_CAPTURE_STATE_ACTIVE;
    }));
    EXPECT_TRUE(session->isCapturing());

    // Toggling mutes a device without ending its capture: the microphone goes from active to muted
    // and back to active, while the camera must stay as it was.
    session->toggleMicrophone();
    ASSERT_TRUE(spinUntil([&] { return session->microphone() == WEBKIT_MEDIA_CAPTURE_STATE_MUTED; }));
    EXPECT_EQ(session->camera(), WEBKIT_MEDIA_CAPTURE_STATE_ACTIVE);
    session->toggleMicrophone();
    ASSERT_TRUE(spinUntil([&] { return session->microphone() == WEBKIT_MEDIA_CAPTURE_STATE_ACTIVE; }));
    session->toggleCamera();
    ASSERT_TRUE(spinUntil([&] { return session->camera() == WEBKIT_MEDIA_CAPTURE_STATE_MUTED; }));

    // At this point the camera is muted and the microphone active. Once the page stops its tracks,
    // neither may count as capturing any more.
    runInPage(session->webView(), "stopAll(); return 1;");
    ASSERT_TRUE(spinUntil([&] { return !session->isCapturing(); }));
    // How many notifications arrive is left open; the signal must only have fired at least once.
    EXPECT_GT(changes, 0);
}

TEST_F(PanelsTest, PageDialogsShowTheHostAndAnswerOnce)
{
    auto session = open(siteInstance("http://nav-home.test/app/panels.html"));
    ASSERT_TRUE(waitForPage(*session, "panels.html"));
    // Starts a script that opens a dialog and waits until exactly one question is recorded. The
    // dialog's return value is pushed as JSON, which tells an empty prompt answer, "\"\"", from a
    // cancelled one, "null". An alert returns undefined, which JSON.stringify passes through, so
    // the text 'undefined' takes its place.
    auto ask = [&](const std::string& script) {
        asked.clear();
        // Nothing waits for this script: the page stays in it until the dialog has been answered.
        const std::string run
            = "answers.length = 0; answers.push(JSON.stringify(" + script + ") ?? 'undefined');";
        webkit_web_view_evaluate_javascript(
            session->webView(), run.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
        return spinUntil([&] { return asked.size() == 1; });
    };
    // Call this only after the dialog has been answered. It polls, because the page's script
    // resumes and pushes its result some time after the answer was given.
    auto answered = [&](const std::string& expected) {
        return spinUntil([&] { return answers(*session) == expected; });
    };

    ASSERT_TRUE(ask("alert('Saved <b>now</b>')"));
    EXPECT_EQ(asked[0].kind, "alert");
    EXPECT_EQ(asked[0].title, "nav-home.test");
    EXPECT_EQ(asked[0].message, "Saved <b>now</b>");
    // The page is blocked in its alert until then; asking it anything would wait as long.
    asked[0].answerPageAlert();
    EXPECT_TRUE(answered("undefined")) << answers(*session);

    // The answer takes the recorded question by reference, so that a case can drop the function
    // kept there as well as call it.
    struct Case {
        const char* script;
        std::function<void(Asked&)> answer;
        const char* result;
    };
    const Case cases[] = {
        { "confirm('Leave?')", [](Asked& a) { a.answerConfirm(true); }, "true" },
        { "confirm('Leave?')", [](Asked& a) { a.answerConfirm(false); }, "false" },
        // A dialog that goes away without an answer answers no.
        { "confirm('Leave?')", [](Asked& a) { a.answerConfirm = nullptr; }, "false" },
        { "prompt('Name?')", [](Asked& a) { a.answerPrompt(std::string()); }, "\"\"" },
        { "prompt('Name?', 'Ann')", [](Asked& a) { a.answerPrompt(std::string("Bea")); }, "\"Bea\"" },
        { "prompt('Name?', 'Ann')", [](Asked& a) { a.answerPrompt(std::nullopt); }, "null" },
        { "prompt('Name?')", [](Asked& a) { a.answerPrompt = nullptr; }, "null" },
    };
    // Every round empties both the recorded questions and the page's list of answers, so a result
    // left over from the case before cannot satisfy this one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ASSERT_TRUE(ask(c.script));
        EXPECT_EQ(asked[0].title, "nav-home.test");
        c.answer(asked[0]);
        EXPECT_TRUE(answered(c.result)) << answers(*session);
    }
    ASSERT_TRUE(ask("prompt('Name?', 'Ann')"));
    EXPECT_EQ(asked[0].given, "Ann");
    // A second answer changes nothing.
    auto answer = asked[0].answerPrompt;
    // Both calls go through the same function. The page must get "first", and the second call must
    // neither replace it nor add another entry.
    answer(std::string("first"));
    answer(std::string("second"));
    EXPECT_TRUE(answered("\"first\"")) << answers(*session);
}

TEST_F(PanelsTest, ADialogOpenWhenTheSessionEndsIsAnsweredOnce)
{
    auto session = open(siteInstance("http://nav-home.test/app/panels.html"));
    ASSERT_TRUE(waitForPage(*session, "panels.html"));
    // Started without waiting for a result, since confirm() holds the script until it is answered
    // and here the session ends before that.
    webkit_web_view_evaluate_javascript(
        session->webView(), "confirm('Still there?')", -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(spinUntil([&] { return asked.size() == 1; }));
    // Ends the session while its question is open. The test still holds the answer function, and
    // the session object itself lives on until the reset at the end, after the late answer.
    session->tearDown();
    // The user answers after the session has gone: nothing reaches the page or WebKit any more.
    asked[0].answerConfirm(true);
    // Gives anything the late answer may have queued a chance to run while the test can still
    // notice it.
    trellisbay::testing::drainMainLoop();
    session.reset();
}

// Covers an input that takes several files, a cancelled choice, and a second choice on the same
// input after the cancel.
TEST_F(PanelsTest, FileInputsGetTheChosenFilesOrNone)
{
    trellisbay::testing::ScratchDir files;
    trellisbay::testing::writeFile(files.path() / "a.txt", "a");
    trellisbay::testing::writeFile(files.path() / "b.txt", "bb");
    auto session = open(siteInstance("http://nav-home.test/app/panels.html"));
    ASSERT_TRUE(waitForPage(*session, "panels.html"));
    // Unlike alert or confirm, a file chooser does not block the page's script, so the click can
    // go through runInPage and return before the chooser is answered.
    auto choose = [&](const std::string& input) {
        asked.clear();
        runInPage(session->webView(), "document.getElementById('" + input + "').click(); return 1;");
        return spinUntil([&] { return asked.size() == 1; });
    };
    // The page sees file names without their directories, so two chosen paths read as
    // "a.txt,b.txt" and no choice as an empty string.
    auto chosen = [&](const std::string& input) {
        return runInPage(session->webView(),
            "return Array.from(document.getElementById('" + input
                + "').files).map((f) => f.name).join(',');");
    };

    ASSERT_TRUE(choose("many"));
    EXPECT_TRUE(asked[0].multiple);
    asked[0].answerOpen(
        std::vector<std::string> { (files.path() / "a.txt").string(), (files.path() / "b.txt").string() });
    ASSERT_TRUE(spinUntil([&] { return chosen("many") == "a.txt,b.txt"; })) << chosen("many");

    ASSERT_TRUE(choose("one"));
    EXPECT_FALSE(asked[0].multiple);
    // No value means that the user cancelled. Draining the main loop next lets that take effect
    // before the input is checked to be still empty.
    asked[0].answerOpen(std::nullopt);
    trellisbay::testing::drainMainLoop();
    EXPECT_EQ(chosen("one"), "");
    // The chooser can be asked again: the cancelled request was answered.
    ASSERT_TRUE(choose("one"));
    asked[0].answerOpen(std::vector<std::string> { (files.path() / "b.txt").string() });
    ASSERT_TRUE(spinUntil([&] { return chosen("one") == "b.txt"; })) << chosen("one");
}

} // namespace
} // namespace trellisbay::web
