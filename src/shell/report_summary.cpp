/*
 * Writes the summary table: each date's row passes through WriteSums and is also added to a
 * running total, which becomes the last row.
 */
#include "shell/report_summary.h"

#include "analysis/log_dates.h"

namespace vellogv {

namespace {

// Names are matched to values by position: Date, then the 16 numbers in the order WriteSums lists
// them. Change both together, or values land under the wrong name.
constexpr std::string_view kSummaryColumns[] = {
    "Date",         "Calls",          "Users",          "Minutes",     "NewUsers",      "VIP",
    "WithErrors",   "LockedOut",      "ScriptErrors",   "PasswordErrors", "FileOpenErrors", "OtherErrors",
    "FilesReceived", "FilesSent",     "MessagesPosted", "Paged",       "Answered"};

// `users` comes apart from `s` because distinct callers cannot be added up across dates.
void WriteSums(TableWriter& w, std::string_view date, std::int64_t users, const DaySums& s) {
    TextField(w, date);
    for (std::int64_t n : {s.calls, users, s.minutes, s.newUsers, s.vip, s.withErrors, s.lockedOut, s.scriptErrors,
                           s.passwordErrors, s.fileOpenErrors, s.otherErrors, s.filesReceived, s.filesSent,
                           s.messagesPosted, s.paged, s.answered}) {
        NumberField(w, n);
    }
    EndRow(w);
}

}  // namespace

std::span<const std::string_view> SummaryColumns() { return kSummaryColumns; }

void WriteSummary(TableWriter& w, const DateRangeResult& sums) {
    WriteHeader(w);
    DaySums total;
    for (const DateCalls& day : sums.dates) {
        WriteSums(w, FormatDate(day.date.day, day.date.month, day.date.year, 5), UserCount(day.sums), day.sums);
        AddFigures(total, day.sums);
    }
    // Someone who calls on two dates counts in both rows but once here.
    WriteSums(w, "Total", static_cast<std::int64_t>(sums.names.size()), total);
}

}  // namespace vellogv
