#include "analysis/log_scanner.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <condition_variable>
#include <memory>
#include <mutex>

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
// The log is read in large blocks.  Line ends are found 64 bytes at a time:
// vector compares give a bit mask of the CRs in a chunk, kept while the
// chunk is in use, so a short line costs a bit scan rather than a library
// call.  A line is handed out as a view into the block; only a line that
// runs across the end of a block is copied, into `carry`, and only its first
// 255 characters.  Nothing in the block is ever written, so a log in memory
// is scanned in place.

struct ReadAhead;

struct LogReader {
    int fd = -1;                   // the file, or -1 for a log in memory
    ReadAhead* ahead = nullptr;    // the thread that reads the file's blocks, if one runs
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
};

// ---------------------------------------------------------------------------
// Reading ahead.
//
// Copying a big file out of the page cache takes the kernel about as long
// as the scan of its lines: a second thread reads the next blocks while the
// scan works on the current one, so the two overlap.  The file is still read
// once, strictly forward, into a few fixed buffers: the thread fills a
// buffer while it is free, and the scan hands each block back when it moves
// on to the next.

struct ReadAhead {
    static constexpr int kSlots = 3;

    int fd = -1;
    std::size_t capacity = 0;
    char* buffers[kSlots] = {};
    std::size_t sizes[kSlots] = {};
    int errors[kSlots] = {};

    std::mutex lock;
    std::condition_variable changed;
    std::uint64_t filled = 0;    // blocks read so far
    std::uint64_t released = 0;  // blocks the scan is done with
    std::uint64_t next = 0;      // the block the scan takes next
    bool holding = false;        // the scan is reading block next - 1
    bool stop = false;           // the scan has ended: read no more
};

void* ReadAheadThread(void* arg) {
    ReadAhead& a = *static_cast<ReadAhead*>(arg);
    for (;;) {
        std::uint64_t block;
        {
            std::unique_lock<std::mutex> hold(a.lock);
            a.changed.wait(hold, [&] { return a.stop || a.filled - a.released < ReadAhead::kSlots; });
            if (a.stop) return nullptr;
            block = a.filled;
        }
        const auto slot = static_cast<int>(block % ReadAhead::kSlots);
        ssize_t got;
        do {
            got = ::read(a.fd, a.buffers[slot], a.capacity);
        } while (got < 0 && errno == EINTR);
        const int error = got < 0 ? errno : 0;
        {
            std::lock_guard<std::mutex> hold(a.lock);
            a.sizes[slot] = got < 0 ? 0 : static_cast<std::size_t>(got);
            a.errors[slot] = error;
            ++a.filled;
        }
        a.changed.notify_all();
        if (got <= 0) return nullptr;  // the end of the file, or an error: nothing follows
    }
}

// The next block of the file for the scan: hands back the one it had and
// waits until the thread has read the next.  Its size, 0 at the end; an
// error is left in `error`.
std::size_t TakeBlock(ReadAhead& a, const char*& block, int& error) {
    std::unique_lock<std::mutex> hold(a.lock);
    if (a.holding) {
        ++a.released;
        a.changed.notify_all();
    }
    a.changed.wait(hold, [&] { return a.filled > a.next; });
    const auto slot = static_cast<int>(a.next % ReadAhead::kSlots);
    ++a.next;
    a.holding = true;
    block = a.buffers[slot];
    error = a.errors[slot];
    return a.sizes[slot];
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
void RunScan(LogReader& r, std::string_view targetDate) {
#if VELLOGV_SCAN_HAS_WIDE
    if (std::getenv("VELLOGV_SCAN_BASELINE") == nullptr && __builtin_cpu_supports("avx2") &&
        __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt")) {
        wide::RunScan(r, targetDate);
        return;
    }
#endif
    baseline::RunScan(r, targetDate);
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

    // A regular file of more than one block is read ahead by a thread of
    // its own.  Anything else (a pipe could keep a read waiting for ever,
    // and the thread must be able to stop when the scan ends early at a
    // Ctrl-Z) is read block by block as the scan goes.
    struct stat info {};
    const bool readAhead = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                           info.st_size - ::lseek(fd, 0, SEEK_CUR) > static_cast<off_t>(bufferSize);
    const int slots = readAhead ? ReadAhead::kSlots : 1;
    std::unique_ptr<char, AlignedFree> buffers[ReadAhead::kSlots];
    for (int i = 0; i < slots; ++i) {
        buffers[i].reset(static_cast<char*>(std::aligned_alloc(kBufferAlignment, bufferSize)));
        if (!buffers[i]) return kErrorOutOfMemory;
    }
    r.buffer = buffers[0].get();

    ReadAhead ahead;
    pthread_t thread{};
    bool running = false;
    if (readAhead) {
        ahead.fd = fd;
        ahead.capacity = bufferSize;
        for (int i = 0; i < slots; ++i) ahead.buffers[i] = buffers[i].get();
        // Signals stay with the main thread, where the terminal's handlers
        // expect to run.
        sigset_t all, old;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &old);
        running = pthread_create(&thread, nullptr, ReadAheadThread, &ahead) == 0;
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        if (running) r.ahead = &ahead;  // else read as the scan goes
    }

    RunScan(r, targetDate);

    if (running) {
        {
            std::lock_guard<std::mutex> hold(ahead.lock);
            ahead.stop = true;
        }
        ahead.changed.notify_all();
        pthread_join(thread, nullptr);
    }
    return r.error;
}

void ScanLogBytes(std::string_view log, std::string_view targetDate, std::size_t bufferSize) {
    if (bufferSize == 0) bufferSize = kScanBufferSize;
    LogReader r;
    r.memory = log.data();
    r.memoryLeft = log.size();
    r.capacity = bufferSize;
    RunScan(r, targetDate);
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
