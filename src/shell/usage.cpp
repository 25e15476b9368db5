/*
 * Prints the program's usage texts from the shared synopsis lines: all of them at the head of the
 * help, or a single one after an error message.
 */
#include "shell/usage.h"

namespace vellogv {

void PrintSynopsis(std::FILE* out) {
    bool first = true;
    for (std::string_view line : kSynopsisLines) {
        // Both prefixes are seven characters wide, so the forms line up. A string_view carries its
        // length rather than a terminator, hence the precision, which printf wants as an int.
        std::fprintf(out, "%s%.*s\n", first ? "usage: " : "       ", static_cast<int>(line.size()), line.data());
        first = false;
    }
}

void PrintHelp(std::FILE* out) {
    PrintSynopsis(out);
    // fputs takes the text literally, so a percent sign added here needs no doubling.
    std::fputs(
        "\n"
        "Full-screen viewer of a Velkora BBS daily log. Without LOG, or when LOG\n"
        "cannot be read, VELKORA.LOG in the current directory is used.\n"
        "\n"
        "  --report DATE      print the calls of DATE as a table and exit\n"
        "  --report FROM..TO  the calls of every date from FROM to TO, in date\n"
        "                     order, each row led by its Date\n"
        "  --summary DATE|FROM..TO\n"
        "                     one row of sums per date that has calls, then Total\n"
        "  --format FORMAT    tsv (the default), csv (RFC 4180) or json (JSON Lines)\n"
        "  -h, --help         show this help and exit\n"
        "  --version          show the version and exit\n"
        "\n"
        "DATE, FROM and TO are dd-Mmm-yyyy (07-Aug-2001) or dd/mm/yyyy (07/08/2001).\n"
        "Exit codes: 0 done, 1 no usable log, 2 no terminal that can show the screen,\n"
        "64 a command line it cannot follow, others the system's number of an input\n"
        "or output error.\n",
        out);
}

// `synopsisLine` indexes the array unchecked and must be 0 to 3; kReportSynopsis, for example,
// picks the `--report` form. The message needs no newline of its own.
void PrintUsageError(std::string_view message, std::size_t synopsisLine) {
    const std::string_view line = kSynopsisLines[synopsisLine];
    std::fprintf(stderr, "vellogv: %.*s; usage: %.*s\n", static_cast<int>(message.size()), message.data(),
                 static_cast<int>(line.size()), line.data());
}

}  // namespace vellogv
