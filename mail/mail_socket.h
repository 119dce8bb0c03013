// One TLS client connection to an IMAP or SMTP server, with reads and writes under a time-out.
//
// Every call blocks the calling thread (mail jobs run on a worker) and throws MailError. Each wait —
// name resolution, connecting, the TLS handshake, every read and every write — ends after `timeout`
// without progress, at the deadline of the operation under way (however steadily bytes arrive), or at
// once when the job's CancelToken is cancelled, even while the server keeps sending.
//
// No write raises SIGPIPE: the TLS layer writes through a socket BIO of our own that sends with
// MSG_NOSIGNAL, including the alerts OpenSSL writes from inside a read. The process's signal
// disposition is left alone.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mail/cancel_token.h"
#include "mail/mail_error.h"

typedef struct ssl_st SSL;

namespace trellisbay::mail {

class MailSocket {
public:
    static constexpr std::chrono::milliseconds jobTimeout { 30000 };
    static constexpr std::chrono::milliseconds reachabilityTimeout { 15000 };
    // A line read gives up when this much is buffered without a line end; no byte read may ask for more.
    static constexpr std::size_t maxBuffered = 41943040;
    static constexpr std::size_t maxReceive = 262144;
    using Clock = std::chrono::steady_clock;

    // Bounds every wait of one operation (a sign-in, a command, an SMTP stage) by a deadline; restores
    // the enclosing one when it ends. A nested deadline never extends the enclosing one.
    class Deadline {
    public:
        Deadline(MailSocket& socket, std::chrono::milliseconds budget);
        ~Deadline();
        Deadline(const Deadline&) = delete;
        Deadline& operator=(const Deadline&) = delete;

    private:
        MailSocket& socket_;
        Clock::time_point previous_;
    };

    MailSocket(std::string host, std::int64_t port, std::chrono::milliseconds timeout = jobTimeout,
        std::shared_ptr<CancelToken> cancel = nullptr);
    ~MailSocket();
    MailSocket(const MailSocket&) = delete;
    MailSocket& operator=(const MailSocket&) = delete;

    // Resolves, connects to each address in turn and completes the TLS handshake. TLS 1.2 at least;
    // the certificate is verified against the system's trust store and the host name or address.
    void open();
    void send(std::string_view bytes);
    // The next line without its CR LF; a lone CR or LF stays inside the line. A line longer than
    // `limit` bytes fails with tooLarge once that much is buffered.
    std::string readLine(std::size_t limit = maxBuffered);
    // Exactly `count` bytes.
    std::string read(std::size_t count);
    // Drops the connection at once; nothing more is sent.
    void close();
    // Fails when the job was cancelled or the operation's deadline has passed; every read and write
    // checks this first.
    void checkProgress();
    // Whether the server has sent bytes that no read has asked for yet; looks without waiting.
    bool hasUnreadInput();

    const std::string& host() const { return host_; }
    int port() const { return port_; }
    std::chrono::milliseconds timeout() const { return timeout_; }
    // Bytes received and not yet handed out.
    std::size_t buffered() const { return end_ - start_; }
    // Bytes of memory the receive buffer holds.
    std::size_t capacity() const { return storage_.size(); }

private:
    void connectTcp();
    void handshake();
    void receive();
    // One read of what has arrived, without waiting; false when nothing had.
    bool receiveAvailable();
    Clock::time_point waitDeadline() const;
    // Waits until the socket is readable or writable as `events` asks; throws on time-out or cancel.
    void wait(short events);
    // The same for another descriptor (the resolver's wake-up pipe).
    void waitOn(int fd, short events);
    [[noreturn]] void fail(MailError error);
    void compact();

    std::string host_;
    int port_;
    std::chrono::milliseconds timeout_;
    std::shared_ptr<CancelToken> cancel_;
    int fd_ = -1;
    SSL* ssl_ = nullptr;
    bool dead_ = false;
    Clock::time_point deadline_ = Clock::time_point::max();
    std::vector<char> storage_; // received bytes live in [start_, end_)
    std::size_t start_ = 0; // bytes before this were handed out
    std::size_t end_ = 0;
    std::size_t scanFrom_ = 0; // the line search has looked at everything before this
};

} // namespace trellisbay::mail
