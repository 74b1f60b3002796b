#pragma once

// The test binary's own operator new, which a test can make fail once, to
// reach the out-of-memory paths of the code under test. Only allocations by
// operator new count; Qt's containers allocate with malloc and never fail.

namespace varnok::test {

// While it lives, the `nth` allocation by operator new from now on, on any
// thread, throws std::bad_alloc.
class FailingAllocation {
public:
    explicit FailingAllocation(long nth);
    ~FailingAllocation();
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;

    // Whether that allocation came and failed.
    bool Fired() const;
};

}  // namespace varnok::test
