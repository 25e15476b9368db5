// The terminal's character set: what each DOS glyph is sent as.
//
// A UTF-8 terminal gets every glyph as its UTF-8 (kCp866ToUnicode).  A
// terminal of an 8-bit set (KOI8-R, CP866, CP1251, ISO-8859-5 ...) gets, for
// each glyph, the first of:
//   1. its own byte in that set (through iconv);
//   2. for frames, blocks and a few signs, the character of the terminal's
//      line-drawing set (terminfo acsc), sent between smacs and rmacs;
//   3. a near character of the set (a capital Cyrillic letter the set has
//      no room for as the small one, Є as Е ...);
//   4. an ASCII look-alike ('+', '-', '|', '=', '#', '<' ...) or '?'.
// No byte 0x80-0x9F is ever sent in an 8-bit set, even where the set puts a
// letter there (CP866's capitals, KOI8-R's single-line frames): a terminal
// may take it as a C1 control (0x9B is CSI).  Nor is a control byte.
//
// Which set: $VELLOGV_CHARSET if set (e.g. KOI8-R, UTF-8), else the locale's
// (setlocale / nl_langinfo(CODESET) for LC_CTYPE); where that locale is not
// installed, the set its name gives ("ru_RU.KOI8-R").  The C/POSIX locale
// counts as UTF-8: most such terminals are UTF-8 ones whose LANG was not
// passed on (SSH, containers); VELLOGV_CHARSET=ASCII asks for plain ASCII.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vellogv::term {

struct Glyph {
    char bytes[4] = {' '};
    std::uint8_t size = 1;
    bool lineDrawing = false;  // a character of the line-drawing set
};

struct GlyphSet {
    Glyph glyphs[256];
    std::string enterLineDrawing;   // smacs
    std::string leaveLineDrawing;   // rmacs
    std::string enableLineDrawing;  // enacs, sent before the first use
};

// What terminfo says of the line-drawing set.
struct LineDrawingCaps {
    std::string pairs;  // acsc: VT100 character, then the terminal's
    std::string enter;  // smacs
    std::string leave;  // rmacs
    std::string enable; // enacs
};

// The character set to send in: VELLOGV_CHARSET, else the locale's, with
// the C/POSIX locale as UTF-8.  In iconv's naming (KOI8-R, CP1251 ...).
std::string ChosenCharset();

// Whether `charset` names UTF-8.
bool IsUtf8(std::string_view charset);

// The glyphs in `charset`; false when iconv does not know it (the glyphs
// are then UTF-8).
bool MakeGlyphSet(std::string_view charset, const LineDrawingCaps& caps, GlyphSet& out);

// What a terminal of `charset` means by each byte 0x80-0xFF it sends:
// out[byte - 0x80], 0 where the set has no character there or a C1
// control; false when iconv does not know the set or it has nothing there
// (ASCII: such a terminal's keys, if any, are UTF-8 or meta, read as such).
bool MakeHighBytes(std::string_view charset, char32_t (&out)[128]);

// The UTF-8 glyphs.
const GlyphSet& Utf8Glyphs();

}  // namespace vellogv::term
