// The call table and the process-wide analysis state.
#pragma once

#include <cstdint>
#include <string>
#include <memory>
#include <type_traits>
#include <vector>

#include "console/text.h"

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

// The records of a table, in chunks of 2 MiB that never move once made: a
// table of millions of calls grows without copying what it holds, and the
// system can back each chunk with one large page instead of 512 small ones,
// each of which would cost a fault when first written.
struct RecordStore {
    static constexpr std::size_t kPerChunk = std::size_t{1} << 14;
    static constexpr std::size_t kChunkBytes = kPerChunk * sizeof(CallRecord);

    RecordStore() = default;
    RecordStore(const RecordStore& other) { *this = other; }
    RecordStore& operator=(const RecordStore& other);
    RecordStore(RecordStore&& other) noexcept = default;
    RecordStore& operator=(RecordStore&& other) noexcept = default;

    std::size_t size() const { return count; }
    CallRecord& operator[](std::size_t i) { return chunks[i / kPerChunk].get()[i % kPerChunk]; }
    const CallRecord& operator[](std::size_t i) const { return chunks[i / kPerChunk].get()[i % kPerChunk]; }

    void clear() { count = 0; }                       // the chunks stay for the next scan
    void resize(std::size_t n);                       // new records as CallRecord{}
    void assign(std::size_t n, const CallRecord& value);
    CallRecord& emplace_back();                       // a CallRecord{} at the end

    struct ChunkFree {
        void operator()(CallRecord* chunk) const;
    };
    std::vector<std::unique_ptr<CallRecord, ChunkFree>> chunks;
    std::size_t count = 0;
};

// The calls of the analysis date in log order, indexed from 1 as the
// screens count them: Calls[1] .. Calls[CallCount].  There is no fixed
// limit; the table grows as the scan finds calls.
struct CallTable {
    RecordStore records;  // records[0] is unused

    CallRecord& operator[](std::int64_t i) { return records[static_cast<std::size_t>(i)]; }
    const CallRecord& operator[](std::int64_t i) const { return records[static_cast<std::size_t>(i)]; }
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

// Resets the record at index CallCount (growing the table to hold it).
void ClearCallRecord();

}  // namespace vellogv
