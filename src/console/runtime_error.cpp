#include "console/runtime_error.h"

#include <cstdlib>
#include <cstring>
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
    Backend().fatalError(code, FormatRunTimeError(code, what));
    std::abort();  // a backend that returned from the report is a program error
}

}  // namespace vellogv
