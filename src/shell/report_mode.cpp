#include "shell/report_mode.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "analysis/date_scan.h"
#include "analysis/log_dates.h"
#include "analysis/log_scanner.h"
#include "console/headless_backend.h"
#include "console/runtime_error.h"
#include "console/text.h"
#include "shell/program.h"
#include "shell/report_options.h"
#include "shell/report_summary.h"
#include "shell/report_table.h"
#include "shell/usage.h"

namespace vellogv {

int RunReportMode(int argc, const char* const* argv) {
    ReportRequest request;
    if (!ParseReportCommandLine(argc, argv, request)) return kExitUsage;
    // A failure from the search for the log on ends through the run-time
    // error report, which the headless console writes to standard error.
    headless::Install();
    const char* logArgv[2] = {argv[0], request.log};
    LogPath = ChooseLogPath(request.log != nullptr ? 2 : 1, logArgv);
    if (LogPath.empty()) {
        std::fprintf(stderr, "vellogv: %s\n", Cp866ToUtf8("Ошибка: Не найден файл лога велкора"_cp).c_str());
        PrintSynopsis(stderr);
        return 1;
    }

    ReportOutput out;
    TableWriter w{&out, request.format, {}, 0};
    if (request.kind == ReportKind::kCalls && !request.range) {
        // One date: the scan the viewer makes, as before.
        const AnalysisDateValue date = request.from;
        AnalysisDate = date;
        const int scanError = ScanLog(FormatDate(date.day, date.month, date.year, 5));
        if (scanError != 0) RunTimeError(scanError, LogPath);
        w.columns = CallColumns(false);
        WriteHeader(w);
        for (std::int64_t i = 1; i <= CallCount && out.error == 0; ++i) WriteCallRow(w, {}, Calls[i]);
    } else {
        // Every date of the range in one pass over the log.
        const DayRange range{DayNumber(request.from.day, request.from.month, request.from.year),
                             DayNumber(request.to.day, request.to.month, request.to.year)};
        const bool summary = request.kind == ReportKind::kSummary;
        DateRangeResult found;
        const int scanError = ScanLogDates(range, summary ? RangeKeeps::kSums : RangeKeeps::kCalls, found);
        if (scanError != 0) RunTimeError(scanError, LogPath);
        if (summary) {
            w.columns = SummaryColumns();
            WriteSummary(w, found);
        } else {
            w.columns = CallColumns(true);
            WriteHeader(w);
            for (DateCalls& day : found.dates) {
                const std::string date = FormatDate(day.date.day, day.date.month, day.date.year, 5);
                for (const CallRecord& call : day.calls) {
                    if (out.error != 0) break;
                    WriteCallRow(w, date, call);
                }
                day.calls = {};  // written: its memory goes back
            }
        }
    }
    FlushReportOutput(out);
    if (out.error == EPIPE) return EPIPE;  // the reader has all it wanted: nothing to say
    if (out.error != 0) {
        std::fprintf(stderr, "vellogv: cannot write the report: %s\n", std::strerror(out.error));
        return out.error < 256 ? out.error : EIO;
    }
    return 0;
}

}  // namespace vellogv
