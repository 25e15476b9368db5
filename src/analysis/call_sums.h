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

// Adds one call; its user name is numbered in `names`.
void AddCall(DaySums& sums, NameNumbers& names, const CallRecord& call);

// For each number of `from`, the number of the same name in `to` (added
// there when new).
std::vector<std::uint32_t> Renumbered(const NameNumbers& from, NameNumbers& to);

// Adds what `from` holds, whose user numbers `renumbered` turns into those
// of `to`.
void AddSums(DaySums& to, const DaySums& from, const std::vector<std::uint32_t>& renumbered);

// The figures alone, without the users (a Total's users are the range's).
void AddFigures(DaySums& to, const DaySums& from);

}  // namespace vellogv
