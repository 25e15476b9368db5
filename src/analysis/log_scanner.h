// The scan of the whole log for the calls of one date.
//
// One kernel (scan_kernel.h) reads a range of the log line by line and
// applies the rules.  A small log, or anything that is not a regular file,
// is one range scanned on the caller's thread.  A big regular file is cut
// into ranges, one per processor the process may use; each is scanned by
// the same kernel on a thread of its own, and the parts are joined in file
// order on the caller's thread, which alone writes Calls.  The result is
// the one-thread scan's, for these reasons.
//
// Where a range may begin.  A line is read at the top of the scan's loop
// unless the line before it consumed it: a separator line reads the line
// after it, and so does a credited "&" line with "Page_SysOp" (and a "#"
// line whose rest begins with the separator mark is a separator line).
// Whether an "&" line is credited depends on the state, so a cut is put
// only before a separator line whose predecessor begins with none of "─",
// "&" and "#": that separator is read at the top in every run whatever the
// state, no line before it reaches past it, and the range before it ends
// exactly there.  A stretch of the log without such a line is not cut; a
// range may hold no separator line at all other than its first.
//
// What flows across a cut: whether CurrentDate and PreviousDate are the
// target, Counting, the record being filled (its user name above all:
// named or not) and the creation date.  A range other than the first is
// scanned before that state is known, from a guess: neither date the
// target, Counting true, and a stand-in record that has a name.  The join
// then takes the true state at the cut, from the ranges before, and:
//
// - When the range's first separator line of the target date, if it has
//   one, starts a call (a "~" or "!" line follows it), and no line after
//   the cut's separator is credited from before (that separator is itself
//   the one of the target date, or the state at the cut does not credit a
//   named call past midnight), then up to that call start both runs credit
//   nothing and read the same lines: the only effect of those lines is
//   that an "Exiting" line stops Counting for a named record, which the
//   guess (named too) shows.  At the call start the state is fully known:
//   the record being filled is kept if named and reused if not, a cleared
//   record starts at that separator, both dates are the target and
//   Counting is true, so everything the range found from there on is the
//   one-thread scan's.  Without a separator of the date the true record
//   goes on unchanged, with the dates the range ends with (PreviousDate
//   the date before the cut when the cut's separator is the range's only
//   one).
// - Otherwise (a call of the date crosses the cut, or a separator of the
//   date without a call start lets lines be credited to the record from
//   before), the join scans the range again from the cut with the true
//   state, up to the range's first call start whose separator line has a
//   predecessor of the kind a cut needs: that separator is read at the top
//   in both runs and starts a call in both, so from it on the range's own
//   result holds.  Without one the whole range is scanned again.  This
//   happens rarely: a big log has call starts all through the days it
//   covers.
//
// The "#" line's last occurrence wins: the join takes the last one of the
// last range that has one (of the scan again where it ran, before the
// call start it joined at).  A Ctrl-Z ends the log: the range that holds
// the first one stops there, and the ranges after it add nothing, as a
// short read of a file that shrank during the scan does (the file is taken
// at the size it had when the scan began; what it grows by after that is
// not read, as a one-thread scan that had just reached the old end would
// not have read it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace vellogv {

// What the scan tells its caller while it runs: `step` is called on the
// caller's thread with the number of separator lines passed since its
// last call.  The screens turn the spinner with it.
struct ScanProgress {
    void (*step)(void* context, std::uint64_t separators) = nullptr;
    void* context = nullptr;
};

// Reads LogPath from its first byte to its end and fills Calls with the
// calls that began on `targetDate` (dd-Mmm-yyyy; only its first 11
// characters count).  Sets LogUpdatedDate, and LogCreatedDate when the log
// has a "#" line.  Returns 0, or the errno of an input or output error
// (the table then holds the calls found before it).
int ScanLog(std::string_view targetDate, const ScanProgress& progress = {});

// The size of the blocks the scan reads: small enough that a block read
// into the buffer is still in the processor's cache when its lines are
// read (64 KiB measured faster on one processor than 256 KiB).
inline constexpr std::size_t kScanBlockSize = std::size_t{1} << 16;

// The scan itself, without the file's date: reads `fd` from offset 0 to
// its end (a regular file) or as it comes (anything else).  `parts` ranges
// at most (0: one per processor the process may use; a small file is
// always one).  Returns 0 or the errno of a failed read.
int ScanLogFile(int fd, std::string_view targetDate, int parts = 0, const ScanProgress& progress = {},
                std::size_t blockSize = kScanBlockSize);

// The same scan over a log held in memory, read `blockSize` bytes at a
// time (a small size puts line ends across the blocks), in one range.
void ScanLogBytes(std::string_view log, std::string_view targetDate, std::size_t blockSize = kScanBlockSize);

// The same over a log in memory cut into ranges as a file would be: a cut
// at the first place after each of `cuts` (offsets, ascending) where one
// may be.  For the tests and the fuzzer.
void ScanLogBytesInParts(std::string_view log, std::string_view targetDate, std::span<const std::int64_t> cuts,
                         std::size_t blockSize = kScanBlockSize);

}  // namespace vellogv
