// The log scan on arbitrary bytes, for a target date taken from the input.
//
// Input layout: byte 0 picks the target date (even: the date of one of the
// log's own separator lines, so calls are found; odd: the next bytes, up
// to 16 of them, as they are), byte 1 the size of the blocks the scan reads
// (1..256, so line ends fall across block boundaries), the rest is the log.
//
// What must hold whatever the bytes: the table is in log order (offsets
// strictly increasing), every offset lies inside the log, before any
// Ctrl-Z, and at the start of a line whose separator date is the target
// (but for a first record filled without a call start, at offset 0);
// every kept call has a user name; the fields keep their shapes; and the
// result does not depend on how the log was cut into blocks, nor on whether
// it was scanned in one range or cut into ranges whose parts are joined
// (in memory, at every place a range may begin in turn, and from a file,
// each range on a thread of its own).
#include <fuzzer/FuzzedDataProvider.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/call_table.h"
#include "analysis/log_scanner.h"
#include "console/console.h"
#include "console/headless_backend.h"
#include "fuzz_check.h"

using namespace vellogv;

namespace {

constexpr unsigned char kSeparator = 0xC4;

// Where each line starts, read the way the log is read: a line ends at a
// CR, an LF right after the CR belongs to it, a Ctrl-Z ends the file.
struct Lines {
    std::vector<bool> isStart;
    std::size_t end = 0;  // the first Ctrl-Z, or the size
};

Lines FindLines(std::string_view log) {
    Lines l;
    l.end = log.find('\x1A');
    if (l.end == std::string_view::npos) l.end = log.size();
    l.isStart.assign(log.size() + 1, false);
    l.isStart[0] = true;
    for (std::size_t i = 0; i < l.end; ++i) {
        if (log[i] != '\r') continue;
        const std::size_t next = i + 1 < l.end && log[i + 1] == '\n' ? i + 2 : i + 1;
        l.isStart[next] = true;
    }
    return l;
}

// The first 255 bytes of the line at `at`, as the scan stores a line.
std::string_view LineAt(std::string_view log, const Lines& l, std::size_t at) {
    std::size_t stop = at;
    while (stop < l.end && log[stop] != '\r') ++stop;
    std::string_view line = log.substr(at, stop - at);
    return line.substr(0, 255);
}

std::string WithCentury(std::string_view date) {
    std::string d(date.substr(0, 11));
    if (d.size() == 9) d.insert(7, static_cast<unsigned char>(d[7]) >= '9' ? "19" : "20");
    return d;
}

// The date of a separator line: after its first blank, up to the first
// comma; nothing without a comma.
std::string SeparatorDate(std::string_view line) {
    const std::size_t blank = line.find(' ');
    if (blank != std::string_view::npos) line.remove_prefix(blank + 1);
    const std::size_t comma = line.find(',');
    if (comma == std::string_view::npos) return {};
    return WithCentury(line.substr(0, comma));
}

// A creation line has its first two characters taken off before it is
// looked at as a separator.
std::string_view AsClassified(std::string_view line) {
    if (!line.empty() && line[0] == '#') line.remove_prefix(line.size() < 2 ? line.size() : 2);
    return line;
}

struct Snapshot {
    std::int64_t count = 0;
    std::vector<CallRecord> calls;
    std::string created;
};

Snapshot Take() {
    Snapshot s;
    s.count = CallCount;
    for (std::int64_t i = 1; i <= CallCount; ++i) s.calls.push_back(Calls[i]);
    s.created = std::string(LogCreatedDate.view());
    return s;
}

bool SameRecord(const CallRecord& a, const CallRecord& b) {
    return a.StartTime.view() == b.StartTime.view() && a.Minutes.view() == b.Minutes.view() &&
           a.Flags.view() == b.Flags.view() && a.ScriptErrors == b.ScriptErrors &&
           a.PasswordErrors == b.PasswordErrors && a.FileOpenErrors == b.FileOpenErrors &&
           a.OtherErrors == b.OtherErrors && a.UserName.view() == b.UserName.view() &&
           a.Speed.view() == b.Speed.view() && a.FilesReceived == b.FilesReceived &&
           a.FilesSent == b.FilesSent && a.MessagesPosted == b.MessagesPosted && a.PageMark == b.PageMark &&
           a.StartOffset == b.StartOffset;
}

void CheckTable(std::string_view log, const Lines& lines, std::string_view target) {
    FUZZ_CHECK(CallCount >= 0, "CallCount %lld", static_cast<long long>(CallCount));
    FUZZ_CHECK(Calls.size() > CallCount, "table smaller than CallCount");
    const std::string wanted(target.substr(0, 11));
    std::int64_t previous = -1;
    for (std::int64_t i = 1; i <= CallCount; ++i) {
        const CallRecord& c = Calls[i];
        FUZZ_CHECK(!c.UserName.empty(), "call %lld has no user name", static_cast<long long>(i));
        FUZZ_CHECK(c.StartOffset > previous, "call %lld at %lld, not after %lld", static_cast<long long>(i),
                   static_cast<long long>(c.StartOffset), static_cast<long long>(previous));
        previous = c.StartOffset;
        FUZZ_CHECK(c.StartOffset >= 0 && static_cast<std::size_t>(c.StartOffset) < lines.end,
                   "call %lld at %lld, outside the log's %zu bytes", static_cast<long long>(i),
                   static_cast<long long>(c.StartOffset), lines.end);
        const auto at = static_cast<std::size_t>(c.StartOffset);
        FUZZ_CHECK(lines.isStart[at], "call %lld at %zu, not at a line start", static_cast<long long>(i), at);
        // An empty target equals the date of no separator seen yet, so the
        // lines before the first separator count (the dialog never asks
        // for it: its dates are never empty).
        if (wanted.empty()) continue;
        // The first record may also have been filled without a call start:
        // lines after a separator of the target date that opened no call
        // (the part after midnight of a call of the day before) go to the
        // record being filled, which then keeps its cleared offset, 0.
        if (i == 1 && at == 0) continue;
        const std::string_view sep = AsClassified(LineAt(log, lines, at));
        FUZZ_CHECK(!sep.empty() && static_cast<unsigned char>(sep[0]) == kSeparator,
                   "call %lld at %zu does not start at a separator line", static_cast<long long>(i), at);
        FUZZ_CHECK(SeparatorDate(sep) == wanted, "call %lld at %zu opened by a separator of another date",
                   static_cast<long long>(i), at);

        FUZZ_CHECK(c.Flags.size() == 4, "call %lld: Flags has %zu characters", static_cast<long long>(i),
                   c.Flags.size());
        const char letters[4] = {static_cast<char>(141), static_cast<char>(130), static_cast<char>(142),
                                 static_cast<char>(146)};
        for (std::size_t k = 0; k < 4; ++k)
            FUZZ_CHECK(c.Flags[k] == ' ' || c.Flags[k] == letters[k], "call %lld: flag %zu is byte %u",
                       static_cast<long long>(i), k, static_cast<unsigned char>(c.Flags[k]));
        FUZZ_CHECK(c.PageMark == ' ' || c.PageMark == '+' || c.PageMark == '*', "call %lld: page mark %u",
                   static_cast<long long>(i), static_cast<unsigned char>(c.PageMark));
        FUZZ_CHECK(c.ScriptErrors >= 0 && c.PasswordErrors >= 0 && c.FileOpenErrors >= 0 && c.OtherErrors >= 0 &&
                       c.FilesReceived >= 0 && c.FilesSent >= 0 && c.MessagesPosted >= 0,
                   "call %lld: a negative counter", static_cast<long long>(i));
        // A counter counts lines: no more of them than the log has bytes.
        const auto bound = static_cast<std::int64_t>(log.size());
        FUZZ_CHECK(c.ScriptErrors + c.PasswordErrors + c.FileOpenErrors + c.OtherErrors <= bound &&
                       c.FilesReceived <= bound && c.FilesSent <= bound && c.MessagesPosted <= bound,
                   "call %lld: a counter above the number of lines", static_cast<long long>(i));
        // The line after the separator opened the call: a "~" or "!" line.
        std::size_t next = at;
        while (next < lines.end && log[next] != '\r') ++next;
        if (next < lines.end) next += (next + 1 < lines.end && log[next + 1] == '\n') ? 2 : 1;
        FUZZ_CHECK(next < lines.end && (log[next] == '~' || log[next] == '!'),
                   "call %lld at %zu: the separator is not followed by a '~' or '!' line",
                   static_cast<long long>(i), at);
    }
}

// The log as a file in memory, read in blocks of one page and cut into
// ranges of a few pages, each scanned on a thread of its own.
Snapshot ScanAsFile(std::string_view log, std::string_view target) {
    const int fd = ::memfd_create("fuzz_scan_log", MFD_CLOEXEC);
    FUZZ_CHECK(fd >= 0, "memfd_create failed");
    FUZZ_CHECK(::write(fd, log.data(), log.size()) == static_cast<ssize_t>(log.size()), "write to memfd failed");
    FUZZ_CHECK(::lseek(fd, 0, SEEK_SET) == 0, "lseek failed");
    LogCreatedDate.clear();
    FUZZ_CHECK(ScanLogFile(fd, target, 4, {}, 4096) == 0, "the scan of the file failed");
    ::close(fd);
    return Take();
}

void CheckSame(const Snapshot& a, const Snapshot& b, const char* how) {
    FUZZ_CHECK(a.count == b.count, "%lld calls %s, %lld in one block", static_cast<long long>(a.count), how,
               static_cast<long long>(b.count));
    for (std::size_t i = 0; i < a.calls.size(); ++i)
        FUZZ_CHECK(SameRecord(a.calls[i], b.calls[i]), "call %zu differs %s", i + 1, how);
    FUZZ_CHECK(a.created == b.created, "the creation date differs %s", how);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t pick = data[0];
    const std::size_t blockSize = 1 + data[1];
    std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);

    std::string target;
    std::string_view log = rest;
    if (pick & 1) {
        const std::size_t n = std::min<std::size_t>(rest.size(), pick >> 4);
        target.assign(rest.substr(0, n));
        log = rest.substr(n);
    }
    const Lines lines = FindLines(log);
    if (!(pick & 1)) {
        // The date of the (pick/2 mod count)-th separator line of the log.
        std::vector<std::string> dates;
        for (std::size_t at = 0; at < lines.end; ++at) {
            if (!lines.isStart[at]) continue;
            const std::string_view line = AsClassified(LineAt(log, lines, at));
            if (!line.empty() && static_cast<unsigned char>(line[0]) == kSeparator) dates.push_back(SeparatorDate(line));
        }
        if (!dates.empty()) target = dates[(pick >> 1) % dates.size()];
    }

    headless::Install();
    LogCreatedDate.clear();
    ScanLogBytes(log, target, blockSize);
    CheckTable(log, lines, target);
    const Snapshot small = Take();

    // The same log read in one block gives the same table.
    LogCreatedDate.clear();
    ScanLogBytes(log, target);
    const Snapshot whole = Take();
    const std::string how = "with blocks of " + std::to_string(blockSize);
    CheckSame(small, whole, how.c_str());
    // Cut in two at each separator line in turn: the parts' join is the
    // one-range scan.
    for (std::size_t at = 0; at < lines.end; ++at) {
        if (!lines.isStart[at]) continue;
        const std::int64_t cut[] = {static_cast<std::int64_t>(at)};
        LogCreatedDate.clear();
        ScanLogBytesInParts(log, target, cut, blockSize);
        const std::string where = "cut after " + std::to_string(at);
        CheckSame(Take(), whole, where.c_str());
    }
    // Read from a file.  Repeated to more than a few pages, so that it is
    // cut into ranges whatever its size; the same bytes in memory are the
    // reference.
    if (!log.empty()) {
        std::string many(log);
        while (many.size() <= 3 * 4096) many += log;
        LogCreatedDate.clear();
        ScanLogBytes(many, target);
        const Snapshot inMemory = Take();
        CheckSame(ScanAsFile(many, target), inMemory, "read from a file");
    }
    return 0;
}
