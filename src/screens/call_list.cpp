// The call list: the calls of the analysis date, 19 to a page, with a
// selection bar.  The rows are redrawn whole after every movement key; the
// screens above it (the call log view, the information windows) give back
// the cells they covered, so the list is never redrawn on return.
#include "screens/call_list.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "analysis/call_table.h"
#include "analysis/log_dates.h"
#include "console/attributes.h"
#include "console/console.h"
#include "console/key_codes.h"
#include "console/text.h"
#include "screens/call_log_view.h"
#include "screens/date_dialog.h"
#include "screens/info_windows.h"
#include "screens/main_screen.h"

namespace vellogv {

WindowHandle CallListWindow;

namespace {

constexpr std::int64_t kPageRows = 19;
constexpr int kFirstRow = 5;  // screen row of the page's first call

// The widest count that keeps a row at 76 columns.
constexpr std::int64_t kMaxShownCount = 999;

constexpr auto kDateStyle = 2;

struct Heading {
    int column;
    std::string_view text;
};

constexpr auto kFlagsTitle = "ИНФ"_cp;
constexpr auto kNameTitle = "Имя пользователя"_cp;
constexpr auto kSpeedTitle = "Соед."_cp;
constexpr auto kSentTitle = "СКЧ"_cp;
constexpr auto kReceivedTitle = "ЗАК"_cp;
constexpr auto kPostedTitle = "ПСМ"_cp;
constexpr auto kPagedTitle = "Ч"_cp;

constexpr Heading kHeadings[] = {
    {15, kFlagsTitle}, {21, kNameTitle}, {54, kSpeedTitle}, {62, kSentTitle},
    {67, kReceivedTitle}, {72, kPostedTitle}, {77, kPagedTitle},
};

// The rule under the headings; the one under the date ends in a plain
// hyphen.
constexpr auto kDateRule = "────────-"_cp;
constexpr auto kFlagsRule = "────"_cp;
constexpr auto kNameRule = "──────────────────────────────"_cp;
constexpr auto kSpeedRule = "──────"_cp;
constexpr auto kCountRule = "───"_cp;
constexpr auto kPagedRule = "─"_cp;
static_assert(kNameRule.size() == 30);

constexpr Heading kRules[] = {
    {4, kDateRule}, {15, kFlagsRule}, {21, kNameRule}, {54, kSpeedRule},
    {62, kCountRule}, {67, kCountRule}, {72, kCountRule}, {77, kPagedRule},
};

// Each status flag keeps its own colour inside the row: [selected][position].
constexpr std::uint8_t kFlagAttrs[2][4] = {
    {attr::kFlag1, attr::kFlag2, attr::kFlag3, attr::kFlag4},
    {attr::kFlag1Selected, attr::kFlag2Selected, attr::kFlag3Selected, attr::kFlag4Selected},
};

constexpr int kNameColumns = 33;
constexpr std::string_view kBlanks = "                                 ";
static_assert(kBlanks.size() == kNameColumns);

void WriteCount(std::int64_t count) {
    WriteText(static_cast<long long>(std::min(count, kMaxShownCount)), 3);
}

void DrawRow(const CallRecord& call, bool selected) {
    const std::uint8_t rowAttr = selected ? attr::kSelectedRow : attr::kMainBackground;
    CurrentAttr = rowAttr;
    // Every field was taken from the log: drawn glyph by glyph.
    WriteGlyphs(call.StartTime.view(), 6);
    WriteText(' ');
    WriteGlyphs(call.Minutes.view(), 3);
    WriteText("  ");
    for (std::size_t k = 0; k < 4; ++k) {
        CurrentAttr = kFlagAttrs[selected ? 1 : 0][k];
        WriteGlyphs(k < call.Flags.size() ? call.Flags.view().substr(k, 1) : " ");
    }
    CurrentAttr = rowAttr;
    WriteText("  ");
    const std::string_view name = call.UserName.view();
    WriteGlyphs(name);
    WriteText(kBlanks.substr(0, static_cast<std::size_t>(kNameColumns) - name.size()));
    WriteGlyphs(call.Speed.view(), 6);
    WriteText("  ");
    WriteCount(call.FilesSent);
    WriteText("  ");
    WriteCount(call.FilesReceived);
    WriteText("  ");
    WriteCount(call.MessagesPosted);
    WriteText("  ");
    WriteGlyphs(std::string_view(&call.PageMark, 1));
    WriteText(' ');
}

void DrawFrameTexts() {
    CurrentAttr = attr::kListHeading;
    WriteAt(4, 3, FormatDate(AnalysisDate.day, AnalysisDate.month, AnalysisDate.year, kDateStyle));
    for (const Heading& h : kHeadings) WriteAt(h.column, 3, h.text);
    CurrentAttr = attr::kListRule;
    for (const Heading& r : kRules) WriteAt(r.column, 4, r.text);
}

// The movement keys; each redraws the page even when nothing moved.
void MoveSelection(std::uint8_t code) {
    const std::int64_t n = CallCount;
    switch (code) {
        case keys::kUp:
            if (SelectionRow > 1) {
                --SelectionRow;
                --SelectedCall;
            } else if (SelectedCall > 1) {
                --SelectedCall;
            }
            break;
        case keys::kDown:
            if (SelectionRow < kPageRows && SelectedCall < n) {
                ++SelectionRow;
                ++SelectedCall;
            } else if (SelectedCall < n) {
                ++SelectedCall;
            }
            break;
        case keys::kEnd:
            SelectionRow = n < kPageRows ? n : kPageRows;
            SelectedCall = n;
            break;
        case keys::kHome:
            SelectionRow = 1;
            SelectedCall = 1;
            break;
        default:
            return;
    }
    DrawCallRows();
}

}  // namespace

void DrawCallRows() {
    const std::int64_t n = CallCount;
    if (n == 0) return;
    const std::int64_t first = SelectedCall - SelectionRow + 1;
    const std::int64_t last = first + (kPageRows - 1) < n ? first + (kPageRows - 1) : n;
    for (std::int64_t i = first; i <= last; ++i) {
        MoveCursor(3, static_cast<int>(i - first) + kFirstRow);
        DrawRow(Calls[i], i == SelectedCall);
    }
    CurrentAttr = attr::kMainBackground;
}

void ShowCallList() {
    SelectionRow = 1;
    SelectedCall = 1;
    CallListWindow = OpenWindow(1, 2, 79, 22, "", kWhite, kDarkGrey, FrameDouble);
    DrawFrameTexts();
    DrawCallRows();

    bool leaveProgram = false;
    for (;;) {
        const std::uint8_t key = GetKey();
        if (key == keys::kExtended) {
            const std::uint8_t code = GetKey();
            switch (code) {
                case keys::kF2: ShowErrorStatistics(); break;
                case keys::kF1: ShowHelp(); break;
                case keys::kAltF1: ShowAbout(); break;
                default: MoveSelection(code); break;
            }
            if (code == keys::kAltX) {
                leaveProgram = true;
                break;
            }
        } else if (key == keys::kEnter) {
            ShowCallLog();
        } else if (key == keys::kEsc) {
            break;
        }
    }

    CloseWindow(CallListWindow);
    if (leaveProgram) {
        CloseWindow(TopBarWindow);
        CloseWindow(BottomBarWindow);
        CloseWindow(DateDialogWindow);
        ExitScreen(0);
    }
}

}  // namespace vellogv
