// Restarts the application: a new instance starts with --gapplication-replace and takes the bus name
// over; GApplication then tells this instance that its name is gone, and this instance quits. A newcomer
// that cannot be started, or that ends before it took over, is reported, and this instance keeps running
// (quitting first would leave the user with nothing).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace trellisbay::app {

class InstanceRelauncher {
public:
    using Failed = std::function<void(const std::string& message)>;

    // The program and its arguments; empty runs this program with --gapplication-replace.
    explicit InstanceRelauncher(std::vector<std::string> command = {});
    ~InstanceRelauncher();
    InstanceRelauncher(const InstanceRelauncher&) = delete;
    InstanceRelauncher& operator=(const InstanceRelauncher&) = delete;

    // This program as the kernel knows it, with --gapplication-replace.
    static std::vector<std::string> replacementCommand();

    // Starts the newcomer. `failed` runs on the main loop when it could not start or ended while this
    // instance still runs; never after the relauncher is gone.
    void relaunch(Failed failed);
    // A newcomer started by this relauncher still runs.
    bool starting() const { return running_ > 0; }

private:
    struct Watch;
    static void childEnded(int pid, int status, void* data);

    std::vector<std::string> command_;
    int running_ = 0;
    // Child watches hold this weakly.
    std::shared_ptr<InstanceRelauncher*> self_;
};

} // namespace trellisbay::app
