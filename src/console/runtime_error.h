// The run-time error report: one line naming the error number, the number
// as the exit code, the terminal given back first.
#pragma once

#include <string>
#include <string_view>

namespace vellogv {

inline constexpr int kErrorOutOfMemory = 12;  // ENOMEM

// Ends the program for an input or output error with errno value `code`.
// `what` names the object (a file name as the system gave it); may be empty.
[[noreturn]] void RunTimeError(int code, std::string_view what = {});

// The report line itself, UTF-8 and free of control bytes.
std::string FormatRunTimeError(int code, std::string_view what);

}  // namespace vellogv
