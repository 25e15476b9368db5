// The two bars of the main screen and the exit screen: the screens close
// the bars and end the program on Alt+X, the shell opens them at start-up.
#pragma once

#include "console/windows.h"

namespace vellogv {

extern WindowHandle TopBarWindow;
extern WindowHandle BottomBarWindow;

// Shows the exit screen and ends the process with `code`.
[[noreturn]] void ExitScreen(int code);

}  // namespace vellogv
