/*
 * Loads, saves and sets aside the configuration document of one folder. Loading reads the whole
 * file into memory and passes it to decodeConfig, so the outcome is a full configuration, a plain
 * absence or a problem text. Saving encodes first, writes a temporary file beside the target and
 * renames it over the old one, syncing the file before and the folder after. Helpers report
 * failure as a path plus the system's error text, or as a bare errno value, and the public methods
 * turn that into their own result.
 */
#include "model/config_store.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>

#include "model/config_json.h"
#include "model/i18n.h"

namespace trellisbay::model {

namespace {

namespace fs = std::filesystem;

constexpr const char kTempPrefix[] = ".config.json.";
constexpr std::size_t kTempRandomLength = 6; // mkostemp's XXXXXX

std::string errnoDetail(const fs::path& path, int error)
{
    return path.string() + ": " + g_strerror(error);
}

StoreError saveError(const std::string& detail)
{
    return StoreError { std::string(tr("The configuration could not be saved.")) + " " + detail };
}

StoreError setAsideError(const std::string& detail)
{
    return StoreError { std::string(tr("The unreadable configuration could not be set aside.")) + " "
        + detail };
}

// Closes on scope exit; close errors that matter are checked explicitly before.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : fd_(fd)
    {
    }
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    // Hands the descriptor over: the destructor then sees -1 and leaves it alone.
    int release()
    {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// Creates only the missing components, each 0700 whatever the umask; an existing folder is left as it is.
std::optional<std::string> makeDirectory(const fs::path& directory)
{
    // A trailing slash means an empty file name, and the walk below would list the same folder
    // twice, so "/a/b/" becomes "/a/b". The root has no relative part and stays as it is.
    fs::path target = directory.lexically_normal();
    if (target.has_relative_path() && !target.has_filename())
        target = target.parent_path();

    std::vector<fs::path> missing;
    // Climbs from the target until something exists, collecting deepest first. With only /home/u
    // present, /home/u/.config/trellisbay gives the trellisbay path, then the .config path, which
    // is why creation runs in reverse. A relative path ends at an empty parent, the root at
    // itself.
    for (fs::path at = target; !at.empty();) {
        struct stat info { };
        if (::stat(at.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode))
                return errnoDetail(at, ENOTDIR);
            break;
        }
        if (errno != ENOENT)
            return errnoDetail(at, errno);
        missing.push_back(at);
        fs::path parent = at.parent_path();
        if (parent == at)
            break;
        at = parent;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), 0700) != 0) {
            int error = errno;
            struct stat info { };
            // Another process may have made the folder since the walk; that counts as success, and
            // its mode is not touched.
            if (error == EEXIST && ::stat(it->c_str(), &info) == 0 && S_ISDIR(info.st_mode))
                continue;
            return errnoDetail(*it, error);
        }
        if (::chmod(it->c_str(), 0700) != 0)
            return errnoDetail(*it, errno);
    }
    return std::nullopt;
}

// The length counts as well as the prefix: 13 characters plus 6 random ones make 19, so
// ".config.json.aB3xY9" matches, while ".config.json.backup1" has 20 and is kept.
bool isTempName(const char* name)
{
    std::size_t prefixLength = sizeof(kTempPrefix) - 1;
    return std::strncmp(name, kTempPrefix, prefixLength) == 0
        && std::strlen(name) == prefixLength + kTempRandomLength;
}

// A save killed between creating and renaming its temporary file leaves it behind. Nothing reads these,
// but they hold an old configuration, so they are removed at the next save.
void removeStaleTempFiles(const fs::path& directory)
{
    DIR* dir = ::opendir(directory.c_str());
    if (!dir)
        return;
    // Names are gathered first and deleted afterwards, because it is unspecified what readdir
    // returns for entries removed during the scan.
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(dir)) {
        if (isTempName(entry->d_name))
            stale.emplace_back(entry->d_name);
    }
    int fd = ::dirfd(dir);
    for (const auto& name : stale)
        ::unlinkat(fd, name.c_str(), 0);
    ::closedir(dir);
}

bool writeAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    // write may take only a part: if the first call accepts 65536 of 100000 bytes, the next starts
    // at that offset with 34464 left. On failure errno is left for the caller.
    while (done < bytes.size()) {
        ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

// Makes a rename inside the folder durable.
std::optional<std::string> syncDirectory(const fs::path& directory)
{
    FileDescriptor fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0 || ::fsync(fd.get()) != 0)
        return errnoDetail(directory, errno);
    return std::nullopt;
}

std::optional<std::string> writeAtomically(
    const fs::path& directory, const fs::path& target, const std::string& bytes)
{
    // The temporary file lies in the target's own folder because rename cannot cross file systems.
    // mkostemp replaces the X's in place, so tempPath then holds the real name.
    std::string tempPath = (directory / (std::string(kTempPrefix) + "XXXXXX")).string();
    FileDescriptor fd(::mkostemp(tempPath.data(), O_CLOEXEC));
    if (fd.get() < 0)
        return errnoDetail(directory, errno);

    // The error is passed by value, so the unlink cannot change what gets reported.
    auto failWith = [&](int error) -> std::optional<std::string> {
        ::unlink(tempPath.c_str());
        return errnoDetail(target, error);
    };
    // Private before the first byte lands, whatever the umask gave.
    if (::fchmod(fd.get(), 0600) != 0)
        return failWith(errno);
    if (!writeAll(fd.get(), bytes))
        return failWith(errno);
    // The data must reach the disk before the rename; otherwise a crash could leave the final name
    // on an incomplete file.
    if (::fsync(fd.get()) != 0)
        return failWith(errno);
    // Released before closing, so the destructor does not close the same number again, even when
    // close reports an error.
    if (::close(fd.release()) != 0)
        return failWith(errno);
    if (::rename(tempPath.c_str(), target.c_str()) != 0)
        return failWith(errno);
    return syncDirectory(directory);
}

// rename(2) silently replaces its target; a set-aside file must never be overwritten.
int moveWithoutReplacing(const fs::path& from, const fs::path& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // Only an unsupported flag or call goes on to the link; a name already taken gives EEXIST and
    // is returned here.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    // The file system cannot refuse a replacement itself; link(2) never replaces either.
    if (::link(from.c_str(), to.c_str()) != 0)
        return errno;
    // Between link and unlink the file has both names. If the old one cannot be removed, the new
    // one is withdrawn and the first error is reported.
    if (::unlink(from.c_str()) != 0) {
        int error = errno;
        ::unlink(to.c_str());
        return error;
    }
    return 0;
}

} // namespace

ConfigStore::ConfigStore(std::filesystem::path directory)
    : ConfigStore(std::move(directory), [] { return std::chrono::system_clock::now(); })
{
}

ConfigStore::ConfigStore(std::filesystem::path directory, Clock clock)
    : directory_(std::move(directory))
    , clock_(std::move(clock))
{
}

std::filesystem::path ConfigStore::defaultDirectory()
{
    return std::filesystem::path(g_get_user_config_dir()) / "trellisbay";
}

ConfigStore::LoadResult ConfigStore::load() const
{
    const fs::path path = configPath();
    auto unreadable = [](std::string problem) {
        return LoadResult { LoadStatus::unreadable, std::nullopt, std::move(problem) };
    };

    struct stat info { };
    if (::stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT)
            return LoadResult { LoadStatus::missing, std::nullopt, {} };
        return unreadable(errnoDetail(path, errno));
    }
    // O_NONBLOCK: a FIFO put in its place must not hang the start.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0)
        return unreadable(errnoDetail(path, errno));
    if (::fstat(fd.get(), &info) != 0)
        return unreadable(errnoDetail(path, errno));
    if (!S_ISREG(info.st_mode))
        return unreadable(path.string() + ": not a regular file");

    std::string bytes;
    // The size is only a hint for the allocation; reading goes on to end of file, so a file that
    // grows meanwhile still fits.
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return unreadable(errnoDetail(path, errno));
        }
        if (got == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }

    ConfigDecoding decoding = decodeConfig(bytes);
    if (!decoding.config)
        return unreadable(path.string() + ": " + decoding.error);
    return LoadResult { LoadStatus::loaded, std::move(decoding.config), {} };
}

std::optional<StoreError> ConfigStore::keepUnreadable() const
{
    const fs::path path = configPath();
    struct stat info { };
    // lstat looks at the entry itself, so a symbolic link whose target is gone is still moved,
    // although load answers missing for it.
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT)
            return std::nullopt;
        return setAsideError(errnoDetail(path, errno));
    }

    auto now = clock_ ? clock_() : std::chrono::system_clock::now();
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    // Whole seconds, fraction dropped: 1700000000.9 gives config-unreadable-1700000000.json. A
    // name already taken makes the move fail, and config.json stays in place.
    const fs::path target = directory_ / ("config-unreadable-" + std::to_string(seconds) + ".json");
    if (int error = moveWithoutReplacing(path, target))
        return setAsideError(errnoDetail(target, error));
    // The move has happened; a failure to make it durable changes nothing the caller could act on.
    syncDirectory(directory_);
    return std::nullopt;
}

std::optional<StoreError> ConfigStore::save(const AppConfig& config) const
{
    if (auto problem = makeDirectory(directory_))
        return saveError(*problem);

    // Encoded in full before any file is touched, so a configuration that cannot be encoded leaves
    // the stored document as it was.
    std::string bytes;
    try {
        bytes = encodeConfig(config);
    } catch (const ConfigEncodeError& failure) {
        return saveError(failure.what());
    }

    // Must come before the write, whose own temporary file has a matching name.
    removeStaleTempFiles(directory_);
    if (auto problem = writeAtomically(directory_, configPath(), bytes))
        return saveError(*problem);
    return std::nullopt;
}

} // namespace trellisbay::model
