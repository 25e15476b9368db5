// The searches the scan makes over the log's bytes, the only place with
// vector instructions (SSE2, which every x86-64 processor has; plain loops
// elsewhere).  Each search looks at 16 positions a step.
//
// FindText may read up to kSearchSlack bytes past the end of the text it
// searches: its caller keeps that many readable bytes after every line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vellogv::search {

inline constexpr std::size_t kSearchSlack = 64;

#if defined(__SSE2__)
inline __m128i Load16(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
#endif

// The first `c` in [from, end), or nullptr.  Most lines of a log end
// within 64 bytes: those are looked at inline, 16 bytes a step, and only a
// longer stretch goes to the library's search.
inline const char* FindByte(const char* from, const char* end, char c) {
#if defined(__SSE2__)
    if (end - from >= 64) {
        const __m128i wanted = _mm_set1_epi8(c);
        auto bits = [&](int i) {
            return static_cast<std::uint64_t>(static_cast<unsigned>(
                       _mm_movemask_epi8(_mm_cmpeq_epi8(Load16(from + 16 * i), wanted))))
                   << (16 * i);
        };
        const std::uint64_t mask = bits(0) | bits(1) | bits(2) | bits(3);
        if (mask != 0) return from + __builtin_ctzll(mask);
        from += 64;
    }
#endif
    return static_cast<const char*>(std::memchr(from, c, static_cast<std::size_t>(end - from)));
}

// Where `c` first occurs in `text`, or npos.
inline std::size_t FindByte(std::string_view text, char c) {
    const char* p = FindByte(text.data(), text.data() + text.size(), c);
    return p != nullptr ? static_cast<std::size_t>(p - text.data()) : std::string_view::npos;
}

// The first byte in [from, end) that is `a` or `b`, or nullptr: the scan
// passes over the lines that cannot matter looking only for the first
// characters of those that can.
inline const char* FindEither(const char* from, const char* end, char a, char b) {
    const char* p = from;
#if defined(__SSE2__)
    for (; end - p >= 64; p += 64) {
        const __m128i v0 = Load16(p), v1 = Load16(p + 16), v2 = Load16(p + 32), v3 = Load16(p + 48);
        const __m128i ea = _mm_set1_epi8(a), eb = _mm_set1_epi8(b);
        auto hit = [&](__m128i v) { return _mm_or_si128(_mm_cmpeq_epi8(v, ea), _mm_cmpeq_epi8(v, eb)); };
        const __m128i h0 = hit(v0), h1 = hit(v1), h2 = hit(v2), h3 = hit(v3);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(h0, h1), _mm_or_si128(h2, h3))) == 0) continue;
        const std::uint64_t mask = static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(h0))) |
                                   static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(h1))) << 16 |
                                   static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(h2))) << 32 |
                                   static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(h3))) << 48;
        return p + __builtin_ctzll(mask);
    }
#endif
    for (; p < end; ++p) {
        if (*p == a || *p == b) return p;
    }
    return nullptr;
}

// Where `text` (2 bytes or more) first occurs in `line`, or npos.  A
// position is a candidate when the text's first byte is there and its last
// byte where the text would end; only candidates are compared in full.
inline std::size_t FindText(std::string_view line, std::string_view text) {
    const std::size_t n = text.size();
    const std::size_t length = line.size();
    if (length < n) return std::string_view::npos;
    const char* const p = line.data();
    const std::size_t last = length - n;  // the last place the text fits
#if defined(__SSE2__)
    const __m128i head = _mm_set1_epi8(text[0]);
    const __m128i tail = _mm_set1_epi8(text[n - 1]);
    for (std::size_t i = 0; i <= last; i += 16) {
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi8(Load16(p + i), head), _mm_cmpeq_epi8(Load16(p + i + n - 1), tail))));
        if (last - i < 15) mask &= (2u << (last - i)) - 1;  // places past `last` are bytes after the line
        while (mask != 0) {
            const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask));
            if (std::memcmp(p + at + 1, text.data() + 1, n - 2) == 0) return at;
            mask &= mask - 1;
        }
    }
    return std::string_view::npos;
#else
    (void)last;
    (void)p;
    return line.find(text);
#endif
}

inline bool Contains(std::string_view line, std::string_view text) {
    return FindText(line, text) != std::string_view::npos;
}

}  // namespace vellogv::search
