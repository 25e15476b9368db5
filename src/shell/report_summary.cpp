#include "shell/report_summary.h"

#include <algorithm>

#include "analysis/log_dates.h"
#include "console/text.h"

namespace vellogv {

namespace {

constexpr std::string_view kSummaryColumns[] = {
    "Date",         "Calls",          "Users",          "Minutes",     "NewUsers",      "VIP",
    "WithErrors",   "LockedOut",      "ScriptErrors",   "PasswordErrors", "FileOpenErrors", "OtherErrors",
    "FilesReceived", "FilesSent",     "MessagesPosted", "Paged",       "Answered"};

constexpr char kNewUserFlag = static_cast<char>("Н"_cp.bytes[0]);
constexpr char kImportantFlag = static_cast<char>("В"_cp.bytes[0]);
constexpr char kErrorsFlag = static_cast<char>("О"_cp.bytes[0]);
constexpr char kLockedFlag = static_cast<char>("Т"_cp.bytes[0]);

// A length the log wrote as a number; anything else ("ПЛН", a blank, a
// malformed text) adds nothing.
std::int64_t MinutesOf(std::string_view text) {
    if (text.empty()) return 0;
    std::int64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

void Add(DaySums& to, const DaySums& from) {
    to.calls += from.calls;
    to.minutes += from.minutes;
    to.newUsers += from.newUsers;
    to.vip += from.vip;
    to.withErrors += from.withErrors;
    to.lockedOut += from.lockedOut;
    to.scriptErrors += from.scriptErrors;
    to.passwordErrors += from.passwordErrors;
    to.fileOpenErrors += from.fileOpenErrors;
    to.otherErrors += from.otherErrors;
    to.filesReceived += from.filesReceived;
    to.filesSent += from.filesSent;
    to.messagesPosted += from.messagesPosted;
    to.paged += from.paged;
    to.answered += from.answered;
}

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

void AddToSummary(SummaryTable& table, AnalysisDateValue date, const CallRecord& call) {
    DaySums& day = table.days[DayNumber(date.day, date.month, date.year)];
    day.date = date;
    ++day.calls;
    day.minutes += MinutesOf(call.Minutes);
    day.newUsers += call.Flags[0] == kNewUserFlag;
    day.vip += call.Flags[1] == kImportantFlag;
    day.withErrors += call.Flags[2] == kErrorsFlag;
    day.lockedOut += call.Flags[3] == kLockedFlag;
    day.scriptErrors += call.ScriptErrors;
    day.passwordErrors += call.PasswordErrors;
    day.fileOpenErrors += call.FileOpenErrors;
    day.otherErrors += call.OtherErrors;
    day.filesReceived += call.FilesReceived;
    day.filesSent += call.FilesSent;
    day.messagesPosted += call.MessagesPosted;
    day.paged += call.PageMark == '+';
    day.answered += call.PageMark == '*';
    const auto id = table.names.try_emplace(std::string(call.UserName.view()),
                                            static_cast<std::uint32_t>(table.names.size())).first->second;
    const auto at = std::lower_bound(day.users.begin(), day.users.end(), id);
    if (at == day.users.end() || *at != id) day.users.insert(at, id);
}

void WriteSummary(TableWriter& w, const SummaryTable& table) {
    WriteHeader(w);
    DaySums total;
    for (const auto& [number, day] : table.days) {
        WriteSums(w, FormatDate(day.date.day, day.date.month, day.date.year, 5), static_cast<std::int64_t>(day.users.size()), day);
        Add(total, day);
    }
    WriteSums(w, "Total", static_cast<std::int64_t>(table.names.size()), total);
}

}  // namespace vellogv
