// A TLS server on 127.0.0.1 that plays a script against each client, for exact transcripts and for
// servers that misbehave on purpose (silence, drips, lies about sizes, bad certificates, old TLS).
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace trellisbay::testing {

class ScriptedConnection {
public:
    ScriptedConnection(int fd, SSL* ssl)
        : fd_(fd)
        , ssl_(ssl)
    {
    }

    // A line without its CR LF; throws when the client goes away.
    std::string readLine();
    void write(std::string_view bytes);
    // Ends the TCP connection without a TLS close.
    void drop();
    // Everything this connection received, for transcripts.
    const std::string& received() const { return received_; }

private:
    int fd_;
    SSL* ssl_;
    std::string pending_;
    std::string received_;
};

class ScriptedTlsServer {
public:
    struct Options {
        std::string certificateFile; // PEM
        std::string keyFile; // PEM
        int minVersion = 0; // OpenSSL TLS1_x_VERSION; 0: library default
        int maxVersion = 0;
    };
    using Script = std::function<void(ScriptedConnection&)>;

    ScriptedTlsServer(Options options, Script script);
    ~ScriptedTlsServer();
    ScriptedTlsServer(const ScriptedTlsServer&) = delete;
    ScriptedTlsServer& operator=(const ScriptedTlsServer&) = delete;

    int port() const { return port_; }
    // How many clients completed the TLS handshake / failed it.
    int handshakes() const { return handshakes_.load(); }
    int failedHandshakes() const { return failedHandshakes_.load(); }
    // The bytes the last client sent, once its script has ended.
    std::string lastTranscript() const;
    // Waits up to ten seconds until `count` clients have been served to the end; false on time-out.
    bool waitForClients(int count) const;

    // Options for the harness's certificate of "localhost" and 127.0.0.1.
    static Options harnessOptions();
    static Options harnessOptions(const std::string& certificateName);

private:
    void serve();

    Options options_;
    Script script_;
    SSL_CTX* context_ = nullptr;
    int listener_ = -1;
    int stopPipe_[2] = { -1, -1 };
    int port_ = 0;
    std::atomic<int> handshakes_ { 0 };
    std::atomic<int> failedHandshakes_ { 0 };
    mutable std::mutex mutex_;
    mutable std::condition_variable served_;
    int clientsServed_ = 0;
    std::string transcript_;
    std::thread thread_;
};

} // namespace trellisbay::testing
