// The program's synopsis.  `--help` prints it, a usage error prints the
// line of the form it concerns, and the man page's SYNOPSIS holds the same
// lines (a test compares them).
#pragma once

#include <cstdio>
#include <string_view>

namespace vellogv {

inline constexpr std::string_view kSynopsisLines[] = {
    "vellogv [LOG]",
    "vellogv --report DATE|FROM..TO [--format tsv|csv|json] [LOG]",
    "vellogv --summary DATE|FROM..TO [--format tsv|csv|json] [LOG]",
    "vellogv -h|--help|--version",
};
inline constexpr std::size_t kReportSynopsis = 1;
inline constexpr std::size_t kSummarySynopsis = 2;

// Exit code of a command line the program cannot follow (EX_USAGE of
// sysexits.h): above every error number a failed call can give, so a
// script tells "wrong arguments" from "the log could not be read".
inline constexpr int kExitUsage = 64;

// "usage: " and the synopsis lines, the later ones indented under the first.
void PrintSynopsis(std::FILE* out);

// The synopsis and what each form does.
void PrintHelp(std::FILE* out);

// One line on standard error: "vellogv: MESSAGE; usage: LINE".
void PrintUsageError(std::string_view message, std::size_t synopsisLine);

}  // namespace vellogv
