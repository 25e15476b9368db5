// What the scans that cut the log among processors share: where a range
// may begin, how many processors there are, and threads that leave the
// signals to the caller's thread.  The one-date scan (log_scanner.cpp) and
// the scan of a range of dates (date_scan.cpp) both cut the log so.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "analysis/scan_kernel.h"

namespace vellogv::scan {

// The first place in [from, limit) where a range may begin: a separator
// line whose predecessor consumes nothing (neither "─", "&" nor "#"), or -1.
// `from` may be anywhere in a line; the first line start found serves only
// as a predecessor.
std::int64_t FindCut(const LogSource& src, std::int64_t from, std::int64_t limit);

// The processors this process may run on.
int UsableProcessors();

// Blocks every signal on the threads the scan starts: signals stay with
// the caller's thread, where the terminal's handlers expect to run.
struct QuietSignals {
    sigset_t old;
    QuietSignals() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &old);
    }
    ~QuietSignals() { pthread_sigmask(SIG_SETMASK, &old, nullptr); }
};

// A file smaller than this, or a range smaller than this, is not cut.
inline constexpr std::int64_t kSmallestRange = std::int64_t{4} << 20;
// How far after its nominal place a cut is looked for before the range is
// left whole.
inline constexpr std::int64_t kCutSearchReach = std::int64_t{1} << 20;

// Where a log of `size` bytes is cut for `parts` ranges of at least
// `smallest` bytes: at the first place after each nominal cut that
// `find(from, limit)` gives (-1: none).  The first cut is 0.
template <class Find>
std::vector<std::int64_t> CutsFor(std::int64_t size, int parts, std::int64_t smallest, Find find) {
    std::vector<std::int64_t> cuts = {0};
    if (parts <= 1 || size < 2 * smallest) return cuts;
    parts = static_cast<int>(std::min<std::int64_t>(parts, size / smallest));
    for (int k = 1; k < parts; ++k) {
        const std::int64_t nominal = size / parts * k;
        if (nominal <= cuts.back()) continue;
        const std::int64_t cut = find(nominal, std::min(size, nominal + kCutSearchReach));
        if (cut > cuts.back()) cuts.push_back(cut);
    }
    return cuts;
}

// The cuts of a log in memory, for the tests: the first place `find`
// gives after each of `wanted`, before the next.
template <class Find>
std::vector<std::int64_t> CutsAfter(std::span<const std::int64_t> wanted, std::int64_t size, Find find) {
    std::vector<std::int64_t> at = {0};
    for (std::size_t k = 0; k < wanted.size(); ++k) {
        const std::int64_t limit = k + 1 < wanted.size() ? wanted[k + 1] : size;
        const std::int64_t cut = find(wanted[k], std::max(limit, wanted[k]));
        if (cut > at.back()) at.push_back(cut);
    }
    return at;
}

// Opens LogPath as every scan does and hands a regular file to
// `scanFile`; a directory is EISDIR, anything else reads as an empty log
// (`scanEmpty`).  Sets LogUpdatedDate when `dated`.  Returns 0 or an errno.
int ScanOpenedLog(const std::function<int(int fd)>& scanFile, const std::function<void()>& scanEmpty, bool dated);

}  // namespace vellogv::scan
