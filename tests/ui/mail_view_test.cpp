// The mail view on the real mailbox against the harness's Dovecot, under Xvfb: the folders it offers,
// the list it shows and how that list follows the mailbox in place, what opening, flagging and deleting
// do on the server, and which message the reader shows when the user is quicker than the server.
#include "ui/mail/mail_view.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/web_engine_loader.h"
#include "mail/mailbox.h"
#include "support/dovecot_seed.h"
#include "support/main_loop.h"
#include "support/test_env.h"
#include "ui/mail/folder_choices.h"
#include "ui/mail/message_dates.h"
#include "ui_probe.h"
#include "web/web_engine.h"
#include "web/web_page_support.h"

namespace trellisbay::ui {
namespace {

using namespace std::chrono_literals;
using trellisbay::testing::deliverRaw;
using trellisbay::testing::peerSetting;
using trellisbay::testing::plainMessage;
using trellisbay::testing::ScratchDir;
using trellisbay::testing::spinUntil;

constexpr const char* user = "mailview@localhost";

// A subject no other test of this user shares.
std::string unique(const std::string& text)
{
    return text + " " + std::to_string(g_get_real_time());
}

// The labels of a menu, sections flattened, with "|" between sections.
std::vector<std::string> menuLabels(const Glib::RefPtr<Gio::MenuModel>& menu)
{
    std::vector<std::string> labels;
    for (int section = 0; section < menu->get_n_items(); ++section) {
        if (section > 0)
            labels.emplace_back("|");
        GMenuModel* items = g_menu_model_get_item_link(menu->gobj(), section, G_MENU_LINK_SECTION);
        for (int i = 0; items && i < g_menu_model_get_n_items(items); ++i) {
            gchar* label = nullptr;
            g_menu_model_get_item_attribute(items, i, G_MENU_ATTRIBUTE_LABEL, "s", &label);
            labels.emplace_back(label ? label : "");
            g_free(label);
        }
        if (items)
            g_object_unref(items);
    }
    return labels;
}

class MailViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TRELLISBAY_REQUIRE_PEER("DISPLAY");
        TRELLISBAY_REQUIRE_PEER("TRELLISBAY_TEST_IMAP_PORT");
        TRELLISBAY_REQUIRE_PEER("TRELLISBAY_TEST_SECRET_SERVICE");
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
    }
    void TearDown() override
    {
        if (window)
            window->hide();
        window.reset();
        trellisbay::testing::drainMainLoop();
    }

    // The view on screen; its start task refreshes the shown folder.
    MailView& show()
    {
        MessageReader::Desktop desktop;
        desktop.makeBody
            = [this](platform::UriLauncher& opener) { return engine->makeMailBody(blocker, opener); };
        view = MailView::create(mailbox, desktop);
        view->setComposeHandler([this](const ComposeDraft& draft) { drafts.push_back(draft); });
        window = std::make_unique<Gtk::Window>();
        window->set_default_size(1000, 700);
        window->set_child(*view);
        window->present();
        EXPECT_TRUE(loaded());
        return *view;
    }

    // The shown folder's list has arrived and no refresh runs.
    bool loaded()
    {
        return spinUntil(
            [&] {
                return !mailbox->isLoading() && !mailbox->folders().empty()
                    && mailbox->summariesFolder() == mailbox->selectedFolder();
            },
            30s);
    }

    // Waits for one more refresh of the shown folder, started now.
    void refreshed()
    {
        bool done = false;
        mailbox->refresh([&] { done = true; });
        ASSERT_TRUE(spinUntil([&] { return done; }, 30s));
        ASSERT_EQ(mailbox->error(), std::nullopt);
    }

    std::vector<std::uint32_t> listedUIDs() const
    {
        std::vector<std::uint32_t> uids;
        for (guint i = 0; i < view->messages()->get_n_items(); ++i)
            uids.push_back(view->messages()->get_item(i)->uid());
        return uids;
    }

    // The list's entry whose subject is `subject`.
    Glib::RefPtr<MessageItem> listed(const std::string& subject) const
    {
        for (guint i = 0; i < view->messages()->get_n_items(); ++i) {
            auto item = view->messages()->get_item(i);
            if (item->state().summary.subject == subject)
                return item;
        }
        return {};
    }

    // The flags the server holds for a message, read by a mailbox of its own.
    std::set<std::string> serverFlags(const std::string& subject, const std::string& folder = "INBOX")
    {
        auto other = mail::Mailbox::create(mailbox->instance());
        other->setSelectedFolder(folder);
        bool done = false;
        other->refresh([&] { done = true; });
        EXPECT_TRUE(spinUntil([&] { return done; }, 30s));
        for (const auto& summary : other->summaries()) {
            if (summary.subject == subject)
                return summary.flags;
        }
        return { "<missing>" };
    }

    bool flagOnServer(const std::string& subject, const std::string& flag, bool on)
    {
        return spinUntil([&] { return serverFlags(subject).contains(flag) == on; }, 30s);
    }

    void activate(const char* action, std::uint32_t uid)
    {
        gtk_widget_activate_action_variant(GTK_WIDGET(view->gobj()), action, g_variant_new_uint32(uid));
    }

    bool readerShows(std::uint32_t uid)
    {
        return spinUntil(
            [&] {
                return view->reader().showing() == MessageReader::Showing::message
                    && view->reader().shownUID() == uid;
            },
            30s);
    }

    std::string shownBody()
    {
        for (GtkWidget* widget : trellisbay::testing::widgetsBelow(GTK_WIDGET(view->reader().gobj()))) {
            if (GTK_IS_TEXT_VIEW(widget)) {
                GtkTextIter start, end;
                GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget));
                gtk_text_buffer_get_bounds(buffer, &start, &end);
                gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
                std::string result(text);
                g_free(text);
                return result;
            }
        }
        return "<no text view>";
    }

    ScratchDir scratch;
    web::WebEngine* engine = nullptr;
    std::shared_ptr<web::ContentRules> blocker;
    std::shared_ptr<mail::Mailbox> mailbox;
    std::vector<ComposeDraft> drafts;
    MailView* view = nullptr;
    std::unique_ptr<Gtk::Window> window;
};

TEST(FolderChoices, SelectableFoldersTitledAndMarkedByTheirRole)
{
    using mail::MailFolder;
    const std::vector<MailFolder> folders = {
        { "inbox", "inbox", {} },
        { "Sent", "Sent", { "\\SENT" } },
        { "Projects", "Projects", { "\\NOSELECT", "\\HASCHILDREN" } },
        { "Projects/2026", "Projects/2026", {} },
        { "Gone", "Gone", { "\\NONEXISTENT" } },
        { "Papierkorb", "Papierkorb", {} },
        { "Line\nbreak", "Line\nbreak", {} },
    };
    const std::vector<FolderChoice> expected = {
        { "inbox", "Inbox", "tb-tray-symbolic" },
        { "Sent", "Sent", "mail-send-symbolic" },
        { "Projects/2026", "Projects/2026", "folder-symbolic" },
        { "Papierkorb", "Papierkorb", "user-trash-symbolic" },
        { "Line\nbreak", "Line break", "folder-symbolic" },
    };
    EXPECT_EQ(FolderChoices::from(folders), expected);
    // Before the folders are known the chooser offers the inbox alone.
    EXPECT_EQ(
        FolderChoices::from({}), (std::vector<FolderChoice> { { "INBOX", "Inbox", "tb-tray-symbolic" } }));
}

// Folders without \Noselect, the newest messages first, and what opening, the row menu and deleting do
// on the server and to the unread count.
TEST_F(MailViewTest, FoldersMessagesAndTheRowActionsReachTheServer)
{
    const std::string a = unique("view a"), b = unique("view b"), c = unique("view c");
    for (const auto& subject : { a, b, c })
        deliverRaw(user, "INBOX", plainMessage(subject, "body of " + subject));
    // A folder inside a parent that does not exist: the server lists the parent \Noselect.
    deliverRaw(user, "Projects.2026", plainMessage(unique("project"), "plans"));
    show();

    std::set<std::string> raws;
    for (const auto& choice : view->folderChoices())
        raws.insert(choice.raw);
    EXPECT_TRUE(raws.contains("INBOX"));
    EXPECT_TRUE(raws.contains("Projects/2026"));
    EXPECT_FALSE(raws.contains("Projects")) << "a \\Noselect folder is offered";
    EXPECT_EQ(view->folderChoices().front().title, "Inbox");

    // The list is the mailbox's, in its order: the newest first.
    std::vector<std::uint32_t> engine;
    for (const auto& summary : mailbox->summaries())
        engine.push_back(summary.uid);
    EXPECT_EQ(listedUIDs(), engine);
    ASSERT_TRUE(listed(a) && listed(b) && listed(c));
    EXPECT_GT(listed(c)->uid(), listed(a)->uid());
    EXPECT_EQ(view->messages()->get_item(0)->uid(), listed(c)->uid());

    // Opening marks the message read on the server and lowers the badge.
    const auto unreadBefore = mailbox->unread().number();
    ASSERT_TRUE(listed(b)->state().unread());
    view->select(listed(b)->uid());
    ASSERT_TRUE(readerShows(listed(b)->uid()));
    EXPECT_EQ(shownBody(), "body of " + b + "\r\n");
    ASSERT_TRUE(spinUntil([&] { return !listed(b)->state().unread(); }, 30s));
    EXPECT_EQ(mailbox->unread().number(), unreadBefore - 1);
    EXPECT_TRUE(flagOnServer(b, "\\SEEN", true));

    // The row menu says what each item will do, and does it on the server.
    const auto uidB = listed(b)->uid();
    EXPECT_EQ(menuLabels(view->rowMenu(uidB)),
        (std::vector<std::string> { "Mark as unread", "Flag", "|", "Delete" }));
    activate("mail.toggle-flag", uidB);
    ASSERT_TRUE(spinUntil([&] { return listed(b)->state().flagged(); }, 30s));
    EXPECT_TRUE(flagOnServer(b, "\\FLAGGED", true));
    EXPECT_EQ(menuLabels(view->rowMenu(uidB)),
        (std::vector<std::string> { "Mark as unread", "Remove flag", "|", "Delete" }));
    activate("mail.toggle-flag", uidB);
    ASSERT_TRUE(spinUntil([&] { return !listed(b)->state().flagged(); }, 30s));
    EXPECT_TRUE(flagOnServer(b, "\\FLAGGED", false));
    activate("mail.toggle-seen", uidB);
    ASSERT_TRUE(spinUntil([&] { return listed(b)->state().unread(); }, 30s));
    EXPECT_EQ(mailbox->unread().number(), unreadBefore);
    EXPECT_TRUE(flagOnServer(b, "\\SEEN", false));
    EXPECT_EQ(menuLabels(view->rowMenu(uidB)),
        (std::vector<std::string> { "Mark as read", "Flag", "|", "Delete" }));

    // Deleting another message from its menu asks nothing and leaves the selection alone.
    const auto uidA = listed(a)->uid();
    activate("mail.delete", uidA);
    ASSERT_TRUE(spinUntil([&] { return !listed(a); }, 30s));
    EXPECT_EQ(view->selection(), uidB);
    EXPECT_EQ(serverFlags(a).count("<missing>"), 1u);
    EXPECT_EQ(serverFlags(a, "Trash").count("<missing>"), 0u);

    // Deleting from the reader clears the selection.
    ASSERT_TRUE(readerShows(uidB));
    for (GtkWidget* widget : trellisbay::testing::widgetsBelow(GTK_WIDGET(view->reader().gobj()))) {
        if (GTK_IS_BUTTON(widget) && trellisbay::testing::accessibleLabelIs(widget, "Delete")) {
            g_signal_emit_by_name(widget, "clicked");
            break;
        }
    }
    EXPECT_EQ(view->selection(), std::nullopt);
    ASSERT_TRUE(spinUntil([&] { return !listed(b); }, 30s));
}

// A refresh that brings three new messages inserts three rows; the rows already there keep their items,
// and a flag change redraws one row without touching the list.
TEST_F(MailViewTest, ARefreshUpdatesTheListInPlace)
{
    deliverRaw(user, "Inplace", plainMessage(unique("first"), "1"));
    deliverRaw(user, "Inplace", plainMessage(unique("second"), "2"));
    show();
    view->chooseFolder("Inplace");
    ASSERT_TRUE(loaded());
    ASSERT_EQ(view->messages()->get_n_items(), 2u);
    std::vector<Glib::RefPtr<MessageItem>> before;
    for (guint i = 0; i < 2; ++i)
        before.push_back(view->messages()->get_item(i));

    guint added = 0, removed = 0;
    view->messages()->signal_items_changed().connect([&](guint, guint gone, guint come) {
        added += come;
        removed += gone;
    });
    for (int i = 0; i < 3; ++i)
        deliverRaw(user, "Inplace", plainMessage(unique("new " + std::to_string(i)), "n"));
    view->checkForNewMail();
    ASSERT_TRUE(spinUntil([&] { return view->messages()->get_n_items() == 5; }, 30s));
    ASSERT_TRUE(loaded());
    EXPECT_EQ(added, 3u);
    EXPECT_EQ(removed, 0u);
    EXPECT_EQ(view->messages()->get_item(3), before[0]);
    EXPECT_EQ(view->messages()->get_item(4), before[1]);

    int redrawn = 0;
    before[1]->signalChanged().connect([&] { ++redrawn; });
    activate("mail.toggle-flag", before[1]->uid());
    ASSERT_TRUE(spinUntil([&] { return before[1]->state().flagged(); }, 30s));
    EXPECT_EQ(redrawn, 1);
    refreshed();
    EXPECT_EQ(added, 3u);
    EXPECT_EQ(removed, 0u);
    EXPECT_EQ(view->messages()->get_item(4), before[1]);
}

// Only the message asked for last reaches the reader, also when an earlier, larger one arrives later.
TEST_F(MailViewTest, AQuickSecondSelectionIsWhatTheReaderShows)
{
    const std::string large = unique("large"), small = unique("small");
    deliverRaw(user, "Quick", plainMessage(large, std::string(3 << 20, 'x')));
    deliverRaw(user, "Quick", plainMessage(small, "small body"));
    show();
    view->chooseFolder("Quick");
    ASSERT_TRUE(loaded());
    view->select(listed(large)->uid());
    view->select(listed(small)->uid());
    ASSERT_TRUE(readerShows(listed(small)->uid()));
    // Both fetches have ended once both are read.
    ASSERT_TRUE(
        spinUntil([&] { return !listed(large)->state().unread() && !listed(small)->state().unread(); }, 30s));
    EXPECT_EQ(view->reader().shownUID(), listed(small)->uid());
    EXPECT_EQ(shownBody(), "small body\r\n");
}

// After a folder change the old folder's rows go at once, a message of the new folder under the open
// message's UID never shows the old body, and a refresh of the old folder that ends late leaves the new
// folder's list alone.
TEST_F(MailViewTest, AFolderChangeForgetsTheOldFolder)
{
    const std::string old = unique("old folder"), fresh = unique("new folder");
    deliverRaw(user, "Before", plainMessage(old, "old body"));
    deliverRaw(user, "After", plainMessage(fresh, "new body"));
    show();
    view->chooseFolder("Before");
    ASSERT_TRUE(loaded());
    const auto uid = listed(old)->uid();
    view->select(uid);
    ASSERT_TRUE(readerShows(uid));

    // A refresh of the old folder still runs when the folder changes.
    bool oldRefreshDone = false;
    mailbox->refresh([&] { oldRefreshDone = true; });
    view->chooseFolder("After");
    EXPECT_EQ(view->messages()->get_n_items(), 0u) << "the old folder's rows stay selectable";
    EXPECT_EQ(view->reader().showing(), MessageReader::Showing::nothing);
    EXPECT_EQ(view->selection(), std::nullopt);
    EXPECT_EQ(mailbox->openMessage(), std::nullopt);
    ASSERT_TRUE(spinUntil([&] { return oldRefreshDone; }, 30s));
    // The new folder's refresh may still run: the list then shows the spinner, not "No messages".
    if (mailbox->summariesFolder() != "After") {
        EXPECT_TRUE(mailbox->isLoading());
    }
    ASSERT_TRUE(loaded());
    ASSERT_EQ(view->messages()->get_n_items(), 1u);
    EXPECT_EQ(view->messages()->get_item(0)->state().summary.subject, fresh);
    ASSERT_EQ(view->messages()->get_item(0)->uid(), uid) << "both folders' only message has UID 1";
    EXPECT_NE(view->reader().showing(), MessageReader::Showing::message);

    view->select(uid);
    ASSERT_TRUE(readerShows(uid));
    EXPECT_EQ(shownBody(), "new body\r\n");
}

// New message and the reader's replies hand their drafts to compose; every control is named, and the
// icon-only buttons carry their name as tooltip.
TEST_F(MailViewTest, ComposeDraftsAndNamedControls)
{
    const std::string subject = unique("question");
    deliverRaw(user, "Replies", plainMessage(subject, "Are you there?"));
    show();
    GtkWidget* root = GTK_WIDGET(view->gobj());
    std::vector<std::string> names;
    for (GtkWidget* widget : trellisbay::testing::widgetsBelow(root)) {
        if (!GTK_IS_BUTTON(widget) && !GTK_IS_DROP_DOWN(widget) && !GTK_IS_LIST_VIEW(widget))
            continue;
        if (!gtk_widget_is_visible(widget) || !gtk_widget_get_child_visible(widget))
            continue;
        for (const char* name : { "Check for new mail", "New message", "Folder", "Messages" }) {
            if (trellisbay::testing::accessibleLabelIs(widget, name)) {
                names.emplace_back(name);
                // Icon-only buttons say their name as tooltip too.
                if (GTK_IS_BUTTON(widget) && gtk_button_get_icon_name(GTK_BUTTON(widget))) {
                    const char* tooltip = gtk_widget_get_tooltip_text(widget);
                    EXPECT_EQ(std::string(tooltip ? tooltip : "<none>"), name);
                }
            }
        }
    }
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
        (std::set<std::string> { "Check for new mail", "New message", "Folder", "Messages" }));

    view->newMessage();
    ASSERT_EQ(drafts.size(), 1u);
    EXPECT_EQ(drafts[0].to, "");
    EXPECT_EQ(drafts[0].subject, "");
    EXPECT_EQ(drafts[0].inReplyTo, std::nullopt);

    view->chooseFolder("Replies");
    ASSERT_TRUE(loaded());
    // The keyboard's focus lands on the list's own item around a row: it says which message it is.
    const auto& state = listed(subject)->state();
    const std::string rowName = state.accessibleLabel(MessageDates::rowText(*state.summary.date));
    GtkWidget* focusTarget = nullptr;
    for (GtkWidget* widget : trellisbay::testing::widgetsBelow(root)) {
        if (GTK_IS_LABEL(widget) && gtk_label_get_text(GTK_LABEL(widget)) == subject) {
            focusTarget = widget;
            while (focusTarget && !gtk_widget_get_focusable(focusTarget))
                focusTarget = gtk_widget_get_parent(focusTarget);
        }
    }
    ASSERT_NE(focusTarget, nullptr) << "no row takes the focus";
    EXPECT_TRUE(trellisbay::testing::accessibleLabelIs(focusTarget, rowName));
    view->select(listed(subject)->uid());
    ASSERT_TRUE(readerShows(listed(subject)->uid()));
    for (GtkWidget* widget : trellisbay::testing::widgetsBelow(GTK_WIDGET(view->reader().gobj()))) {
        if (GTK_IS_BUTTON(widget) && trellisbay::testing::accessibleLabelIs(widget, "Reply")) {
            g_signal_emit_by_name(widget, "clicked");
            break;
        }
    }
    ASSERT_EQ(drafts.size(), 2u);
    EXPECT_EQ(drafts[1].to, "Ann <ann@example.org>");
    EXPECT_EQ(drafts[1].subject, "Re: " + subject);
    EXPECT_NE(drafts[1].id, drafts[0].id);

    if (auto dir = trellisbay::testing::screenshotDir()) {
        auto* shown = GTK_WIDGET(window->gobj());
        spinUntil([&] { return trellisbay::testing::Rendering(shown).valid(); });
        trellisbay::testing::Rendering(shown).savePng(*dir / "mail-view.png");
    }
}

} // namespace
} // namespace trellisbay::ui
