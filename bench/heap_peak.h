// The heap a benchmark program holds, and its peak: every allocation of the process (the
// program's, Qt's, SQLite's) goes through glibc's malloc family, which this header replaces with
// counting wrappers around glibc's own allocator. Include it in one source file of a benchmark
// program only. Not available under AddressSanitizer, which replaces the allocator itself.
#pragma once

#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define FERRODESK_HEAP_COUNTING 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FERRODESK_HEAP_COUNTING 0
#endif
#endif
#ifndef FERRODESK_HEAP_COUNTING
#define FERRODESK_HEAP_COUNTING 1
#endif

namespace heap {

inline std::atomic<long long> g_current{0};
inline std::atomic<long long> g_peak{0};

inline constexpr bool kCounting = FERRODESK_HEAP_COUNTING != 0;

// Bytes held now.
inline long long Current() {
    return g_current.load(std::memory_order_relaxed);
}

// Starts a new peak from what is held now.
inline void ResetPeak() {
    g_peak.store(Current(), std::memory_order_relaxed);
}

// The most held since the last ResetPeak().
inline long long Peak() {
    return g_peak.load(std::memory_order_relaxed);
}

} // namespace heap

#if FERRODESK_HEAP_COUNTING
// The C library's declarations first: the definitions below repeat their exception specifier
// (glibc declares them noexcept in C++), which a definition seen before them could not.
#include <cstdlib>
#include <malloc.h>
#include <stdlib.h>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* pointer);
}

namespace heap {

inline void* Counted(void* pointer) {
    if (pointer) {
        const long long now = g_current.fetch_add(static_cast<long long>(malloc_usable_size(pointer)),
                                                  std::memory_order_relaxed) +
                              static_cast<long long>(malloc_usable_size(pointer));
        long long peak = g_peak.load(std::memory_order_relaxed);
        while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
        }
    }
    return pointer;
}

inline void Uncount(void* pointer) {
    if (pointer)
        g_current.fetch_sub(static_cast<long long>(malloc_usable_size(pointer)), std::memory_order_relaxed);
}

} // namespace heap

extern "C" {

void* malloc(std::size_t size) noexcept {
    return heap::Counted(__libc_malloc(size));
}

void* calloc(std::size_t count, std::size_t size) noexcept {
    return heap::Counted(__libc_calloc(count, size));
}

void* realloc(void* pointer, std::size_t size) noexcept {
    const std::size_t before = pointer ? malloc_usable_size(pointer) : 0;
    void* moved = __libc_realloc(pointer, size);
    if (!moved && size != 0)
        return nullptr; // the old block stays, counted as it was
    heap::g_current.fetch_sub(static_cast<long long>(before), std::memory_order_relaxed);
    return heap::Counted(moved);
}

void free(void* pointer) noexcept {
    heap::Uncount(pointer);
    __libc_free(pointer);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept {
    return heap::Counted(__libc_memalign(alignment, size));
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    return heap::Counted(__libc_memalign(alignment, size));
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return 22; // EINVAL
    void* pointer = heap::Counted(__libc_memalign(alignment, size));
    if (!pointer && size != 0)
        return 12; // ENOMEM
    *out = pointer;
    return 0;
}

void* valloc(std::size_t size) noexcept {
    return heap::Counted(__libc_memalign(4096, size));
}

void* pvalloc(std::size_t size) noexcept {
    return heap::Counted(__libc_memalign(4096, (size + 4095) & ~std::size_t(4095)));
}

} // extern "C"
#endif
