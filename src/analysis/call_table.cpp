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
    // The scan asks for the record just past the table once per call: one
    // append, amortised constant time however many calls one date has.
    std::deque<CallRecord>& records = Calls.records;
    if (records.size() == index) records.emplace_back();
    else if (records.size() < index) records.resize(index + 1);
    else records[index] = CallRecord{};
    records[index].Flags.assign("    ");
}

}  // namespace vellogv
