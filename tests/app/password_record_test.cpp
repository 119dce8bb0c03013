// The application password's record: its format, fixed against PBKDF2-HMAC-SHA256 answers computed
// independently (Python's hashlib, 310,000 iterations), and what matches it.
#include "app/password_record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

namespace trellisbay::app {
namespace {

// A predictable salt, the bytes 0, 1, 2 and so on, for which the expected hashes below were
// computed. Another start value or length would change every one of them.
std::vector<std::uint8_t> countingSalt()
{
    std::vector<std::uint8_t> salt(passwordSaltSize);
    std::iota(salt.begin(), salt.end(), std::uint8_t { 0 });
    return salt;
}

// Two lower-case digits per byte, high half first: 0xfc gives "f" from the shift and "c" from the
// mask.
std::string hex(std::span<const std::uint8_t> bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (auto byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 0xf];
    }
    return text;
}

// Copies the bytes into an ordinary vector, which can be compared, printed by the test framework
// and altered.
std::vector<std::uint8_t> plain(const platform::SecretBytes& bytes)
{
    return { bytes.begin(), bytes.end() };
}

TEST(PasswordRecord, DerivesPbkdf2HmacSha256OverTheUtf8BytesAsTyped)
{
    struct Case {
        const char* name;
        std::string password;
        const char* expected;
    };
    // The two accented rows pin down that no normalisation takes place: the composed form ends in
    // the bytes c3 a9, the decomposed one in 65 cc 81. An empty password is no error here and has
    // a hash of its own.
    const Case cases[] = {
        { "ascii", "open sesame", "fc5f89e850af78ca5cc10910e8e8f8245813254f4b1001ce6d4daf370985714d" },
        // Composed and decomposed forms look alike but are different bytes, so different passwords.
        { "composed", "caf\u00e9", "8f20a7a054c3be12f3df4a700a1244cd554ef8998ef5b89e11d71d0e08123795" },
        { "decomposed", "cafe\u0301", "5f3e2df5b9317de49ce4171d5564d7e8b90fca5c7f556bf5bd50fe82170d64b4" },
        { "empty", "", "ae47868362b18424c6d27e121ad594c23840b0a18e8aab81c90f6341cbfe5b0a" },
    };
    const auto salt = countingSalt();
    for (const auto& c : cases) {
        auto hash = derivePasswordHash(c.password, salt);
        ASSERT_TRUE(hash) << c.name;
        EXPECT_EQ(hex(*hash), c.expected) << c.name;
    }
}

// Matching has to read the salt back out of the record, since two records of one password have no
// other link. The near misses show that neither spaces nor case are forgiven.
TEST(PasswordRecord, TheSamePasswordTwiceGivesTwoRecordsThatBothMatch)
{
    auto first = makePasswordRecord("open sesame");
    auto second = makePasswordRecord("open sesame");
    ASSERT_TRUE(first && second);
    ASSERT_EQ(first->size(), passwordRecordSize);
    ASSERT_EQ(second->size(), passwordRecordSize);
    EXPECT_NE(plain(*first), plain(*second)) << "each record has a salt of its own";
    for (const auto* record : { &*first, &*second }) {
        EXPECT_TRUE(passwordMatches("open sesame", *record));
        EXPECT_FALSE(passwordMatches("open sesame ", *record));
        EXPECT_FALSE(passwordMatches("Open sesame", *record));
        EXPECT_FALSE(passwordMatches("", *record));
    }
}

TEST(PasswordRecord, TheRecordIsTheSaltFollowedByTheHash)
{
    const auto salt = countingSalt();
    // Stands in for the random source and fills the salt with known bytes, so the whole record
    // becomes predictable and its hash must equal the "ascii" row above. Returning true reports
    // success.
    auto record = makePasswordRecord("open sesame", [&](std::span<std::uint8_t> out) {
        std::copy(salt.begin(), salt.end(), out.begin());
        return true;
    });
    ASSERT_TRUE(record);
    EXPECT_EQ(hex(*record), hex(salt) + "fc5f89e850af78ca5cc10910e8e8f8245813254f4b1001ce6d4daf370985714d");
}

TEST(PasswordRecord, OnlyAnIntactRecordOfExactly48BytesMatches)
{
    auto made = makePasswordRecord("open sesame");
    ASSERT_TRUE(made);
    const auto good = plain(*made);
    // Returns a changed copy and leaves good as it was, so each row differs from the intact record
    // in a single bit.
    auto flipped = [&](std::size_t at) {
        auto bytes = good;
        bytes[at] ^= 0x01;
        return bytes;
    };
    // Its first 48 bytes are the intact record, so a check that merely looked for enough bytes
    // would accept it.
    auto longer = good;
    longer.push_back(0);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> record;
        bool matches;
    };
    // The hash starts at index passwordSaltSize, so the last three rows hit the salt, the start of
    // the hash and its end. A comparison that stopped early would miss the last of them.
    const Case cases[] = {
        { "intact", good, true },
        { "47 bytes", { good.begin(), good.end() - 1 }, false },
        { "49 bytes", longer, false },
        { "empty", {}, false },
        { "salt changed", flipped(0), false },
        { "first hash byte changed", flipped(passwordSaltSize), false },
        { "last hash byte changed", flipped(passwordRecordSize - 1), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(passwordMatches("open sesame", c.record), c.matches) << c.name;
}

// A record with a salt that was not filled must not come about. The generator is asked once and
// not again after a failure, and a default-made RandomBytes also gives no record.
TEST(PasswordRecord, AFailingRandomGeneratorGivesNoRecord)
{
    int calls = 0;
    auto record = makePasswordRecord("open sesame", [&](std::span<std::uint8_t>) {
        ++calls;
        return false;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(record);
    EXPECT_FALSE(makePasswordRecord("open sesame", RandomBytes {}));
}

} // namespace
} // namespace trellisbay::app
