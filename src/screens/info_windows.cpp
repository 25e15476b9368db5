// The three information windows.  Each one pops up over whatever screen is
// active, takes one whole key press and gives the screen back exactly as it
// was, CurrentAttr included, so the caller redraws nothing.
#include "screens/info_windows.h"

#include <cstdint>
#include <string_view>

#include "analysis/call_table.h"
#include "console/attributes.h"
#include "console/console.h"
#include "console/key_codes.h"
#include "console/text.h"
#include "console/windows.h"

namespace vellogv {

namespace {

constexpr int kInfoStyle = FrameDouble | WithShadow;

// The labels of a call's four error counters, in the record's order.
constexpr auto kScriptErrorsLabel = "Ошибки при выполении скриптов"_cp;
constexpr auto kPasswordErrorsLabel = "Неверно набранный пароль"_cp;
constexpr auto kFileOpenErrorsLabel = "Ошибки при открытии файлов"_cp;
constexpr auto kOtherErrorsLabel = "Прочие ошибки"_cp;
constexpr std::string_view kErrorLabels[4] = {kScriptErrorsLabel, kPasswordErrorsLabel,
                                              kFileOpenErrorsLabel, kOtherErrorsLabel};

struct HelpRow {
    std::string_view keyName;      // right-aligned in 9 columns
    std::string_view description;  // at most 18 characters
};

constexpr auto kHelpErrors = "Статистика ошибок"_cp;
constexpr auto kHelpAbout = "О программе"_cp;
constexpr auto kHelpLeft = "В лево"_cp;
constexpr auto kHelpRight = "В право"_cp;
constexpr auto kHelpUp = "Вверх"_cp;
constexpr auto kHelpDown = "Вниз"_cp;
constexpr auto kHelpHome = "В начало"_cp;
constexpr auto kHelpEnd = "В конец"_cp;
constexpr auto kHelpPageUp = "На станицу вверх"_cp;
constexpr auto kHelpPageDown = "На страницу вниз"_cp;

constexpr HelpRow kHelpRows[10] = {
    {"F2", kHelpErrors},
    {"Alt+F1", kHelpAbout},
    {"Left", kHelpLeft},
    {"Right", kHelpRight},
    {"Up", kHelpUp},
    {"Down", kHelpDown},
    {"Home", kHelpHome},
    {"End", kHelpEnd},
    {"Page Up", kHelpPageUp},
    {"Page Down", kHelpPageDown},
};

constexpr auto kCreditLine = "Сделано для Velkora BBS, 2001"_cp;
// The about window's interior ends at column 58; the line starts at 26.
static_assert(kCreditLine.size() <= 33);

// Takes one key press whole: an extended key is a 0 and its scan code, and
// the scan code must not be left for the screen underneath to read.
void WaitForOneKey() {
    if (GetKey() == keys::kExtended) GetKey();
}

}  // namespace

void ShowErrorStatistics() {
    const std::uint8_t savedAttr = CurrentAttr;
    WindowHandle window = OpenWindow(38, 3, 40, 7, " Статистика ошибок "_cp, kWhite, kLightGrey, kInfoStyle);

    const CallRecord& call = Calls[SelectedCall];
    const std::int64_t counters[4] = {call.ScriptErrors, call.PasswordErrors, call.FileOpenErrors,
                                      call.OtherErrors};
    CurrentAttr = attr::kInfoText;
    for (int i = 0; i < 4; ++i) {
        MoveCursor(41, 5 + i);
        WriteText(kErrorLabels[i]);
        // Written whole: a count wider than four columns runs on to the right.
        MoveCursor(72, 5 + i);
        WriteText(static_cast<long long>(counters[i]), 4);
    }

    WaitForOneKey();
    CloseWindow(window);
    CurrentAttr = savedAttr;
}

void ShowHelp() {
    const std::uint8_t savedAttr = CurrentAttr;
    WindowHandle window = OpenWindow(22, 7, 36, 13, " Помощь "_cp, kWhite, kCyan, kInfoStyle);

    for (int i = 0; i < 10; ++i) {
        const int row = 9 + i;
        CurrentAttr = attr::kHelpKeyName;
        MoveCursor(25, row);
        WriteText(kHelpRows[i].keyName, 9);
        CurrentAttr = attr::kHelpDescription;
        WriteAt(39, row, kHelpRows[i].description);
    }

    WaitForOneKey();
    CloseWindow(window);
    CurrentAttr = savedAttr;
}

void ShowAbout() {
    const std::uint8_t savedAttr = CurrentAttr;
    WindowHandle window = OpenWindow(23, 7, 36, 12, " О программе "_cp, kWhite, kLightGrey, kInfoStyle);

    CurrentAttr = attr::kInfoText;
    WriteAt(31, 9, "Log Viewer for Velkora");
    WriteAt(35, 11, "Версия 0.1бета"_cp);
    WriteAt(34, 12, "08 Августа, 2001"_cp);
    WriteAt(26, 14, kCreditLine);
    // Either date may be unknown (before the first scan, or a log without
    // its creation line); each line is left out on its own.  The creation
    // date is the log's own text, the change date the system's.
    if (!LogCreatedDate.empty()) {
        WriteAt(26, 16, "Дата создания лога: "_cp);
        WriteGlyphs(LogCreatedDate.view());
    }
    if (!LogUpdatedDate.empty()) {
        WriteAt(26, 17, "Дата посл. обновл.: "_cp);
        WriteText(LogUpdatedDate.view());
    }

    WaitForOneKey();
    CloseWindow(window);
    CurrentAttr = savedAttr;
}

}  // namespace vellogv
