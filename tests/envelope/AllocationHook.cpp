/*
 * Replaces the global operator new and delete forms with ones built on malloc and free. Every
 * allocation goes through one function that throws std::bad_alloc when a shared countdown reaches
 * its armed allocation. The nothrow forms turn that exception into a null result.
 * FailingAllocation clears the fired flag and arms the countdown when built, and disarms it when
 * destroyed.
 */
#include "AllocationHook.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Zero means disarmed; a positive n means the nth allocation counted from arming fails.
std::atomic<long> countdown{0};
std::atomic<bool> fired{false};

void* Allocate(std::size_t size)
{
    // The relaxed load skips the decrement while disarmed. Once armed, only the call whose
    // fetch_sub sees 1 throws: with nth 3, the first two calls see 3 and 2 and pass, the third
    // sees 1 and throws, and later calls find zero and pass.
    if (countdown.load(std::memory_order_relaxed) > 0 && countdown.fetch_sub(1) == 1) {
        fired = true;
        throw std::bad_alloc();
    }
    // malloc(0) may return null, so a zero size is asked for as one byte; a null block from malloc
    // is reported as bad_alloc, as the throwing forms of new require.
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

void* AllocateOrNull(std::size_t size) noexcept
{
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

// Every form that pairs with malloc and free; the aligned forms stay the
// run time's own.
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return AllocateOrNull(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return AllocateOrNull(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

namespace varnok::test {

FailingAllocation::FailingAllocation(long nth)
{
    fired = false;
    // The flag is cleared before the countdown is armed, so Fired() cannot report a failure from
    // an earlier arming.
    countdown = nth;
}

// An armed allocation that has not come yet will not fire after the object is gone.
FailingAllocation::~FailingAllocation() { countdown = 0; }

bool FailingAllocation::Fired() const { return fired; }

}  // namespace varnok::test
