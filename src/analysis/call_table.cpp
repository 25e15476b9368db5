#include "analysis/call_table.h"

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

CallRecord ClearedCallRecord() {
    CallRecord record{};
    record.Flags.assign("    ");
    return record;
}

}  // namespace vellogv
