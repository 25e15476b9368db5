#include "shell/report_mode.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "analysis/log_dates.h"
#include "analysis/log_scanner.h"
#include "console/headless_backend.h"
#include "console/text.h"
#include "shell/program.h"

namespace vellogv {

namespace {

constexpr std::string_view kUsage =
    "usage: vellogv [LOG]\n"
    "       vellogv --report DATE [LOG]   (DATE as dd-Mmm-yyyy or dd/mm/yyyy)\n";

bool TwoDigits(std::string_view t, std::size_t at, int& value) {
    if (t[at] < '0' || t[at] > '9' || t[at + 1] < '0' || t[at + 1] > '9') return false;
    value = (t[at] - '0') * 10 + (t[at + 1] - '0');
    return true;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int month, int year) {
    static constexpr int kDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month];
}

bool SameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// A text field as one cell of a tab-separated line.
void AppendText(std::string& out, std::string_view cp866) {
    std::string flat(cp866);
    for (char& c : flat) {
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    }
    out += Cp866ToUtf8(flat);
}

void AppendNumber(std::string& out, std::int64_t n) { out += std::to_string(n); }

}  // namespace

std::optional<AnalysisDateValue> ParseReportDate(std::string_view text) {
    int day = 0, month = 0, year = 0;
    if (text.size() == 11 && text[2] == '-' && text[6] == '-') {
        const std::string_view name = text.substr(3, 3);
        for (int m = 1; m <= 12 && month == 0; ++m) {
            if (SameLetters(name, MonthNames[2][m])) month = m;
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
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(month, year)) return std::nullopt;
    return AnalysisDateValue{static_cast<std::uint16_t>(day), static_cast<std::uint16_t>(month),
                             static_cast<std::uint16_t>(year)};
}

std::string FormatReport() {
    std::string out =
        "StartTime\tMinutes\tFlags\tScriptErrors\tPasswordErrors\tFileOpenErrors\tOtherErrors\t"
        "UserName\tSpeed\tFilesReceived\tFilesSent\tMessagesPosted\tPageMark\tStartOffset\n";
    for (std::int64_t i = 1; i <= CallCount; ++i) {
        const CallRecord& c = Calls[i];
        AppendText(out, c.StartTime); out += '\t';
        AppendText(out, c.Minutes); out += '\t';
        AppendText(out, c.Flags); out += '\t';
        AppendNumber(out, c.ScriptErrors); out += '\t';
        AppendNumber(out, c.PasswordErrors); out += '\t';
        AppendNumber(out, c.FileOpenErrors); out += '\t';
        AppendNumber(out, c.OtherErrors); out += '\t';
        AppendText(out, c.UserName); out += '\t';
        AppendText(out, c.Speed); out += '\t';
        AppendNumber(out, c.FilesReceived); out += '\t';
        AppendNumber(out, c.FilesSent); out += '\t';
        AppendNumber(out, c.MessagesPosted); out += '\t';
        AppendText(out, std::string_view(&c.PageMark, 1)); out += '\t';
        AppendNumber(out, c.StartOffset); out += '\n';
    }
    return out;
}

int RunReportMode(int argc, const char* const* argv) {
    if (argc < 3 || argv[2] == nullptr) {
        std::fprintf(stderr, "vellogv: --report needs a DATE\n%.*s", static_cast<int>(kUsage.size()),
                     kUsage.data());
        return 2;
    }
    const std::optional<AnalysisDateValue> date = ParseReportDate(argv[2]);
    if (!date) {
        std::fprintf(stderr, "vellogv: cannot read the date \"%s\": give it as dd-Mmm-yyyy or dd/mm/yyyy\n",
                     SanitizeForTerminal(argv[2]).c_str());
        return 2;
    }

    // The scan draws its wait text and spinner into cells nobody shows; a
    // failure from the search for the log on ends through its report too.
    headless::Install();
    const char* logArgv[2] = {argv[0], argc >= 4 ? argv[3] : nullptr};
    LogPath = ChooseLogPath(argc >= 4 ? 2 : 1, logArgv);
    if (LogPath.empty()) {
        std::fprintf(stderr, "vellogv: %s\n%.*s", Cp866ToUtf8("Ошибка: Не найден файл лога велкора"_cp).c_str(),
                     static_cast<int>(kUsage.size()), kUsage.data());
        return 1;
    }

    AnalysisDate = *date;
    ScanLog(FormatDate(date->day, date->month, date->year, 5));

    const std::string report = FormatReport();
    if (std::fwrite(report.data(), 1, report.size(), stdout) != report.size() || std::fflush(stdout) != 0) {
        const int code = errno != 0 ? errno : EIO;
        std::fprintf(stderr, "vellogv: cannot write the report: %s\n", std::strerror(code));
        return code > 0 && code < 256 ? code : EIO;
    }
    return 0;
}

}  // namespace vellogv
