#include "analysis/call_table.h"

namespace vellogv {

std::string LogPath;
AnalysisDateValue AnalysisDate;
CallTable Calls;
std::int64_t CallCount = 0;
std::int64_t SelectedCall = 0;
std::int64_t SelectionRow = 0;
ShortText<11> LogCreatedDate;
ShortText<11> LogUpdatedDate;

void ClearCallRecord() {
    if (CallCount < 0) return;  // no record to reset; never index before the table
    const auto index = static_cast<std::size_t>(CallCount);
    // resize grows the storage geometrically: amortised constant time per
    // call however many calls one date has.
    if (Calls.records.size() <= index) Calls.records.resize(index + 1);
    CallRecord& record = Calls[CallCount];
    record = CallRecord{};
    record.Flags.assign("    ");
}

}  // namespace vellogv
