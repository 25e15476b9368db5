#include "analysis/log_scanner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "analysis/call_table.h"
#include "analysis/log_dates.h"
#include "console/console.h"
#include "console/runtime_error.h"
#include "console/text.h"

namespace vellogv {

namespace {

constexpr std::size_t kStoredLineLength = 255;  // the rest of a longer line is skipped
constexpr std::size_t kBufferAlignment = 4096;
// Every line handed out has this many readable bytes after its end, so that
// the text search can load 16 bytes at any position inside it.
constexpr std::size_t kLineSlack = 48;
// The stretch whose line ends are indexed at a time: small right after a
// jump (the lines between calls are passed over, and only a separator line
// and the one after it are read), doubling while lines are read one after
// another.
constexpr std::size_t kFirstWindow = 128;
constexpr std::size_t kLastWindow = 16384;
constexpr char kEndOfFile = 26;                  // Ctrl-Z: nothing after it is read
constexpr unsigned char kSeparatorMark = 0xC4;   // ─
constexpr std::string_view kSpinnerChars = "|/-\\";
constexpr auto kWaitText = "Подождите.."_cp;
constexpr int kStatusColumn = 66;
constexpr int kSpinnerColumn = 78;
constexpr int kStatusRow = 25;
constexpr int kStatusWidth = 13;

constexpr char kNewUserFlag = static_cast<char>(141);   // Н
constexpr char kImportantFlag = static_cast<char>(130); // В
constexpr char kErrorsFlag = static_cast<char>(142);    // О
constexpr char kLockedFlag = static_cast<char>(146);    // Т
constexpr auto kNoLength = "ПЛН"_cp;

// ---------------------------------------------------------------------------
// Reading lines.
//
// The log is read in large blocks.  Line ends are found 64 bytes at a time:
// vector compares give a bit mask of the CRs in a chunk, kept while the
// chunk is in use, so a short line costs a bit scan rather than a library
// call.  A line is handed out as a view into the block; only a line that
// runs across the end of a block is copied, into `carry`, and only its first
// 255 characters.  Nothing in the block is ever written, so a log in memory
// is scanned in place.

struct LogReader {
    int fd = -1;                   // the file, or -1 for a log in memory
    const char* memory = nullptr;  // the rest of a log in memory
    std::size_t memoryLeft = 0;
    char* buffer = nullptr;        // the file's block (unused for memory)
    std::size_t capacity = 0;

    const char* block = nullptr;   // the bytes of the current block
    const char* pos = nullptr;     // next unread byte
    const char* end = nullptr;     // end of the usable bytes (a Ctrl-Z cuts it)
    std::size_t blockSize = 0;     // bytes the block came with
    std::int64_t blockOffset = 0;  // file offset of block[0]
    bool done = false;             // no block will follow: end of file, Ctrl-Z or an error
    bool skipLf = false;           // the last line's CR ended a block; an LF opening the next is its
    int error = 0;

    const char* chunk = nullptr;   // the 64 bytes (fewer at a block's end) that `crMask` describes
    const char* chunkEnd = nullptr;
    std::uint64_t crMask = 0;      // bit i: chunk[i] is a CR

    // A line that runs across the end of a block, or one that ends too
    // close to it for the wide text search to read past its end.
    char carry[kStoredLineLength + kLineSlack] = {};

    // The line ends of a stretch of the block from r.pos on, found ahead
    // of their lines (see IndexLineEnds).  ends[nextEnd] is the next CR, as
    // an offset from indexBase; the index is dropped whenever r.pos jumps.
    const char* indexBase = nullptr;
    std::size_t nextEnd = 0;
    std::size_t endCount = 0;
    std::size_t window = kFirstWindow;
    std::uint32_t ends[kLastWindow + 64];
};

// Bit i set when p[i] is a CR, for the 64 bytes at p.
[[gnu::always_inline]] inline std::uint64_t CrMask(const char* p) {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    auto bits = [&](int i) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr))))
               << (16 * i);
    };
    return bits(0) | bits(1) | bits(2) | bits(3);
#else
    std::uint64_t mask = 0;
    for (int i = 0; i < 64; ++i) mask |= static_cast<std::uint64_t>(p[i] == '\r') << i;
    return mask;
#endif
}

// Bit i set when p[i] is "#" or "─", the first characters of the lines
// that matter on any date; 0 quickly for the many chunks without one.
[[gnu::always_inline]] inline std::uint64_t LeadMask(const char* p) {
#if defined(__SSE2__)
    const __m128i hash = _mm_set1_epi8('#');
    const __m128i separator = _mm_set1_epi8(static_cast<char>(kSeparatorMark));
    auto hits = [&](int i) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        return _mm_or_si128(_mm_cmpeq_epi8(v, hash), _mm_cmpeq_epi8(v, separator));
    };
    const __m128i h0 = hits(0), h1 = hits(1), h2 = hits(2), h3 = hits(3);
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(h0, h1), _mm_or_si128(h2, h3))) == 0) return 0;
    auto bits = [](__m128i h, int at) {
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(h))) << at;
    };
    return bits(h0, 0) | bits(h1, 16) | bits(h2, 32) | bits(h3, 48);
#else
    std::uint64_t mask = 0;
    for (int i = 0; i < 64; ++i) {
        const auto b = static_cast<unsigned char>(p[i]);
        mask |= static_cast<std::uint64_t>(b == '#' || b == kSeparatorMark) << i;
    }
    return mask;
#endif
}

// The last chunk of a block, padded with zeros (a 0 byte matches nothing):
// never read past the end of the block.
template <std::uint64_t (*Mask)(const char*)>
[[gnu::noinline]] std::uint64_t ShortChunkMask(const char* chunk, std::size_t left) {
    char padded[64];
    std::memset(padded, 0, sizeof padded);
    std::memcpy(padded, chunk, left);
    return Mask(padded);
}

// The 64 bytes from `chunk`, or the fewer up to `end`.
template <std::uint64_t (*Mask)(const char*)>
[[gnu::always_inline]] inline std::uint64_t MaskOf(const char* chunk, const char* end) {
    const std::size_t left = static_cast<std::size_t>(end - chunk);
    if (left >= 64) [[likely]] return Mask(chunk);
    return ShortChunkMask<Mask>(chunk, left);
}

// The chunk of the block that holds `from`.
const char* ChunkOf(const LogReader& r, const char* from) {
    return r.block + (static_cast<std::size_t>(from - r.block) & ~std::size_t{63});
}

// The first CR at or after `from` in the current block, or nullptr.
const char* FindCr(LogReader& r, const char* from) {
    for (;;) {
        if (from >= r.chunkEnd) {
            if (from >= r.end) return nullptr;
            r.chunk = ChunkOf(r, from);
            r.chunkEnd = r.end - r.chunk < 64 ? r.end : r.chunk + 64;
            r.crMask = MaskOf<CrMask>(r.chunk, r.end);
        }
        const std::uint64_t mask = r.crMask & (~std::uint64_t{0} << (from - r.chunk));
        if (mask != 0) return r.chunk + __builtin_ctzll(mask);
        from = r.chunkEnd;
    }
}

// The number of bits set.  Without the popcnt instruction in the target
// the builtin is a library call, which costs more than this.
[[gnu::always_inline]] inline std::size_t CountBits(std::uint64_t x) {
#if defined(__POPCNT__)
    return static_cast<std::size_t>(__builtin_popcountll(x));
#else
    x = x - ((x >> 1) & 0x5555555555555555ull);
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<std::size_t>((x * 0x0101010101010101ull) >> 56);
#endif
}

// r.pos has jumped: the line ends found ahead no longer follow it.
void DropLineEnds(LogReader& r) {
    r.nextEnd = r.endCount = 0;
    r.window = kFirstWindow;
}

// Finds the line ends of the next stretch of the block from r.pos, 64 bytes
// at a time, and lists them in r.ends.  A chunk's CR mask is written out
// four positions at a time without a branch per position (the extra entries
// are overwritten by the next chunk); lines of a log are rarely so short
// that a chunk holds more.  With the ends listed, reading a line costs no
// search and no hard-to-predict branch.
void IndexLineEnds(LogReader& r) {
    const char* const from = r.pos;
    const std::size_t left = static_cast<std::size_t>(r.end - from);
    const char* const to = from + (left < r.window ? left : r.window);
    std::size_t n = 0;
    for (const char* c = from; c < to; c += 64) {
        const auto size = static_cast<std::size_t>(to - c);
        std::uint64_t mask = size >= 64 ? CrMask(c) : ShortChunkMask<CrMask>(c, size);
        const auto base = static_cast<std::uint32_t>(c - from);
        const std::size_t count = CountBits(mask);
        for (std::size_t t = 0; t < 4; ++t) {
            // The top bit keeps the count defined once the mask is used up.
            r.ends[n + t] = base + static_cast<std::uint32_t>(__builtin_ctzll(mask | (std::uint64_t{1} << 63)));
            mask &= mask - 1;
        }
        for (std::size_t t = 4; t < count; ++t) {
            r.ends[n + t] = base + static_cast<std::uint32_t>(__builtin_ctzll(mask));
            mask &= mask - 1;
        }
        n += count;
    }
    r.indexBase = from;
    r.nextEnd = 0;
    r.endCount = n;
    if (r.window < kLastWindow) r.window *= 2;
}

void NextBlock(LogReader& r) {
    DropLineEnds(r);
    r.blockOffset += static_cast<std::int64_t>(r.blockSize);
    std::size_t n = 0;
    if (r.fd >= 0) {
        ssize_t got;
        do {
            got = ::read(r.fd, r.buffer, r.capacity);
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            r.error = errno;
            got = 0;
        }
        n = static_cast<std::size_t>(got);
        r.block = r.buffer;
    } else {
        n = r.memoryLeft < r.capacity ? r.memoryLeft : r.capacity;
        r.block = r.memory;
        r.memory += n;
        r.memoryLeft -= n;
    }
    r.blockSize = n;
    r.pos = r.block;
    r.end = r.block + n;
    r.chunk = r.chunkEnd = r.block;
    if (n == 0) {
        r.done = true;
        return;
    }
    if (const void* z = std::memchr(r.block, kEndOfFile, n)) {
        r.end = static_cast<const char*>(z);
        r.done = true;
    }
    if (r.skipLf) {
        r.skipLf = false;
        if (r.pos < r.end && *r.pos == '\n') ++r.pos;
    }
}

bool AtEnd(LogReader& r) {
    while (r.pos == r.end) {
        if (r.done) return true;
        NextBlock(r);
    }
    return false;
}

// The file offset of the next unread byte.
std::int64_t Offset(const LogReader& r) {
    return r.blockOffset + (r.pos - r.block);
}

// A CR has just been passed: an LF right after it belongs to the line end.
void PassLf(LogReader& r) {
    if (r.pos < r.end) {
        if (*r.pos == '\n') ++r.pos;
    } else {
        r.skipLf = true;
    }
}

// Reads one line: its first 255 characters, the rest skipped up to and
// including the line end.  At the end of the file the line is empty.  The
// view stays valid until the next read.
std::string_view ReadLineSlow(LogReader& r) {
    if (AtEnd(r)) return {};
    if (r.nextEnd == r.endCount) IndexLineEnds(r);
    const char* cr = nullptr;
    if (r.nextEnd < r.endCount) cr = r.indexBase + r.ends[r.nextEnd++];
    else cr = FindCr(r, r.pos);  // no line end in the whole stretch: a long line
    if (cr != nullptr) {
        const char* start = r.pos;
        std::size_t length = static_cast<std::size_t>(cr - start);
        if (length > kStoredLineLength) length = kStoredLineLength;
        r.pos = cr + 1;
        PassLf(r);
        if (r.block + r.blockSize - (start + length) < static_cast<std::ptrdiff_t>(kLineSlack)) [[unlikely]] {
            std::memcpy(r.carry, start, length);
            return {r.carry, length};
        }
        return {start, length};
    }
    // The line runs on into the next block.
    const std::size_t left = static_cast<std::size_t>(r.end - r.pos);
    std::size_t kept = left < kStoredLineLength ? left : kStoredLineLength;
    std::memcpy(r.carry, r.pos, kept);
    r.pos = r.end;
    while (!r.done) {
        NextBlock(r);
        const char* found = FindCr(r, r.pos);
        const char* stop = found ? found : r.end;
        std::size_t take = static_cast<std::size_t>(stop - r.pos);
        if (take > kStoredLineLength - kept) take = kStoredLineLength - kept;
        std::memcpy(r.carry + kept, r.pos, take);
        kept += take;
        if (found) {
            r.pos = stop + 1;
            PassLf(r);
            break;
        }
        r.pos = r.end;
    }
    return {r.carry, kept};
}

// The common case inline: the line's end is listed, and far enough from the
// block's end.  Everything else goes the long way.
[[gnu::always_inline]] inline std::string_view ReadLine(LogReader& r) {
    if (r.nextEnd < r.endCount) [[likely]] {
        const char* cr = r.indexBase + r.ends[r.nextEnd];
        if (cr + 1 + kLineSlack <= r.end) [[likely]] {
            ++r.nextEnd;
            const char* start = r.pos;
            auto length = static_cast<std::size_t>(cr - start);
            if (length > kStoredLineLength) length = kStoredLineLength;
            r.pos = cr + 1 + (cr[1] == '\n');
            return {start, length};
        }
    }
    return ReadLineSlow(r);
}

// Between calls of the date most lines cannot change anything: only a
// creation line and a separator line can.  The lines in between are passed
// over a chunk at a time, looking only for the bytes "#" and "─"; where one
// turns up, the byte before it tells whether a line begins there (a CR, or
// the LF of a CR LF).  No line in between is looked at on its own.
//
// Moves r.pos, which is at the start of a line, to the start of the next
// line in the block that begins with "#" or "─", or past the block's last
// complete line.  A line that runs on into the next block is left to
// ReadLine.
void SkipIdleLines(LogReader& r) {
    if (r.pos == r.end) return;
    const auto first = static_cast<unsigned char>(*r.pos);
    if (first == '#' || first == kSeparatorMark) return;

    const char* const start = r.pos;
    const char* chunk = ChunkOf(r, start);
    std::uint64_t mask = MaskOf<LeadMask>(chunk, r.end) & (~std::uint64_t{1} << (start - chunk));
    for (;;) {
        while (mask != 0) {
            const char* p = chunk + __builtin_ctzll(mask);
            // p > start, and every CR from `start` on ends a line.
            if (p[-1] == '\r' || (p[-1] == '\n' && p - 2 >= start && p[-2] == '\r')) {
                r.pos = p;
                DropLineEnds(r);
                return;
            }
            mask &= mask - 1;
        }
        chunk += 64;
        if (chunk >= r.end) break;
        mask = MaskOf<LeadMask>(chunk, r.end);
    }
    // Nothing that matters in the rest of the block: go to the start of its
    // last line, or past its end when the block ends with a line end.
    const void* last = ::memrchr(start, '\r', static_cast<std::size_t>(r.end - start));
    if (last == nullptr) return;  // the line at r.pos runs on
    r.pos = static_cast<const char*>(last) + 1;
    PassLf(r);
    DropLineEnds(r);
}

// ---------------------------------------------------------------------------
// Text positions as the line rules use them: 1-based, 0 for "not found".

// The texts the line rules look for.  Searches run over lines that have
// kLineSlack readable bytes after their end, so they load 16 bytes at a
// time without looking where the line stops.
struct Needle {
    const char* text;
    std::size_t size;
};

template <std::size_t N>
constexpr Needle MakeNeedle(const char (&text)[N]) {
    static_assert(N - 1 >= 2 && N - 1 + 16 <= kLineSlack);
    return {text, N - 1};
}

// Which of `needles` occur in `line`: bit j for needles[j].  One pass over
// the line serves all of them.  A position is a candidate for a text when
// the text's first byte is there and its last byte where the text would end,
// which two compares test for 16 positions at once and which throws out
// nearly every wrong position; only candidates are compared in full.  The
// stored line is at most 255 bytes, so there is nothing to gain from the
// set-up a general search would do.
template <std::size_t K>
[[gnu::always_inline]] inline unsigned FindEach(std::string_view line, const Needle (&needles)[K]) {
    unsigned found = 0;
    const char* const p = line.data();
    const std::size_t length = line.size();
#if defined(__SSE2__)
    __m128i head[K], tail[K];
#pragma GCC unroll 8
    for (std::size_t j = 0; j < K; ++j) {
        head[j] = _mm_set1_epi8(needles[j].text[0]);
        tail[j] = _mm_set1_epi8(needles[j].text[needles[j].size - 1]);
    }
    for (std::size_t i = 0; i < length; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        unsigned hits[K];
        unsigned any = 0;
#pragma GCC unroll 8
        for (std::size_t j = 0; j < K; ++j) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + needles[j].size - 1));
            hits[j] = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, head[j]), _mm_cmpeq_epi8(b, tail[j]))));
            any |= hits[j];
        }
        // Only starts inside the line; the bytes after it belong to whatever
        // follows in the block.
        const std::size_t left = length - i;
        const unsigned inside = left >= 16 ? 0xFFFFu : (1u << left) - 1;
        if ((any & inside) == 0) [[likely]] continue;
#pragma GCC unroll 8
        for (std::size_t j = 0; j < K; ++j) {
            const std::size_t n = needles[j].size;
            unsigned mask = hits[j] & inside;
            while (mask != 0 && (found & (1u << j)) == 0) {
                const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask));
                if (at + n <= length && std::memcmp(p + at + 1, needles[j].text + 1, n - 2) == 0) found |= 1u << j;
                mask &= mask - 1;
            }
        }
    }
#else
    for (std::size_t j = 0; j < K; ++j) {
        if (line.find(std::string_view(needles[j].text, needles[j].size)) != std::string_view::npos) found |= 1u << j;
    }
#endif
    (void)p;
    (void)length;
    return found;
}

// Where `text` first occurs in `line`, or npos.
template <std::size_t N>
[[gnu::always_inline]] inline std::size_t Find(std::string_view line, const char (&text)[N]) {
    constexpr std::size_t n = N - 1;
    static_assert(n >= 2 && n + 16 <= kLineSlack);
#if defined(__SSE2__)
    const std::size_t length = line.size();
    const char* const p = line.data();
    const __m128i head = _mm_set1_epi8(text[0]);
    const __m128i tail = _mm_set1_epi8(text[n - 1]);
    for (std::size_t i = 0; i < length; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + n - 1));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, head),
                                                                          _mm_cmpeq_epi8(b, tail))));
        const std::size_t left = length - i;
        if (left < 16) mask &= (1u << left) - 1;
        while (mask != 0) {
            const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask));
            if (at + n > length) return std::string_view::npos;  // later candidates end later still
            if (std::memcmp(p + at + 1, text + 1, n - 2) == 0) return at;
            mask &= mask - 1;
        }
    }
    return std::string_view::npos;
#else
    return line.find(std::string_view(text, n));
#endif
}

template <std::size_t N>
[[gnu::always_inline]] inline bool Contains(std::string_view line, const char (&text)[N]) {
    return Find(line, text) != std::string_view::npos;
}

template <std::size_t N>
long Pos(std::string_view line, const char (&text)[N]) {
    const std::size_t at = Find(line, text);
    return at == std::string_view::npos ? 0 : static_cast<long>(at) + 1;
}

// The stretch from position `start` with `count` characters; a start below 1
// counts as 1, past the end gives nothing, a negative count as 0.
std::string_view Copy(std::string_view line, long start, long count) {
    if (start < 1) start = 1;
    if (count < 0) count = 0;
    if (static_cast<std::size_t>(start) > line.size()) return {};
    return line.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count));
}

// The text before the first `stop`, or nothing when `stop` is missing.
// Where `c` first occurs, or npos.  The blank and the comma of a separator
// line are a few bytes in: a plain loop finds them sooner than a library
// call would start.
std::size_t FindByte(std::string_view text, char c) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == c) return i;
    }
    return std::string_view::npos;
}

std::string_view Before(std::string_view text, char stop) {
    const std::size_t at = FindByte(text, stop);
    return at == std::string_view::npos ? std::string_view{} : text.substr(0, at);
}

bool Starts(std::string_view line, char c) { return !line.empty() && line[0] == c; }

// ExpandYear into a date field, without building a string: it runs for
// every separator line of the log.
void ExpandYearInto(std::string_view date, ShortText<11>& out) {
    if (date.size() != 9) {
        out.assign(date);  // cut to 11
        return;
    }
    const bool lastCentury = static_cast<unsigned char>(date[7]) >= '9';
    char expanded[11];
    std::memcpy(expanded, date.data(), 7);
    expanded[7] = lastCentury ? '1' : '2';
    expanded[8] = lastCentury ? '9' : '0';
    expanded[9] = date[7];
    expanded[10] = date[8];
    out.assign(std::string_view(expanded, sizeof expanded));
}

bool SameDate(const ShortText<11>& a, const ShortText<11>& b) {
    if (a.len != b.len) return false;
    for (std::size_t i = 0; i < a.len; ++i) {
        if (a.data[i] != b.data[i]) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// The scan.

struct ScanState {
    ShortText<11> target;
    ShortText<11> current;
    ShortText<11> previous;
    bool currentIsTarget = false;
    bool previousIsTarget = true;  // the previous date starts as the target
    bool counting = true;
    unsigned spinnerIndex = 0;
};

void TurnSpinner(ScanState& s) {
    if (s.spinnerIndex >= kSpinnerChars.size()) s.spinnerIndex = 0;
    WriteAt(kSpinnerColumn, kStatusRow, kSpinnerChars.substr(s.spinnerIndex, 1));
    ++s.spinnerIndex;
}

constexpr Needle kErrorNeedles[] = {
    MakeNeedle("Script error"),          MakeNeedle("Password error"),     MakeNeedle("File open error"),
    MakeNeedle("Very important person"), MakeNeedle("User is locked out"),
};

void ErrorLine(std::string_view line, CallRecord& record) {
    const unsigned found = FindEach(line, kErrorNeedles);
    if (found & 8u) record.Flags[1] = kImportantFlag;
    if (found & 16u) record.Flags[3] = kLockedFlag;
    // Later matches replace earlier ones: a notice wins over any error, and
    // of the errors the last in the list wins.
    if (found & 24u) return;  // a notice: no counter, no error flag
    if (found & 4u) ++record.FileOpenErrors;
    else if (found & 2u) ++record.PasswordErrors;
    else if (found & 1u) ++record.ScriptErrors;
    else ++record.OtherErrors;
    record.Flags[2] = kErrorsFlag;
}

// Only the first connect line of a call counts, so "Baud:" is looked for
// only while the call has no start time.
constexpr Needle kEventNeedles[] = {MakeNeedle("on-line"), MakeNeedle("terminated call"), MakeNeedle("Baud:")};
constexpr Needle kLaterEventNeedles[] = {MakeNeedle("on-line"), MakeNeedle("terminated call")};

// `line` may come back shortened (a user line) for the tests after it.
void EventLine(std::string_view& line, CallRecord& record) {
    const unsigned found =
        record.StartTime.empty() ? FindEach(line, kEventNeedles) : FindEach(line, kLaterEventNeedles);
    if (found & 4u) {
        record.StartTime.assign(Copy(line, 3, 5));
        const long p = Pos(line, ": ");
        const long q = Pos(line, "...");
        record.Speed.assign(Copy(line, p + 2, q - p - 2));
    }
    bool ended = (found & 2u) != 0;
    if (found & 1u) {
        if (Contains(line, "New user")) {
            record.Flags[0] = kNewUserFlag;
        } else if (record.UserName.empty()) {
            line.remove_prefix(line.size() < 11 ? line.size() : 11);
            const std::size_t at = Find(line, " on-line");
            if (at != std::string_view::npos) line = line.substr(0, at);
            record.UserName.assign(line);
            // The end test looks at what is left of the line.
            ended = Contains(line, "terminated call");
        }
    }
    if (ended) {
        const long c = Pos(line, "call: ");
        const long m = Pos(line, "min.");
        record.Minutes.assign(Copy(line, c + 6, m - c - 7));
        if (Starts(record.Minutes, '-')) record.Minutes.assign(kNoLength);
    }
}

constexpr Needle kTransferNeedles[] = {MakeNeedle("ZR: File"), MakeNeedle("ZS: File")};

// `line` becomes the line after a page request, which the request reads.
void PageLine(std::string_view& line, CallRecord& record, LogReader& r) {
    if (!Contains(line, "Page_SysOp")) return;
    line = ReadLine(r);
    if (Starts(line, '+') && Contains(line, "Paging SysOp")) record.PageMark = '*';
    else if (record.PageMark != '*') record.PageMark = '+';
}

void CreditLine(std::string_view& line, CallRecord& record, LogReader& r) {
    switch (line[0]) {
        case '!': ErrorLine(line, record); break;
        case '~': EventLine(line, record); break;
        case '&': PageLine(line, record, r); break;
        case '*': {
            const unsigned found = FindEach(line, kTransferNeedles);
            record.FilesReceived += found & 1u;
            record.FilesSent += found >> 1;
            break;
        }
        case '+':
            if (Contains(line, "Posting message")) ++record.MessagesPosted;
            break;
        default: break;
    }
}

void StartScan(ScanState& s, std::string_view targetDate) {
    s.target.assign(targetDate);
    s.previous = s.target;
    s.currentIsTarget = SameDate(s.current, s.target);
    CallCount = 1;
    ClearCallRecord();
}

void RunScan(LogReader& r, std::string_view targetDate) {
    ScanState s;
    StartScan(s, targetDate);
    // The record being filled.  Indexing the table costs a division per
    // look; the record stays where it is while the table grows behind it.
    CallRecord* record = &Calls[CallCount];

    for (;;) {
        if (AtEnd(r)) break;
        const bool named = !record->UserName.empty();
        if (!(s.counting && (s.currentIsTarget || (s.previousIsTarget && named)))) {
            // While a named call can still be closed by its "Exiting" line,
            // the program event lines count too: those stretches are read
            // line by line.
            if (!(s.counting && named)) {
                SkipIdleLines(r);
                if (r.pos == r.end) continue;
            }
        }
        const std::int64_t lineOffset = Offset(r);
        std::string_view line = ReadLine(r);
        if (line.empty()) continue;  // no first character: nothing to take

        if (line[0] == '#') {
            line.remove_prefix(line.size() < 2 ? line.size() : 2);
            const std::size_t blank = line.find(' ');
            LogCreatedDate.assign(ExpandYear(blank == std::string_view::npos ? std::string_view{}
                                                                               : line.substr(0, blank)));
            // What is left of the line is classified like any other line.
            if (line.empty()) continue;
        }

        if (static_cast<unsigned char>(line[0]) == kSeparatorMark) {
            TurnSpinner(s);
            s.previous = s.current;
            s.previousIsTarget = s.currentIsTarget;
            const std::size_t blank = FindByte(line, ' ');
            if (blank != std::string_view::npos) line.remove_prefix(blank + 1);
            ExpandYearInto(Before(line, ','), s.current);
            s.currentIsTarget = SameDate(s.current, s.target);
            // The line after a separator is read with it; it is never itself
            // taken as a separator or a creation line.
            line = ReadLine(r);
            if (s.currentIsTarget && (Starts(line, '~') || Starts(line, '!'))) {
                if (!record->UserName.empty()) ++CallCount;
                ClearCallRecord();
                record = &Calls[CallCount];
                record->StartOffset = lineOffset;
                s.previous = s.current;
                s.previousIsTarget = true;
                s.counting = true;
            }
            if (line.empty()) continue;
        }

        if (s.counting && (s.currentIsTarget || (s.previousIsTarget && !record->UserName.empty()))) {
            CreditLine(line, *record, r);
        }
        // The call's own "Exiting" closes it for crediting, credited or not.
        if (!record->UserName.empty() && Starts(line, ':') && Contains(line, "Exiting")) s.counting = false;
    }

    if (record->UserName.empty()) --CallCount;
}

}  // namespace

int ScanLogFile(int fd, std::string_view targetDate, std::size_t bufferSize) {
    if (bufferSize == 0) bufferSize = kScanBufferSize;
    // Page-aligned: the kernel copies into an aligned buffer several times
    // faster than into one that is off by 16 bytes, as a plain new[] of
    // this size gives.
    struct AlignedFree {
        void operator()(char* p) const { std::free(p); }
    };
    bufferSize = (bufferSize + kBufferAlignment - 1) / kBufferAlignment * kBufferAlignment;
    std::unique_ptr<char, AlignedFree> buffer(static_cast<char*>(std::aligned_alloc(kBufferAlignment, bufferSize)));
    if (!buffer) return kErrorOutOfMemory;
    LogReader r;
    r.fd = fd;
    r.buffer = buffer.get();
    r.capacity = bufferSize;
    RunScan(r, targetDate);
    return r.error;
}

void ScanLogBytes(std::string_view log, std::string_view targetDate, std::size_t bufferSize) {
    if (bufferSize == 0) bufferSize = kScanBufferSize;
    LogReader r;
    r.memory = log.data();
    r.memoryLeft = log.size();
    r.capacity = bufferSize;
    RunScan(r, targetDate);
}

void ScanLog(std::string_view targetDate) {
    CurrentAttr = 0x78;
    WriteAt(kStatusColumn, kStatusRow, kWaitText);

    // O_NONBLOCK: a log swapped for a FIFO since start-up must not leave
    // the open waiting for a writer; with none, it reads as empty.
    const int fd = ::open(LogPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) RunTimeError(errno, LogPath);
    struct stat info {};
    if (::fstat(fd, &info) != 0) RunTimeError(errno, LogPath);
    std::tm local{};
    if (::localtime_r(&info.st_mtime, &local) == nullptr) RunTimeError(errno, LogPath);
    LogUpdatedDate.assign(FormatDate(static_cast<std::uint16_t>(local.tm_mday),
                                     static_cast<std::uint16_t>(local.tm_mon + 1),
                                     static_cast<std::uint16_t>(local.tm_year + 1900), 5));
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    // Only a regular file is a log.  A directory put in its place is the
    // error the view reports too; a device (/dev/zero never ends) reads as
    // empty, as a FIFO without a writer does.
    if (S_ISDIR(info.st_mode)) RunTimeError(EISDIR, LogPath);
    const int error = S_ISREG(info.st_mode) ? ScanLogFile(fd, targetDate) : (ScanLogBytes({}, targetDate), 0);
    if (error != 0) RunTimeError(error, LogPath);
    if (::close(fd) != 0) RunTimeError(errno, LogPath);

    MoveCursor(kStatusColumn, kStatusRow);
    WriteText(' ', kStatusWidth);
}

}  // namespace vellogv
