// `vellogv --report DATE [LOG]`: the call table of one date as
// tab-separated UTF-8 text on standard output, for scripts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "analysis/call_table.h"

namespace vellogv {

// argv[0] is the program, argv[1] "--report", argv[2] the date, argv[3]
// the log (optional).  Returns the exit code: 0 done, 1 no usable log, 2 a
// date it cannot read.  Never touches the terminal.
int RunReportMode(int argc, const char* const* argv);

// The date of a report as dd-Mmm-yyyy (07-Aug-2001) or dd/mm/yyyy
// (07/08/2001), a real calendar date; nothing when it is neither.
std::optional<AnalysisDateValue> ParseReportDate(std::string_view text);

// The header line and one line per call of Calls[1..CallCount], each
// ending in "\n".
std::string FormatReport();

}  // namespace vellogv
