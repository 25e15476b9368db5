// `vellogv --report DATE|FROM..TO [LOG]` and `vellogv --summary ...`: the
// calls of the log, or their sums per date, as a table on standard output
// (TSV, CSV or JSON Lines; see report_table.h), for scripts.
#pragma once

namespace vellogv {

// argv[0] is the program; the rest as ParseReportCommandLine reads it.
// Returns the exit code: 0 done, 1 no usable log, kExitUsage a command line
// it cannot follow, else the errno of a failed write.  A failed read of the
// log ends the process through the run-time error report.  Never touches
// the terminal.
int RunReportMode(int argc, const char* const* argv);

}  // namespace vellogv
