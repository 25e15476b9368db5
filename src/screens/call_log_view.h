// The call log view: the raw log lines of the selected call.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vellogv {

// The view's state; it lives while the view is open.  Kept in one place so
// the tests can look at it between keys.
struct CallLogViewState {
    std::FILE* file = nullptr;          // the log, opened for byte reading
    std::int64_t ReadPos = 0;           // where the next line is read
    std::vector<std::int64_t> LineIndex;  // LineIndex[n] = start of line n; [0] unused
    std::int64_t LineCount = 0;
    std::int64_t TopLine = 1;
    int ShiftColumns = 0;               // 0..255
    std::string lineBuffer;             // up to 255 characters, CP866
    bool open = false;
};
extern CallLogViewState LogView;

// Runs the view for the call at SelectedCall; returns on Esc, ends the
// program on Alt+X.
void ShowCallLog();
// Reads one line at LogView.ReadPos into the line buffer and moves ReadPos
// to the start of the next line.
void ReadLineAt();
// Fills LineIndex and LineCount for the call, from LogView.ReadPos.
void BuildLineIndex();
// Draws the page for TopLine and ShiftColumns.
void DrawLogPage();

}  // namespace vellogv
