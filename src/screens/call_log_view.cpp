// The call log view: the raw lines of one call, 21 to a page, scrolled
// vertically and horizontally.
//
// Opening the view reads the call once and keeps where one line in many
// starts (the line index, see LineMark); a page then reads on from the
// mark before its first line, and of each line only what a row can show,
// so paging costs the same however long the call or its lines are.  The
// log is read through one buffer with pread, never a byte per system call,
// and never written.
#include "screens/call_log_view.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string_view>

#include "analysis/call_table.h"
#include "analysis/log_vocabulary.h"
#include "console/attributes.h"
#include "console/console.h"
#include "console/key_codes.h"
#include "console/runtime_error.h"
#include "console/text.h"
#include "console/windows.h"
#include "screens/call_list.h"
#include "screens/date_dialog.h"
#include "screens/info_windows.h"
#include "screens/wait_text.h"
#include "screens/main_screen.h"

namespace vellogv {

CallLogViewState LogView;

namespace {

constexpr std::size_t kMaxLineChars = 255;
constexpr std::int64_t kPageLines = 21;
constexpr std::int64_t kPageStep = 20;
constexpr int kMaxShift = 255;
constexpr std::size_t kShownChars = 77;
constexpr int kFirstTextRow = 3;

constexpr std::string_view kWaitBlank = "           ";
static_assert(kWaitBlank.size() == kWaitText.size());
constexpr auto kIndicatorFrame = "[   %]"_cp;

// Every row is padded to column 79: 78 blanks at most.
constexpr std::string_view kRowBlanks =
    "                                                                              ";
static_assert(kRowBlanks.size() == 78);

// The bytes of the log at `pos` that the buffer holds, refilling it from
// `pos` when it does not; 0 at the end of the file.
std::size_t BytesAt(std::int64_t pos, const unsigned char*& data) {
    CallLogViewState& v = LogView;
    const std::int64_t bufferEnd = v.bufferStart + static_cast<std::int64_t>(v.bufferLength);
    if (pos >= v.bufferStart && pos < bufferEnd) {
        const auto offset = static_cast<std::size_t>(pos - v.bufferStart);
        data = v.buffer.data() + offset;
        return v.bufferLength - offset;
    }
    if (pos < 0) RunTimeError(EINVAL, LogPath);
    if (pos >= v.FileSize) return 0;

    const std::size_t size = std::min(v.readSize, kIndexReadBytes);
    std::int64_t want = std::min<std::int64_t>(static_cast<std::int64_t>(size), v.FileSize - pos);
    if (v.readLimit > pos) want = std::min(want, v.readLimit - pos);
    if (v.buffer.size() < kIndexReadBytes) v.buffer.resize(kIndexReadBytes);
    ssize_t got = 0;
    do {
        got = ::pread(v.fd, v.buffer.data(), static_cast<std::size_t>(want), static_cast<off_t>(pos));
    } while (got < 0 && errno == EINTR);
    if (got < 0) RunTimeError(errno, LogPath);
    ++v.reads;
    v.bytesRead += got;
    v.bufferStart = pos;
    v.bufferLength = static_cast<std::size_t>(got);  // 0 when the file has shrunk: its end
    data = v.buffer.data();
    return v.bufferLength;
}

// Reads the line at `pos` up to its CR, keeping its first 255 characters
// in `keep` when there is one; gives the position after the last byte
// read (after the CR, or the end of the file).
std::int64_t ReadLineFrom(std::int64_t pos, std::string* keep) {
    if (keep != nullptr) keep->clear();
    for (;;) {
        const unsigned char* data = nullptr;
        const std::size_t available = BytesAt(pos, data);
        if (available == 0) return pos;  // the end of the file: nothing more to append
        const void* cr = std::memchr(data, logtext::kCarriageReturn, available);
        const std::size_t length =
            cr != nullptr ? static_cast<std::size_t>(static_cast<const unsigned char*>(cr) - data) : available;
        // Characters past the 255th are read and dropped.
        if (keep != nullptr) {
            const std::size_t room = kMaxLineChars - keep->size();
            keep->append(reinterpret_cast<const char*>(data), std::min(length, room));
        }
        pos += static_cast<std::int64_t>(length);
        if (cr != nullptr) return pos + 1;  // the CR is read, not stored
    }
}

// The first 255 characters of the line at ReadPos into the line buffer,
// and no more of it: all a row can show at any shift.  The line's end is
// not looked for past them; where its CR is among the bytes read, gives
// where the next line starts (the byte after the CR skipped, as
// ReadLineAt does), else -1 and the page finds the next line from the
// index.
std::int64_t ReadLineHead() {
    CallLogViewState& v = LogView;
    v.lineBuffer.clear();
    std::int64_t pos = v.ReadPos;
    while (v.lineBuffer.size() < kMaxLineChars) {
        const unsigned char* data = nullptr;
        const std::size_t available =
            std::min(BytesAt(pos, data), kMaxLineChars - v.lineBuffer.size());
        if (available == 0) return -1;
        const void* cr = std::memchr(data, logtext::kCarriageReturn, available);
        const std::size_t length =
            cr != nullptr ? static_cast<std::size_t>(static_cast<const unsigned char*>(cr) - data) : available;
        v.lineBuffer.append(reinterpret_cast<const char*>(data), length);
        pos += static_cast<std::int64_t>(length);
        if (cr != nullptr) return pos + 2;
    }
    return -1;
}

bool IsSeparatorLine(std::string_view line) {
    return !line.empty() && line.front() == logtext::kSeparatorMark;
}

bool IsExitingLine(std::string_view line) {
    return !line.empty() && line.front() == logtext::kProgramMark &&
           line.find(logtext::kExitingText) != std::string_view::npos;
}

void WritePosition() {
    CurrentAttr = attr::kPositionIndicator;
    MoveCursor(5, 24);
    WriteText(PositionPercent(), 3);
}

// Acts on one extended key; false when it changed nothing to redraw.
bool Scroll(std::uint8_t code) {
    CallLogViewState& v = LogView;
    const std::int64_t below = v.LineCount - v.TopLine;  // lines from the top line on, less one
    switch (code) {
        case keys::kUp:
            if (v.TopLine <= 1) return false;
            --v.TopLine;
            return true;
        case keys::kDown:
            if (below <= kPageLines) return false;
            ++v.TopLine;
            return true;
        case keys::kLeft:
            if (v.ShiftColumns <= 0) return false;
            --v.ShiftColumns;
            return true;
        case keys::kRight:
            if (v.ShiftColumns >= kMaxShift) return false;
            ++v.ShiftColumns;
            return true;
        case keys::kEnd:
            if (below <= kPageLines) return false;
            v.TopLine = v.LineCount - kPageLines;
            return true;
        case keys::kHome:
            if (v.TopLine <= 1) return false;
            v.TopLine = 1;
            return true;
        case keys::kPgUp:
            v.TopLine = v.TopLine > kPageStep ? v.TopLine - kPageStep : 1;
            return true;
        case keys::kPgDn:
            if (below <= kPageLines) return false;
            v.TopLine = below > kPageLines + kPageStep ? v.TopLine + kPageStep : v.LineCount - kPageLines;
            return true;
        default:
            return false;
    }
}

// Closes the log however the view is left.
struct LogFileCloser {
    LogFileCloser() = default;
    LogFileCloser(const LogFileCloser&) = delete;
    LogFileCloser& operator=(const LogFileCloser&) = delete;
    ~LogFileCloser() { CloseCallLogFile(); }
};

}  // namespace

void OpenCallLogFile() {
    CloseCallLogFile();
    int fd = -1;
    // O_NONBLOCK: a log swapped for a FIFO since the scan must not leave
    // the open waiting for a writer.  A FIFO or a device then reads as an
    // empty file (its size is 0); on a regular file the flag changes
    // nothing.
    do {
        fd = ::open(LogPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) RunTimeError(errno, LogPath);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        RunTimeError(error, LogPath);
    }
    // A directory opens but cannot be read: report it now, while nothing
    // of the view is on the screen, as for a file that would not open.
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        RunTimeError(EISDIR, LogPath);
    }
    LogView.fd = fd;
    LogView.FileSize = static_cast<std::int64_t>(st.st_size);
}

void CloseCallLogFile() {
    if (LogView.fd >= 0) ::close(LogView.fd);
    // Nothing of the view outlives it, the line index least of all.
    LogView = CallLogViewState{};
}

void ReadLineAt() {
    CallLogViewState& v = LogView;
    v.FilePos = ReadLineFrom(v.ReadPos, &v.lineBuffer);
    // The one byte after the CR (the LF of a well-formed log) is skipped
    // unread.
    v.ReadPos = v.FilePos + 1;
}

void BuildLineIndex() {
    CallLogViewState& v = LogView;
    const CallRecord& call = Calls[SelectedCall];
    const int closingSeparator =
        call.Minutes.view() == static_cast<std::string_view>(logtext::kNoLength) ? 3 : 2;

    v.LineMarks.clear();
    v.foundLine = 0;
    v.readSize = kIndexReadBytes;  // the whole call is read: in big pieces
    std::int64_t n = 0;
    int separators = 0;
    bool end = false;
    for (;;) {
        // The line after an "Exiting" line is the last one of the call.
        if (n > 0 && IsExitingLine(v.lineBuffer)) end = true;
        ++n;
        if (n == 1 || n - v.LineMarks.back().line >= kLinesPerMark ||
            v.ReadPos - v.LineMarks.back().offset >= kBytesPerMark) {
            v.LineMarks.push_back(LineMark{n, v.ReadPos});
        }
        ReadLineAt();
        if (IsSeparatorLine(v.lineBuffer)) ++separators;
        if (separators == closingSeparator) end = true;
        if (end || v.FilePos >= v.FileSize) break;
    }
    v.readSize = kPageReadBytes;
    v.LineCount = n;
    v.IndexEnd = v.FilePos;
}

std::int64_t LineStart(std::int64_t n) {
    CallLogViewState& v = LogView;
    // The last mark at or before line n; line 1 always has one.
    auto after = std::upper_bound(v.LineMarks.begin(), v.LineMarks.end(), n,
                                  [](std::int64_t line, const LineMark& m) { return line < m.line; });
    if (after == v.LineMarks.begin()) return v.LineMarks.empty() ? 0 : after->offset;
    std::int64_t line = (after - 1)->line;
    std::int64_t pos = (after - 1)->offset;
    // Going on from the line found last, when it lies on the way: a page
    // finds its lines one after the other.
    if (v.foundLine >= line && v.foundLine <= n) {
        line = v.foundLine;
        pos = v.foundOffset;
    }
    for (; line < n; ++line) pos = ReadLineFrom(pos, nullptr) + 1;  // the byte after the CR, unread
    v.foundLine = n;
    v.foundOffset = pos;
    return pos;
}

void DrawLogPage() {
    CallLogViewState& v = LogView;
    CurrentAttr = attr::kMainBackground;
    const std::int64_t last = std::min(v.TopLine + (kPageLines - 1), v.LineCount);
    // No refill reads past the first mark after the page.
    auto next = std::upper_bound(v.LineMarks.begin(), v.LineMarks.end(), last,
                                 [](std::int64_t line, const LineMark& m) { return line < m.line; });
    v.readLimit = next != v.LineMarks.end() ? next->offset : v.IndexEnd;
    const auto shift = static_cast<std::size_t>(v.ShiftColumns);
    for (std::int64_t i = v.TopLine; i <= last; ++i) {
        v.ReadPos = LineStart(i);
        // A line whose end the head read saw gives the next line's start,
        // so LineStart need not read this line again.
        const std::int64_t following = ReadLineHead();
        if (following >= 0) {
            v.foundLine = i + 1;
            v.foundOffset = following;
        }
        std::string_view text = v.lineBuffer;
        text.remove_prefix(std::min(shift, text.size()));
        text = text.substr(0, kShownChars);
        WriteGlyphsAt(2, kFirstTextRow + static_cast<int>(i - v.TopLine), text);
        WriteText(kRowBlanks.substr(0, kRowBlanks.size() - text.size()));
    }
    v.readLimit = 0;
}

long long PositionPercent() {
    const double hundredth = static_cast<double>(LogView.LineCount) / 100.0;
    // Halves go to the even neighbour, as the default rounding mode has it.
    const double p = std::nearbyint(static_cast<double>(LogView.TopLine + kPageLines) / hundredth);
    return p > 100.0 ? 100 : static_cast<long long>(p);
}

void ShowCallLog() {
    OpenCallLogFile();
    LogFileCloser closer;
    CallLogViewState& v = LogView;
    v.TopLine = 1;
    v.ShiftColumns = 0;
    v.ReadPos = Calls[SelectedCall].StartOffset;

    WindowHandle window = OpenWindow(1, 2, 79, 22, "", kWhite, kDarkGrey, FrameDouble);
    CurrentAttr = attr::kBarStatus;
    WriteAt(kStatusColumn, kStatusRow, kWaitText);
    BuildLineIndex();
    CurrentAttr = attr::kPositionIndicator;
    WriteAt(4, 24, kIndicatorFrame);
    WritePosition();
    DrawLogPage();
    CurrentAttr = attr::kBarStatus;
    WriteAt(kStatusColumn, kStatusRow, kWaitBlank);

    bool leaveProgram = false;
    for (;;) {
        const std::uint8_t key = GetKey();
        if (key == keys::kEsc) break;
        if (key != keys::kExtended) continue;  // plain keys, Enter among them, do nothing
        const std::uint8_t code = GetKey();
        switch (code) {
            case keys::kF2: ShowErrorStatistics(); break;
            case keys::kF1: ShowHelp(); break;
            case keys::kAltF1: ShowAbout(); break;
            default:
                if (Scroll(code)) DrawLogPage();
                break;
        }
        WritePosition();
        if (code == keys::kAltX) {
            leaveProgram = true;
            break;
        }
    }

    CloseCallLogFile();
    CloseWindow(window);
    if (leaveProgram) {
        CloseWindow(CallListWindow);
        CloseWindow(TopBarWindow);
        CloseWindow(BottomBarWindow);
        CloseWindow(DateDialogWindow);
        ExitScreen(0);
    }
}

}  // namespace vellogv
