// The date entry dialog: the home screen.
#pragma once

#include "console/windows.h"

namespace vellogv {

// Process-wide: the views close it themselves on the Alt+X exit.
extern WindowHandle DateDialogWindow;

// Runs the dialog until Alt+X is typed in it; returns with its window closed
// and CurrentAttr 0x07.
void RunDateDialog();

// The scan of AnalysisDate, with the wait text and the spinner in the
// status area of row 25 (columns 66 to 78), which is blank again
// afterwards, CurrentAttr 0x78.  An input or output error of the scan ends
// the program through the run-time error report.
void ScanAnalysisDate();

}  // namespace vellogv
