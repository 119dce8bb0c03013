/*
 * Checks how a window title is turned into an unread state and how several states are added up to
 * one. Title cases sit in a table that runs as a parameterized test, one test per row, while
 * totals and equality have tests of their own. A printer for the state type makes failures
 * readable in all of them.
 */
#include "model/unread.h"

#include <gtest/gtest.h>

#include <cstdint>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace trellisbay::model {

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// Unread and outside the unnamed one below. PrintToString also uses it for each element of a list
// of states.
void PrintTo(const Unread& state, std::ostream* out)
{
    switch (state.kind()) {
    case Unread::Kind::none:
        *out << "none";
        break;
    case Unread::Kind::dot:
        *out << "dot";
        break;
    case Unread::Kind::count:
        *out << "count " << state.number();
        break;
    }
}

namespace {

struct TitleCase {
    const char* what;
    // Having no title at all is kept apart from an empty one; both are in the table.
    std::optional<std::string> title;
    Unread expected;
};

class UnreadTitleTest : public ::testing::TestWithParam<TitleCase> { };

TEST_P(UnreadTitleTest, ReadsTheTitle)
{
    const TitleCase& c = GetParam();
    // The view points into the test parameter, which outlives the call. An absent title stays
    // absent and is not turned into an empty view.
    std::optional<std::string_view> title;
    if (c.title)
        title = *c.title;
    EXPECT_EQ(Unread::fromTitle(title), c.expected) << c.what;
}

// The rows fix the order of the rules. The first parenthesis holding one to five digits and at
// most one plus decides, wherever it stands; zero there means none and stops the search, so "!(0)
// Inbox" never reaches the bang. Only without a number does the first character after trimming
// count: a bang gives 1, a star or bullet gives a dot. Trimming removes spaces and tabs but not
// line breaks, which is why "\n* Inbox" gives none while "\n(2) Inbox" still gives 2.
const TitleCase titleCases[] = {
    // The number in parentheses, wherever it stands.
    { "leading count", "(3) Inbox", Unread::count(3) },
    { "trailing count", "Inbox (12)", Unread::count(12) },
    { "capped count with plus", "(99+) Chat", Unread::count(99) },
    { "leading spaces are trimmed", "  (7) Inbox", Unread::count(7) },
    { "tab and no-break space are trimmed", "\t\u00A0\u2003(7) Inbox", Unread::count(7) },
    { "first match wins", "Inbox (3) \u2013 Sent (4)", Unread::count(3) },
    { "a failed parenthesis does not hide a later one", "Re: (draft) (5)", Unread::count(5) },
    { "five digits are the most", "(99999) x", Unread::count(99999) },
    { "leading zeros", "(007) Bond", Unread::count(7) },
    { "zero ends the rule", "(0) Inbox", Unread::none() },
    { "zero ends the rule before the prefix rules", "!(0) Inbox", Unread::none() },
    { "six digits never match", "(123456) Inbox", Unread::none() },
    { "six digits then a real count", "(123456) Inbox (2)", Unread::count(2) },
    { "thousands separator", "(1,234) Mail", Unread::none() },
    { "words inside", "(12 new)", Unread::none() },
    { "two plus signs", "(5++) Chat", Unread::none() },
    { "empty parentheses", "() Chat", Unread::none() },
    { "unclosed", "(5 Chat", Unread::none() },
    // Digits of another script match the pattern but give no number: the prefix rules decide.
    { "Arabic-Indic digits", "(\u0663) Inbox", Unread::none() },
    { "Devanagari digits after a bang", "!(\u0967\u0968) Inbox", Unread::count(1) },
    { "fullwidth digits after a star", "*(\uFF15)", Unread::dot() },
    { "mixed digits do not read", "(1\u0662) x", Unread::none() },
    { "foreign digits match first, so a later count is not read", "(\u0663) a (4)", Unread::none() },
    { "six foreign digits never match", "(\u0663\u0663\u0663\u0663\u0663\u0663) a (4)", Unread::count(4) },
    // Prefixes.
    { "bang means one", "! Alert", Unread::count(1) },
    { "the number rule comes before the bang", "!(5) Chat", Unread::count(5) },
    { "asterisk", "* Inbox", Unread::dot() },
    { "bullet", "\u2022 Inbox", Unread::dot() },
    { "black circle", "\u25CF Inbox", Unread::dot() },
    { "spaces before a bullet are trimmed", "  \u2022Inbox", Unread::dot() },
    { "a trailing asterisk is no marker", "Inbox *", Unread::none() },
    { "line breaks are not trimmed", "\n* Inbox", Unread::none() },
    { "a line break before a count does not matter", "\n(2) Inbox", Unread::count(2) },
    // Nothing.
    { "plain title", "Inbox", Unread::none() },
    { "empty", "", Unread::none() },
    { "spaces only", "   \t ", Unread::none() },
    { "no title", std::nullopt, Unread::none() },
    { "broken UTF-8 is read as far as it goes", "\xFF(3)", Unread::count(3) },
};

// Each row becomes a separate test numbered by its position, so one failing title doesn't stop the
// others from running.
INSTANTIATE_TEST_SUITE_P(Titles, UnreadTitleTest, ::testing::ValuesIn(titleCases));

TEST(UnreadTotalTest, AddsCountsAndFallsBackToDot)
{
    struct Case {
        std::vector<Unread> states;
        Unread expected;
    };
    // Counts are summed and a dot matters only when the sum is zero: 2, dot and 5 give 7, while 0
    // and dot give a dot. A sum of zero without a dot is none, not a count of 0. In the last row
    // the first addition lands exactly on INT64_MAX and the second must stay there.
    const Case cases[] = {
        { { Unread::count(2), Unread::dot(), Unread::count(5) }, Unread::count(7) },
        { { Unread::dot(), Unread::none() }, Unread::dot() },
        { { Unread::none(), Unread::none() }, Unread::none() },
        { {}, Unread::none() },
        { { Unread::count(0), Unread::dot() }, Unread::dot() },
        { { Unread::count(0) }, Unread::none() },
        { { Unread::count(99999), Unread::count(99999) }, Unread::count(199998) },
        // An enormous count from a server or a title saturates instead of overflowing.
        { { Unread::count(INT64_MAX), Unread::count(4294967295) }, Unread::count(INT64_MAX) },
        { { Unread::count(INT64_MAX - 1), Unread::count(1), Unread::count(1) }, Unread::count(INT64_MAX) },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Unread::total(c.states), c.expected) << ::testing::PrintToString(c.states);
}

TEST(UnreadTest, EqualityComparesKindAndNumber)
{
    EXPECT_EQ(Unread(), Unread::none());
    EXPECT_NE(Unread::count(1), Unread::count(2));
    // A count of zero and none are different values, even though total() turns a lone zero count
    // into none.
    EXPECT_NE(Unread::count(0), Unread::none());
    EXPECT_NE(Unread::dot(), Unread::none());
}

} // namespace
} // namespace trellisbay::model
