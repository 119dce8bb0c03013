// Page titles come from any website: reading them must never fail and stay within its bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "model/unread.h"

using trellisbay::model::Unread;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view title(reinterpret_cast<const char*>(data), size);
    const Unread state = Unread::fromTitle(title);
    if (state.kind() == Unread::Kind::count && (state.number() < 1 || state.number() > 99999))
        std::abort();
    if (state.kind() != Unread::Kind::count && state.number() != 0)
        std::abort();
    const Unread states[] = { state, state };
    if (state.kind() == Unread::Kind::count && Unread::total(states).number() != 2 * state.number())
        std::abort();
    return 0;
}
