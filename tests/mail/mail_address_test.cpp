// Address rules, folder roles and the canonical equality of the mail values.
#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "mail/mail_address.h"
#include "mail/mail_folder.h"
#include "mail/mail_summary.h"

namespace trellisbay::mail {
namespace {

using Addresses = std::vector<MailAddress>;

TEST(MailAddressTest, ValidEmail)
{
    struct Case {
        const char* text;
        bool valid;
    };
    // The text is checked as given, without trimming, so a line feed at the end fails. The domain
    // needs a dot, though not as its first or last character, while two dots in the middle pass. A
    // semicolon may stand before the @, which matters to the list tests, where it also separates
    // entries.
    const Case cases[] = {
        { "alice@example.org", true },
        { "jürgen@example.org", true },
        { "a;b@example.org", true },
        { "user@bücher.example", true },
        { "a@b..example", true },
        { "a(b)@example.org", true },
        { "alice@localhost", false },
        { "@example.org", false },
        { "a@@example.org", false },
        { "a@b@example.org", false },
        { "a@.example.org", false },
        { "a@example.org.", false },
        { "a b@example.org", false },
        { "a,b@example.org", false },
        { "alice@example.org\n", false },
        { "a\"b@example.org", false },
        { "a<b@example.org", false },
        { "a\x7F@example.org", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(MailAddress::isValidEmail(c.text), c.valid) << c.text;
}

TEST(MailAddressTest, Parse)
{
    struct Case {
        const char* text;
        std::optional<MailAddress> expected;
    };
    // The part in angle brackets must pass the same rules as a bare address, so Bob
    // <bob@localhost> is refused. A > before the opening bracket belongs to the name; one with no
    // opening bracket makes the text unreadable. A line break in a name turns into a space and the
    // space after it stays, hence the two in the expected name.
    const Case cases[] = {
        { "  Bob Example  <bob@example.org>  ", MailAddress { "Bob Example", "bob@example.org" } },
        { "\"Smith, Bob\" <bob@example.org>", MailAddress { "Smith, Bob", "bob@example.org" } },
        { "<bob@example.org>", MailAddress { "", "bob@example.org" } },
        { "bob@example.org", MailAddress { "", "bob@example.org" } },
        { "\u00A0bob@example.org\u3000", MailAddress { "", "bob@example.org" } },
        { "Bob <bob@localhost>", std::nullopt },
        { "bob@example.org>", std::nullopt },
        { "a > b Bob <bob@example.org>", MailAddress { "a > b Bob", "bob@example.org" } },
        { "Bob\r\n Example <bob@example.org>", MailAddress { "Bob  Example", "bob@example.org" } },
        { "\"Say \\\"hi\\\"\" <bob@example.org>", MailAddress { "Say \\\"hi\\", "bob@example.org" } },
        { "Jürgen Groß <jürgen@bücher.example>", MailAddress { "Jürgen Groß", "jürgen@bücher.example" } },
        { "", std::nullopt },
        { "no address here", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(MailAddress::parse(c.text), c.expected) << c.text;
}

TEST(MailAddressTest, ParseList)
{
    // An empty optional refuses the whole text, while an empty list inside it is the valid answer
    // for text that holds nothing but separators and white space.
    struct Case {
        const char* text;
        std::optional<Addresses> expected;
    };
    const Case cases[] = {
        { "", Addresses {} },
        { " , ;\t, ", Addresses {} },
        { "a@example.org; \"Smith, Bob\" <bob@example.org>",
            Addresses { { "", "a@example.org" }, { "Smith, Bob", "bob@example.org" } } },
        { "a@example.org, not an address", std::nullopt },
        { "<a;b@example.org>, c@example.org",
            Addresses { { "", "a;b@example.org" }, { "", "c@example.org" } } },
        // A half-typed recipient at the end is refused, not silently left out.
        { "a@example.org, \"Bob", std::nullopt },
        { "a@example.org, Bob <bob@example.org", std::nullopt },
        { "a@example.org, \"Bob\" <bob@example.org>, \"", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(MailAddress::parseList(c.text), c.expected) << c.text;
}

TEST(MailAddressTest, ParseHeaderList)
{
    // There is no optional here: unlike parseList, this reader answers with the entries it can
    // read, and with an empty list when there are none.
    struct Case {
        const char* raw;
        Addresses expected;
    };
    // Entries are split before encoded words are decoded, so the comma inside the first encoded
    // name separates nothing. In ISO-8859-1 the byte FC is ü, and an underscore stands for a
    // space, so J=FCrgen_Gro=DF reads as Jürgen Groß. A comment supplies the name for a bare
    // address; before angle brackets it stays part of the name.
    const Case cases[] = {
        { "Alice <a@example.org>, \"Smith, Bob\" <bob@example.org>",
            { { "Alice", "a@example.org" }, { "Smith, Bob", "bob@example.org" } } },
        // The address is read from the raw header; a decoded name cannot add or replace one.
        { "=?UTF-8?Q?=3Cceo@bank.example=3E,?= <x@evil.example>",
            { { "<ceo@bank.example>,", "x@evil.example" } } },
        { "<x@evil.example> =?UTF-8?Q?<ceo@bank.example>?=", { { "", "x@evil.example" } } },
        { "=?UTF-8?B?PGNlb0BiYW5rLmV4YW1wbGU+LCA=?= <x@evil.example>",
            { { "<ceo@bank.example>,", "x@evil.example" } } },
        { "=?ISO-8859-1?Q?J=FCrgen_Gro=DF?= <j@example.org>, =?UTF-8?Q?Ren=C3=A9?= <r@example.org>",
            { { "Jürgen Groß", "j@example.org" }, { "René", "r@example.org" } } },
        { "\"=?UTF-8?Q?Caf=C3=A9?=\" <cafe@example.org>", { { "Café", "cafe@example.org" } } },
        // Comments: commas inside them split nothing; an old-style comment names the address.
        { "bob@example.org (Bob, the builder), a@example.org",
            { { "Bob, the builder", "bob@example.org" }, { "", "a@example.org" } } },
        { "Bob (work) <bob@example.org>", { { "Bob (work)", "bob@example.org" } } },
        // Groups: the label names nobody, the members are kept.
        { "Team: a@example.org, Bob <bob@example.org>;, c@example.org",
            { { "", "a@example.org" }, { "Bob", "bob@example.org" }, { "", "c@example.org" } } },
        { "undisclosed-recipients:;", {} },
        // Unreadable entries are dropped, the others stay; an unclosed piece at the end is dropped.
        { "a@example.org, nobody, b@example.org", { { "", "a@example.org" }, { "", "b@example.org" } } },
        { "a@example.org, \"Bob <bob@example.org>", { { "", "a@example.org" } } },
        { "a@example.org,\r\n b@example.org", { { "", "a@example.org" }, { "", "b@example.org" } } },
        { "Jürgen <jürgen@bücher.example>", { { "Jürgen", "jürgen@bücher.example" } } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(MailAddress::parseHeaderList(c.raw), c.expected) << c.raw;
}

TEST(MailAddressTest, HeaderTextRoundTrips)
{
    struct Case {
        MailAddress address;
        const char* text;
    };
    // A nameless address is written bare unless it holds a semicolon, which parseList would take
    // for a separator; then it goes into angle brackets. A name with a comma, a semicolon or a <
    // is quoted for the same reason, and double quotes inside a name become single ones.
    const Case cases[] = {
        { { "", "a@example.org" }, "a@example.org" },
        { { "", "a;b@example.org" }, "<a;b@example.org>" },
        { { "Ann", "a;b@example.org" }, "Ann <a;b@example.org>" },
        { { "Bob", "bob@example.org" }, "Bob <bob@example.org>" },
        { { "Smith, Bob", "bob@example.org" }, "\"Smith, Bob\" <bob@example.org>" },
        { { "Say \"hi\"", "bob@example.org" }, "Say 'hi' <bob@example.org>" },
        { { "a<b", "bob@example.org" }, "\"a<b\" <bob@example.org>" },
        { { "x;y", "bob@example.org" }, "\"x;y\" <bob@example.org>" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MailAddress::headerText(c.address), c.text);
        // What the reply draft writes, the compose view reads back.
        auto back = MailAddress::parseList(c.text);
        ASSERT_TRUE(back) << c.text;
        // A size of one shows that no separator inside a name or address split the entry, and it
        // has to hold before front() is used.
        ASSERT_EQ(back->size(), 1u);
        // The name is left out of the comparison because it can change on the way: Say "hi" comes
        // back with single quotes.
        EXPECT_EQ(back->front().email, c.address.email);
    }
}

TEST(MailAddressTest, EqualityIsCanonical)
{
    // The first name holds ü as one code point, the second as u followed by U+0308. They read the
    // same but differ in their bytes, so a bytewise comparison would tell them apart.
    MailAddress composed { "J\u00FCrgen", "j@example.org" };
    MailAddress decomposed { "Ju\u0308rgen", "j@example.org" };
    EXPECT_EQ(composed, decomposed);
    // Equal values must have equal hashes, or the lookup in the set below could miss the stored
    // address.
    EXPECT_EQ(std::hash<MailAddress> {}(composed), std::hash<MailAddress> {}(decomposed));
    // Canonical equality does not drop the accent. The extra parentheses keep the macro from
    // splitting its arguments at the comma in the braces.
    EXPECT_NE(composed, (MailAddress { "Jurgen", "j@example.org" }));
    std::unordered_set<MailAddress> set { composed };
    EXPECT_EQ(set.count(decomposed), 1u);

    // The fields left out take their defaults, so the spelling of the subject is the one
    // difference between the two.
    MailSummary a { .uid = 7, .subject = "Caf\u00E9", .flags = { "\\SEEN" } };
    MailSummary b { .uid = 7, .subject = "Cafe\u0301", .flags = { "\\SEEN" } };
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<MailSummary> {}(a), std::hash<MailSummary> {}(b));
    b.flags.insert("\\FLAGGED");
    EXPECT_NE(a, b);
}

TEST(MailFolderTest, Kind)
{
    using Kind = MailFolder::Kind;
    struct Case {
        MailFolder folder;
        Kind kind;
    };
    // The inbox is known by its name, even against a \TRASH flag. Otherwise flags win over names,
    // and \TRASH wins over \JUNK. Without flags the last part of the decoded name decides:
    // INBOX.Trash is trash, but Projects.Sent.Old ends in Old and is other. A separator at the end
    // is ignored, as in Drafts/.
    const Case cases[] = {
        { { "inbox", "inbox", { "\\TRASH" } }, Kind::inbox },
        { { "Junk", "Junk", { "\\JUNK", "\\TRASH" } }, Kind::trash },
        { { "Stuff", "Stuff", { "\\SENT" } }, Kind::sent },
        { { "Alles", "Alles", { "\\ARCHIVE" } }, Kind::archive },
        { { "INBOX.Trash", "INBOX.Trash", {} }, Kind::trash },
        { { "[Gmail]/Sent Mail", "[Gmail]/Sent Mail", {} }, Kind::other },
        { { "Archiv", "Archiv", {} }, Kind::other },
        { { "Mail/Gesendete Objekte", "Mail/Gesendete Objekte", {} }, Kind::sent },
        { { "Gel&APY-schte Elemente", "Gelöschte Elemente", {} }, Kind::trash },
        { { "Gelo&Awg-schte Elemente", "Gelo\u0308schte Elemente", {} }, Kind::trash },
        { { "Entw&APw-rfe", "Entwürfe", {} }, Kind::drafts },
        { { "Junk-E-Mail", "Junk-E-Mail", {} }, Kind::junk },
        { { "Drafts/", "Drafts/", {} }, Kind::drafts },
        { { "...", "...", {} }, Kind::other },
        { { "Projects.Sent.Old", "Projects.Sent.Old", {} }, Kind::other },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.folder.kind(), c.kind) << c.folder.raw;
}

TEST(MailFolderTest, DecodeModifiedUTF7)
{
    struct Case {
        const char* raw;
        const char* name;
    };
    // Between & and - stand UTF-16 units in base64, with a comma in place of the slash: APw gives
    // the bytes 00 FC, which is ü. A sequence that does not decode stays as written: 2D0 gives
    // only D83D, half of a surrogate pair, and AP gives a single byte, while 2D3eAA gives D83D
    // DE00 and so U+1F600.
    const Case cases[] = {
        { "", "" },
        { "INBOX", "INBOX" },
        { "Entw&APw-rfe", "Entwürfe" },
        { "&-Co", "&Co" },
        { "Tom & Jerry", "Tom & Jerry" },
        { "&Jjo-!", "\u263A!" },
        { "~peter/mail/&U,BTFw-/&ZeVnLIqe-", "~peter/mail/\u53F0\u5317/\u65E5\u672C\u8A9E" },
        { "&U,BTFw-", "\u53F0\u5317" },
        { "a&*!*-b", "a&*!*-b" }, // not base64
        { "a&2D0-b", "a&2D0-b" }, // a high surrogate without its partner
        { "&2D3eAA-", "\U0001F600" },
        { "a&AP-b", "a&AP-b" }, // an odd number of bytes
        { "&2D3eAA,-", "&2D3eAA,-" },
        { "&2D3eAA-x&APw-", "\U0001F600x\u00FC" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(MailFolder::decodeModifiedUTF7(c.raw), c.name) << c.raw;
}

} // namespace
} // namespace trellisbay::mail
