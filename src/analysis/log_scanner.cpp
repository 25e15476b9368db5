#include "analysis/log_scanner.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <memory>
#include <mutex>
#include <vector>

#include "analysis/call_table.h"
#include "analysis/log_dates.h"
#include "analysis/scan_kernel.h"
#include "analysis/scan_parts.h"

namespace vellogv {

namespace {

namespace lt = logtext;
using scan::LineReader;
using scan::LogSource;
using scan::RangeCalls;
using scan::ScanState;
using scan::FindCut;
using scan::UsableProcessors;

// The progress is told after each stretch of this many bytes.
constexpr std::int64_t kProgressStride = std::int64_t{4} << 20;

// A line that may stand before a cut: it consumes no line after it.
bool LetsTheNextLineBeRead(char first) {
    return first != lt::kSeparatorMark && first != lt::kPageMark && first != lt::kCreationMark;
}

// The bytes of a source at [from, from + n), as many as there are.
std::size_t ReadAt(const LogSource& src, std::int64_t from, char* into, std::size_t n) {
    if (src.fd < 0) {
        if (from >= static_cast<std::int64_t>(src.memory.size())) return 0;
        n = std::min(n, src.memory.size() - static_cast<std::size_t>(from));
        std::memcpy(into, src.memory.data() + from, n);
        return n;
    }
    std::size_t got = 0;
    while (got < n) {
        const ssize_t k = ::pread(src.fd, into + got, n - got, from + static_cast<std::int64_t>(got));
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) break;
        got += static_cast<std::size_t>(k);
    }
    return got;
}

}  // namespace

// The first place in [from, limit) where a range may begin (a separator
// line whose predecessor consumes nothing), or -1.  `from` may be anywhere
// in a line: a place is a line start when the byte before it is a CR and
// it is not the LF of that CR, or when the two bytes before it are a CR
// LF.  The first line start found serves only as a predecessor.
std::int64_t scan::FindCut(const LogSource& src, std::int64_t from, std::int64_t limit) {
    char window[1 << 16];
    char before1 = 0, before2 = 0;  // the bytes one and two places back
    int linesSeen = 0;
    char previousFirst = 0, currentFirst = 0;
    for (std::int64_t at = from; at < limit;) {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(sizeof window, limit - at));
        const std::size_t n = ReadAt(src, at, window, want);
        if (n == 0) return -1;
        for (std::size_t i = 0; i < n; ++i) {
            const char c = window[i];
            if (c == lt::kEndOfFile) return -1;  // the log ends before any cut
            const bool lineStart = (before1 == lt::kCarriageReturn && c != lt::kLineFeed) ||
                                   (before1 == lt::kLineFeed && before2 == lt::kCarriageReturn);
            if (lineStart) {
                previousFirst = currentFirst;
                currentFirst = c;
                if (++linesSeen >= 2 && c == lt::kSeparatorMark && LetsTheNextLineBeRead(previousFirst)) {
                    return at + static_cast<std::int64_t>(i);
                }
            }
            before2 = before1;
            before1 = c;
        }
        at += static_cast<std::int64_t>(n);
    }
    return -1;
}

namespace {

// The first byte of the line before the line that starts at `offset`
// (> 0), or 0 when it cannot be read.
char PredecessorFirst(const LogSource& src, std::int64_t offset) {
    // The line before ends with the CR at offset - 1, or at offset - 2
    // with the LF after it.
    char tail[2] = {};
    const std::int64_t tailAt = std::max<std::int64_t>(offset - 2, 0);
    const std::size_t tailLength = ReadAt(src, tailAt, tail, static_cast<std::size_t>(offset - tailAt));
    std::int64_t cr = offset - 1;
    if (tailLength == 2 && tail[1] == lt::kLineFeed && tail[0] == lt::kCarriageReturn) cr = offset - 2;
    // Back from the CR to the one before it, or to the start of the log.
    char window[4096];
    for (std::int64_t to = cr; to > 0;) {
        const std::int64_t from = std::max<std::int64_t>(to - static_cast<std::int64_t>(sizeof window), 0);
        const std::size_t n = ReadAt(src, from, window, static_cast<std::size_t>(to - from));
        if (n != static_cast<std::size_t>(to - from)) return 0;
        for (std::size_t i = n; i-- > 0;) {
            if (window[i] != lt::kCarriageReturn) continue;
            std::int64_t start = from + static_cast<std::int64_t>(i) + 1;
            char first = 0;
            if (ReadAt(src, start, &first, 1) != 1) return 0;
            if (first == lt::kLineFeed && start < cr) {
                ++start;
                if (ReadAt(src, start, &first, 1) != 1) return 0;
            }
            return start == cr ? lt::kCarriageReturn : first;  // an empty line's first byte is its CR
        }
        to = from;
    }
    char first = 0;
    return ReadAt(src, 0, &first, 1) == 1 ? first : 0;
}

}  // namespace

// The processors this process may run on (a container or taskset may give
// it fewer than the machine has).
int scan::UsableProcessors() {
    cpu_set_t mine;
    CPU_ZERO(&mine);
    if (::sched_getaffinity(0, sizeof mine, &mine) == 0) return std::max(1, CPU_COUNT(&mine));
    return static_cast<int>(std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN)));
}

namespace {

// One range and what its scan found.
struct Range {
    std::int64_t begin = 0;
    std::int64_t end = 0;
    LineReader reader;
    ScanState state;
    RangeCalls found;
    std::atomic<std::uint64_t> separators{0};  // told to the caller as the scan goes
    std::atomic<bool> done{false};
};

void StartState(ScanState& s, std::string_view targetDate) {
    s = ScanState{};
    scan::SetTarget(s, targetDate);
}

// Room for a call every 512 bytes of the range, more than a log of every
// line on the date has, up to a bound past which the vector grows as
// usual: the range's calls are stored without copies, each of which would
// leave its old block in the thread's heap.  Pages not written take no
// memory.
constexpr std::int64_t kBytesPerCall = 512;
constexpr std::int64_t kMostCallsReserved = std::int64_t{1} << 22;

void ReserveCalls(Range& range) {
    if (range.end == INT64_MAX) return;  // not a regular file: its size is not known
    range.found.calls.reserve(
        static_cast<std::size_t>(std::min((range.end - range.begin) / kBytesPerCall + 1, kMostCallsReserved)));
}

// The guess a range other than the first starts from (see the header): a
// stand-in record with a name, no date the target.
void StartGuess(Range& range, std::string_view targetDate) {
    StartState(range.state, targetDate);
    range.state.previousIsTarget = false;
    ReserveCalls(range);
    range.found.calls.assign(1, ClearedCallRecord());
    range.found.calls.back().UserName.assign("?");
}

// Scans a range to its end, telling its progress as it goes.
void ScanWhole(const LogSource& src, Range& range) {
    scan::OpenRange(range.reader, src, range.begin, range.end);
    while (!scan::ScanRange(range.reader, range.state, range.found, scan::Offset(range.reader) + kProgressStride)) {
        range.separators.store(range.state.separators, std::memory_order_relaxed);
    }
    range.separators.store(range.state.separators, std::memory_order_relaxed);
}

// The scan's result as the join builds it: the table so far (back() the
// record being filled) and the state after the ranges joined.
// The table is kept in the ranges' own vectors: `done` holds those
// joined, `table.calls` the last, whose records from `tailSkip` on are the
// table's.
struct Joined {
    ScanState state;
    std::vector<CallTable::Part> done;
    RangeCalls table;
    std::size_t tailSkip = 0;
    int error = 0;
    bool ended = false;  // the log ended: no later range adds anything
};

void TakeCreation(Joined& j, const ScanState& s) {
    if (!s.created) return;
    j.state.created = true;
    j.state.createdDate = s.createdDate;
    j.state.createdAt = s.createdAt;
}

// Appends the records of a range from the one its call start opened: the
// record being filled before is kept when it has a user name.
void JoinAtCallStart(Joined& j, Range& range, std::size_t index) {
    std::vector<CallRecord>& tail = j.table.calls;
    if (tail.back().UserName.empty()) tail.pop_back();
    j.done.push_back({std::move(tail), j.tailSkip, 0});
    j.table.calls = std::move(range.found.calls);
    j.tailSkip = index;
    j.state.currentIsTarget = range.state.currentIsTarget;
    j.state.previousIsTarget = range.state.previousIsTarget;
    j.state.counting = range.state.counting;
}

// Joins range k (k > 0) to what the ranges before it found.
void JoinRange(Joined& j, const LogSource& src, Range& range) {
    const RangeCalls& f = range.found;
    const bool named = !j.table.calls.back().UserName.empty();
    const bool startsAtFirstTarget = f.firstTargetSeparator < 0 ||
                                     (f.startCount > 0 && f.starts[0].offset == f.firstTargetSeparator);
    const bool cutCreditsNothing =
        f.firstTargetSeparator == range.begin || !(j.state.counting && j.state.currentIsTarget && named);
    if (startsAtFirstTarget && cutCreditsNothing) {
        TakeCreation(j, range.state);
        if (f.startCount > 0) {
            JoinAtCallStart(j, range, f.starts[0].index);
        } else {
            // No call start: the record from before goes on.
            j.state.previousIsTarget =
                range.state.separators == 1 ? j.state.currentIsTarget : range.state.previousIsTarget;
            j.state.currentIsTarget = range.state.currentIsTarget;
            if (named && !range.state.counting) j.state.counting = false;
        }
    } else {
        // Again from the cut with the true state, up to a call start that
        // both runs make.
        const scan::CallStart* meet = nullptr;
        for (std::size_t i = 0; i < f.startCount && meet == nullptr; ++i) {
            if (LetsTheNextLineBeRead(PredecessorFirst(src, f.starts[i].offset))) meet = &f.starts[i];
        }
        LineReader reader;
        scan::OpenRange(reader, src, range.begin, range.end);
        const bool created = j.state.created;
        j.state.created = false;
        scan::ScanRange(reader, j.state, j.table, meet != nullptr ? meet->offset : INT64_MAX);
        const bool createdAgain = j.state.created;
        j.state.created = created || createdAgain;
        if (reader.error != 0) {
            j.error = reader.error;
            j.ended = true;
            return;
        }
        if (meet != nullptr && scan::Offset(reader) == meet->offset) {
            if (range.state.created && range.state.createdAt >= meet->offset) TakeCreation(j, range.state);
            JoinAtCallStart(j, range, meet->index);
        } else if (reader.endOfLog) {
            j.ended = true;
            return;
        }
    }
    if (range.reader.error != 0) j.error = range.reader.error;
    if (range.reader.endOfLog) j.ended = true;
}


// A range scanned on a thread of its own.
struct Worker {
    const LogSource* src = nullptr;
    Range* range = nullptr;
    std::mutex* lock = nullptr;
    std::condition_variable* changed = nullptr;
};

void* RunWorker(void* arg) {
    Worker& w = *static_cast<Worker*>(arg);
    ScanWhole(*w.src, *w.range);
    {
        std::lock_guard<std::mutex> hold(*w.lock);
        w.range->done.store(true);
    }
    w.changed->notify_all();
    return nullptr;
}

void Tell(const ScanProgress& progress, std::uint64_t& told, std::uint64_t now) {
    if (progress.step != nullptr && now > told) progress.step(progress.context, now - told);
    told = std::max(told, now);
}

// Puts the joined table into Calls, its parts as they are.  Records[0] of
// the first is unused.
void Publish(Joined& j) {
    const bool lastNamed = !j.table.calls.back().UserName.empty();
    j.done.push_back({std::move(j.table.calls), j.tailSkip, 0});
    Calls.records = std::move(j.done.front().records);
    Calls.later.clear();
    std::int64_t next = static_cast<std::int64_t>(Calls.records.size());
    for (std::size_t k = 1; k < j.done.size(); ++k) {
        CallTable::Part& part = j.done[k];
        if (part.records.size() == part.skip) continue;
        part.first = next;
        next += static_cast<std::int64_t>(part.records.size() - part.skip);
        Calls.later.push_back(std::move(part));
    }
    CallCount = next - 1 - (lastNamed ? 0 : 1);
    if (j.state.created) LogCreatedDate = j.state.createdDate;
}

void StartJoined(Joined& j, std::string_view targetDate) {
    StartState(j.state, targetDate);
    j.table.calls.assign(2, ClearedCallRecord());  // [0] unused, [1] the first record
}

// The scan of `src` in the ranges that begin at `cuts` (the first at 0).
// With `threads` false the ranges are scanned one after another, each from
// its guess as on a thread of its own, and joined alike.
int ScanInRanges(const LogSource& src, std::int64_t size, const std::vector<std::int64_t>& cuts,
                 std::string_view targetDate, const ScanProgress& progress, bool threads) {
    const std::size_t count = cuts.size();
    std::vector<std::unique_ptr<Range>> ranges;
    for (std::size_t k = 0; k < count; ++k) {
        ranges.push_back(std::make_unique<Range>());
        Range& range = *ranges.back();
        range.begin = cuts[k];
        range.end = k + 1 < count ? cuts[k + 1] : size;
    }
    Joined j;
    StartJoined(j, targetDate);

    std::mutex lock;
    std::condition_variable changed;
    std::vector<Worker> running(count);
    std::vector<pthread_t> started;
    {
        const scan::QuietSignals quiet;
        for (std::size_t k = 1; k < count; ++k) {
            Range& range = *ranges[k];
            StartGuess(range, targetDate);
            running[k] = Worker{&src, &range, &lock, &changed};
            pthread_t thread{};
            // Where no thread can be had, the range is scanned here.
            if (threads && ::pthread_create(&thread, nullptr, RunWorker, &running[k]) == 0) started.push_back(thread);
            else RunWorker(&running[k]);
        }
    }
    // The first range, with the true state from its start, on this thread.
    Range& first = *ranges[0];
    first.state = j.state;
    ReserveCalls(first);
    first.found.calls = j.table.calls;
    std::uint64_t told = 0;
    auto tellAll = [&] {
        std::uint64_t sum = 0;
        for (const auto& r : ranges) sum += r->separators.load(std::memory_order_relaxed);
        Tell(progress, told, sum);
    };
    scan::OpenRange(first.reader, src, first.begin, first.end);
    while (!scan::ScanRange(first.reader, first.state, first.found, scan::Offset(first.reader) + kProgressStride)) {
        first.separators.store(first.state.separators, std::memory_order_relaxed);
        tellAll();
    }
    first.separators.store(first.state.separators, std::memory_order_relaxed);
    j.state = first.state;
    j.table.calls = std::move(first.found.calls);
    j.error = first.reader.error;
    j.ended = first.reader.endOfLog;

    for (std::size_t k = 1; k < count; ++k) {
        Range& range = *ranges[k];
        {
            std::unique_lock<std::mutex> hold(lock);
            while (!range.done.load()) {
                changed.wait_for(hold, std::chrono::milliseconds(20));
                hold.unlock();
                tellAll();
                hold.lock();
            }
        }
        if (!j.ended) JoinRange(j, src, range);
        range.found.calls = {};  // taken into the table, or not the table's
    }
    for (pthread_t t : started) ::pthread_join(t, nullptr);
    tellAll();
    Publish(j);
    return j.error;
}


}  // namespace

int ScanLogFile(int fd, std::string_view targetDate, int parts, const ScanProgress& progress, std::size_t blockSize) {
    LogSource src;
    src.fd = fd;
    src.blockSize = blockSize == 0 ? kScanBlockSize : blockSize;
    struct stat info {};
    src.positional = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    const std::int64_t size = src.positional ? info.st_size : INT64_MAX;
    std::vector<std::int64_t> cuts = {0};
    // Asked for a number of parts (the tests), any file is cut into that
    // many, down to ranges of a block.
    if (src.positional) {
        auto find = [&src](std::int64_t from, std::int64_t limit) { return FindCut(src, from, limit); };
        cuts = parts > 0 ? scan::CutsFor(size, parts, static_cast<std::int64_t>(src.blockSize), find)
                         : scan::CutsFor(size, UsableProcessors(), scan::kSmallestRange, find);
    }
    return ScanInRanges(src, size, cuts, targetDate, progress, true);
}

void ScanLogBytes(std::string_view log, std::string_view targetDate, std::size_t blockSize) {
    ScanLogBytesInParts(log, targetDate, {}, blockSize);
}

void ScanLogBytesInParts(std::string_view log, std::string_view targetDate, std::span<const std::int64_t> cuts,
                         std::size_t blockSize) {
    LogSource src;
    src.memory = log;
    src.blockSize = blockSize == 0 ? kScanBlockSize : blockSize;
    const auto size = static_cast<std::int64_t>(log.size());
    const std::vector<std::int64_t> at = scan::CutsAfter(
        cuts, size, [&src](std::int64_t from, std::int64_t limit) { return FindCut(src, from, limit); });
    ScanInRanges(src, size, at, targetDate, {}, false);
}

int scan::ScanOpenedLog(const std::function<int(int fd)>& scanFile, const std::function<void()>& scanEmpty,
                        bool dated) {
    // O_NONBLOCK: a log swapped for a FIFO since start-up must not leave
    // the open waiting for a writer; with none, it reads as empty.
    const int fd = ::open(LogPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return errno;
    struct stat info {};
    std::tm local{};
    if (::fstat(fd, &info) != 0 || (dated && ::localtime_r(&info.st_mtime, &local) == nullptr)) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    if (dated) {
        LogUpdatedDate.assign(FormatDate(static_cast<std::uint16_t>(local.tm_mday),
                                         static_cast<std::uint16_t>(local.tm_mon + 1),
                                         static_cast<std::uint16_t>(local.tm_year + 1900), 5));
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // Only a regular file is a log.  A directory put in its place is the
    // error the view reports too; a device (/dev/zero never ends) reads as
    // empty, as a FIFO without a writer does.
    int error = 0;
    if (S_ISDIR(info.st_mode)) {
        error = EISDIR;
    } else if (S_ISREG(info.st_mode)) {
        error = scanFile(fd);
    } else {
        scanEmpty();
    }
    if (::close(fd) != 0 && error == 0) error = errno;
    return error;
}

int ScanLog(std::string_view targetDate, const ScanProgress& progress) {
    return scan::ScanOpenedLog([&](int fd) { return ScanLogFile(fd, targetDate, 0, progress); },
                               [&] { ScanLogBytes({}, targetDate); }, true);
}

}  // namespace vellogv
