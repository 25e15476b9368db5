// `--summary`: per date, what the rows of `--report` add up to.
#pragma once

#include <span>
#include <string_view>

#include "analysis/date_scan.h"
#include "shell/report_table.h"

namespace vellogv {

std::span<const std::string_view> SummaryColumns();

// The header, a row per date that has calls, in date order, then Total
// (whose Users counts the distinct names of the whole range).
void WriteSummary(TableWriter& w, const DateRangeResult& sums);

}  // namespace vellogv
