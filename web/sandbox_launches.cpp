#include "web/sandbox_launches.h"

#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <vector>

namespace trellisbay::web {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLauncher = "bwrap";

struct ProcessEntry {
    pid_t parent = 0;
    std::string name;
    char state = '?';
};

// The fields of /proc/<pid>/stat this needs: "pid (name) state ppid …"; the name may hold spaces and ')'.
bool readStat(const fs::path& file, ProcessEntry& entry)
{
    std::ifstream stat(file);
    std::string line;
    if (!std::getline(stat, line))
        return false;
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open || close + 4 >= line.size())
        return false;
    entry.name = line.substr(open + 1, close - open - 1);
    entry.state = line[close + 2];
    entry.parent = static_cast<pid_t>(std::atol(line.c_str() + close + 4));
    return true;
}

} // namespace

bool sandboxStarting(pid_t parent, const fs::path& procRoot)
{
    std::map<pid_t, ProcessEntry> processes;
    std::error_code error;
    for (fs::directory_iterator it(procRoot, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        ProcessEntry entry;
        // A process may end while the table is read; it is then simply not there.
        if (readStat(it->path() / "stat", entry))
            processes.emplace(static_cast<pid_t>(std::atol(name.c_str())), std::move(entry));
    }
    std::multimap<pid_t, pid_t> children;
    for (const auto& [pid, entry] : processes)
        children.emplace(entry.parent, pid);

    // A launch is over once some process below the launcher is not a launcher itself (its program runs), or
    // once a launcher below it has ended (a zombie: the launch failed or its program is done).
    const auto settled = [&](pid_t launcher) {
        std::vector<pid_t> pending { launcher };
        while (!pending.empty()) {
            const pid_t pid = pending.back();
            pending.pop_back();
            const auto [first, last] = children.equal_range(pid);
            for (auto it = first; it != last; ++it) {
                const ProcessEntry& child = processes[it->second];
                if (child.name != kLauncher || child.state == 'Z')
                    return true;
                pending.push_back(it->second);
            }
        }
        return false;
    };
    const auto [first, last] = children.equal_range(parent);
    for (auto it = first; it != last; ++it) {
        const ProcessEntry& child = processes[it->second];
        if (child.name == kLauncher && child.state != 'Z' && !settled(it->second))
            return true;
    }
    return false;
}

} // namespace trellisbay::web
