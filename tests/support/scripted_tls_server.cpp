/*
 * Listens on loopback and serves clients one after another on a thread of its own, so scripts
 * never overlap. Each accepted client gets a TLS handshake, then the script, then its transcript
 * is stored and the client counted. The script ends by returning or by an exception that
 * ScriptedConnection throws when a read or write fails. The test's thread learns the outcome
 * through the mutex-guarded transcript and count, and through the atomic handshake counters.
 */
#include "support/scripted_tls_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

#include "support/test_env.h"

namespace trellisbay::testing {

std::string ScriptedConnection::readLine()
{
    // One read may hold part of a line or several lines: after "a\r\nb" this returns "a" and keeps
    // "b" in pending_ for the next call. received_ is never trimmed, so it also holds bytes no
    // script has read.
    for (;;) {
        auto at = pending_.find("\r\n");
        if (at != std::string::npos) {
            std::string line = pending_.substr(0, at);
            pending_.erase(0, at + 2);
            return line;
        }
        char chunk[16384];
        int got = SSL_read(ssl_, chunk, sizeof chunk);
        if (got <= 0)
            throw std::runtime_error("client went away");
        pending_.append(chunk, static_cast<size_t>(got));
        received_.append(chunk, static_cast<size_t>(got));
    }
}

void ScriptedConnection::write(std::string_view bytes)
{
    while (!bytes.empty()) {
        // SSL_write takes an int length, so larger data goes out in pieces of at most 1 MiB.
        int sent = SSL_write(ssl_, bytes.data(), static_cast<int>(std::min<size_t>(bytes.size(), 1 << 20)));
        if (sent <= 0)
            throw std::runtime_error("client went away");
        bytes.remove_prefix(static_cast<size_t>(sent));
    }
}

// Only shuts the socket down; the descriptor stays open until serve() closes it after the script.
void ScriptedConnection::drop()
{
    ::shutdown(fd_, SHUT_RDWR);
}

ScriptedTlsServer::Options ScriptedTlsServer::harnessOptions()
{
    return harnessOptions("server");
}

ScriptedTlsServer::Options ScriptedTlsServer::harnessOptions(const std::string& certificateName)
{
    auto dir = peerSetting("TRELLISBAY_TEST_CERT_DIR");
    if (!dir)
        throw std::runtime_error("TRELLISBAY_TEST_CERT_DIR is not set; run under tests/env/run-with-peers");
    Options options;
    // The name picks a pair of files: "server" gives server.pem and server.key.
    options.certificateFile = *dir + "/" + certificateName + ".pem";
    options.keyFile = *dir + "/" + certificateName + ".key";
    return options;
}

ScriptedTlsServer::ScriptedTlsServer(Options options, Script script)
    : options_(std::move(options))
    , script_(std::move(script))
{
    context_ = SSL_CTX_new(TLS_server_method());
    if (!context_)
        throw std::runtime_error("SSL_CTX_new failed");
    if (options_.minVersion || options_.maxVersion) {
        // Old protocol versions need the lowest security level and its ciphers.
        SSL_CTX_set_security_level(context_, 0);
        SSL_CTX_set_cipher_list(context_, "DEFAULT@SECLEVEL=0");
    }
    if (options_.minVersion)
        SSL_CTX_set_min_proto_version(context_, options_.minVersion);
    if (options_.maxVersion)
        SSL_CTX_set_max_proto_version(context_, options_.maxVersion);
    if (SSL_CTX_use_certificate_chain_file(context_, options_.certificateFile.c_str()) != 1
        || SSL_CTX_use_PrivateKey_file(context_, options_.keyFile.c_str(), SSL_FILETYPE_PEM) != 1)
        throw std::runtime_error("cannot load " + options_.certificateFile);

    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int yes = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(listener_, 8) != 0)
        throw std::runtime_error("cannot listen on loopback");
    // The bind used port 0, so the kernel chose a free port, which is read back here.
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    if (pipe2(stopPipe_, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    // Started last, because serve() uses the context, listener and pipe set up above.
    thread_ = std::thread([this] { serve(); });
}

ScriptedTlsServer::~ScriptedTlsServer()
{
    // The byte wakes the poll in serve(). A script still running finishes first, and the join must
    // come before the descriptors and the context it uses are released.
    char byte = 1;
    [[maybe_unused]] auto written = ::write(stopPipe_[1], &byte, 1);
    thread_.join();
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
    ::close(listener_);
    SSL_CTX_free(context_);
}

std::string ScriptedTlsServer::lastTranscript() const
{
    // A time-out is not reported: the transcript is then still empty. With several clients, call
    // waitForClients with their number first, or an earlier client's bytes may be returned.
    waitForClients(1);
    std::lock_guard lock(mutex_);
    return transcript_;
}

bool ScriptedTlsServer::waitForClients(int count) const
{
    std::unique_lock lock(mutex_);
    // The count runs from construction and includes clients whose handshake failed.
    return served_.wait_for(lock, std::chrono::seconds(10), [&] { return clientsServed_ >= count; });
}

void ScriptedTlsServer::serve()
{
    // A client that goes away mid-flood must end the script's write, not the test process.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    for (;;) {
        pollfd fds[2] = { { listener_, POLLIN, 0 }, { stopPipe_[0], POLLIN, 0 } };
        // An interrupted poll leaves both revents at 0, so the loop goes round again.
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        if (fds[1].revents)
            return;
        if (!fds[0].revents)
            continue;
        int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // A script that waits for a client that never writes must not hang the test run.
        timeval limit { 20, 0 };
        // The limit holds for each socket call, not for the whole script; a read that runs into it
        // makes readLine throw.
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        SSL* ssl = SSL_new(context_);
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) == 1) {
            ++handshakes_;
            ScriptedConnection connection(fd, ssl);
            try {
                script_(connection);
            } catch (const std::exception&) {
                // The client went away; that is what many scripts test.
            }
            {
                // Reached after an exception too, so a client that left early still leaves its
                // transcript.
                std::lock_guard lock(mutex_);
                transcript_ = connection.received();
            }
        } else {
            ++failedHandshakes_;
        }
        ERR_clear_error();
        SSL_free(ssl);
        ::close(fd);
        {
            // Counted only after the transcript is stored, so whoever wakes for this client finds
            // it there.
            std::lock_guard lock(mutex_);
            ++clientsServed_;
        }
        served_.notify_all();
    }
}

} // namespace trellisbay::testing
