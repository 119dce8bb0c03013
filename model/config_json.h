// The JSON form of the configuration: reading config.json into an AppConfig and writing it back.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "model/app_config.h"

namespace trellisbay::model {

// Outcome of reading a document: either the whole configuration or a description of the first problem
// (with the place where it was found, for the log). There is never a partial result.
struct ConfigDecoding {
    std::optional<AppConfig> config;
    std::string error;
};

// A configuration that cannot be written as JSON (a text that is not valid UTF-8).
class ConfigEncodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Deepest nesting of arrays and objects a document may have; a real one needs six levels.
inline constexpr int kMaxConfigNesting = 64;

// Reads a config.json document. Ids a hand-edited file repeats are replaced by fresh ones (see the .cpp).
ConfigDecoding decodeConfig(std::string_view text);

// The document text: indented, keys in ascending order at every level, "/" written as "\/", no nulls,
// optional fields only when present, UUIDs in upper case. Throws ConfigEncodeError.
std::string encodeConfig(const AppConfig& config);

} // namespace trellisbay::model
