// The test program's own operator new: the usual one, except that while a
// limit is set a request above it fails as the platform's would.
#include "AllocationLimit.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {
std::atomic<size_t> g_limit{SIZE_MAX};
}

void* operator new(size_t size) {
    if (size > g_limit.load()) throw std::bad_alloc();
    if (void* block = std::malloc(size ? size : 1)) return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }

ScopedAllocationLimit::ScopedAllocationLimit(size_t maxBytes) : m_previous(g_limit.exchange(maxBytes)) {}
ScopedAllocationLimit::~ScopedAllocationLimit() { g_limit.store(m_previous); }
