// Where the website data stores of the services live on disk, one UUID-named folder per store in each of
// two roots; readable without the web engine.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "model/uuid.h"

namespace trellisbay::web {

// g_get_user_data_dir()/trellisbay/websites and g_get_user_cache_dir()/trellisbay/websites.
std::filesystem::path defaultDataRoot();
std::filesystem::path defaultCacheRoot();

// The UUID a folder entry is named after, when it is a real folder (not a link) named in canonical form.
std::optional<model::Uuid> storeOfEntry(const std::filesystem::directory_entry& entry);

// The ids of the stores on disk (the UUID-named folders of both roots), sorted.
std::vector<model::Uuid> storesOnDisk(
    const std::filesystem::path& dataRoot, const std::filesystem::path& cacheRoot);

} // namespace trellisbay::web
