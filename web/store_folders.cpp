/*
 * Locates the website store folders below the user's data and cache directories and lists the ids
 * found there. Both roots are walked with the same test for each entry, so a store with a folder
 * in only one of them is still listed, and one in both is listed once.
 */
#include "web/store_folders.h"

#include <glib.h>

#include <algorithm>
#include <string>
#include <system_error>

namespace trellisbay::web {

namespace fs = std::filesystem;

namespace {

fs::path websitesRoot(const char* base)
{
    return fs::path(base) / "trellisbay" / "websites";
}

} // namespace

fs::path defaultDataRoot()
{
    return websitesRoot(g_get_user_data_dir());
}

fs::path defaultCacheRoot()
{
    return websitesRoot(g_get_user_cache_dir());
}

std::optional<model::Uuid> storeOfEntry(const fs::directory_entry& entry)
{
    std::error_code error;
    // The link itself is examined, not its target, so a symbolic link to a directory is no store.
    if (!fs::is_directory(entry.symlink_status(error)) || error)
        return std::nullopt;
    const std::string name = entry.path().filename().string();
    std::optional<model::Uuid> id = model::Uuid::parse(name);
    // The name must match the id's own spelling exactly, not merely parse as one.
    if (!id || id->str() != name)
        return std::nullopt;
    return id;
}

std::vector<model::Uuid> storesOnDisk(const fs::path& dataRoot, const fs::path& cacheRoot)
{
    std::vector<model::Uuid> ids;
    for (const fs::path& root : { dataRoot, cacheRoot }) {
        std::error_code error;
        // With the error code, a missing root yields no entries instead of throwing, and a failed
        // step ends only this root's walk.
        for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
            if (std::optional<model::Uuid> id = storeOfEntry(*it))
                ids.push_back(*id);
        }
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

} // namespace trellisbay::web
