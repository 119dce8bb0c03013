#include "app/config_saver.h"

#include <utility>

namespace trellisbay::app {

// The worker's side: one document slot, so that a document not yet written is replaced by a newer one
// and an older one can never be written after it.
struct ConfigSaver::Worker {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::optional<model::AppConfig> next;
    std::uint64_t nextGeneration = 0;
    std::uint64_t written = 0;
    Outcome lastOutcome;
    bool stopping = false;
};

namespace {

// An outcome on its way to the main loop; the worker's lifetime says whether its saver still exists.
struct Posted {
    std::weak_ptr<void> worker;
    ConfigSaver* owner;
    std::uint64_t generation;
    ConfigSaver::Outcome outcome;
};

} // namespace

ConfigSaver::ConfigSaver(model::ConfigStore store, std::function<const model::AppConfig&()> document,
    std::function<void(const Outcome&)> done, std::chrono::milliseconds delay)
    : store_(std::move(store))
    , document_(std::move(document))
    , done_(std::move(done))
    , delay_(delay)
    , context_(g_main_context_ref_thread_default())
    , worker_(std::make_shared<Worker>())
{
    thread_ = std::thread([worker = worker_, store = store_, context = context_, this] {
        std::unique_lock lock(worker->mutex);
        for (;;) {
            worker->wake.wait(lock, [&] { return worker->next || worker->stopping; });
            if (!worker->next)
                return;
            model::AppConfig next = std::move(*worker->next);
            worker->next.reset();
            const std::uint64_t generation = worker->nextGeneration;
            lock.unlock();
            Outcome outcome = store.save(next);
            lock.lock();
            worker->written = generation;
            worker->lastOutcome = outcome;
            worker->idle.notify_all();
            // Told on the main loop through a source of its own: g_main_context_invoke would run it right
            // here whenever the main thread does not hold the context (as while it waits in flush).
            GSource* source = g_idle_source_new();
            g_source_set_priority(source, G_PRIORITY_DEFAULT);
            g_source_set_callback(
                source,
                [](gpointer data) -> gboolean {
                    auto* posted = static_cast<Posted*>(data);
                    // A saver gone by then hears nothing.
                    if (!posted->worker.expired())
                        posted->owner->deliver(posted->generation, posted->outcome);
                    return G_SOURCE_REMOVE;
                },
                new Posted { worker, this, generation, std::move(outcome) },
                [](gpointer data) { delete static_cast<Posted*>(data); });
            g_source_attach(source, context);
            g_source_unref(source);
        }
    });
}

ConfigSaver::~ConfigSaver()
{
    // The last document still lands; the owner, going away itself, is not told.
    done_ = nullptr;
    flush();
    {
        std::lock_guard lock(worker_->mutex);
        worker_->stopping = true;
    }
    worker_->wake.notify_all();
    thread_.join();
    // Outcomes still queued on the main loop find the worker gone.
    worker_.reset();
    g_main_context_unref(context_);
}

void ConfigSaver::schedule()
{
    // The first save of a burst sets the time; later ones join it, so a steady stream of changes
    // still reaches the disk every `delay`.
    if (timer_)
        return;
    timer_ = g_timeout_source_new(static_cast<guint>(delay_.count()));
    g_source_set_callback(timer_, &ConfigSaver::onTimer, this, nullptr);
    g_source_attach(timer_, context_);
}

gboolean ConfigSaver::onTimer(gpointer self)
{
    static_cast<ConfigSaver*>(self)->submit();
    return G_SOURCE_REMOVE;
}

void ConfigSaver::submit()
{
    if (!timer_)
        return;
    g_source_destroy(timer_);
    g_source_unref(timer_);
    timer_ = nullptr;
    model::AppConfig document = document_();
    {
        std::lock_guard lock(worker_->mutex);
        worker_->next = std::move(document);
        worker_->nextGeneration = ++submitted_;
    }
    worker_->wake.notify_one();
}

void ConfigSaver::flush()
{
    submit();
    Outcome outcome;
    {
        std::unique_lock lock(worker_->mutex);
        worker_->idle.wait(lock, [&] { return worker_->written == submitted_; });
        outcome = worker_->lastOutcome;
    }
    deliver(submitted_, outcome);
}

void ConfigSaver::deliver(std::uint64_t generation, const Outcome& outcome)
{
    // A flush has told a newer outcome already.
    if (generation <= told_)
        return;
    told_ = generation;
    if (done_)
        done_(outcome);
}

} // namespace trellisbay::app
