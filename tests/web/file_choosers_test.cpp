// The save and open choosers, through GTK's own dialog (the portal is switched off for the test).
#include "web/file_choosers.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "web_test_support.h"

namespace trellisbay::web {
namespace {

using testing::spinUntil;

// Opens the real save and open choosers, puts a file into them as a user would and checks what
// their callbacks receive. Each test keeps the chooser that the tested function returns, looks at
// how it was set up and passes it to the fixture's answer method, which waits until the chooser
// holds the file and then emits the response. The callbacks write into shared results that the
// test reads afterwards.
class FileChoosersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TRELLISBAY_REQUIRE_PEER("DISPLAY");
        // Set before GTK is initialised and before a chooser exists, so that the choice of the
        // dialog already sees it.
        setenv("GTK_USE_PORTAL", "0", 1);
        testing::initDesktop();
    }

    // What the user's choice does: the chooser holds the file, then answers.
    static void answer(GtkFileChooserNative* chooser, const std::filesystem::path& file, int response)
    {
        GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
        // A file to be saved need not exist yet, so its folder and name are set apart; a file to
        // be opened is selected as a whole.
        if (gtk_file_chooser_get_action(files) == GTK_FILE_CHOOSER_ACTION_SAVE) {
            GFile* folder = g_file_new_for_path(file.parent_path().c_str());
            gtk_file_chooser_set_current_folder(files, folder, nullptr);
            g_object_unref(folder);
            gtk_file_chooser_set_current_name(files, file.filename().c_str());
        } else {
            GFile* chosen = g_file_new_for_path(file.c_str());
            gtk_file_chooser_set_file(files, chosen, nullptr);
            g_object_unref(chosen);
        }
        // The chooser takes the file once it has read the folder.
        spinUntil([&] {
            // Returns a new reference, or null while nothing is held yet, so each round of the
            // wait releases what it got.
            GFile* held = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(chooser));
            char* path = held ? g_file_get_path(held) : nullptr;
            const bool same = path && file == path;
            g_free(path);
            if (held)
                g_object_unref(held);
            return same;
        });
        // Emitted on the chooser itself, so no button has to be found and clicked.
        g_signal_emit_by_name(chooser, "response", response);
    }
};

TEST(SuggestedFileName, KeepsOnlyTheLastComponent)
{
    EXPECT_EQ(suggestedFileName("report.pdf"), "report.pdf");
    EXPECT_EQ(suggestedFileName("../../etc/passwd"), "passwd");
    EXPECT_EQ(suggestedFileName("a/b/Bericht März.pdf"), "Bericht März.pdf");
    // Empty here, whereas safeFileName puts "download" in place of a missing name.
    EXPECT_EQ(suggestedFileName("folder/"), "");
}

TEST_F(FileChoosersTest, SaveOffersTheNameAndAnswersTheChoiceOrNothing)
{
    trellisbay::testing::ScratchDir scratch;
    const std::filesystem::path target = scratch.path() / "chosen.txt";
    struct Case {
        int response;
        std::optional<std::string> expected;
    };
    // The chooser holds the same file in both cases, so a cancel must yield nothing even with a
    // file selected.
    for (const Case& c :
        { Case { GTK_RESPONSE_ACCEPT, target.string() }, Case { GTK_RESPONSE_CANCEL, std::nullopt } }) {
        // The outer optional tells whether the callback ran at all, the inner one whether a file
        // was chosen: a cancel gives a set outer value that holds nullopt.
        auto result = std::make_shared<std::optional<std::optional<std::string>>>();
        GtkFileChooserNative* chooser = chooseSaveDestination(
            "server/side/name.txt", [result](auto chosen) { *result = std::move(chosen); });
        EXPECT_STREQ(gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(chooser)), "name.txt");
        answer(chooser, target, c.response);
        ASSERT_TRUE(result->has_value());
        EXPECT_EQ(**result, c.expected);
    }
}

TEST_F(FileChoosersTest, OpenAnswersEveryChosenFile)
{
    trellisbay::testing::ScratchDir scratch;
    trellisbay::testing::writeFile(scratch.path() / "one.txt", "1");
    auto result = std::make_shared<std::optional<std::optional<std::vector<std::string>>>>();
    GtkFileChooserNative* chooser
        = openPanel(true, false, [result](auto chosen) { *result = std::move(chosen); });
    EXPECT_TRUE(gtk_file_chooser_get_select_multiple(GTK_FILE_CHOOSER(chooser)));
    EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(chooser)), GTK_FILE_CHOOSER_ACTION_OPEN);
    answer(chooser, scratch.path() / "one.txt", GTK_RESPONSE_ACCEPT);
    // Checks both layers before the comparison below unwraps them.
    ASSERT_TRUE(result->has_value() && result->value().has_value());
    EXPECT_EQ(**result, std::vector<std::string> { (scratch.path() / "one.txt").string() });

    // The flags are swapped against the first panel, so a mix-up of the two arguments would show.
    GtkFileChooserNative* folders = openPanel(false, true, [](auto) {});
    EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(folders)), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
    EXPECT_FALSE(gtk_file_chooser_get_select_multiple(GTK_FILE_CHOOSER(folders)));
    // The second panel gets its answer too, so that it is not left waiting when the test ends.
    g_signal_emit_by_name(folders, "response", GTK_RESPONSE_CANCEL);
}

} // namespace
} // namespace trellisbay::web
