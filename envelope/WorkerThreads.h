#pragma once

// Starting a group of worker threads as far as the system allows.

#include <cstddef>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace varnok {

// Starts threads running `body` until `threads` holds `count` of them.
// Returns false when the system gave no more (threads or memory for them);
// the threads started so far stay, and the caller does their work itself.
template <typename Body>
bool StartThreads(std::vector<std::thread>& threads, size_t count, const Body& body)
{
    try {
        while (threads.size() < count)
            threads.emplace_back(body);
    } catch (const std::system_error&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

}  // namespace varnok
