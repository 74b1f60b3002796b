#pragma once

// Two halves of one large piece of work on two threads.

#include <functional>
#include <new>
#include <system_error>
#include <thread>

namespace varnok {

// Runs `aside` on a thread of its own while `here` runs on this one; both here
// when no thread can be started. Neither may throw.
template <typename Aside, typename Here>
void RunSideBySide(Aside& aside, Here& here)
{
    std::thread helper;
    try {
        helper = std::thread(std::ref(aside));
    } catch (const std::system_error&) {
        aside();
    } catch (const std::bad_alloc&) {
        aside();
    }
    here();
    if (helper.joinable())
        helper.join();
}

}  // namespace varnok
