// A read that fails in the middle of a big log, as a failing disk would make
// it fail.  The scan reads a file's blocks with pread, which this test program
// wraps (see CMakeLists.txt) to fail from a chosen place in the file on.
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "analysis/call_table.h"
#include "analysis/log_scanner.h"
#include "console/headless_backend.h"
#include "console/text.h"

namespace {

int g_failFd = -1;
off_t g_failFrom = -1;  // a pread of g_failFd reaching this offset fails with EIO
off_t g_endFrom = -1;   // g_failFd reads as if the file ended at this offset

}  // namespace

extern "C" ssize_t __real_pread(int fd, void* buffer, size_t count, off_t offset);

extern "C" ssize_t __wrap_pread(int fd, void* buffer, size_t count, off_t offset) {
    if (fd == g_failFd && g_failFrom >= 0 && offset + static_cast<off_t>(count) > g_failFrom) {
        errno = EIO;
        return -1;
    }
    if (fd == g_failFd && g_endFrom >= 0 && offset + static_cast<off_t>(count) > g_endFrom) {
        count = offset < g_endFrom ? static_cast<size_t>(g_endFrom - offset) : 0;
    }
    return __real_pread(fd, buffer, count, offset);
}

namespace vellogv {
namespace {

constexpr std::string_view kDate = "07-Aug-2001";
constexpr std::size_t kBlock = 4096;

std::string Call(int n) {
    const std::string hour = (n % 24 < 10 ? "0" : "") + std::to_string(n % 24);
    std::string call = std::string("─────────────── "_cp) + "07-Aug-01, Tue, node 1\r\n";
    call += "~ " + hour + ":00:05 Connect Baud: 33600... V34\r\n";
    call += "~ " + hour + ":00:10 Caller " + std::to_string(n) + " on-line\r\n";
    for (int i = 0; i < n % 5; ++i) call += "* " + hour + ":01:00 ZS: File PART" + std::to_string(i) + ".ZIP\r\n";
    call += "+ " + hour + ":02:00 Posting message #" + std::to_string(n) + "\r\n";
    call += "~ " + hour + ":03:00 Caller " + std::to_string(n) + " terminated call: 3 min.\r\n";
    call += ": " + hour + ":03:01 Exiting with errorlevel 0\r\n";
    return call;
}

std::vector<std::string> Table() {
    std::vector<std::string> out;
    for (std::int64_t i = 1; i <= CallCount; ++i) {
        const CallRecord& c = Calls[i];
        out.push_back(std::string(c.UserName.view()) + "|" + std::string(c.Speed.view()) + "|" +
                      std::to_string(c.FilesSent) + "|" + std::to_string(c.MessagesPosted) + "|" +
                      std::string(c.Minutes.view()) + "|" + std::to_string(c.StartOffset));
    }
    return out;
}

// A log of 24 blocks.
std::string BigLog() {
    std::string log;
    for (int n = 0; log.size() < 24 * kBlock; ++n) log += Call(n);
    return log;
}

// Writes `bytes` to a new file named after the template `name`.
bool WriteTemporary(char* name, const std::string& bytes) {
    const int fd = ::mkstemp(name);
    if (fd < 0) return false;
    const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return ::close(fd) == 0 && written;
}

TEST(ReadErrorsTest, AFailedReadEndsTheScanWithItsNumberAndTheCallsBeforeIt) {
    headless::Install();
    const std::string log = BigLog();
    char name[] = "/tmp/vellogv_read_errors_XXXXXX";
    ASSERT_TRUE(WriteTemporary(name, log));

    // In one range and in four, the error in the first block and in a
    // later one.
    for (int parts : {1, 4}) {
        for (std::size_t failBlock : {std::size_t{0}, std::size_t{9}}) {
            // The reference: the bytes before the failed block, as a log of
            // their own (the scan ends there as at the end of a file).
            ScanLogBytes(std::string_view(log).substr(0, failBlock * kBlock), kDate);
            const std::vector<std::string> expected = Table();
            if (failBlock > 0) {
                ASSERT_GT(expected.size(), 10u);
            }

            const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            g_failFd = fd;
            g_failFrom = static_cast<off_t>(failBlock * kBlock);
            EXPECT_EQ(ScanLogFile(fd, kDate, parts, {}, kBlock), EIO) << parts << " parts, block " << failBlock;
            g_failFd = -1;
            g_failFrom = -1;
            ::close(fd);
            EXPECT_EQ(Table(), expected) << parts << " parts, block " << failBlock;
        }
    }
    ::unlink(name);
}

// A log cut shorter while it is scanned (here: it reads as if it ended
// in the middle of a line, while its size said more): the scan ends where
// the file ended, as a scan of the shorter log does, without an error,
// however many ranges were scanned past that place.
TEST(ReadErrorsTest, ALogThatShrinksDuringTheScanEndsWhereItEnded) {
    headless::Install();
    const std::string log = BigLog();
    char name[] = "/tmp/vellogv_read_errors_XXXXXX";
    ASSERT_TRUE(WriteTemporary(name, log));
    for (int parts : {1, 4}) {
        for (std::size_t endAt : {std::size_t{5} * kBlock + 123, log.size() / 2 + 7}) {
            ScanLogBytes(std::string_view(log).substr(0, endAt), kDate);
            const std::vector<std::string> expected = Table();
            ASSERT_GT(expected.size(), 10u);
            const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            g_failFd = fd;
            g_endFrom = static_cast<off_t>(endAt);
            EXPECT_EQ(ScanLogFile(fd, kDate, parts, {}, kBlock), 0) << parts << " parts, end at " << endAt;
            g_failFd = -1;
            g_endFrom = -1;
            ::close(fd);
            EXPECT_EQ(Table(), expected) << parts << " parts, end at " << endAt;
        }
    }
    ::unlink(name);
}

}  // namespace
}  // namespace vellogv
