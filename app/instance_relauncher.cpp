#include "app/instance_relauncher.h"

#include <glib.h>

#include "model/i18n.h"

namespace trellisbay::app {

struct InstanceRelauncher::Watch {
    std::weak_ptr<InstanceRelauncher*> owner;
    Failed failed;
};

InstanceRelauncher::InstanceRelauncher(std::vector<std::string> command)
    : command_(command.empty() ? replacementCommand() : std::move(command))
    , self_(std::make_shared<InstanceRelauncher*>(this))
{
}

InstanceRelauncher::~InstanceRelauncher() = default;

std::vector<std::string> InstanceRelauncher::replacementCommand()
{
    // argv[0] may be a bare name or relative to a folder since left; the link names the program itself.
    std::string program = "trellisbay";
    if (gchar* self = g_file_read_link("/proc/self/exe", nullptr)) {
        program = self;
        g_free(self);
    }
    return { program, "--gapplication-replace" };
}

void InstanceRelauncher::relaunch(Failed failed)
{
    std::vector<char*> argv;
    for (auto& part : command_)
        argv.push_back(part.data());
    argv.push_back(nullptr);
    GPid pid = 0;
    GError* error = nullptr;
    const auto flags = static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_SEARCH_PATH);
    if (!g_spawn_async(nullptr, argv.data(), nullptr, flags, nullptr, nullptr, &pid, &error)) {
        const std::string reason = error ? error->message : "";
        g_clear_error(&error);
        if (failed) {
            std::string message = tr("Trellisbay could not be restarted.");
            if (!reason.empty())
                message += " " + reason;
            failed(message);
        }
        return;
    }
    ++running_;
    // The watch reaps the child whether or not the relauncher is still there to hear of it.
    g_child_watch_add(pid, reinterpret_cast<GChildWatchFunc>(&InstanceRelauncher::childEnded),
        new Watch { self_, std::move(failed) });
}

void InstanceRelauncher::childEnded(int pid, int, void* data)
{
    std::unique_ptr<Watch> watch(static_cast<Watch*>(data));
    g_spawn_close_pid(pid);
    auto owner = watch->owner.lock();
    if (!owner)
        return;
    --(*owner)->running_;
    // Still here: the newcomer did not take over (it failed, or handed its start to this instance).
    if (watch->failed)
        watch->failed(tr("Trellisbay could not be restarted. The new language applies at the next start."));
}

} // namespace trellisbay::app
