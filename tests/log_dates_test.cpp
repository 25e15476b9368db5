/*
 * Checks the date text helpers against fixed tables: the two sets of month names, the date styles
 * built from them, and the widening of a two-digit year to four. Names and formatted dates come
 * back in CP866 while the expected literals are UTF-8, so those results are converted before they
 * are compared.
 */
#include "analysis/log_dates.h"

#include <gtest/gtest.h>

#include <string>

#include "console/text.h"

namespace vellogv {
namespace {

std::string Utf8(std::string_view cp866) { return Cp866ToUtf8(cp866); }

TEST(MonthNames, BothLanguagesInCp866) {
    const char* english[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const char* russian[] = {"Янв", "Фев", "Мар", "Апр", "Май", "Июн", "Июл", "Авг", "Сен", "Окт", "Ноя", "Дек"};
    for (int m = 1; m <= 12; ++m) {
        EXPECT_EQ(MonthNames[2][m], english[m - 1]);
        // Measured before conversion: the same three Cyrillic letters take six bytes in UTF-8, so
        // this fails if the table holds UTF-8.
        EXPECT_EQ(MonthNames[1][m].size(), 3u) << m;  // one byte a letter
        EXPECT_EQ(Utf8(MonthNames[1][m]), russian[m - 1]);
    }
}

struct FormatCase {
    std::uint16_t day, month, year;
    int style;
    const char* expected;  // UTF-8
};

TEST(FormatDate, StylesAndPadding) {
    // Short-year styles take the third and fourth characters of the year's decimal text, not the
    // year modulo 100: 2001 gives "01", but 12345 gives "34".
    const FormatCase cases[] = {
        {7, 8, 2001, 0, "07-08-2001"},
        {7, 8, 2001, 1, "07-08-01"},
        {7, 8, 2001, 2, "07-Авг-01"},
        {7, 8, 2001, 3, "07-Авг-2001"},
        {7, 8, 2001, 4, "07-Aug-01"},
        {7, 8, 2001, 5, "07-Aug-2001"},
        {25, 12, 1999, 5, "25-Dec-1999"},
        {25, 11, 1999, 0, "25-11-1999"},
        {0, 1, 2000, 5, "00-Jan-2000"},
        {1, 1, 0, 0, "01-01-0"},
        {1, 1, 0, 1, "01-01-"},       // a year text of one character has nothing at 3 and 4
        {1, 1, 99, 4, "01-Jan-"},     // years below 100: empty year part
        {1, 1, 999, 4, "01-Jan-9"},   // three digits: only position 3
        {1, 1, 65535, 5, "01-Jan-65535"},
        {1, 1, 12345, 1, "01-01-34"},
        {100, 5, 2024, 5, "100-May-2024"},  // nothing is cut
    };
    for (const FormatCase& c : cases) {
        EXPECT_EQ(Utf8(FormatDate(c.day, c.month, c.year, c.style)), c.expected)
            << c.day << "/" << c.month << "/" << c.year << " style " << c.style;
    }
}

TEST(FormatDate, MonthOutsideTheTableNeverReadsPastIt) {
    // Style 5 would normally print a name; with no name for month 13, the two-digit number takes
    // its place.
    EXPECT_EQ(FormatDate(1, 13, 2001, 5), "01-13-2001");
    EXPECT_EQ(FormatDate(1, 0, 2001, 2), "01-00-01");
}

TEST(ExpandYear, CenturyAndLengths) {
    struct Case {
        // Among these inputs only nine-character texts gain a century, chosen by the character at
        // index 7: '9' or above gives 19, anything lower 20.
        std::string in, out;
    } cases[] = {
        {"07-Aug-01", "07-Aug-2001"},
        {"31-Dec-99", "31-Dec-1999"},
        {"01-Jan-89", "01-Jan-2089"},
        {"01-Jan-90", "01-Jan-1990"},
        {"01-Jan-00", "01-Jan-2000"},
        {"01-Jan-x5", "01-Jan-19x5"},   // a letter counts as 57 or more
        {"01-Jan-:5", "01-Jan-19:5"},   // ':' is 58
        {"01-Jan-85", "01-Jan-2085"},
        {"01-Jan-/5", "01-Jan-20/5"},   // '/' is 47
        {"07-Aug-2001", "07-Aug-2001"},
        {"", ""},
        {"07-Aug-1", "07-Aug-1"},
        {"07-Aug-2001, Tue", "07-Aug-2001"},  // cut to 11
        {"123456789012", "12345678901"},
        {"abcdefghij", "abcdefghij"},
    };
    for (const Case& c : cases) EXPECT_EQ(ExpandYear(c.in), c.out) << c.in;
    // A CP866 byte above 127 in the first year position is "9 or higher".
    const std::string high = std::string("01-Jan-") + static_cast<char>(0xA0) + "1";
    // Byte 0xA0 is 160 unsigned but -96 as a signed char, so a signed comparison with '9' would
    // yield "20" here.
    EXPECT_EQ(ExpandYear(high), std::string("01-Jan-19") + static_cast<char>(0xA0) + "1");
}

}  // namespace
}  // namespace vellogv
