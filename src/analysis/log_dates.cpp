#include "analysis/log_dates.h"

#include "text/text.h"

namespace vellogv {

namespace {

constexpr auto kJan = "Янв"_cp, kFeb = "Фев"_cp, kMar = "Мар"_cp, kApr = "Апр"_cp;
constexpr auto kMay = "Май"_cp, kJun = "Июн"_cp, kJul = "Июл"_cp, kAug = "Авг"_cp;
constexpr auto kSep = "Сен"_cp, kOct = "Окт"_cp, kNov = "Ноя"_cp, kDec = "Дек"_cp;

std::string Decimal(unsigned value) {
    char digits[8];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    std::string out;
    while (n > 0) out += digits[--n];
    return out;
}

std::string TwoDigits(unsigned value) {
    std::string text = Decimal(value);
    if (text.size() == 1) text.insert(0, 1, '0');
    return text;
}

// Characters 3 and 4 of the year text: the last two digits of a four-digit
// year, less (or nothing) for a shorter one.
std::string ShortYear(const std::string& year) {
    return year.size() > 2 ? year.substr(2, 2) : std::string();
}

std::string MonthName(int language, std::uint16_t month) {
    // A month outside 1..12 cannot be named; show its number rather than
    // read outside the table.
    if (month < 1 || month > 12) return TwoDigits(month);
    return std::string(MonthNames[language][month]);
}

}  // namespace

const std::string_view MonthNames[3][13] = {
    {},
    {{}, kJan, kFeb, kMar, kApr, kMay, kJun, kJul, kAug, kSep, kOct, kNov, kDec},
    {{}, "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
};

std::string FormatDate(std::uint16_t day, std::uint16_t month, std::uint16_t year, int style) {
    const std::string d = TwoDigits(day);
    const std::string y = Decimal(year);
    std::string m;
    std::string yearPart = y;
    switch (style) {
        case 1: m = TwoDigits(month); yearPart = ShortYear(y); break;
        case 2: m = MonthName(1, month); yearPart = ShortYear(y); break;
        case 3: m = MonthName(1, month); break;
        case 4: m = MonthName(2, month); yearPart = ShortYear(y); break;
        case 5: m = MonthName(2, month); break;
        default: m = TwoDigits(month); break;  // style 0, and any style no caller uses
    }
    return d + "-" + m + "-" + yearPart;
}

std::string ExpandYear(std::string_view date) {
    std::string text(date.substr(0, 11));
    if (text.size() == 9) {
        // Two-digit years 90..99 are the last century, 00..89 this one; any
        // byte from '9' upwards counts as a nine.
        const bool lastCentury = static_cast<unsigned char>(text[7]) >= '9';
        text.insert(7, lastCentury ? "19" : "20");
    }
    return text;
}

int DaysInMonth(int month, int year) {
    static constexpr int kDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month];
}

std::int32_t DayNumber(int day, int month, int year) {
    // Counted from 1 March, so that the leap day ends a year.
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yearOfEra = y - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

}  // namespace vellogv
