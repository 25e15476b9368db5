// The call table and the process-wide analysis state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "text/text.h"

namespace vellogv {

// One call, as the scan takes it from the log.  The counters are 64-bit so
// that no log, however long, makes them wrap into a wrong number.
struct CallRecord {
    ShortText<5> StartTime;
    ShortText<3> Minutes;
    ShortText<4> Flags;  // always 4 characters: Н В О Т or blanks
    std::int64_t ScriptErrors = 0;
    std::int64_t PasswordErrors = 0;
    std::int64_t FileOpenErrors = 0;
    std::int64_t OtherErrors = 0;
    ShortText<31> UserName;
    ShortText<6> Speed;
    std::int64_t FilesReceived = 0;
    std::int64_t FilesSent = 0;
    std::int64_t MessagesPosted = 0;
    char PageMark = ' ';
    std::int64_t StartOffset = 0;  // true byte offset of the call's separator line
};

// The calls of the analysis date in log order, indexed from 1 as the
// screens count them: Calls[1] .. Calls[CallCount].  There is no fixed
// limit; the table grows as the scan finds calls.  The scan's ranges each
// fill a vector of their own, and the table keeps those as they are, in
// file order, instead of copying them into one: `records` is the first
// (records[0] is unused), `later` holds the others.
struct CallTable {
    struct Part {
        std::vector<CallRecord> records;
        std::size_t skip = 0;    // the records before this one are not the table's
        std::int64_t first = 0;  // the index in the table of records[skip]
    };
    std::vector<CallRecord> records;
    std::vector<Part> later;  // `first` ascending, each after the part before

    CallRecord& operator[](std::int64_t i) {
        return i < static_cast<std::int64_t>(records.size()) ? records[static_cast<std::size_t>(i)] : Later(i);
    }
    const CallRecord& operator[](std::int64_t i) const { return const_cast<CallTable&>(*this)[i]; }
    // The records in all, records[0] with them.
    std::int64_t size() const;

private:
    CallRecord& Later(std::int64_t i);
};

struct AnalysisDateValue {
    std::uint16_t day = 0;
    std::uint16_t month = 0;
    std::uint16_t year = 0;
};

// Process-wide analysis state.  Texts start empty and numbers at 0.
extern std::string LogPath;             // as the command line gave it
extern AnalysisDateValue AnalysisDate;
extern CallTable Calls;
extern std::int64_t CallCount;
extern std::int64_t SelectedCall;       // 1-based, owned by the call list view
extern std::int64_t SelectionRow;       // 1..19, owned by the call list view
extern ShortText<11> LogCreatedDate;
extern ShortText<11> LogUpdatedDate;

// A record as a call starts it: texts empty, Flags four blanks, numbers 0.
CallRecord ClearedCallRecord();

}  // namespace vellogv
