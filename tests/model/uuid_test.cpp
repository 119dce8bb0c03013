/*
 * Checks that ids are parsed strictly, written in one canonical upper-case form, stored in the
 * order of their text, and generated at random with the right version bits and few hash
 * collisions. Parsing and writing are tested against each other, so whatever str() produces must
 * parse back to an equal id.
 */
#include "model/uuid.h"

#include <string>
#include <unordered_set>

#include <gtest/gtest.h>

namespace trellisbay::model {
namespace {

struct ParseCase {
    const char* text;
    const char* canonical; // nullptr: must be refused
};

TEST(Uuid, ParsesTheCanonicalFormInEitherCaseOnly)
{
    // Several refused rows have the right length of 36, such as the moved hyphen and the plus
    // sign, so a length check alone would let them through. The last row has 36 characters but 37
    // bytes.
    const ParseCase cases[] = {
        { "6BA7B810-9DAD-11D1-80B4-00C04FD430C8", "6BA7B810-9DAD-11D1-80B4-00C04FD430C8" },
        { "6ba7b810-9dad-11d1-80b4-00c04fd430c8", "6BA7B810-9DAD-11D1-80B4-00C04FD430C8" },
        { "6Ba7B810-9dAd-11D1-80b4-00C04fd430C8", "6BA7B810-9DAD-11D1-80B4-00C04FD430C8" },
        { "00000000-0000-0000-0000-000000000000", "00000000-0000-0000-0000-000000000000" },
        { "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF", "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF" }, { "", nullptr },
        { "6BA7B8109DAD11D180B400C04FD430C8", nullptr }, // no hyphens
        { "{6BA7B810-9DAD-11D1-80B4-00C04FD430C8}", nullptr }, // braces
        { " 6BA7B810-9DAD-11D1-80B4-00C04FD430C8", nullptr }, // leading blank
        { "6BA7B810-9DAD-11D1-80B4-00C04FD430C8 ", nullptr }, // trailing blank
        { "6BA7B810-9DAD-11D1-80B4-00C04FD430C", nullptr }, // one digit short
        { "6BA7B810-9DAD-11D1-80B4-00C04FD430C8A", nullptr }, // one digit long
        { "6BA7B8109-DAD-11D1-80B4-00C04FD430C8", nullptr }, // hyphen moved
        { "6BA7B810-9DAD-11D1-80B4-00C04FD430CG", nullptr }, // not a hex digit
        { "6BA7B810-9DAD-11D1-80B4+00C04FD430C8", nullptr }, // not a hyphen
        { "6BA7B810-9DAD-11D1-80B4-00C04FD430C\xC3\xA9", nullptr }, // non-ASCII at the end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = Uuid::parse(c.text);
        if (!c.canonical) {
            EXPECT_FALSE(parsed.has_value());
            continue;
        }
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->str(), c.canonical);
        // Parsing the written form again must give the same id, also when the input was in lower
        // or mixed case.
        EXPECT_EQ(Uuid::parse(parsed->str()), parsed);
    }
}

TEST(Uuid, BytesAreInTextOrder)
{
    auto id = Uuid::parse("00112233-4455-6677-8899-AABBCCDDEEFF");
    ASSERT_TRUE(id);
    // The text repeats each digit, so byte i is i times 0x11: byte 1 is 0x11 and byte 10 is 0xAA.
    // Any swapped group would break the sequence.
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_EQ(id->bytes()[i], i * 0x11) << i;
    EXPECT_FALSE(id->isNil());
    EXPECT_TRUE(Uuid().isNil());
}

TEST(Uuid, RandomIdsAreVersionFourAndDistinct)
{
    std::unordered_set<Uuid> seen;
    // Collects distinct hash values; the limit at the end tolerates at most nine collisions among
    // 10000 ids.
    std::unordered_set<std::size_t> hashes;
    for (int i = 0; i < 10000; ++i) {
        Uuid id = Uuid::random();
        // The version is the high half of byte 6, and the variant is the top two bits of byte 8,
        // binary 10, which reads as 2 after the shift.
        ASSERT_EQ(id.bytes()[6] >> 4, 4);
        ASSERT_EQ(id.bytes()[8] >> 6, 2);
        // The insertion reports false for an id already in the set, so a repeat fails at once.
        ASSERT_TRUE(seen.insert(id).second) << id.str();
        hashes.insert(std::hash<Uuid> {}(id));
        std::string text = id.str();
        // Index 14 is the first digit of the third group, after 8 digits, a hyphen, 4 digits and a
        // hyphen. It shows the same version as byte 6.
        ASSERT_EQ(text[14], '4');
        ASSERT_EQ(Uuid::parse(text), id);
    }
    // The hash must spread random ids, or every table keyed by them degrades.
    EXPECT_GT(hashes.size(), 9990u);
}

} // namespace
} // namespace trellisbay::model
