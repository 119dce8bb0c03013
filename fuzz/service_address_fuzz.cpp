// Addresses come from pages (navigations, window.open) and from the user (custom addresses).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "model/service_address.h"
#include "model/service_type.h"
#include "model/url.h"

using namespace trellisbay::model;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    static const std::vector<std::string> domains = [] {
        std::vector<std::string> list = ServiceType::find("teams")->domains;
        list.push_back("Teams.Microsoft.com");
        return list;
    }();

    if (std::optional<Url> url = Url::parse(text)) {
        (void)url->str();
        for (bool link : { false, true }) {
            for (bool main : { false, true })
                (void)ServiceType::navigationTarget(*url, link, main, domains);
            (void)ServiceType::linkAction(url, domains, link);
            (void)ServiceType::newWindowAction(*url, link, domains);
        }
        (void)sameHost(*url, *url);
        if (url->host)
            (void)ServiceType::hostMatches(*url->host, domains);
    }

    // A typed address that is accepted is always a web address with a host, and reads back as one.
    if (std::optional<Url> custom = normalizedCustomURL(text)) {
        if (!custom->hasHost() || !custom->scheme
            || (*custom->scheme != "http" && *custom->scheme != "https"))
            std::abort();
        // Stored as text, it must read back as the same address.
        if (normalizedCustomURL(custom->str()) != custom)
            std::abort();
    }
    return 0;
}
