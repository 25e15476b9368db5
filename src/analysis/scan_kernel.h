// The scan of one range of the log: the line reader and the line rules.
// log_scanner.cpp runs it over the whole log, or over several ranges at
// once and joins what they found (see log_scanner.h for why the join is
// exact).  Nothing here knows of threads or of the screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "analysis/call_table.h"
#include "analysis/log_vocabulary.h"
#include "analysis/text_search.h"

namespace vellogv::scan {

// Where the log's bytes come from.
struct LogSource {
    int fd = -1;              // a file, or -1 for `memory`
    bool positional = true;   // a regular file, read with pread at its places; else read() as it comes
    std::string_view memory;  // the log in memory, when fd is -1
    std::size_t blockSize = 0;
};

// Readable bytes kept after every line handed out, for the text search.
inline constexpr std::size_t kLineSlack = search::kSearchSlack;

// Reads the lines of [begin, stop) of a source, a block at a time.  A line
// is handed out as a view into the block; one that runs across the end of
// a block, or ends too near it for the search's slack, is copied into
// `carry`, its first 255 characters only.
struct LineReader {
    const LogSource* source = nullptr;
    std::int64_t next = 0;          // the offset of the next block to fetch
    std::int64_t stop = 0;          // nothing at or after this is fetched
    std::vector<char> buffer;       // a file's block, with the slack after it

    const char* block = nullptr;    // the current block's bytes
    const char* pos = nullptr;      // the next unread byte
    const char* end = nullptr;      // the end of the block's usable bytes
    std::int64_t blockOffset = 0;   // the offset of block[0]
    bool lastBlock = false;         // no block follows the current one
    bool endOfLog = false;          // a Ctrl-Z, a short read or an error: the log ends in this range
    bool skipLf = false;            // the last CR was a block's last byte; an LF opening the next is its
    int error = 0;                  // errno of a failed read

    char carry[logtext::kStoredLineLength + kLineSlack] = {};
};

// Opens the range [begin, stop) for reading.  `begin` is a line start.
void OpenRange(LineReader& r, const LogSource& source, std::int64_t begin, std::int64_t stop);

// The state the scan carries from line to line.  Everything the rules
// decide with is here or in the record being filled, so the state at a
// line start and that record say all the lines after it need to know.
struct ScanState {
    // The date test: a separator line's date is compared with the target
    // once, when it is read; the lines after it ask only these two.
    // `target` as SetTarget gives it, with the dd-Mmm-yy text ExpandYear
    // turns into it, when there is one.
    ShortText<11> target;
    ShortText<9> shortTarget;
    bool hasShortTarget = false;
    bool currentIsTarget = false;   // CurrentDate equals TargetDate
    bool previousIsTarget = true;   // PreviousDate equals TargetDate; it starts as the target
    bool counting = true;           // Counting: the call's "Exiting" has not been seen

    // What the range found besides its calls.
    std::uint64_t separators = 0;   // separator lines passed: the spinner's steps
    bool created = false;           // a "#" line was read; its date:
    ShortText<11> createdDate;
    std::int64_t createdAt = -1;    // the offset of the last "#" line read
};

// A call start the range made: the separator's offset, and the index in
// the range's table of the record it opened.
struct CallStart {
    std::int64_t offset = 0;
    std::size_t index = 0;
};

// Sets the target date (only its first 11 characters count).
void SetTarget(ScanState& s, std::string_view targetDate);

// Whether a separator line's date as written (before ExpandYear) is the
// target: ExpandYear of it equals the target.
inline bool IsTargetDate(const ScanState& s, std::string_view written) {
    // ExpandYear gives any other length back cut to 11, and is one-to-one
    // on the 9-character texts, so no text needs expanding here.
    if (written.size() == 9) return s.hasShortTarget && written == s.shortTarget.view();
    return written.substr(0, 11) == s.target.view();
}

// What a range keeps of its first call starts, for the join.
inline constexpr std::size_t kKeptStarts = 16;

struct RangeCalls {
    // calls.back() is the record being filled; the others are finished.
    std::vector<CallRecord> calls;
    CallStart starts[kKeptStarts];
    std::size_t startCount = 0;
    std::int64_t firstTargetSeparator = -1;  // the first separator line of the target date read, or -1
};

// Whether the current line is credited to the record being filled.
inline bool Crediting(const ScanState& s, const CallRecord& record) {
    return s.counting && (s.currentIsTarget || (s.previousIsTarget && !record.UserName.empty()));
}

// Scans the lines of `r` to the end of its range from `s` and out.calls
// (which holds at least the record being filled).  True at the end of the
// range; false when it stopped early, before the first line that begins at
// or after `stopAt` (a later call goes on from there as if it had not).
bool ScanRange(LineReader& r, ScanState& s, RangeCalls& out, std::int64_t stopAt = INT64_MAX);

// The offset of the next unread byte.
inline std::int64_t Offset(const LineReader& r) { return r.blockOffset + (r.pos - r.block); }

// A separator line's date as written, before ExpandYear.
std::string_view SeparatorDateText(std::string_view line);

// The kernel's pieces that the scan of a range of dates (date_scan.h)
// reads and credits lines with, so that each rule stays written once.
bool AtRangeEnd(LineReader& r);
// The next line (its first 255 characters); empty at the range's end.
std::string_view NextLine(LineReader& r);
// Moves past lines that begin with neither "#" nor the separator mark.
void SkipUncreditedLines(LineReader& r);
// The rule of a credited line by its first character; a "~" user line
// comes back shortened.  A page request reads its answer line from `r`.
void ApplyLineRule(std::string_view& line, CallRecord& record, LineReader& r);
// An "&" line with "Page_SysOp", and what the line after it says.
bool IsPageRequest(std::string_view line);
void ApplyPageAnswer(std::string_view answer, CallRecord& record);
// The call's "Exiting": Counting stops.
bool EndsCall(std::string_view line, const CallRecord& record);
// A ":" line with "Exiting", whatever the record.
bool IsExitingLine(std::string_view line);

}  // namespace vellogv::scan
