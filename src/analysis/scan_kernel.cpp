#include "analysis/scan_kernel.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "analysis/log_dates.h"

namespace vellogv::scan {

namespace lt = logtext;
using search::Contains;
using search::FindText;

// ---------------------------------------------------------------------------
// Reading lines.

void OpenRange(LineReader& r, const LogSource& source, std::int64_t begin, std::int64_t stop) {
    r.source = &source;
    r.next = begin;
    r.stop = stop;
    if (source.fd >= 0 && r.buffer.size() != source.blockSize + kLineSlack) {
        r.buffer.assign(source.blockSize + kLineSlack, '\0');
    }
    r.block = r.pos = r.end = r.buffer.data();
    r.blockOffset = begin;
    r.lastBlock = begin >= stop;
    r.endOfLog = false;
    r.skipLf = false;
    r.error = 0;
}

namespace {

// Fetches the next block of the range.  Blocks of a file lie at multiples
// of the block size (the first of a range may be shorter), so that a range
// reads the same blocks wherever it began.
void NextBlock(LineReader& r) {
    const LogSource& src = *r.source;
    const auto size = static_cast<std::int64_t>(src.blockSize);
    std::int64_t want = size - r.next % size;
    if (want > r.stop - r.next) want = r.stop - r.next;
    std::size_t got = 0;
    if (src.fd < 0) {
        r.block = src.memory.data() + r.next;
        got = static_cast<std::size_t>(want);
    } else if (src.positional) {
        r.block = r.buffer.data();
        while (got < static_cast<std::size_t>(want)) {
            const ssize_t n = ::pread(src.fd, r.buffer.data() + got, static_cast<std::size_t>(want) - got,
                                      r.next + static_cast<std::int64_t>(got));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) r.error = errno;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        // A file that has become shorter ends where the read came up short.
        if (got < static_cast<std::size_t>(want)) r.endOfLog = true;
    } else {
        r.block = r.buffer.data();
        ssize_t n;
        do {
            n = ::read(src.fd, r.buffer.data(), src.blockSize);
        } while (n < 0 && errno == EINTR);
        if (n < 0) r.error = errno;
        if (n <= 0) r.endOfLog = true;
        got = n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    if (r.error != 0) {
        got = 0;  // the block is lost: the scan ends where it began
        r.endOfLog = true;
    }
    r.blockOffset = r.next;
    r.next += static_cast<std::int64_t>(got);
    r.pos = r.block;
    r.end = r.block + got;
    if (const char* z = search::FindByte(r.block, r.end, lt::kEndOfFile)) {
        r.end = z;
        r.endOfLog = true;
    }
    r.lastBlock = r.endOfLog || r.next >= r.stop;
    if (r.skipLf) {
        r.skipLf = false;
        if (r.pos < r.end && *r.pos == lt::kLineFeed) ++r.pos;
    }
}

// Whether the range has no line left; fetches blocks as needed.
bool AtEnd(LineReader& r) {
    while (r.pos == r.end) {
        if (r.lastBlock) return true;
        NextBlock(r);
    }
    return false;
}

// A CR has just been passed: an LF right after it belongs to the line end.
void PassLineFeed(LineReader& r) {
    if (r.pos < r.end) {
        if (*r.pos == lt::kLineFeed) ++r.pos;
    } else if (!r.lastBlock) {
        r.skipLf = true;
    }
}

// ReadLine for every line that it does not answer at once.
std::string_view ReadLineOnward(LineReader& r) {
    if (AtEnd(r)) return {};
    const char* const start = r.pos;
    if (const char* cr = search::FindByte(start, r.end, lt::kCarriageReturn)) {
        const std::size_t length = std::min(static_cast<std::size_t>(cr - start), lt::kStoredLineLength);
        r.pos = cr + 1;
        PassLineFeed(r);
        if (static_cast<std::size_t>(r.end - (start + length)) >= kLineSlack) return {start, length};
        std::memcpy(r.carry, start, length);
        return {r.carry, length};
    }
    // The line runs on into the next block, or to the end of the range.
    std::size_t kept = std::min(static_cast<std::size_t>(r.end - start), lt::kStoredLineLength);
    std::memcpy(r.carry, start, kept);
    r.pos = r.end;
    while (!r.lastBlock) {
        NextBlock(r);
        const char* cr = search::FindByte(r.pos, r.end, lt::kCarriageReturn);
        const char* stop = cr != nullptr ? cr : r.end;
        const std::size_t take = std::min(static_cast<std::size_t>(stop - r.pos), lt::kStoredLineLength - kept);
        std::memcpy(r.carry + kept, r.pos, take);
        kept += take;
        if (cr != nullptr) {
            r.pos = cr + 1;
            PassLineFeed(r);
            break;
        }
        r.pos = r.end;
    }
    return {r.carry, kept};
}

// Reads one line: its first 255 characters, the rest skipped up to and
// including the line end.  At the end of the range the line is empty.  The
// view stays valid until the next read.  Most lines end well inside the
// block: those are answered here, inline, and only a line near the
// block's end or running past it goes the longer way.
[[gnu::always_inline]] inline std::string_view ReadLine(LineReader& r) {
    const char* const start = r.pos;
    if (start == r.end) return ReadLineOnward(r);  // the block is used up (or there is none)
    const char* const cr = search::FindByte(start, r.end, lt::kCarriageReturn);
    // More than the slack after the CR: the byte after it is in the block,
    // and so are the slack's bytes after the line's first 255 characters.
    if (cr == nullptr || r.end - cr <= static_cast<std::ptrdiff_t>(kLineSlack)) return ReadLineOnward(r);
    r.pos = cr + 1;
    if (*r.pos == lt::kLineFeed) ++r.pos;
    return {start, std::min(static_cast<std::size_t>(cr - start), lt::kStoredLineLength)};
}

// Moves past the lines that cannot change anything while no line is
// credited and no named call waits for its "Exiting": all but creation
// and separator lines.  r.pos, at a line start, goes to the next line in
// the block that begins with one of their marks, or to the start of the
// block's last line.  A mark is at a line start when the byte before it is
// a CR, or the LF of a CR LF.
void SkipIdleLines(LineReader& r) {
    const char* const start = r.pos;
    if (start == r.end || *start == lt::kCreationMark || *start == lt::kSeparatorMark) return;
    const char* from = start + 1;
    while (const char* p = search::FindEither(from, r.end, lt::kCreationMark, lt::kSeparatorMark)) {
        if (p[-1] == lt::kCarriageReturn || (p[-1] == lt::kLineFeed && p - 2 >= start && p[-2] == lt::kCarriageReturn)) {
            r.pos = p;
            return;
        }
        from = p + 1;
    }
    const void* last = ::memrchr(start, lt::kCarriageReturn, static_cast<std::size_t>(r.end - start));
    if (last == nullptr) return;  // the line at r.pos runs on
    r.pos = static_cast<const char*>(last) + 1;
    PassLineFeed(r);
}

// ---------------------------------------------------------------------------
// Text positions as the rules use them: 1-based, 0 for "not found".

long PositionOf(std::string_view line, std::string_view text) {
    const std::size_t at = FindText(line, text);
    return at == std::string_view::npos ? 0 : static_cast<long>(at) + 1;
}

// The stretch from position `start` with `count` characters; a start below
// 1 counts as 1, past the end gives nothing, a negative count as 0.
std::string_view Copy(std::string_view line, long start, long count) {
    if (start < 1) start = 1;
    if (count < 0) count = 0;
    if (static_cast<std::size_t>(start) > line.size()) return {};
    return line.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count));
}

bool Starts(std::string_view line, char mark) { return !line.empty() && line[0] == mark; }

// The text before the first `stop`, or nothing when there is none.
std::string_view Before(std::string_view text, char stop) {
    const std::size_t at = search::FindByte(text, stop);
    return at == std::string_view::npos ? std::string_view{} : text.substr(0, at);
}

// ---------------------------------------------------------------------------
// The line rules, by the line's first character, in the order they are
// told; each changes only the record being filled.

// "!": the last of the texts found says the kind; a notice counts nothing
// and sets its letter, anything else counts and sets the errors letter.
void ErrorLine(std::string_view line, CallRecord& record) {
    std::int64_t* counter = &record.OtherErrors;
    bool notice = false;
    if (Contains(line, lt::kScriptErrorText)) counter = &record.ScriptErrors;
    if (Contains(line, lt::kPasswordErrorText)) counter = &record.PasswordErrors;
    if (Contains(line, lt::kFileOpenErrorText)) counter = &record.FileOpenErrors;
    if (Contains(line, lt::kImportantText)) {
        notice = true;
        record.Flags[lt::kImportantPlace] = lt::kImportantFlag;
    }
    if (Contains(line, lt::kLockedOutText)) {
        notice = true;
        record.Flags[lt::kLockedPlace] = lt::kLockedFlag;
    }
    if (notice) return;
    ++*counter;
    record.Flags[lt::kErrorsPlace] = lt::kErrorsFlag;
}

// "~": connect, user and end, in this order, on the same line.  A user
// line comes back shortened for the end test and the "Exiting" test.
void EventLine(std::string_view& line, CallRecord& record) {
    if (record.StartTime.empty() && Contains(line, lt::kConnectText)) {
        record.StartTime.assign(Copy(line, lt::kTimeStart, lt::kTimeLength));
        const long p = PositionOf(line, lt::kSpeedStart);
        const long q = PositionOf(line, lt::kSpeedEnd);
        record.Speed.assign(Copy(line, p + 2, q - p - 2));
    }
    if (Contains(line, lt::kOnLineText)) {
        if (Contains(line, lt::kNewUserText)) {
            record.Flags[lt::kNewUserPlace] = lt::kNewUserFlag;
        } else if (record.UserName.empty()) {
            line.remove_prefix(std::min(line.size(), lt::kEventPrefixLength));
            const std::size_t end = FindText(line, lt::kNameEnd);
            if (end != std::string_view::npos) line = line.substr(0, end);
            record.UserName.assign(line);
        }
    }
    if (Contains(line, lt::kCallEndText)) {
        const long c = PositionOf(line, lt::kMinutesStart);
        const long m = PositionOf(line, lt::kMinutesEnd);
        record.Minutes.assign(Copy(line, c + 6, m - c - 7));
        if (Starts(record.Minutes, '-')) record.Minutes.assign(lt::kNoLength);
    }
}

// The line after a page request says whether the operator answered.
void AnswerLine(std::string_view answer, CallRecord& record) {
    if (Starts(answer, lt::kPostingMark) && Contains(answer, lt::kPageAnswerText)) record.PageMark = '*';
    else if (record.PageMark != '*') record.PageMark = '+';
}

// "&": a page request reads the line after it, which says whether the
// operator answered; that line gets no rule of its own.
void PageLine(std::string_view& line, CallRecord& record, LineReader& r) {
    if (!Contains(line, lt::kPageRequestText)) return;
    line = ReadLine(r);
    AnswerLine(line, record);
}

[[gnu::always_inline]] inline void CreditLine(std::string_view& line, CallRecord& record, LineReader& r) {
    switch (line[0]) {
        case lt::kErrorMark: ErrorLine(line, record); break;
        case lt::kEventMark: EventLine(line, record); break;
        case lt::kPageMark: PageLine(line, record, r); break;
        case lt::kTransferMark:
            record.FilesReceived += Contains(line, lt::kReceivedText);
            record.FilesSent += Contains(line, lt::kSentText);
            break;
        case lt::kPostingMark: record.MessagesPosted += Contains(line, lt::kPostingText); break;
        default: break;
    }
}

// The call's own "Exiting" stops the crediting, credited or not.
bool ClosesCall(std::string_view line, const CallRecord& record) {
    return !record.UserName.empty() && Starts(line, lt::kProgramMark) && Contains(line, lt::kExitingText);
}

// A separator line of the target date followed by a "~" or "!" line: the
// record being filled is kept when it has a user name and reused when not.
void StartCall(ScanState& s, RangeCalls& out, std::int64_t offset) {
    if (!out.calls.back().UserName.empty()) out.calls.emplace_back();
    CallRecord& record = out.calls.back();
    record = ClearedCallRecord();
    record.StartOffset = offset;
    s.previousIsTarget = true;
    s.counting = true;
    if (out.startCount < kKeptStarts) out.starts[out.startCount++] = {offset, out.calls.size() - 1};
}

}  // namespace

void SetTarget(ScanState& s, std::string_view targetDate) {
    s.target.assign(targetDate);
    s.hasShortTarget = false;
    if (s.target.size() != 11) return;
    const std::string_view t = s.target.view();
    char written[9];
    std::memcpy(written, t.data(), 7);
    std::memcpy(written + 7, t.data() + 9, 2);
    s.shortTarget.assign(std::string_view(written, sizeof written));
    s.hasShortTarget = ExpandYear(s.shortTarget.view()) == t;
}

bool ScanRange(LineReader& r, ScanState& s, RangeCalls& out, std::int64_t stopAt) {
    for (;;) {
        if (AtEnd(r)) return true;
        if (!Crediting(s, out.calls.back()) && !(s.counting && !out.calls.back().UserName.empty())) {
            SkipIdleLines(r);
            if (r.pos == r.end) continue;
        }
        const std::int64_t lineOffset = Offset(r);
        if (lineOffset >= stopAt) return false;
        std::string_view line = ReadLine(r);
        if (line.empty()) continue;  // no first character: nothing to take

        if (line[0] == lt::kCreationMark) {
            line.remove_prefix(std::min<std::size_t>(line.size(), 2));
            s.created = true;
            s.createdDate.assign(ExpandYear(Before(line, ' ')));
            s.createdAt = lineOffset;
            if (line.empty()) continue;  // what is left goes on like any other line
        }

        if (line[0] == lt::kSeparatorMark) {
            ++s.separators;
            s.previousIsTarget = s.currentIsTarget;
            s.currentIsTarget = IsTargetDate(s, SeparatorDateText(line));
            if (s.currentIsTarget && out.firstTargetSeparator < 0) out.firstTargetSeparator = lineOffset;
            // The line after a separator is read with it: it is never
            // itself taken as a separator or a creation line.
            line = ReadLine(r);
            if (s.currentIsTarget && (Starts(line, lt::kEventMark) || Starts(line, lt::kErrorMark))) {
                StartCall(s, out, lineOffset);
            }
            if (line.empty()) continue;
        }

        CallRecord& record = out.calls.back();
        if (Crediting(s, record)) CreditLine(line, record, r);
        if (ClosesCall(line, record)) s.counting = false;
    }
}

std::string_view SeparatorDateText(std::string_view line) {
    const std::size_t blank = search::FindByte(line, ' ');
    if (blank != std::string_view::npos) line.remove_prefix(blank + 1);
    return Before(line, ',');
}

// The pieces the scan of a range of dates shares.
bool AtRangeEnd(LineReader& r) { return AtEnd(r); }
std::string_view NextLine(LineReader& r) { return ReadLine(r); }
void SkipUncreditedLines(LineReader& r) { SkipIdleLines(r); }
void ApplyLineRule(std::string_view& line, CallRecord& record, LineReader& r) { CreditLine(line, record, r); }
bool IsPageRequest(std::string_view line) { return Starts(line, lt::kPageMark) && Contains(line, lt::kPageRequestText); }
void ApplyPageAnswer(std::string_view answer, CallRecord& record) { AnswerLine(answer, record); }
bool EndsCall(std::string_view line, const CallRecord& record) { return ClosesCall(line, record); }
bool IsExitingLine(std::string_view line) { return Starts(line, lt::kProgramMark) && Contains(line, lt::kExitingText); }

}  // namespace vellogv::scan
