/*
 * Ends the program on a cleared screen: an error block for a nonzero code, then the banner for
 * every code, all written through the console layer before the backend exits with that code. It
 * also holds the handles of the two bars, which the exit itself does not close.
 */
#include "screens/main_screen.h"

#include <cstdlib>

#include "console/attributes.h"
#include "console/console.h"
#include "console/text.h"

namespace vellogv {

WindowHandle TopBarWindow;
WindowHandle BottomBarWindow;

namespace {

constexpr auto kErrorMark = "▌!▐"_cp;
constexpr auto kErrorLabel = " Ошибка: "_cp;
constexpr auto kNoLogMessage = "Не найден файл лога велкора"_cp;
constexpr auto kUsageLine = " vellogv.exe <velkora.log>"_cp;
constexpr auto kBanner = " Velkora Log Viewer v"_cp;
constexpr auto kBannerVersion = "0.1b"_cp;
constexpr auto kCreditLine = " Просмотр лога Velkora BBS для терминалов Unix"_cp;
constexpr char kLineEnd[] = "\r\n";

}  // namespace

void ExitScreen(int code) {
    CurrentAttr = attr::kExitText;
    // Start-up turned blinking off, so the exit turns it on again.
    BlinkOn();
    ClearScreen();
    if (code != 0) {
        CurrentAttr = attr::kExitErrorMark;
        WriteText(kErrorMark);
        CurrentAttr = attr::kExitErrorLabel;
        WriteText(kErrorLabel);
        CurrentAttr = attr::kExitText;
        // Only code 1 names a cause; another nonzero code shows the error label and the usage line
        // alone.
        if (code == 1) {
            WriteText(kNoLogMessage);
            WriteText(kLineEnd);
        }
        WriteText("\n\r");
        WriteText(kUsageLine);
        WriteText(kLineEnd);
    }
    WriteText("\n\r");
    WriteText(kLineEnd);
    CursorOn();
    BlinkOn();
    WriteText(kBanner);
    WriteText(kBannerVersion);
    WriteText(kLineEnd);
    WriteText(kCreditLine);
    WriteText(kLineEnd);
    Backend().exitProcess(code);
    std::abort();  // a backend that returned from the exit is a program error
}

}  // namespace vellogv
