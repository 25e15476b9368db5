// `--summary`: per date, what the rows of `--report` add up to.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "analysis/call_table.h"
#include "shell/report_table.h"

namespace vellogv {

struct DaySums {
    AnalysisDateValue date;
    std::int64_t calls = 0;
    std::int64_t minutes = 0;  // of the calls whose Minutes is a number
    std::int64_t newUsers = 0, vip = 0, withErrors = 0, lockedOut = 0;  // calls with each status letter
    std::int64_t scriptErrors = 0, passwordErrors = 0, fileOpenErrors = 0, otherErrors = 0;
    std::int64_t filesReceived = 0, filesSent = 0, messagesPosted = 0;
    std::int64_t paged = 0, answered = 0;  // calls whose PageMark is "+", "*"
    std::vector<std::uint32_t> users;       // the distinct user names, as numbers, ascending
};

// Only sums: a day's row is a few hundred bytes and a number per distinct
// user name of the day, whatever the number of its calls.
struct SummaryTable {
    std::map<std::int32_t, DaySums> days;                   // by DayNumber
    std::unordered_map<std::string, std::uint32_t> names;  // each user name of the range, numbered
};

void AddToSummary(SummaryTable& table, AnalysisDateValue date, const CallRecord& call);

// The header, a row per date that has calls, in date order, then Total
// (whose Users counts the distinct names of the whole range).
void WriteSummary(TableWriter& w, const SummaryTable& table);

std::span<const std::string_view> SummaryColumns();

}  // namespace vellogv
