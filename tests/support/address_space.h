// Memory limits as `ulimit -v` sets them, for tests run in a child process.
#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <cstdio>

namespace vellogv::testing {

// A sanitized build reserves terabytes of address space: no limit can be
// set on it.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

// The address space of this process may be `bytes` at most.
inline void LimitAddressSpace(rlim_t bytes) {
    const rlimit r{bytes, bytes};
    ::setrlimit(RLIMIT_AS, &r);
}

// The address space of this process may grow by `room` bytes at most.
inline void LimitAddressSpaceGrowth(std::int64_t room) {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    long long sizeKiB = 0;
    char line[256];
    while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr) {
        if (std::sscanf(line, "VmSize: %lld kB", &sizeKiB) == 1) break;
    }
    if (status != nullptr) std::fclose(status);
    LimitAddressSpace(static_cast<rlim_t>(sizeKiB * 1024 + room));
}

}  // namespace vellogv::testing
