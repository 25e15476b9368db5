// The date entry dialog: the home screen.
#pragma once

#include "console/windows.h"

namespace vellogv {

// Process-wide: the views close it themselves on the Alt+X exit.
extern WindowHandle DateDialogWindow;

// Runs the dialog until Alt+X is typed in it; returns with its window closed
// and CurrentAttr 0x07.
void RunDateDialog();

}  // namespace vellogv
