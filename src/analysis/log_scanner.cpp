#include "analysis/log_scanner.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
// A second copy of the scan is built for AVX2 and chosen when the CPU has it.
#define VELLOGV_SCAN_HAS_WIDE 1
#else
#define VELLOGV_SCAN_HAS_WIDE 0
#endif

#include "analysis/call_table.h"
#include "analysis/log_dates.h"
#include "console/console.h"
#include "console/runtime_error.h"
#include "console/text.h"

namespace vellogv {

namespace {

constexpr std::size_t kStoredLineLength = 255;  // the rest of a longer line is skipped
constexpr std::size_t kBufferAlignment = 4096;
// Every line handed out has this many readable bytes after its end, so that
// the text search can load 64 bytes, plus the length of a text looked for,
// from any position inside it.
constexpr std::size_t kLineSlack = 96;
constexpr char kEndOfFile = 26;                  // Ctrl-Z: nothing after it is read
constexpr unsigned char kSeparatorMark = 0xC4;   // ─
constexpr std::string_view kSpinnerChars = "|/-\\";
constexpr auto kWaitText = "Подождите.."_cp;
constexpr int kStatusColumn = 66;
constexpr int kSpinnerColumn = 78;
constexpr int kStatusRow = 25;
constexpr int kStatusWidth = 13;

constexpr char kNewUserFlag = static_cast<char>(141);   // Н
constexpr char kImportantFlag = static_cast<char>(130); // В
constexpr char kErrorsFlag = static_cast<char>(142);    // О
constexpr char kLockedFlag = static_cast<char>(146);    // Т
constexpr auto kNoLength = "ПЛН"_cp;

// ---------------------------------------------------------------------------
// Reading lines.
//
// The log is read in large blocks.  A line's end is found with vector
// compares, 64 bytes at a time from where the line starts, or taken from
// the list of the block's CRs that the read-ahead made.  A line is handed
// out as a view into the block; only a line that runs across the end of a
// block (or ends too near it) is copied, into `carry`, and only its first
// 255 characters.  Nothing in the block is ever written, so a log in memory
// is scanned in place.

struct ReadAhead;

struct LogReader {
    int fd = -1;                   // the file, or -1 for a log in memory
    ReadAhead* ahead = nullptr;    // the threads that read the file's blocks, if they run
    const char* memory = nullptr;  // the rest of a log in memory
    std::size_t memoryLeft = 0;
    char* buffer = nullptr;        // the file's block (unused for memory)
    std::size_t capacity = 0;

    const char* block = nullptr;   // the bytes of the current block
    const char* pos = nullptr;     // next unread byte
    const char* end = nullptr;     // end of the usable bytes (a Ctrl-Z cuts it)
    std::size_t blockSize = 0;     // bytes the block came with
    std::int64_t blockOffset = 0;  // file offset of block[0]
    bool done = false;             // no block will follow: end of file, Ctrl-Z or an error
    bool skipLf = false;           // the last line's CR ended a block; an LF opening the next is its
    int error = 0;

    const char* chunk = nullptr;   // the 64 bytes (fewer at a block's end) that `crMask` describes
    const char* chunkEnd = nullptr;
    std::uint64_t crMask = 0;      // bit i: chunk[i] is a CR

    // A line that runs across the end of a block, or one that ends too
    // close to it for the wide text search to read past its end.
    char carry[kStoredLineLength + kLineSlack] = {};

    // The CRs of the current block, as offsets from `block`, when the
    // read-ahead has listed them (else nullptr): every CR of the block up
    // to the last one listed.  ends[nextEnd] is at or after the line last
    // taken from the list.  facts[k], when there are facts, holds what the
    // line rules look for in the line that ends at ends[k].
    const std::uint32_t* ends = nullptr;
    const struct LineFacts* facts = nullptr;
    std::size_t endCount = 0;
    std::size_t nextEnd = 0;
};

// What the line rules search a line for, found ahead of the scan: which of
// the texts of its kind it holds, and where (0-based, kNoPlace when not
// there).  Bits and places by kind:
//   "!"  bits 0-4: the error and notice texts
//   "*"  bits 0-1: "ZR: File", "ZS: File"
//   "+"  bit 0: "Posting message"
//   ":"  bit 0: "Exiting"
//   "&"  no bits
//   "~"  bits 0-3: "on-line", "terminated call", "Baud:", "New user";
//        at[0..5]: "on-line", "terminated call", ": ", "...", "call: ", "min."
// kFactsKnown is set once the facts are there.
// Plain bytes, made without being cleared: the readers write every entry
// the scan reads.
struct LineFacts {
    std::uint16_t found;
    std::uint8_t at[6];
};
constexpr std::uint16_t kFactsKnown = 0x8000;
// Set for a line that does more than count: an event line, a page request,
// an "Exiting" line.
constexpr std::uint16_t kChangesCall = 0x4000;
constexpr std::uint8_t kNoPlace = 255;  // a text of at least 2 bytes starts at 253 at most

// The most CRs listed for a block: one per 16 bytes, more than a block of
// log lines ever has.  Where a block holds more, the rest of it is read
// without the list.
std::size_t ListCapacity(std::size_t blockSize) { return blockSize / 16 + 64; }

// ---------------------------------------------------------------------------
// Reading ahead.
//
// Copying a big file out of the page cache takes the kernel about as long
// as the scan of its lines, and searching a line for the texts its rules
// look for does not depend on any line before it.  So a few threads read
// the next blocks of the file while the scan works on the current one: each
// takes the next block not yet read, reads it at its place in the file,
// finds where a Ctrl-Z cuts it, lists its CRs, and (with more than one such
// thread) records for each line what its rules look for.  The scan takes
// the blocks in order and is left with the rules themselves; it goes from
// line to line without searching for line ends or texts.  The file is read
// once, forward, into a fixed set of buffers, each block into the buffer
// of its turn once the scan has handed that buffer back.

// Lists the CRs in block[0, size) as offsets, at most `capacity` of them
// and only whole 64-byte stretches of them; returns how many.
using ListEnds = std::size_t (*)(const char* block, std::size_t size, std::uint32_t* ends, std::size_t capacity);
// Fills facts[1 .. count - 1] for the lines of the block that end at
// ends[1 ..], as far as they lie inside it with the search's slack after
// them (`end` is where the usable bytes stop).  The first line may have
// begun in the block before, so facts[0] stays unknown.
using FindFacts = void (*)(const char* block, const char* end, const std::uint32_t* ends, std::size_t count,
                           LineFacts* facts);
// Whether block[0, size) holds the n bytes of `text`.
using BlockHoldsText = bool (*)(const char* block, std::size_t size, const char* text, std::size_t n);

struct AheadBlock {
    const char* bytes = nullptr;
    std::size_t size = 0;    // as read: less than a whole block at the end of the file
    std::size_t usable = 0;  // up to a Ctrl-Z, or all of it
    int error = 0;
    const std::uint32_t* ends = nullptr;
    const LineFacts* facts = nullptr;  // nullptr when no facts were found
    std::size_t endCount = 0;
};

struct ReadAhead {
    static constexpr int kMaxReaders = 4;
    static constexpr int kSlots = 2 * kMaxReaders;

    int fd = -1;
    off_t start = 0;  // where the file stood: block b is read from start + b * capacity
    // The target date's day and month ("07-Aug-"), as its separator lines
    // write it; empty: every block.  Only the lines of a call are read one
    // by one, and the calls of the date are in the blocks that hold its
    // separator lines (or just after them, where the scan does without).
    std::string_view dayAndMonth;
    std::size_t capacity = 0;
    std::size_t listCapacity = 0;
    ListEnds listEnds = nullptr;
    FindFacts findFacts = nullptr;  // nullptr: lists only
    BlockHoldsText blockHolds = nullptr;
    char* buffers[kSlots] = {};
    std::uint32_t* endLists[kSlots] = {};
    LineFacts* factLists[kSlots] = {};

    std::mutex lock;
    std::condition_variable changed;
    AheadBlock blocks[kSlots];
    std::uint64_t readyBlock[kSlots] = {};  // block number + 1 that a slot holds, once read
    std::uint64_t claimed = 0;              // blocks taken by the readers so far
    std::uint64_t released = 0;             // blocks the scan is done with
    std::uint64_t last = ~std::uint64_t{0}; // the block the file ended in: none after it is read
    std::uint64_t next = 0;                 // the block the scan takes next
    bool holding = false;                   // the scan is reading block next - 1
    bool stop = false;                      // the scan has ended: read no more
};

void* ReadAheadThread(void* arg) {
    ReadAhead& a = *static_cast<ReadAhead*>(arg);
    for (;;) {
        std::uint64_t block;
        {
            std::unique_lock<std::mutex> hold(a.lock);
            a.changed.wait(hold, [&] { return a.stop || a.claimed > a.last || a.claimed < a.released + ReadAhead::kSlots; });
            if (a.stop || a.claimed > a.last) return nullptr;
            block = a.claimed++;
        }
        const auto slot = static_cast<int>(block % ReadAhead::kSlots);
        AheadBlock b;
        b.bytes = a.buffers[slot];
        const off_t from = a.start + static_cast<off_t>(block * a.capacity);
        while (b.size < a.capacity) {
            const ssize_t got = ::pread(a.fd, a.buffers[slot] + b.size, a.capacity - b.size,
                                        from + static_cast<off_t>(b.size));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) b.error = errno;
            if (got <= 0) break;
            b.size += static_cast<std::size_t>(got);
        }
        if (b.error != 0) b.size = 0;  // the block is lost: the scan ends with the error there
        const void* z = std::memchr(b.bytes, kEndOfFile, b.size);
        b.usable = z != nullptr ? static_cast<std::size_t>(static_cast<const char*>(z) - b.bytes) : b.size;
        const bool mayHoldCalls =
            a.dayAndMonth.empty() || a.blockHolds(b.bytes, b.usable, a.dayAndMonth.data(), a.dayAndMonth.size());
        if (mayHoldCalls) {
            b.ends = a.endLists[slot];
            b.endCount = a.listEnds(b.bytes, b.usable, a.endLists[slot], a.listCapacity);
            if (a.findFacts != nullptr) {
                a.findFacts(b.bytes, b.bytes + b.usable, b.ends, b.endCount, a.factLists[slot]);
                b.facts = a.factLists[slot];
            }
        }
        {
            std::lock_guard<std::mutex> hold(a.lock);
            a.blocks[slot] = b;
            a.readyBlock[slot] = block + 1;
            if (b.size < a.capacity && block < a.last) a.last = block;
        }
        a.changed.notify_all();
    }
}

// The next block of the file for the scan: hands back the one it had and
// waits until it has been read.
AheadBlock TakeBlock(ReadAhead& a) {
    std::unique_lock<std::mutex> hold(a.lock);
    if (a.holding) {
        ++a.released;
        a.changed.notify_all();
    }
    const auto slot = static_cast<int>(a.next % ReadAhead::kSlots);
    a.changed.wait(hold, [&] { return a.readyBlock[slot] == a.next + 1; });
    ++a.next;
    a.holding = true;
    return a.blocks[slot];
}

namespace baseline {
#define VELLOGV_SCAN_WIDE 0
#include "analysis/log_scanner_kernel.inc"
#undef VELLOGV_SCAN_WIDE
}  // namespace baseline

#if VELLOGV_SCAN_HAS_WIDE
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi,bmi2,popcnt"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi,bmi2,popcnt")
#endif
namespace wide {
#define VELLOGV_SCAN_WIDE 1
#include "analysis/log_scanner_kernel.inc"
#undef VELLOGV_SCAN_WIDE
}  // namespace wide
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

// Chosen once per scan, so that the whole loop runs in one instruction set.
// VELLOGV_SCAN_BASELINE in the environment forces the baseline copy (to test
// it on a machine that has AVX2).
bool UseWide() {
#if VELLOGV_SCAN_HAS_WIDE
    return std::getenv("VELLOGV_SCAN_BASELINE") == nullptr && __builtin_cpu_supports("avx2") &&
           __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
#else
    return false;
#endif
}

void RunScan(LogReader& r, std::string_view targetDate, bool useWide) {
#if VELLOGV_SCAN_HAS_WIDE
    if (useWide) {
        wide::RunScan(r, targetDate);
        return;
    }
#endif
    (void)useWide;
    baseline::RunScan(r, targetDate);
}

// The read-ahead's work, from the same copy of the scan as the scan itself.
struct ReaderWork {
    ListEnds listEnds;
    FindFacts findFacts;
    BlockHoldsText blockHolds;
};

ReaderWork ReaderWorkFor(bool useWide) {
#if VELLOGV_SCAN_HAS_WIDE
    if (useWide) return {wide::ListLineEnds, wide::FindLineFacts, wide::BlockHolds};
#endif
    (void)useWide;
    return {baseline::ListLineEnds, baseline::FindLineFacts, baseline::BlockHolds};
}

// Readers for the read-ahead: one per spare processor, up to the most.  A
// single reader has time only to read and list; with more, they also find
// the lines' facts.
// VELLOGV_SCAN_READERS in the environment sets the number (to test both
// ways on any machine).
int ReaderCount() {
    if (const char* forced = std::getenv("VELLOGV_SCAN_READERS")) {
        const long n = std::strtol(forced, nullptr, 10);
        if (n >= 1 && n <= ReadAhead::kMaxReaders) return static_cast<int>(n);
    }
    // The processors this process may run on (a container or taskset may
    // give it fewer than the machine has).
    cpu_set_t mine;
    CPU_ZERO(&mine);
    const long online = ::sched_getaffinity(0, sizeof mine, &mine) == 0 ? CPU_COUNT(&mine)
                                                                          : ::sysconf(_SC_NPROCESSORS_ONLN);
    const long spare = online > 1 ? online - 1 : 1;
    return static_cast<int>(spare < ReadAhead::kMaxReaders ? spare : ReadAhead::kMaxReaders);
}

}  // namespace

int ScanLogFile(int fd, std::string_view targetDate, std::size_t bufferSize) {
    if (bufferSize == 0) bufferSize = kScanBufferSize;
    // Page-aligned: the kernel copies into an aligned buffer several times
    // faster than into one that is off by 16 bytes, as a plain new[] of
    // this size gives.
    struct AlignedFree {
        void operator()(char* p) const { std::free(p); }
    };
    bufferSize = (bufferSize + kBufferAlignment - 1) / kBufferAlignment * kBufferAlignment;
    LogReader r;
    r.fd = fd;
    r.capacity = bufferSize;

    // A regular file of more than one block is read ahead by threads of
    // its own.  Anything else (a pipe could keep a read waiting for ever,
    // and the threads must be able to stop when the scan ends early at a
    // Ctrl-Z) is read block by block as the scan goes.
    struct stat info {};
    const off_t start = ::lseek(fd, 0, SEEK_CUR);
    const bool readAhead = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && start >= 0 &&
                           info.st_size - start > static_cast<off_t>(bufferSize);
    const int readers = readAhead ? ReaderCount() : 0;
    const int slots = readAhead ? ReadAhead::kSlots : 1;
    const std::size_t listCapacity = ListCapacity(bufferSize);
    std::unique_ptr<char, AlignedFree> buffers[ReadAhead::kSlots];
    std::unique_ptr<std::uint32_t[]> endLists[ReadAhead::kSlots];
    std::unique_ptr<LineFacts[]> factLists[ReadAhead::kSlots];
    for (int i = 0; i < slots; ++i) {
        buffers[i].reset(static_cast<char*>(std::aligned_alloc(kBufferAlignment, bufferSize)));
        if (!buffers[i]) return kErrorOutOfMemory;
        if (readAhead) {
            endLists[i].reset(new (std::nothrow) std::uint32_t[listCapacity]);
            if (!endLists[i]) return kErrorOutOfMemory;
        }
        if (readers > 1) {
            factLists[i].reset(new (std::nothrow) LineFacts[listCapacity]);
            if (!factLists[i]) return kErrorOutOfMemory;
        }
    }
    r.buffer = buffers[0].get();
    const bool useWide = UseWide();

    ReadAhead ahead;
    pthread_t threads[ReadAhead::kMaxReaders]{};
    int running = 0;
    if (readAhead) {
        ahead.fd = fd;
        ahead.start = start;
        if (targetDate.size() == 11) ahead.dayAndMonth = targetDate.substr(0, 7);
        ahead.capacity = bufferSize;
        ahead.listCapacity = listCapacity;
        const ReaderWork work = ReaderWorkFor(useWide);
        ahead.listEnds = work.listEnds;
        ahead.blockHolds = work.blockHolds;
        if (readers > 1) ahead.findFacts = work.findFacts;
        for (int i = 0; i < slots; ++i) {
            ahead.buffers[i] = buffers[i].get();
            ahead.endLists[i] = endLists[i].get();
            ahead.factLists[i] = factLists[i].get();
        }
        // Signals stay with the main thread, where the terminal's handlers
        // expect to run.
        sigset_t all, old;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &old);
        while (running < readers && pthread_create(&threads[running], nullptr, ReadAheadThread, &ahead) == 0)
            ++running;
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        if (running > 0) r.ahead = &ahead;  // else read as the scan goes
    }

    RunScan(r, targetDate, useWide);

    if (running > 0) {
        {
            std::lock_guard<std::mutex> hold(ahead.lock);
            ahead.stop = true;
        }
        ahead.changed.notify_all();
        for (int i = 0; i < running; ++i) pthread_join(threads[i], nullptr);
    }
    return r.error;
}

void ScanLogBytes(std::string_view log, std::string_view targetDate, std::size_t bufferSize) {
    if (bufferSize == 0) bufferSize = kScanBufferSize;
    LogReader r;
    r.memory = log.data();
    r.memoryLeft = log.size();
    r.capacity = bufferSize;
    RunScan(r, targetDate, UseWide());
}

void ScanLog(std::string_view targetDate) {
    CurrentAttr = 0x78;
    WriteAt(kStatusColumn, kStatusRow, kWaitText);

    // O_NONBLOCK: a log swapped for a FIFO since start-up must not leave
    // the open waiting for a writer; with none, it reads as empty.
    const int fd = ::open(LogPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) RunTimeError(errno, LogPath);
    struct stat info {};
    if (::fstat(fd, &info) != 0) RunTimeError(errno, LogPath);
    std::tm local{};
    if (::localtime_r(&info.st_mtime, &local) == nullptr) RunTimeError(errno, LogPath);
    LogUpdatedDate.assign(FormatDate(static_cast<std::uint16_t>(local.tm_mday),
                                     static_cast<std::uint16_t>(local.tm_mon + 1),
                                     static_cast<std::uint16_t>(local.tm_year + 1900), 5));
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    // Only a regular file is a log.  A directory put in its place is the
    // error the view reports too; a device (/dev/zero never ends) reads as
    // empty, as a FIFO without a writer does.
    if (S_ISDIR(info.st_mode)) RunTimeError(EISDIR, LogPath);
    const int error = S_ISREG(info.st_mode) ? ScanLogFile(fd, targetDate) : (ScanLogBytes({}, targetDate), 0);
    if (error != 0) RunTimeError(error, LogPath);
    if (::close(fd) != 0) RunTimeError(errno, LogPath);

    MoveCursor(kStatusColumn, kStatusRow);
    WriteText(' ', kStatusWidth);
}

}  // namespace vellogv
