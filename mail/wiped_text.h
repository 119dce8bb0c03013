// Text that holds a secret (a password, credentials in base64) and is wiped when it goes away.
#pragma once

#include <openssl/crypto.h>
#include <string>

namespace trellisbay::mail {

struct WipedText {
    std::string text;

    WipedText() = default;
    explicit WipedText(std::string secret)
        : text(std::move(secret))
    {
    }
    WipedText(const WipedText&) = delete;
    WipedText& operator=(const WipedText&) = delete;
    ~WipedText() { OPENSSL_cleanse(text.data(), text.size()); }
};

} // namespace trellisbay::mail
