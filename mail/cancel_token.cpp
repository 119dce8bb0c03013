#include "mail/cancel_token.h"

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace trellisbay::mail {

CancelToken::CancelToken()
    : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

CancelToken::~CancelToken()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void CancelToken::cancel()
{
    if (cancelled_.exchange(true))
        return;
    std::uint64_t one = 1;
    if (fd_ >= 0) {
        // The eventfd counter only overflows after 2^64 writes; a failed write leaves the flag set.
        [[maybe_unused]] auto written = ::write(fd_, &one, sizeof one);
    }
}

} // namespace trellisbay::mail
