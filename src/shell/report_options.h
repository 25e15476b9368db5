// The command line of the report mode: which table, which dates, which
// format, which log.
#pragma once

#include <optional>
#include <string_view>

#include "analysis/call_table.h"

namespace vellogv {

enum class ReportKind { kCalls, kSummary };
enum class ReportFormat { kTsv, kCsv, kJson };

struct ReportRequest {
    ReportKind kind = ReportKind::kCalls;
    AnalysisDateValue from, to;  // from == to for a single date
    bool range = false;          // FROM..TO was given: call rows lead with their Date
    ReportFormat format = ReportFormat::kTsv;
    const char* log = nullptr;   // nullptr: VELKORA.LOG in the current directory
};

// Reads argv[1 ..] (argv[0] is the program).  Options come in any order
// before LOG; "--" ends them, for a log whose name begins with "-".  False
// after a one-line usage error on standard error.
bool ParseReportCommandLine(int argc, const char* const* argv, ReportRequest& out);

// The date of a report as dd-Mmm-yyyy (07-Aug-2001, the month's letters in
// any case) or dd/mm/yyyy (07/08/2001), a real calendar date; nothing when
// it is neither.
std::optional<AnalysisDateValue> ParseReportDate(std::string_view text);

}  // namespace vellogv
