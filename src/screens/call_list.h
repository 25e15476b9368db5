// The call list view: one row per call of the analysis date.
#pragma once

#include "console/windows.h"

namespace vellogv {

// Process-wide: the call log view closes it on the Alt+X exit.
extern WindowHandle CallListWindow;

// Runs the view; returns on Esc, ends the program on Alt+X.
void ShowCallList();
// Draws the visible page from SelectedCall, SelectionRow and CallCount and
// leaves CurrentAttr at 0x87.
void DrawCallRows();

}  // namespace vellogv
