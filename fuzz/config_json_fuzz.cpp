// config.json may be edited by hand or damaged; reading must never crash, and what it reads must write
// back to a document that reads as the same configuration.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "model/config_json.h"

using namespace trellisbay::model;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ConfigDecoding first = decodeConfig(text);
    if (!first.config)
        return 0;

    // Every id is present after the first read, so the second read is exact and the text stable.
    std::string written = encodeConfig(*first.config);
    ConfigDecoding second = decodeConfig(written);
    if (!second.config || second.config->realms != first.config->realms
        || encodeConfig(*second.config) != written)
        std::abort();
    return 0;
}
