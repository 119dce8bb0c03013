// Alerts show page text as plain text and answer the chosen button exactly once.
#include "web/alert.h"

#include <adwaita.h>
#include <gtest/gtest.h>

#include "web_test_support.h"

namespace trellisbay::web {
namespace {

using testing::spinUntil;

class AlertTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TRELLISBAY_REQUIRE_PEER("DISPLAY");
        testing::initDesktop();
    }
};

// The heading and body hold tags and an ampersand, so text taken as markup would not come back
// unchanged or would have the markup flag set.
TEST_F(AlertTest, PageTextIsPlainAndTheButtonIsAnsweredOnce)
{
    GtkWidget* main = gtk_window_new();
    // Presented before the alert, which is expected to attach itself to this window although the
    // call does not name it.
    gtk_window_present(GTK_WINDOW(main));
    std::vector<int> answers;
    GtkWindow* shown
        = presentAlert({ "<b>Title</b>", "Body & <i>markup</i>", { "OK", "Cancel" }, 1, std::nullopt },
            [&](AlertResult result) { answers.push_back(result.button); });
    AdwMessageDialog* dialog = ADW_MESSAGE_DIALOG(shown);
    EXPECT_EQ(gtk_window_get_transient_for(shown), GTK_WINDOW(main));
    EXPECT_STREQ(adw_message_dialog_get_heading(dialog), "<b>Title</b>");
    EXPECT_FALSE(adw_message_dialog_get_heading_use_markup(dialog));
    EXPECT_FALSE(adw_message_dialog_get_body_use_markup(dialog));
    adw_message_dialog_response(dialog, "button1");
    // Comparing the whole list checks the number of answers as well as the button: no answer, or a
    // second one by now, would fail too.
    EXPECT_EQ(answers, std::vector<int> { kSecondButton });
    gtk_window_destroy(GTK_WINDOW(main));
}

TEST_F(AlertTest, PanelsAnswerAsThePageExpects)
{
    // Confirm: OK is true, closing the dialog is Cancel.
    std::optional<bool> confirmed;
    confirmPanel(std::nullopt, "Leave?", [&](bool answer) { confirmed = answer; });
    auto* confirm = ADW_MESSAGE_DIALOG(gtk_window_list_toplevels()->data);
    EXPECT_STREQ(adw_message_dialog_get_heading(confirm), "Trellisbay");
    EXPECT_STREQ(adw_message_dialog_get_body(confirm), "Leave?");
    gtk_window_close(GTK_WINDOW(confirm));
    // Has to stop the test on failure, since the next line reads the value.
    ASSERT_TRUE(spinUntil([&] { return confirmed.has_value(); }));
    EXPECT_FALSE(*confirmed);

    // Prompt: OK answers the field's text, even when empty; Cancel answers nothing.
    struct Case {
        std::optional<std::string> given;
        const char* button;
        // An engaged empty string and no value are different results here. The first case gives no
        // text and presses OK, so it expects "", while Cancel expects no value even though "name"
        // was given.
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        { std::nullopt, "button0", std::string() },
        { "name", "button0", std::string("name") },
        { "name", "button1", std::nullopt },
    };
    for (const Case& c : cases) {
        bool answered = false;
        std::optional<std::string> text;
        GtkWindow* shown = nullptr;
        // The callback writes to locals of this loop pass, so the pass must not end normally
        // before the answer has arrived; the wait below sees to that.
        promptPanel("Title", "Your name?", c.given, [&](std::optional<std::string> answer) {
            answered = true;
            text = std::move(answer);
        });
        GList* toplevels = gtk_window_list_toplevels();
        for (GList* item = toplevels; item; item = item->next) {
            // promptPanel's result is not used here, so the dialog is looked up among the
            // toplevels; invisible dialogs are passed over.
            if (ADW_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data)))
                shown = GTK_WINDOW(item->data);
        }
        // Frees only the list, not the windows in it, and does so before the assertion that may
        // leave the test.
        g_list_free(toplevels);
        ASSERT_TRUE(shown);
        adw_message_dialog_response(ADW_MESSAGE_DIALOG(shown), c.button);
        gtk_window_destroy(shown);
        ASSERT_TRUE(spinUntil([&] { return answered; }));
        EXPECT_EQ(text, c.expected) << c.button;
    }
}

} // namespace
} // namespace trellisbay::web
