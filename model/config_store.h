// Reads and writes config.json; sets an unreadable file aside so that it is never overwritten.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "model/app_config.h"

namespace trellisbay::model {

// A failed file operation: a short description for saveError and the log.
struct StoreError {
    std::string description;
};

class ConfigStore {
public:
    enum class LoadStatus { loaded, missing, unreadable };
    struct LoadResult {
        LoadStatus status = LoadStatus::missing;
        std::optional<AppConfig> config;  // set when status is loaded
    };

    explicit ConfigStore(std::filesystem::path directory) : directory_(std::move(directory)) {}

    // <XDG config dir>/trellisbay
    static std::filesystem::path defaultDirectory();

    const std::filesystem::path& directory() const { return directory_; }
    std::filesystem::path configPath() const { return directory_ / "config.json"; }

    LoadResult load() const;
    // Moves config.json to config-unreadable-<seconds>.json; never replaces an existing file.
    std::optional<StoreError> keepUnreadable() const;
    // Atomic write: a crash leaves the old or the new document whole; 0700 folder, 0600 file.
    std::optional<StoreError> save(const AppConfig& config) const;

private:
    std::filesystem::path directory_;
};

}  // namespace trellisbay::model
