// Makes allocations through operator new fail above a size, so that tests can
// show how the printer layer meets a size it cannot allocate without asking
// the machine for gigabytes.
#pragma once
#include <cstddef>

class ScopedAllocationLimit {
public:
    explicit ScopedAllocationLimit(size_t maxBytes);
    ~ScopedAllocationLimit();
    ScopedAllocationLimit(const ScopedAllocationLimit&) = delete;
    ScopedAllocationLimit& operator=(const ScopedAllocationLimit&) = delete;

private:
    size_t m_previous;
};
