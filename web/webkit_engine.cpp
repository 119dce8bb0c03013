/*
 * Hands out session sets, content rules and mail views built on shared session factories. Each set
 * wraps a manager of its own and passes calls on to it, while a copy of the manager's map is
 * refreshed before the set's own signal goes out. Sets made for the same data and cache roots
 * share one factory for as long as a set or a hold keeps it alive, since the engine itself refers
 * to it weakly.
 */
#include "web/webkit_engine.h"

#include <gtkmm/object.h>

#include <utility>

#include "web/content_blocker.h"
#include "web/mail_body_view.h"
#include "web/store_folders.h"
#include "web/user_input.h"
#include "web/web_session_manager.h"

namespace trellisbay::web {

namespace {

// The manager's sessions as the program sees them. The manager announces its changes to this set first,
// so that the program's observers find the map up to date.
class ManagedSessions final : public SessionSet {
public:
    ManagedSessions(WebKitEngine& engine, std::shared_ptr<WebSessionFactory> factory)
        : engine_(engine)
        , factory_(std::move(factory))
        , manager_(factory_)
    {
        manager_.signalSessionsChanged().connect([this] {
            mirror();
            changed_.emit();
        });
        factory_->contentBlocker()->prepare();
    }

    const Sessions& sessions() const override { return sessions_; }
    sigc::signal<void()>& signalSessionsChanged() override { return changed_; }

    void setOnNotification(NotificationHandler handler) override
    {
        // An empty handler has to be passed on as empty. Wrapped in the lambda below it would look
        // set to the manager, and the first notification would throw std::bad_function_call.
        if (!handler) {
            manager_.setOnNotification(nullptr);
            return;
        }
        manager_.setOnNotification(
            [handler = std::move(handler)](ServiceSession& session, const std::string& id,
                const std::string& title, const std::string& body) { handler(session, id, title, body); });
    }
    void setOnUnreadChange(std::function<void()> handler) override
    {
        manager_.setOnUnreadChange(std::move(handler));
    }
    void setStoreInUse(std::function<bool(const model::Uuid&)> check) override
    {
        manager_.setStoreInUse(std::move(check));
    }

    void sync(const std::vector<model::ServiceInstance>& instances) override
    {
        manager_.sync(instances);
        mirror();
    }
    void removeData(const model::Uuid& dataStoreID, std::function<void()> done) override
    {
        manager_.removeData(dataStoreID, std::move(done));
    }
    void removeOrphanStores(const std::set<model::Uuid>& keep, std::function<void()> done) override
    {
        manager_.removeOrphanStores(keep, std::move(done));
    }
    std::size_t removalsUnderWay() const override { return manager_.removalsUnderWay(); }

    void setPopupsHidden(bool hidden) override { factory_->popups()->setAllHidden(hidden); }
    void watchUserInput(GtkWindow* window) override { engine_.watchUserInput(window); }
    std::shared_ptr<ContentRules> contentRules() override { return factory_->contentBlocker(); }
    MailBody* makeMailBody(platform::UriLauncher& launcher) override
    {
        return Gtk::make_managed<MailBodyView>(factory_->contentBlocker(), launcher);
    }
    void setProxyForTesting(std::optional<std::string> proxyURI) override
    {
        factory_->setProxyForTesting(std::move(proxyURI));
    }

private:
    void mirror()
    {
        // Rebuilt whole on each change, so iterators into sessions() do not survive one; the
        // session objects are shared, not copied.
        sessions_.clear();
        for (const auto& [id, session] : manager_.sessions())
            sessions_.emplace(id, session);
    }

    WebKitEngine& engine_;
    std::shared_ptr<WebSessionFactory> factory_;
    // Must stay declared after factory_, from which it is built: the constructor's parameter has
    // been moved from by then.
    WebSessionManager manager_;
    Sessions sessions_;
    sigc::signal<void()> changed_;
};

} // namespace

std::shared_ptr<WebSessionFactory> WebKitEngine::factory(const Stores& stores)
{
    // Empty roots are resolved before the lookup, so leaving a root empty and spelling out its
    // default path lead to the same factory. contentRules is not part of the key: it is read when
    // a factory is made, and a factory still held keeps the blocker it got then.
    StoresKey key { stores.dataRoot.empty() ? defaultDataRoot() : stores.dataRoot,
        stores.cacheRoot.empty() ? defaultCacheRoot() : stores.cacheRoot };
    // A new key gains an empty entry here, and an entry whose factory has gone fails to lock; both
    // are filled below.
    if (auto held = factories_[key].lock())
        return held;
    WebSessionFactory::SharedServices services;
    services.contentBlocker = std::make_shared<ContentBlocker>(
        stores.contentRules.empty() ? ContentBlocker::defaultStoreFolder() : stores.contentRules);
    auto made = std::make_shared<WebSessionFactory>(key.first, key.second, std::move(services));
    factories_[key] = made;
    return made;
}

std::unique_ptr<SessionSet> WebKitEngine::makeSessions(const Stores& stores)
{
    return std::make_unique<ManagedSessions>(*this, factory(stores));
}

std::shared_ptr<const void> WebKitEngine::holdStores(const Stores& stores)
{
    // The untyped pointer shares ownership of the factory: while it is held, makeSessions with the
    // same roots reuses that factory.
    return factory(stores);
}

std::shared_ptr<ContentRules> WebKitEngine::makeContentRules(const std::filesystem::path& folder)
{
    return std::make_shared<ContentBlocker>(folder);
}

MailBody* WebKitEngine::makeMailBody(std::shared_ptr<ContentRules> rules, platform::UriLauncher& launcher)
{
    // Rules come from this engine only: they are its content blockers.
    return Gtk::make_managed<MailBodyView>(
        std::static_pointer_cast<ContentBlocker>(std::move(rules)), launcher);
}

void WebKitEngine::watchUserInput(GtkWindow* window)
{
    // Once per window, however many sets of sessions ask.
    static const GQuark watched = g_quark_from_static_string("trellisbay-user-input-watched");
    if (g_object_get_qdata(G_OBJECT(window), watched))
        return;
    // The mark sits on the window itself, so it also holds across engines and goes when the window
    // does.
    g_object_set_qdata(G_OBJECT(window), watched, GINT_TO_POINTER(1));
    // The qualifier is needed: a plain watchUserInput would name this method, which would find the
    // mark just set and return without watching anything.
    web::watchUserInput(window);
}

} // namespace trellisbay::web
