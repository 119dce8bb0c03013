// Reads and writes config.json; sets an unreadable file aside so that it is never overwritten.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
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
        std::optional<AppConfig> config; // set when status is loaded
        std::string problem; // why it was unreadable, for the log
    };

    // Gives the time used to name a set-aside file.
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    explicit ConfigStore(std::filesystem::path directory);
    ConfigStore(std::filesystem::path directory, Clock clock);

    // <XDG config dir>/trellisbay
    static std::filesystem::path defaultDirectory();

    const std::filesystem::path& directory() const { return directory_; }
    std::filesystem::path configPath() const { return directory_ / "config.json"; }

    // Never fails: every problem of reading or decoding answers unreadable, only absence answers missing.
    LoadResult load() const;
    // Moves config.json to config-unreadable-<seconds>.json; never replaces an existing file.
    // Does nothing when there is no config.json.
    std::optional<StoreError> keepUnreadable() const;
    // Atomic write: a crash leaves the old or the new document whole; 0700 folder, 0600 file.
    std::optional<StoreError> save(const AppConfig& config) const;

private:
    std::filesystem::path directory_;
    Clock clock_;
};

} // namespace trellisbay::model
