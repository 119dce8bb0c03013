// GNotification as a freedesktop notification server sees it: a recording org.freedesktop.Notifications
// service of our own on the harness's session bus, in its own thread like a separate process, answers
// GIO's calls and plays the user's clicks back as ActionInvoked signals.
#include "platform/notification_center_gio.h"

#include <gio/gio.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/notification_server.h"
#include "support/test_env.h"

namespace trellisbay::platform {
namespace {

using trellisbay::testing::awaitServerAnswers;

// Installed by SetUpTestSuite and shared by the tests of GioNotificationCenterTest. The recorder
// also sees this id as the desktop-entry hint, which the body test compares.
constexpr const char* kAppId = "de.pellworth.trellisbay.NotificationTest";
// No desktop entry is ever written for this id, so an application can be registered under it and
// the centre must still report itself unavailable.
constexpr const char* kUninstalledAppId = "de.pellworth.trellisbay.NotInstalled";

// GDBus checks incoming calls against this description before onCall sees them, so the argument
// types here and the format strings in onCall have to change together. A method missing here is
// refused and never reaches the handler.
constexpr const char* kServerXml = R"(<node>
  <interface name='org.freedesktop.Notifications'>
    <method name='GetCapabilities'><arg type='as' direction='out'/></method>
    <method name='Notify'>
      <arg type='s' direction='in'/><arg type='u' direction='in'/><arg type='s' direction='in'/>
      <arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='as' direction='in'/>
      <arg type='a{sv}' direction='in'/><arg type='i' direction='in'/><arg type='u' direction='out'/>
    </method>
    <method name='CloseNotification'><arg type='u' direction='in'/></method>
    <method name='GetServerInformation'>
      <arg type='s' direction='out'/><arg type='s' direction='out'/><arg type='s' direction='out'/>
      <arg type='s' direction='out'/>
    </method>
    <signal name='NotificationClosed'><arg type='u'/><arg type='u'/></signal>
    <signal name='ActionInvoked'><arg type='u'/><arg type='s'/></signal>
  </interface>
</node>)";

// There is no GetCapabilities in this interface, so a recorder of the gtk flavour is not asked for
// capabilities and the value given to its constructor has no effect.
constexpr const char* kGtkServerXml = R"(<node>
  <interface name='org.gtk.Notifications'>
    <method name='AddNotification'>
      <arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='a{sv}' direction='in'/>
    </method>
    <method name='RemoveNotification'><arg type='s' direction='in'/><arg type='s' direction='in'/></method>
  </interface>
</node>)";

// One call as the recorder saw it, for either interface. Notify fills id, actions and
// desktopEntry; AddNotification fills key and defaultTarget; both fill summary and body. The
// fields of the other interface keep their defaults.
struct Notified {
    guint32 id = 0;
    std::string key; // org.gtk.Notifications: the application's own id
    // The reference belongs to the recorder's own list. Copies handed out by notified() share the
    // bare pointer, so they must not unref it and must not use it after the recorder is destroyed.
    GVariant* defaultTarget = nullptr; // org.gtk.Notifications
    std::string summary;
    std::string body;
    // A flat list as it comes over the bus, each action key followed by its label. A single
    // default action without a label is therefore two entries, "default" and "".
    std::vector<std::string> actions;
    std::string desktopEntry;
};

// Runs on two threads. The test's thread constructs it, polls the accessors and sends clicks,
// while run() serves the bus on a thread with its own GMainContext, where onCall appends to the
// lists under the mutex. The constructor returns once the name request has been settled, so a test
// can check owned() at once and then start sending. Destruction gives the name back, which lets
// the next recorder in the same process claim it.
class RecordingServer {
public:
    // With "plain" the server offers body and actions, "markup" adds body-markup to those, and
    // "fail" answers the capability query with a D-Bus error.
    enum class Capabilities { plain, markup, fail };
    // org.freedesktop.Notifications, or GNOME Shell's org.gtk.Notifications.
    enum class Flavour { freedesktop, gtk };

    explicit RecordingServer(Capabilities capabilities, Flavour flavour = Flavour::freedesktop)
        : capabilities_(capabilities)
        , flavour_(flavour)
        , name_(flavour == Flavour::gtk ? "org.gtk.Notifications" : "org.freedesktop.Notifications")
        , path_(flavour == Flavour::gtk ? "/org/gtk/Notifications" : "/org/freedesktop/Notifications")
    {
        // Started in the body and not in the initialiser list, because run() uses members declared
        // after thread_, such as the mutex and the flags, and these must exist first.
        thread_ = std::thread([this] { run(); });
        std::unique_lock lock(mutex_);
        // The wait also ends when the connection failed or the name was taken, since run() sets
        // started_ in those cases too. Only owned() tells the difference.
        changed_.wait(lock, [this] { return started_; });
    }

    ~RecordingServer()
    {
        g_main_loop_quit(loop_);
        // run() uses the loop, the context and the connection until it returns, so nothing may be
        // released before the join. The bus has also answered ReleaseName by then, so a recorder
        // created next can get the name.
        thread_.join();
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
        // Drops the references that onCall took with g_variant_lookup_value. No lock is needed, as
        // the serving thread has ended.
        for (auto& seen : notified_) {
            if (seen.defaultTarget)
                g_variant_unref(seen.defaultTarget);
        }
    }

    // Read without the mutex: the value is written before started_ is set under the mutex, and the
    // constructor waited for that.
    bool owned() const { return owned_; }

    // Returns a copy, so a caller can index it while the serving thread goes on appending. Two
    // calls may see different lengths; compare entries from one copy when they belong together.
    std::vector<Notified> notified() const
    {
        std::lock_guard lock(mutex_);
        return notified_;
    }
    std::vector<guint32> closed() const
    {
        std::lock_guard lock(mutex_);
        return closed_;
    }
    std::vector<std::string> removed() const
    {
        std::lock_guard lock(mutex_);
        return removed_;
    }
    int capabilityQueries() const
    {
        std::lock_guard lock(mutex_);
        return capabilityQueries_;
    }

    // What a server sends when the user clicks the notification.
    void click(guint32 id)
    {
        // A null destination makes the signal a broadcast, which reaches those who subscribed to
        // it. The action key "default" is the one that Notify carried in its actions.
        g_dbus_connection_emit_signal(connection_, nullptr, "/org/freedesktop/Notifications",
            "org.freedesktop.Notifications", "ActionInvoked", g_variant_new("(us)", id, "default"), nullptr);
        g_dbus_connection_emit_signal(connection_, nullptr, "/org/freedesktop/Notifications",
            "org.freedesktop.Notifications", "NotificationClosed", g_variant_new("(uu)", id, 2u), nullptr);
        // Emitting only queues the messages. The flush waits until both have been written out, in
        // the order in which they were emitted.
        g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
    }

    // What GNOME Shell does on a click: it activates the default action through the application's own
    // org.freedesktop.Application interface.
    void clickGtk(const std::string& applicationId, std::size_t index)
    {
        // Borrowed from the list, which keeps its own reference; the builder below takes another
        // one for the message. An index past the end throws from at().
        GVariant* target = nullptr;
        {
            std::lock_guard lock(mutex_);
            target = notified_.at(index).defaultTarget;
        }
        // GApplication exports its object at its id with dots turned into slashes, so
        // "de.pellworth.trellisbay.GnomeShellTest" is reached at
        // "/de/pellworth/trellisbay/GnomeShellTest".
        std::string path = "/" + applicationId;
        std::replace(path.begin(), path.end(), '.', '/');
        GVariantBuilder parameters;
        g_variant_builder_init(&parameters, G_VARIANT_TYPE("av"));
        g_variant_builder_add(&parameters, "v", target);
        // ActivateAction takes the action's parameter as an array of at most one variant, hence
        // the "av" around the target. The null after it stands for an empty a{sv} of platform
        // data. No callback is given, so a failed call shows only in the click that never arrives.
        g_dbus_connection_call(connection_, applicationId.c_str(), path.c_str(),
            "org.freedesktop.Application", "ActivateAction",
            g_variant_new("(sava{sv})", "notification-clicked", &parameters, nullptr), nullptr,
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr, nullptr);
    }

private:
    void run()
    {
        // Must come before the object is registered: GDBus delivers method calls in the context
        // that was the thread default at registration. Without this, onCall would run on the main
        // loop of the test and not on this thread.
        g_main_context_push_thread_default(context_);
        GError* error = nullptr;
        // A connection of its own, not the shared one that g_bus_get_sync would return, so the
        // recorder has its own unique name on the bus and its traffic passes through the daemon as
        // that of another process would.
        connection_ = g_dbus_connection_new_for_address_sync(g_getenv("DBUS_SESSION_BUS_ADDRESS"),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        g_clear_error(&error);
        GDBusNodeInfo* info
            = g_dbus_node_info_new_for_xml(flavour_ == Flavour::gtk ? kGtkServerXml : kServerXml, nullptr);
        static const GDBusInterfaceVTable vtable = { &RecordingServer::onCall, nullptr, nullptr, {} };
        guint registration = 0;
        if (connection_) {
            // The object is exported before the name is requested, so a client that finds the name
            // owned also finds something that answers.
            registration = g_dbus_connection_register_object(
                connection_, path_.c_str(), info->interfaces[0], &vtable, this, nullptr, nullptr);
            GVariant* reply = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus",
                "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                g_variant_new("(su)", name_.c_str(), 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
            guint32 answer = 0;
            if (reply) {
                g_variant_get(reply, "(u)", &answer);
                g_variant_unref(reply);
            }
            // The bus answers 1 when the caller has become the primary owner. If another
            // connection holds the name, the request is turned down without queueing and owned_
            // stays false, which the tests assert against first.
            owned_ = answer == 1;
        }
        {
            std::lock_guard lock(mutex_);
            started_ = true;
        }
        changed_.notify_all();
        if (connection_)
            g_main_loop_run(loop_);
        // Reached after the destructor has stopped the loop. ReleaseName is called synchronously
        // so that the name is free before this thread ends; the tests that create several
        // recorders in a row rely on it.
        if (connection_) {
            g_dbus_connection_unregister_object(connection_, registration);
            GVariant* reply = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus",
                "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
                g_variant_new("(s)", name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
            if (reply)
                g_variant_unref(reply);
            g_dbus_connection_close_sync(connection_, nullptr, nullptr);
            g_object_unref(connection_);
        }
        g_dbus_node_info_unref(info);
        g_main_context_pop_thread_default(context_);
    }

    static void onCall(GDBusConnection* connection, const gchar*, const gchar*, const gchar*,
        const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data)
    {
        auto* self = static_cast<RecordingServer*>(data);
        if (g_str_equal(method, "AddNotification")) {
            const gchar* key = nullptr;
            GVariant* notification = nullptr;
            // The leading application id is skipped. "&s" borrows from the message, so the key is
            // copied into a std::string, while "@a{sv}" hands over a new reference that is
            // released below.
            g_variant_get(parameters, "(&s&s@a{sv})", nullptr, &key, &notification);
            Notified seen;
            seen.key = key;
            const gchar* text = nullptr;
            if (g_variant_lookup(notification, "title", "&s", &text))
                seen.summary = text;
            if (g_variant_lookup(notification, "body", "&s", &text))
                seen.body = text;
            // Returns a new reference, or null when the notification carries no target. It is kept
            // past the unref of the dictionary and passes to the list with the push_back.
            seen.defaultTarget = g_variant_lookup_value(notification, "default-action-target", nullptr);
            g_variant_unref(notification);
            {
                std::lock_guard lock(self->mutex_);
                self->notified_.push_back(seen);
            }
            g_dbus_method_invocation_return_value(invocation, nullptr);
        } else if (g_str_equal(method, "RemoveNotification")) {
            const gchar* key = nullptr;
            g_variant_get(parameters, "(&s&s)", nullptr, &key);
            {
                std::lock_guard lock(self->mutex_);
                self->removed_.push_back(key);
            }
            g_dbus_method_invocation_return_value(invocation, nullptr);
        } else if (g_str_equal(method, "GetCapabilities")) {
            {
                // Counted before the mode is looked at, so a query that gets an error for an
                // answer counts as well.
                std::lock_guard lock(self->mutex_);
                ++self->capabilityQueries_;
            }
            GVariantBuilder capabilities;
            g_variant_builder_init(&capabilities, G_VARIANT_TYPE("as"));
            g_variant_builder_add(&capabilities, "s", "body");
            g_variant_builder_add(&capabilities, "s", "actions");
            if (self->capabilities_ == Capabilities::fail) {
                g_dbus_method_invocation_return_dbus_error(
                    invocation, "org.freedesktop.DBus.Error.Failed", "not now");
                return;
            }
            if (self->capabilities_ == Capabilities::markup)
                g_variant_builder_add(&capabilities, "s", "body-markup");
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &capabilities));
        } else if (g_str_equal(method, "Notify")) {
            const gchar *summary = nullptr, *body = nullptr;
            GVariantIter* actions = nullptr;
            GVariant* hints = nullptr;
            // Application name, replaced id, icon and timeout are skipped. As the replaced id is
            // ignored, each Notify adds a new entry, even one that meant to update an earlier
            // notification.
            g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", nullptr, nullptr, nullptr, &summary, &body,
                &actions, &hints, nullptr);
            Notified seen;
            seen.summary = summary;
            seen.body = body;
            const gchar* action = nullptr;
            while (g_variant_iter_next(actions, "&s", &action))
                seen.actions.push_back(action);
            g_variant_iter_free(actions);
            const gchar* entry = nullptr;
            if (g_variant_lookup(hints, "desktop-entry", "&s", &entry))
                seen.desktopEntry = entry;
            g_variant_unref(hints);
            {
                std::lock_guard lock(self->mutex_);
                // Incremented before use, so the first notification gets 1 and 0 is never handed
                // out. The entry is visible to the test from here on, before the reply with the id
                // has been sent.
                seen.id = ++self->lastId_;
                self->notified_.push_back(seen);
            }
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", seen.id));
        } else if (g_str_equal(method, "CloseNotification")) {
            guint32 id = 0;
            g_variant_get(parameters, "(u)", &id);
            {
                std::lock_guard lock(self->mutex_);
                self->closed_.push_back(id);
            }
            g_dbus_method_invocation_return_value(invocation, nullptr);
            // A real server announces the closing too, so the client hears of it by signal as well
            // as by the reply.
            g_dbus_connection_emit_signal(connection, nullptr, "/org/freedesktop/Notifications",
                "org.freedesktop.Notifications", "NotificationClosed", g_variant_new("(uu)", id, 3u),
                nullptr);
        } else {
            // GetServerInformation is the one method left, because GDBus has already refused
            // whatever the XML does not describe.
            g_dbus_method_invocation_return_value(
                invocation, g_variant_new("(ssss)", "recorder", "trellisbay", "1", "1.2"));
        }
    }

    const Capabilities capabilities_;
    const Flavour flavour_;
    const std::string name_;
    const std::string path_;
    // Declared before loop_, whose initialiser uses it; members are initialised in order of
    // declaration.
    GMainContext* context_ = g_main_context_new();
    GMainLoop* loop_ = g_main_loop_new(context_, FALSE);
    // Set by run() before started_ and left unchanged until the loop ends, which is why click()
    // and clickGtk() use it without the mutex. It stays null if connecting failed.
    GDBusConnection* connection_ = nullptr;
    std::thread thread_;
    // Guards started_, lastId_, the query count and the three lists. Replies are sent outside the
    // lock, so a slow bus does not hold up a test that is polling.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool started_ = false;
    bool owned_ = false;
    guint32 lastId_ = 0;
    int capabilityQueries_ = 0;
    std::vector<Notified> notified_;
    std::vector<guint32> closed_;
    std::vector<std::string> removed_;
};

// Runs the main loop until `done` holds or five seconds have passed.
bool spinUntil(const std::function<bool()>& done)
{
    const gint64 deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
    while (!done() && g_get_monotonic_time() < deadline) {
        // Does not block, because the conditions often depend on the recorder's thread, and a
        // change there does not wake this context. When nothing is pending it sleeps a millisecond
        // and asks again.
        if (!g_main_context_iteration(nullptr, FALSE))
            g_usleep(1000);
    }
    // Asked once more, so a condition that came true in the last turn before the deadline still
    // counts.
    return done();
}

void installDesktopEntry(const char* id)
{
    const auto folder = std::filesystem::path(g_get_user_data_dir()) / "applications";
    std::filesystem::create_directories(folder);
    testing::writeFile(folder / (std::string(id) + ".desktop"),
        "[Desktop Entry]\nType=Application\nName=Notification test\nExec=true\n");
}

GApplication* makeApplication(const char* id, int* activations)
{
    // Non-unique, so a second application with the same id can live in this process beside the
    // suite's own, as the first test needs. The caller owns the returned reference.
    GApplication* application = g_application_new(id, G_APPLICATION_NON_UNIQUE);
    // The counter is passed by address and must outlive the application. The unary plus turns the
    // lambda into a plain function pointer, which G_CALLBACK can cast.
    g_signal_connect(application, "activate",
        G_CALLBACK(+[](GApplication*, gpointer data) { ++*static_cast<int*>(data); }), activations);
    return application;
}

bool registerApplication(GApplication* application)
{
    GError* error = nullptr;
    const bool ok = g_application_register(application, nullptr, &error);
    EXPECT_TRUE(ok) << (error ? error->message : "");
    g_clear_error(&error);
    return ok;
}

class GioNotificationCenterTest : public ::testing::Test {
protected:
    // One application for the whole run, as in the product: GLib 2.74's freedesktop backend must not
    // outlive its application while the main loop still runs (it loops forever when the server then
    // leaves with notifications still tracked).
    static void SetUpTestSuite()
    {
        if (!testing::underPeerHarness())
            return;
        installDesktopEntry(kAppId);
        application_ = makeApplication(kAppId, &activations_);
        registerApplication(application_);
    }

    static void TearDownTestSuite()
    {
        if (application_)
            g_object_unref(application_);
        application_ = nullptr;
    }

    void SetUp() override
    {
        TRELLISBAY_REQUIRE_PEER("TRELLISBAY_PEER_HARNESS");
        // The counter is static because the application that increments it lasts for the whole
        // suite, so a count from an earlier test has to be cleared.
        activations_ = 0;
    }

    void TearDown() override
    {
        // Leaves nothing tracked for the next test.
        if (center_) {
            // A recorder on the test's stack has been destroyed by now, so these withdrawals do
            // not show in its lists. Ids that the test itself withdrew are simply withdrawn again.
            for (const auto& id : added_)
                center_->withdraw(id);
        }
        center_.reset();
    }

    void add(const NotificationCenter::Notification& notification)
    {
        // Noted before sending, so TearDown withdraws it even if the test stops at a failed
        // assertion right afterwards.
        added_.push_back(notification.id);
        center().add(notification);
    }

    // Created on first use, so a test can set up its server beforehand, and can reset center_ to
    // get a new centre that knows nothing of earlier answers.
    GioNotificationCenter& center()
    {
        if (!center_) {
            center_ = std::make_unique<GioNotificationCenter>(application_);
            center_->setClickHandler(
                [this](const NotificationCenter::Target& target) { clicks_.push_back(target); });
        }
        return *center_;
    }

    NotificationCenter::Authorization queryAuthorization()
    {
        std::optional<NotificationCenter::Authorization> answer;
        center().queryAuthorization([&](NotificationCenter::Authorization value) { answer = value; });
        EXPECT_TRUE(spinUntil([&] { return answer.has_value(); }));
        // After a timeout the fallback is "denied", a value no test of this fixture expects, so a
        // missing answer cannot pass for a real one.
        return answer.value_or(NotificationCenter::Authorization::denied);
    }

    static NotificationCenter::Notification message(std::string id, std::optional<std::string> page)
    {
        return { std::move(id), "Ann", "Chat · Work", "Lunch?",
            { "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9", page } };
    }

    static inline GApplication* application_ = nullptr;
    static inline int activations_ = 0;
    std::unique_ptr<GioNotificationCenter> center_;
    std::vector<NotificationCenter::Target> clicks_;
    std::vector<std::string> added_;
};

// Proving that nothing was sent cannot rest on waiting. The test sends a marker last and relies on
// the bus keeping the order of one connection: if the marker is the first and only entry, the
// earlier calls sent nothing.
TEST_F(GioNotificationCenterTest, InertUntilRegisteredAndInstalled)
{
    RecordingServer server(RecordingServer::Capabilities::plain);
    ASSERT_TRUE(server.owned());
    int activations = 0;
    {
        // Not registered on the bus.
        GApplication* unregistered = makeApplication(kAppId, &activations);
        GioNotificationCenter center(unregistered);
        EXPECT_FALSE(center.isAvailable());
        EXPECT_EQ(center.backend(), std::nullopt);
        std::optional<NotificationCenter::Authorization> answer;
        center.queryAuthorization([&](NotificationCenter::Authorization value) { answer = value; });
        // Checked without turning the main loop: a centre that is unavailable has to answer inside
        // the call itself.
        EXPECT_EQ(answer, NotificationCenter::Authorization::notDetermined);
        center.add(message("unregistered", std::nullopt));
        g_object_unref(unregistered);
    }
    {
        // Registered, but no desktop entry of that id is installed.
        GApplication* bare = makeApplication(kUninstalledAppId, &activations);
        ASSERT_TRUE(registerApplication(bare));
        GioNotificationCenter center(bare);
        EXPECT_FALSE(center.isAvailable());
        center.add(message("bare", std::nullopt));
        g_object_unref(bare);
    }
    EXPECT_TRUE(center().isAvailable());
    // A notification of the installed application goes out on the same session bus connection after
    // anything the others might have sent: once it has arrived, nothing else came before it.
    auto marker = message("marker", std::nullopt);
    marker.title = "marker";
    center().add(marker);
    ASSERT_TRUE(spinUntil([&] { return !server.notified().empty(); }));
    ASSERT_EQ(server.notified().size(), 1u);
    EXPECT_EQ(server.notified()[0].summary, "marker");
    // The query above must have been answered without asking the server, and sending the marker
    // must not ask either.
    EXPECT_EQ(server.capabilityQueries(), 0);
}

TEST_F(GioNotificationCenterTest, AuthorizedOnlyWhileAServerAnswers)
{
    ASSERT_EQ(center().backend(), GioNotificationCenter::Backend::freedesktop);
    {
        RecordingServer server(RecordingServer::Capabilities::plain);
        ASSERT_TRUE(server.owned());
        EXPECT_EQ(queryAuthorization(), NotificationCenter::Authorization::authorized);
    }
    // A server that does not answer leaves the question open: unknown, not "authorised".
    RecordingServer server(RecordingServer::Capabilities::fail);
    ASSERT_TRUE(server.owned());
    // The same centre was told "authorized" a moment ago, so this also shows that the earlier
    // answer is not reused once the server fails.
    EXPECT_EQ(queryAuthorization(), NotificationCenter::Authorization::notDetermined);
}

TEST_F(GioNotificationCenterTest, BodyIsEscapedExactlyWhenTheServerReadsMarkup)
{
    struct Case {
        bool serverMarkup;
        bool asked;
        const char* body;
    };
    const Case cases[] = {
        { true, true, "Service &amp; Co · Realm\nAnn: &lt;b&gt;hello&lt;/b&gt; &amp; bye" },
        { false, true, "Service & Co · Realm\nAnn: <b>hello</b> & bye" },
        // Capabilities unknown: escaped, to be safe.
        { false, false, "Service &amp; Co · Realm\nAnn: &lt;b&gt;hello&lt;/b&gt; &amp; bye" },
    };
    // Cases one and three expect the same text for different reasons: in the first the server
    // offers markup, in the third it was never asked. Subtitle and body are joined by a line
    // break, and "&" in either becomes "&amp;" when escaped.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // What the previous centre learned about capabilities must go with it. Otherwise the third
        // case would inherit "plain" from the second and send its body unescaped.
        center_.reset();
        RecordingServer server(
            c.serverMarkup ? RecordingServer::Capabilities::markup : RecordingServer::Capabilities::plain);
        ASSERT_TRUE(server.owned());
        if (c.asked) {
            ASSERT_EQ(queryAuthorization(), NotificationCenter::Authorization::authorized);
        }
        add({ "markup", "<i>Title</i> & more", "Service & Co · Realm", "Ann: <b>hello</b> & bye",
            { "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9", std::nullopt } });
        ASSERT_TRUE(spinUntil([&] { return server.notified().size() == 1; }));
        const auto seen = server.notified()[0];
        EXPECT_EQ(seen.summary, "<i>Title</i> & more"); // the summary is plain text for every server
        EXPECT_EQ(seen.body, c.body);
        EXPECT_EQ(seen.desktopEntry, kAppId);
        EXPECT_EQ(seen.actions, (std::vector<std::string> { "default", "" }));
    }
}

// The text has no character that escaping would change, so the comparison is about the subtitle
// alone: an empty one must not leave a line break in front of the body.
TEST_F(GioNotificationCenterTest, WithoutSubtitleTheBodyStandsAlone)
{
    RecordingServer server(RecordingServer::Capabilities::markup);
    ASSERT_TRUE(server.owned());
    queryAuthorization();
    add({ "test", "Trellisbay", "", "Notifications work.", { "", std::nullopt } });
    ASSERT_TRUE(spinUntil([&] { return server.notified().size() == 1; }));
    EXPECT_EQ(server.notified()[0].body, "Notifications work.");
}

TEST_F(GioNotificationCenterTest, WithdrawClosesTheDeliveredNotification)
{
    RecordingServer server(RecordingServer::Capabilities::plain);
    ASSERT_TRUE(server.owned());
    queryAuthorization();
    add(message("first", std::nullopt));
    add(message("second", std::nullopt));
    ASSERT_TRUE(spinUntil([&] { return server.notified().size() == 2; }));
    // The recorder lists a notification before its reply with the id goes out, so two entries do
    // not yet mean the sender knows both ids. Withdrawing needs them.
    awaitServerAnswers();
    center().withdraw("second");
    center().withdraw("never-sent");
    center().withdraw("first");
    ASSERT_TRUE(spinUntil([&] { return server.closed().size() == 2; }));
    const auto notified = server.notified();
    // Withdrawn in the reverse order to tell the ids apart: sent as 1 and 2, they must be closed
    // as 2 and 1. A close sent for the unknown id would upset this list.
    EXPECT_EQ(server.closed(), (std::vector<guint32> { notified[1].id, notified[0].id }));
}

TEST_F(GioNotificationCenterTest, AClickHandsBackTheTarget)
{
    RecordingServer server(RecordingServer::Capabilities::plain);
    ASSERT_TRUE(server.owned());
    queryAuthorization();
    add(message("with-page", std::string("page-7")));
    add(message("without-page", std::nullopt));
    ASSERT_TRUE(spinUntil([&] { return server.notified().size() == 2; }));
    awaitServerAnswers();

    server.click(server.notified()[0].id);
    // Waits for the first click before sending the second, so that the positions in clicks_ are
    // certain.
    ASSERT_TRUE(spinUntil([&] { return clicks_.size() == 1; }));
    server.click(server.notified()[1].id);
    ASSERT_TRUE(spinUntil([&] { return clicks_.size() == 2; }));
    EXPECT_EQ(clicks_[0], (NotificationCenter::Target { "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9", "page-7" }));
    EXPECT_EQ(
        clicks_[1], (NotificationCenter::Target { "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9", std::nullopt }));
    // The click went to our action alone: bringing the window up is the receiver's decision.
    EXPECT_EQ(activations_, 0);
    center().activateApplication();
    EXPECT_EQ(activations_, 1);
}

TEST_F(GioNotificationCenterTest, TheActionGoesWithTheCentre)
{
    // Called only to create the centre, which adds its action to the application.
    center();
    EXPECT_TRUE(g_action_group_has_action(G_ACTION_GROUP(application_), GioNotificationCenter::actionName));
    center_.reset();
    EXPECT_FALSE(g_action_group_has_action(G_ACTION_GROUP(application_), GioNotificationCenter::actionName));

    // A centre that outlives its application does nothing.
    int activations = 0;
    GApplication* shortLived = makeApplication(kUninstalledAppId, &activations);
    GioNotificationCenter orphan(shortLived);
    // Drops the test's only reference while the centre is still alive. The calls below must cope
    // with that and must not activate anything.
    g_object_unref(shortLived);
    EXPECT_FALSE(orphan.isAvailable());
    orphan.add(message("orphan", std::nullopt));
    orphan.withdraw("orphan");
    orphan.activateApplication();
    EXPECT_EQ(activations, 0);
}

// ---- GNOME Shell: org.gtk.Notifications ------------------------------------------------------------
// GLib picks its backend once per process, so these run in a child process of their own in which our
// recorder owns org.gtk.Notifications before the first notification is sent.

constexpr const char* kGtkChildVariable = "TRELLISBAY_TEST_GTK_NOTIFICATIONS_CHILD";
constexpr const char* kGtkAppId = "de.pellworth.trellisbay.GnomeShellTest";
// Follows from kGtkAppId by lowering the case and turning dots into dashes; change the two
// together, or the settings test writes to a policy that nobody reads.
constexpr const char* kGtkAppPolicyPath
    = "/org/gnome/desktop/notifications/application/de-pellworth-trellisbay-gnomeshelltest/";

// Server and application are static because the backend choice holds for the whole process, while
// each test gets its own centre. The recorder's lists therefore keep growing from test to test.
class GnomeShellTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!g_getenv(kGtkChildVariable))
            return;
        // Has to own the name before the first notification is sent, so it comes before the
        // application and the centre.
        server_ = new RecordingServer(RecordingServer::Capabilities::plain, RecordingServer::Flavour::gtk);
        installDesktopEntry(kGtkAppId);
        // Unique, as the product is: GNOME Shell reaches the application under its id.
        application_ = g_application_new(kGtkAppId, G_APPLICATION_DEFAULT_FLAGS);
        // GApplication warns about an activation that nobody handles, so an empty handler is
        // enough here.
        g_signal_connect(application_, "activate", G_CALLBACK(+[](GApplication*, gpointer) {}), nullptr);
        registerApplication(application_);
    }

    static void TearDownTestSuite()
    {
        if (application_)
            g_object_unref(application_);
        delete server_;
        application_ = nullptr;
        server_ = nullptr;
    }

    void SetUp() override
    {
        if (!g_getenv(kGtkChildVariable))
            GTEST_SKIP() << "runs in the child process that GnomeShellProcess starts";
        ASSERT_TRUE(server_->owned());
        center_ = std::make_unique<GioNotificationCenter>(application_);
        center_->setClickHandler(
            [this](const NotificationCenter::Target& target) { clicks_.push_back(target); });
    }

    NotificationCenter::Authorization queryAuthorization()
    {
        std::optional<NotificationCenter::Authorization> answer;
        center_->queryAuthorization([&](NotificationCenter::Authorization value) { answer = value; });
        EXPECT_TRUE(spinUntil([&] { return answer.has_value(); }));
        // The fallback differs from the one in the other fixture because "denied" is an expected
        // answer here; "notDetermined" is not.
        return answer.value_or(NotificationCenter::Authorization::notDetermined);
    }

    static inline RecordingServer* server_ = nullptr;
    static inline GApplication* application_ = nullptr;
    std::unique_ptr<GioNotificationCenter> center_;
    std::vector<NotificationCenter::Target> clicks_;
};

TEST_F(GnomeShellTest, PlainBodyClickAndWithdraw)
{
    ASSERT_EQ(center_->backend(), GioNotificationCenter::Backend::gtk);
    ASSERT_EQ(queryAuthorization(), NotificationCenter::Authorization::authorized);
    // GNOME Shell shows the body as plain text: escaping it would show the entities.
    center_->add({ "gtk-1", "Ann", "Chat · Work", "Ann: <b>hello</b> & bye",
        { "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9", "page-9" } });
    // Counts and indices from zero hold because the other test of this fixture sends no
    // notification to the shared recorder.
    ASSERT_TRUE(spinUntil([&] { return server_->notified().size() == 1; }));
    const auto seen = server_->notified()[0];
    EXPECT_EQ(seen.key, "gtk-1");
    EXPECT_EQ(seen.summary, "Ann");
    EXPECT_EQ(seen.body, "Chat · Work\nAnn: <b>hello</b> & bye");

    server_->clickGtk(kGtkAppId, 0);
    ASSERT_TRUE(spinUntil([&] { return clicks_.size() == 1; }));
    EXPECT_EQ(clicks_[0], (NotificationCenter::Target { "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9", "page-9" }));

    center_->withdraw("gtk-1");
    ASSERT_TRUE(spinUntil([&] { return server_->removed().size() == 1; }));
    EXPECT_EQ(server_->removed()[0], "gtk-1");

    // The target holds "page" only when there is a page notification id.
    center_->add({ "gtk-2", "Ann", "", "Hi", { "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9", std::nullopt } });
    ASSERT_TRUE(spinUntil([&] { return server_->notified().size() == 2; }));
    // Borrowed from the recorder, like seen.defaultTarget, and so not released here. Only the
    // printed strings belong to the test.
    GVariant* target = server_->notified()[1].defaultTarget;
    ASSERT_NE(target, nullptr);
    gchar* printed = g_variant_print(target, FALSE);
    EXPECT_STREQ(printed, "{'service': '0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9'}");
    g_free(printed);
    gchar* withPage = g_variant_print(seen.defaultTarget, FALSE);
    EXPECT_STREQ(withPage, "{'service': '0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9', 'page': 'page-9'}");
    g_free(withPage);
    center_->withdraw("gtk-2");
}

TEST_F(GnomeShellTest, TurnedOffInGnomeSettingsIsDenied)
{
    GSettings* policy
        = g_settings_new_with_path("org.gnome.desktop.notifications.application", kGtkAppPolicyPath);
    g_settings_set_boolean(policy, "enable", FALSE);
    // An EXPECT, not an ASSERT, so that a wrong answer still reaches the line that turns
    // notifications on again.
    EXPECT_EQ(queryAuthorization(), NotificationCenter::Authorization::denied);
    g_settings_set_boolean(policy, "enable", TRUE);
    EXPECT_EQ(queryAuthorization(), NotificationCenter::Authorization::authorized);
    g_object_unref(policy);
}

TEST(GnomeShellProcess, PassesInAProcessOfItsOwn)
{
    TRELLISBAY_REQUIRE_PEER("TRELLISBAY_PEER_HARNESS");
    // Keeps a process that already carries the variable from starting further children.
    if (g_getenv(kGtkChildVariable))
        GTEST_SKIP() << "already the child";
    gchar* self = g_file_read_link("/proc/self/exe", nullptr);
    ASSERT_NE(self, nullptr);
    gchar* argv[] = { self, const_cast<gchar*>("--gtest_filter=GnomeShellTest.*"), nullptr };
    // g_environ_setenv takes over the list it is given and returns the one to use. Only the child
    // sees the variable; this process's own environment stays as it was, so its GnomeShellTest
    // cases go on being skipped.
    gchar** envp = g_environ_setenv(g_get_environ(), kGtkChildVariable, "1", TRUE);
    gchar* output = nullptr;
    gint status = 0;
    GError* error = nullptr;
    // Blocks until the child has ended and collects its standard output, which the checks below
    // print when they fail.
    const bool ran = g_spawn_sync(
        nullptr, argv, envp, G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr, &output, nullptr, &status, &error);
    EXPECT_TRUE(ran) << (error ? error->message : "");
    g_clear_error(&error);
    const std::string log = output ? output : "";
    EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << log;
    // The exit status alone is not enough, since a run in which all tests were skipped also
    // succeeds. The number has to follow when a test is added to GnomeShellTest or removed.
    EXPECT_NE(log.find("[  PASSED  ] 2 tests"), std::string::npos) << log;
    g_free(output);
    g_strfreev(envp);
    g_free(self);
}

} // namespace
} // namespace trellisbay::platform
