#pragma once

#include <system_error>
#include <thread>
#include <utility>

namespace base {

// Starts `work` on a thread that nobody ever joins. A call on the user's files may never return
// (a share whose server went away); such a thread must hold up neither a window nor the end of
// the program. So it owns whatever it uses (its captures, shared state by shared_ptr), and
// whoever waits for what it does waits with a time limit. False when the system has no thread to
// give: `work` is then dropped without running, as if it never ended.
template <typename Work>
[[nodiscard]] bool RunDetached(Work&& work)
{
    try {
        std::thread(std::forward<Work>(work)).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

}  // namespace base
