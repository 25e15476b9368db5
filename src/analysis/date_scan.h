// The scan of the log for the calls of every date from one to another, in
// one pass: each date's calls exactly as the scan for that date alone
// (log_scanner.h) finds them.
//
// How one pass equals a scan per date.  The scan for a date D credits a
// line to D's record when D is the date of the current separator line, or
// of the one before it while D's record has a user name; Counting, D's
// record and its place in D's table are D's alone and stay while other
// dates are current (a date may come back later in a log out of order).
// The date of "the separator before" is the same for every D: the scan's
// PreviousDate starts as D, but nothing is credited before the first
// separator line (no record has a name yet), which sets it to the date
// before, empty; a call start sets it to the current date, which the next
// separator would have given it too, and until then only the current date,
// which is D itself, is asked.  So the pass keeps a state per date of the
// range, and on any line at most two dates are touched: the current
// separator's date and the previous one's.
//
// "Exiting" stops Counting for any date whose record has a user name, on
// whatever line it comes.  A date that is neither current nor previous is
// touched only by that: such a date, named and counting, waits in a list
// that the next "Exiting" line empties.
//
// How the lines are grouped can differ between dates.  A separator line
// reads the line after it for every date alike, but a credited page
// request reads the line after it only for the dates it was credited to:
// for the others that line is read as any line, and when it is a
// separator line the dates part ways.  The pass then follows each group of
// dates that read the log alike (a "world": its current and previous
// dates and whether the next line is read as a separator's or a page
// request's answer), and joins two again as soon as both are to read the
// next line as any line with the same two dates, after which they read the
// same lines alike.  In a log that is not malformed there is one world.
//
// Parallel by data, as the one-date scan is, with cuts chosen where every
// date's scan has the same state apart from each date's own: a separator
// line S2 read at the top in every world (its predecessor consumes
// nothing) whose date equals that of the separator line S1 before it, with
// nothing between them that is or may become a separator line (no line
// after S1's follower begins with "─" or "#", and the line before S2,
// which may be S1's follower, is no page request that could read S2 as
// its answer).  Every world then has both
// dates equal to S2's date D at S2.  If D is in the range, S2's next line
// must begin with "~" or "!": D's call starts there, so D's state is known
// from S2 on.  A range other than the first is scanned without the states
// of the other dates: a date it meets first at a call start needs nothing
// from before (the join keeps the record from before when it has a name),
// and a date it meets otherwise is taken to be new to the log, as it is
// when the log's dates come in order.  The join checks that guess against
// the dates before the cut and, where it fails, scans the range again
// from the true states.  A date the range does not meet keeps its state,
// except that an "Exiting" line of the range stops its Counting when its
// record is named.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "analysis/call_sums.h"
#include "analysis/call_table.h"

namespace vellogv {

// Dates as DayNumbers, both included.
struct DayRange {
    std::int32_t first = 0;
    std::int32_t last = 0;
};

// What a range scan keeps of each date's calls.
enum class RangeKeeps { kCalls, kSums };

struct DateCalls {
    std::int32_t day = 0;           // DayNumber
    AnalysisDateValue date;
    std::vector<CallRecord> calls;  // the kept calls in log order (kCalls)
    DaySums sums;                   // what they add up to (kSums)
};

struct DateRangeResult {
    std::vector<DateCalls> dates;  // the dates that have calls, ascending
    NameNumbers names;             // the user names of all of them (kSums)
};

// The scan of LogPath for every date of `range`.  Returns 0 or the errno of
// an input or output error.
int ScanLogDates(DayRange range, RangeKeeps keeps, DateRangeResult& out);

// The same over `fd` from offset 0; `parts` as for ScanLogFile.
int ScanFileDates(int fd, DayRange range, RangeKeeps keeps, DateRangeResult& out, int parts = 0);

// The same over a log in memory, cut at the first place after each of
// `cuts` where a cut may be, each range scanned from the guess as on a
// thread of its own.  For the tests and the fuzzer.
void ScanBytesDates(std::string_view log, DayRange range, RangeKeeps keeps, DateRangeResult& out,
                    std::span<const std::int64_t> cuts = {}, std::size_t blockSize = 0);

}  // namespace vellogv
