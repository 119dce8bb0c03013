// The realm and group forms over a real model on a scratch store, typed into and confirmed as a user
// would: trimmed names, the three fields a realm form may change, and forms whose realm or group went.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "sheet_probe.h"
#include "support/translations.h"
#include "ui/forms/group_form.h"
#include "ui/forms/realm_form.h"

namespace trellisbay::ui {
namespace {

using namespace std::chrono_literals;
using trellisbay::testing::spinUntil;

// Each test opens a form in a SheetFrame, works it through its entry, buttons and keys, and then
// compares the model's config, and for several saves the copy on disk, with what was expected.
// open() keeps the current sheet in sheet_, and realmForm() and groupForm() look inside that one,
// so they speak of the sheet opened last. Opening another sheet destroys the one before it, so a
// reference to the earlier sheet must not be used afterwards. Loops that need a fresh config drop
// the sheet first and then call reset().
class RealmGroupFormsTest : public testing::SheetFixture {
protected:
    void TearDown() override
    {
        // The form was created on *appModel, which belongs to the base fixture, so the sheet has
        // to go before the base takes its part down. Left to the member's own destructor, it would
        // outlive TearDown().
        sheet_.reset();
        SheetFixture::TearDown();
    }

    // Takes ownership of the sheet and returns a reference that stays good until the next open()
    // or sheet_.reset(). The wait is an EXPECT because ASSERT cannot be used in a function that
    // returns a value, so after a timeout the test goes on with an unmapped sheet.
    SheetFrame& open(std::unique_ptr<SheetFrame> sheet)
    {
        sheet_ = std::move(sheet);
        sheet_->present();
        EXPECT_TRUE(spinUntil([&] { return sheet_->get_mapped(); }, 10s));
        return *sheet_;
    }

    // Precondition for both accessors: sheet_ is set and holds that kind of form. With the other
    // kind the cast gives null, which is then dereferenced.
    RealmForm& realmForm() { return *dynamic_cast<RealmForm*>(sheet_->form()); }
    GroupForm& groupForm() { return *dynamic_cast<GroupForm*>(sheet_->form()); }

    std::unique_ptr<SheetFrame> sheet_;
};

struct NameCase {
    const char* typed;
    std::optional<std::string> stored; // nothing: not confirmable
};

// Trimming goes by Unicode white space, not just ASCII: no-break space, ideographic space, line
// and paragraph separators and U+0085 go from the ends. U+200B is no white space and stays, as
// does the space inside "Deep Work". A name made only of such spaces counts as blank.
const NameCase kNameCases[] = {
    { "Work", "Work" },
    { "  Work  ", "Work" },
    { "\tDeep Work\n", "Deep Work" },
    { "\r\n Customers \r\n", "Customers" },
    { "\u00A0Home\u3000", "Home" },
    { "\u2028Lab\u2029\u0085", "Lab" },
    { "Zero\u200Bwidth", "Zero\u200Bwidth" },
    { "", std::nullopt },
    { "   ", std::nullopt },
    { "\t\n\r", std::nullopt },
    { "\u00A0\u3000\u2003", std::nullopt },
};

TEST_F(RealmGroupFormsTest, NamesAreStoredTrimmedAndBlankOnesCannotBeConfirmed)
{
    for (const auto& name : kNameCases) {
        SCOPED_TRACE(std::string("typed \"") + name.typed + "\"");
        // The old sheet still refers to the model, so it is dropped before reset() replaces the
        // state under it.
        sheet_.reset();
        reset();
        const auto realmsBefore = config().realms.size();
        auto& realmSheet = open(RealmForm::create(*appModel, std::nullopt));
        type(realmSheet, name.typed);
        EXPECT_EQ(realmSheet.confirmButton().is_sensitive(), name.stored.has_value());
        // Return is pressed for blank names too: an insensitive button alone would not show that
        // the key route is closed. The group half below confirms by click, so the table covers
        // both routes.
        pressReturnInName(realmSheet);
        if (name.stored) {
            // The ASSERT keeps back() from reading the wrong realm, or none. If it fails it ends
            // the whole test, not just this round.
            ASSERT_EQ(config().realms.size(), realmsBefore + 1);
            EXPECT_EQ(config().realms.back().name, *name.stored);
            EXPECT_EQ(config().selectedRealmID, config().realms.back().id);
            EXPECT_EQ(onDisk().realms.back().name, *name.stored) << "created realms are saved";
            EXPECT_FALSE(realmSheet.get_visible()) << "a save closes the sheet";
        } else {
            EXPECT_EQ(config().realms.size(), realmsBefore) << "Return does nothing for a blank name";
            EXPECT_TRUE(realmSheet.get_visible());
        }

        // The second argument is the group to rename and the third the service to take in; with
        // neither, the form makes a plain group. From here on realmSheet is gone, because open()
        // has replaced it.
        auto& groupSheet = open(GroupForm::create(*appModel, id("B"), std::nullopt, std::nullopt));
        type(groupSheet, name.typed);
        EXPECT_EQ(groupSheet.confirmButton().is_sensitive(), name.stored.has_value());
        click(&groupSheet.confirmButton());
        if (name.stored) {
            ASSERT_EQ(realm("B").groups.size(), 1u);
            EXPECT_EQ(realm("B").groups.back().name, *name.stored);
            EXPECT_FALSE(groupSheet.get_visible());
        } else {
            EXPECT_TRUE(realm("B").groups.empty());
            EXPECT_TRUE(groupSheet.get_visible());
        }
    }
}

TEST_F(RealmGroupFormsTest, ANewRealmStartsWithTheFirstSymbolAndColour)
{
    auto& sheet = open(RealmForm::create(*appModel, std::nullopt));
    screenshot(sheet, "realm_form");
    EXPECT_EQ(sheet.confirmButton().get_label(), "Create");
    EXPECT_FALSE(sheet.confirmButton().is_sensitive());
    EXPECT_EQ(realmForm().symbol(), "briefcase.fill");
    EXPECT_EQ(realmForm().color(), "F9A4B4");
    // Buttons are found by accessible name: a symbol's button carries the symbol's id, a colour's
    // button the colour word, although the stored value is a hex string.
    auto* briefcase = named<Gtk::ToggleButton>(sheet, "briefcase.fill");
    auto* pink = named<Gtk::ToggleButton>(sheet, "Pink");
    ASSERT_NE(briefcase, nullptr);
    ASSERT_NE(pink, nullptr);
    EXPECT_TRUE(briefcase->get_active());
    EXPECT_TRUE(pink->get_active());
    for (const char* control : { "house.fill", "music.note", "Blue", "Brown", "Cancel", "Create" })
        EXPECT_NE(named<Gtk::Widget>(sheet, control), nullptr) << control << " has an accessible name";

    // Picking by pointer.
    g_signal_emit_by_name(named<Gtk::ToggleButton>(sheet, "leaf.fill")->gobj(), "clicked");
    g_signal_emit_by_name(named<Gtk::ToggleButton>(sheet, "Sage")->gobj(), "clicked");
    // Only the new buttons were clicked, so this shows that a pick releases the previous one
    // within the symbols and, separately, within the colours.
    EXPECT_FALSE(briefcase->get_active());
    EXPECT_FALSE(pink->get_active());
    type(sheet, "Garden");
    click(&sheet.confirmButton());
    const auto& created = config().realms.back();
    EXPECT_EQ(created.name, "Garden");
    EXPECT_EQ(created.symbol, "leaf.fill");
    // The button named "Sage" stores this value, written without a leading "#".
    EXPECT_EQ(created.colorHex, "81B29A");
    EXPECT_TRUE(created.services.empty());
    EXPECT_TRUE(created.groups.empty());
    EXPECT_FALSE(created.isMuted || created.isPaused);
}

TEST_F(RealmGroupFormsTest, EditingAStaleCopyChangesOnlyNameSymbolAndColour)
{
    // A copy by value, taken before the changes below; the form gets this one and is never handed
    // a newer one.
    const model::Realm stale = realm("A");
    // While the form is open, the realm changes elsewhere.
    auto& sheet = open(RealmForm::create(*appModel, stale));
    EXPECT_EQ(sheet.confirmButton().get_label(), "Save");
    EXPECT_EQ(realmForm().name(), "A");
    // Three changes of different kinds: flags, a new group and a moved service. A form that wrote
    // its whole stale copy back would undo them.
    appModel->setRealmFlags(id("A"), true, true);
    appModel->addGroup("G3", id("A"));
    appModel->moveServiceToGroup(id("a1"), id("G2"));
    // Taken after those changes and before the save, so it holds what must survive.
    const model::Realm current = realm("A");

    type(sheet, "  Agency ");
    realmForm().pickSymbol("star.fill");
    realmForm().pickColor("3D9BE9");
    pressReturnInName(sheet);

    // The expectation is the current realm with three fields replaced. Comparing whole realms also
    // catches a change to a field that is not named here.
    model::Realm expected = current;
    expected.name = "Agency";
    expected.symbol = "star.fill";
    expected.colorHex = "3D9BE9";
    EXPECT_EQ(realm("A"), expected);
    EXPECT_EQ(realmNames(), (std::vector<std::string> { "Agency", "B", "C" })) << "the realm keeps its place";
    EXPECT_EQ(onDisk().realms.front(), expected);
}

TEST_F(RealmGroupFormsTest, ASymbolOrColourOutsideTheListsIsKept)
{
    // Realms stand in the order A, B, C, so index 1 is B. The values are set directly in the
    // config because the form's own buttons do not offer them.
    appModel->updateConfig([&](model::AppConfig& config) {
        config.realms[1].symbol = "tortoise.fill";
        config.realms[1].colorHex = "123456";
    });
    auto& sheet = open(RealmForm::create(*appModel, realm("B")));
    // No button may be lit for an unlisted value. A form that fell back to its first symbol or
    // colour would light that one and store it on the next save.
    for (const char* symbol : RealmForm::symbols)
        EXPECT_FALSE(named<Gtk::ToggleButton>(sheet, symbol)->get_active()) << symbol;
    for (const char* colour : { "Pink", "Blue", "Brown" })
        EXPECT_FALSE(named<Gtk::ToggleButton>(sheet, colour)->get_active()) << colour;
    // Only the name is touched, so the symbol and colour checked below must have passed through
    // the form unpicked.
    type(sheet, "Bee");
    click(&sheet.confirmButton());
    EXPECT_EQ(realm("B").name, "Bee");
    EXPECT_EQ(realm("B").symbol, "tortoise.fill");
    EXPECT_EQ(realm("B").colorHex, "123456");
}

TEST_F(RealmGroupFormsTest, CancelAndEscapeChangeNothing)
{
    const auto before = config();
    auto& realmSheet = open(RealmForm::create(*appModel, realm("A")));
    type(realmSheet, "Changed");
    click(named<Gtk::Button>(realmSheet, "Cancel"));
    EXPECT_FALSE(realmSheet.get_visible());

    auto& groupSheet = open(GroupForm::create(*appModel, id("A"), id("G1"), std::nullopt));
    type(groupSheet, "Changed");
    EXPECT_TRUE(pressKey(groupSheet, GDK_KEY_Escape));
    EXPECT_FALSE(groupSheet.get_visible());
    // Escape hides the sheet but does not destroy it, so it can be shown again to try the other
    // way of closing, with "Changed" still unsaved.
    groupSheet.present();
    // The window manager's close button.
    groupSheet.close();
    EXPECT_FALSE(groupSheet.get_visible());
    EXPECT_TRUE(sameConfig(config(), before));
}

TEST_F(RealmGroupFormsTest, GroupFormsCreateAndRename)
{
    // A new group without a service: last, expanded, no service moves.
    auto& plain = open(GroupForm::create(*appModel, id("A"), std::nullopt, std::nullopt));
    EXPECT_EQ(plain.confirmButton().get_label(), "Create");
    EXPECT_EQ(groupForm().name(), "");
    type(plain, "Customers");
    pressReturnInName(plain);
    // Realm A starts with G1 and G2, so the new group is the third.
    ASSERT_EQ(realm("A").groups.size(), 3u);
    EXPECT_EQ(realm("A").groups.back().name, "Customers");
    EXPECT_FALSE(realm("A").groups.back().isCollapsed);
    // Each entry is a service, followed by its group after the slash if it has one; a1 stands
    // outside the groups.
    EXPECT_EQ(layout("A"), (std::vector<std::string> { "a1", "a2/G1", "a3/G1", "a4/G2" }));

    // A new group for a service: the service joins it and stands last.
    auto& forService = open(GroupForm::create(*appModel, id("A"), std::nullopt, id("a2")));
    type(forService, "Suppliers");
    click(&forService.confirmButton());
    const auto suppliers = realm("A").groups.back();
    EXPECT_EQ(suppliers.name, "Suppliers");
    // a2 was second in the realm and in G1. Joining the new group changes its group and also moves
    // it to the end of the services.
    ASSERT_EQ(realm("A").services.back().id, id("a2"));
    EXPECT_EQ(realm("A").services.back().groupID, suppliers.id);

    // Renaming: only the name changes.
    appModel->setGroupCollapsed(id("G1"), id("A"), true);
    // Taken after G1 was collapsed, so a rename that rebuilt the group and lost the flag would
    // fail the comparison.
    const auto groupsBefore = realm("A").groups;
    // Both a group and a service are given: the group decides that this is a rename, and a1 is
    // left where it is.
    auto& rename = open(GroupForm::create(*appModel, id("A"), id("G1"), id("a1")));
    EXPECT_EQ(rename.confirmButton().get_label(), "Save");
    EXPECT_EQ(groupForm().name(), "G1");
    type(rename, "Key accounts ");
    click(&rename.confirmButton());
    auto expected = groupsBefore;
    expected.front().name = "Key accounts";
    EXPECT_EQ(realm("A").groups, expected);
    EXPECT_EQ(onDisk().realms.front().groups, expected);
    EXPECT_FALSE(realm("A").services.front().groupID) << "a rename moves no service";
}

TEST_F(RealmGroupFormsTest, AFormWhoseRealmOrGroupWentSaysSoAndCloses)
{
    // The steps are stored as functions so that ids and realms are looked up when a round runs,
    // after its reset(), not when the table is built.
    struct Case {
        const char* what;
        std::function<std::unique_ptr<SheetFrame>()> open;
        std::function<void()> remove;
        const char* message;
    };
    const Case cases[] = {
        { "edited realm", [&] { return RealmForm::create(*appModel, realm("C")); },
            [&] { appModel->deleteRealm(id("C")); }, "This realm no longer exists." },
        { "realm of a new group",
            [&] { return GroupForm::create(*appModel, id("C"), std::nullopt, std::nullopt); },
            [&] { appModel->deleteRealm(id("C")); }, "This realm no longer exists." },
        { "renamed group", [&] { return GroupForm::create(*appModel, id("A"), id("G2"), std::nullopt); },
            [&] { appModel->deleteGroup(id("G2"), id("A")); }, "This group no longer exists." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sheet_.reset();
        reset();
        auto& sheet = open(c.open());
        type(sheet, "Still typed");
        EXPECT_FALSE(showsText(sheet, c.message));
        c.remove();
        // Taken after the removal: a form that brought the realm or group back on Return would
        // differ from this.
        const auto after = config();
        EXPECT_TRUE(showsText(sheet, c.message));
        EXPECT_FALSE(sheet.confirmButton().is_sensitive());
        pressReturnOnWindow(sheet);
        EXPECT_TRUE(sameConfig(config(), after));
        click(named<Gtk::Button>(sheet, "Cancel"));
        EXPECT_FALSE(sheet.get_visible());
    }

    // Opened after the group went: the same message from the start.
    sheet_.reset();
    reset();
    appModel->deleteGroup(id("G2"), id("A"));
    auto& late = open(GroupForm::create(*appModel, id("A"), id("G2"), std::nullopt));
    EXPECT_TRUE(showsText(late, "This group no longer exists."));
    // With the group gone there is no name to fill in, so the field stays empty.
    EXPECT_EQ(groupForm().name(), "");
}

TEST_F(RealmGroupFormsTest, TheFormsSpeakGerman)
{
    ASSERT_TRUE(trellisbay::testing::useBuildCatalogues());
    trellisbay::testing::switchLanguage("de");
    // Restores the language when the test body ends, by whatever way it is left; otherwise later
    // tests in the same process would look for English labels in German forms.
    struct BackToEnglish {
        ~BackToEnglish() { trellisbay::testing::switchLanguage(nullptr); }
    } backToEnglish;
    auto& realmSheet = open(RealmForm::create(*appModel, std::nullopt));
    EXPECT_EQ(realmSheet.confirmButton().get_label(), "Erstellen");
    EXPECT_NE(named<Gtk::Button>(realmSheet, "Abbrechen"), nullptr);
    // The accessible name is translated as well: this is the "Sage" button, so lookups by name
    // depend on the language in use.
    EXPECT_NE(named<Gtk::ToggleButton>(realmSheet, "Salbei"), nullptr);
    type(realmSheet, "Arbeit");
    screenshot(realmSheet, "realm_form_de");
    auto& groupSheet = open(GroupForm::create(*appModel, id("A"), id("G1"), std::nullopt));
    EXPECT_EQ(groupSheet.confirmButton().get_label(), "Sichern");
    screenshot(groupSheet, "group_form_de");
}

} // namespace
} // namespace trellisbay::ui
