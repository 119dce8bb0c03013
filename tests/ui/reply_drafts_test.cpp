// Reply and reply-to-all drafts from fetched messages: the reply prefix, who is answered and who is
// copied, the quoted text, the reference headers, and hostile names and subjects kept on one line.
#include <gtest/gtest.h>

#include "mail/mail_address.h"
#include "support/translations.h"
#include "ui/mail/reply_drafts.h"

namespace trellisbay::ui {
namespace {

using mail::MailAddress;
using mail::MailMessage;

// Addresses as the compose window reads them back from a recipient field.
std::vector<MailAddress> parsed(const std::string& field)
{
    // A field that does not parse is recorded as a failure and read as an empty list, so the
    // remaining checks still run. An empty field has to parse too, because some cases expect
    // nobody in To or Cc.
    auto list = MailAddress::parseList(field);
    EXPECT_TRUE(list.has_value()) << "the field does not read back: " << field;
    return list.value_or(std::vector<MailAddress> {});
}

bool hasControl(const std::string& text)
{
    // Reading the bytes as unsigned matters: where char is signed, bytes of 0x80 and above are
    // negative, would fall below 0x20, and "Grüße" would count as a control.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f)
            return true;
    }
    // U+2028 and U+0085 take several bytes in UTF-8, so the loop above cannot see them and they
    // are searched for as sequences.
    return text.find("\u2028") != std::string::npos || text.find("\xc2\x85") != std::string::npos;
}

TEST(ReplyDraftsTest, SubjectsGetOneReplyPrefixOnOneLine)
{
    // "Re" or "AW" in any case counts as a prefix if it opens the subject and a colon follows,
    // with or without a number in brackets. "Re[]:", a missing colon or a leading space does not
    // count, so another "Re: " is added. A run of controls becomes one space: "Hi\r\nBcc" gives
    // "Hi Bcc". A direction mark also becomes a space, but the space beside it stays, hence two
    // before "evil". The "Tab" literal is split because "\x7fde" would be read as one longer
    // escape.
    const struct Case {
        const char* subject;
        const char* reply;
    } cases[] = {
        { "Hi", "Re: Hi" },
        { "Re: Hi", "Re: Hi" },
        { "RE: re: Hi", "RE: re: Hi" },
        { "re:Hi", "re:Hi" },
        { "AW: Hi", "AW: Hi" },
        { "aw: Hi", "aw: Hi" },
        { "Re[2]: Hi", "Re[2]: Hi" },
        { "RE[12]:Hi", "RE[12]:Hi" },
        { "Re[]: Hi", "Re: Re[]: Hi" },
        { "Re[2] Hi", "Re: Re[2] Hi" },
        { "Fwd: Hi", "Re: Fwd: Hi" },
        { "Reply: Hi", "Re: Reply: Hi" },
        { " Re: Hi", "Re:  Re: Hi" },
        { "", "Re: " },
        { "Re", "Re: Re" },
        { "Hi\r\nBcc: eve@example.org", "Re: Hi Bcc: eve@example.org" },
        { "Re: Hi\n\n\rthere", "Re: Hi there" },
        { "Tab\tand\x7f"
          "del",
            "Re: Tab and del" },
        { "Line\u2028sep\xc2\x85next", "Re: Line sep next" },
        { "Re: \u202Eevil\u2069", "Re:  evil " },
        { "Grüße", "Re: Grüße" },
        { "broken \xff utf-8", "Re: broken \xef\xbf\xbd utf-8" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subject);
        EXPECT_EQ(ReplyDrafts::replySubject(c.subject), c.reply);
        MailMessage message;
        message.subject = c.subject;
        message.from = { { "", "ann@example.org" } };
        // The same subject goes through a whole draft too, so make() must apply the rule that
        // replySubject() was checked for.
        const auto draft = ReplyDrafts::make(message, false, "");
        EXPECT_EQ(draft.subject, c.reply);
        EXPECT_FALSE(hasControl(draft.subject));
    }
}

TEST(ReplyDraftsTest, RecipientsOfReplyAndReplyToAll)
{
    const MailAddress ann { "Ann", "ann@example.org" };
    const MailAddress me { "Me", "me@example.org" };
    const MailAddress bob { "Bob", "bob@example.org" };
    const MailAddress list { "", "list@example.org" };
    const struct Case {
        const char* name;
        std::vector<MailAddress> from, replyTo, to, cc;
        const char* own;
        // The expected results: replyTo_ is who stands in To for both kinds of reply, copies is
        // who stands in Cc of a reply to all.
        std::vector<MailAddress> replyTo_, copies;
    } cases[] = {
        { "the sender is answered; the own address is left out", { ann }, {}, { me, bob }, {},
            "me@example.org", { ann }, { bob } },
        { "the own address in another case, in To and Cc", { ann }, {}, { { "", "ME@Example.ORG" } },
            { me, bob }, "Me@example.org", { ann }, { bob } },
        { "without an own address nothing is dropped for it", { ann }, {}, { me }, { bob }, "", { ann },
            { me, bob } },
        { "Reply-To is answered; copies of it go, the sender stays", { ann }, { list }, { list, ann }, { me },
            "me@example.org", { list }, { ann } },
        { "the answered address is dropped only when exactly equal", { ann }, {},
            { { "Ann again", "ann@example.org" }, { "", "ANN@example.org" } }, {}, "me@example.org", { ann },
            { { "", "ANN@example.org" } } },
        { "duplicates among the recipients stay", { ann }, {}, { bob, bob }, { bob }, "", { ann },
            { bob, bob, bob } },
        { "names with commas, quotes and angle brackets", { { "Doe, Jane", "jane@example.org" } }, {},
            { { "\"Bob\" <the boss>", "bob@example.org" }, { "O'Neil; Ltd", "oneil@example.org" } }, {}, "",
            { { "Doe, Jane", "jane@example.org" } },
            { { "'Bob' <the boss>", "bob@example.org" }, { "O'Neil; Ltd", "oneil@example.org" } } },
        { "names with line breaks come out on one line",
            { { "Ann\r\nBcc: eve@example.org", "ann@example.org" } }, {},
            { { "Bob\n\n", "bob@example.org" }, { "\r\n", "carl@example.org" } }, {}, "",
            { { "Ann Bcc: eve@example.org", "ann@example.org" } },
            { { "Bob", "bob@example.org" }, { "", "carl@example.org" } } },
        { "no sender and no Reply-To answers nobody", {}, {}, { bob }, {}, "", {}, { bob } },
        { "only the own address copied leaves Cc empty", { ann }, {}, { me }, {}, "me@example.org", { ann },
            {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MailMessage message;
        message.subject = "Hi";
        message.from = c.from;
        message.replyTo = c.replyTo;
        message.to = c.to;
        message.cc = c.cc;

        const auto reply = ReplyDrafts::make(message, false, c.own);
        // Parsed lists are compared rather than text, which also proves that names with commas or
        // brackets read back as one recipient each. Double quotes inside a name come back as
        // single ones.
        EXPECT_EQ(parsed(reply.to), c.replyTo_);
        // A plain reply copies nobody, however many stood in To and Cc of the message.
        EXPECT_EQ(reply.cc, "");
        EXPECT_EQ(reply.bcc, "");

        const auto all = ReplyDrafts::make(message, true, c.own);
        EXPECT_EQ(all.to, reply.to);
        EXPECT_EQ(parsed(all.cc), c.copies) << all.cc;
        // A line break left in a name would end the header line and let the rest of the name pass
        // for a header of its own.
        EXPECT_FALSE(hasControl(all.to + all.cc));
        // Two drafts made from the same message still get ids of their own.
        EXPECT_NE(all.id, reply.id);
    }
}

TEST(ReplyDraftsTest, RecipientFieldsAreWrittenAsHeaderText)
{
    MailMessage message;
    message.from = { { "Doe, Jane", "jane@example.org" } };
    message.to = { { "", "me@example.org" }, { "Bob", "bob@example.org" }, { "", "odd;box@example.org" } };
    const auto draft = ReplyDrafts::make(message, true, "me@example.org");
    // The comma forces the quotes; unquoted, the name would split into two recipients. "Bob" below
    // needs none, and the address with a semicolon and no name is put in angle brackets.
    EXPECT_EQ(draft.to, "\"Doe, Jane\" <jane@example.org>");
    EXPECT_EQ(draft.cc, "Bob <bob@example.org>, <odd;box@example.org>");
}

TEST(ReplyDraftsTest, BodyQuotesThePlainTextUnderAnAttribution)
{
    // Text is split at LF or CR LF, and each piece gets "> ". "one\r\ntwo\r\n" makes three pieces,
    // the last one empty, hence the closing "> ". A lone CR does not split. Without plain text a
    // single empty quoted line remains, even if there is HTML.
    const struct Case {
        const char* name;
        std::vector<MailAddress> from;
        std::optional<std::string> plain;
        std::optional<std::string> html;
        const char* body;
    } cases[] = {
        { "two CR LF lines ended by a line break", { { "Ann", "ann@example.org" } }, "one\r\ntwo\r\n", {},
            "\n\nAnn wrote:\n> one\n> two\n> " },
        { "a sender without a name", { { "", "ann@example.org" } }, "hello", {},
            "\n\nann@example.org wrote:\n> hello" },
        { "no sender", {}, "hello", {}, "\n\n wrote:\n> hello" },
        { "only HTML is never quoted", { { "Ann", "ann@example.org" } }, {}, "<p>secret</p>",
            "\n\nAnn wrote:\n> " },
        { "blank lines and a lone CR stay", { { "Ann", "ann@example.org" } }, "a\n\nb\rc", {},
            "\n\nAnn wrote:\n> a\n> \n> b\rc" },
        { "a name with a line break stays on the attribution line",
            { { "Ann\r\n> forged", "ann@example.org" } }, "x", {}, "\n\nAnn > forged wrote:\n> x" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MailMessage message;
        message.from = c.from;
        message.plainText = c.plain;
        message.html = c.html;
        EXPECT_EQ(ReplyDrafts::make(message, false, "").body, c.body);
    }
}

TEST(ReplyDraftsTest, AttributionIsTranslated)
{
    if (!testing::useBuildCatalogues())
        GTEST_SKIP() << "the build's catalogues are not known";
    testing::switchLanguage("de");
    MailMessage message;
    message.from = { { "Ann", "ann@example.org" } };
    message.plainText = "Hallo";
    // The wording is settled when make() runs, so the text is kept and the language set back
    // before the comparison.
    const auto body = ReplyDrafts::make(message, false, "").body;
    testing::switchLanguage(nullptr);
    EXPECT_EQ(body, "\n\nAnn schrieb:\n> Hallo");
}

TEST(ReplyDraftsTest, ReferenceHeadersAreCarriedUnchanged)
{
    MailMessage message;
    message.from = { { "Ann", "ann@example.org" } };
    message.messageID = "<b@example.org>";
    message.references = "<root@example.org> <a@example.org>";
    // The message's own id goes into inReplyTo, while references is taken over as it stands,
    // without that id added.
    auto draft = ReplyDrafts::make(message, false, "");
    EXPECT_EQ(draft.inReplyTo, "<b@example.org>");
    EXPECT_EQ(draft.references, "<root@example.org> <a@example.org>");

    // Headers the message lacks stay absent in the draft and do not turn into empty strings.
    message.messageID.reset();
    message.references.reset();
    draft = ReplyDrafts::make(message, true, "");
    EXPECT_EQ(draft.inReplyTo, std::nullopt);
    EXPECT_EQ(draft.references, std::nullopt);
}

} // namespace
} // namespace trellisbay::ui
