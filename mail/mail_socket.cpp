#include "mail/mail_socket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "model/i18n.h"

namespace trellisbay::mail {
namespace {

using Clock = std::chrono::steady_clock;

// One client context for the process: loading the system's trust store once is enough.
SSL_CTX* clientContext()
{
    static SSL_CTX* context = [] {
        SSL_CTX* made = SSL_CTX_new(TLS_client_method());
        if (!made)
            return made;
        SSL_CTX_set_min_proto_version(made, TLS1_2_VERSION);
        SSL_CTX_set_verify(made, SSL_VERIFY_PEER, nullptr);
        // The system's store, or the one SSL_CERT_FILE / SSL_CERT_DIR name.
        SSL_CTX_set_default_verify_paths(made);
        SSL_CTX_set_mode(made, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
        return made;
    }();
    return context;
}

std::string openSslError(const char* fallback)
{
    unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return fallback;
    const char* reason = ERR_reason_error_string(code);
    return reason ? std::string("TLS: ") + reason : fallback;
}

std::string systemError(int error)
{
    char text[256];
    return strerror_r(error, text, sizeof text);
}

// The socket under TLS. OpenSSL's own socket BIO writes with write(), which raises SIGPIPE once the
// peer has gone, and OpenSSL writes alerts from inside SSL_read too; send() with MSG_NOSIGNAL
// never does, on any thread, whatever the process's disposition.
struct SocketBio {
    int fd = -1;
    bool eof = false;
};

SocketBio* socketOf(BIO* bio)
{
    return static_cast<SocketBio*>(BIO_get_data(bio));
}

int bioWrite(BIO* bio, const char* data, std::size_t size, std::size_t* written)
{
    BIO_clear_retry_flags(bio);
    for (;;) {
        ssize_t sent = ::send(socketOf(bio)->fd, data, size, MSG_NOSIGNAL);
        if (sent >= 0) {
            *written = static_cast<std::size_t>(sent);
            return 1;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            BIO_set_retry_write(bio);
        return 0;
    }
}

int bioRead(BIO* bio, char* data, std::size_t size, std::size_t* got)
{
    BIO_clear_retry_flags(bio);
    for (;;) {
        ssize_t received = ::recv(socketOf(bio)->fd, data, size, 0);
        if (received > 0) {
            *got = static_cast<std::size_t>(received);
            return 1;
        }
        if (received == 0) {
            socketOf(bio)->eof = true;
            return 0;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            BIO_set_retry_read(bio);
        return 0;
    }
}

long bioControl(BIO* bio, int command, long, void*)
{
    switch (command) {
    case BIO_CTRL_FLUSH:
        return 1;
    case BIO_CTRL_EOF:
        return socketOf(bio)->eof ? 1 : 0;
    default:
        return 0;
    }
}

int bioDestroy(BIO* bio)
{
    delete socketOf(bio);
    BIO_set_data(bio, nullptr);
    return 1;
}

BIO_METHOD* socketMethod()
{
    static BIO_METHOD* method = [] {
        BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "mail socket");
        if (made) {
            BIO_meth_set_write_ex(made, bioWrite);
            BIO_meth_set_read_ex(made, bioRead);
            BIO_meth_set_ctrl(made, bioControl);
            BIO_meth_set_destroy(made, bioDestroy);
        }
        return made;
    }();
    return method;
}

// A BIO over `fd` that does not own it; nothing when OpenSSL cannot make one.
BIO* socketBio(int fd)
{
    BIO_METHOD* method = socketMethod();
    BIO* bio = method ? BIO_new(method) : nullptr;
    if (!bio)
        return nullptr;
    BIO_set_data(bio, new SocketBio { fd, false });
    BIO_set_init(bio, 1);
    return bio;
}

// getaddrinfo cannot be interrupted, so it runs on a thread of its own; when we stop waiting,
// the thread finishes on its own and the shared state outlives us.
struct Resolution {
    std::mutex mutex;
    bool done = false;
    int status = 0;
    addrinfo* result = nullptr;
    int wake[2] = { -1, -1 };

    ~Resolution()
    {
        if (result)
            freeaddrinfo(result);
        for (int fd : wake) {
            if (fd >= 0)
                ::close(fd);
        }
    }
};

enum class Waited { ready, timedOut, cancelled, failed };

// Waits until `fd` is ready for `events`, the job is cancelled or the deadline passes.
Waited waitFor(int fd, short events, const CancelToken* cancel, Clock::time_point deadline)
{
    pollfd fds[2] = { { fd, events, 0 }, { cancel ? cancel->fd() : -1, POLLIN, 0 } };
    for (;;) {
        if (cancel && cancel->isCancelled())
            return Waited::cancelled;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return Waited::timedOut;
        int ready = ::poll(fds, 2, static_cast<int>(left));
        if (ready < 0 && errno != EINTR)
            return Waited::failed;
        if (cancel && cancel->isCancelled())
            return Waited::cancelled;
        if (ready > 0 && fds[0].revents)
            return Waited::ready;
    }
}

bool isAddress(const std::string& host)
{
    unsigned char buffer[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

int clampPort(std::int64_t port)
{
    std::int64_t clamped = std::clamp<std::int64_t>(port, 0, 65535);
    // Port 0 names no service; fall back to the IMAP default.
    return clamped == 0 ? 993 : static_cast<int>(clamped);
}

} // namespace

MailSocket::MailSocket(std::string host, std::int64_t port, std::chrono::milliseconds timeout,
    std::shared_ptr<CancelToken> cancel)
    : host_(std::move(host))
    , port_(clampPort(port))
    , timeout_(timeout)
    , cancel_(std::move(cancel))
{
}

MailSocket::~MailSocket()
{
    close();
}

MailSocket::Deadline::Deadline(MailSocket& socket, std::chrono::milliseconds budget)
    : socket_(socket)
    , previous_(socket.deadline_)
{
    auto now = Clock::now();
    // A budget beyond what the clock holds means no deadline of its own.
    if (budget < std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - now))
        socket_.deadline_ = std::min(previous_, now + budget);
}

MailSocket::Deadline::~Deadline()
{
    socket_.deadline_ = previous_;
}

MailSocket::Clock::time_point MailSocket::waitDeadline() const
{
    auto now = Clock::now();
    return std::min(deadline_, now + timeout_);
}

void MailSocket::checkProgress()
{
    // Checked before every read and write, not only when a wait sleeps: a server that keeps the
    // socket readable would otherwise never let a cancel or a deadline through.
    if (cancel_ && cancel_->isCancelled())
        fail(MailError(MailError::Kind::cancelled));
    if (Clock::now() >= deadline_)
        fail(MailError(MailError::Kind::timeout));
}

void MailSocket::close()
{
    if (ssl_) {
        SSL_free(ssl_);
        ssl_ = nullptr;
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    dead_ = true;
}

void MailSocket::fail(MailError error)
{
    // After a failed wait the connection is gone; later calls fail at once.
    close();
    throw error;
}

void MailSocket::open()
{
    if (fd_ >= 0 || ssl_)
        throw MailError(MailError::Kind::unexpected, "socket opened twice");
    // An empty name would resolve to this machine.
    if (host_.empty() || host_.find('\0') != std::string::npos)
        throw MailError::invalidInput(tr("No server name is set."));
    if (!clientContext())
        fail(MailError::network(openSslError("TLS is not available.")));
    dead_ = false;
    connectTcp();
    handshake();
}

void MailSocket::connectTcp()
{
    auto state = std::make_shared<Resolution>();
    if (pipe2(state->wake, O_CLOEXEC | O_NONBLOCK) != 0)
        fail(MailError::network(systemError(errno)));
    std::string host = host_;
    std::string service = std::to_string(port_);
    std::thread([state, host, service] {
        addrinfo hints {};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_ADDRCONFIG | AI_NUMERICSERV;
        addrinfo* result = nullptr;
        int status = getaddrinfo(host.c_str(), service.c_str(), &hints, &result);
        std::lock_guard lock(state->mutex);
        state->status = status;
        state->result = result;
        state->done = true;
        char byte = 1;
        [[maybe_unused]] auto written = ::write(state->wake[1], &byte, 1);
    }).detach();

    waitOn(state->wake[0], POLLIN);

    addrinfo* addresses = nullptr;
    {
        std::lock_guard lock(state->mutex);
        if (state->status != 0)
            fail(MailError::network(gai_strerror(state->status)));
        addresses = state->result;
    }

    // Every address in turn, within one time-out for the whole connection set-up.
    auto deadline = waitDeadline();
    int lastError = ECONNREFUSED;
    for (addrinfo* address = addresses; address; address = address->ai_next) {
        int fd = ::socket(
            address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address->ai_protocol);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        // Commands are short lines, each waiting for its answer: never hold one back for coalescing.
        int noDelay = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        if (::connect(fd, address->ai_addr, address->ai_addrlen) == 0) {
            fd_ = fd;
            return;
        }
        if (errno != EINPROGRESS) {
            lastError = errno;
            ::close(fd);
            continue;
        }
        auto waited = waitFor(fd, POLLOUT, cancel_.get(), deadline);
        if (waited != Waited::ready) {
            int error = errno;
            ::close(fd);
            if (waited == Waited::timedOut)
                fail(MailError(MailError::Kind::timeout));
            if (waited == Waited::cancelled)
                fail(MailError(MailError::Kind::cancelled));
            fail(MailError::network(systemError(error)));
        }
        int error = 0;
        socklen_t length = sizeof error;
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
        if (error == 0) {
            fd_ = fd;
            return;
        }
        lastError = error;
        ::close(fd);
    }
    fail(MailError::network(systemError(lastError)));
}

void MailSocket::handshake()
{
    ERR_clear_error();
    ssl_ = SSL_new(clientContext());
    BIO* bio = ssl_ ? socketBio(fd_) : nullptr;
    if (!bio)
        fail(MailError::network(openSslError("TLS could not be set up.")));
    SSL_set_bio(ssl_, bio, bio);
    if (isAddress(host_)) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), host_.c_str());
    } else {
        SSL_set_hostflags(ssl_, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        SSL_set1_host(ssl_, host_.c_str());
        SSL_set_tlsext_host_name(ssl_, host_.c_str());
    }
    for (;;) {
        checkProgress();
        int result = SSL_connect(ssl_);
        if (result == 1)
            return;
        int error = SSL_get_error(ssl_, result);
        if (error == SSL_ERROR_WANT_READ) {
            wait(POLLIN);
        } else if (error == SSL_ERROR_WANT_WRITE) {
            wait(POLLOUT);
        } else {
            long verify = SSL_get_verify_result(ssl_);
            if (verify != X509_V_OK) {
                ERR_clear_error();
                fail(MailError::network(std::string("TLS: ") + tr("the server's certificate is not trusted")
                    + " (" + X509_verify_cert_error_string(verify) + ")"));
            }
            if (error == SSL_ERROR_SYSCALL && ERR_peek_error() == 0)
                fail(MailError(MailError::Kind::closed));
            fail(MailError::network(openSslError("TLS handshake failed.")));
        }
    }
}

void MailSocket::wait(short events)
{
    waitOn(fd_, events);
}

void MailSocket::waitOn(int fd, short events)
{
    switch (waitFor(fd, events, cancel_.get(), waitDeadline())) {
    case Waited::ready:
        return;
    case Waited::timedOut:
        fail(MailError(MailError::Kind::timeout));
    case Waited::cancelled:
        fail(MailError(MailError::Kind::cancelled));
    case Waited::failed:
        fail(MailError::network(systemError(errno)));
    }
}

void MailSocket::receive()
{
    while (!receiveAvailable())
        wait(POLLIN);
}

bool MailSocket::receiveAvailable()
{
    if (dead_ || !ssl_)
        throw MailError(MailError::Kind::closed);
    checkProgress();
    compact();
    // Grow geometrically and never zero-fill per read: a server that drips single bytes must not
    // make each read cost a quarter megabyte of work.
    if (storage_.size() < end_ + maxReceive)
        storage_.resize(std::max(storage_.size() * 2, end_ + maxReceive));
    for (;;) {
        ERR_clear_error();
        std::size_t got = 0;
        int result = SSL_read_ex(ssl_, storage_.data() + end_, maxReceive, &got);
        if (result == 1) {
            end_ += got;
            return true;
        }
        int error = SSL_get_error(ssl_, result);
        // Records OpenSSL already holds are taken by SSL_read above before anyone sleeps in poll.
        if (error == SSL_ERROR_WANT_READ)
            return false;
        if (error == SSL_ERROR_WANT_WRITE) {
            wait(POLLOUT);
            continue;
        }
        if (error == SSL_ERROR_ZERO_RETURN || (error == SSL_ERROR_SYSCALL && ERR_peek_error() == 0))
            fail(MailError(MailError::Kind::closed));
        if (ERR_GET_REASON(ERR_peek_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING) {
            ERR_clear_error();
            fail(MailError(MailError::Kind::closed));
        }
        fail(MailError::network(openSslError("The connection failed.")));
    }
}

bool MailSocket::hasUnreadInput()
{
    if (buffered() > 0)
        return true;
    if (dead_ || !ssl_)
        return false;
    try {
        return receiveAvailable();
    } catch (const MailError&) {
        // The connection has ended; the next read or write says so.
        return false;
    }
}

void MailSocket::compact()
{
    if (start_ == end_) {
        start_ = end_ = scanFrom_ = 0;
        return;
    }
    // Handed-out bytes are dropped from the front once they are the larger part.
    if (start_ > 0 && start_ >= end_ / 2) {
        std::memmove(storage_.data(), storage_.data() + start_, end_ - start_);
        end_ -= start_;
        scanFrom_ = scanFrom_ > start_ ? scanFrom_ - start_ : 0;
        start_ = 0;
    }
}

std::string MailSocket::readLine(std::size_t limit)
{
    limit = std::min(limit, maxBuffered);
    for (;;) {
        // Resume where the last search stopped, one byte back for a CR that ended the last piece.
        std::string_view held(storage_.data(), end_);
        std::size_t from = std::max(start_, scanFrom_ > 0 ? scanFrom_ - 1 : 0);
        std::size_t at = held.find("\r\n", from);
        if (at != std::string_view::npos) {
            if (at - start_ > limit)
                throw MailError(MailError::Kind::tooLarge);
            std::string line(held.substr(start_, at - start_));
            start_ = at + 2;
            scanFrom_ = start_;
            return line;
        }
        scanFrom_ = end_;
        if (buffered() >= limit)
            throw MailError(MailError::Kind::tooLarge);
        receive();
    }
}

std::string MailSocket::read(std::size_t count)
{
    if (count > maxBuffered)
        throw MailError(MailError::Kind::tooLarge);
    // The buffer grows with the bytes that arrive, never with what the server announced: an
    // announcement alone commits no memory. It doubles as bytes come, up to what the count needs.
    while (buffered() < count) {
        compact();
        if (storage_.size() < end_ + maxReceive)
            storage_.resize(
                std::min(std::max(storage_.size() * 2, end_ + maxReceive), start_ + count + maxReceive));
        receive();
    }
    std::string bytes(storage_.data() + start_, count);
    start_ += count;
    scanFrom_ = std::max(scanFrom_, start_);
    // Once everything is handed out, a buffer that grew for one large literal is given back.
    if (start_ == end_ && storage_.size() > 4 * maxReceive) {
        start_ = end_ = scanFrom_ = 0;
        std::vector<char>().swap(storage_);
    }
    return bytes;
}

void MailSocket::send(std::string_view bytes)
{
    if (dead_ || !ssl_)
        throw MailError(MailError::Kind::closed);
    while (!bytes.empty()) {
        checkProgress();
        ERR_clear_error();
        std::size_t written = 0;
        int result = SSL_write_ex(ssl_, bytes.data(), bytes.size(), &written);
        if (result == 1) {
            bytes.remove_prefix(written);
            continue;
        }
        int error = SSL_get_error(ssl_, result);
        if (error == SSL_ERROR_WANT_WRITE || error == SSL_ERROR_WANT_READ) {
            wait(error == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN);
            continue;
        }
        if (error == SSL_ERROR_SYSCALL && ERR_peek_error() == 0)
            fail(errno == EPIPE || errno == ECONNRESET ? MailError(MailError::Kind::closed)
                                                       : MailError::network(systemError(errno)));
        fail(MailError::network(openSslError("The connection failed.")));
    }
}

} // namespace trellisbay::mail
