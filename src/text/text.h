// CP866 text: the byte strings the screen cells hold.
//
// Everything inside the program is CP866, one byte per character, exactly
// as a DOS screen cell holds it.  Constants are written readably in UTF-8 in
// the source and turned into CP866 at compile time with the _cp literal, so
// no byte escapes are scattered through the code:
//
//     constexpr auto kWait = "Подождите.."_cp;   // 11 CP866 bytes
//     WriteAt(66, 25, kWait);
//
// A character that has no CP866 byte is a compile error.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vellogv {

// The Unicode code point of a CP866 byte, as a DOS screen shows it: the
// IBM PC glyphs for 0x00-0x1F and 0x7F (0x00 shows as a blank), ASCII,
// Cyrillic and the box-drawing block.  Every entry is a printable,
// single-width character, so no cell can ever reach the terminal as a
// control code.
extern const char32_t kCp866ToUnicode[256];

// The CP866 byte of a code point, or -1 when CP866 has none.  Plain ASCII,
// controls included, maps to itself; the DOS glyphs of the control bytes
// (☺, ←, ⌂ ...) map back to their bytes too.
int UnicodeToCp866(char32_t c);

namespace detail {

// Only the ranges the constants use need to be known at compile time; the
// full table above is the run-time truth and a test checks both agree.
constexpr int CompileTimeCp866(char32_t c) {
    if (c < 0x80) return static_cast<int>(c);
    if (c >= 0x410 && c <= 0x43F) return static_cast<int>(c - 0x410 + 0x80);
    if (c >= 0x440 && c <= 0x44F) return static_cast<int>(c - 0x440 + 0xE0);
    switch (c) {
        case 0x401: return 0xF0;  case 0x451: return 0xF1;
        case 0x2591: return 0xB0; case 0x2592: return 0xB1; case 0x2593: return 0xB2;
        case 0x2502: return 0xB3; case 0x2524: return 0xB4; case 0x2561: return 0xB5;
        case 0x2562: return 0xB6; case 0x2556: return 0xB7; case 0x2555: return 0xB8;
        case 0x2563: return 0xB9; case 0x2551: return 0xBA; case 0x2557: return 0xBB;
        case 0x255D: return 0xBC; case 0x255C: return 0xBD; case 0x255B: return 0xBE;
        case 0x2510: return 0xBF; case 0x2514: return 0xC0; case 0x2534: return 0xC1;
        case 0x252C: return 0xC2; case 0x251C: return 0xC3; case 0x2500: return 0xC4;
        case 0x253C: return 0xC5; case 0x255E: return 0xC6; case 0x255F: return 0xC7;
        case 0x255A: return 0xC8; case 0x2554: return 0xC9; case 0x2569: return 0xCA;
        case 0x2566: return 0xCB; case 0x2560: return 0xCC; case 0x2550: return 0xCD;
        case 0x256C: return 0xCE; case 0x2567: return 0xCF; case 0x2568: return 0xD0;
        case 0x2564: return 0xD1; case 0x2565: return 0xD2; case 0x2559: return 0xD3;
        case 0x2558: return 0xD4; case 0x2552: return 0xD5; case 0x2553: return 0xD6;
        case 0x256B: return 0xD7; case 0x256A: return 0xD8; case 0x2518: return 0xD9;
        case 0x250C: return 0xDA; case 0x2588: return 0xDB; case 0x2584: return 0xDC;
        case 0x258C: return 0xDD; case 0x2590: return 0xDE; case 0x2580: return 0xDF;
        case 0x2116: return 0xFC; case 0x00B0: return 0xF8; case 0x25A0: return 0xFE;
        default: return -1;
    }
}

template <std::size_t N>
struct Utf8Literal {
    char bytes[N]{};
    constexpr Utf8Literal(const char (&s)[N]) { std::copy_n(s, N, bytes); }
};

// Decodes the UTF-8 literal and converts it; an invalid sequence or a
// character outside CP866 makes the literal ill-formed (a throw in a
// constant expression is a compile error).
template <std::size_t N>
constexpr std::size_t Cp866Length(const char (&s)[N]) {
    std::size_t n = 0;
    for (std::size_t i = 0; i + 1 < N;) {
        auto b = static_cast<unsigned char>(s[i]);
        i += b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        ++n;
    }
    return n;
}

}  // namespace detail

// A CP866 string constant made at compile time.
template <std::size_t Len>
struct Cp866Text {
    char bytes[Len + 1]{};
    constexpr std::size_t size() const { return Len; }
    constexpr std::string_view view() const { return {bytes, Len}; }
    constexpr operator std::string_view() const { return view(); }
    std::string str() const { return std::string(static_cast<std::string_view>(*this)); }
};

template <detail::Utf8Literal S>
consteval auto operator""_cp() {
    constexpr std::size_t len = detail::Cp866Length(S.bytes);
    Cp866Text<len> out{};
    std::size_t o = 0;
    for (std::size_t i = 0; i + 1 < sizeof(S.bytes);) {
        auto b = static_cast<unsigned char>(S.bytes[i]);
        char32_t c = 0;
        int extra = 0;
        if (b < 0x80) { c = b; }
        else if (b >= 0xC0 && b < 0xE0) { c = b & 0x1F; extra = 1; }
        else if (b >= 0xE0 && b < 0xF0) { c = b & 0x0F; extra = 2; }
        else if (b >= 0xF0 && b < 0xF8) { c = b & 0x07; extra = 3; }
        else throw "invalid UTF-8 in a CP866 literal";
        ++i;
        for (int k = 0; k < extra; ++k, ++i) {
            auto cont = static_cast<unsigned char>(S.bytes[i]);
            if ((cont & 0xC0) != 0x80) throw "invalid UTF-8 in a CP866 literal";
            c = (c << 6) | (cont & 0x3F);
        }
        int byte = detail::CompileTimeCp866(c);
        if (byte < 0) throw "character without a CP866 byte";
        out.bytes[o++] = static_cast<char>(static_cast<unsigned char>(byte));
    }
    return out;
}

// A text field of fixed capacity, as the records hold them: storing a longer
// value cuts it at the capacity.  No allocation, trivially copyable.
template <std::size_t Capacity>
struct ShortText {
    static_assert(Capacity <= 255);
    std::uint8_t len = 0;
    char data[Capacity]{};

    constexpr std::size_t size() const { return len; }
    constexpr bool empty() const { return len == 0; }
    constexpr std::string_view view() const { return {data, len}; }
    constexpr operator std::string_view() const { return view(); }
    constexpr void assign(std::string_view v) {
        len = static_cast<std::uint8_t>(std::min(v.size(), Capacity));
        std::copy_n(v.data(), len, data);
    }
    constexpr void clear() { len = 0; }
    constexpr char operator[](std::size_t i) const { return data[i]; }
    constexpr char& operator[](std::size_t i) { return data[i]; }
    friend constexpr bool operator==(const ShortText& a, std::string_view b) {
        return a.view() == b;
    }
};

// Converts CP866 bytes to UTF-8 for text that leaves the cell screen (the
// report mode, messages on standard error).  Control bytes come out as
// their DOS glyphs, so nothing in the result is a control code.
std::string Cp866ToUtf8(std::string_view cp866);

// Converts UTF-8 to CP866; characters CP866 lacks become '?'.
std::string Utf8ToCp866(std::string_view utf8);

// Text from outside (a path, an argument) made safe for a terminal: valid
// UTF-8 passes; C0 and C1 controls, DEL, invalid bytes, UTF-16 surrogates
// and the bidirectional controls (U+202A-U+202E, U+2066-U+2069) become
// \xNN, one per byte.
std::string SanitizeForTerminal(std::string_view bytes);

// Appends the UTF-8 form of one code point.
void AppendUtf8(std::string& out, char32_t c);

// Whether `a` and `b` are the same text when ASCII letters are taken
// without their case; every other byte must be equal.
bool EqualIgnoringCase(std::string_view a, std::string_view b);

}  // namespace vellogv
