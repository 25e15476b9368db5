// The call log view over arbitrary files, from arbitrary offsets, driven
// headless by keys taken from the input.
//
// Input layout: from the back, the call's start offset, whether its length
// is "ПЛН", and up to 64 keys; the front, whatever is left, is the log.
//
// At every wait of the view itself (not of an information window over it):
// - the line index is the one a plain reading of the file gives: the call's
//   separator line first, ending one line after an "Exiting" line, at the
//   second separator (the third for a "ПЛН" call) or at the end of the file;
// - 1 <= TopLine <= max(1, LineCount - 21) and 0 <= ShiftColumns <= 255;
// - the position indicator shows the percentage of TopLine and LineCount;
// - a redraw read no more of the file than the lines of its page;
// - when no shown line holds a byte that moves the cursor by itself
//   (backspace, line feed), the rows show exactly the lines' text from the
//   shift on, padded to column 79, the frame is whole, and rows below the
//   last line keep the blank interior.
// When the call's lines hold no such byte, leaving the view gives back the
// screen exactly as it was.
#include <fuzzer/FuzzedDataProvider.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/call_table.h"
#include "console/console.h"
#include "console/headless_backend.h"
#include "console/key_codes.h"
#include "console/text.h"
#include "fuzz_check.h"
#include "screens/call_log_view.h"

using namespace vellogv;

namespace {

struct Line {
    std::int64_t start;
    std::string text;  // the first 255 bytes before the CR
};

struct Expected {
    std::vector<Line> lines;  // lines[0] is line 1
};

// The call's lines read as the view must read them: a line ends at a CR,
// the one byte after the CR is skipped, the end of the file ends the last.
Expected IndexOf(std::string_view file, std::int64_t start, bool unlimited) {
    Expected e;
    const auto size = static_cast<std::int64_t>(file.size());
    std::int64_t pos = start;
    int separators = 0;
    bool previousExiting = false;
    for (;;) {
        Line line{pos, {}};
        std::int64_t p = pos;
        while (p < size && file[static_cast<std::size_t>(p)] != '\r') {
            if (line.text.size() < 255) line.text.push_back(file[static_cast<std::size_t>(p)]);
            ++p;
        }
        const std::int64_t after = p < size ? p + 1 : p;  // just past the CR
        const bool exiting = !line.text.empty() && line.text[0] == ':' && line.text.find("Exiting") != std::string::npos;
        if (!line.text.empty() && static_cast<unsigned char>(line.text[0]) == 0xC4) ++separators;
        e.lines.push_back(std::move(line));
        const bool end = previousExiting || separators == (unlimited ? 3 : 2);
        if (end || after >= size) break;
        previousExiting = exiting;
        pos = after + 1;
    }
    return e;
}

struct Harness {
    std::string_view file;
    Expected expected;
    ConsoleState before{};
    std::int64_t bytesReadAtLastWait = -1;
    long waits = 0;
};
Harness g;

Cell CellAt(int x, int y) { return Console.cells[(y - 1) * kScreenColumns + (x - 1)]; }

bool TitleAt(int x, int y, std::string_view title, std::uint8_t attr) {
    for (std::size_t k = 0; k < title.size(); ++k) {
        const Cell c = CellAt(x + static_cast<int>(k), y);
        if (c.ch != static_cast<std::uint8_t>(title[k]) || c.attr != attr) return false;
    }
    return true;
}

bool InformationWindowOpen() {
    return TitleAt(37, 7, " Помощь "_cp, 0x3F) || TitleAt(35, 7, " О программе "_cp, 0x7F) ||
           TitleAt(49, 3, " Статистика ошибок "_cp, 0x7F);
}

void CheckFrame() {
    for (int x = 1; x <= kScreenColumns; ++x) {
        const std::uint8_t top = x == 1 ? 0xC9 : x == 80 ? 0xBB : 0xCD;
        FUZZ_CHECK(CellAt(x, 2) == (Cell{top, 0x8F}), "the top frame is broken at column %d", x);
        if (x >= 4 && x <= 9) continue;  // the position indicator
        const std::uint8_t bottom = x == 1 ? 0xC8 : x == 80 ? 0xBC : 0xCD;
        FUZZ_CHECK(CellAt(x, 24) == (Cell{bottom, 0x8F}), "the bottom frame is broken at column %d", x);
    }
    for (int y = 3; y <= 23; ++y) {
        FUZZ_CHECK(CellAt(1, y) == (Cell{0xBA, 0x8F}) && CellAt(80, y) == (Cell{0xBA, 0x8F}),
                   "the side frame is broken on row %d", y);
    }
    // Rows 1 and 25 are not the view's, but for the wait text's place.
    for (int x = 1; x <= kScreenColumns; ++x) {
        FUZZ_CHECK(CellAt(x, 1) == g.before.cells[x - 1], "row 1 changed at column %d", x);
        if (x >= 66 && x <= 76) continue;
        FUZZ_CHECK(CellAt(x, 25) == g.before.cells[24 * kScreenColumns + x - 1], "row 25 changed at column %d", x);
    }
}

void CheckPage() {
    const CallLogViewState& v = LogView;
    const std::int64_t last = std::min<std::int64_t>(v.TopLine + 20, v.LineCount);
    for (int row = 3; row <= 23; ++row) {
        const std::int64_t n = v.TopLine + (row - 3);
        if (n > last) {
            for (int x = 2; x <= 79; ++x)
                FUZZ_CHECK(CellAt(x, row) == (Cell{' ', 0x8F}), "row %d below the last line is not blank", row);
            continue;
        }
        std::string_view text = g.expected.lines[static_cast<std::size_t>(n - 1)].text;
        text.remove_prefix(std::min<std::size_t>(static_cast<std::size_t>(v.ShiftColumns), text.size()));
        text = text.substr(0, 77);
        for (int x = 2; x <= 79; ++x) {
            const std::size_t k = static_cast<std::size_t>(x - 2);
            const auto want = k < text.size() ? static_cast<std::uint8_t>(text[k]) : std::uint8_t{' '};
            FUZZ_CHECK(CellAt(x, row) == (Cell{want, 0x87}), "line %lld on row %d: column %d is %02X/%02X, not %02X",
                       static_cast<long long>(n), row, x, CellAt(x, row).ch, CellAt(x, row).attr, want);
        }
    }
}

void OnWait() {
    ++g.waits;
    if (InformationWindowOpen()) return;
    const CallLogViewState& v = LogView;
    FUZZ_CHECK(v.fd >= 0, "waiting for a key with the log closed");

    // The index, once, at the first wait.
    if (g.waits == 1) {
        FUZZ_CHECK(v.LineCount == static_cast<std::int64_t>(g.expected.lines.size()), "LineCount %lld, expected %zu",
                   static_cast<long long>(v.LineCount), g.expected.lines.size());
        // The sparse index: line 1 first, then marks in line order, each at
        // its line's start, no more than kLinesPerMark lines apart.
        FUZZ_CHECK(v.LineCount == 0 || (!v.LineMarks.empty() && v.LineMarks[0].line == 1),
                   "the index does not start at line 1");
        for (std::size_t k = 0; k < v.LineMarks.size(); ++k) {
            const LineMark& m = v.LineMarks[k];
            FUZZ_CHECK(m.line >= 1 && m.line <= v.LineCount, "a mark for line %lld of %lld",
                       static_cast<long long>(m.line), static_cast<long long>(v.LineCount));
            FUZZ_CHECK(m.offset == g.expected.lines[static_cast<std::size_t>(m.line - 1)].start,
                       "the mark of line %lld at %lld, expected %lld", static_cast<long long>(m.line),
                       static_cast<long long>(m.offset),
                       static_cast<long long>(g.expected.lines[static_cast<std::size_t>(m.line - 1)].start));
            const std::int64_t nextLine = k + 1 < v.LineMarks.size() ? v.LineMarks[k + 1].line : v.LineCount + 1;
            FUZZ_CHECK(nextLine > m.line && nextLine - m.line <= kLinesPerMark, "marks of lines %lld and %lld",
                       static_cast<long long>(m.line), static_cast<long long>(nextLine));
        }
    }

    const std::int64_t maxTop = std::max<std::int64_t>(1, v.LineCount - 21);
    FUZZ_CHECK(v.TopLine >= 1 && v.TopLine <= maxTop, "TopLine %lld outside 1..%lld", static_cast<long long>(v.TopLine),
               static_cast<long long>(maxTop));
    FUZZ_CHECK(v.ShiftColumns >= 0 && v.ShiftColumns <= 255, "ShiftColumns %d", v.ShiftColumns);

    // One key at most redrew the page once: that cost the lines of the page.
    if (g.bytesReadAtLastWait >= 0) {
        const std::int64_t last = std::min<std::int64_t>(v.TopLine + 20, v.LineCount);
        const std::int64_t from = g.expected.lines[static_cast<std::size_t>(v.TopLine - 1)].start;
        const std::int64_t to = last < v.LineCount ? g.expected.lines[static_cast<std::size_t>(last)].start
                                                   : static_cast<std::int64_t>(g.file.size());
        const std::int64_t spent = v.bytesRead - g.bytesReadAtLastWait;
        FUZZ_CHECK(spent <= std::max<std::int64_t>(0, to - from) + 1,
                   "a page of lines %lld..%lld (%lld bytes) read %lld bytes", static_cast<long long>(v.TopLine),
                   static_cast<long long>(last), static_cast<long long>(to - from), static_cast<long long>(spent));
    }
    g.bytesReadAtLastWait = v.bytesRead;

    // The indicator.
    double p = std::nearbyint(static_cast<double>(v.TopLine + 21) / (static_cast<double>(v.LineCount) / 100.0));
    if (p > 100.0) p = 100.0;
    const std::string digits = std::to_string(static_cast<long long>(p));
    const std::string shown = std::string(3 - std::min<std::size_t>(3, digits.size()), ' ') + digits;
    for (int k = 0; k < 3; ++k)
        FUZZ_CHECK(CellAt(5 + k, 24).ch == static_cast<std::uint8_t>(shown[static_cast<std::size_t>(k)]),
                   "the indicator shows something else than %s", shown.c_str());
    FUZZ_CHECK(TitleAt(4, 24, "[", 0x8F) && TitleAt(8, 24, "%]", 0x8F), "the indicator's frame is broken");
    CheckFrame();
    CheckPage();
}

constexpr std::uint8_t kViewKeys[] = {keys::kUp,  keys::kDown, keys::kLeft, keys::kRight, keys::kHome,
                                      keys::kEnd, keys::kPgUp, keys::kPgDn};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const auto offsetChoice = in.ConsumeIntegral<std::uint16_t>();
    const bool unlimited = in.ConsumeBool();
    struct Key {
        bool extended;
        std::uint8_t code;
    };
    std::vector<Key> script;
    const int keyCount = in.ConsumeIntegralInRange(0, 64);
    for (int i = 0; i < keyCount; ++i) {
        const int kind = in.ConsumeIntegralInRange(0, 15);
        if (kind < 8) script.push_back({true, kViewKeys[kind]});
        else if (kind < 12) script.push_back({true, kViewKeys[in.ConsumeIntegralInRange(0, 7)]});
        else if (kind == 12) script.push_back({true, in.ConsumeBool() ? keys::kF1 : keys::kF2});
        else if (kind == 13) script.push_back({true, keys::kAltF1});
        else if (kind == 14) script.push_back({false, in.ConsumeIntegral<std::uint8_t>()});
        else script.push_back({true, in.ConsumeIntegral<std::uint8_t>()});
    }
    const std::string file = in.ConsumeRemainingBytesAsString();
    // Mostly offsets inside the file, sometimes at or past its end.
    const std::int64_t start = static_cast<std::int64_t>(offsetChoice % (file.size() + 4));

    const int fd = ::memfd_create("log", MFD_CLOEXEC);
    FUZZ_CHECK(fd >= 0, "memfd_create failed");
    FUZZ_CHECK(::write(fd, file.data(), file.size()) == static_cast<ssize_t>(file.size()), "write failed");
    LogPath = "/proc/self/fd/" + std::to_string(fd);

    headless::Install();
    // A patterned screen underneath, so every cell given back is told apart.
    for (int y = 1; y <= kScreenRows; ++y)
        for (int x = 1; x <= kScreenColumns; ++x)
            WriteCell(x, y, static_cast<std::uint8_t>('a' + (x * 7 + y) % 26), static_cast<std::uint8_t>((x + 3 * y) & 0xFF));

    CallCount = 1;
    Calls.records.assign(2, CallRecord{});
    Calls[1].UserName.assign("Fuzz");
    Calls[1].StartOffset = start;
    Calls[1].Minutes.assign(unlimited ? std::string_view("ПЛН"_cp) : std::string_view("12"));
    SelectedCall = 1;
    SelectionRow = 1;

    g = Harness{};
    g.file = file;
    g.expected = IndexOf(file, start, unlimited);
    g.before = Console;

    for (const Key& k : script) {
        if (k.extended && k.code == keys::kAltX) continue;  // would end the process
        if (!k.extended && k.code == keys::kEsc) continue;  // would end the run early
        if (k.extended) headless::PushExtended(k.code);
        else headless::PushKey(k.code);
    }
    // Then Esc until the view has closed (an information window takes one).
    headless::OnKeysExhausted = [] { headless::PushKey(keys::kEsc); };
    headless::OnWait = OnWait;

    ShowCallLog();

    FUZZ_CHECK(LogView.fd < 0, "the log is still open after the view closed");
    for (int i = 0; i < kScreenCells; ++i) {
        if (i >= 24 * kScreenColumns + 65 && i <= 24 * kScreenColumns + 75) continue;  // the wait text's place
        FUZZ_CHECK(Console.cells[i] == g.before.cells[i], "cell (%d,%d) not given back", i % 80 + 1, i / 80 + 1);
    }
    headless::OnWait = nullptr;
    headless::OnKeysExhausted = nullptr;
    ::close(fd);
    return 0;
}
