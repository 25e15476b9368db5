#include "shell/report_table.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <type_traits>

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

// A field takes at most 5 bytes per character (an escape and a glyph of
// up to 4) and this much around them: its separator or its JSON key,
// quotes, or a number's digits.
constexpr std::size_t kFieldFrame = 64;
constexpr std::size_t FieldRoom(std::size_t characters) { return 5 * characters + kFieldFrame; }
// A text field has 255 characters at most; a call row's have 31 at most.
constexpr std::size_t kLongestField = 255;
constexpr std::size_t kCallRowRoom = std::size(kCallColumns) * FieldRoom(31) + kFieldFrame;
constexpr std::size_t kRoom = std::max(FieldRoom(kLongestField), kCallRowRoom);

// Room for `n` (kRoom at most) more bytes at the end of the output,
// written out first when the buffer has not that much left.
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

// Made before main from the constant glyph table, so that no row asks
// whether it is made yet.
const FieldGlyphs kGlyphs;

// The writers of a field's parts, one set per format so that a row is
// written without asking the format again; each writes at `p`, which has
// room enough, and gives back the end of what it wrote.
//
// Each byte's glyph is stored whole (4 bytes) and the end moved by its
// length: no test per byte of where it ends.
char* PutGlyph(char* p, const FieldGlyphs& g, unsigned char b) {
    std::memcpy(p, g.bytes[b].data(), 4);
    return p + g.length[b];
}

char* PutGlyphs(char* p, const FieldGlyphs& g, std::string_view cp866) {
    for (unsigned char b : cp866) p = PutGlyph(p, g, b);
    return p;
}

char* PutBytes(char* p, std::string_view bytes) {
    std::memcpy(p, bytes.data(), bytes.size());
    return p + bytes.size();
}

template <ReportFormat F>
char* BeginField(char* p, std::string_view name, bool first) {
    if constexpr (F == ReportFormat::kJson) {
        p = PutBytes(p, first ? "{\"" : ",\"");
        p = PutBytes(p, name);
        return PutBytes(p, "\":");
    } else {
        if (!first) *p++ = F == ReportFormat::kTsv ? '\t' : ',';
        return p;
    }
}

template <ReportFormat F>
char* PutText(char* p, const FieldGlyphs& g, std::string_view cp866) {
    if constexpr (F == ReportFormat::kTsv) {
        return PutGlyphs(p, g, cp866);
    } else if constexpr (F == ReportFormat::kCsv) {
        // No other byte's glyph holds a comma or a double quote.
        if (cp866.find_first_of(",\"") == std::string_view::npos) return PutGlyphs(p, g, cp866);
        *p++ = '"';
        for (unsigned char b : cp866) {
            if (b == '"') *p++ = '"';
            p = PutGlyph(p, g, b);
        }
        *p++ = '"';
        return p;
    } else {
        // The glyphs hold no control character; only these two need
        // escaping in a JSON string.
        *p++ = '"';
        for (unsigned char b : cp866) {
            if (b == '"' || b == '\\') *p++ = '\\';
            p = PutGlyph(p, g, b);
        }
        *p++ = '"';
        return p;
    }
}

char* PutNumber(char* p, std::int64_t n) {
    if (n >= 0 && n < 10) {  // most counts of a call
        *p = static_cast<char>('0' + n);
        return p + 1;
    }
    return std::to_chars(p, p + 20, n).ptr;  // 20: the longest 64-bit number
}

template <ReportFormat F>
char* PutRowEnd(char* p) {
    if constexpr (F == ReportFormat::kTsv) return PutBytes(p, "\n");
    else if constexpr (F == ReportFormat::kCsv) return PutBytes(p, "\r\n");
    else return PutBytes(p, "}\n");
}

// Calls `write` with the writer of format `f`'s fields.
template <typename Write>
void InFormat(ReportFormat f, Write write) {
    switch (f) {
        case ReportFormat::kTsv: write(std::integral_constant<ReportFormat, ReportFormat::kTsv>{}); break;
        case ReportFormat::kCsv: write(std::integral_constant<ReportFormat, ReportFormat::kCsv>{}); break;
        case ReportFormat::kJson: write(std::integral_constant<ReportFormat, ReportFormat::kJson>{}); break;
    }
}

// The bytes written at the end of the output, from `start` to `p`.
void Wrote(ReportOutput& out, const char* start, const char* p) {
    out.used += static_cast<std::size_t>(p - start);
}

template <ReportFormat F>
void CallRow(TableWriter& w, std::string_view date, const CallRecord& c) {
    ReportOutput& out = *w.out;
    const FieldGlyphs& g = kGlyphs;
    char* const start = Room(out, kCallRowRoom);
    char* p = start;
    std::size_t column = 0;
    auto text = [&](std::string_view t) {
        p = PutText<F>(BeginField<F>(p, w.columns[column], column == 0), g, t);
        ++column;
    };
    auto number = [&](std::int64_t n) {
        p = PutNumber(BeginField<F>(p, w.columns[column], column == 0), n);
        ++column;
    };
    if (w.columns.size() == std::size(kCallColumns)) text(date);
    text(c.StartTime);
    text(c.Minutes);
    text(c.Flags);
    number(c.ScriptErrors);
    number(c.PasswordErrors);
    number(c.FileOpenErrors);
    number(c.OtherErrors);
    text(c.UserName);
    text(c.Speed);
    number(c.FilesReceived);
    number(c.FilesSent);
    number(c.MessagesPosted);
    text(std::string_view(&c.PageMark, 1));
    number(c.StartOffset);
    Wrote(out, start, PutRowEnd<F>(p));
    w.column = 0;
    if (out.used >= kFlushAt) FlushReportOutput(out);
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
    InFormat(w.format, [&](auto f) {
        ReportOutput& out = *w.out;
        char* const start = Room(out, FieldRoom(cp866.size()));
        Wrote(out, start, PutText<f()>(BeginField<f()>(start, w.columns[w.column], w.column == 0), kGlyphs, cp866));
    });
    ++w.column;
}

void NumberField(TableWriter& w, std::int64_t n) {
    InFormat(w.format, [&](auto f) {
        ReportOutput& out = *w.out;
        char* const start = Room(out, kFieldFrame);
        Wrote(out, start, PutNumber(BeginField<f()>(start, w.columns[w.column], w.column == 0), n));
    });
    ++w.column;
}

void EndRow(TableWriter& w) {
    InFormat(w.format, [&](auto f) {
        ReportOutput& out = *w.out;
        char* const start = Room(out, kFieldFrame);
        Wrote(out, start, PutRowEnd<f()>(start));
    });
    w.column = 0;
    if (w.out->used >= kFlushAt) FlushReportOutput(*w.out);
}

std::span<const std::string_view> CallColumns(bool withDate) {
    const std::span<const std::string_view> all(kCallColumns);
    return withDate ? all : all.subspan(1);
}

void WriteCallRow(TableWriter& w, std::string_view date, const CallRecord& c) {
    InFormat(w.format, [&](auto f) { CallRow<f()>(w, date, c); });
}

}  // namespace vellogv
