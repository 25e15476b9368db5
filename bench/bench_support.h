// What the benchmarks share: where their logs go and where they run from.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace vellogv::bench {

// DIR when given, else $TMPDIR/vellogv-bench (/tmp/vellogv-bench), made
// when missing.
inline std::string LogDirectory(std::string dir) {
    if (dir.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        dir = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vellogv-bench";
    }
    ::mkdir(dir.c_str(), 0755);
    return dir;
}

// The running program's own path; empty when it cannot be read.
inline std::string SelfPath() {
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    return n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace vellogv::bench
