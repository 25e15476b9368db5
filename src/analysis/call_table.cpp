#include "analysis/call_table.h"

#include <algorithm>
#include <type_traits>

namespace vellogv {

std::string LogPath;
AnalysisDateValue AnalysisDate;
CallTable Calls;
std::int64_t CallCount = 0;
std::int64_t SelectedCall = 0;
std::int64_t SelectionRow = 0;
ShortText<11> LogCreatedDate;
ShortText<11> LogUpdatedDate;

// Records are made, copied and dropped as plain bytes.
static_assert(std::is_trivially_copyable_v<CallRecord> && std::is_trivially_destructible_v<CallRecord>);

std::int64_t CallTable::size() const {
    if (later.empty()) return static_cast<std::int64_t>(records.size());
    const Part& last = later.back();
    return last.first + static_cast<std::int64_t>(last.records.size() - last.skip);
}

CallRecord& CallTable::Later(std::int64_t i) {
    // The last part whose first index is at or before i.
    const auto after = std::upper_bound(later.begin(), later.end(), i,
                                        [](std::int64_t at, const Part& part) { return at < part.first; });
    Part& part = *(after - 1);
    return part.records[part.skip + static_cast<std::size_t>(i - part.first)];
}

CallRecord ClearedCallRecord() {
    CallRecord record{};
    record.Flags.assign("    ");
    return record;
}

}  // namespace vellogv
