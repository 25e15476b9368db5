#include "shell/report_table.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>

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

// Room for `n` more bytes at the end of the output, written out first
// when the buffer has not that much left.  A field takes at most 5 bytes
// per character (an escape and a glyph of up to 4), and a character of a
// field 255 at most.
constexpr std::size_t kRoom = 5 * 256 + 64;

char* Room(ReportOutput& out, std::size_t n) {
    if (out.buffer.empty()) out.buffer.resize(kFlushAt + kRoom);
    if (out.used + n > out.buffer.size()) FlushReportOutput(out);
    return out.buffer.data() + out.used;
}

void Put(ReportOutput& out, std::string_view text) {
    std::memcpy(Room(out, text.size()), text.data(), text.size());
    out.used += text.size();
}

void Put(ReportOutput& out, char c) {
    *Room(out, 1) = c;
    ++out.used;
}

// Each byte's glyph is stored whole (4 bytes) and the end moved by its
// length: no test per byte of where it ends.
void AppendField(ReportOutput& out, std::string_view cp866) {
    static const FieldGlyphs glyphs;
    char* const start = Room(out, 4 * cp866.size());
    char* p = start;
    for (unsigned char b : cp866) {
        std::memcpy(p, glyphs.bytes[b].data(), 4);
        p += glyphs.length[b];
    }
    out.used += static_cast<std::size_t>(p - start);
}

void BeginField(TableWriter& w) {
    ReportOutput& out = *w.out;
    switch (w.format) {
        case ReportFormat::kTsv:
            if (w.column > 0) Put(out, '\t');
            break;
        case ReportFormat::kCsv:
            if (w.column > 0) Put(out, ',');
            break;
        case ReportFormat::kJson:
            Put(out, w.column == 0 ? "{\"" : ",\"");
            Put(out, w.columns[w.column]);
            Put(out, "\":");
            break;
    }
    ++w.column;
}

}  // namespace

void FlushReportOutput(ReportOutput& out) {
    std::size_t done = 0;
    while (out.error == 0 && done < out.used) {
        const ssize_t n = ::write(out.fd, out.buffer.data() + done, out.used - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) out.error = n < 0 ? errno : EIO;
        else done += static_cast<std::size_t>(n);
    }
    out.used = 0;
}

void WriteHeader(TableWriter& w) {
    if (w.format == ReportFormat::kJson) return;
    ReportOutput& out = *w.out;
    for (std::size_t i = 0; i < w.columns.size(); ++i) {
        if (i > 0) Put(out, w.format == ReportFormat::kTsv ? '\t' : ',');
        Put(out, w.columns[i]);
    }
    Put(out, w.format == ReportFormat::kTsv ? "\n" : "\r\n");
}

void TextField(TableWriter& w, std::string_view cp866) {
    BeginField(w);
    ReportOutput& out = *w.out;
    switch (w.format) {
        case ReportFormat::kTsv:
            AppendField(out, cp866);
            break;
        case ReportFormat::kCsv:
            // No other byte's glyph holds a comma or a double quote.
            if (cp866.find_first_of(",\"") == std::string_view::npos) {
                AppendField(out, cp866);
            } else {
                Put(out, '"');
                for (char c : cp866) {
                    if (c == '"') Put(out, '"');
                    AppendField(out, std::string_view(&c, 1));
                }
                Put(out, '"');
            }
            break;
        case ReportFormat::kJson:
            // The glyphs hold no control character; only these two need
            // escaping in a JSON string.
            Put(out, '"');
            for (char c : cp866) {
                if (c == '"' || c == '\\') Put(out, '\\');
                AppendField(out, std::string_view(&c, 1));
            }
            Put(out, '"');
            break;
    }
}

void NumberField(TableWriter& w, std::int64_t n) {
    BeginField(w);
    ReportOutput& out = *w.out;
    char* const at = Room(out, 20);  // the longest 64-bit number
    out.used += static_cast<std::size_t>(std::to_chars(at, at + 20, n).ptr - at);
}

void EndRow(TableWriter& w) {
    ReportOutput& out = *w.out;
    Put(out, w.format == ReportFormat::kTsv ? "\n" : w.format == ReportFormat::kCsv ? "\r\n" : "}\n");
    w.column = 0;
    if (out.used >= kFlushAt) FlushReportOutput(out);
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
