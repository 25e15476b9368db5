// The program: options, the report mode, then the viewer on the user's
// terminal.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "console/runtime_error.h"
#include "console/text.h"
#include "console/terminal/terminal_backend.h"
#include "shell/program.h"
#include "shell/report_mode.h"
#include "shell/usage.h"

namespace vellogv {
namespace {

// No terminal that can show the full screen: not an error of the system.
constexpr int kNoUsableTerminal = 2;

}  // namespace

int ProgramMain(int argc, char** argv) {
    int first = 1;
    if (argc >= 2) {
        std::string_view option = argv[1];
        if (option == "-h" || option == "--help") {
            PrintHelp(stdout);
            return 0;
        }
        if (option == "--version") {
            std::printf("Velkora Log Viewer v0.1b\n");
            return 0;
        }
        if (option == "--report" || option == "--summary" || option == "--format") return RunReportMode(argc, argv);
        if (option == "--") first = 2;  // a log whose name starts with "-"
    }
    switch (OpenTerminalConsole()) {
        case TerminalOpen::Opened:
            break;
        case TerminalOpen::NotATerminal:
            std::fputs("vellogv: standard input and output must be a terminal; "
                       "for a day's calls as text use vellogv --report DATE [LOG]\n",
                       stderr);
            return kNoUsableTerminal;
        case TerminalOpen::CannotAddress: {
            const char* term = std::getenv("TERM");
            const std::string name = term != nullptr && *term != '\0' ? "TERM=" + SanitizeForTerminal(term)
                                                                      : std::string("TERM not set");
            std::fprintf(stderr,
                         "vellogv: this terminal (%s) cannot move the cursor, which the full screen needs; "
                         "set TERM to what the terminal is, or use vellogv --report DATE [LOG]\n",
                         name.c_str());
            return kNoUsableTerminal;
        }
        case TerminalOpen::Failed: {
            int error = errno != 0 ? errno : EIO;
            std::fprintf(stderr, "%s\n", FormatRunTimeError(error, "the terminal").c_str());
            return error;
        }
    }
    // The program sees its own name and then the log argument, as on DOS.
    std::vector<const char*> args{argv[0]};
    for (int i = first; i < argc; ++i) args.push_back(argv[i]);
    RunProgram(static_cast<int>(args.size()), args.data());
}

}  // namespace vellogv

int main(int argc, char** argv) { return vellogv::ProgramMain(argc, argv); }
