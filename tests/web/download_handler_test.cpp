// Downloads on real web views: a response the view cannot show, saved where the chooser answers.
#include "web/download_handler.h"

#include <adwaita.h>
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <random>

#include "web/script_text.h"
#include "web_test_support.h"

namespace trellisbay::web {
namespace {

namespace fs = std::filesystem;
using testing::runInPage;
using testing::siteInstance;
using testing::spinUntil;

// Runs real downloads through a DownloadHandler on a WebKitGTK view and checks the name offered,
// the file written and the alert shown. The fixture stands in for the save chooser with a queue of
// answers, and its own signal handlers record what WebKit reports. A test queues an answer, starts
// a download, waits for the count of ended downloads to rise and then compares the records. Alerts
// are found among the toplevel windows of the whole process, so TearDown clears them before the
// next test looks. The SafeFileName tests call the name reduction directly, without a view.
std::vector<AdwMessageDialog*> shownAlerts()
{
    std::vector<AdwMessageDialog*> alerts;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item; item = item->next) {
        if (ADW_IS_MESSAGE_DIALOG(item->data))
            alerts.push_back(ADW_MESSAGE_DIALOG(item->data));
    }
    // Frees the list alone: the windows in it belong to GTK, so the returned pointers are borrowed
    // and hold only while the dialogs live.
    g_list_free(toplevels);
    return alerts;
}

void dismissAlerts()
{
    for (AdwMessageDialog* alert : shownAlerts())
        adw_message_dialog_response(alert, "button0");
    // Lists the windows afresh, because an alert answered in the first pass may already be gone
    // and its old pointer stale.
    for (AdwMessageDialog* alert : shownAlerts())
        gtk_window_destroy(GTK_WINDOW(alert));
}

// Waits until the main loop has nothing more urgent to run than a task of the lowest priority: every
// alert already on its way has been shown by then.
void waitUntilTheLoopIsIdle()
{
    bool reached = false;
    // GLib dispatches a source only when none of a more urgent priority is ready, so this one runs
    // after the work already waiting.
    g_idle_add_full(
        G_PRIORITY_LOW,
        [](gpointer data) -> gboolean {
            *static_cast<bool*>(data) = true;
            // Runs once only; a repeating source would go on writing to a local variable of a
            // function that has returned.
            return G_SOURCE_REMOVE;
        },
        &reached, nullptr);
    ASSERT_TRUE(spinUntil([&] { return reached; }));
}

class DownloadHandlerTest : public testing::WebTest {
protected:
    void SetUp() override
    {
        WebTest::SetUp();
        // A skip in the base class returns from its SetUp alone, so this one has to stop by
        // itself.
        if (IsSkipped())
            return;
        handler = std::make_unique<DownloadHandler>(
            [this](const std::string& name, std::function<void(std::optional<std::string>)> done) {
                offered.push_back(name);
                // An empty queue counts as a declined save, the same as a queued nullopt.
                std::optional<std::string> answer = answers.empty() ? std::nullopt : answers.front();
                if (!answers.empty())
                    answers.pop_front();
                // Answers before the callback returns, so no test has to wait for a chooser.
                done(answer);
            });
        instance = siteInstance("http://dl.test/");
        network = factory->networkSession(instance);
        // Seen by the test as well, to wait for the end of each download. Connected ahead of the handler,
        // so that the test hears WebKit's own suggestion before the handler answers it.
        g_signal_connect(network.get(), "download-started",
            G_CALLBACK(+[](WebKitNetworkSession*, WebKitDownload* download, gpointer self) {
                auto* test = static_cast<DownloadHandlerTest*>(self);
                // Holds a reference so that TearDown can still disconnect from a download that
                // WebKit has let go.
                test->downloads.push_back(GRef<WebKitDownload>::retain(download));
                g_signal_connect(download, "decide-destination",
                    G_CALLBACK(+[](WebKitDownload*, const char* suggested, gpointer data) -> gboolean {
                        static_cast<DownloadHandlerTest*>(data)->suggested.push_back(
                            suggested ? suggested : "");
                        // FALSE passes the signal on to the next handler; TRUE would end it here
                        // and the DownloadHandler would never be asked.
                        return FALSE;
                    }),
                    self);
                // WebKit emits this after a failure or a cancel as well, so the count rises once
                // for each download however it ends.
                g_signal_connect(download, "finished", G_CALLBACK(+[](WebKitDownload*, gpointer data) {
                    ++static_cast<DownloadHandlerTest*>(data)->finished;
                }),
                    self);
                // Comes before "finished" for the same download, so the error is already recorded
                // when the count rises.
                g_signal_connect(download, "failed",
                    G_CALLBACK(+[](WebKitDownload*, GError* error, gpointer data) {
                        static_cast<DownloadHandlerTest*>(data)->errors.push_back(error->message);
                    }),
                    self);
            }),
            this);
        // Has to be the same network session that the view below is built with, or its downloads
        // would go unseen.
        handler->watch(network.get());
        settings = factory->makeSettings(kDefaultUserAgent);
        view = GRef<WebKitWebView>::retain(WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
            factory->webContext(), "network-session", network.get(), "settings", settings.get(), nullptr)));
        // What the service session does with a response.
        g_signal_connect(view.get(), "decide-policy",
            G_CALLBACK(
                +[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
                    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
                        DownloadHandler::answerResponse(WEBKIT_RESPONSE_POLICY_DECISION(decision));
                    else
                        webkit_policy_decision_use(decision);
                    return TRUE;
                }),
            nullptr);
        window = GTK_WINDOW(gtk_window_new());
        gtk_window_set_child(window, GTK_WIDGET(view.get()));
        gtk_window_present(window);
        webkit_web_view_load_uri(view.get(), "http://dl.test/index.html");
        // Both conditions are needed: the address is set while the page is still loading, and a
        // view that has not started is not loading either.
        ASSERT_TRUE(spinUntil([&] {
            const char* uri = webkit_web_view_get_uri(view.get());
            return uri && std::string(uri) == "http://dl.test/index.html"
                && !webkit_web_view_is_loading(view.get());
        }));
        report = trellisbay::testing::readFile(
            fs::path(TRELLISBAY_TEST_DATA_DIR) / "web/dl.test/files/report.bin");
    }

    void TearDown() override
    {
        dismissAlerts();
        // TearDown also runs after a skipped or failed SetUp, so the network and the window may
        // still be null.
        if (network)
            g_signal_handlers_disconnect_by_data(network.get(), this);
        // These handlers carry a pointer to the fixture; a late signal from a download must not
        // reach it once the test object is gone.
        for (auto& download : downloads)
            g_signal_handlers_disconnect_by_data(download.get(), this);
        if (window)
            gtk_window_destroy(window);
        view.reset();
        handler.reset();
        // Runs what the teardown left in the main loop while the members of the fixture still
        // exist.
        trellisbay::testing::drainMainLoop();
    }

    // Starts one download by loading its address in the view and waits until it has ended.
    void download(const std::string& address = "http://dl.test/files/report.bin")
    {
        // Taken before the load, so that earlier downloads do not count: the second of three waits
        // for the count to go from 1 to 2.
        const int before = finished;
        webkit_web_view_load_uri(view.get(), address.c_str());
        ASSERT_TRUE(spinUntil([&] { return finished > before; }));
        trellisbay::testing::drainMainLoop();
    }

    std::unique_ptr<DownloadHandler> handler;
    // Used from the front, one for each time the handler asks; nullopt means that the user
    // declined.
    std::deque<std::optional<std::string>> answers;
    std::vector<std::string> offered;
    std::vector<std::string> suggested; // by WebKit, before the handler saw it
    model::ServiceInstance instance;
    GRef<WebKitNetworkSession> network;
    GRef<WebKitSettings> settings;
    GRef<WebKitWebView> view;
    // Not a counted reference: GTK keeps a toplevel alive until gtk_window_destroy.
    GtkWindow* window = nullptr;
    std::vector<GRef<WebKitDownload>> downloads;
    // Downloads that have ended, the failed and cancelled ones included.
    int finished = 0;
    std::vector<std::string> errors;
    std::string report;
};

TEST(SafeFileName, KeepsASafeLastComponent)
{
    struct Case {
        std::string suggested;
        std::string expected;
    };
    // The strings with a NUL need an explicit length, or they would end at it. ".\0." turns into
    // ".." once the NUL is dropped, so the check for dot names has to follow the removal. Each
    // invalid byte becomes one U+FFFD, which is three bytes long.
    const Case cases[] = {
        { "report.pdf", "report.pdf" },
        { "../../etc/passwd", "passwd" },
        { "..", "download" },
        { "folder/", "download" },
        { "", "download" },
        { "  \t ", "download" },
        { "C:\\Users\\me\\Bericht März.pdf", "Bericht März.pdf" },
        { std::string("evil\0.sh", 8), "evil.sh" },
        { std::string(".\0.", 3), "download" },
        { "photo\u202Egpj.exe", "photogpj.exe" },
        { "a\u2066b\u2069c\u200Fd", "abcd" },
        { "line\nbreak\x7f\x1b.txt", "linebreak.txt" },
        { "\xff\xfe name.txt", "\xEF\xBF\xBD\xEF\xBF\xBD name.txt" },
        { "  spaced out.txt  ", "spaced out.txt" },
        { "日本語のファイル.txt", "日本語のファイル.txt" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(safeFileName(c.suggested), c.expected) << c.suggested;

    // A long name keeps its extension and stays whole characters within the limit.
    std::string longName;
    for (int i = 0; i < 200; ++i)
        longName += "ä";
    const std::string cut = safeFileName(longName + ".pdf");
    // The input has 200 × 2 + 4 = 404 bytes. Beside ".pdf" 251 bytes are left, which hold 125
    // whole two-byte characters, so a cut at the full 251 would split one.
    EXPECT_LE(cut.size(), 255u);
    EXPECT_TRUE(g_utf8_validate(cut.data(), static_cast<gssize>(cut.size()), nullptr));
    EXPECT_TRUE(cut.ends_with("ä.pdf"));
}

TEST(SafeFileName, NoInputGivesAPathNorAnEmptyName)
{
    // Random bytes, weighted towards the characters that matter.
    std::mt19937 random(20261231);
    // Drawn from byte by byte, so multi-byte characters also arrive in pieces or with a control
    // character between their bytes. The length of 8 keeps the NUL and what follows it.
    const std::string alphabet = std::string("/\\.\0 \n\x1b\x7f", 8) + "\xe2\x80\xae" + "ab\xc3\xa4\xff";
    for (int round = 0; round < 20000; ++round) {
        std::string input;
        // 0 to 23 bytes, so the empty name is among the inputs.
        const int length = static_cast<int>(random() % 24);
        for (int i = 0; i < length; ++i)
            input.push_back(alphabet[random() % alphabet.size()]);
        const std::string name = safeFileName(input);
        ASSERT_FALSE(name.empty());
        ASSERT_NE(name, ".");
        ASSERT_NE(name, "..");
        ASSERT_EQ(name.find('/'), std::string::npos);
        ASSERT_EQ(name.find('\0'), std::string::npos);
        // The UTF-8 form of U+202E, which must not come together either when a character between
        // its bytes is removed.
        ASSERT_EQ(name.find("\xe2\x80\xae"), std::string::npos);
        ASSERT_TRUE(g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr));
        // Unsigned, because where char is signed a byte such as 0xc3 would be negative and pass
        // for a control character.
        for (unsigned char c : name)
            ASSERT_FALSE(c < 0x20 || c == 0x7f) << input;
    }
}

TEST_F(DownloadHandlerTest, SavesWhereTheUserChoseReplacingAFileOrALink)
{
    trellisbay::testing::ScratchDir scratch;
    const fs::path fresh = scratch.path() / "fresh.bin";
    const fs::path file = scratch.path() / "existing.bin";
    const fs::path link = scratch.path() / "link.bin";
    const fs::path target = scratch.path() / "target.txt";
    trellisbay::testing::writeFile(file, "old contents");
    trellisbay::testing::writeFile(target, "the link's target");
    fs::create_symlink(target, link);

    for (const fs::path& destination : { fresh, file, link }) {
        SCOPED_TRACE(destination.string());
        answers.push_back(destination.string());
        download();
        // symlink_status does not follow links, so a link left in place would fail here even
        // though its target is a regular file.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(destination)));
        EXPECT_EQ(trellisbay::testing::readFile(destination), report);
    }
    // The link was replaced, not written through.
    EXPECT_EQ(trellisbay::testing::readFile(target), "the link's target");
    EXPECT_EQ(offered, std::vector<std::string>(3, "report.bin"));
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(shownAlerts().empty());
}

TEST_F(DownloadHandlerTest, AFolderIsNeverDeletedAndTheFailureIsShown)
{
    trellisbay::testing::ScratchDir scratch;
    const fs::path folder = scratch.path() / "report.bin";
    fs::create_directory(folder);
    trellisbay::testing::writeFile(folder / "keep.txt", "keep me");

    answers.push_back(folder.string());
    download();
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(trellisbay::testing::readFile(folder / "keep.txt"), "keep me");
    // The alert may appear only after the download has ended, so it is waited for.
    ASSERT_TRUE(spinUntil([] { return !shownAlerts().empty(); }));
    const auto alerts = shownAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_STREQ(adw_message_dialog_get_heading(alerts[0]), "Download Failed");
    EXPECT_NE(std::string(adw_message_dialog_get_body(alerts[0])).find("“report.bin” is a folder"),
        std::string::npos);
    // Without markup, a file name with "&" or "<" in it is shown as it is.
    EXPECT_FALSE(adw_message_dialog_get_body_use_markup(alerts[0]));
}

TEST_F(DownloadHandlerTest, ADeclinedSaveIsCancelledWithoutAnAlert)
{
    answers.push_back(std::nullopt);
    download();
    // A cancel arrives as a failure too, so the handler has to tell it from a real error to stay
    // silent.
    ASSERT_EQ(errors.size(), 1u); // WebKit's own report of the cancel
    // Checked any earlier, the absence of an alert could just mean that it was still on its way.
    waitUntilTheLoopIsIdle();
    EXPECT_TRUE(shownAlerts().empty());
}

TEST_F(DownloadHandlerTest, AFailedDownloadShowsOneAlertWithTheError)
{
    trellisbay::testing::ScratchDir scratch;
    // The parent folder does not exist, so the file cannot be created there.
    answers.push_back((scratch.path() / "missing-folder" / "report.bin").string());
    download();
    ASSERT_EQ(errors.size(), 1u);
    ASSERT_TRUE(spinUntil([] { return !shownAlerts().empty(); }));
    // Gives a second alert the time to appear, so that the count of one means something.
    waitUntilTheLoopIsIdle();
    const auto alerts = shownAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_STREQ(adw_message_dialog_get_heading(alerts[0]), "Download Failed");
    EXPECT_EQ(adw_message_dialog_get_body(alerts[0]), errors[0]);
}

TEST_F(DownloadHandlerTest, APageSuggestedNameIsMadeSafe)
{
    struct Case {
        std::string name; // the page's download attribute
        // With nullopt only the relation to WebKit's suggestion and the general limits are
        // checked.
        std::optional<std::string> offered; // where the outcome is known whatever WebKit does first
    };
    std::string longName, longUmlauts, keptUmlauts;
    longName.assign(300, 'a');
    for (int i = 0; i < 200; ++i)
        longUmlauts += "ä";
    // 125 × 2 + 4 = 254 bytes: one more character would make 256 and pass the limit of 255.
    for (int i = 0; i < 125; ++i)
        keptUmlauts += "ä";
    const Case cases[] = {
        { "../../etc/passwd", std::nullopt },
        { "photo\u202Egpj.exe", std::nullopt },
        { "..", std::nullopt },
        { "C:\\Users\\me\\Bericht.pdf", std::nullopt },
        { "a\u2066b\u2069c\u200Fd.txt", std::nullopt },
        { "report.bin", "report.bin" },
        { "\u3000report.txt\u3000", "report.txt" },
        // WebKit hands names of any length on as they are.
        { longName + ".pdf", std::string(251, 'a') + ".pdf" },
        { longUmlauts + ".pdf", keptUmlauts + ".pdf" },
    };
    int reducedByUs = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        offered.clear();
        suggested.clear();
        // Declined, so that no file is written; the cancel still ends the download and raises the
        // count.
        answers.push_back(std::nullopt);
        const int before = finished;
        EXPECT_EQ(runInPage(view.get(), "return downloadAs(" + scriptStringLiteral(c.name) + ");"), "true");
        ASSERT_TRUE(spinUntil([&] { return finished > before; }));
        ASSERT_EQ(offered.size(), 1u);
        ASSERT_EQ(suggested.size(), 1u);
        // The user is offered WebKit's suggestion as the handler reduces it, whatever WebKit did before.
        EXPECT_EQ(offered[0], safeFileName(suggested[0])) << "WebKit suggested: " << suggested[0];
        if (c.offered) {
            EXPECT_EQ(offered[0], *c.offered) << "WebKit suggested: " << suggested[0];
        }
        EXPECT_EQ(offered[0].find('/'), std::string::npos);
        EXPECT_NE(offered[0], "..");
        EXPECT_LE(offered[0].size(), 255u);
        if (offered[0] != suggested[0])
            ++reducedByUs;
    }
    // The two long names alone reach this number: they have 304 and 404 bytes, and no offered name
    // may exceed 255.
    EXPECT_GE(reducedByUs, 2) << "the names that WebKit hands on unchanged must be reduced by the handler";
}

} // namespace
} // namespace trellisbay::web
