#pragma once
// ORV_ASAN is defined in a build under AddressSanitizer, whichever compiler made it: GCC says so
// with __SANITIZE_ADDRESS__, Clang 14 only through __has_feature.

#if defined(__SANITIZE_ADDRESS__)
#define ORV_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORV_ASAN 1
#endif
#endif
