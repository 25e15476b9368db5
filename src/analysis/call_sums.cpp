/*
 * Adds call records up into per-date totals, and merges totals whose user numbers come from
 * another name table. AddCall folds in one record and marks its user's number as a bit, so a
 * repeated name counts once in UserCount. AddSums translates each set bit through a Renumbering,
 * which AddNames must already have extended to cover every number in the incoming sums.
 */
#include "analysis/call_sums.h"


#include "analysis/log_vocabulary.h"

namespace vellogv {

namespace lt = logtext;

namespace {

// A length the log wrote as a number; anything else ("ПЛН", a blank, a
// malformed text) adds nothing.
std::int64_t MinutesOf(std::string_view text) {
    if (text.empty()) return 0;
    std::int64_t n = 0;
    for (char c : text) {
        // One other character discards the whole text: "1x" gives 0, not 1.
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

void AddUser(DaySums& sums, std::uint32_t id) {
    // Number 130 needs word 2, so the vector grows to three words and bit 2 of the last is set.
    if (id / 64 >= sums.users.size()) sums.users.resize(id / 64 + 1);
    sums.users[id / 64] |= std::uint64_t{1} << (id % 64);
}

std::uint32_t NumberOf(NameNumbers& names, std::string_view name, std::vector<std::string>* added = nullptr) {
    const auto known = names.find(name);
    if (known != names.end()) return known->second;
    if (added != nullptr) added->emplace_back(name);
    // The size is read before the insertion, so the first name gets 0 and numbers stay dense while
    // nothing is erased.
    return names.emplace(std::string(name), static_cast<std::uint32_t>(names.size())).first->second;
}

}  // namespace

void AddCall(DaySums& sums, NameNumbers& names, const CallRecord& call, std::vector<std::string>* added) {
    ++sums.calls;
    sums.minutes += MinutesOf(call.Minutes);
    sums.newUsers += call.Flags[lt::kNewUserPlace] == lt::kNewUserFlag;
    sums.vip += call.Flags[lt::kImportantPlace] == lt::kImportantFlag;
    sums.withErrors += call.Flags[lt::kErrorsPlace] == lt::kErrorsFlag;
    sums.lockedOut += call.Flags[lt::kLockedPlace] == lt::kLockedFlag;
    sums.scriptErrors += call.ScriptErrors;
    sums.passwordErrors += call.PasswordErrors;
    sums.fileOpenErrors += call.FileOpenErrors;
    sums.otherErrors += call.OtherErrors;
    sums.filesReceived += call.FilesReceived;
    sums.filesSent += call.FilesSent;
    sums.messagesPosted += call.MessagesPosted;
    sums.paged += call.PageMark == '+';
    sums.answered += call.PageMark == '*';
    AddUser(sums, NumberOf(names, call.UserName, added));
}

void AddFigures(DaySums& to, const DaySums& from) {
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

std::int64_t UserCount(const DaySums& sums) {
    std::int64_t n = 0;
    for (std::uint64_t word : sums.users) n += __builtin_popcountll(word);
    return n;
}

void AddNames(Renumbering& r, std::vector<std::string>& added) {
    for (std::string& name : added) r.names.push_back(std::move(name));
    // Translations already found are kept; only the new places start as kNotNumbered.
    r.numbers.resize(r.names.size(), Renumbering::kNotNumbered);
    added.clear();
}

void AddSums(DaySums& to, NameNumbers& toNames, const DaySums& from, Renumbering& r) {
    AddFigures(to, from);
    for (std::size_t w = 0; w < from.users.size(); ++w) {
        // Each step clears the lowest set bit: 10100 in binary yields 2, then 4. The zero test
        // also guards __builtin_ctzll, which is undefined for 0.
        for (std::uint64_t bits = from.users[w]; bits != 0; bits &= bits - 1) {
            const std::size_t n = w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
            // The number found is reused by later calls, so one Renumbering must stay paired with
            // one `toNames`.
            if (r.numbers[n] == Renumbering::kNotNumbered) r.numbers[n] = NumberOf(toNames, r.names[n]);
            AddUser(to, r.numbers[n]);
        }
    }
}

}  // namespace vellogv
