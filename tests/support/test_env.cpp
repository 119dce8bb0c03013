/*
 * Gives tests their surroundings: temporary folders tied to an object's lifetime, settings read
 * from the environment, an unused port and whole-file reads and writes. Failures to create a
 * folder, or to open a file for reading, are thrown as runtime_error. Clean-up ignores its errors,
 * since it runs in a destructor.
 */
#include "support/test_env.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gio/gio.h>
#include <glib.h>

namespace trellisbay::testing {

ScratchDir::ScratchDir()
{
    GError* error = nullptr;
    gchar* made = g_dir_make_tmp("trellisbay-test-XXXXXX", &error);
    if (!made) {
        std::string message = error ? error->message : "unknown error";
        g_clear_error(&error);
        throw std::runtime_error("cannot make a scratch folder: " + message);
    }
    path_ = made;
    g_free(made);
}

ScratchDir::~ScratchDir()
{
    std::error_code ignored;
    // Tests may leave read-only folders behind; make them writable before removing.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // Runs before the iterator steps into the folder, so a locked one can be entered. Links
        // are passed over because changing permissions follows them and could alter a folder
        // outside the scratch one.
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            std::filesystem::permissions(
                it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    }
    // The iterator visits only what lies inside, so the top folder needs its own call.
    std::filesystem::permissions(
        path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::optional<std::string> peerSetting(const char* name)
{
    const char* value = std::getenv(name);
    // A variable set to the empty string counts as not set.
    if (!value || !*value)
        return std::nullopt;
    return std::string(value);
}

bool underPeerHarness()
{
    return peerSetting("TRELLISBAY_PEER_HARNESS").has_value();
}

int closedPort()
{
    GSocket* socket
        = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    // Port 0 lets the kernel pick a free port. The socket is bound but never listens, and closing
    // it gives the port back.
    GSocketAddress* any = g_inet_socket_address_new(loopback, 0);
    g_socket_bind(socket, any, FALSE, nullptr);
    auto* bound = G_INET_SOCKET_ADDRESS(g_socket_get_local_address(socket, nullptr));
    const int port = g_inet_socket_address_get_port(bound);
    g_object_unref(bound);
    g_object_unref(any);
    g_object_unref(loopback);
    g_socket_close(socket, nullptr);
    g_object_unref(socket);
    return port;
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    std::ostringstream out;
    // An empty file sets the stream's fail bit here, but str() still gives the empty string.
    out << in.rdbuf();
    return out.str();
}

void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

} // namespace trellisbay::testing
