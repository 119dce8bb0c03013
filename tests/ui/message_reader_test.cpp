// The message reader on the real mailbox against the harness's Dovecot, under Xvfb: what it shows, which
// message it shows, what its actions do on the server, and how attachments are named and saved.
#include "ui/mail/message_reader.h"

#include <gtest/gtest.h>
#include <gtkmm.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/web_engine_loader.h"
#include "mail/mailbox.h"
#include "platform/uri_launcher.h"
#include "support/dovecot_seed.h"
#include "support/main_loop.h"
#include "support/test_env.h"
#include "ui/mail/display_text.h"
#include "ui/mail/reply_drafts.h"
#include "ui_probe.h"
#include "web/web_engine.h"
#include "web/web_page_support.h"

namespace trellisbay::ui {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using trellisbay::testing::peerSetting;
using trellisbay::testing::readFile;
using trellisbay::testing::ScratchDir;
using trellisbay::testing::spinUntil;

constexpr const char* user = "reader@localhost";

class RecordingLauncher : public platform::UriLauncher {
public:
    void open(const std::string& uri) override { opened.push_back(uri); }
    std::vector<std::string> opened;
};

// The first descendant of `root` of type T whose accessible label or text is `name`.
template <class T> T* findNamed(Gtk::Widget& root, const std::string& name)
{
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling()) {
        if (auto* typed = dynamic_cast<T*>(child)) {
            if (std::string(typed->get_tooltip_text()) == name)
                return typed;
            if constexpr (std::is_base_of_v<Gtk::Label, T>) {
                if (std::string(typed->get_text()) == name)
                    return typed;
            }
        }
        if (auto* found = findNamed<T>(*child, name))
            return found;
    }
    return nullptr;
}

template <class T> void collect(Gtk::Widget& root, std::vector<T*>& found)
{
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling()) {
        if (auto* typed = dynamic_cast<T*>(child))
            found.push_back(typed);
        collect<T>(*child, found);
    }
}

// What a click on the button does, at once (GTK's own activation waits for its press animation).
void click(Gtk::Button& button)
{
    g_signal_emit_by_name(button.gobj(), "clicked");
}

class MessageReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TRELLISBAY_REQUIRE_PEER("TRELLISBAY_TEST_IMAP_PORT");
        TRELLISBAY_REQUIRE_PEER("TRELLISBAY_TEST_SECRET_SERVICE");
        TRELLISBAY_REQUIRE_PEER("TRELLISBAY_TEST_HTTP_PORT");
        setenv("SSL_CERT_FILE", peerSetting("TRELLISBAY_TEST_CA_FILE")->c_str(), 1);
        trellisbay::testing::initGtkForTests();
        web::testing::initDesktop();
        // The body views come from the web engine module, loaded as the program loads it.
        const auto loaded = app::loadWebEngine();
        ASSERT_NE(loaded.engine, nullptr) << loaded.error;
        engine = loaded.engine;
        blocker = engine->makeContentRules(scratch.path() / "filters");
        blocker->prepare();
        ASSERT_TRUE(spinUntil([&] { return blocker->isReady(); }));
        mailbox = mail::Mailbox::create(trellisbay::testing::dovecotService(user));
        MessageReader::Desktop desktop;
        desktop.makeBody
            = [this](platform::UriLauncher& opener) { return engine->makeMailBody(blocker, opener); };
        desktop.launcher = &launcher;
        desktop.chooseDestination = [this](const std::string& name, auto done) {
            suggested.push_back(name);
            done(destination);
        };
        desktop.showError = [this](const std::string& heading, const std::string& detail) {
            errors.push_back(heading + ": " + detail);
        };
        reader = MessageReader::create(mailbox, desktop);
        window = std::make_unique<Gtk::Window>();
        window->set_default_size(800, 600);
        window->set_child(*reader);
        window->present();
    }

    void refresh(const std::string& folder = "INBOX")
    {
        mailbox->setSelectedFolder(folder);
        bool done = false;
        mailbox->refresh([&] { done = true; });
        ASSERT_TRUE(spinUntil([&] { return done; }, 30s));
        ASSERT_EQ(mailbox->error(), std::nullopt);
    }

    // The first summary whose subject contains `part`.
    const mail::MailSummary* withSubject(const std::string& part) const
    {
        for (const auto& summary : mailbox->summaries()) {
            if (summary.subject.find(part) != std::string::npos)
                return &summary;
        }
        return nullptr;
    }

    // The flags the server holds for a message of INBOX, read by a mailbox of its own.
    std::set<std::string> serverFlags(const std::string& subject, const std::string& folder = "INBOX")
    {
        auto other = mail::Mailbox::create(mailbox->instance());
        other->setSelectedFolder(folder);
        bool done = false;
        other->refresh([&] { done = true; });
        EXPECT_TRUE(spinUntil([&] { return done; }, 30s));
        for (const auto& summary : other->summaries()) {
            if (summary.subject.find(subject) != std::string::npos)
                return summary.flags;
        }
        return { "<missing>" };
    }

    bool waitShown(const std::string& subject)
    {
        return spinUntil(
            [&] {
                return reader->showing() == MessageReader::Showing::message
                    && findNamed<Gtk::Label>(*reader, subject) != nullptr;
            },
            30s);
    }

    std::string bodyText()
    {
        std::vector<Gtk::TextView*> views;
        collect(*reader, views);
        return views.empty() ? "<no text view>" : std::string(views.front()->get_buffer()->get_text());
    }

    ScratchDir scratch;
    web::WebEngine* engine = nullptr;
    std::shared_ptr<web::ContentRules> blocker;
    std::shared_ptr<mail::Mailbox> mailbox;
    RecordingLauncher launcher;
    std::vector<std::string> suggested;
    std::optional<std::string> destination;
    std::vector<std::string> errors;
    MessageReader* reader = nullptr;
    std::unique_ptr<Gtk::Window> window;
};

TEST_F(MessageReaderTest, OpenShowsTheMessageAndItsActionsWorkOnTheServer)
{
    trellisbay::testing::deliverRaw(user, "INBOX",
        "From: =?utf-8?Q?Dana=0AEvil?= <dana@example.org>\r\nTo: ann@example.org\r\nCc: Carol "
        "<carol@example.org>, "
        "ANN@example.org\r\nSubject: Lunch\r\n =?utf-8?Q?plan=0Anow?=\r\nMessage-ID: <lunch@example.org>\r\n"
        "Date: Thu, 31 Dec 2026 10:00:00 +0000\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
        "Noon?\r\nAt the usual place.\r\n");
    refresh();
    const auto* summary = withSubject("Lunch");
    ASSERT_NE(summary, nullptr);
    ASSERT_FALSE(summary->flags.contains("\\SEEN"));
    EXPECT_EQ(reader->showing(), MessageReader::Showing::nothing);

    reader->open(*summary);
    EXPECT_EQ(reader->showing(), MessageReader::Showing::loading);
    ASSERT_TRUE(waitShown("Lunch plan now")); // the subject's line break flattened
    EXPECT_EQ(reader->shownUID(), summary->uid);
    EXPECT_NE(findNamed<Gtk::Label>(*reader, "Dana Evil <dana@example.org>"), nullptr);
    EXPECT_NE(findNamed<Gtk::Label>(*reader, "Carol <carol@example.org>, ANN@example.org"), nullptr);
    EXPECT_EQ(bodyText(), "Noon?\r\nAt the usual place.\r\n");
    EXPECT_EQ(reader->bodyView(), nullptr);
    EXPECT_FALSE(findNamed<Gtk::Button>(*reader, "Load remote content")->get_parent()->is_visible());
    EXPECT_TRUE(serverFlags("Lunch").contains("\\SEEN"));

    std::optional<ComposeDraft> draft;
    reader->setComposeHandler([&](const ComposeDraft& made) { draft = made; });
    click(*findNamed<Gtk::Button>(*reader, "Reply all"));
    ASSERT_TRUE(draft.has_value());
    EXPECT_EQ(draft->to, "Dana Evil <dana@example.org>"); // no line break reaches the draft
    EXPECT_EQ(draft->subject, "Re: Lunch plan now");
    EXPECT_EQ(draft->cc, "Carol <carol@example.org>"); // the own address left out, in any case
    EXPECT_EQ(draft->inReplyTo, "<lunch@example.org>");

    auto* flag = findNamed<Gtk::ToggleButton>(*reader, "Flag");
    ASSERT_NE(flag, nullptr);
    flag->set_active(true);
    ASSERT_TRUE(spinUntil([&] { return std::string(flag->get_tooltip_text()) == "Remove flag"; }, 30s));
    EXPECT_TRUE(serverFlags("Lunch").contains("\\FLAGGED"));

    std::optional<std::uint32_t> deleted;
    reader->setDeleteHandler([&](const mail::MailSummary& gone) { deleted = gone.uid; });
    auto uid = summary->uid;
    click(*findNamed<Gtk::Button>(*reader, "Delete"));
    EXPECT_EQ(deleted, uid);
    EXPECT_EQ(reader->showing(), MessageReader::Showing::nothing);
    ASSERT_TRUE(spinUntil([&] { return withSubject("Lunch") == nullptr; }, 30s));
    EXPECT_FALSE(serverFlags("Lunch", "Trash").contains("<missing>"));
}

// Two quick selections: the reader shows the second even when the first, a larger message, ends later.
TEST_F(MessageReaderTest, AQuickSecondSelectionIsWhatIsShown)
{
    trellisbay::testing::deliverRaw(
        user, "INBOX", trellisbay::testing::plainMessage("first", std::string(3 << 20, 'x')));
    trellisbay::testing::deliverRaw(
        user, "INBOX", trellisbay::testing::plainMessage("second", "second body"));
    refresh();
    auto first = *withSubject("first");
    auto second = *withSubject("second");
    reader->open(first);
    reader->open(second);
    ASSERT_TRUE(waitShown("second"));
    // Both fetches have ended once both are marked seen; the first must not have replaced the second.
    ASSERT_TRUE(spinUntil(
        [&] {
            return withSubject("first")->flags.contains("\\SEEN")
                && withSubject("second")->flags.contains("\\SEEN");
        },
        30s));
    EXPECT_EQ(reader->shownUID(), second.uid);
    EXPECT_EQ(bodyText(), "second body\r\n");
}

// After a folder change a message with the same UID in the new folder never shows the old one's body.
TEST_F(MessageReaderTest, AFolderChangeNeverShowsTheOldFolderUnderTheSameUid)
{
    trellisbay::testing::deliverRaw(
        user, "Drafts", trellisbay::testing::plainMessage("a draft", "draft body"));
    trellisbay::testing::deliverRaw(
        user, "Junk", trellisbay::testing::plainMessage("some junk", "junk body"));
    refresh();
    refresh("Drafts");
    reader->open(mailbox->summaries().front());
    ASSERT_TRUE(waitShown("a draft"));

    auto draftUid = mailbox->summaries().front().uid;
    mailbox->setSelectedFolder("Junk");
    EXPECT_EQ(reader->showing(), MessageReader::Showing::nothing); // the folder change alone clears it
    refresh("Junk");
    ASSERT_EQ(mailbox->summaries().size(), 1u);
    ASSERT_EQ(mailbox->summaries().front().uid, draftUid);
    // The mailbox still holds the draft under that UID; the reader waits for the Junk message.
    ASSERT_TRUE(mailbox->openMessage().has_value());
    reader->open(mailbox->summaries().front());
    EXPECT_EQ(reader->showing(), MessageReader::Showing::loading);
    ASSERT_TRUE(waitShown("some junk"));
    EXPECT_EQ(bodyText(), "junk body\r\n");
}

struct AttachmentName {
    const char* header; // the Content-Disposition parameter as the sender wrote it
    const char* shown; // the name on the button and in the save chooser
};

// The sender's file names are reduced to a safe last component for the label and the suggestion; a save
// writes a new file that replaces the old one whole, and a failed save says why and changes nothing.
TEST_F(MessageReaderTest, AttachmentsAreNamedSafelyAndSavedAtomically)
{
    const std::vector<AttachmentName> names = {
        { "filename=\"../../etc/passwd\"", "passwd" },
        { "filename=\"a/b\\\\c.txt\"", "c.txt" },
        { "filename=\"\"", "Attachment" },
        { "filename=\".\"", "Attachment" },
        { "filename*=utf-8''re%0Aport%07%1B.pdf", "report.pdf" },
        { "filename*=utf-8''%E2%80%AEfdp.exe", "fdp.exe" },
    };
    std::string raw
        = "From: ann@example.org\r\nTo: ann@example.org\r\nSubject: files\r\nMIME-Version: 1.0\r\n"
          "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
          "Content-Type: text/html; charset=utf-8\r\n\r\n<p>See the <b>files</b>.</p>\r\n";
    for (const auto& name : names) {
        raw += "--b\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; "
            + std::string(name.header) + "\r\nContent-Transfer-Encoding: base64\r\n\r\naGVsbG8=\r\n";
    }
    raw += "--b--\r\n";
    trellisbay::testing::deliverRaw(user, "INBOX", raw);
    refresh();
    reader->open(*withSubject("files"));
    ASSERT_TRUE(waitShown("files"));

    std::vector<Gtk::Button*> buttons;
    collect(*reader, buttons);
    std::erase_if(
        buttons, [](Gtk::Button* b) { return std::string(b->get_tooltip_text()) != "Save attachment"; });
    ASSERT_EQ(buttons.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i].header);
        std::vector<Gtk::Label*> labels;
        collect(*buttons[i], labels);
        ASSERT_EQ(labels.size(), 1u);
        EXPECT_EQ(std::string(labels[0]->get_text()), std::string(names[i].shown) + " (5 bytes)");
        suggested.clear();
        destination.reset(); // cancelled: nothing written, nothing said
        click(*buttons[i]);
        ASSERT_EQ(suggested.size(), 1u);
        EXPECT_EQ(suggested[0], names[i].shown);
    }
    EXPECT_TRUE(errors.empty());

    // The old file stays whole under a second link: the new bytes arrive in a file of their own.
    fs::path target = scratch.path() / "saved.bin";
    trellisbay::testing::writeFile(target, "old contents");
    fs::create_hard_link(target, scratch.path() / "old-link");
    destination = target.string();
    click(*buttons[0]);
    EXPECT_EQ(readFile(target), "hello");
    EXPECT_EQ(readFile(scratch.path() / "old-link"), "old contents");
    for (const auto& entry : fs::directory_iterator(scratch.path()))
        EXPECT_EQ(entry.path().filename().string().find("saved.bin."), std::string::npos) << entry.path();

    fs::create_directory(scratch.path() / "a-folder");
    destination = (scratch.path() / "a-folder").string();
    click(*buttons[0]);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("The attachment could not be saved: ", 0), 0u) << errors[0];
    EXPECT_TRUE(fs::is_directory(scratch.path() / "a-folder"));

    if (auto dir = trellisbay::testing::screenshotDir()) {
        auto* shown = GTK_WIDGET(window->gobj());
        spinUntil([&] { return trellisbay::testing::Rendering(shown).valid(); });
        trellisbay::testing::Rendering(shown).savePng(*dir / "message-reader.png");
    }

    // An HTML message: the notice until "Load", then the body with remote content allowed.
    auto* load = findNamed<Gtk::Button>(*reader, "Load remote content");
    ASSERT_NE(load, nullptr);
    ASSERT_NE(reader->bodyView(), nullptr);
    EXPECT_TRUE(load->get_parent()->is_visible());
    EXPECT_EQ(reader->bodyView()->loadedRemote(), false);
    click(*load);
    EXPECT_FALSE(load->get_parent()->is_visible());
    EXPECT_EQ(reader->bodyView()->loadedRemote(), true);
}

TEST(MessageReaderTexts, LinesSizesDatesAndAddresses)
{
    struct Line {
        std::string in;
        std::string out;
    };
    const std::vector<Line> lines = {
        { "plain", "plain" },
        { "a\r\nb", "a b" },
        { "a\tb\x01\x7f"
          "c",
            "a b c" },
        { std::string("nul\0inside", 10), "nul inside" },
        { "\xc2\x85next\xe2\x80\xa8line", " next line" },
        { "\xe2\x80\xae"
          "evil\xe2\x81\xa9",
            " evil " },
        { "bad \xff byte", "bad \xef\xbf\xbd byte" },
    };
    for (const auto& line : lines)
        EXPECT_EQ(displayLine(line.in), line.out) << line.in;

    EXPECT_EQ(MessageReader::sizeText(0), "Zero bytes");
    EXPECT_EQ(MessageReader::sizeText(5), "5 bytes");
    EXPECT_EQ(MessageReader::sizeText(1500000), "1.5\u00a0MB");

    EXPECT_EQ(MessageReader::addressText({ { "Ann", "ann@example.org" }, { "", "bob@example.org" } }),
        "Ann <ann@example.org>, bob@example.org");
}

} // namespace
} // namespace trellisbay::ui
