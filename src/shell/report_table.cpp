#include "shell/report_table.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>

#include "console/text.h"

namespace vellogv {

namespace {

constexpr std::size_t kFlushAt = std::size_t{1} << 16;

constexpr std::string_view kCallColumns[] = {
    "Date",      "StartTime",     "Minutes",   "Flags",          "ScriptErrors", "PasswordErrors",
    "FileOpenErrors", "OtherErrors", "UserName", "Speed",         "FilesReceived", "FilesSent",
    "MessagesPosted", "PageMark",  "StartOffset"};

// Each byte's UTF-8 text in a field, made once: the DOS glyph, a blank
// for the three bytes that would break a row apart.
struct FieldGlyphs {
    std::array<std::array<char, 4>, 256> bytes{};
    std::array<std::uint8_t, 256> length{};
    FieldGlyphs() {
        for (int b = 0; b < 256; ++b) {
            std::string utf8;
            AppendUtf8(utf8, b == '\t' || b == '\r' || b == '\n' ? U' ' : kCp866ToUnicode[b]);
            length[b] = static_cast<std::uint8_t>(utf8.size());
            for (std::size_t i = 0; i < utf8.size(); ++i) bytes[b][i] = utf8[i];
        }
    }
};

void AppendField(std::string& out, std::string_view cp866) {
    static const FieldGlyphs glyphs;
    for (unsigned char b : cp866) out.append(glyphs.bytes[b].data(), glyphs.length[b]);
}

void BeginField(TableWriter& w) {
    std::string& out = w.out->bytes;
    switch (w.format) {
        case ReportFormat::kTsv:
            if (w.column > 0) out += '\t';
            break;
        case ReportFormat::kCsv:
            if (w.column > 0) out += ',';
            break;
        case ReportFormat::kJson:
            out += w.column == 0 ? "{\"" : ",\"";
            out += w.columns[w.column];
            out += "\":";
            break;
    }
    ++w.column;
}

}  // namespace

void FlushReportOutput(ReportOutput& out) {
    std::size_t done = 0;
    while (out.error == 0 && done < out.bytes.size()) {
        const ssize_t n = ::write(out.fd, out.bytes.data() + done, out.bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) out.error = n < 0 ? errno : EIO;
        else done += static_cast<std::size_t>(n);
    }
    out.bytes.clear();
}

void WriteHeader(TableWriter& w) {
    if (w.format == ReportFormat::kJson) return;
    std::string& out = w.out->bytes;
    for (std::size_t i = 0; i < w.columns.size(); ++i) {
        if (i > 0) out += w.format == ReportFormat::kTsv ? '\t' : ',';
        out += w.columns[i];
    }
    out += w.format == ReportFormat::kTsv ? "\n" : "\r\n";
}

void TextField(TableWriter& w, std::string_view cp866) {
    BeginField(w);
    std::string& out = w.out->bytes;
    switch (w.format) {
        case ReportFormat::kTsv:
            AppendField(out, cp866);
            break;
        case ReportFormat::kCsv:
            // No other byte's glyph holds a comma or a double quote.
            if (cp866.find_first_of(",\"") == std::string_view::npos) {
                AppendField(out, cp866);
            } else {
                out += '"';
                for (char c : cp866) {
                    if (c == '"') out += '"';
                    AppendField(out, std::string_view(&c, 1));
                }
                out += '"';
            }
            break;
        case ReportFormat::kJson:
            // The glyphs hold no control character; only these two need
            // escaping in a JSON string.
            out += '"';
            for (char c : cp866) {
                if (c == '"' || c == '\\') out += '\\';
                AppendField(out, std::string_view(&c, 1));
            }
            out += '"';
            break;
    }
}

void NumberField(TableWriter& w, std::int64_t n) {
    BeginField(w);
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    w.out->bytes.append(digits, end);
}

void EndRow(TableWriter& w) {
    std::string& out = w.out->bytes;
    out += w.format == ReportFormat::kTsv ? "\n" : w.format == ReportFormat::kCsv ? "\r\n" : "}\n";
    w.column = 0;
    if (out.size() >= kFlushAt) FlushReportOutput(*w.out);
}

std::span<const std::string_view> CallColumns(bool withDate) {
    const std::span<const std::string_view> all(kCallColumns);
    return withDate ? all : all.subspan(1);
}

void WriteCallRow(TableWriter& w, std::string_view date, const CallRecord& c) {
    if (w.columns.size() == std::size(kCallColumns)) TextField(w, date);
    TextField(w, c.StartTime);
    TextField(w, c.Minutes);
    TextField(w, c.Flags);
    NumberField(w, c.ScriptErrors);
    NumberField(w, c.PasswordErrors);
    NumberField(w, c.FileOpenErrors);
    NumberField(w, c.OtherErrors);
    TextField(w, c.UserName);
    TextField(w, c.Speed);
    NumberField(w, c.FilesReceived);
    NumberField(w, c.FilesSent);
    NumberField(w, c.MessagesPosted);
    TextField(w, std::string_view(&c.PageMark, 1));
    NumberField(w, c.StartOffset);
    EndRow(w);
}

}  // namespace vellogv
