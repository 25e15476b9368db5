#include "console/runtime_error.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "console/console.h"
#include "console/text.h"

namespace vellogv {

std::string FormatRunTimeError(int code, std::string_view what) {
    std::string line = "vellogv: run-time error ";
    line += std::to_string(code);
    line += ": ";
    line += std::strerror(code);
    if (!what.empty()) {
        // The name comes from the command line: no byte of it may reach the
        // terminal as a control code.
        line += " (";
        line += SanitizeForTerminal(what);
        line += ")";
    }
    return line;
}

void RunTimeError(int code, std::string_view what) {
    if (code <= 0 || code > 255) code = 5;  // EIO: an exit code must fit a byte and not read as success
    if (!ConsoleBackendInstalled()) {
        // Before any console (the start of main, the report mode before its
        // scan): the line alone, on standard error.
        std::string line = FormatRunTimeError(code, what);
        line += '\n';
        if (::write(STDERR_FILENO, line.data(), line.size()) < 0) {
            // Nowhere left to say it: the exit code still does.
        }
        _exit(code);
    }
    Backend().fatalError(code, FormatRunTimeError(code, what));
    std::abort();  // a backend that returned from the report is a program error
}

namespace {

// Memory held back from the start so that the report of running out of
// memory can still be made: the line is built, the terminal given back.
constexpr std::size_t kReserveBytes = 64 * 1024;
void* g_reserve = nullptr;

// Every allocation through operator new that fails ends here, wherever it
// was made: no std::bad_alloc is ever thrown, so none can leave the program
// as an abort and a core dump.  The scan's threads allocate too: the first
// thread to run out makes the report and ends the process; any other one
// waits for that end.
std::atomic<bool> g_reporting{false};
thread_local bool t_reporting = false;

void OutOfMemory() {
    if (t_reporting) {
        // The report itself ran out, even with the reserve given back.
        static const char kLine[] = "vellogv: run-time error 12: Cannot allocate memory\n";
        if (::write(STDERR_FILENO, kLine, sizeof kLine - 1) < 0) {
        }
        _exit(kErrorOutOfMemory);
    }
    t_reporting = true;
    if (g_reporting.exchange(true)) {
        for (;;) ::pause();
    }
    std::free(g_reserve);
    g_reserve = nullptr;
    RunTimeError(kErrorOutOfMemory);
}

// Installed before the other static objects are made (some allocate), so
// that even those allocations end in the report.
struct OutOfMemoryReport {
    OutOfMemoryReport() {
        g_reserve = std::malloc(kReserveBytes);
        std::set_new_handler(OutOfMemory);
    }
};
__attribute__((init_priority(101))) OutOfMemoryReport g_outOfMemoryReport;

}  // namespace

}  // namespace vellogv
