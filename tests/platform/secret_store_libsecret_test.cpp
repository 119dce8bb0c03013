// The libsecret store against a real gnome-keyring: the harness's own, and private ones for the cases
// that need a missing or locked Secret Service.
#include "platform/secret_store_libsecret.h"

#include <fcntl.h>
#include <libsecret/secret.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_env.h"

// POSIX leaves this declaration to the program; environmentWith copies the entries from it.
extern char** environ;

namespace trellisbay::platform {
namespace {

using namespace std::chrono_literals;
using trellisbay::testing::readFile;
using trellisbay::testing::ScratchDir;
using trellisbay::testing::writeFile;

// Marks a process started by runOnPrivateBus. Its value is the private session's folder, which
// ServiceRestart uses; the fixture below only asks whether it is set.
constexpr const char* childVariable = "TRELLISBAY_TEST_SECRET_CHILD";

// A view, not a copy: the text must outlive the span. A temporary string passed in lasts until the
// end of the full call expression, which is enough for the writes here.
std::span<const std::uint8_t> bytesOf(const std::string& text)
{
    return { reinterpret_cast<const std::uint8_t*>(text.data()), text.size() };
}

// Built from the whole range, so embedded NULs survive for the comparison.
std::string textOf(const SecretBytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// A service name no other test run uses, so that runs never see each other's items.
std::string uniqueService()
{
    gchar* id = g_uuid_string_random();
    std::string service = std::string("de.pellworth.trellisbay.test.") + id;
    g_free(id);
    return service;
}

// ---- Looking at the keyring without the store under test ------------------------------------------

const SecretSchema* schemaNamed(const char* name)
{
    // Map nodes do not move when others are added, so both the returned pointer and the name
    // pointer into the key stay valid for the life of the process. try_emplace zeroes a new
    // schema, and the first attribute left without a name ends its attribute list.
    static std::map<std::string, SecretSchema> schemas;
    auto [it, added] = schemas.try_emplace(name);
    if (added) {
        it->second.name = it->first.c_str();
        it->second.flags = SECRET_SCHEMA_NONE;
        it->second.attributes[0] = { "service", SECRET_SCHEMA_ATTRIBUTE_STRING };
        it->second.attributes[1] = { "account", SECRET_SCHEMA_ATTRIBUTE_STRING };
    }
    return &it->second;
}

// The table has no free functions and borrows its strings, so the query must outlive it. The
// caller releases the table with g_hash_table_unref.
GHashTable* attributesOf(const SecretQuery& query)
{
    GHashTable* table = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(table, const_cast<char*>("service"), const_cast<char*>(query.service.c_str()));
    g_hash_table_insert(table, const_cast<char*>("account"), const_cast<char*>(query.account.c_str()));
    return table;
}

struct SeenItem {
    std::string label;
    bool locked = false;
};

// The items of our schema for the query in the default collection, as libsecret reports them.
std::vector<SeenItem> itemsInDefaultCollection(const SecretQuery& query)
{
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (!service) {
        ADD_FAILURE() << "no Secret Service: " << error->message;
        g_error_free(error);
        return {};
    }
    // A missing default alias gives null without setting an error, which is why the message below
    // checks error first.
    SecretCollection* collection = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    g_object_unref(service);
    if (!collection) {
        ADD_FAILURE() << "no default collection: " << (error ? error->message : "none set");
        g_clear_error(&error);
        return {};
    }
    GHashTable* attributes = attributesOf(query);
    // SECRET_SEARCH_ALL returns every match; without it a search stops at one and a duplicate
    // would go unnoticed. The unlock flag is left out, so locked items are reported as they are
    // and no prompt is raised.
    GList* found = secret_collection_search_sync(collection, schemaNamed(SecretStoreLibsecret::schemaName),
        attributes, SECRET_SEARCH_ALL, nullptr, &error);
    g_hash_table_unref(attributes);
    g_object_unref(collection);
    if (error) {
        ADD_FAILURE() << "search failed: " << error->message;
        g_error_free(error);
        return {};
    }
    std::vector<SeenItem> items;
    for (GList* node = found; node; node = node->next) {
        // The label is a newly allocated string, copied into the result and then freed.
        gchar* label = secret_item_get_label(SECRET_ITEM(node->data));
        items.push_back({ label ? label : "", bool(secret_item_get_locked(SECRET_ITEM(node->data))) });
        g_free(label);
    }
    // Frees the list cells and drops the reference held on each item.
    g_list_free_full(found, g_object_unref);
    return items;
}

// ---- The harness's keyring ----------------------------------------------------------------------

class SecretStoreLibsecretTest : public ::testing::Test {
protected:
    void SetUp() override { TRELLISBAY_REQUIRE_PEER("TRELLISBAY_TEST_SECRET_SERVICE"); }

    // Clears away what a test left, also when an assertion ended it early. The results are ignored
    // because some items were removed by the test itself or never written.
    void TearDown() override
    {
        for (const auto& query : used_)
            store_.remove(query);
    }

    // Notes the query for TearDown before the test can write anything under it. It returns a copy,
    // so a later call that makes used_ reallocate does not disturb queries handed out earlier.
    SecretQuery query(std::string account)
    {
        used_.push_back({ service_, std::move(account) });
        return used_.back();
    }

    SecretStoreLibsecret store_;
    // GoogleTest builds a new fixture object for each test, so each test gets its own service
    // name.
    std::string service_ = uniqueService();
    std::vector<SecretQuery> used_;
};

TEST_F(SecretStoreLibsecretTest, AddsWithLabelThenUpdatesDataAndKeepsLabel)
{
    auto item = query("one");
    ASSERT_EQ(store_.write(item, bytesOf("first"), "Trellisbay mail").status, SecretStatus::ok);

    auto seen = itemsInDefaultCollection(item);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].label, "Trellisbay mail");

    // The same service and account with a different label: the data must change while the label
    // from the first write stays.
    auto second = store_.write(item, bytesOf("second"), "Some other label");
    ASSERT_EQ(second.status, SecretStatus::ok) << second.error;

    seen = itemsInDefaultCollection(item);
    ASSERT_EQ(seen.size(), 1u) << "an update must not add a second item";
    EXPECT_EQ(seen[0].label, "Trellisbay mail");

    auto read = store_.read(item);
    ASSERT_EQ(read.status, SecretStatus::ok) << read.error;
    EXPECT_EQ(textOf(read.data), "second");
}

TEST_F(SecretStoreLibsecretTest, DataRoundTripsByteExact)
{
    // The formula yields 7, 158, 53 and so on, and the two assignments after the loop put a NUL at
    // each end. Code that treated the data as a C string would see it as empty, and code that
    // trimmed it would lose the last byte.
    std::string record(48, '\0');
    for (std::size_t i = 0; i < record.size(); ++i)
        record[i] = static_cast<char>((i * 151 + 7) % 256); // NULs, 0x80-0xFF, not UTF-8
    record[0] = '\0';
    record[47] = '\0';

    struct Case {
        const char* name;
        std::string data;
    };
    const Case cases[] = {
        { "binary record", record },
        { "empty", "" },
        { "UTF-8 text", "Pässwörd ✓" },
        { "large", std::string(64 * 1024, '\xA5') },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case name doubles as the account, so the cases write separate items and cannot read
        // each other's data.
        auto item = query(c.name);
        auto written = store_.write(item, bytesOf(c.data), "Trellisbay app lock");
        ASSERT_EQ(written.status, SecretStatus::ok) << written.error;
        auto read = store_.read(item);
        ASSERT_EQ(read.status, SecretStatus::ok) << read.error;
        EXPECT_EQ(textOf(read.data), c.data);
    }
}

TEST_F(SecretStoreLibsecretTest, RemovedOrNeverWrittenItemsAreNotFound)
{
    // Covers both ways an item can be absent: nothing was written yet, and it was written and then
    // removed. The second removal must say notFound again, not ok.
    auto item = query("gone");
    EXPECT_EQ(store_.read(item).status, SecretStatus::notFound);
    EXPECT_EQ(store_.remove(item).status, SecretStatus::notFound);

    ASSERT_EQ(store_.write(item, bytesOf("x"), "Trellisbay mail").status, SecretStatus::ok);
    EXPECT_EQ(store_.remove(item).status, SecretStatus::ok);
    EXPECT_EQ(store_.read(item).status, SecretStatus::notFound);
    EXPECT_TRUE(itemsInDefaultCollection(item).empty());
    EXPECT_EQ(store_.remove(item).status, SecretStatus::notFound);
}

TEST_F(SecretStoreLibsecretTest, AccountAndServiceMatchExactly)
{
    // The two accounts differ only in letter case, so a store that folded case would find the
    // upper item when asked for the lower one.
    auto upper = query("AB12CD34-0000-4000-8000-00000000000A");
    auto lower = query("ab12cd34-0000-4000-8000-00000000000a");
    ASSERT_EQ(store_.write(upper, bytesOf("upper"), "Trellisbay mail").status, SecretStatus::ok);
    EXPECT_EQ(store_.read(lower).status, SecretStatus::notFound);
    EXPECT_EQ(store_.read({ service_ + ".other", upper.account }).status, SecretStatus::notFound);
    EXPECT_EQ(textOf(store_.read(upper).data), "upper");
}

TEST_F(SecretStoreLibsecretTest, ItemsOfAnotherSchemaAreNotOurs)
{
    // Another program's item with the same attributes but its own schema name.
    auto item = query("foreign");
    // One table serves the store, lookup and clear calls, so it is released only at the end of the
    // test.
    GHashTable* attributes = attributesOf(item);
    GError* error = nullptr;
    // A length of -1 makes libsecret measure the text up to its NUL.
    SecretValue* value = secret_value_new("theirs", -1, "text/plain");
    ASSERT_TRUE(secret_service_store_sync(nullptr, schemaNamed("org.example.Other"), attributes,
        SECRET_COLLECTION_DEFAULT, "foreign", value, nullptr, &error))
        << error->message;
    secret_value_unref(value);

    // The foreign item matches on service and account, so only the schema name keeps it apart. The
    // read must miss it, the write must add an item of our own, and the removal must take only
    // that one.
    EXPECT_EQ(store_.read(item).status, SecretStatus::notFound);
    ASSERT_EQ(store_.write(item, bytesOf("ours"), "Trellisbay mail").status, SecretStatus::ok);
    EXPECT_EQ(textOf(store_.read(item).data), "ours");
    EXPECT_EQ(store_.remove(item).status, SecretStatus::ok);

    SecretValue* left
        = secret_service_lookup_sync(nullptr, schemaNamed("org.example.Other"), attributes, nullptr, &error);
    ASSERT_NE(left, nullptr) << "the other program's item must be left alone";
    EXPECT_STREQ(secret_value_get_text(left), "theirs");
    secret_value_unref(left);
    // TearDown cannot do this, because the store's remove does not reach items of another schema.
    secret_service_clear_sync(nullptr, schemaNamed("org.example.Other"), attributes, nullptr, nullptr);
    g_hash_table_unref(attributes);
}

TEST_F(SecretStoreLibsecretTest, RefusesUnusableNames)
{
    struct Case {
        const char* name;
        SecretQuery query;
    };
    // The explicit length of 3 keeps the NUL and the "b"; without it the string would end at "a"
    // and be a valid name. The byte 0xC3 opens a two-byte UTF-8 sequence whose second byte is
    // absent.
    const Case cases[] = {
        { "empty service", { "", "account" } },
        { "empty account", { service_, "" } },
        { "NUL in account", { service_, std::string("a\0b", 3) } },
        { "service not UTF-8", { "de.pellworth.\xC3", "account" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = store_.read(c.query);
        EXPECT_EQ(read.status, SecretStatus::invalid);
        EXPECT_FALSE(read.error.empty());
        EXPECT_EQ(store_.write(c.query, bytesOf("x"), "Trellisbay mail").status, SecretStatus::invalid);
        EXPECT_EQ(store_.remove(c.query).status, SecretStatus::invalid);
    }
    // A refused write must not leave an item under the usable halves of these pairs.
    EXPECT_TRUE(itemsInDefaultCollection({ service_, "account" }).empty());
}

// ---- Private buses: a Secret Service that is missing or locked -------------------------------------

std::vector<std::string> environmentWith(const std::map<std::string, std::optional<std::string>>& changes)
{
    // Builds a child's environment from this process's own. A name in changes is first left out of
    // the copy, then added with its new value; one mapped to nullopt stays out. Inherited and
    // changed values of the same name therefore never stand side by side.
    std::vector<std::string> result;
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        // The name ends at the first '=', so "A=b=c" is compared as "A".
        if (!changes.contains(text.substr(0, text.find('='))))
            result.push_back(text);
    }
    for (const auto& [name, value] : changes)
        if (value)
            result.push_back(name + "=" + *value);
    return result;
}

// Starts a program with its output in a file and, optionally, text on its standard input.
pid_t spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
    const std::filesystem::path& output, const std::optional<std::string>& input = std::nullopt)
{
    // O_CLOEXEC keeps the child from inheriting the pipe ends as such. If it held a copy of the
    // write end, it would not see end of file on its own input. The dup2 action gives it the read
    // end as standard input without that flag.
    int pipeEnds[2] = { -1, -1 };
    if (input && pipe2(pipeEnds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input)
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // File actions run in the order they were added, so standard output must be opened before
    // standard error is made a copy of it. Both then share one file and one write position.
    posix_spawn_file_actions_addopen(
        &actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);

    // The pointers borrow from the two argument vectors, which outlive the spawn call. Both arrays
    // must end with a null pointer.
    std::vector<char*> argv, envp;
    for (const auto& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    pid_t pid = -1;
    // posix_spawnp returns an error number instead of setting errno. It looks up a program name
    // without a slash in PATH. A failure leaves the function returning -1, which callers must
    // check.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (input) {
        // The parent's copy of the read end goes first. Without a child there would then be no
        // reader, and writing would raise SIGPIPE, hence the test of pid. Closing the write end
        // afterwards is what gives the child end of file.
        close(pipeEnds[0]);
        if (pid > 0 && !input->empty())
            (void)!write(pipeEnds[1], input->data(), input->size());
        close(pipeEnds[1]);
    }
    return pid;
}

// The exit code, or nothing when the process was still running at the deadline (it is then killed).
std::optional<int> waitFor(pid_t pid, std::chrono::seconds deadline)
{
    // The pid must be positive, because waitpid takes -1 to mean any child; stop and
    // runOnPrivateBus check this before calling. The steady clock keeps the deadline unaffected by
    // changes to the system time.
    auto end = std::chrono::steady_clock::now() + deadline;
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        // A death by signal is reported as a shell does it, as 128 plus the signal number:
        // SIGTERM, 15, becomes 143. It can thus not be mistaken for exit code 0.
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(20ms);
    }
    // The blocking waitpid after SIGKILL collects the process, so no zombie stays behind.
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return std::nullopt;
}

void stop(pid_t pid)
{
    // kill treats 0 and -1 as groups of processes, so a pid from a failed spawn must not reach it.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    // Whatever exit code comes back is accepted; only having to force the process counts as a
    // failure.
    if (!waitFor(pid, 5s))
        ADD_FAILURE() << "process " << pid << " had to be killed";
}

// A D-Bus session bus of our own that can start no services, optionally with a gnome-keyring whose
// login collection starts unlocked.
bool waitForName(const std::string& busAddress, const char* name)
{
    // Opens a connection of its own instead of GDBus's shared session bus, which would belong to
    // this process's environment and not to the given address.
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(busAddress.c_str(),
        static_cast<GDBusConnectionFlags>(
            G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!connection) {
        g_clear_error(&error);
        return false;
    }
    bool owned = false;
    // Up to 250 rounds with 40 ms between them give about 10 seconds plus the time of the calls. A
    // failed call counts as "not yet" and is tried again.
    for (int i = 0; i < 250 && !owned; ++i) {
        GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus",
            "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name),
            G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (reply) {
            gboolean has = FALSE;
            g_variant_get(reply, "(b)", &has);
            g_variant_unref(reply);
            owned = has;
        }
        if (!owned)
            std::this_thread::sleep_for(40ms);
    }
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
    return owned;
}

// A gnome-keyring on the given bus, its files in `folder`, its login collection unlocked. A second one
// started on the same folder opens the same keyring again.
class PrivateKeyring {
public:
    PrivateKeyring(const std::string& busAddress, const std::filesystem::path& folder)
    {
        auto home = folder / "home";
        auto runtime = folder / "runtime";
        std::filesystem::create_directories(home / ".local/share");
        std::filesystem::create_directories(runtime);
        // The XDG base directory specification requires the runtime folder to be accessible to its
        // owner only.
        chmod(runtime.c_str(), 0700);
        // Points the daemon's bus, home and XDG folders at the private ones, so that it does not
        // open the user's own keyring. Dropping GNOME_KEYRING_CONTROL hides a daemon that is
        // already running, and without the display variables nothing can appear on the user's
        // screen.
        auto environment = environmentWith({
            { "DBUS_SESSION_BUS_ADDRESS", busAddress },
            { "HOME", home.string() },
            { "XDG_DATA_HOME", (home / ".local/share").string() },
            { "XDG_CONFIG_HOME", (home / ".config").string() },
            { "XDG_CACHE_HOME", (home / ".cache").string() },
            { "XDG_RUNTIME_DIR", runtime.string() },
            { "GNOME_KEYRING_CONTROL", std::nullopt },
            { "DISPLAY", std::nullopt },
            { "WAYLAND_DISPLAY", std::nullopt },
        });
        auto log = folder / "keyring.log";
        // With --unlock the daemon reads the password from standard input up to end of file, which
        // spawn provides by closing the pipe. The password is the same each time, so a second
        // daemon on this folder can open the keyring the first one made. --foreground keeps pid_
        // the daemon's own process, so that stop reaches it.
        pid_ = spawn({ "gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets" },
            environment, log, std::string("scratch-password"));
        // Failures are kept as text because GoogleTest's fatal assertions cannot be used in a
        // constructor. Tests must check error() before relying on the object.
        if (pid_ <= 0)
            error_ = "gnome-keyring-daemon did not start";
        else if (!waitForName(busAddress, "org.freedesktop.secrets"))
            error_ = "gnome-keyring-daemon did not appear on the bus: " + readFile(log);
    }

    // Returns only once the daemon has ended, so a successor can then be started on the same bus
    // and folder.
    ~PrivateKeyring() { stop(pid_); }

    // A copy would stop the same process a second time, when its pid might already belong to
    // another one.
    PrivateKeyring(const PrivateKeyring&) = delete;
    PrivateKeyring& operator=(const PrivateKeyring&) = delete;

    const std::string& error() const { return error_; }

private:
    pid_t pid_ = -1;
    std::string error_;
};

// A D-Bus session bus of our own, optionally with a keyring. With a keyring the bus can also start the
// desktop's other services, the prompter among them, as a desktop session would; without one it can start
// nothing, so no Secret Service either.
class PrivateSession {
public:
    explicit PrivateSession(bool withKeyring)
    {
        auto config = scratch_.path() / "bus.conf";
        // With unix:dir the daemon picks a socket name inside the scratch folder, so parallel
        // sessions do not collide. The service folders are listed only with a keyring; without
        // them the bus has nothing it could start on demand.
        writeFile(config,
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig>\n"
            "  <type>session</type>\n"
            "  <listen>unix:dir="
                + scratch_.path().string()
                + "</listen>\n"
                  "  <auth>EXTERNAL</auth>\n"
                + (withKeyring ? "  <standard_session_servicedirs/>\n" : "")
                + "  <policy context=\"default\">\n"
                  "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                  "    <allow eavesdrop=\"true\"/>\n"
                  "    <allow own=\"*\"/>\n"
                  "  </policy>\n"
                  "</busconfig>\n");
        auto addressFile = scratch_.path() / "bus.address";
        // --print-address=1 writes the address to standard output, which spawn sends to
        // addressFile. --nofork keeps bus_ the pid of the daemon itself.
        bus_ = spawn({ "dbus-daemon", "--nofork", "--config-file=" + config.string(), "--print-address=1" },
            environmentWith({ { "DBUS_SESSION_BUS_ADDRESS", std::nullopt } }), addressFile);
        if (bus_ <= 0) {
            error_ = "dbus-daemon did not start";
            return;
        }
        // Waits up to 250 times 20 ms, about 5 seconds. Only text before a newline is taken, so a
        // half-written address is not used.
        for (int i = 0; i < 250 && address_.empty(); ++i) {
            std::string text = readFile(addressFile);
            if (auto end = text.find('\n'); end != std::string::npos)
                address_ = text.substr(0, end);
            else
                std::this_thread::sleep_for(20ms);
        }
        if (address_.empty()) {
            error_ = "dbus-daemon gave no address";
            return;
        }
        if (withKeyring) {
            // The keyring's files go into the session's own scratch folder, and its start error
            // becomes the session's error.
            keyring_.emplace(address_, scratch_.path());
            error_ = keyring_->error();
        }
    }

    ~PrivateSession()
    {
        // The keyring goes first, while its bus still runs. The scratch folder is a member, so it
        // outlives this body and both processes have ended before it is destroyed.
        keyring_.reset();
        stop(bus_);
    }

    PrivateSession(const PrivateSession&) = delete;
    PrivateSession& operator=(const PrivateSession&) = delete;

    const std::string& address() const { return address_; }
    const std::string& error() const { return error_; }
    const std::filesystem::path& folder() const { return scratch_.path(); }

private:
    // Declared first and so destroyed last, after the members that refer to files inside it.
    ScratchDir scratch_;
    std::string address_;
    std::string error_;
    pid_t bus_ = -1;
    std::optional<PrivateKeyring> keyring_;
};

// Runs one SecretStoreOnPrivateBus test in a fresh process of this program that talks to `session`:
// libsecret and GDBus keep their session bus for the life of a process.
void runOnPrivateBus(const PrivateSession& session, const std::string& test)
{
    auto output = session.folder() / (test + ".log");
    // /proc/self/exe is resolved in the child just before it changes programs, when it is still
    // this test binary. The filter then picks the one test that belongs to this session.
    pid_t child = spawn({ "/proc/self/exe", "--gtest_filter=SecretStoreOnPrivateBus." + test },
        environmentWith({ { "DBUS_SESSION_BUS_ADDRESS", session.address() },
            { childVariable, session.folder().string() } }),
        output);
    // A fatal assertion here returns from this function only, so callers have it as their last
    // step.
    ASSERT_GT(child, 0);
    auto code = waitFor(child, 120s);
    std::string log = readFile(output);
    // A missing code means waitFor killed the child at the deadline; its log so far is the only
    // trace of where it stopped.
    ASSERT_TRUE(code.has_value()) << "the store hung on the private bus:\n" << log;
    EXPECT_EQ(*code, 0) << log;
    // Exit code 0 is not enough: a skipped test or a filter that matches nothing also ends with 0.
    // The line must report one passed test.
    EXPECT_NE(log.find("[  PASSED  ] 1 test"), std::string::npos) << log;
}

TEST(SecretStoreLibsecretPrivateBusTest, MissingServiceAnswersUnavailable)
{
    TRELLISBAY_REQUIRE_PEER("TRELLISBAY_TEST_SECRET_SERVICE");
    PrivateSession session(false);
    ASSERT_TRUE(session.error().empty()) << session.error();
    runOnPrivateBus(session, "MissingService");
}

TEST(SecretStoreLibsecretPrivateBusTest, LockedKeyringAnswersUnavailableWithoutPrompting)
{
    TRELLISBAY_REQUIRE_PEER("TRELLISBAY_TEST_SECRET_SERVICE");
    // The keyring is present and the bus can start the prompter, so a store that asked for the
    // password would leave the child waiting until its deadline.
    PrivateSession session(true);
    ASSERT_TRUE(session.error().empty()) << session.error();
    runOnPrivateBus(session, "LockedKeyring");
}

TEST(SecretStoreLibsecretPrivateBusTest, RestartedServiceIsReachedAgain)
{
    TRELLISBAY_REQUIRE_PEER("TRELLISBAY_TEST_SECRET_SERVICE");
    // Started without a keyring because the child starts and stops its own. The bus must also be
    // unable to start services, or the read between the two daemons could bring one back.
    PrivateSession session(false);
    ASSERT_TRUE(session.error().empty()) << session.error();
    runOnPrivateBus(session, "ServiceRestart");
}

// The halves that run inside the child process.

class SecretStoreOnPrivateBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        // In an ordinary run of the whole program the variable is unset, and the tests of this
        // fixture skip instead of touching the harness's bus.
        if (!std::getenv(childVariable))
            GTEST_SKIP() << "runs only in the process started by SecretStoreLibsecretPrivateBusTest";
    }
};

TEST_F(SecretStoreOnPrivateBus, MissingService)
{
    SecretStoreLibsecret store;
    // A fixed name will do here, since without a service nothing can be stored.
    SecretQuery item { "de.pellworth.trellisbay.lock", "app-password" };
    for (int attempt = 0; attempt < 2; ++attempt) { // the second attempt connects afresh
        auto read = store.read(item);
        EXPECT_EQ(read.status, SecretStatus::unavailable);
        EXPECT_NE(read.error.find("not available"), std::string::npos) << read.error;
        auto written = store.write(item, bytesOf("x"), "Trellisbay app lock");
        EXPECT_EQ(written.status, SecretStatus::unavailable);
        EXPECT_FALSE(written.error.empty());
        EXPECT_EQ(store.remove(item).status, SecretStatus::unavailable);
    }
}

TEST_F(SecretStoreOnPrivateBus, ServiceRestart)
{
    const std::string bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::filesystem::path folder = std::getenv(childVariable);
    SecretStoreLibsecret store;
    SecretQuery item { uniqueService(), "kept" };
    {
        PrivateKeyring keyring(bus, folder);
        ASSERT_TRUE(keyring.error().empty()) << keyring.error();
        ASSERT_EQ(store.write(item, bytesOf("kept"), "Trellisbay mail").status, SecretStatus::ok);
    }
    // The store still holds its connection from the write. It must report the service as gone, and
    // not answer notFound as if the item had been deleted.
    EXPECT_EQ(store.read(item).status, SecretStatus::unavailable);

    // The new daemon has new sessions; the store must not keep using the old one.
    PrivateKeyring keyring(bus, folder);
    ASSERT_TRUE(keyring.error().empty()) << keyring.error();
    auto read = store.read(item);
    ASSERT_EQ(read.status, SecretStatus::ok) << read.error;
    EXPECT_EQ(textOf(read.data), "kept");
}

TEST_F(SecretStoreOnPrivateBus, LockedKeyring)
{
    SecretStoreLibsecret store;
    SecretQuery present { uniqueService(), "present" };
    SecretQuery absent { present.service, "absent" };
    // Written while the login collection is still unlocked, so there is an item to find once it is
    // locked.
    ASSERT_EQ(store.write(present, bytesOf("before"), "Trellisbay mail").status, SecretStatus::ok);

    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    ASSERT_NE(service, nullptr) << error->message;
    SecretCollection* collection = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    ASSERT_NE(collection, nullptr);
    GList* objects = g_list_append(nullptr, collection);
    // The call returns how many objects it locked, so 1 confirms that the collection really is
    // locked before the checks below.
    ASSERT_EQ(secret_service_lock_sync(service, objects, nullptr, nullptr, &error), 1)
        << (error ? error->message : "");
    // g_list_free releases only the list cells; the collection's reference is dropped separately.
    g_list_free(objects);
    g_object_unref(collection);
    g_object_unref(service);

    // A locked item must be told apart from a missing one, since a caller that got notFound might
    // write a replacement. No data may come back with the failure.
    auto read = store.read(present);
    EXPECT_EQ(read.status, SecretStatus::unavailable);
    EXPECT_NE(read.error.find("locked"), std::string::npos) << read.error;
    EXPECT_TRUE(read.data.empty());

    // Two paths are tried: changing the item that exists, and adding one that does not. Neither
    // may report success or leave anything behind.
    auto updated = store.write(present, bytesOf("after"), "Trellisbay mail");
    EXPECT_EQ(updated.status, SecretStatus::unavailable) << updated.error;
    auto added = store.write(absent, bytesOf("new"), "Trellisbay mail");
    EXPECT_EQ(added.status, SecretStatus::unavailable) << added.error;
    EXPECT_NE(added.error.find("locked"), std::string::npos) << added.error;

    // This search uses libsecret directly, so it shows what the keyring holds without relying on
    // the store's own answers.
    auto seen = itemsInDefaultCollection(present);
    ASSERT_EQ(seen.size(), 1u) << "a locked item must not be shadowed by a new one";
    EXPECT_TRUE(seen[0].locked);
    EXPECT_TRUE(itemsInDefaultCollection(absent).empty());
    // Looking for an item that does not exist needs no secret, so a locked keyring can answer it.
    EXPECT_EQ(store.read(absent).status, SecretStatus::notFound);
}

} // namespace
} // namespace trellisbay::platform
