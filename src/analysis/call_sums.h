// What the calls of a date add up to: the figures of `--summary`.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <string>
#include <unordered_map>
#include <vector>

#include "analysis/call_table.h"

namespace vellogv {

// Each user name met, numbered from 0 in the order it was met; looked up
// by a view without making a string.
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using NameNumbers = std::unordered_map<std::string, std::uint32_t, NameHash, std::equal_to<>>;

// Only sums: a date costs a few hundred bytes and a bit per user name of
// the range, whatever the number of its calls.
struct DaySums {
    std::int64_t calls = 0;
    std::int64_t minutes = 0;  // of the calls whose Minutes is a number
    std::int64_t newUsers = 0, vip = 0, withErrors = 0, lockedOut = 0;  // calls with each status letter
    std::int64_t scriptErrors = 0, passwordErrors = 0, fileOpenErrors = 0, otherErrors = 0;
    std::int64_t filesReceived = 0, filesSent = 0, messagesPosted = 0;
    std::int64_t paged = 0, answered = 0;  // calls whose PageMark is "+", "*"
    std::vector<std::uint64_t> users;       // bit n: the user name numbered n called
};

// The number of distinct user names of the calls.
std::int64_t UserCount(const DaySums& sums);

// Adds one call; its user name is numbered in `names`, and when it is new
// there, also put at the end of `added` (when given).
void AddCall(DaySums& sums, NameNumbers& names, const CallRecord& call, std::vector<std::string>* added = nullptr);

// Another numbering of names (a thread's), by number, with the numbers
// the same names have in the one summed into, each given when first needed
// (kNotNumbered until then): a name is numbered there only when a call
// that is summed has it.
struct Renumbering {
    static constexpr std::uint32_t kNotNumbered = UINT32_MAX;
    std::vector<std::string> names;
    std::vector<std::uint32_t> numbers;
};

// Names numbered next in the other numbering, in order.
void AddNames(Renumbering& r, std::vector<std::string>& added);

// Adds what `from` holds, whose user numbers are those of `r`, to `to`,
// whose are those of `toNames`.
void AddSums(DaySums& to, NameNumbers& toNames, const DaySums& from, Renumbering& r);

// The figures alone, without the users (a Total's users are the range's).
void AddFigures(DaySums& to, const DaySums& from);

}  // namespace vellogv
