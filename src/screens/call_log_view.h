// The call log view: the raw log lines of the selected call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vellogv {

// The view's state; it lives while the view is open.  Kept in one place so
// the tests can look at it between keys.
struct CallLogViewState {
    int fd = -1;                          // the log, opened read-only
    std::int64_t FileSize = 0;            // the log's length when it was opened
    std::int64_t ReadPos = 0;             // where the next line is read
    std::int64_t FilePos = 0;             // just after the last byte the last line read took
    std::vector<std::int64_t> LineIndex;  // LineIndex[n] = start of line n; [0] unused
    std::int64_t LineCount = 0;
    std::int64_t IndexEnd = 0;            // FilePos after the last indexed line
    std::int64_t TopLine = 1;
    int ShiftColumns = 0;                 // 0..255
    std::string lineBuffer;               // up to 255 characters, CP866

    // The file is read through this buffer: bytes [bufferStart,
    // bufferStart + bufferLength) of the log.
    std::vector<unsigned char> buffer;
    std::int64_t bufferStart = 0;
    std::size_t bufferLength = 0;
    // While a page is drawn, a refill reads no further than this offset
    // (the end of the page's last line), so a page costs its own lines;
    // 0 means no limit.
    std::int64_t readLimit = 0;
    // Counts of the reads made, for the benchmarks and tests.
    std::int64_t reads = 0;
    std::int64_t bytesRead = 0;
};
extern CallLogViewState LogView;

// Runs the view for the call at SelectedCall; returns on Esc, ends the
// program on Alt+X.
void ShowCallLog();
// Reads one line at LogView.ReadPos into the line buffer and moves ReadPos
// to the start of the next line.
void ReadLineAt();
// Fills LineIndex and LineCount for the call at SelectedCall, from
// LogView.ReadPos.
void BuildLineIndex();
// Draws the page for TopLine and ShiftColumns.
void DrawLogPage();

// Opens LogPath read-only into a fresh LogView, or ends the program with a
// run-time error; and closes it again.  ShowCallLog uses them; so do the
// benchmarks and tests that drive the three operations above on their own.
void OpenCallLogFile();
void CloseCallLogFile();

// The position indicator's value for the current TopLine and LineCount.
long long PositionPercent();

}  // namespace vellogv
