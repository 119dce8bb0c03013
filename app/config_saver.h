// Writes the configuration off the main loop: the saves of one burst of changes become one write, the
// newest document always wins, and every outcome reaches the owner on the main loop, in order.
#pragma once

#include <glib.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "model/app_config.h"
#include "model/config_store.h"

namespace trellisbay::app {

class ConfigSaver {
public:
    using Outcome = std::optional<model::StoreError>;

    // How long after the first save of a burst the document is taken and written.
    static constexpr std::chrono::milliseconds defaultDelay { 200 };

    // `document` gives the configuration as it is when the burst ends; `done` hears the outcome of each
    // write, on the main loop of the thread that makes the saver. Both are called on that thread only.
    ConfigSaver(model::ConfigStore store, std::function<const model::AppConfig&()> document,
        std::function<void(const Outcome&)> done, std::chrono::milliseconds delay = defaultDelay);
    // Flushes.
    ~ConfigSaver();
    ConfigSaver(const ConfigSaver&) = delete;
    ConfigSaver& operator=(const ConfigSaver&) = delete;

    const model::ConfigStore& store() const { return store_; }

    // A save is wanted: the document is written once the burst is over.
    void schedule();
    // A save is wanted and has not reached the worker yet.
    bool isPending() const { return timer_ != nullptr; }
    // Hands a pending save to the worker now, waits until the worker has written everything it was
    // given, and tells `done` of the last outcome before returning.
    void flush();

private:
    struct Worker;

    void submit();
    static gboolean onTimer(gpointer self);
    // On the main loop: outcomes of writes up to `generation` that were not told yet.
    void deliver(std::uint64_t generation, const Outcome& outcome);

    model::ConfigStore store_;
    std::function<const model::AppConfig&()> document_;
    std::function<void(const Outcome&)> done_;
    std::chrono::milliseconds delay_;
    GMainContext* context_;
    GSource* timer_ = nullptr;
    std::uint64_t submitted_ = 0;
    std::uint64_t told_ = 0;
    // Shared with the worker thread and with outcomes posted to the main loop.
    std::shared_ptr<Worker> worker_;
    std::thread thread_;
};

} // namespace trellisbay::app
