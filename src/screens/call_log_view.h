// The call log view: the raw log lines of the selected call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vellogv {

// The line index keeps where one line in many starts: line 1, and then the
// first line that starts kLinesPerMark lines or kBytesPerMark bytes after
// the last line kept.  A page finds its lines by reading on from the mark
// before its first line: fewer than kLinesPerMark lines and kBytesPerMark
// bytes before it.  A call of a hundred million lines so costs a few MB of
// index, not eight bytes a line; and since a long line is followed by a
// mark, no line has to be read to its end to find the next one.
struct LineMark {
    std::int64_t line;    // its number in the call, from 1
    std::int64_t offset;  // where it starts in the log
};
// The byte rule keeps what a page reads small; the line rule only matters
// for lines of a few bytes, which cost next to nothing to read past.
inline constexpr std::int64_t kLinesPerMark = 1024;
inline constexpr std::int64_t kBytesPerMark = 4096;
// A page is read in pieces of this size; opening the view reads the call
// in bigger ones.
inline constexpr std::size_t kPageReadBytes = 4096;
inline constexpr std::size_t kIndexReadBytes = 64 * 1024;

// The view's state; it lives while the view is open.  Kept in one place so
// the tests can look at it between keys.
struct CallLogViewState {
    int fd = -1;                          // the log, opened read-only
    std::int64_t FileSize = 0;            // the log's length when it was opened
    std::int64_t ReadPos = 0;             // where the next line is read
    std::int64_t FilePos = 0;             // just after the last byte the last line read took
    std::vector<LineMark> LineMarks;      // the line index, in line order; [0] is line 1
    std::int64_t LineCount = 0;
    std::int64_t IndexEnd = 0;            // FilePos after the last indexed line
    std::int64_t TopLine = 1;
    int ShiftColumns = 0;                 // 0..255
    std::string lineBuffer;               // up to 255 characters, CP866
    // The line LineStart found last, where the next search may go on.
    std::int64_t foundLine = 0;
    std::int64_t foundOffset = 0;

    // The file is read through this buffer: bytes [bufferStart,
    // bufferStart + bufferLength) of the log.
    std::vector<unsigned char> buffer;
    std::int64_t bufferStart = 0;
    std::size_t bufferLength = 0;
    // How much one refill reads at most.
    std::size_t readSize = kPageReadBytes;
    // While a page is drawn, a refill reads no further than this offset
    // (the mark after the page's last line), so a page costs its own lines
    // and the few before it; 0 means no limit.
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
// Fills the line index and LineCount for the call at SelectedCall, from
// LogView.ReadPos.
void BuildLineIndex();
// Where line n (1..LineCount) of the call starts, found from the index.
std::int64_t LineStart(std::int64_t n);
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
