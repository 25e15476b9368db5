/*
 * Works out how the 256 CP866 screen characters are sent to a terminal in its own character set,
 * and what that set's high bytes mean in Unicode. ChosenCharset picks the set's name. MakeGlyphSet
 * starts from the UTF-8 table and, for another set, replaces each entry with the first that works:
 * the set's own byte, a line-drawing character, a near character, an ASCII look-alike.
 * MakeHighBytes converts the other way, from byte to code point. Both return false when iconv
 * cannot convert for the name.
 */
#include "console/terminal/charset.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <cstring>

#include "console/text.h"

namespace vellogv::term {

namespace {

// What a glyph may become where the set lacks it: the VT100 line-drawing
// character that draws it (0: none), a near character to try in the set
// (0: none), and the ASCII look-alike.
struct Substitute {
    char32_t glyph;
    // This is the VT100 name of the character, not the byte to send; MakeGlyphSet looks that byte
    // up in the terminal's pairs.
    char lineDrawing;
    char32_t near;
    char ascii;
};

// Double lines become single ones in the line-drawing set, which has no
// others; corners and joints keep their place.
constexpr Substitute kSubstitutes[] = {
    {0x2500, 'q', 0, '-'}, {0x2502, 'x', 0, '|'}, {0x250C, 'l', 0, '+'}, {0x2510, 'k', 0, '+'},
    {0x2514, 'm', 0, '+'}, {0x2518, 'j', 0, '+'}, {0x251C, 't', 0, '+'}, {0x2524, 'u', 0, '+'},
    {0x252C, 'w', 0, '+'}, {0x2534, 'v', 0, '+'}, {0x253C, 'n', 0, '+'},
    {0x2550, 'q', 0, '='}, {0x2551, 'x', 0, '|'}, {0x2552, 'l', 0, '+'}, {0x2553, 'l', 0, '+'},
    {0x2554, 'l', 0, '+'}, {0x2555, 'k', 0, '+'}, {0x2556, 'k', 0, '+'}, {0x2557, 'k', 0, '+'},
    {0x2558, 'm', 0, '+'}, {0x2559, 'm', 0, '+'}, {0x255A, 'm', 0, '+'}, {0x255B, 'j', 0, '+'},
    {0x255C, 'j', 0, '+'}, {0x255D, 'j', 0, '+'}, {0x255E, 't', 0, '+'}, {0x255F, 't', 0, '+'},
    {0x2560, 't', 0, '+'}, {0x2561, 'u', 0, '+'}, {0x2562, 'u', 0, '+'}, {0x2563, 'u', 0, '+'},
    {0x2564, 'w', 0, '+'}, {0x2565, 'w', 0, '+'}, {0x2566, 'w', 0, '+'}, {0x2567, 'v', 0, '+'},
    {0x2568, 'v', 0, '+'}, {0x2569, 'v', 0, '+'}, {0x256A, 'n', 0, '+'}, {0x256B, 'n', 0, '+'},
    {0x256C, 'n', 0, '+'},
    {0x2591, 'a', 0, '#'}, {0x2592, 'a', 0, '#'}, {0x2593, 'a', 0, '#'}, {0x2588, '0', 0, '#'},
    {0x2584, 0, 0, '_'}, {0x2580, 0, 0, '#'}, {0x258C, 0, 0, '#'}, {0x2590, 0, 0, '#'},
    {0x25A0, '0', 0, '#'},
    {0x2190, ',', 0, '<'}, {0x2192, '+', 0, '>'}, {0x2191, '-', 0, '^'}, {0x2193, '.', 0, 'v'},
    {0x2194, 0, 0, '-'}, {0x2195, 0, 0, '|'}, {0x21A8, 0, 0, '|'}, {0x25B2, 0, 0, '^'},
    {0x25BC, 0, 0, 'v'}, {0x25BA, 0, 0, '>'}, {0x25C4, 0, 0, '<'}, {0x221F, 'm', 0, 'L'},
    {0x2666, '`', 0, '*'}, {0x2022, '~', 0, '*'}, {0x2219, '~', 0, '.'}, {0x00B7, '~', 0, '.'},
    {0x00B0, 'f', 0, 'o'}, {0x00A0, 0, 0x0020, ' '}, {0x263A, 0, 0, 'o'}, {0x263B, 0, 0, 'o'},
    {0x25CB, 0, 0, 'o'}, {0x25D8, 0, 0, '#'}, {0x25D9, 0, 0, '#'}, {0x25AC, 0, 0, '-'},
    {0x203C, 0, 0, '!'}, {0x00B6, 0, 0, 'P'}, {0x00A7, 0, 0, 'S'}, {0x2302, 0, 0, '^'},
    {0x221A, 0, 0, 'v'}, {0x2116, 0, 0, 'N'}, {0x00A4, 0, 0, '*'}, {0x2665, 0, 0, '*'},
    {0x2663, 0, 0, '*'}, {0x2660, 0, 0, '*'}, {0x263C, 0, 0, '*'},
    {0x0404, 0, 0x0415, 'E'}, {0x0454, 0, 0x0435, 'e'}, {0x0407, 0, 0x0406, 'I'}, {0x0457, 0, 0x0456, 'i'},
    {0x040E, 0, 0x0423, 'U'}, {0x045E, 0, 0x0443, 'u'}, {0x0401, 0, 0x0451, 'E'}, {0x0451, 0, 0x0435, 'e'},
};

// The Russian letters in ASCII, one character each, А to Я.
constexpr char kLatinOfCyrillic[] = "ABVGDEZZIJKLMNOPRSTUFHCCSS'Y'EUA";

const Substitute* SubstituteFor(char32_t glyph) {
    for (const Substitute& s : kSubstitutes)
        if (s.glyph == glyph) return &s;
    return nullptr;
}

// One character in the set, as one byte that no terminal takes for a
// control; 0 when the set cannot.
unsigned char Encode(iconv_t cd, char32_t c) {
    std::string utf8;
    AppendUtf8(utf8, c);
    char out[8];
    char* in = utf8.data();
    std::size_t inLeft = utf8.size();
    char* outAt = out;
    std::size_t outLeft = sizeof out;
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // The reset above clears any state left by the previous character, as one descriptor serves
    // the whole table. An error or unread input means the set cannot hold the character.
    if (::iconv(cd, &in, &inLeft, &outAt, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0) return 0;
    // A stateful set writes its return to the initial state here. That makes the output longer
    // than one byte, so the next test refuses it.
    if (::iconv(cd, nullptr, nullptr, &outAt, &outLeft) == static_cast<std::size_t>(-1)) return 0;
    if (outAt - out != 1) return 0;
    const auto b = static_cast<unsigned char>(out[0]);
    // 0x7F and 0x80-0x9F can act as controls. The bullet U+2022 is 0x95 in windows-1251, so it is
    // refused and gets a substitute.
    const bool printable = (b >= 0x20 && b < 0x7F) || b >= 0xA0;
    return printable ? b : 0;
}

Glyph Byte(unsigned char b) {
    Glyph g;
    g.bytes[0] = static_cast<char>(b);
    g.size = 1;
    return g;
}

// The character after the dot of a locale name, before any '@':
// "ru_RU.KOI8-R" gives "KOI8-R".
std::string CharsetOfName(std::string_view name) {
    const std::size_t dot = name.find('.');
    // A name without a dot, such as "C", gives an empty set, which ChosenCharset turns into UTF-8.
    if (dot == std::string_view::npos) return {};
    std::string_view set = name.substr(dot + 1);
    return std::string(set.substr(0, set.find('@')));
}

std::string LocaleCharset() {
    // A separate locale object leaves the process's own locale untouched.
    locale_t locale = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (locale != static_cast<locale_t>(0)) {
        // The name is copied before freelocale, after which the returned pointer may no longer be
        // valid.
        std::string set = ::nl_langinfo_l(CODESET, locale);
        ::freelocale(locale);
        return set;
    }
    // Not installed: the set the name asks for, as the terminal was set up.
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        // The first variable that is set and not empty decides, even when its value names no set;
        // later ones are not consulted.
        if (value != nullptr && *value != '\0') return CharsetOfName(value);
    }
    return {};
}

// Drops '-' and '_' and raises ASCII letters, so "utf-8" and "UTF_8" both compare as "UTF8".
std::string Normalised(std::string_view charset) {
    std::string out;
    for (char c : charset)
        if (c != '-' && c != '_') out.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c));
    return out;
}

}  // namespace

bool IsUtf8(std::string_view charset) { return Normalised(charset) == "UTF8"; }

std::string ChosenCharset() {
    // The override is returned as given; a name iconv does not know shows up only when
    // MakeGlyphSet returns false.
    if (const char* chosen = std::getenv("VELLOGV_CHARSET"); chosen != nullptr && *chosen != '\0') return chosen;
    const std::string set = LocaleCharset();
    const std::string n = Normalised(set);
    // Plain ASCII, which the C locale reports, is treated like no answer at all. These names are
    // in normalised form: "ANSI_X3.4-1968" has lost its '_' and '-'.
    if (n.empty() || n == "ANSIX3.41968" || n == "ASCII" || n == "USASCII") return "UTF-8";
    return set;
}

const GlyphSet& Utf8Glyphs() {
    // Built once, on the first call; the reference stays good for later callers.
    static const GlyphSet glyphs = [] {
        GlyphSet set;
        for (int b = 0; b < 256; ++b) {
            std::string utf8;
            AppendUtf8(utf8, kCp866ToUnicode[b]);
            Glyph& g = set.glyphs[b];
            // The copy has no bound of its own, so Glyph::bytes must hold the longest encoding in
            // the table: a box character such as U+2500 takes three bytes.
            std::memcpy(g.bytes, utf8.data(), utf8.size());
            g.size = static_cast<std::uint8_t>(utf8.size());
        }
        return set;
    }();
    return glyphs;
}

bool MakeGlyphSet(std::string_view charset, const LineDrawingCaps& caps, GlyphSet& out) {
    // Filled before anything can fail, so a caller that gets false still holds the complete UTF-8
    // table.
    out = Utf8Glyphs();
    if (IsUtf8(charset)) return true;
    const std::string name(charset);
    iconv_t cd = ::iconv_open(name.c_str(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;

    // The line-drawing characters the terminal has, as it wants them sent.
    char lineDrawing[128] = {};
    // Without both switching strings the terminal could not be moved in and out of line drawing,
    // so the table stays zero and the loop below passes over that choice.
    if (!caps.enter.empty() && !caps.leave.empty()) {
        // Pairs are a VT100 name followed by the byte to send for it. An odd last byte is ignored,
        // and so is a pair whose byte is not printable ASCII.
        for (std::size_t i = 0; i + 1 < caps.pairs.size(); i += 2) {
            const auto from = static_cast<unsigned char>(caps.pairs[i]);
            const auto to = static_cast<unsigned char>(caps.pairs[i + 1]);
            if (from < 128 && to >= 0x20 && to < 0x7F) lineDrawing[from] = static_cast<char>(to);
        }
    }
    bool usesLineDrawing = false;
    for (int b = 0; b < 256; ++b) {
        const char32_t c = kCp866ToUnicode[b];
        Glyph& g = out.glyphs[b];
        if (const unsigned char own = Encode(cd, c)) {
            g = Byte(own);
            continue;
        }
        const Substitute* s = SubstituteFor(c);
        // In KOI8-R the double line U+2550 is 0xA0 and was taken above, but the single line U+2500
        // is 0x80, which Encode refuses. It arrives here with the name 'q' and goes out as the
        // byte paired with 'q', marked as line drawing.
        if (s != nullptr && s->lineDrawing != 0 && lineDrawing[static_cast<unsigned char>(s->lineDrawing)] != 0) {
            g = Byte(static_cast<unsigned char>(lineDrawing[static_cast<unsigned char>(s->lineDrawing)]));
            g.lineDrawing = true;
            usesLineDrawing = true;
            continue;
        }
        // A capital letter the set has no room for: the small one.
        char32_t near = s != nullptr ? s->near : 0;
        // With CP866 as the set, capital U+0410 is 0x80 and refused, while small U+0430 is 0xA0
        // and accepted, so the small letter is shown.
        if (c >= 0x0410 && c <= 0x042F) near = c + 0x20;
        if (near != 0) {
            if (const unsigned char own = Encode(cd, near)) {
                g = Byte(own);
                continue;
            }
        }
        char ascii = s != nullptr ? s->ascii : '?';
        if (c >= 0x0410 && c <= 0x044F) {
            // Capitals and small letters are two runs of 32 in the same order. U+0436 has offset
            // 38, index 6, and gives 'Z', lowered to 'z' on the next line; an apostrophe stays as
            // it is.
            ascii = kLatinOfCyrillic[(c - 0x0410) % 32];
            if (c >= 0x0430 && ascii >= 'A' && ascii <= 'Z') ascii = static_cast<char>(ascii + 32);
        }
        g = Byte(static_cast<unsigned char>(ascii));
    }
    ::iconv_close(cd);
    if (usesLineDrawing) {
        out.enterLineDrawing = caps.enter;
        out.leaveLineDrawing = caps.leave;
        out.enableLineDrawing = caps.enable;
    }
    return true;
}

bool MakeHighBytes(std::string_view charset, char32_t (&out)[128]) {
    const std::string name(charset);
    // The byte order is named in the encoding so that no byte order mark is written, which would
    // upset the four-byte test below.
    iconv_t cd = ::iconv_open("UTF-32LE", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    bool any = false;
    for (int b = 0x80; b <= 0xFF; ++b) {
        char in[1] = {static_cast<char>(b)};
        unsigned char code[8];
        char* inAt = in;
        std::size_t inLeft = 1;
        char* outAt = reinterpret_cast<char*>(code);
        std::size_t outLeft = sizeof code;
        ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
        const bool one = ::iconv(cd, &inAt, &inLeft, &outAt, &outLeft) != static_cast<std::size_t>(-1) &&
                         inLeft == 0 && sizeof code - outLeft == 4;
        // Put together byte by byte, so the host's own byte order does not matter. KOI8-R byte
        // 0xC1 yields 30 04 00 00, which is U+0430.
        const char32_t c = one ? code[0] | code[1] << 8 | code[2] << 16 | static_cast<char32_t>(code[3]) << 24 : 0;
        // Zero marks a byte that is no character by itself or is a control below 0xA0.
        out[b - 0x80] = c >= 0xA0 ? c : 0;
        any = any || out[b - 0x80] != 0;
    }
    ::iconv_close(cd);
    // Also false when no high byte stands alone as a character, as in UTF-8, where each is only
    // part of a sequence.
    return any;
}

}  // namespace vellogv::term
