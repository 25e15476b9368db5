// The scan of the whole log for the calls of one date.
#pragma once

#include <cstddef>
#include <string_view>

namespace vellogv {

// Reads LogPath from its first byte to its end and fills Calls with the
// calls that began on `targetDate` (dd-Mmm-yyyy).  Sets LogUpdatedDate, and
// LogCreatedDate when the log has a "#" line.  Shows the wait text and the
// spinner in the status area of row 25.  An input or output error ends the
// program through RunTimeError.
void ScanLog(std::string_view targetDate);

// The size of the block the scan reads at a time.
inline constexpr std::size_t kScanBufferSize = std::size_t{1} << 19;

// The scan itself, without opening the file, the file's date or the wait
// text: reads `fd` from its current position to its end in blocks of
// `bufferSize` bytes (rounded up to whole pages), fills Calls and
// CallCount, sets LogCreatedDate when a "#" line turns up and turns the
// spinner once per separator line.  A regular file of more than one block
// is read ahead by a few threads, each block at its place in the file (the
// file's position is then left where it was); anything else is read as the
// scan goes.  Offsets count from where `fd` stood.  Returns 0, or the errno
// of a failed read (the table then holds whatever was found up to there).
//
// Two environment variables, for the tests: VELLOGV_SCAN_BASELINE (any
// value) runs the scan without AVX2 on a machine that has it, and
// VELLOGV_SCAN_READERS=N (1..4) sets the number of read-ahead threads.
int ScanLogFile(int fd, std::string_view targetDate, std::size_t bufferSize = kScanBufferSize);

// The same scan over a log held in memory, taken `bufferSize` bytes at a
// time exactly as the file would be read (a small size puts line ends
// across the block boundaries).  No copy and no allocation besides the
// table.  For the fuzzer and the tests.
void ScanLogBytes(std::string_view log, std::string_view targetDate,
                  std::size_t bufferSize = kScanBufferSize);

}  // namespace vellogv
