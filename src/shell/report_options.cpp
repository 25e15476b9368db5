/*
 * Turns the report command line into a ReportRequest. One pass over the arguments sorts them into
 * modes, format and log, parsing dates on the way, and the first error text set stops the pass.
 * Checks that need the whole line follow, and an error is printed once, at the end, with the
 * synopsis of the mode.
 */
#include "shell/report_options.h"

#include <string>

#include "analysis/log_dates.h"
#include "console/text.h"
#include "shell/usage.h"

namespace vellogv {

namespace {

// The caller makes sure that at + 1 lies inside the text; value is left alone on failure.
bool TwoDigits(std::string_view t, std::size_t at, int& value) {
    if (t[at] < '0' || t[at] > '9' || t[at + 1] < '0' || t[at + 1] > '9') return false;
    value = (t[at] - '0') * 10 + (t[at + 1] - '0');
    return true;
}

std::string Quoted(std::string_view text) { return "\"" + SanitizeForTerminal(text) + "\""; }

// DATE or FROM..TO.
bool ParseDates(std::string_view text, ReportRequest& out, std::string& error) {
    // The split is at the first "..", so a second one stays in the last bound and makes it
    // unreadable, as an empty bound is. Without dots both bounds are the same text and from equals
    // to.
    const std::size_t dots = text.find("..");
    out.range = dots != std::string_view::npos;
    const std::string_view first = out.range ? text.substr(0, dots) : text;
    const std::string_view last = out.range ? text.substr(dots + 2) : text;
    for (std::string_view bound : {first, last}) {
        if (!ParseReportDate(bound)) {
            error = "cannot read the date " + Quoted(bound) + ": give it as dd-Mmm-yyyy or dd/mm/yyyy";
            return false;
        }
    }
    out.from = *ParseReportDate(first);
    out.to = *ParseReportDate(last);
    // Equal days pass, so a range may cover a single day.
    if (DayNumber(out.from.day, out.from.month, out.from.year) > DayNumber(out.to.day, out.to.month, out.to.year)) {
        error = "the range " + Quoted(text) + " ends before it begins";
        return false;
    }
    return true;
}

}  // namespace

// The length picks the form and is tested before any index is used. For 05/03/2001 yearAt is 6,
// high 20 and low 1, which gives 2001.
std::optional<AnalysisDateValue> ParseReportDate(std::string_view text) {
    int day = 0, month = 0, year = 0;
    if (text.size() == 11 && text[2] == '-' && text[6] == '-') {
        const std::string_view name = text.substr(3, 3);
        for (int m = 1; m <= 12 && month == 0; ++m) {
            if (EqualIgnoringCase(name, MonthNames[2][m])) month = m;
        }
        if (month == 0) return std::nullopt;
    } else if (text.size() == 10 && text[2] == '/' && text[5] == '/') {
        if (!TwoDigits(text, 3, month)) return std::nullopt;
    } else {
        return std::nullopt;
    }
    const std::size_t yearAt = text.size() - 4;
    int high = 0, low = 0;
    if (!TwoDigits(text, 0, day) || !TwoDigits(text, yearAt, high) || !TwoDigits(text, yearAt + 2, low)) {
        return std::nullopt;
    }
    year = high * 100 + low;
    // The month is checked first, so DaysInMonth is only asked about 1 to 12.
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(month, year)) return std::nullopt;
    return AnalysisDateValue{static_cast<std::uint16_t>(day), static_cast<std::uint16_t>(month),
                             static_cast<std::uint16_t>(year)};
}

bool ParseReportCommandLine(int argc, const char* const* argv, ReportRequest& out) {
    out = ReportRequest{};
    std::string error;
    const char* mode = nullptr;    // the --report or --summary given
    const char* format = nullptr;
    bool optionsEnded = false;
    for (int i = 1; i < argc && error.empty(); ++i) {
        const std::string_view arg = argv[i] != nullptr ? argv[i] : "";
        // A lone "-" is too short to be an option and is taken as the log, as is any argument
        // after "--".
        const bool isOption = !optionsEnded && arg.size() > 1 && arg[0] == '-';
        if (isOption && arg == "--") {
            optionsEnded = true;
        } else if (isOption && (arg == "--report" || arg == "--summary" || arg == "--format")) {
            // Set before the value is checked, so that even a missing date gets the synopsis of
            // its own mode.
            if (arg != "--format") out.kind = arg == "--report" ? ReportKind::kCalls : ReportKind::kSummary;
            if (i + 1 >= argc || argv[i + 1] == nullptr) {
                error = std::string(arg) + (arg == "--format" ? " needs tsv, csv or json" : " needs a DATE or FROM..TO");
            } else if (arg == "--format") {
                if (format != nullptr) error = "--format is given twice";
                format = argv[++i];
            } else {
                if (mode != nullptr) error = "give one --report or one --summary";
                mode = argv[i];
                // The next argument is taken as the date even if it starts with "-". The result
                // can be ignored because a failure also fills error, which ends the loop.
                if (error.empty()) ParseDates(argv[++i], out, error);
            }
        } else if (isOption) {
            error = "unknown option " + Quoted(arg);
        } else if (out.log != nullptr) {
            error = "one LOG at most, " + Quoted(arg) + " is one too many";
        } else {
            out.log = argv[i];
        }
    }
    if (error.empty() && mode == nullptr) error = "--format goes with --report or --summary";
    // The format name is checked last, so a fault elsewhere on the line is reported before it.
    if (error.empty() && format != nullptr) {
        const std::string_view f = format;
        if (f == "tsv") out.format = ReportFormat::kTsv;
        else if (f == "csv") out.format = ReportFormat::kCsv;
        else if (f == "json") out.format = ReportFormat::kJson;
        else error = "unknown format " + Quoted(f) + ": give tsv, csv or json";
    }
    if (!error.empty()) {
        PrintUsageError(error, out.kind == ReportKind::kSummary ? kSummarySynopsis : kReportSynopsis);
        return false;
    }
    return true;
}

}  // namespace vellogv
