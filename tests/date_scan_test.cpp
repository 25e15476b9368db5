// The scan of a range of dates against the scan of each date alone.
#include "analysis/date_scan.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "analysis/call_table.h"
#include "analysis/log_dates.h"
#include "analysis/log_scanner.h"
#include "analysis/scan_parts.h"
#include "log_generator.h"

namespace vellogv {
namespace {

// A record as one line of text, every field in it.
std::string Row(const CallRecord& c) {
    std::string s;
    for (std::string_view t : {c.StartTime.view(), c.Minutes.view(), c.Flags.view(), c.UserName.view(), c.Speed.view()}) {
        s.append(t);
        s += '|';
    }
    for (std::int64_t n : {c.ScriptErrors, c.PasswordErrors, c.FileOpenErrors, c.OtherErrors, c.FilesReceived,
                           c.FilesSent, c.MessagesPosted, c.StartOffset}) {
        s += std::to_string(n);
        s += '|';
    }
    s += c.PageMark;
    return s;
}

std::string Generate(const genlog::Options& options) {
    genlog::Plan plan;
    std::string error;
    EXPECT_TRUE(genlog::MakePlan(options, plan, error)) << error;
    char* bytes = nullptr;
    std::size_t size = 0;
    std::FILE* out = ::open_memstream(&bytes, &size);
    genlog::Summary summary;
    EXPECT_TRUE(genlog::WriteLog(plan, out, {}, summary));
    std::fclose(out);
    std::string log(bytes, size);
    std::free(bytes);
    return log;
}

std::vector<std::string> Lines(const std::string& log) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at; (at = log.find("\r\n", from)) != std::string::npos; from = at + 2)
        lines.push_back(log.substr(from, at - from));
    lines.push_back(log.substr(from));
    return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string log;
    for (std::size_t i = 0; i < lines.size(); ++i) log += lines[i] + (i + 1 < lines.size() ? "\r\n" : "");
    return log;
}

bool IsSeparator(const std::string& line) { return !line.empty() && line[0] == '\xC4'; }

// The days of a log out of order, some twice: dates that come back.
std::string DaysShuffled(const std::string& log, std::mt19937& rng) {
    std::vector<std::vector<std::string>> days(1);
    std::string lastDate;
    for (const std::string& line : Lines(log)) {
        if (IsSeparator(line)) {
            const std::string date = line.substr(0, line.find(','));
            if (date != lastDate && !days.back().empty()) days.emplace_back();
            lastDate = date;
        }
        days.back().push_back(line);
    }
    std::shuffle(days.begin() + 1, days.end(), rng);
    for (std::size_t i = 0, n = days.size() / 4; i < n; ++i) days.push_back(days[1 + rng() % (days.size() - 1)]);
    std::vector<std::string> lines;
    for (const auto& day : days) lines.insert(lines.end(), day.begin(), day.end());
    return Joined(lines);
}

// Lines dropped, doubled and cut; separator lines where they are read as
// a page request's answer or a separator's next line; stray "Exiting"
// lines, creation lines that act as separators, CRs and LFs.
std::string LinesBroken(const std::string& log, std::mt19937& rng) {
    const std::vector<std::string> in = Lines(log);
    std::vector<std::string> separators;
    for (const std::string& line : in)
        if (IsSeparator(line)) separators.push_back(line);
    if (separators.empty()) separators.push_back("\xC4 01-Jan-01, x");
    std::uniform_int_distribution<int> percent(0, 999);
    std::vector<std::string> out;
    for (std::string line : in) {
        const int roll = percent(rng);
        if (roll < 20) continue;
        if (roll < 40) out.push_back(line);
        else if (roll < 60) line = line.substr(0, rng() % (line.size() + 1));
        else if (roll < 70) line += std::string(300, 'x');
        else if (roll < 80) line += "\rstray\n";
        out.push_back(line);
        const std::string& any = separators[rng() % separators.size()];
        if (line[0] == '&' && line.find("Page_SysOp") != std::string::npos && percent(rng) < 500) out.push_back(any);
        else if (IsSeparator(line) && percent(rng) < 100) out.push_back(any);
        else if (percent(rng) < 10) {
            const std::string extra[] = {": 12:00:00 Exiting", "# \xC4 01-Jan-99, x", "~ 12:00:00 X on-line",
                                         "& 12:00:00 Page_SysOp", any + "~", "# " + any};
            out.push_back(extra[rng() % std::size(extra)]);
        }
    }
    return Joined(out);
}

// The dates the log's separator lines carry, as DayNumbers.
std::set<std::int32_t> DatesOf(const std::string& log) {
    std::set<std::int32_t> days;
    for (const std::string& line : Lines(log)) {
        std::string rest = line;
        if (rest.size() >= 2 && rest[0] == '#') rest = rest.substr(2);
        if (!IsSeparator(rest)) continue;
        const std::size_t blank = rest.find(' ');
        const std::string after = blank == std::string::npos ? rest : rest.substr(blank + 1);
        const std::size_t comma = after.find(',');
        if (comma == std::string::npos) continue;
        genlog::Date d;
        if (genlog::ParseDate(ExpandYear(after.substr(0, comma)), d)) days.insert(DayNumber(d.day, d.month, d.year));
    }
    return days;
}

std::string DateText(std::int32_t day) {
    const genlog::Date d = genlog::DateFromDayNumber(day);
    return FormatDate(static_cast<std::uint16_t>(d.day), static_cast<std::uint16_t>(d.month),
                      static_cast<std::uint16_t>(d.year), 5);
}

// Each date's calls, one scan per date.
std::map<std::int32_t, std::vector<std::string>> OneByOne(const std::string& log, const std::set<std::int32_t>& days) {
    std::map<std::int32_t, std::vector<std::string>> calls;
    for (std::int32_t day : days) {
        ScanLogBytes(log, DateText(day));
        for (std::int64_t i = 1; i <= CallCount; ++i) calls[day].push_back(Row(Calls[i]));
    }
    return calls;
}

// Compares one range scan (with the cuts given) with the one-date scans.
void ExpectSameAsOneByOne(const std::string& name, const std::string& log, DayRange range,
                          const std::map<std::int32_t, std::vector<std::string>>& expected,
                          std::span<const std::int64_t> cuts, std::size_t blockSize) {
    DateRangeResult result;
    ScanBytesDates(log, range, RangeKeeps::kCalls, result, cuts, blockSize);
    std::map<std::int32_t, std::vector<std::string>> got;
    for (const DateCalls& d : result.dates) {
        EXPECT_EQ(DateText(d.day), FormatDate(d.date.day, d.date.month, d.date.year, 5));
        for (const CallRecord& c : d.calls) got[d.day].push_back(Row(c));
    }
    std::map<std::int32_t, std::vector<std::string>> want;
    for (const auto& [day, rows] : expected)
        if (day >= range.first && day <= range.last && !rows.empty()) want[day] = rows;
    ASSERT_EQ(got.size(), want.size()) << name << " cut at " << (cuts.empty() ? -1 : cuts[0]);
    for (const auto& [day, rows] : want) {
        ASSERT_EQ(got[day], rows) << name << " " << DateText(day) << " cut at " << (cuts.empty() ? -1 : cuts[0]);
    }

    // The sums of the same scan: what those calls add up to.
    DateRangeResult sums;
    ScanBytesDates(log, range, RangeKeeps::kSums, sums, cuts, blockSize);
    ASSERT_EQ(sums.dates.size(), want.size()) << name;
    std::set<std::string> allNames;
    for (const DateCalls& d : sums.dates) {
        DaySums expect;
        NameNumbers names;
        for (const DateCalls& c : result.dates)
            if (c.day == d.day)
                for (const CallRecord& r : c.calls) {
                    AddCall(expect, names, r);
                    allNames.insert(std::string(r.UserName.view()));
                }
        EXPECT_EQ(d.sums.calls, expect.calls) << name;
        EXPECT_EQ(d.sums.minutes, expect.minutes) << name;
        EXPECT_EQ(d.sums.filesSent, expect.filesSent) << name;
        EXPECT_EQ(d.sums.answered, expect.answered) << name;
        EXPECT_EQ(UserCount(d.sums), UserCount(expect)) << name << " " << DateText(d.day);
    }
    EXPECT_EQ(sums.names.size(), allNames.size()) << name;
}

struct Log {
    std::string name;
    std::string bytes;
};

std::vector<Log> Logs() {
    genlog::Options many;
    many.seed = 11;
    many.days = 12;
    many.callsPerDay = 6;
    genlog::Options one = many;
    one.oneDate = true;
    one.days = 1;
    one.callsPerDay = 30;
    std::vector<Log> logs = {{"many days", Generate(many)}, {"one date", Generate(one)}};
    std::mt19937 rng(5);
    for (int i = 0; i < 3; ++i) {
        logs.push_back({"days out of order " + std::to_string(i), DaysShuffled(logs[0].bytes, rng)});
        logs.push_back({"broken lines " + std::to_string(i), LinesBroken(DaysShuffled(logs[0].bytes, rng), rng)});
    }
    // By hand: a page request whose answer line is a separator line, credited
    // to one date and not the other; a call past midnight; a date that comes
    // back; an "Exiting" of another date's call.
    logs.push_back({"page request before a separator",
                    Joined({"\xC4 01-Aug-01, a", "~ 10:00:00 Baud: 1...", "~ 10:01:00 Ann on-line",
                            "\xC4 02-Aug-01, b", "& 10:02:00 Page_SysOp", "\xC4 03-Aug-01, c", "! 10:03:00 Script error",
                            "~ 10:04:00 Bob on-line", "& 10:05:00 Page_SysOp", "\xC4 01-Aug-01, d", "~ 10:06:00 Cid on-line",
                            "\xC4 02-Aug-01, e", "~ 10:07:00 Dan on-line", ": 10:08:00 Exiting", "! 10:09:00 x",
                            "\xC4 03-Aug-01, f", "* 10:10:00 ZS: File", "\xC4 01-Aug-01, g", "+ 10:11:00 Posting message"})});
    // One line credited to two calls: the new call of the current date
    // takes its name from it (the line shortened, for that call alone) and
    // the call of the date before, past midnight, its length.
    logs.push_back({"one line for two calls",
                    Joined({"\xC4 01-Aug-01, a", "~ 23:50:00 Baud: 1...", "~ 23:51:00 Ann on-line",
                            "\xC4 02-Aug-01, b", "! 00:01:00 x", "~ 00:02:00 Bob on-line terminated call: 5 min.",
                            ": 00:03:00 Exiting"})});
    // A separator line whose next line is a page request, and a separator
    // of the same date after it: credited, the request reads that one as
    // its answer, so no range may begin there.
    logs.push_back({"page request after a separator",
                    Joined({"\xC4 03-Aug-01, a", "~ 09:00:00 Baud: 1...", "~ 09:01:00 Eve on-line",
                            "\xC4 03-Aug-01, b", "& 09:02:00 Page_SysOp", "\xC4 03-Aug-01, c",
                            "! 09:03:00 Script error", "\xC4 03-Aug-01, d", "~ 09:04:00 Baud: 2...",
                            "~ 09:05:00 Fay on-line", "! 09:06:00 x"})});
    // The log ends with a page request: the end reads as an empty line,
    // its answer.
    logs.push_back({"page request at the end",
                    Joined({"\xC4 04-Aug-01, a", "~ 09:00:00 Baud: 1...", "~ 09:01:00 Gus on-line",
                            "& 09:02:00 Page_SysOp"})});
    return logs;
}

TEST(DateScanTest, EachDateOfARangeHasTheCallsOfItsOwnScan) {
    for (const Log& log : Logs()) {
        const std::set<std::int32_t> days = DatesOf(log.bytes);
        ASSERT_FALSE(days.empty()) << log.name;
        const auto expected = OneByOne(log.bytes, days);
        const DayRange all{*days.begin() - 1, *days.rbegin() + 1};
        ExpectSameAsOneByOne(log.name, log.bytes, all, expected, {}, 0);
        // Part of the range: the dates outside it are not scanned for.
        const std::int32_t middle = *std::next(days.begin(), static_cast<std::ptrdiff_t>(days.size() / 2));
        ExpectSameAsOneByOne(log.name + ", half", log.bytes, {*days.begin(), middle}, expected, {}, 0);
        ExpectSameAsOneByOne(log.name + ", one date", log.bytes, {middle, middle}, expected, {}, 0);
    }
}

// Cut at every line of the logs: wherever the cut lands, and however the
// guess from there fares, the result is the one-pass result.
TEST(DateScanTest, EveryCutGivesTheSameCalls) {
    for (const Log& log : Logs()) {
        const std::set<std::int32_t> days = DatesOf(log.bytes);
        const auto expected = OneByOne(log.bytes, days);
        const DayRange all{*days.begin(), *days.rbegin()};
        const std::int32_t middle = *std::next(days.begin(), static_cast<std::ptrdiff_t>(days.size() / 2));
        std::vector<std::int64_t> starts;
        for (std::size_t at = 0; (at = log.bytes.find('\n', at)) != std::string::npos; ++at)
            starts.push_back(static_cast<std::int64_t>(at + 1));
        for (std::size_t i = 0; i < starts.size(); i += 3) {
            const std::int64_t cut[] = {starts[i]};
            ExpectSameAsOneByOne(log.name, log.bytes, all, expected, cut, 64);
            ExpectSameAsOneByOne(log.name + ", half", log.bytes, {middle, *days.rbegin()}, expected, cut, 4096);
        }
        // Many cuts at once.
        std::vector<std::int64_t> many;
        for (std::size_t i = 5; i < starts.size(); i += starts.size() / 7 + 1) many.push_back(starts[i]);
        ExpectSameAsOneByOne(log.name + ", many cuts", log.bytes, all, expected, many, 128);
    }
}


// A named call that waits, counting, while other dates run: an "Exiting"
// line in a range that does not meet its date still ends its counting, so
// a line of its date two ranges later is not credited to it.  The call
// begins in the first range, or in the second (the join then has its
// state from a range, not from its own scan).
TEST(DateScanTest, AnExitingInARangeThatDoesNotMeetADateStopsItsCall) {
    const std::vector<std::string> lines = {
        "\xC4 01-Aug-01, a",     "~ 10:00:00 Baud: 1...", "~ 10:01:00 Ann on-line", "\xC4 05-Aug-01, b",
        "~ 11:00:00 Baud: 2...", "\xC4 05-Aug-01, c",     "~ 12:00:00 Baud: 3...",  "\xC4 05-Aug-01, d",
        "~ 13:00:00 Baud: 4...", "~ 13:01:00 Bob on-line", ": 13:02:00 Exiting",     "\xC4 06-Aug-01, e",
        "~ 14:00:00 Baud: 5...", "\xC4 06-Aug-01, f",     "~ 15:00:00 Baud: 6...",  "\xC4 01-Aug-01, g",
        "* 16:00:00 ZS: File A"};
    std::vector<std::string> later = {"\xC4 03-Aug-01, y", "~ 09:00:00 Baud: 0...", "\xC4 01-Aug-01, z",
                                      "~ 09:30:00 Baud: 0..."};
    later.insert(later.end(), lines.begin(), lines.end());
    for (const std::string& log : {Joined(lines), Joined(later)}) {
        const std::set<std::int32_t> days = DatesOf(log);
        const auto expected = OneByOne(log, days);
        // The cuts come at the separators "a" (where it is not the first
        // line), "d" and "f": each the second of two of one date.
        std::vector<std::int64_t> cuts;
        if (log.find("\xC4 03-Aug-01, y") != std::string::npos)
            cuts.push_back(static_cast<std::int64_t>(log.find("\xC4 03-Aug-01, y")) + 3);
        cuts.push_back(static_cast<std::int64_t>(log.find("\xC4 05-Aug-01, b")) + 3);
        cuts.push_back(static_cast<std::int64_t>(log.find("~ 13:01:00 Bob")) + 3);
        ExpectSameAsOneByOne("waiting call", log, {*days.begin(), *days.rbegin()}, expected, cuts, 64);
    }
}


// A file cut among threads, which take its ranges as each is free and
// number user names each in its own table: a log big enough for ranges of
// a block, in order and with its days out of order (the join then scans
// some ranges again).
TEST(DateScanTest, AFileScannedByThreadsGivesTheCallsAndSumsOfEachDate) {
    genlog::Options options;
    options.seed = 3;
    options.days = 10;
    options.callsPerDay = 300;
    const std::string inOrder = Generate(options);
    std::mt19937 rng(5);
    for (const std::string& log : {inOrder, DaysShuffled(inOrder, rng)}) {
        ASSERT_GT(log.size(), std::size_t{4} * kScanBlockSize);
        char path[] = "/tmp/vellogv_date_scan_XXXXXX";
        const int fd = ::mkstemp(path);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, log.data(), log.size()), static_cast<ssize_t>(log.size()));
        const std::set<std::int32_t> days = DatesOf(log);
        const auto expected = OneByOne(log, days);
        for (int parts : {2, 4, 8}) {
            DateRangeResult result, sums;
            const DayRange range{*days.begin(), *days.rbegin()};
            ASSERT_EQ(ScanFileDates(fd, range, RangeKeeps::kCalls, result, parts), 0);
            ASSERT_EQ(ScanFileDates(fd, range, RangeKeeps::kSums, sums, parts), 0);
            ASSERT_EQ(result.dates.size(), days.size());
            ASSERT_EQ(sums.dates.size(), days.size());
            std::set<std::string> allNames;
            for (std::size_t i = 0; i < result.dates.size(); ++i) {
                const DateCalls& d = result.dates[i];
                std::vector<std::string> rows;
                std::set<std::string> names;
                for (const CallRecord& c : d.calls) {
                    rows.push_back(Row(c));
                    names.insert(std::string(c.UserName.view()));
                }
                EXPECT_EQ(rows, expected.at(d.day)) << DateText(d.day) << " in " << parts << " parts";
                EXPECT_EQ(sums.dates[i].sums.calls, static_cast<std::int64_t>(rows.size())) << DateText(d.day);
                EXPECT_EQ(UserCount(sums.dates[i].sums), static_cast<std::int64_t>(names.size())) << DateText(d.day);
                allNames.insert(names.begin(), names.end());
            }
            EXPECT_EQ(sums.names.size(), allNames.size()) << parts << " parts";
        }
        ::close(fd);
        ::unlink(path);
    }
}

// A file as big as the scan cuts by itself: ranges of about a megabyte,
// each finding its cut as a thread takes it.  The calls and sums are
// those of the log scanned in one range, in order and out of order.
TEST(DateScanTest, AFileCutAsTheScanChoosesGivesWhatOneRangeGives) {
    genlog::Options options;
    options.seed = 11;
    options.size = std::uint64_t{9} << 20;
    options.callsPerDay = 300;
    const std::string inOrder = Generate(options);
    std::mt19937 rng(7);
    for (const std::string& log : {inOrder, LinesBroken(DaysShuffled(inOrder, rng), rng)}) {
        ASSERT_GE(log.size(), std::size_t{2} * scan::kSmallestRange);
        char path[] = "/tmp/vellogv_date_scan_XXXXXX";
        const int fd = ::mkstemp(path);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, log.data(), log.size()), static_cast<ssize_t>(log.size()));
        const std::set<std::int32_t> days = DatesOf(log);
        const DayRange range{*days.begin(), *days.rbegin()};
        for (const RangeKeeps keeps : {RangeKeeps::kCalls, RangeKeeps::kSums}) {
            DateRangeResult cut, whole;
            ASSERT_EQ(ScanFileDates(fd, range, keeps, cut), 0);
            ScanBytesDates(log, range, keeps, whole);
            ASSERT_EQ(cut.dates.size(), whole.dates.size());
            for (std::size_t i = 0; i < cut.dates.size(); ++i) {
                const DateCalls& a = cut.dates[i];
                const DateCalls& b = whole.dates[i];
                ASSERT_EQ(a.day, b.day);
                ASSERT_EQ(a.calls.size(), b.calls.size()) << DateText(a.day);
                for (std::size_t c = 0; c < a.calls.size(); ++c) EXPECT_EQ(Row(a.calls[c]), Row(b.calls[c]));
                EXPECT_EQ(a.sums.calls, b.sums.calls) << DateText(a.day);
                EXPECT_EQ(a.sums.minutes, b.sums.minutes) << DateText(a.day);
                EXPECT_EQ(a.sums.messagesPosted, b.sums.messagesPosted) << DateText(a.day);
                EXPECT_EQ(UserCount(a.sums), UserCount(b.sums)) << DateText(a.day);
            }
            EXPECT_EQ(cut.names.size(), whole.names.size());
        }
        ::close(fd);
        ::unlink(path);
    }
}

}  // namespace
}  // namespace vellogv
