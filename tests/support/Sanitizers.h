#pragma once
// MENDORA_UNDER_ASAN is defined when the tests are built with
// AddressSanitizer (GCC or clang), whose run-time reserves address space and
// file handles of its own: tests that take those away from a process skip.

#if defined(__SANITIZE_ADDRESS__)
#define MENDORA_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MENDORA_UNDER_ASAN 1
#endif
#endif
