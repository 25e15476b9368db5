// Start-up, the main screen and the exit screen.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "console/windows.h"
#include "screens/main_screen.h"

namespace vellogv {

struct SystemDate {
    std::uint16_t year = 0, month = 0, day = 0, dayOfWeek = 0;
};
extern SystemDate Today;
// Where today's date comes from; tests set a fixed one.
extern std::function<SystemDate()> ReadSystemDate;

inline constexpr std::string_view kDefaultLogName = "VELKORA.LOG";

// The program entry on whatever console is installed: chooses the log,
// draws the main screen and runs the dialog.  Ends through ExitScreen.
[[noreturn]] void RunProgram(int argc, const char* const* argv);

// Whether `name` is a regular file this process can read.  Never writes to
// it and never changes its permissions.  A failure that says nothing about
// the file (EMFILE, ENOMEM, EIO ...) ends the program through the run-time
// error report.
bool FileExists(std::string_view name);

// Picks the log as start-up does: the argument when usable, else
// VELKORA.LOG in the current directory (matched ignoring case); empty when
// there is none.
std::string ChooseLogPath(int argc, const char* const* argv);

}  // namespace vellogv
