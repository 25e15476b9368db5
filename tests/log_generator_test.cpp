// The log generator: repeatable, well-formed CP866 logs with every kind of
// line, sizes as asked, and calls that the scanner finds exactly as the
// generator says it wrote them.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "log_generator.h"
#include "analysis/call_table.h"
#include "analysis/log_scanner.h"
#include "console/headless_backend.h"
#include "console/text.h"

namespace {

using namespace vellogv;
using genlog::ExpectedCall;
using genlog::Options;

// Everything one generator run yields. `calls` keeps the order in which the callback delivered
// them, kept and dropped ones alike, and `plan` stays with the result because CrossCheck compares
// its firstDate with the creation date the scanner reads.
struct Generated {
    std::string bytes;
    std::vector<ExpectedCall> calls;
    genlog::Summary summary;
    genlog::Plan plan;
};

// Plans and writes a log in memory. A failed plan or write is reported through EXPECT and does not
// end the function, so the caller still gets whatever was collected; a test that relies on a
// filled log has to check that itself, as the first test does with its lower limit on the size.
Generated Generate(const Options& options) {
    Generated g;
    std::string error;
    EXPECT_TRUE(genlog::MakePlan(options, g.plan, error)) << error;
    char* data = nullptr;
    std::size_t size = 0;
    // open_memstream grows a buffer of its own and brings `data` and `size` up to date at a flush
    // or at the close, not after each write.
    std::FILE* f = open_memstream(&data, &size);
    EXPECT_NE(f, nullptr);
    EXPECT_TRUE(genlog::WriteLog(g.plan, f, [&](const ExpectedCall& c) { g.calls.push_back(c); },
                                 g.summary));
    // The close has to come before the copy: until then `data` and `size` need not describe what
    // was written.
    std::fclose(f);
    g.bytes.assign(data, size);
    // The stream leaves its buffer to the caller. g.bytes holds a copy by now, so nothing points
    // into it any more.
    std::free(data);
    return g;
}

// The fixed default for the last day makes the expected dates constants: the creation date
// 09-Jun-01 and the last separator date 07-Aug-2001 in the tests below both follow from it.
Options Days(std::uint64_t seed, std::int64_t days, genlog::Date last = {2001, 8, 7}) {
    Options o;
    o.seed = seed;
    o.days = days;
    o.lastDate = last;
    return o;
}

// The log's lines as the file holds them: split at CR LF only, so a lone
// LF stays inside its line.
std::vector<std::string_view> Lines(std::string_view bytes) {
    // The views point into `bytes`, so the text behind them must outlive the vector. An empty line
    // comes out as an empty view, which a caller has to skip before it looks at line[0].
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = bytes.find("\r\n", start);
        if (end == std::string_view::npos) break;
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    // After the last line end `start` is the size of the text: "a\r\nb\r\n" gives "a" and "b" and
    // leaves start at 6. A tail without CR LF is not among the lines and is reported here.
    EXPECT_EQ(start, bytes.size()) << "the log does not end with CR LF";
    return lines;
}

constexpr auto kDashCp866 = "─"_cp;
// In CP866 the dash is the single byte 0xC4, so positions computed with kDash.size() count
// characters as well as bytes.
const std::string kDash(kDashCp866);

// substr shortens itself at the end of the line, so an empty line compares unequal and needs no
// test of its own.
bool IsSeparator(std::string_view line) { return line.substr(0, kDash.size()) == kDash; }

bool Contains(std::string_view line, std::string_view text) { return line.find(text) != std::string_view::npos; }

// The date of a dated separator line: after the dash run and one blank, up
// to the comma, in the 11-character form.  Empty for the rule line.
std::string SeparatorDate(std::string_view line) {
    // Steps over the whole dash run, however long. At the end of the line substr gives an empty
    // view, which differs from kDash and stops the loop, so `i` does not pass the size.
    std::size_t i = 0;
    while (line.substr(i, kDash.size()) == kDash) i += kDash.size();
    // A rule line leaves here, with `i` at the end of the line and no blank to find.
    if (i >= line.size() || line[i] != ' ') return {};
    const std::size_t comma = line.find(',', i);
    if (comma == std::string_view::npos) return {};
    std::string date(line.substr(i + 1, comma - i - 1));
    // A nine-character date has a two-digit year whose tens digit is at index 7. A 9 there means
    // 19xx and a lower digit 20xx: "31-Dec-99" becomes "31-Dec-1999" and "07-Aug-01" becomes
    // "07-Aug-2001".
    if (date.size() == 9) date.insert(7, date[7] >= '9' ? "19" : "20");
    return date;
}

// Repeatability is checked on the raw bytes, first between runs of the same length, then between a
// long and a short run that end on the same day.
TEST(LogGenerator, SameSeedSameBytesOtherSeedOtherBytes) {
    const Generated a = Generate(Days(7, 5));
    const Generated b = Generate(Days(7, 5));
    const Generated c = Generate(Days(8, 5));
    // Guards the comparisons below: two empty logs would be equal too.
    EXPECT_GT(a.bytes.size(), 10000u);
    EXPECT_EQ(a.bytes, b.bytes);
    EXPECT_NE(a.bytes, c.bytes);
    // A day's content depends on its distance from the last day, not on
    // how many days come before it: 5 days end with the same 3 days as 3.
    const Generated three = Generate(Days(7, 3));
    const std::string_view tail(three.bytes);
    // The comparison starts at the first separator because the lines before it hold the creation
    // line, whose date is the log's first day and so differs between 3 and 5 days.
    const std::size_t firstSeparator = tail.find(kDash);
    ASSERT_NE(firstSeparator, std::string_view::npos);
    EXPECT_TRUE(std::string_view(a.bytes).ends_with(tail.substr(firstSeparator)));
}

TEST(LogGenerator, CrLfLinesOfCp866StartingWithTheCreationLine) {
    const Generated g = Generate(Days(3, 60));
    const std::string_view bytes = g.bytes;
    EXPECT_EQ(g.summary.bytes, bytes.size());
    // Sixty days ending on 7 August, both ends included, begin 59 days earlier, on 9 June. The
    // creation line writes that day with a two-digit year.
    ASSERT_TRUE(bytes.starts_with("# 09-Jun-01 ")) << bytes.substr(0, 40);

    int loneLineFeeds = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Taken as unsigned, since the CP866 letters and dashes lie above 0x7F and would be
        // negative in a signed char, failing the test for control bytes below.
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b == '\r') {
            ASSERT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '\n') << "lone CR at " << i;
        } else if (b == '\n') {
            if (i > 0 && bytes[i - 1] == '\r') continue;
            // The one deliberate lone LF: a modem's answer inside a "=" line.
            const std::size_t lineStart = bytes.rfind("\r\n", i) + 2;
            EXPECT_EQ(bytes[lineStart], '=') << "lone LF at " << i;
            EXPECT_TRUE(bytes.substr(i + 1).starts_with("NO CARRIER\r\n")) << "lone LF at " << i;
            ++loneLineFeeds;
        } else {
            ASSERT_GE(b, 0x20) << "control byte " << int(b) << " at " << i;
        }
    }
    // Without this the checks on the lone LF could pass by not having run at all.
    EXPECT_GT(loneLineFeeds, 0);

    // Text that slipped through unconverted would be UTF-8 (plain literals
    // in this file are UTF-8); the CP866 form must be there instead.
    for (std::string_view utf8 : {"Иван", "─", "узел", "новых"})
        EXPECT_EQ(bytes.find(utf8), std::string_view::npos) << utf8;
    EXPECT_NE(bytes.find(std::string_view("Иван"_cp)), std::string_view::npos);
}

// Checks the fixed columns and the delimiters that the scanner cuts its fields by. Lines that
// start with "#" or a blank get no column check, because the marker test below does not list them.
TEST(LogGenerator, FieldPositionsOfEveryLine) {
    const Generated g = Generate(Days(11, 30));
    // Empty until the first dated separator, which therefore has no earlier date to be compared
    // with.
    std::string lastDate;
    int dated = 0;
    for (std::string_view line : Lines(g.bytes)) {
        if (line.empty()) continue;
        if (IsSeparator(line)) {
            const std::string date = SeparatorDate(line);
            if (date.empty()) {
                // The day's rule line: nothing but dashes.
                EXPECT_EQ(line.find_first_not_of(std::string_view("─"_cp)), std::string_view::npos);
                continue;
            }
            genlog::Date d;
            ASSERT_TRUE(genlog::ParseDate(date, d)) << date;
            // Dates never go back, and go forward one day at a time.
            if (!lastDate.empty() && date != lastDate) {
                genlog::Date prev;
                genlog::ParseDate(lastDate, prev);
                // Compared as day numbers, so the step from 31-Jul to 01-Aug counts as one day
                // like the rest. The same date may repeat, as there is a dated separator for more
                // than one call of a day.
                EXPECT_EQ(genlog::DayNumber(d), genlog::DayNumber(prev) + 1) << lastDate << " " << date;
            }
            lastDate = date;
            ++dated;
            continue;
        }
        const char m = line[0];
        if (m == '~' || m == '!' || m == '&' || m == '+' || m == '*' || m == ':' || m == '$' || m == '=') {
            // marker, blank, hh:mm:ss, blank: the event text starts at 12.
            ASSERT_GE(line.size(), 12u) << line;
            // The indexes in the code count from 0 and the position in the comment above from 1:
            // marker at 0, blank at 1, the time at 2 to 9, blank at 10, event text from 11.
            EXPECT_EQ(line[1], ' ') << line;
            EXPECT_EQ(line[10], ' ') << line;
            const int hh = (line[2] - '0') * 10 + (line[3] - '0');
            const int mm = (line[5] - '0') * 10 + (line[6] - '0');
            EXPECT_TRUE(line[4] == ':' && line[7] == ':' && hh >= 0 && hh < 24 && mm >= 0 && mm < 60) << line;
        }
        if (m == '~' && Contains(line, "Baud:")) {
            // The speed stands between the first ": " and the first "...".
            const std::size_t p = line.find(": ");
            const std::size_t q = line.find("...");
            ASSERT_TRUE(p != std::string_view::npos && q != std::string_view::npos && q > p + 2) << line;
            // The four characters before the first ": " must be "Baud", which holds for the
            // connect line and for the "Retrain, Baud:" line. An earlier ": " in the line would
            // make the scanner start the speed in the wrong place.
            EXPECT_EQ(line.substr(p - 4, 4), "Baud") << line;
        }
        if (m == '~' && Contains(line, "terminated call")) {
            const std::size_t c = line.find("call: ");
            const std::size_t e = line.find(" min.");
            ASSERT_TRUE(c != std::string_view::npos && e != std::string_view::npos && e > c + 6) << line;
            // The text between "call: " and " min." may hold digits and minus signs. For "call: 12
            // min." it is "12", taken from c + 6 with length e - c - 6 = 2.
            EXPECT_EQ(line.substr(c + 6, e - c - 6).find_first_not_of("-0123456789"), std::string_view::npos) << line;
        }
    }
    EXPECT_EQ(lastDate, "07-Aug-2001");
    // More than five dated separators a day on average over the 30 days, so the loop above has had
    // lines to check.
    EXPECT_GT(dated, 30 * 5);
}

// A table of named predicates, each of which must hold for at least one line of a 60-day log. They
// take a line's index instead of its text because many kinds are defined by the line before or
// after.
TEST(LogGenerator, HasEveryKindOfLine) {
    const Generated g = Generate(Days(5, 60));
    const std::vector<std::string_view> lines = Lines(g.bytes);
    auto any = [&](const std::function<bool(std::size_t)>& test) {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (test(i)) return true;
        return false;
    };
    auto starts = [&](std::size_t i, std::string_view s) { return lines[i].substr(0, s.size()) == s; };
    auto has = [&](std::size_t i, std::string_view s) { return Contains(lines[i], s); };
    // The leading blank belongs to the text searched for: its position minus 11 is then the exact
    // length of the name.
    const std::string onLine = " on-line";
    struct Case {
        const char* what;
        std::function<bool(std::size_t)> test;
    };
    // The separator cases go by the comma's index. One dash, one blank and nine characters of date
    // put it at 11, which is kDash.size() + 10; a four-digit year moves it to 13. Lines with a
    // longer dash run match neither and have a case of their own.
    const Case cases[] = {
        {"creation line", [&](std::size_t i) { return i == 0 && starts(i, "# "); }},
        {"lines before the first separator", [&](std::size_t i) { return i == 2 && !IsSeparator(lines[1]) && starts(i, "~"); }},
        {"separator, two-digit year", [&](std::size_t i) { return IsSeparator(lines[i]) && lines[i].find(',') == kDash.size() + 10; }},
        {"separator, four-digit year", [&](std::size_t i) { return IsSeparator(lines[i]) && lines[i].find(',') == kDash.size() + 12; }},
        {"separator, longer dash run", [&](std::size_t i) { return starts(i, kDash + kDash) && Contains(lines[i], " "); }},
        {"rule line without blank or comma", [&](std::size_t i) { return IsSeparator(lines[i]) && !Contains(lines[i], " "); }},
        {"connect line", [&](std::size_t i) { return starts(i, "~") && has(i, "Baud: ") && has(i, "..."); }},
        {"speed longer than 6", [&](std::size_t i) {
             if (!starts(i, "~ ") || !has(i, "Connect Baud: ")) return false;
             const auto p = lines[i].find(": ");
             // The speed starts two characters after the first ": ", so this difference is its
             // length. More than six is what the record has to cut.
             return lines[i].find("...") - p - 2 > 6;
         }},
        {"second connect line in a call", [&](std::size_t i) { return starts(i, "~") && has(i, "Retrain, Baud:"); }},
        {"Cyrillic user on-line", [&](std::size_t i) {
             // Index 11 is the first character of the name, and a byte from 0x80 up cannot be
             // ASCII.
             return starts(i, "~") && has(i, onLine) && static_cast<unsigned char>(lines[i][11]) >= 0x80;
         }},
        {"user name over 31 characters", [&](std::size_t i) {
             return starts(i, "~") && has(i, onLine) && !has(i, "New user") && lines[i].find(onLine) - 11 > 31;
         }},
        {"new user on-line", [&](std::size_t i) { return starts(i, "~") && has(i, "New user on-line"); }},
        {"end line", [&](std::size_t i) { return starts(i, "~") && has(i, "terminated call: ") && has(i, " min."); }},
        {"negative length", [&](std::size_t i) { return starts(i, "~") && has(i, "terminated call: -"); }},
        {"script error", [&](std::size_t i) { return starts(i, "!") && has(i, "Script error") && !has(i, "Very important"); }},
        {"password error", [&](std::size_t i) { return starts(i, "!") && has(i, "Password error"); }},
        {"file open error", [&](std::size_t i) { return starts(i, "!") && has(i, "File open error"); }},
        {"very important person", [&](std::size_t i) { return starts(i, "!") && has(i, "Very important person") && !has(i, "Script"); }},
        {"script error and very important person", [&](std::size_t i) { return starts(i, "!") && has(i, "Script error") && has(i, "Very important person"); }},
        {"locked out", [&](std::size_t i) { return starts(i, "!") && has(i, "User is locked out"); }},
        {"other error", [&](std::size_t i) { return starts(i, "! ") && has(i, "Carrier lost"); }},
        {"call opened by a ! line", [&](std::size_t i) { return i > 0 && IsSeparator(lines[i - 1]) && starts(i, "!"); }},
        {"page answered", [&](std::size_t i) { return starts(i, "&") && has(i, "Page_SysOp") && starts(i + 1, "+") && has(i + 1, "Paging SysOp"); }},
        {"page not answered", [&](std::size_t i) { return starts(i, "&") && has(i, "Page_SysOp") && !starts(i + 1, "+"); }},
        {"Paging SysOp without +", [&](std::size_t i) { return i > 0 && starts(i - 1, "&") && !starts(i, "+") && has(i, "Paging SysOp"); }},
        {"posting right after a page", [&](std::size_t i) { return i > 0 && starts(i - 1, "&") && has(i, "Posting message"); }},
        {"end line right after a page", [&](std::size_t i) { return i > 0 && starts(i - 1, "&") && has(i, "terminated call"); }},
        {"posting", [&](std::size_t i) { return starts(i, "+") && has(i, "Posting message") && !starts(i - 1, "&"); }},
        {"file received", [&](std::size_t i) { return starts(i, "*") && has(i, "ZR: File") && !has(i, "ZS: File"); }},
        {"file sent", [&](std::size_t i) { return starts(i, "*") && has(i, "ZS: File") && !has(i, "ZR: File"); }},
        {"both ways on one line", [&](std::size_t i) { return starts(i, "*") && has(i, "ZS: File") && has(i, "ZR: File"); }},
        {"other transfer line", [&](std::size_t i) { return starts(i, "*") && !has(i, "ZS: File") && !has(i, "ZR: File"); }},
        {"line over 255 characters", [&](std::size_t i) { return lines[i].size() > 255; }},
        {"Exiting", [&](std::size_t i) { return starts(i, ":") && has(i, "Exiting"); }},
        {"lower-case exiting", [&](std::size_t i) { return starts(i, ":") && has(i, "exiting") && !has(i, "Exiting"); }},
        {"separator followed by a : line", [&](std::size_t i) { return i > 0 && IsSeparator(lines[i - 1]) && starts(i, ":"); }},
        {"line with another first character", [&](std::size_t i) { return starts(i, "$") || starts(i, " "); }},
        {"empty line", [&](std::size_t i) { return lines[i].empty(); }},
        {"lone LF inside a line", [&](std::size_t i) { return has(i, "\n"); }},
        {"separator of the next date inside a call", [&](std::size_t i) {
             // between a user's on-line line and that call's end line
             if (!IsSeparator(lines[i]) || SeparatorDate(lines[i]).empty()) return false;
             // Searches back from the separator for the on-line line and then forward for the end
             // line. Both loops stop at the next separator they meet, so nothing but the separator
             // at `i` can lie between the two.
             for (std::size_t k = i; k-- > 0 && !IsSeparator(lines[k]);)
                 if (has(k, onLine)) {
                     for (std::size_t j = i + 1; j < lines.size() && !IsSeparator(lines[j]); ++j)
                         if (has(j, "terminated call: -")) return true;
                 }
             return false;
         }},
    };
    // EXPECT rather than ASSERT, so one run names all the kinds that are missing.
    for (const Case& c : cases) EXPECT_TRUE(any(c.test)) << "no " << c.what;
}

// With a size given instead of days, the log must reach the size and may pass it by less than 4000
// bytes, both for one date and for many.
TEST(LogGenerator, SizeIsReachedWithinOneCall) {
    for (std::uint64_t size : {50000ull, 700000ull, 3000000ull}) {
        for (bool oneDate : {false, true}) {
            Options o;
            o.seed = 21;
            o.size = size;
            o.oneDate = oneDate;
            const Generated g = Generate(o);
            EXPECT_GE(g.bytes.size(), size) << size << (oneDate ? " one date" : "");
            EXPECT_LT(g.bytes.size(), size + 4000) << size << (oneDate ? " one date" : "");
            EXPECT_TRUE(g.bytes.starts_with("# ")) << size;
            // The first line after the header lines is a separator: the
            // first day starts at a session, not inside one.
            const std::vector<std::string_view> lines = Lines(g.bytes);
            ASSERT_GT(lines.size(), 5u);
            // Index 4 is the fifth line, so four header lines come before the first separator. The
            // ASSERT above makes sure that the index exists.
            EXPECT_TRUE(IsSeparator(lines[4])) << size;
        }
    }
}

TEST(LogGenerator, TodayPutsTheLastDaysSeparatorsOnToday) {
    // Read once and reused for the options and the expected texts, so a midnight passing during
    // the test cannot make them disagree.
    const genlog::Date today = genlog::Today();
    const Generated g = Generate(Days(2001, 3, today));
    const std::string todayText = genlog::DateText(today);
    // Goes through the day number, which gives the right day also when today is the first of a
    // month or a year.
    const std::string yesterday = genlog::DateText(genlog::DateFromDayNumber(genlog::DayNumber(today) - 1));
    std::vector<std::string> dates;
    for (std::string_view line : Lines(g.bytes))
        if (IsSeparator(line) && !SeparatorDate(line).empty()) dates.push_back(SeparatorDate(line));
    ASSERT_FALSE(dates.empty());
    EXPECT_EQ(dates.back(), todayText);
    EXPECT_NE(std::find(dates.begin(), dates.end(), yesterday), dates.end());
    int todays = 0;
    // The conditional applies to the whole of the && expression: a call counts 1 if it is of today
    // and kept, otherwise 0.
    for (const ExpectedCall& c : g.calls) todays += c.date == todayText && c.kept ? 1 : 0;
    EXPECT_GE(todays, 5);
    EXPECT_EQ(g.calls.back().date, todayText);
}

// The rejected texts cover a leap day in a century year that is not a leap year, a 31st in a month
// of 30 days, a lower-case month, a two-digit year, a one-digit day and day zero.
TEST(LogGenerator, ParseDateTakesOnlyRealDates) {
    struct Case { const char* text; bool ok; int y, m, d; };
    const Case cases[] = {
        {"07-Aug-2001", true, 2001, 8, 7},  {"29-Feb-2000", true, 2000, 2, 29},
        {"29-Feb-1900", false, 0, 0, 0},    {"31-Apr-2001", false, 0, 0, 0},
        {"07-aug-2001", false, 0, 0, 0},    {"07-Aug-01", false, 0, 0, 0},
        {"7-Aug-2001", false, 0, 0, 0},     {"00-Jan-2001", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        genlog::Date d;
        EXPECT_EQ(genlog::ParseDate(c.text, d), c.ok) << c.text;
        if (c.ok) {
            EXPECT_TRUE(d.year == c.y && d.month == c.m && d.day == c.d) << c.text;
        }
    }
    // Day numbers run on across month and year ends and leap days.
    for (std::int64_t n : {-1, 0, 59, 10956, 11016, 11381, 47541})
        EXPECT_EQ(genlog::DayNumber(genlog::DateFromDayNumber(n)), n);
    // 2000 is a leap year, so the day after 28 February is the 29th and not 1 March.
    EXPECT_EQ(genlog::DateText(genlog::DateFromDayNumber(genlog::DayNumber({2000, 2, 28}) + 1)), "29-Feb-2000");
    EXPECT_EQ(genlog::DateText(genlog::DateFromDayNumber(genlog::DayNumber({2001, 12, 31}) + 1)), "01-Jan-2002");
}

// ---------------------------------------------------------------------------
// The cross-check: every date of a generated log, scanned, gives exactly
// the calls the generator wrote for it.

class TempLog {
  public:
    // mkstemp replaces the six X in place, so it needs path_'s own writable characters, and path_
    // holds the real name afterwards. The destructor removes the file under that name.
    explicit TempLog(std::string_view bytes) {
        path_ = ::testing::TempDir() + "genlog_XXXXXX";
        const int fd = mkstemp(path_.data());
        EXPECT_GE(fd, 0);
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        close(fd);
    }
    ~TempLog() { unlink(path_.c_str()); }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// Both sides of a comparison are converted, so a mismatch is printed as readable text instead of
// CP866 bytes.
std::string Show(std::string_view cp866) { return Cp866ToUtf8(cp866); }

// Compares what the scanner stored with what the generator announced, field by field. `where`
// names the date and the call, since the same lines here serve hundreds of calls.
void ExpectRecord(const CallRecord& r, const ExpectedCall& e, const std::string& where) {
    EXPECT_EQ(Show(r.UserName), Show(e.userName)) << where;
    EXPECT_EQ(Show(r.StartTime), Show(e.startTime)) << where;
    EXPECT_EQ(Show(r.Minutes), Show(e.minutes)) << where;
    EXPECT_EQ(Show(r.Flags), Show(e.flags)) << where;
    EXPECT_EQ(Show(r.Speed), Show(e.speed)) << where;
    EXPECT_EQ(r.ScriptErrors, e.scriptErrors) << where;
    EXPECT_EQ(r.PasswordErrors, e.passwordErrors) << where;
    EXPECT_EQ(r.FileOpenErrors, e.fileOpenErrors) << where;
    EXPECT_EQ(r.OtherErrors, e.otherErrors) << where;
    EXPECT_EQ(r.FilesReceived, e.filesReceived) << where;
    EXPECT_EQ(r.FilesSent, e.filesSent) << where;
    EXPECT_EQ(r.MessagesPosted, e.messagesPosted) << where;
    EXPECT_EQ(r.PageMark, e.pageMark) << where;
    EXPECT_EQ(r.StartOffset, e.startOffset) << where;
}

// Scans `g` for every date it holds and compares; returns the number of
// calls compared.
int CrossCheck(const Generated& g) {
    headless::Install();
    TempLog file(g.bytes);
    LogPath = file.path();
    // Holds pointers into g.calls, which stay valid because `g` is const here and outlives the
    // map.
    std::map<std::string, std::vector<const ExpectedCall*>> byDate;
    for (const ExpectedCall& c : g.calls) {
        // The entry is made before `kept` is looked at. A date with nothing but dropped calls
        // therefore still gets scanned and must give an empty table.
        auto& list = byDate[c.date];
        if (c.kept) list.push_back(&c);
    }
    int compared = 0;
    for (const auto& [date, expected] : byDate) {
        ScanLog(date);
        EXPECT_EQ(std::string(LogCreatedDate.view()), genlog::DateText(g.plan.firstDate));
        EXPECT_EQ(CallCount, static_cast<std::int64_t>(expected.size())) << date;
        // After a wrong CallCount the loop still runs over the records both sides have. A negative
        // count is raised to 0 before the cast, which would otherwise turn it into a huge number.
        const std::size_t n = std::min<std::size_t>(expected.size(), static_cast<std::size_t>(std::max<std::int64_t>(CallCount, 0)));
        for (std::size_t k = 0; k < n; ++k) {
            // The scanner's table starts at record 1 and `expected` at 0.
            ExpectRecord(Calls[static_cast<std::int64_t>(k + 1)], *expected[k], date + " call " + std::to_string(k + 1));
            ++compared;
        }
        if (::testing::Test::HasFailure()) break;  // one date's worth of messages is enough
    }
    return compared;
}

TEST(LogGeneratorScan, EveryDateGivesTheCallsGenerated) {
    for (std::uint64_t seed : {1ull, 2ull, 3ull}) {
        const Generated g = Generate(Days(seed, 40));
        const int compared = CrossCheck(g);
        // More than 400 calls in 40 days, so more than ten a day on average: a scan that found
        // nothing cannot pass for a match.
        EXPECT_GT(compared, 400) << "seed " << seed;
        if (HasFailure()) return;
    }
}

TEST(LogGeneratorScan, TheCallsCompareCoverEveryField) {
    // The cross-check is only as good as the calls it compares: they must
    // include every value the record can take from a log.
    const Generated g = Generate(Days(1, 40));
    bool pastMidnight = false, noLength = false, newUser = false, important = false, errors = false,
         locked = false, answered = false, paged = false, posted = false, received = false, sent = false,
         script = false, password = false, fileOpen = false, other = false, cutName = false,
         cutSpeed = false, noMinutes = false, dropped = false;
    for (const ExpectedCall& c : g.calls) {
        if (!c.kept) {
            dropped = true;
            continue;
        }
        pastMidnight |= c.pastMidnight;
        noLength |= c.minutes == std::string_view("ПЛН"_cp);
        noMinutes |= c.minutes.empty();
        // The four flag places are new user, very important person, error and locked out, in this
        // order; a blank means not set.
        newUser |= c.flags[0] != ' ';
        important |= c.flags[1] != ' ';
        errors |= c.flags[2] != ' ';
        locked |= c.flags[3] != ' ';
        // '*' stands for a page that was answered and '+' for one that was not. One call shows one
        // of them, so both must turn up in different calls.
        answered |= c.pageMark == '*';
        paged |= c.pageMark == '+';
        posted |= c.messagesPosted > 0;
        received |= c.filesReceived > 0;
        sent |= c.filesSent > 0;
        script |= c.scriptErrors > 0;
        password |= c.passwordErrors > 0;
        fileOpen |= c.fileOpenErrors > 0;
        other |= c.otherErrors > 0;
        // Needs the full name as generated, because a stored name of 31 characters may simply be
        // that long.
        cutName |= c.fullUserName.size() > 31 && c.userName.size() == 31;
        cutSpeed |= c.speed.size() == 6 && c.speed.find('/') != std::string::npos;
    }
    // The values are printed in the same order as they are tested, so the place of a 0 in the
    // message tells which one is missing.
    EXPECT_TRUE(pastMidnight && noLength && noMinutes && newUser && important && errors && locked &&
                answered && paged && posted && received && sent && script && password && fileOpen &&
                other && cutName && cutSpeed && dropped)
        << pastMidnight << noLength << noMinutes << newUser << important << errors << locked << answered
        << paged << posted << received << sent << script << password << fileOpen << other << cutName
        << cutSpeed << dropped;
}

TEST(LogGeneratorScan, OneDateAndPartFirstDayLogs) {
    Options one;
    one.seed = 9;
    one.oneDate = true;
    one.days = 12;
    // Twelve days that share a date: the scan of that one date has to return the calls of the
    // whole log.
    const Generated a = Generate(one);
    EXPECT_GT(CrossCheck(a), 120);

    Options sized;
    sized.seed = 10;
    sized.size = 400000;
    const Generated b = Generate(sized);
    EXPECT_GT(CrossCheck(b), 300);
}

}  // namespace

namespace {

// The demo (tools/demo.sh) must show what the program does, whatever day
// today is: today's list longer than its 19 rows, and its first call more
// lines than the view's 21 rows (so it pages and the percentage shows
// less than 100) with a line wider than the view's 77 columns.  And the
// scan still finds every call as written.
TEST(LogGeneratorScan, TheDemoLogScrollsItsListAndItsFirstCall) {
    // Today's real date makes the result depend on the day of the run; the fixed day and the leap
    // day are tested on each run as well.
    for (genlog::Date today : {genlog::Today(), genlog::Date{2001, 8, 7}, genlog::Date{2024, 2, 29}}) {
        const std::string todayText = genlog::DateText(today);
        SCOPED_TRACE(todayText);
        const Generated g = Generate(genlog::DemoOptions(today));
        std::vector<const ExpectedCall*> todays;
        for (const ExpectedCall& c : g.calls)
            if (c.date == todayText && c.kept) todays.push_back(&c);
        EXPECT_GT(todays.size(), 19u);
        ASSERT_FALSE(todays.empty());
        std::vector<std::string_view> lines = Lines(std::string_view(g.bytes).substr(static_cast<std::size_t>(todays[0]->startOffset)));
        // Starts at 1 to count the separator itself and to keep the loop from stopping on it.
        std::size_t callLines = 1;
        while (callLines < lines.size() && !IsSeparator(lines[callLines])) ++callLines;
        EXPECT_GT(callLines, 21u);
        std::size_t widest = 0;
        for (std::size_t k = 0; k < callLines; ++k) widest = std::max(widest, lines[k].size());
        EXPECT_GT(widest, 77u);
        EXPECT_GT(CrossCheck(g), 100);
    }
}

}  // namespace
