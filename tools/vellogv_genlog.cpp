// vellogv_genlog: writes a realistic Velkora BBS daily log.
//
//     vellogv_genlog --today --days 3 -o demo/VELKORA.LOG
//     vellogv_genlog --date 07-Aug-2001 --size 1G -o /tmp/big.log
//
// The same options and seed always give the same bytes.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "text/text.h"
#include "log_generator.h"

namespace {

using namespace vellogv;

// Fail prints just the part up to the first line break, so the first line has to stay a complete
// one-line summary ending in a newline.
constexpr std::string_view kUsage =
    "usage: vellogv_genlog [options]\n"
    "Writes a Velkora BBS daily log: CP866 text with CR LF line ends, one day\n"
    "after another, the same bytes for the same options.\n"
    "\n"
    "  --seed N            random seed (default 1)\n"
    "  --date dd-Mmm-yyyy  the last (or only) day of the log, e.g. 07-Aug-2001\n"
    "  --today             the last day is today (the default)\n"
    "  --days N            N consecutive days ending at that date (default 1)\n"
    "  --size BYTES        add days backwards (the first one perhaps in part)\n"
    "                      until the log has this size; suffixes K, M, G\n"
    "                      (powers of 1024), e.g. 100M, 1G\n"
    "  --calls N           average number of calls a day (default 14; with\n"
    "                      --size, enough for about ten years of days)\n"
    "  --one-date          every line on the last date: all the log's calls\n"
    "                      fall on one day\n"
    "  --long-calls N      the first N calls of the last day long: dozens of\n"
    "                      lines, one wider than the screen\n"
    "  --demo              the demo's log: --seed 2001 --days 3 --calls 40\n"
    "                      --long-calls 2, ending at the date given so far\n"
    "  --list FILE         also write the calls, tab-separated UTF-8, with the\n"
    "                      record a scan for their date must make of each\n"
    "  -o FILE             the log file (default: standard output)\n"
    "  --help              this text\n";

// Reads an unsigned decimal number made of digits alone: a sign, a space or a decimal point makes
// it fail. With allowSuffix, one closing K, M or G in either case multiplies the number, so "10K"
// gives 10240. The variable out is written on success only, so a caller's value survives a bad
// argument.
bool ParseCount(std::string_view text, std::uint64_t& out, bool allowSuffix) {
    if (text.empty()) return false;
    std::uint64_t value = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Tested before the multiplication, so that value * 10 plus a digit up to 9 can't wrap.
        // The test doesn't look at the actual digit, so the largest number accepted is
        // 18446744073709551609, slightly below UINT64_MAX.
        if (value > (UINT64_MAX - 9) / 10) return false;
        value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
    }
    // Without a leading digit there is no number, so a bare "K" is refused instead of counting as
    // zero.
    if (i == 0) return false;
    if (i < text.size()) {
        // The suffix has to be the very last character: "1G" passes, "1GB" and "1.5G" don't.
        if (!allowSuffix || i + 1 != text.size()) return false;
        std::uint64_t unit = 0;
        switch (text[i]) {
            case 'K': case 'k': unit = 1ull << 10; break;
            case 'M': case 'm': unit = 1ull << 20; break;
            case 'G': case 'g': unit = 1ull << 30; break;
            default: return false;
        }
        // Dividing the limit avoids the overflow it tests for. With G the largest count is
        // 17179869183; one more would be 2^64 bytes and wrap to 0.
        if (value > UINT64_MAX / unit) return false;
        value *= unit;
    }
    out = value;
    return true;
}

// Returns the exit status for bad usage, so that main can write "return Fail(...)". Failures in
// opening or writing files give 1 instead.
int Fail(const std::string& message) {
    std::fprintf(stderr, "vellogv_genlog: %s\n%s", message.c_str(), std::string(kUsage.substr(0, kUsage.find('\n') + 1)).c_str());
    return 2;
}

// The 17 columns must keep the same order and number as the format string in WriteListLine.
void WriteListHeader(std::FILE* f) {
    std::fputs("Date\tKept\tPastMidnight\tStartTime\tMinutes\tFlags\tScriptErrors\tPasswordErrors\t"
               "FileOpenErrors\tOtherErrors\tUserName\tSpeed\tFilesReceived\tFilesSent\t"
               "MessagesPosted\tPageMark\tStartOffset\n",
               f);
}

// Fields held as CP866 are converted to UTF-8 here. The converted strings are temporaries that
// live until the end of the full expression, so their c_str() pointers stay valid throughout the
// fprintf call. The casts make the counts match %lld whatever their declared integer type.
void WriteListLine(std::FILE* f, const genlog::ExpectedCall& c) {
    std::fprintf(f, "%s\t%d\t%d\t%s\t%s\t%s\t%lld\t%lld\t%lld\t%lld\t%s\t%s\t%lld\t%lld\t%lld\t%c\t%lld\n",
                 c.date.c_str(), c.kept ? 1 : 0, c.pastMidnight ? 1 : 0, c.startTime.c_str(),
                 Cp866ToUtf8(c.minutes).c_str(), Cp866ToUtf8(c.flags).c_str(),
                 static_cast<long long>(c.scriptErrors), static_cast<long long>(c.passwordErrors),
                 static_cast<long long>(c.fileOpenErrors), static_cast<long long>(c.otherErrors),
                 Cp866ToUtf8(c.userName).c_str(), Cp866ToUtf8(c.speed).c_str(),
                 static_cast<long long>(c.filesReceived), static_cast<long long>(c.filesSent),
                 static_cast<long long>(c.messagesPosted), c.pageMark,
                 static_cast<long long>(c.startOffset));
}

// Closes a file on early returns, where the result of fclose no longer matters. The normal path in
// main releases the pointer and checks fclose itself.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

int main(int argc, char** argv) {
    genlog::Options options;
    // Set before the loop so that --demo has a date to keep even when no date option precedes it.
    options.lastDate = genlog::Today();
    std::string outPath;
    std::string listPath;
    bool haveDays = false;

    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Steps i past the value, so the loop doesn't take it for an option. At the end of the
        // arguments it returns false and leaves i alone.
        auto value = [&](std::string_view& v) {
            if (i + 1 >= argc) return false;
            v = argv[++i];
            return true;
        };
        std::string_view v;
        std::uint64_t n = 0;
        if (arg == "--help" || arg == "-h") {
            std::fputs(std::string(kUsage).c_str(), stdout);
            return 0;
        } else if (arg == "--seed") {
            if (!value(v) || !ParseCount(v, n, false)) return Fail("--seed needs a number");
            options.seed = n;
        } else if (arg == "--date") {
            if (!value(v) || !genlog::ParseDate(v, options.lastDate))
                return Fail("--date needs a date such as 07-Aug-2001");
        } else if (arg == "--today") {
            options.lastDate = genlog::Today();
        } else if (arg == "--days") {
            if (!value(v) || !ParseCount(v, n, false) || n == 0 || n > 100000)
                return Fail("--days needs a number from 1 to 100000");
            options.days = static_cast<std::int64_t>(n);
            haveDays = true;
        } else if (arg == "--size") {
            // Zero is refused because a size of 0 means "not given" in the check after the loop.
            if (!value(v) || !ParseCount(v, n, true) || n == 0)
                return Fail("--size needs a size such as 100M");
            options.size = n;
        } else if (arg == "--calls") {
            if (!value(v) || !ParseCount(v, n, false) || n == 0 || n > genlog::kMaxCallsPerDay)
                return Fail("--calls needs a number from 1 to " + std::to_string(genlog::kMaxCallsPerDay));
            options.callsPerDay = static_cast<int>(n);
        } else if (arg == "--long-calls") {
            if (!value(v) || !ParseCount(v, n, false) || n > genlog::kMaxCallsPerDay)
                return Fail("--long-calls needs a number from 0 to " + std::to_string(genlog::kMaxCallsPerDay));
            options.longCalls = static_cast<int>(n);
        } else if (arg == "--demo") {
            // Replaces all the options, carrying over just the date, so order matters: "--seed 5
            // --demo" loses the 5, while "--demo --seed 5" keeps it. It counts as giving the days,
            // so a later --size is refused.
            options = genlog::DemoOptions(options.lastDate);
            haveDays = true;
        } else if (arg == "--one-date") {
            options.oneDate = true;
        } else if (arg == "--list") {
            if (!value(v)) return Fail("--list needs a file");
            listPath = v;
        } else if (arg == "-o") {
            if (!value(v)) return Fail("-o needs a file");
            outPath = v;
        } else {
            return Fail("unknown option " + SanitizeForTerminal(arg));
        }
    }
    // Checked after the loop so that the order of the two options doesn't matter.
    if (haveDays && options.size != 0) return Fail("--days and --size exclude each other");

    genlog::Plan plan;
    std::string error;
    // Planning comes before any file is opened: "wb" empties an existing file, and refused options
    // should leave it as it was.
    if (!genlog::MakePlan(options, plan, error)) return Fail(error);

    // Holds only a file opened here, so stdout is never closed through it.
    std::unique_ptr<std::FILE, FileCloser> owned;
    std::FILE* out = stdout;
    if (!outPath.empty()) {
        // Binary mode keeps the log's CR LF ends as written; text mode on Windows would add a
        // second CR.
        owned.reset(std::fopen(outPath.c_str(), "wb"));
        if (!owned) {
            std::fprintf(stderr, "vellogv_genlog: %s: %s\n", SanitizeForTerminal(outPath).c_str(), std::strerror(errno));
            return 1;
        }
        out = owned.get();
    }
    // Static because the stream may use the buffer until it is closed, which for stdout is after
    // main returns. setvbuf must also come before any other operation on the stream.
    static char buffer[1 << 20];
    std::setvbuf(out, buffer, _IOFBF, sizeof buffer);

    std::unique_ptr<std::FILE, FileCloser> list;
    if (!listPath.empty()) {
        list.reset(std::fopen(listPath.c_str(), "w"));
        if (!list) {
            std::fprintf(stderr, "vellogv_genlog: %s: %s\n", SanitizeForTerminal(listPath).c_str(), std::strerror(errno));
            return 1;
        }
        WriteListHeader(list.get());
    }

    genlog::Summary summary;
    genlog::CallSink sink;
    // Stays empty without --list. The lambda refers to list itself, so the file must stay open
    // until WriteLog returns.
    if (list) sink = [&](const genlog::ExpectedCall& c) { WriteListLine(list.get(), c); };
    bool ok = genlog::WriteLog(plan, out, sink, summary);
    // The call stands left of "&& ok", here and below, so flushing and closing happen even after
    // an earlier failure. Buffered data may reach the disk only now, so these results count as
    // write errors too.
    ok = std::fflush(out) == 0 && ok;
    // release() gives up ownership first; otherwise the deleter would close the same file again.
    if (owned) ok = std::fclose(owned.release()) == 0 && ok;
    if (list) ok = std::fclose(list.release()) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "vellogv_genlog: write error: %s\n", std::strerror(errno));
        return 1;
    }
    // The summary goes to stderr, and only when -o names a file.
    if (!outPath.empty()) {
        std::fprintf(stderr, "%s: %llu bytes, %lld days from %s to %s, %lld calls (%lld with a user name)\n",
                     SanitizeForTerminal(outPath).c_str(), static_cast<unsigned long long>(summary.bytes),
                     static_cast<long long>(summary.days), genlog::DateText(summary.firstDate).c_str(),
                     genlog::DateText(summary.lastDate).c_str(), static_cast<long long>(summary.calls),
                     static_cast<long long>(summary.keptCalls));
    }
    return 0;
}
