#include "analysis/date_scan.h"

#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <unordered_map>

#include "analysis/log_dates.h"
#include "analysis/log_scanner.h"
#include "analysis/log_vocabulary.h"
#include "analysis/scan_kernel.h"
#include "analysis/scan_parts.h"

namespace vellogv {

namespace {

namespace lt = logtext;
using scan::LineReader;
using scan::LogSource;

constexpr int kOutside = -1;  // a date outside the range, or none yet

// How a range first met a date.
enum class FirstMet : std::uint8_t { kNot, kAtCallStart, kGuessed };

// One date of the range, as its own scan would hold it.
struct DateState {
    std::int32_t day = 0;
    CallRecord record = ClearedCallRecord();  // the record being filled
    bool counting = true;
    bool waiting = false;     // named and counting, neither current nor previous
    std::uint16_t world = 0;
    FirstMet first = FirstMet::kNot;
    std::vector<CallRecord> calls;
    DaySums sums;
};

// Dates that read the log alike (see the header).
struct World {
    enum class Next : std::uint8_t { kAnyLine, kSeparatorsLine, kPageAnswer };
    int current = kOutside;   // the dates' slots
    int previous = kOutside;
    Next next = Next::kAnyLine;
    std::int64_t separatorAt = 0;  // the separator line whose next line comes
    std::vector<int> owned;        // its dates (world 0: every date no other world holds)
    std::vector<int> waiting;      // its waiting dates
};

struct DatesScan {
    DayRange range;
    RangeKeeps keeps = RangeKeeps::kCalls;
    std::vector<DateState> dates;
    std::unordered_map<std::int32_t, int> slotOfDay;
    NameNumbers names;
    std::vector<World> worlds = std::vector<World>(1);
    // A range scanned from the guess cannot know which dates wait for an
    // "Exiting" line: it notes whether world 0 read one.
    bool guessing = false;
    bool exitingSeen = false;
    // The last separator date read, as written, and its slot.
    std::string lastDateText;
    int lastSlot = kOutside;
    bool lastKnown = false;
};

bool Named(const CallRecord& r) { return !r.UserName.empty(); }
bool Starts(std::string_view line, char mark) { return !line.empty() && line[0] == mark; }

// The DayNumber of a date text as FormatDate style 5 writes it, when it is
// one: only such a text can equal the date a one-date scan looks for.
bool DayOfDateText(std::string_view text, std::int32_t& day) {
    if (text.size() < 8 || text.size() > 11 || text[2] != '-' || text[6] != '-') return false;
    int d = 0, m = 0, y = 0;
    for (std::size_t i : {0u, 1u}) {
        if (text[i] < '0' || text[i] > '9') return false;
        d = d * 10 + (text[i] - '0');
    }
    for (int k = 1; k <= 12 && m == 0; ++k) {
        if (text.substr(3, 3) == MonthNames[2][k]) m = k;
    }
    for (std::size_t i = 7; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        y = y * 10 + (text[i] - '0');
    }
    if (m == 0 || y < 1 || d < 1 || d > DaysInMonth(m, y)) return false;
    if (FormatDate(static_cast<std::uint16_t>(d), static_cast<std::uint16_t>(m), static_cast<std::uint16_t>(y), 5) !=
        text) {
        return false;  // a year written with a leading zero
    }
    day = DayNumber(d, m, y);
    return true;
}

int SlotOfDay(DatesScan& s, std::int32_t day) {
    const auto [at, added] = s.slotOfDay.try_emplace(day, static_cast<int>(s.dates.size()));
    if (added) {
        s.dates.emplace_back();
        s.dates.back().day = day;
    }
    return at->second;
}

// The slot of a separator line's date, kOutside when it is not in the range.
int SlotOfSeparator(DatesScan& s, std::string_view line) {
    const std::string_view written = scan::SeparatorDateText(line);
    if (s.lastKnown && written == s.lastDateText) return s.lastSlot;
    std::int32_t day = 0;
    int slot = kOutside;
    if (DayOfDateText(ExpandYear(written), day) && day >= s.range.first && day <= s.range.last) {
        slot = SlotOfDay(s, day);
    }
    s.lastDateText.assign(written);
    s.lastSlot = slot;
    s.lastKnown = true;
    return slot;
}

bool Holds(const DatesScan& s, std::size_t w, int slot) {
    return slot != kOutside && s.dates[static_cast<std::size_t>(slot)].world == w;
}

void Keep(DatesScan& s, DateState& d) {
    if (s.keeps == RangeKeeps::kCalls) d.calls.push_back(d.record);
    else AddCall(d.sums, s.names, d.record);
}

// A date stops being current or previous: named and counting, it waits
// for an "Exiting" line.
void Leave(DatesScan& s, std::size_t w, int slot) {
    if (!Holds(s, w, slot)) return;
    DateState& d = s.dates[static_cast<std::size_t>(slot)];
    if (d.waiting || !d.counting || !Named(d.record)) return;
    d.waiting = true;
    s.worlds[w].waiting.push_back(slot);
}

void Enter(DatesScan& s, std::size_t w, int slot) {
    if (!Holds(s, w, slot)) return;
    DateState& d = s.dates[static_cast<std::size_t>(slot)];
    if (!d.waiting) return;
    d.waiting = false;
    std::vector<int>& list = s.worlds[w].waiting;
    list.erase(std::find(list.begin(), list.end(), slot));
}

void Separator(DatesScan& s, std::size_t w, std::string_view line, std::int64_t at) {
    const int slot = SlotOfSeparator(s, line);
    World& world = s.worlds[w];
    const int leaving = world.previous;
    const int stays = world.current;
    if (leaving != stays && leaving != slot) Leave(s, w, leaving);
    Enter(s, w, slot);
    World& again = s.worlds[w];
    again.previous = stays;
    again.current = slot;
    again.next = World::Next::kSeparatorsLine;
    again.separatorAt = at;
}

void StartCall(DatesScan& s, int slot, std::int64_t at) {
    DateState& d = s.dates[static_cast<std::size_t>(slot)];
    if (d.first == FirstMet::kNot) d.first = FirstMet::kAtCallStart;
    if (Named(d.record)) Keep(s, d);
    d.record = ClearedCallRecord();
    d.record.StartOffset = at;
    d.counting = true;
}

// The dates that credited a page request go on in a world of their own,
// which reads the next line as the request's answer.
void PartWays(DatesScan& s, std::size_t w, const int* slots, int n) {
    World apart;
    apart.current = s.worlds[w].current;
    apart.previous = s.worlds[w].previous;
    apart.next = World::Next::kPageAnswer;
    const auto index = static_cast<std::uint16_t>(s.worlds.size());
    for (int i = 0; i < n; ++i) {
        s.dates[static_cast<std::size_t>(slots[i])].world = index;
        apart.owned.push_back(slots[i]);
        if (w != 0) {
            std::vector<int>& owned = s.worlds[w].owned;
            owned.erase(std::find(owned.begin(), owned.end(), slots[i]));
        }
    }
    s.worlds.push_back(std::move(apart));
}

// Steps 5d and 5e: the line's rule for the dates it is credited to, then
// the "Exiting" test for every date of the world.
void Credit(DatesScan& s, std::size_t w, std::string_view line, LineReader& r) {
    const World& world = s.worlds[w];
    int active[2];
    int n = 0;
    if (Holds(s, w, world.current)) active[n++] = world.current;
    if (world.previous != world.current && Holds(s, w, world.previous)) active[n++] = world.previous;
    int answering[2];
    int answers = 0;
    for (int i = 0; i < n; ++i) {
        DateState& d = s.dates[static_cast<std::size_t>(active[i])];
        // Each date's own copy: a user line comes back shortened for the
        // date that took the name, and only for it.
        std::string_view own = line;
        if (d.counting && (active[i] == world.current || Named(d.record))) {
            if (own[0] == lt::kPageMark && scan::IsPageRequest(own)) {
                answering[answers++] = active[i];
                continue;
            }
            scan::ApplyLineRule(own, d.record, r);
        }
        if (Starts(own, lt::kProgramMark) && scan::EndsCall(own, d.record)) d.counting = false;
    }
    World& same = s.worlds[w];
    if (Starts(line, lt::kProgramMark) && (!same.waiting.empty() || (w == 0 && s.guessing && !s.exitingSeen)) &&
        scan::IsExitingLine(line)) {
        for (int slot : same.waiting) {
            DateState& d = s.dates[static_cast<std::size_t>(slot)];
            d.waiting = false;
            d.counting = false;
        }
        same.waiting.clear();
        if (w == 0) s.exitingSeen = true;
    }
    if (answers > 0) PartWays(s, w, answering, answers);
}

// One line as world w reads it.
void Take(DatesScan& s, std::size_t w, std::string_view line, std::int64_t at, LineReader& r) {
    World& world = s.worlds[w];
    switch (world.next) {
        case World::Next::kAnyLine:
            if (Starts(line, lt::kCreationMark)) line.remove_prefix(std::min<std::size_t>(line.size(), 2));
            if (line.empty()) return;
            if (line[0] == lt::kSeparatorMark) {
                Separator(s, w, line, at);
                return;
            }
            Credit(s, w, line, r);
            return;
        case World::Next::kSeparatorsLine: {
            world.next = World::Next::kAnyLine;
            const int current = world.current;
            if (Holds(s, w, current) && (Starts(line, lt::kEventMark) || Starts(line, lt::kErrorMark))) {
                StartCall(s, current, world.separatorAt);
            }
            for (int slot : {current, s.worlds[w].previous}) {
                if (Holds(s, w, slot) && s.dates[static_cast<std::size_t>(slot)].first == FirstMet::kNot) {
                    s.dates[static_cast<std::size_t>(slot)].first = FirstMet::kGuessed;
                }
            }
            if (!line.empty()) Credit(s, w, line, r);
            return;
        }
        case World::Next::kPageAnswer:
            world.next = World::Next::kAnyLine;
            for (int slot : world.owned) {
                DateState& d = s.dates[static_cast<std::size_t>(slot)];
                scan::ApplyPageAnswer(line, d.record);
                if (scan::EndsCall(line, d.record)) d.counting = false;
            }
            return;
    }
}

// Worlds that will read the rest alike become one.
void JoinWorlds(DatesScan& s) {
    for (std::size_t w = s.worlds.size(); w-- > 1;) {
        World& a = s.worlds[w];
        World& main = s.worlds[0];
        if (a.next != World::Next::kAnyLine || main.next != World::Next::kAnyLine || a.current != main.current ||
            a.previous != main.previous) {
            continue;
        }
        for (int slot : a.owned) s.dates[static_cast<std::size_t>(slot)].world = 0;
        main.waiting.insert(main.waiting.end(), a.waiting.begin(), a.waiting.end());
        s.worlds.erase(s.worlds.begin() + static_cast<std::ptrdiff_t>(w));
        for (std::size_t later = w; later < s.worlds.size(); ++later) {
            for (int slot : s.worlds[later].owned) s.dates[static_cast<std::size_t>(slot)].world = static_cast<std::uint16_t>(later);
        }
    }
}

// Nothing of the line can matter to any date until the next "#" or
// separator line.
bool Idle(const DatesScan& s) {
    if (s.worlds.size() != 1) return false;
    const World& w = s.worlds[0];
    if (w.next != World::Next::kAnyLine || !w.waiting.empty()) return false;
    if (s.guessing && !s.exitingSeen) return false;
    if (w.current != kOutside && s.dates[static_cast<std::size_t>(w.current)].counting) return false;
    if (w.previous != kOutside) {
        const DateState& d = s.dates[static_cast<std::size_t>(w.previous)];
        if (d.counting && Named(d.record)) return false;
    }
    return true;
}

// The end of the log reads as an empty line: a page request that was its
// last line has that for its answer.  (A range that ends at a cut ends
// after no page request.)
void EndOfLines(DatesScan& s, LineReader& r) {
    for (std::size_t w = 0; w < s.worlds.size(); ++w) {
        if (s.worlds[w].next == World::Next::kPageAnswer) Take(s, w, {}, scan::Offset(r), r);
    }
}

void ScanDates(LineReader& r, DatesScan& s) {
    for (;;) {
        if (scan::AtRangeEnd(r)) return EndOfLines(s, r);
        if (Idle(s)) {
            scan::SkipUncreditedLines(r);
            if (scan::AtRangeEnd(r)) return EndOfLines(s, r);
        }
        const std::int64_t at = scan::Offset(r);
        const std::string_view line = scan::NextLine(r);
        const std::size_t worlds = s.worlds.size();
        for (std::size_t w = 0; w < worlds; ++w) Take(s, w, line, at, r);
        if (s.worlds.size() > 1) JoinWorlds(s);
    }
}

// After a range: the worlds end with it (a cut is where they are one).
void EndWorlds(DatesScan& s, int current) {
    for (DateState& d : s.dates) {
        d.world = 0;
        d.waiting = false;
    }
    s.worlds.assign(1, World{});
    s.worlds[0].current = current;
    s.worlds[0].previous = current;
    // What waits for an "Exiting" waits in world 0.
    for (std::size_t i = 0; i < s.dates.size(); ++i) {
        DateState& d = s.dates[i];
        if (static_cast<int>(i) != current && d.counting && Named(d.record)) {
            d.waiting = true;
            s.worlds[0].waiting.push_back(static_cast<int>(i));
        }
    }
}

// ---------------------------------------------------------------------------
// Cuts and the join.

// The slot of a range's first date: the date of the separator at its start
// when it is in the range.
int StartSlot(DatesScan& s, const LogSource& src, std::int64_t at, std::int64_t end) {
    LineReader r;
    scan::OpenRange(r, src, at, std::min(end, at + static_cast<std::int64_t>(lt::kStoredLineLength) * 4));
    return SlotOfSeparator(s, scan::NextLine(r));
}

bool SameDate(std::string_view a, std::string_view b) {
    return ExpandYear(scan::SeparatorDateText(a)) == ExpandYear(scan::SeparatorDateText(b));
}

// The first place in [from, limit) where a range of dates may begin (see
// the header), or -1.
std::int64_t FindDatesCut(const LogSource& src, const DayRange& range, std::int64_t from, std::int64_t limit) {
    DatesScan probe;
    probe.range = range;
    while (from < limit) {
        const std::int64_t first = scan::FindCut(src, from, limit);
        if (first < 0) return -1;
        LineReader r;
        scan::OpenRange(r, src, first, limit);
        const std::string s1(scan::NextLine(r));
        // Its next line is read with it; when that is a page request, it
        // may read the line after it in turn.
        std::string before(scan::NextLine(r));
        // Up to the next line that is, or may become, a separator line.
        std::int64_t at = scan::Offset(r);
        std::string line;
        for (;;) {
            if (scan::AtRangeEnd(r)) return -1;
            at = scan::Offset(r);
            line.assign(scan::NextLine(r));
            if (Starts(line, lt::kSeparatorMark) || Starts(line, lt::kCreationMark)) break;
            before = line;
        }
        const bool readAtTop = !Starts(before, lt::kPageMark) && Starts(line, lt::kSeparatorMark);
        if (readAtTop && SameDate(s1, line)) {
            const std::string next(scan::NextLine(r));
            if (SlotOfSeparator(probe, line) == kOutside || Starts(next, lt::kEventMark) ||
                Starts(next, lt::kErrorMark)) {
                return at;
            }
        }
        from = at + 1;
    }
    return -1;
}

struct Part {
    std::int64_t begin = 0;
    std::int64_t end = 0;
    DatesScan scan;
    int error = 0;
    bool endOfLog = false;
};

void ScanPart(const LogSource& src, Part& part) {
    LineReader r;
    scan::OpenRange(r, src, part.begin, part.end);
    ScanDates(r, part.scan);
    part.error = r.error;
    part.endOfLog = r.endOfLog;
}

// Joins a range scanned from the guess to the states before it; false when
// the guess does not hold (a date it met without a call start was known
// before).
bool JoinPart(DatesScan& j, Part& part) {
    DatesScan& p = part.scan;
    for (const DateState& d : p.dates) {
        if (d.first == FirstMet::kGuessed && j.slotOfDay.count(d.day) != 0) return false;
    }
    const std::vector<std::uint32_t> renumbered = Renumbered(p.names, j.names);
    for (DateState& d : p.dates) {
        if (d.first == FirstMet::kNot) continue;
        DateState& to = j.dates[static_cast<std::size_t>(SlotOfDay(j, d.day))];
        if (Named(to.record)) Keep(j, to);  // the record the call start ended (none for a guessed date)
        to.calls.insert(to.calls.end(), d.calls.begin(), d.calls.end());
        AddSums(to.sums, d.sums, renumbered);
        to.record = d.record;
        to.counting = d.counting;
        d.first = FirstMet::kAtCallStart;  // joined
    }
    if (p.exitingSeen) {
        for (DateState& d : j.dates) {
            if (!p.slotOfDay.count(d.day) || p.dates[static_cast<std::size_t>(p.slotOfDay.at(d.day))].first == FirstMet::kNot) {
                if (Named(d.record)) d.counting = false;
            }
        }
    }
    return true;
}

void Publish(DatesScan& j, DateRangeResult& out) {
    for (DateState& d : j.dates) {
        if (Named(d.record)) Keep(j, d);
    }
    std::sort(j.dates.begin(), j.dates.end(), [](const DateState& a, const DateState& b) { return a.day < b.day; });
    out.dates.clear();
    for (DateState& d : j.dates) {
        if (d.calls.empty() && d.sums.calls == 0) continue;
        DateCalls c;
        c.day = d.day;
        c.calls = std::move(d.calls);
        c.sums = std::move(d.sums);
        out.dates.push_back(std::move(c));
    }
    out.names = std::move(j.names);
}

int ScanInParts(const LogSource& src, std::int64_t size, const std::vector<std::int64_t>& cuts, DayRange range,
                RangeKeeps keeps, DateRangeResult& out, bool threads) {
    std::vector<std::unique_ptr<Part>> parts;
    for (std::size_t k = 0; k < cuts.size(); ++k) {
        parts.push_back(std::make_unique<Part>());
        Part& part = *parts.back();
        part.begin = cuts[k];
        part.end = k + 1 < cuts.size() ? cuts[k + 1] : size;
        part.scan.range = range;
        part.scan.keeps = keeps;
        if (k > 0) {
            part.scan.guessing = true;
            const int start = StartSlot(part.scan, src, part.begin, part.end);
            part.scan.worlds[0].current = part.scan.worlds[0].previous = start;
        }
    }
    // Where no thread can be had, the range is scanned here.
    struct Work {
        const LogSource* src;
        Part* part;
    };
    std::vector<Work> work(parts.size());
    std::vector<pthread_t> started;
    {
        const scan::QuietSignals quiet;
        for (std::size_t k = 1; k < parts.size(); ++k) {
            work[k] = Work{&src, parts[k].get()};
            auto run = [](void* arg) -> void* {
                const Work& w = *static_cast<const Work*>(arg);
                ScanPart(*w.src, *w.part);
                return nullptr;
            };
            pthread_t thread{};
            if (threads && ::pthread_create(&thread, nullptr, run, &work[k]) == 0) started.push_back(thread);
            else run(&work[k]);
        }
    }
    Part& first = *parts[0];
    ScanPart(src, first);
    for (pthread_t t : started) ::pthread_join(t, nullptr);

    DatesScan& j = first.scan;
    int error = first.error;
    bool ended = first.endOfLog || error != 0;
    for (std::size_t k = 1; k < parts.size() && !ended; ++k) {
        Part& part = *parts[k];
        const int start = StartSlot(j, src, part.begin, part.end);
        EndWorlds(j, start);
        if (!JoinPart(j, part)) {
            // Again from the cut, from the true states.
            j.guessing = false;
            j.exitingSeen = false;
            ScanPart(src, part = Part{part.begin, part.end, std::move(j), 0, false});
            j = std::move(part.scan);
        }
        error = part.error;
        ended = part.endOfLog || error != 0;
        part.scan = DatesScan{};
    }
    Publish(j, out);
    return error;
}


void FillDates(DateRangeResult& out) {
    for (DateCalls& d : out.dates) {
        // Back from the DayNumber to the calendar date.
        std::int64_t z = d.day + 719468;
        const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
        const std::int64_t doe = z - era * 146097;
        const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        const std::int64_t mp = (5 * doy + 2) / 153;
        const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
        d.date.day = static_cast<std::uint16_t>(doy - (153 * mp + 2) / 5 + 1);
        d.date.month = static_cast<std::uint16_t>(m);
        d.date.year = static_cast<std::uint16_t>(yoe + era * 400 + (m <= 2 ? 1 : 0));
    }
}

}  // namespace

int ScanFileDates(int fd, DayRange range, RangeKeeps keeps, DateRangeResult& out, int parts) {
    LogSource src;
    src.fd = fd;
    src.blockSize = kScanBlockSize;
    struct stat info {};
    src.positional = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    const std::int64_t size = src.positional ? info.st_size : INT64_MAX;
    std::vector<std::int64_t> cuts = {0};
    if (src.positional) {
        auto find = [&](std::int64_t from, std::int64_t limit) { return FindDatesCut(src, range, from, limit); };
        cuts = parts > 0 ? scan::CutsFor(size, parts, static_cast<std::int64_t>(src.blockSize), find)
                         : scan::CutsFor(size, scan::UsableProcessors(), scan::kSmallestRange, find);
    }
    const int error = ScanInParts(src, size, cuts, range, keeps, out, true);
    FillDates(out);
    return error;
}

void ScanBytesDates(std::string_view log, DayRange range, RangeKeeps keeps, DateRangeResult& out,
                    std::span<const std::int64_t> cuts, std::size_t blockSize) {
    LogSource src;
    src.memory = log;
    src.blockSize = blockSize == 0 ? kScanBlockSize : blockSize;
    const auto size = static_cast<std::int64_t>(log.size());
    const std::vector<std::int64_t> at = scan::CutsAfter(
        cuts, size, [&](std::int64_t from, std::int64_t limit) { return FindDatesCut(src, range, from, limit); });
    ScanInParts(src, size, at, range, keeps, out, false);
    FillDates(out);
}

int ScanLogDates(DayRange range, RangeKeeps keeps, DateRangeResult& out) {
    return scan::ScanOpenedLog([&](int fd) { return ScanFileDates(fd, range, keeps, out); },
                               [&] { ScanBytesDates({}, range, keeps, out); }, false);
}

}  // namespace vellogv
