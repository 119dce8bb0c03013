/*
 * Compares and hashes mail summaries by value. Subject and flags go through canonical text on both
 * sides, because summaries that compare equal must also hash equal; a field hashed here more
 * strictly than it is compared would break lookups in unordered containers.
 */
#include "mail/mail_summary.h"

#include <functional>

namespace trellisbay::mail {

namespace {

// Depends on order: mixing the same values in another sequence gives another seed.
void hashCombine(std::size_t& seed, std::size_t value)
{
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

} // namespace

bool MailSummary::operator==(const MailSummary& other) const
{
    return uid == other.uid && size == other.size && date == other.date && from == other.from
        && to == other.to && canonicallyEqual(subject, other.subject) && canonicallyEqual(flags, other.flags);
}

} // namespace trellisbay::mail

std::size_t std::hash<trellisbay::mail::MailSummary>::operator()(
    const trellisbay::mail::MailSummary& summary) const noexcept
{
    using trellisbay::mail::canonicalText;
    using trellisbay::mail::hashCombine;
    std::size_t seed = std::hash<std::uint32_t> {}(summary.uid);
    hashCombine(seed, std::hash<std::string> {}(canonicalText(summary.subject)));
    hashCombine(seed, summary.from ? std::hash<trellisbay::mail::MailAddress> {}(*summary.from) : 0);
    for (const auto& address : summary.to)
        hashCombine(seed, std::hash<trellisbay::mail::MailAddress> {}(address));
    hashCombine(
        seed, summary.date ? std::hash<std::int64_t> {}(summary.date->time_since_epoch().count()) : 1);
    // Canonical text may sort differently from the stored spelling or coincide for two flags, so a
    // second set fixes the order and drops duplicates before mixing.
    std::set<std::string> flags;
    for (const auto& flag : summary.flags)
        flags.insert(canonicalText(flag));
    for (const auto& flag : flags)
        hashCombine(seed, std::hash<std::string> {}(flag));
    hashCombine(seed, std::hash<std::int64_t> {}(summary.size));
    return seed;
}
