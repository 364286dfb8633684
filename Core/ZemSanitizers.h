#pragma once

// Which sanitizers instrument the translation unit, as 0 or 1. gcc announces them with
// __SANITIZE_ADDRESS__ and __SANITIZE_THREAD__; older clang (14 among them) defines neither and
// answers only __has_feature, so a check of the gcc macros alone silently turns the checks off
// under clang. Every sanitizer check of the code asks these instead.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEM_HAS_ASAN 1
#endif
#if __has_feature(thread_sanitizer)
#define ZEM_HAS_TSAN 1
#endif
#endif

#if !defined(ZEM_HAS_ASAN) && defined(__SANITIZE_ADDRESS__)
#define ZEM_HAS_ASAN 1
#endif
#if !defined(ZEM_HAS_TSAN) && defined(__SANITIZE_THREAD__)
#define ZEM_HAS_TSAN 1
#endif

#if !defined(ZEM_HAS_ASAN)
#define ZEM_HAS_ASAN 0
#endif
#if !defined(ZEM_HAS_TSAN)
#define ZEM_HAS_TSAN 0
#endif
