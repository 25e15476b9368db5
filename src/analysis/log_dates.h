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

}  // namespace vellogv
