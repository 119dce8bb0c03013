// Cost of the navigation decisions and of reading unread state from page titles.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "model/service_address.h"
#include "model/service_type.h"
#include "model/unread.h"
#include "model/url.h"

namespace {

using namespace trellisbay::model;

// A Teams-sized list: the Microsoft domains plus the start host.
std::vector<std::string> microsoftAllowedDomains()
{
    // The list is copied out of the service type, so the push_back below changes this copy alone.
    // The lookup is dereferenced unchecked: "teams" has to stay a known type.
    std::vector<std::string> domains = ServiceType::find("teams")->domains;
    domains.push_back("teams.microsoft.com");
    return domains;
}

// A mix like a busy session sees: own hosts, sign-in hosts, foreign links, look-alikes and other schemes.
std::vector<Url> mixedAddresses(std::size_t count)
{
    // Each entry takes exactly one %zu, the loop index. A literal percent sign is doubled, so %%20
    // reaches the parser as %20.
    const char* templates[] = {
        "https://teams.microsoft.com/v2/?ctx=chat&id=%zu",
        "https://statics.teams.cdn.office.net/evergreen-assets/%zu.js",
        "https://login.microsoftonline.com/common/oauth2/v2.0/authorize?client_id=%zu",
        "https://accounts.google.com/o/oauth2/auth?state=%zu",
        "https://www.example.org/articles/%zu",
        "https://evilmicrosoft.com/phish/%zu",
        "https://contoso.sharepoint.com/sites/team/Shared%%20Documents/%zu.docx",
        "http://news.ycombinator.com/item?id=%zu",
        "mailto:user%zu@example.org",
        "blob:https://teams.microsoft.com/%zu",
        "about:blank#%zu",
        "tel:+49301234%zu",
    };
    std::vector<Url> addresses;
    addresses.reserve(count);
    char buffer[256];
    for (std::size_t i = 0; i < count; ++i) {
        // Entries are taken in turn: index 14 gives 14 % 12 = 2, the sign-in address with
        // client_id=14. A longer template must still fit the 256 bytes, or snprintf cuts it off.
        std::snprintf(buffer, sizeof buffer, templates[i % std::size(templates)], i);
        // Dereferenced unchecked, so a new template must be one that Url::parse accepts.
        addresses.push_back(*Url::parse(buffer));
    }
    return addresses;
}

// With twelve templates this is 833 full rounds and four more addresses, so the first four
// templates occur once more than the others.
constexpr std::size_t batch = 10000;

void BM_NavigationTarget(benchmark::State& state)
{
    const std::vector<std::string> domains = microsoftAllowedDomains();
    const std::vector<Url> addresses = mixedAddresses(batch);
    for (auto _ : state) {
        for (std::size_t i = 0; i < addresses.size(); ++i) {
            // The two flags repeat every four indices, which divides twelve, so a template meets
            // the same pair each time: 5 and 17 both give the look-alike host with false, true.
            // Adding a template changes this pairing.
            benchmark::DoNotOptimize(
                ServiceType::navigationTarget(addresses[i], (i & 1) == 0, (i & 2) == 0, domains));
        }
    }
    // The reported time covers a whole batch, the item rate single decisions: 1,000 µs per
    // iteration means 0.1 µs each.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(addresses.size()));
}
BENCHMARK(BM_NavigationTarget)->Unit(benchmark::kMicrosecond);

void BM_LinkAction(benchmark::State& state)
{
    const std::vector<std::string> domains = microsoftAllowedDomains();
    std::vector<std::optional<Url>> addresses;
    // Wrapped before timing starts, so the loop measures the decision alone; no entry is empty.
    for (Url& url : mixedAddresses(batch))
        addresses.emplace_back(std::move(url));
    for (auto _ : state) {
        for (std::size_t i = 0; i < addresses.size(); ++i)
            benchmark::DoNotOptimize(ServiceType::linkAction(addresses[i], domains, (i & 1) == 0));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(addresses.size()));
}
BENCHMARK(BM_LinkAction)->Unit(benchmark::kMicrosecond);

// Parsing the URI string that WebKit hands over is part of every decision in the web layer.
void BM_ParseAndDecide(benchmark::State& state)
{
    const std::vector<std::string> domains = microsoftAllowedDomains();
    std::vector<std::string> texts;
    for (const Url& url : mixedAddresses(batch))
        texts.push_back(url.str());
    for (auto _ : state) {
        for (const std::string& text : texts) {
            std::optional<Url> url = Url::parse(text);
            // Both flags stay true here, unlike in BM_NavigationTarget, so the gap between the two
            // results is not purely the parsing.
            benchmark::DoNotOptimize(ServiceType::navigationTarget(*url, true, true, domains));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}
BENCHMARK(BM_ParseAndDecide)->Unit(benchmark::kMicrosecond);

void BM_UnreadFromTitle(benchmark::State& state)
{
    const std::vector<std::string> titles = {
        "(3) Inbox - someone@example.org - Gmail",
        "Chat | Microsoft Teams",
        "Slack | general | Example Workspace (12)",
        "* Slack | random | Example Workspace",
        "\u2022 Discord | #general | Some Server",
        "(99+) WhatsApp",
        "Telegram Web",
        "Element [1] | room (1,234)",
        "Inbox (0) \u2013 Outlook",
        "! Alert \u2013 Jitsi Meet",
    };
    for (auto _ : state) {
        for (const std::string& title : titles)
            benchmark::DoNotOptimize(Unread::fromTitle(title));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(titles.size()));
}
// Without a unit the time is in nanoseconds, for all ten titles together.
BENCHMARK(BM_UnreadFromTitle);

} // namespace

BENCHMARK_MAIN();
