// The date texts of the log and of the screens.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vellogv {

// MonthNames[language][month]: language 1 Russian (CP866), 2 English;
// month 1..12.  Row and column 0 are unused.
extern const std::string_view MonthNames[3][13];

// Day, month and year joined by "-" in one of six styles (0..5).
std::string FormatDate(std::uint16_t day, std::uint16_t month, std::uint16_t year, int style);

// Gives a dd-Mmm-yy date its century; other texts come back cut to 11.
std::string ExpandYear(std::string_view date);

// The number of days of `month` (1..12) in `year` of the Gregorian calendar.
int DaysInMonth(int month, int year);

// Days since 1 January 1970 of a Gregorian calendar date (negative before),
// so that dates compare and step as numbers.
std::int32_t DayNumber(int day, int month, int year);

}  // namespace vellogv
