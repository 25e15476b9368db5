// The date entry dialog: a fixed DD/MM/YYYY field edited digit by digit in
// place.  There is no insertion or deletion, so the field never changes its
// length and the digit rules below keep day and month within range.
#include "screens/date_dialog.h"

#include <cstdint>

#include "analysis/call_table.h"
#include "analysis/log_dates.h"
#include "analysis/log_scanner.h"
#include "console/attributes.h"
#include "console/console.h"
#include "console/key_codes.h"
#include "console/runtime_error.h"
#include "console/text.h"
#include "screens/call_list.h"
#include "screens/info_windows.h"
#include "screens/wait_text.h"

namespace vellogv {

WindowHandle DateDialogWindow;

namespace {

constexpr int kFieldRow = 12;
constexpr std::string_view kSpinnerChars = "|/-\\";
constexpr int kSpinnerColumn = 78;
constexpr int kStatusWidth = 13;  // columns 66 to 78: the wait text and the spinner
constexpr int kDayColumn = 36;
constexpr int kMonthColumn = 39;
constexpr int kYearColumn = 42;
constexpr int kFirstPosition = 1;
constexpr int kLastPosition = 8;

// The eight digits of the field, positions 1..8 at index 0..7: day tens and
// units, month tens and units, then the year from thousands to units.
struct DateDigits {
    char digit[kLastPosition];
    char& at(int position) { return digit[position - 1]; }
    char at(int position) const { return digit[position - 1]; }
};

// `value` as exactly `width` decimal digits, with leading zeros.  Day and
// month get the "0" in front that a one-digit value needs; the year, which
// comes from the clock, already has four digits.
void PutDigits(char* out, unsigned value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

DateDigits DigitsOf(const AnalysisDateValue& date) {
    DateDigits d{};
    PutDigits(&d.digit[0], date.day, 2);
    PutDigits(&d.digit[2], date.month, 2);
    PutDigits(&d.digit[4], date.year, 4);
    return d;
}

std::uint16_t ValueOf(const DateDigits& d, int first, int count) {
    unsigned value = 0;
    for (int p = first; p < first + count; ++p) value = value * 10 + static_cast<unsigned>(d.at(p) - '0');
    return static_cast<std::uint16_t>(value);
}

// Screen column of an edit position; the two "/" at columns 38 and 41 are
// stepped over.
int ColumnOf(int position) {
    if (position <= 2) return position + 35;
    if (position <= 4) return position + 36;
    return position + 37;
}

// Whether `digit` may go in at `position`, given the digits now in the field.
// The rules look at the neighbouring digit of the same number so that the
// day can never leave 00..31 and the month 01..12.
bool DigitAccepted(const DateDigits& d, int position, char digit) {
    switch (position) {
        case 1: {  // day, tens
            const char units = d.at(2);
            if (digit <= '2') return true;
            return digit == '3' && (units == '0' || units == '1');
        }
        case 2:  // day, units
            return d.at(1) < '3' || digit == '0' || digit == '1';
        case 3: {  // month, tens
            const char units = d.at(4);
            if (digit == '0') return units != '0';
            if (digit == '1') return units <= '2';
            return false;
        }
        case 4:  // month, units
            if (d.at(3) == '0') return digit != '0';
            return digit <= '2';
        default:  // the year takes any four digits
            return true;
    }
}

bool IsDigit(std::uint8_t key) { return key >= keys::kDigit0 && key <= keys::kDigit9; }

// One spinner step per separator line the scan passed: the character of
// the last step is shown.  The screen is offered to the terminal once per
// report, which comes every few megabytes of the log.
void TurnSpinner(void* context, std::uint64_t steps) {
    auto& done = *static_cast<std::uint64_t*>(context);
    done += steps;
    WriteCell(kSpinnerColumn, kStatusRow, static_cast<std::uint8_t>(kSpinnerChars[(done - 1) % kSpinnerChars.size()]),
              CurrentAttr);
    MoveCursor(kSpinnerColumn + 1, kStatusRow);
    Backend().present(true);
}

}  // namespace

void ScanAnalysisDate() {
    CurrentAttr = attr::kBarStatus;
    WriteAt(kStatusColumn, kStatusRow, kWaitText);
    std::uint64_t steps = 0;
    const int error = ScanLog(FormatDate(AnalysisDate.day, AnalysisDate.month, AnalysisDate.year, 5),
                              ScanProgress{TurnSpinner, &steps});
    if (error != 0) RunTimeError(error, LogPath);
    MoveCursor(kStatusColumn, kStatusRow);
    WriteText(' ', kStatusWidth);
}

void RunDateDialog() {
    DateDialogWindow = OpenWindow(28, 10, 24, 4, " Дата анализа "_cp, kWhite, kLightGrey, FrameDouble | WithShadow);
    CurrentAttr = attr::kDateDigits;
    WriteAt(35, kFieldRow, "   /  /     ");

    DateDigits digits = DigitsOf(AnalysisDate);
    WriteAt(kDayColumn, kFieldRow, std::string_view(&digits.digit[0], 2));
    WriteAt(kMonthColumn, kFieldRow, std::string_view(&digits.digit[2], 2));
    WriteAt(kYearColumn, kFieldRow, std::string_view(&digits.digit[4], 4));

    int position = kFirstPosition;
    std::uint8_t lastExtended = 0;
    do {
        MoveCursor(ColumnOf(position), kFieldRow);
        const std::uint8_t key = GetKey();
        if (key == keys::kExtended) {
            lastExtended = GetKey();
            switch (lastExtended) {
                case keys::kF1:
                    CursorOff();
                    ShowHelp();
                    CursorOn();
                    break;
                case keys::kAltF1:
                    CursorOff();
                    ShowAbout();
                    CursorOn();
                    break;
                case keys::kLeft:
                    if (position > kFirstPosition) --position;
                    break;
                case keys::kRight:
                    if (position < kLastPosition) ++position;
                    break;
                default:
                    break;
            }
        } else if (IsDigit(key)) {
            const char digit = static_cast<char>(key);
            if (DigitAccepted(digits, position, digit)) {
                digits.at(position) = digit;
                WriteText(digit);
                if (position < kLastPosition) ++position;
            }
        } else if (key == keys::kEnter) {
            AnalysisDate.day = ValueOf(digits, 1, 2);
            AnalysisDate.month = ValueOf(digits, 3, 2);
            AnalysisDate.year = ValueOf(digits, 5, 4);
            ScanAnalysisDate();
            if (CallCount > 0) {
                CursorOff();
                ShowCallList();
                CursorOn();
            }
            // The scan writes its wait text in its own colour and the list
            // leaves its own; the digits are written in ours.
            CurrentAttr = attr::kDateDigits;
        }
    } while (lastExtended != keys::kAltX);

    CloseWindow(DateDialogWindow);
}

}  // namespace vellogv
