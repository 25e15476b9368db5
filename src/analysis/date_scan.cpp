#include "analysis/date_scan.h"

#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <iterator>
#include <memory>
#include <mutex>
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

// A file is scanned in ranges of about this size, or in one per processor
// when that makes them bigger.
constexpr std::int64_t kRangeBytes = std::int64_t{1} << 20;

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
    bool live = false;        // in the join's list of named, counting dates
    int joinedFrom = -1;      // the last range the join took this date's state from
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
    // A range scanned on a thread numbers user names in the thread's own
    // table, kept from range to range, and lists the names new to it.
    NameNumbers* threadNames = nullptr;
    std::vector<std::string> addedNames;
    std::vector<World> worlds = std::vector<World>(1);
    // A range scanned from the guess cannot know which dates wait for an
    // "Exiting" line: it notes whether world 0 read one.
    bool guessing = false;
    bool exitingSeen = false;
    // The last two separator dates read, as written, and their slots: a
    // log may write one date in both its forms, mixed.
    struct SeenDate {
        std::string text;
        int slot = kOutside;
        bool known = false;
    };
    SeenDate lastDates[2];
    std::vector<int> live;  // the join's named, counting dates (ListLive)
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
    for (const DatesScan::SeenDate& seen : s.lastDates) {
        if (seen.known && written == seen.text) return seen.slot;
    }
    std::int32_t day = 0;
    int slot = kOutside;
    if (DayOfDateText(ExpandYear(written), day) && day >= s.range.first && day <= s.range.last) {
        slot = SlotOfDay(s, day);
    }
    std::swap(s.lastDates[0], s.lastDates[1]);
    s.lastDates[0].text.assign(written);
    s.lastDates[0].slot = slot;
    s.lastDates[0].known = true;
    return slot;
}

bool Holds(const DatesScan& s, std::size_t w, int slot) {
    return slot != kOutside && s.dates[static_cast<std::size_t>(slot)].world == w;
}

void Keep(DatesScan& s, DateState& d) {
    if (s.keeps == RangeKeeps::kCalls) d.calls.push_back(d.record);
    else if (s.threadNames != nullptr) AddCall(d.sums, *s.threadNames, d.record, &s.addedNames);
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

// A separator line of a date outside the range read while Idle, and the
// line after it.  Of what Take does with them only this is left: the
// current date becomes the previous one, and is met if it was not (the
// dates leave and enter nothing, and the line after credits nothing: the
// dates are not counting, nor named and counting, and no "Exiting" is
// waited for).  The scan stays Idle.
void PassSeparatorOutside(DatesScan& s, LineReader& r, std::int64_t at) {
    World& w = s.worlds[0];
    w.previous = w.current;
    w.current = kOutside;
    if (scan::AtRangeEnd(r)) {
        // The range ends before the line after it: nothing meets the date.
        w.next = World::Next::kSeparatorsLine;
        w.separatorAt = at;
        return;
    }
    scan::NextLine(r);
    if (w.previous != kOutside) {
        DateState& d = s.dates[static_cast<std::size_t>(w.previous)];
        if (d.first == FirstMet::kNot) d.first = FirstMet::kGuessed;
    }
}

void ScanDates(LineReader& r, DatesScan& s) {
    for (;;) {
        if (scan::AtRangeEnd(r)) return EndOfLines(s, r);
        const bool idle = Idle(s);
        if (idle) {
            scan::SkipUncreditedLines(r);
            if (scan::AtRangeEnd(r)) return EndOfLines(s, r);
        }
        const std::int64_t at = scan::Offset(r);
        const std::string_view line = scan::NextLine(r);
        if (idle && Starts(line, lt::kSeparatorMark) && SlotOfSeparator(s, line) == kOutside) {
            PassSeparatorOutside(s, r, at);
            continue;
        }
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

// The few lines a cut is chosen by are read from a file a small block at a
// time: a block of the scan's size would read far more than they need.
LogSource ProbeSource(const LogSource& src) {
    LogSource probe = src;
    if (probe.fd >= 0) probe.blockSize = std::min<std::size_t>(probe.blockSize, 4096);
    return probe;
}

// Where the ranges lie.  Either the cuts are known (the tests, and a file
// asked for a number of parts), or each range finds its own as it is
// taken: range k begins at the first cut after its nominal place
// k * spacing, looked for no further than the next range's nominal place,
// so that the cuts come in order, and ends where the next range that
// found one begins.
struct Layout {
    std::vector<std::int64_t> cuts;  // the known cuts, the first 0; or empty
    std::int64_t size = 0;
    std::int64_t spacing = 0;        // when the cuts are not known
    std::size_t count = 1;
};

// The cut range k begins at, -1 when it has none (the range before it
// covers its place); `count` gives the log's size.
std::int64_t CutOf(const LogSource& probe, const DayRange& range, const Layout& l, std::size_t k) {
    if (k == 0) return 0;
    if (k >= l.count) return l.size;
    if (!l.cuts.empty()) return l.cuts[k];
    const std::int64_t nominal = l.spacing * static_cast<std::int64_t>(k);
    const std::int64_t reach = std::min(l.spacing, scan::kCutSearchReach);
    return FindDatesCut(probe, range, nominal, std::min(l.size, nominal + reach));
}

struct Part {
    std::int64_t begin = -1;  // -1: the range has no cut of its own, and nothing to scan
    std::int64_t end = -1;
    DatesScan scan;
    int error = 0;
    bool endOfLog = false;
    std::size_t table = 0;  // the thread's name table its users are numbered in
    bool done = false;      // under Ranges::lock
};

void FindBounds(const LogSource& probe, const DayRange& range, const Layout& l, std::size_t k, Part& part) {
    part.begin = CutOf(probe, range, l, k);
    if (part.begin < 0) return;
    for (std::size_t next = k + 1; part.end < 0; ++next) part.end = CutOf(probe, range, l, next);
}

void ScanPart(const LogSource& src, LineReader& r, Part& part) {
    scan::OpenRange(r, src, part.begin, part.end);
    ScanDates(r, part.scan);
    part.error = r.error;
    part.endOfLog = r.endOfLog;
}

// The ranges, handed out to the threads in order as each is free for the
// next: many more ranges than threads keep them all busy to the end, in a
// log whose lines cost very different amounts here and there (only the
// range's dates are credited) and on a machine that gives threads unequal
// time.
struct Ranges {
    const LogSource* src = nullptr;
    LogSource probe;
    Layout layout;
    DayRange range;
    RangeKeeps keeps = RangeKeeps::kCalls;
    std::vector<std::unique_ptr<Part>> parts;
    std::vector<NameNumbers> tables;  // one per thread; [0] the caller's
    std::atomic<std::size_t> next{1};
    std::mutex lock;
    std::condition_variable finished;
};

// Scans the next range not taken, from the guess (range 0 is the caller's
// own); false when none is left.
bool TakeRange(Ranges& rs, std::size_t table, LineReader& r) {
    const std::size_t k = rs.next.fetch_add(1);
    if (k >= rs.parts.size()) return false;
    Part& part = *rs.parts[k];
    part.table = table;
    FindBounds(rs.probe, rs.range, rs.layout, k, part);
    if (part.begin >= 0) {
        DatesScan& s = part.scan;
        s.range = rs.range;
        s.keeps = rs.keeps;
        s.guessing = true;
        s.threadNames = &rs.tables[table];
        const int start = StartSlot(s, rs.probe, part.begin, part.end);
        s.worlds[0].current = s.worlds[0].previous = start;
        ScanPart(*rs.src, r, part);
    }
    {
        const std::lock_guard<std::mutex> hold(rs.lock);
        part.done = true;
    }
    rs.finished.notify_all();
    return true;
}

// The join keeps a list of its dates that are named and counting: the
// only ones an "Exiting" line of a later range can stop.
void ListLive(DatesScan& j) {
    j.live.clear();
    for (std::size_t i = 0; i < j.dates.size(); ++i) {
        DateState& d = j.dates[i];
        d.live = d.counting && Named(d.record);
        if (d.live) j.live.push_back(static_cast<int>(i));
    }
}

// Joins range k, scanned from the guess, to the states before it; false
// when the guess does not hold (a date it met without a call start was
// known before).  `renumbered` turns the numbers of its thread's name
// table into the join's.
bool JoinPart(DatesScan& j, Part& part, Renumbering& renumbered, int k) {
    DatesScan& p = part.scan;
    for (const DateState& d : p.dates) {
        if (d.first == FirstMet::kGuessed && j.slotOfDay.count(d.day) != 0) return false;
    }
    for (DateState& d : p.dates) {
        if (d.first == FirstMet::kNot) continue;
        const int slot = SlotOfDay(j, d.day);
        DateState& to = j.dates[static_cast<std::size_t>(slot)];
        if (Named(to.record)) Keep(j, to);  // the record the call start ended (none for a guessed date)
        to.calls.insert(to.calls.end(), std::make_move_iterator(d.calls.begin()),
                        std::make_move_iterator(d.calls.end()));
        AddSums(to.sums, j.names, d.sums, renumbered);
        to.record = d.record;
        to.counting = d.counting;
        to.joinedFrom = k;
        if (!to.live) {
            to.live = true;
            j.live.push_back(slot);
        }
    }
    // The range's "Exiting" stops the named dates it did not meet.
    std::size_t kept = 0;
    for (const int slot : j.live) {
        DateState& d = j.dates[static_cast<std::size_t>(slot)];
        if (p.exitingSeen && d.joinedFrom != k && Named(d.record)) d.counting = false;
        d.live = d.counting && Named(d.record);
        if (d.live) j.live[kept++] = slot;
    }
    j.live.resize(kept);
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

// The scan in the ranges of `layout` on `threads` threads (this one
// among them; where no thread can be had, this one takes every range).
int ScanInParts(const LogSource& src, const Layout& layout, DayRange range, RangeKeeps keeps, DateRangeResult& out,
                std::size_t threads) {
    Ranges rs;
    rs.src = &src;
    rs.probe = ProbeSource(src);
    rs.layout = layout;
    rs.range = range;
    rs.keeps = keeps;
    for (std::size_t k = 0; k < layout.count; ++k) rs.parts.push_back(std::make_unique<Part>());
    threads = std::max<std::size_t>(1, std::min(threads, layout.count));
    rs.tables.resize(threads);

    struct Work {
        Ranges* ranges;
        std::size_t table;
    };
    std::vector<Work> work(threads);
    std::vector<pthread_t> started;
    {
        const scan::QuietSignals quiet;
        for (std::size_t t = 1; t < threads; ++t) {
            work[t] = Work{&rs, t};
            auto run = [](void* arg) -> void* {
                const Work& w = *static_cast<const Work*>(arg);
                LineReader r;
                while (TakeRange(*w.ranges, w.table, r)) {
                }
                return nullptr;
            };
            pthread_t thread{};
            if (::pthread_create(&thread, nullptr, run, &work[t]) == 0) started.push_back(thread);
        }
    }
    // The first range, with the true state from its start, here.
    LineReader r;
    Part& first = *rs.parts[0];
    FindBounds(rs.probe, range, layout, 0, first);
    first.scan.range = range;
    first.scan.keeps = keeps;
    ScanPart(src, r, first);
    DatesScan& j = first.scan;
    ListLive(j);
    int error = first.error;
    bool ended = first.endOfLog || error != 0;
    std::vector<Renumbering> renumbered(threads);
    for (std::size_t k = 1; k < layout.count && !ended; ++k) {
        Part& part = *rs.parts[k];
        // Waiting for range k, this thread scans one more while any is left.
        for (;;) {
            std::unique_lock<std::mutex> hold(rs.lock);
            if (part.done) break;
            if (rs.next.load() < layout.count) {
                hold.unlock();
                TakeRange(rs, 0, r);
                continue;
            }
            rs.finished.wait(hold, [&] { return part.done; });
            break;
        }
        if (part.begin < 0) continue;
        // Its thread's names, in the order they were numbered there.
        Renumbering& numbers = renumbered[part.table];
        AddNames(numbers, part.scan.addedNames);
        if (JoinPart(j, part, numbers, static_cast<int>(k))) {
            error = part.error;
            ended = part.endOfLog || error != 0;
        } else {
            // Again from the cut, from the true states.
            EndWorlds(j, StartSlot(j, rs.probe, part.begin, part.end));
            j.guessing = false;
            j.exitingSeen = false;
            Part again;
            again.begin = part.begin;
            again.end = part.end;
            again.scan = std::move(j);
            ScanPart(src, r, again);
            j = std::move(again.scan);
            ListLive(j);
            error = again.error;
            ended = again.endOfLog || error != 0;
        }
        part.scan = DatesScan{};
    }
    // What is not taken yet is not needed.
    rs.next.store(layout.count);
    for (pthread_t t : started) ::pthread_join(t, nullptr);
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
    Layout layout;
    layout.size = src.positional ? info.st_size : INT64_MAX;
    std::size_t threads = 1;
    if (src.positional && parts > 0) {
        // Asked for a number of parts (the tests), any file is cut into
        // that many, down to ranges of a block.
        const LogSource probe = ProbeSource(src);
        layout.cuts = scan::CutsFor(layout.size, parts, static_cast<std::int64_t>(src.blockSize),
                                    [&](std::int64_t from, std::int64_t limit) {
                                        return FindDatesCut(probe, range, from, limit);
                                    });
        layout.count = threads = layout.cuts.size();
    } else if (src.positional && layout.size >= 2 * scan::kSmallestRange) {
        threads = static_cast<std::size_t>(scan::UsableProcessors());
        layout.count = std::max(threads, static_cast<std::size_t>(layout.size / kRangeBytes));
        layout.spacing = layout.size / static_cast<std::int64_t>(layout.count);
    }
    const int error = ScanInParts(src, layout, range, keeps, out, threads);
    FillDates(out);
    return error;
}

void ScanBytesDates(std::string_view log, DayRange range, RangeKeeps keeps, DateRangeResult& out,
                    std::span<const std::int64_t> cuts, std::size_t blockSize) {
    LogSource src;
    src.memory = log;
    src.blockSize = blockSize == 0 ? kScanBlockSize : blockSize;
    Layout layout;
    layout.size = static_cast<std::int64_t>(log.size());
    layout.cuts = scan::CutsAfter(cuts, layout.size, [&](std::int64_t from, std::int64_t limit) {
        return FindDatesCut(src, range, from, limit);
    });
    layout.count = layout.cuts.size();
    ScanInParts(src, layout, range, keeps, out, 1);
    FillDates(out);
}

int ScanLogDates(DayRange range, RangeKeeps keeps, DateRangeResult& out) {
    return scan::ScanOpenedLog([&](int fd) { return ScanFileDates(fd, range, keeps, out); },
                               [&] { ScanBytesDates({}, range, keeps, out); }, false);
}

}  // namespace vellogv
