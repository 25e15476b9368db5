// The scan of a range of dates on arbitrary bytes, against one scan per
// date of the same bytes.
//
// Input layout: byte 0 the size of the blocks the scan reads (1..256),
// bytes 1 and 2 two places where the log is cut (as a fraction of its
// size), byte 3 how much of the log's dates the range takes (all of them,
// or the first, middle or last stretch), the rest is the log.
//
// What must hold whatever the bytes: each date of the range has exactly
// the calls that the scan for that date alone finds, in the same order and
// with every field equal, however the log is cut; the summary of the same
// range counts those calls, their distinct users and their sums.
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/call_table.h"
#include "analysis/date_scan.h"
#include "analysis/log_dates.h"
#include "analysis/log_scanner.h"
#include "fuzz_check.h"

using namespace vellogv;

namespace {

bool SameCall(const CallRecord& a, const CallRecord& b) {
    return a.StartTime.view() == b.StartTime.view() && a.Minutes.view() == b.Minutes.view() &&
           a.Flags.view() == b.Flags.view() && a.UserName.view() == b.UserName.view() &&
           a.Speed.view() == b.Speed.view() && a.ScriptErrors == b.ScriptErrors &&
           a.PasswordErrors == b.PasswordErrors && a.FileOpenErrors == b.FileOpenErrors &&
           a.OtherErrors == b.OtherErrors && a.FilesReceived == b.FilesReceived && a.FilesSent == b.FilesSent &&
           a.MessagesPosted == b.MessagesPosted && a.PageMark == b.PageMark && a.StartOffset == b.StartOffset;
}

// The real dates any line of the log could carry as a separator's date:
// every dd-Mmm-yy or dd-Mmm-yyyy text in it (more than the separators
// carry; a date without calls costs only its one-date scan).
std::set<std::int32_t> CandidateDays(std::string_view log) {
    std::set<std::int32_t> days;
    for (std::size_t i = 0; i + 9 <= log.size(); ++i) {
        if (log[i + 2] != '-' || log[i + 6] != '-') continue;
        for (std::size_t length : {std::size_t{9}, std::size_t{11}}) {
            if (i + length > log.size()) continue;
            const std::string text = ExpandYear(log.substr(i, length));
            int month = 0;
            for (int m = 1; m <= 12; ++m)
                if (text.compare(3, 3, MonthNames[2][m]) == 0) month = m;
            auto digits = [&](std::size_t from, std::size_t n, int& value) {
                value = 0;
                for (std::size_t k = from; k < from + n; ++k) {
                    if (text[k] < '0' || text[k] > '9') return false;
                    value = value * 10 + (text[k] - '0');
                }
                return true;
            };
            int day = 0, year = 0;
            if (text.size() == 11 && month != 0 && digits(0, 2, day) && digits(7, 4, year) && year >= 1000 &&
                day >= 1 && day <= DaysInMonth(month, year)) {
                days.insert(DayNumber(day, month, year));
            }
        }
    }
    return days;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const std::size_t blockSize = 1 + data[0];
    const std::string_view log(reinterpret_cast<const char*>(data) + 4, size - 4);
    const std::set<std::int32_t> candidates = CandidateDays(log);
    if (candidates.empty() || candidates.size() > 64) return 0;

    std::vector<std::int32_t> days(candidates.begin(), candidates.end());
    std::size_t from = 0, to = days.size() - 1;
    switch (data[3] % 4) {
        case 1: to = days.size() / 2; break;
        case 2: from = days.size() / 3; to = from + days.size() / 3; break;
        case 3: from = days.size() / 2; break;
        default: break;
    }
    const DayRange range{days[from], days[to]};

    // One scan per date.
    std::map<std::int32_t, std::vector<CallRecord>> expected;
    for (std::size_t i = from; i <= to; ++i) {
        const std::int32_t day = days[i];
        // The date back as the scan's target text.
        std::int32_t lo = day;
        int y = 1000, m = 1, d = 1;
        for (y = 1000; DayNumber(1, 1, y + 1) <= lo; ++y) {
        }
        for (m = 1; m < 12 && DayNumber(1, m + 1, y) <= lo; ++m) {
        }
        d = lo - DayNumber(1, m, y) + 1;
        ScanLogBytes(log, FormatDate(static_cast<std::uint16_t>(d), static_cast<std::uint16_t>(m),
                                     static_cast<std::uint16_t>(y), 5),
                     blockSize);
        for (std::int64_t k = 1; k <= CallCount; ++k) expected[day].push_back(Calls[k]);
    }

    const std::int64_t cuts[] = {static_cast<std::int64_t>(log.size() * data[1] / 256),
                                 static_cast<std::int64_t>(log.size() * data[2] / 256)};
    const std::int64_t sorted[] = {std::min(cuts[0], cuts[1]), std::max(cuts[0], cuts[1])};
    for (std::span<const std::int64_t> at : {std::span<const std::int64_t>(), std::span<const std::int64_t>(sorted)}) {
        DateRangeResult found;
        ScanBytesDates(log, range, RangeKeeps::kCalls, found, at, blockSize);
        std::size_t dates = 0;
        for (const DateCalls& date : found.dates) {
            FUZZ_CHECK(date.day >= range.first && date.day <= range.last, "a date outside the range");
            const std::vector<CallRecord>& want = expected[date.day];
            FUZZ_CHECK(date.calls.size() == want.size(), "%zu calls on day %d, %zu of its own scan",
                       date.calls.size(), date.day, want.size());
            for (std::size_t k = 0; k < want.size(); ++k)
                FUZZ_CHECK(SameCall(date.calls[k], want[k]), "call %zu of day %d differs", k, date.day);
            ++dates;
        }
        std::size_t withCalls = 0;
        for (const auto& [day, calls] : expected) withCalls += !calls.empty();
        FUZZ_CHECK(dates == withCalls, "%zu dates with calls, %zu of their own scans", dates, withCalls);

        DateRangeResult sums;
        ScanBytesDates(log, range, RangeKeeps::kSums, sums, at, blockSize);
        FUZZ_CHECK(sums.dates.size() == withCalls, "%zu summary rows for %zu dates", sums.dates.size(), withCalls);
        std::set<std::string> names;
        for (const DateCalls& date : sums.dates) {
            DaySums want;
            NameNumbers numbers;
            for (const CallRecord& c : expected[date.day]) {
                AddCall(want, numbers, c);
                names.insert(std::string(c.UserName.view()));
            }
            FUZZ_CHECK(date.sums.calls == want.calls && date.sums.minutes == want.minutes &&
                           date.sums.filesReceived == want.filesReceived && date.sums.paged == want.paged &&
                           UserCount(date.sums) == UserCount(want),
                       "the sums of day %d differ", date.day);
        }
        FUZZ_CHECK(sums.names.size() == names.size(), "%zu names, %zu in the calls", sums.names.size(), names.size());
    }
    return 0;
}
