// SPDX-License-Identifier: MIT
// Whether the test program runs under ThreadSanitizer, whose own thread
// adds to the process's CPU time, or AddressSanitizer, whose shadow memory
// takes fixed ranges of the address space.
#ifndef HWBTEST_SANITIZER_H
#define HWBTEST_SANITIZER_H

namespace hwbtest {

#if defined(__SANITIZE_THREAD__)
constexpr bool under_thread_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool under_thread_sanitizer = true;
#else
constexpr bool under_thread_sanitizer = false;
#endif
#else
constexpr bool under_thread_sanitizer = false;
#endif

#if defined(__SANITIZE_ADDRESS__)
constexpr bool under_address_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool under_address_sanitizer = true;
#else
constexpr bool under_address_sanitizer = false;
#endif
#else
constexpr bool under_address_sanitizer = false;
#endif

}  // namespace hwbtest

#endif
