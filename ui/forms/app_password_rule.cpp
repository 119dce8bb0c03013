/*
 * Decides whether two typed passwords may be stored and what the note says about them. The note
 * and the acceptance share samePassword(), so they agree on what counts as a match, but they treat
 * an empty repeat differently.
 */
#include "ui/forms/app_password_rule.h"

#include <glib.h>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

namespace trellisbay::ui {

std::size_t graphemeCount(std::string_view text)
{
    if (text.empty())
        return 0;
    const icu::UnicodeString unicode
        = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> clusters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // Without an iterator it falls back to code points, where "e" plus a combining accent counts
    // as two.
    if (U_FAILURE(status) || !clusters)
        return static_cast<std::size_t>(unicode.countChar32());
    clusters->setText(unicode);
    std::size_t count = 0;
    // first() stands at offset 0 and each next() moves to the end of one cluster: "abc" stops at
    // 1, 2 and 3, which gives 3.
    clusters->first();
    while (clusters->next() != icu::BreakIterator::DONE)
        ++count;
    return count;
}

std::string normalizedText(std::string_view text)
{
    // The length is passed because a string_view need not end in a null byte. Invalid UTF-8 gives
    // null.
    gchar* normal = g_utf8_normalize(text.data(), static_cast<gssize>(text.size()), G_NORMALIZE_NFC);
    if (!normal)
        return std::string(text);
    std::string result(normal);
    g_free(normal);
    return result;
}

bool samePassword(std::string_view a, std::string_view b)
{
    return a == b || normalizedText(a) == normalizedText(b);
}

PasswordNote passwordNote(std::string_view password, std::string_view repeated, bool failed)
{
    if (failed)
        return PasswordNote::storeFailed;
    // An empty repeat is not a mismatch yet: "abcd" with "" still shows the rule, though
    // passwordAcceptable() refuses it.
    if (!repeated.empty() && !samePassword(password, repeated))
        return PasswordNote::mismatch;
    return PasswordNote::rule;
}

bool passwordAcceptable(std::string_view password, std::string_view repeated)
{
    return graphemeCount(password) >= minimumPasswordLength && samePassword(password, repeated);
}

} // namespace trellisbay::ui
