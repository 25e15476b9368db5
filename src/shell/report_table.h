// The rows of the report mode in its three formats, into one buffered
// writer on a file descriptor.
//
// A field's text is the same in every format: the record's CP866 bytes as
// UTF-8, each byte as the glyph a DOS screen shows for it, except that tab,
// CR and LF become blanks (NUL is a blank already).  TSV then joins the
// fields with tabs and ends a row with LF; CSV (RFC 4180) joins them with
// commas, quotes a field only when it holds a comma or a double quote, and
// ends a row with CR LF; JSON Lines writes one object per row whose keys
// are the header's names, numbers as numbers and texts as strings.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/call_table.h"
#include "shell/report_options.h"

namespace vellogv {

// Bytes gathered and written in large pieces.  A failed write stops all
// further writing and keeps its errno; writing to a closed pipe is EPIPE
// (when SIGPIPE has not ended the process first).
struct ReportOutput {
    int fd = 1;
    std::vector<char> buffer;  // made at the first write
    std::size_t used = 0;
    int error = 0;
};
void FlushReportOutput(ReportOutput& out);

// One table being written: its format, its columns, the column next.
struct TableWriter {
    ReportOutput* out = nullptr;
    ReportFormat format = ReportFormat::kTsv;
    std::span<const std::string_view> columns;
    std::size_t column = 0;
};

// The header line (TSV, CSV); nothing in JSON Lines, where every object
// names its fields.
void WriteHeader(TableWriter& w);
// A text field has 255 characters at most.
void TextField(TableWriter& w, std::string_view cp866);
void NumberField(TableWriter& w, std::int64_t n);
// Ends the row; the output is written out whenever enough has gathered.
void EndRow(TableWriter& w);

// The columns of a call row, with or without the leading Date.
std::span<const std::string_view> CallColumns(bool withDate);
// One call's row; `date` (dd-Mmm-yyyy) leads it when the columns have Date.
void WriteCallRow(TableWriter& w, std::string_view date, const CallRecord& c);

}  // namespace vellogv
