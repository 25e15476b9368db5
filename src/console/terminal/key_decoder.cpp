#include "console/terminal/key_decoder.h"

#include <algorithm>
#include <array>
#include <optional>

#include "console/key_codes.h"
#include "console/text.h"

// How the bytes are read
// ----------------------
// First the structure, then the meaning.  An ESC starts one of: a CSI
// (ESC [ parameters 0x30-0x3F, intermediates 0x20-0x2F, a final 0x40-0x7E;
// rxvt's "CSI 7$" ends on the '$'), an SS3 (ESC O, optional parameters, one
// final), the Linux console's ESC [ [ letter, a string (OSC, DCS, APC, PM,
// SOS) up to BEL or ESC \, or ESC plus one character, which is Alt.  Only
// a complete item is looked up; one that means nothing here is dropped
// whole, so no byte of a sequence ever turns into a typed character.
//
// Alt and the DOS scan codes: DOS reported the position of the key, not
// the letter, so Alt with Shift or Caps Lock is still Alt+letter, Alt+! is
// Alt+1, and a Russian layout's Alt+ч is Alt+X.  Where several modifiers
// are held, Alt wins over Ctrl and Ctrl over Shift, as in the BIOS; a
// modifier the key had no code for is ignored.
//
// Eight-bit meta (xterm's default: Alt+x is U+00F8): a code point
// U+0080-U+00FF is read as Alt + (code point - 0x80) unless CP866 has a
// glyph for it.  Four do: NBSP, ¤, ° and ·.  Those are taken as typed
// characters, because a layout can really type them (AltGr+Space, a German
// Shift+^) while the Alt chords they stand for (Alt+Space, Alt+$, Alt+0,
// Alt+7) mean nothing to this program, and xterm is asked for ESC-prefixed
// Alt anyway.  A raw byte 0x80 or above that is not valid UTF-8 is meta too.
//
// A terminal of an 8-bit set sends each character as one byte: a byte
// 0x80 or above is that set's character, typed or after ESC (Alt+ч is
// Alt+X there too), never a UTF-8 byte, a C1 control or a learnt
// sequence's start.  Nor 8-bit meta: a Latin-1 sign (CP1251's ©) that CP866
// lacks is dropped, as is a byte that is no character of the set, because
// there an 8-bit meta key's byte is a letter's, not a code point
// U+0080-U+00FF.
//
// When the wait after a prefix runs out: ESC alone is Esc, ESC ESC two; ESC
// plus one introducer byte ("ESC [", "ESC O", "ESC P" ...) is what Alt+[,
// Alt+Shift+O or Alt+Shift+P send, so it is that Alt key; a single lead
// byte of UTF-8 is what an 8-bit meta terminal sends for Alt+letter, so it
// is meta; anything longer is half a sequence or half a character and is
// dropped.

namespace vellogv::term {
namespace {

constexpr char kEscChar = '\x1b';

constexpr KeyPress Plain(std::uint8_t c) { return {false, c}; }
constexpr KeyPress Ext(std::uint8_t c) { return {true, c}; }
bool Same(KeyPress a, KeyPress b) { return a.extended == b.extended && a.code == b.code; }

// Modifier bits as xterm numbers them (its parameter is 1 + these).
constexpr unsigned kShift = 1;
constexpr unsigned kAlt = 2;
constexpr unsigned kCtrl = 4;
constexpr unsigned kMeta = 8;  // taken as Alt

// A key and the codes DOS gave it with Shift, Ctrl and Alt; 0 where it
// gave none.
struct KeyForms {
    KeyPress normal;
    std::uint8_t shift = 0, ctrl = 0, alt = 0;
};

using namespace keys;

constexpr KeyForms kUpKey{Ext(kUp), 0, kCtrlUp, kAltUp};
constexpr KeyForms kDownKey{Ext(kDown), 0, kCtrlDown, kAltDown};
constexpr KeyForms kLeftKey{Ext(kLeft), 0, kCtrlLeft, kAltLeft};
constexpr KeyForms kRightKey{Ext(kRight), 0, kCtrlRight, kAltRight};
constexpr KeyForms kHomeKey{Ext(kHome), 0, kCtrlHome, kAltHome};
constexpr KeyForms kEndKey{Ext(kEnd), 0, kCtrlEnd, kAltEnd};
constexpr KeyForms kPgUpKey{Ext(kPgUp), 0, kCtrlPgUp, kAltPgUp};
constexpr KeyForms kPgDnKey{Ext(kPgDn), 0, kCtrlPgDn, kAltPgDn};
constexpr KeyForms kInsKey{Ext(kIns), 0, kCtrlIns, kAltIns};
constexpr KeyForms kDelKey{Ext(kDel), 0, kCtrlDel, kAltDel};
constexpr KeyForms kBackTabKey{Ext(kShiftTab), 0, kCtrlTab, kAltTab};
constexpr KeyForms kKeypadEnterKey{Plain(kEnter), 0, 0, kAltKeypadEnter};

constexpr KeyForms FunctionKey(int n) {  // n = 1..12
    if (n <= 10) return {Ext(F(n)), ShiftF(n), CtrlF(n), AltF(n)};
    return n == 11 ? KeyForms{Ext(kF11), kShiftF11, kCtrlF11, kAltF11}
                   : KeyForms{Ext(kF12), kShiftF12, kCtrlF12, kAltF12};
}

constexpr KeyForms kCursorAndEditKeys[] = {kUpKey,   kDownKey, kLeftKey, kRightKey, kHomeKey,    kEndKey,
                                           kPgUpKey, kPgDnKey, kInsKey,  kDelKey,   kBackTabKey, kKeypadEnterKey};

// The code for a key with modifiers held.
KeyPress WithModifiers(const KeyForms& f, unsigned mods) {
    if ((mods & (kAlt | kMeta)) && f.alt) return Ext(f.alt);
    if ((mods & kCtrl) && f.ctrl) return Ext(f.ctrl);
    if ((mods & kShift) && f.shift) return Ext(f.shift);
    return f.normal;
}

// ESC in front of a whole key sequence is Alt (rxvt; on the Linux console
// it is the way to type Alt+F1, which the console keeps for itself).
KeyPress AltFormOf(KeyPress k) {
    auto alt = [&](const KeyForms& f) -> std::optional<KeyPress> {
        if (Same(k, f.normal) || (k.extended && k.code != 0 && (k.code == f.shift || k.code == f.ctrl)))
            return f.alt ? Ext(f.alt) : k;
        return std::nullopt;
    };
    for (int n = 1; n <= 12; ++n)
        if (auto a = alt(FunctionKey(n))) return *a;
    for (const KeyForms& f : kCursorAndEditKeys)
        if (auto a = alt(f)) return *a;
    return k;
}

// ---- Alt + character -------------------------------------------------------

// Alt+key by the US key position of an ASCII character; 0 for none.
constexpr std::array<std::uint8_t, 128> MakeAltTable() {
    std::array<std::uint8_t, 128> t{};
    auto row = [&](const char* keys, std::uint8_t first) {
        for (std::uint8_t i = 0; keys[i]; ++i) t[static_cast<unsigned char>(keys[i])] = static_cast<std::uint8_t>(first + i);
    };
    row("qwertyuiop[]", kAltQ);
    row("asdfghjkl;'`", kAltA);
    row("\\zxcvbnm,./", kAltBackslash);
    row("1234567890-=", kAlt1);
    for (char c = 'A'; c <= 'Z'; ++c) t[static_cast<unsigned char>(c)] = t[static_cast<unsigned char>(c - 'A' + 'a')];
    // Shifted symbols sit on the same keys.
    const char* shifted = "!@#$%^&*()_+{}:\"~|<>?";
    const char* plain = "1234567890-=[];'`\\,./";
    for (int i = 0; shifted[i]; ++i) t[static_cast<unsigned char>(shifted[i])] = t[static_cast<unsigned char>(plain[i])];
    // Ctrl+Alt+letter arrives as ESC and the control byte; DOS gave Alt
    // precedence, so it is Alt+letter.  A few control bytes are keys.
    for (int c = 1; c <= 26; ++c) t[static_cast<std::size_t>(c)] = t[static_cast<std::size_t>('a' + c - 1)];
    t[kBackspace] = kAltBackspace;  // kbs=^H terminals
    t[0x7F] = kAltBackspace;
    t[kTab] = kAltTab;
    t['\n'] = kAltEnter;
    t[kEnter] = kAltEnter;
    t[kEsc] = kAltEsc;
    t[0x1C] = t[static_cast<unsigned char>('\\')];
    t[0x1D] = t[static_cast<unsigned char>(']')];
    t[0x1E] = t[static_cast<unsigned char>('6')];
    t[0x1F] = t[static_cast<unsigned char>('-')];
    return t;
}
constexpr auto kAltOfAscii = MakeAltTable();

// Russian ЙЦУКЕН letters and the QWERTY keys they lie on.
constexpr std::u32string_view kCyrillicLetters = U"йцукенгшщзхъфывапролджэячсмитьбюё";
constexpr std::string_view kQwertyKeys = "qwertyuiop[]asdfghjkl;'zxcvbnm,.`";
static_assert(kCyrillicLetters.size() == kQwertyKeys.size());

std::uint8_t AltScanOf(char32_t c) {
    if (c < 0x80) return kAltOfAscii[c];
    if (c >= 0x410 && c <= 0x42F) c += 0x20;  // upper case to lower case
    if (c == 0x401) c = 0x451;                // Ё
    auto at = kCyrillicLetters.find(c);
    if (at == std::u32string_view::npos) return 0;
    return kAltOfAscii[static_cast<unsigned char>(kQwertyKeys[at])];
}

std::optional<KeyPress> AltKey(char32_t c) {
    std::uint8_t scan = AltScanOf(c);
    if (!scan) return std::nullopt;
    return Ext(scan);
}

// ---- plain bytes and characters ----------------------------------------

std::optional<KeyPress> ControlKey(unsigned char b) {
    if (b == 0x00) return Ext(kCtrlAt);
    if (b == 0x7F) return Plain(8);
    return Plain(b);  // Enter 13, Ctrl+Enter 10, Tab 9, Ctrl+letters 1..26
}

// A character typed as a code point of 0x80 or above.
std::optional<KeyPress> TypedCharacter(char32_t c, bool metaAllowed) {
    int byte = UnicodeToCp866(c);
    if (c <= 0xFF && metaAllowed && byte < 0x20) return AltKey(c - 0x80);
    // The DOS glyphs of control bytes (☺, ←, ⌂) are characters, not Esc or
    // Ctrl keys: typing "←" must not act as Esc.
    if (byte < 0x20 || byte == 0x7F) return std::nullopt;
    return Plain(static_cast<std::uint8_t>(byte));
}

// A character reported with modifiers (xterm's modifyOtherKeys, CSI u).
std::optional<KeyPress> CharacterWithModifiers(char32_t c, unsigned mods) {
    if (mods & (kAlt | kMeta)) return AltKey(c);
    if (mods & kCtrl) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return Plain(static_cast<std::uint8_t>(c & 0x1F));
        if (c == '@' || c == ' ' || c == '2') return Ext(kCtrlAt);
        if (c == 9) return Ext(kCtrlTab);
        if (c == 13) return Plain(10);
        if (c == 127 || c == 8) return Plain(0x7F);  // DOS Ctrl+Backspace
    }
    if ((mods & kShift) && c == 9) return Ext(kShiftTab);
    if (c < 0x80) return ControlKey(static_cast<unsigned char>(c));
    return TypedCharacter(c, false);
}

// ---- UTF-8 -------------------------------------------------------------

enum class Utf8 { Valid, Incomplete, Invalid };
struct Utf8Char {
    Utf8 state;
    std::size_t length;
    char32_t code;
};

Utf8Char DecodeUtf8(std::string_view s, std::size_t i) {
    auto b = static_cast<unsigned char>(s[i]);
    std::size_t len = 0;
    char32_t c = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
    if (b >= 0xC2 && b <= 0xDF) { len = 2; c = b & 0x1F; }
    else if (b >= 0xE0 && b <= 0xEF) { len = 3; c = b & 0x0F; if (b == 0xE0) lo = 0xA0; if (b == 0xED) hi = 0x9F; }
    else if (b >= 0xF0 && b <= 0xF4) { len = 4; c = b & 0x07; if (b == 0xF0) lo = 0x90; if (b == 0xF4) hi = 0x8F; }
    else return {Utf8::Invalid, 1, 0};
    for (std::size_t k = 1; k < len; ++k) {
        if (i + k >= s.size()) return {Utf8::Incomplete, 0, 0};
        auto cont = static_cast<unsigned char>(s[i + k]);
        if (cont < (k == 1 ? lo : 0x80) || cont > (k == 1 ? hi : 0xBF)) return {Utf8::Invalid, 1, 0};
        c = (c << 6) | (cont & 0x3F);
    }
    return {Utf8::Valid, len, c};
}

// ---- 8-bit sets ----------------------------------------------------------

std::optional<KeyPress> EightBitCharacter(const KeyDecoder& d, unsigned char b) {
    const char32_t c = d.highBytes[b - 0x80];
    return c ? TypedCharacter(c, false) : std::nullopt;
}

// ---- sequence tables -----------------------------------------------------

// CSI n ~ (and rxvt's n $ ^ @).
struct TildeKey {
    int number;
    KeyForms forms;
};
constexpr TildeKey kTildeKeys[] = {
    {1, kHomeKey},  {2, kInsKey},  {3, kDelKey},  {4, kEndKey},  {5, kPgUpKey},  {6, kPgDnKey},
    {7, kHomeKey},  {8, kEndKey},  // rxvt
    {11, FunctionKey(1)}, {12, FunctionKey(2)}, {13, FunctionKey(3)}, {14, FunctionKey(4)},
    {15, FunctionKey(5)}, {17, FunctionKey(6)}, {18, FunctionKey(7)}, {19, FunctionKey(8)},
    {20, FunctionKey(9)}, {21, FunctionKey(10)}, {23, FunctionKey(11)}, {24, FunctionKey(12)},
};

// The Linux console's F13-F20, which its keymap puts on Shift+F1..F8.
struct ShiftedTildeKey {
    int number;
    std::uint8_t code;
};
constexpr ShiftedTildeKey kShiftedTildeKeys[] = {
    {25, ShiftF(1)}, {26, ShiftF(2)}, {28, ShiftF(3)}, {29, ShiftF(4)},
    {31, ShiftF(5)}, {32, ShiftF(6)}, {33, ShiftF(7)}, {34, ShiftF(8)},
};

// CSI or SS3 with a letter final, optionally "1;m" (or SS3 "m") before it.
struct FinalKey {
    char final;
    KeyForms forms;
    unsigned mods = 0;  // modifiers the final itself stands for
};
constexpr FinalKey kCsiFinals[] = {
    {'A', kUpKey},   {'B', kDownKey},         {'C', kRightKey},        {'D', kLeftKey},
    {'H', kHomeKey}, {'F', kEndKey},          {'P', FunctionKey(1)}, {'Q', FunctionKey(2)},
    {'R', FunctionKey(3)},              {'S', FunctionKey(4)}, {'Z', kBackTabKey},
    // rxvt: Shift+arrows
    {'a', kUpKey, kShift}, {'b', kDownKey, kShift}, {'c', kRightKey, kShift}, {'d', kLeftKey, kShift},
};
constexpr KeyForms Typed(char c) { return {Plain(static_cast<std::uint8_t>(c))}; }
constexpr FinalKey kSs3Finals[] = {
    {'A', kUpKey},   {'B', kDownKey}, {'C', kRightKey},        {'D', kLeftKey},
    {'H', kHomeKey}, {'F', kEndKey},  {'P', FunctionKey(1)}, {'Q', FunctionKey(2)},
    {'R', FunctionKey(3)},      {'S', FunctionKey(4)},
    // rxvt: Ctrl+arrows
    {'a', kUpKey, kCtrl}, {'b', kDownKey, kCtrl}, {'c', kRightKey, kCtrl}, {'d', kLeftKey, kCtrl},
    // The keypad in application mode: what is printed on the key.
    {'M', kKeypadEnterKey}, {'I', Typed('\t')}, {'X', Typed('=')},
    {'j', Typed('*')}, {'k', Typed('+')}, {'l', Typed(',')}, {'m', Typed('-')},
    {'n', Typed('.')}, {'o', Typed('/')}, {'p', Typed('0')}, {'q', Typed('1')},
    {'r', Typed('2')}, {'s', Typed('3')}, {'t', Typed('4')}, {'u', Typed('5')},
    {'v', Typed('6')}, {'w', Typed('7')}, {'x', Typed('8')}, {'y', Typed('9')},
};

// ESC [ [ A..E: the Linux console's F1..F5.
constexpr char kLinuxFinals[] = {'A', 'B', 'C', 'D', 'E'};

// ---- parameters ------------------------------------------------------------

struct Params {
    int value[4]{};
    int count = 0;
    bool plain = true;  // digits and ';' only: no private marker, no ':'
};

Params ParseParams(std::string_view p) {
    Params r;
    if (p.empty()) return r;
    r.count = 1;
    for (char ch : p) {
        if (ch >= '0' && ch <= '9') {
            int& v = r.value[r.count - 1];
            v = v > 99999 ? v : v * 10 + (ch - '0');
        } else if (ch == ';' && r.count < 4) {
            ++r.count;
        } else {
            r.plain = false;
        }
    }
    return r;
}

// xterm's modifier parameter, 1 + the bits.
unsigned Modifiers(int m) { return m >= 2 && m <= 16 ? static_cast<unsigned>(m - 1) : 0; }

std::optional<KeyPress> FromFinals(const FinalKey* begin, const FinalKey* end, char final, unsigned mods) {
    for (const FinalKey* k = begin; k != end; ++k)
        if (k->final == final) return WithModifiers(k->forms, mods | k->mods);
    return std::nullopt;
}

std::optional<KeyPress> CsiKey(std::string_view params, std::string_view intermediates, char final) {
    Params p = ParseParams(params);
    if (!p.plain || !intermediates.empty()) return std::nullopt;
    if (final == '~' || final == '$' || final == '^' || final == '@') {
        if (p.count == 3 && p.value[0] == 27 && final == '~')  // modifyOtherKeys
            return CharacterWithModifiers(static_cast<char32_t>(p.value[2]), Modifiers(p.value[1]));
        if (p.count < 1 || p.count > 2) return std::nullopt;
        unsigned mods = p.count == 2 ? Modifiers(p.value[1]) : 0;
        if (final == '$') mods |= kShift;
        if (final == '^') mods |= kCtrl;
        if (final == '@') mods |= kCtrl | kShift;
        for (const TildeKey& k : kTildeKeys)
            if (k.number == p.value[0]) return WithModifiers(k.forms, mods);
        if (final == '~' && p.count == 1)
            for (const ShiftedTildeKey& k : kShiftedTildeKeys)
                if (k.number == p.value[0]) return Ext(k.code);
        return std::nullopt;
    }
    if (final == 'u') {  // CSI code ; modifiers u
        if (p.count < 1 || p.count > 2) return std::nullopt;
        return CharacterWithModifiers(static_cast<char32_t>(p.value[0]), p.count == 2 ? Modifiers(p.value[1]) : 0);
    }
    unsigned mods = 0;
    if (p.count == 2 && p.value[0] == 1) mods = Modifiers(p.value[1]);
    else if (p.count != 0) return std::nullopt;  // a report (CSI row;col R ...), not a key
    return FromFinals(std::begin(kCsiFinals), std::end(kCsiFinals), final, mods);
}

std::optional<KeyPress> Ss3Key(std::string_view params, char final) {
    Params p = ParseParams(params);
    if (!p.plain || p.count > 2) return std::nullopt;
    // Old xterm and VTE put the modifier into SS3: ESC O 5 P or ESC O 1;5P.
    unsigned mods = p.count == 0 ? 0 : Modifiers(p.value[p.count - 1]);
    return FromFinals(std::begin(kSs3Finals), std::end(kSs3Finals), final, mods);
}

// ---- structure ---------------------------------------------------------

enum class Status { Incomplete, Done };

struct Item {
    Status status = Status::Done;
    std::size_t length = 0;
    std::optional<KeyPress> key;
    // For an incomplete item: how to skip the rest once it is too long.
    KeyDecoder::Skip skipAs = KeyDecoder::Skip::None;
    bool sequence = false;  // a CSI, SS3 or string (ESC before it is Alt)
    bool twice = false;     // the key was pressed twice (ESC ESC)
};

Item Incomplete(KeyDecoder::Skip how) { return {Status::Incomplete, 0, std::nullopt, how, false}; }
Item Dropped(std::size_t length) { return {Status::Done, length, std::nullopt, KeyDecoder::Skip::None, false}; }
Item Decoded(std::size_t length, std::optional<KeyPress> key, bool sequence = false) {
    return {Status::Done, length, key, KeyDecoder::Skip::None, sequence};
}

bool IsStringIntroducer(char c) { return c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X'; }
bool InRange(char c, int lo, int hi) {
    auto b = static_cast<unsigned char>(c);
    return b >= lo && b <= hi;
}

const KeyDecoder::Entry* FindExtra(const KeyDecoder& d, std::string_view seq) {
    for (const KeyDecoder::Entry& e : d.extra)
        if (e.sequence == seq) return &e;
    return nullptr;
}

// A complete sequence: a learnt one first, then the built-in meaning.  A
// sequence longer than the cap is dropped whatever it says, so that the
// result does not depend on how the bytes were split into reads.
Item Lookup(const KeyDecoder& d, std::string_view buf, std::size_t i, std::size_t length,
            std::optional<KeyPress> builtIn) {
    if (length > kMaxSequenceLength) return Decoded(length, std::nullopt, true);
    if (const KeyDecoder::Entry* e = FindExtra(d, buf.substr(i, length))) return Decoded(length, e->key, true);
    return Decoded(length, builtIn, true);
}

Item ParseCsi(const KeyDecoder& d, std::string_view buf, std::size_t i) {
    std::size_t j = i + 2;
    const std::size_t n = buf.size();
    if (j == n) return Incomplete(KeyDecoder::Skip::Csi);
    if (buf[j] == '[') {  // Linux console F1..F5
        if (j + 1 == n) return Incomplete(KeyDecoder::Skip::Csi);
        char f = buf[j + 1];
        if (!InRange(f, 0x40, 0x7E)) return Dropped(3);
        std::optional<KeyPress> key;
        for (int k = 0; k < 5; ++k)
            if (kLinuxFinals[k] == f) key = WithModifiers(FunctionKey(k + 1), 0);
        return Lookup(d, buf, i, 4, key);
    }
    if (buf[j] == 'M' && !FindExtra(d, "\x1b[M")) {  // X10 mouse report: three raw bytes follow
        // Its bytes are all 32 or more: a control byte among them (an ESC
        // above all) is the start of the next key and ends the report.
        for (std::size_t k = j + 1; k < j + 4; ++k) {
            if (k == n) return Incomplete(KeyDecoder::Skip::None);
            if (static_cast<unsigned char>(buf[k]) < 0x20) return Dropped(k - i);
        }
        return Decoded(6, std::nullopt, true);
    }
    const std::size_t paramsAt = j;
    while (j < n && InRange(buf[j], 0x30, 0x3F)) ++j;
    std::string_view params = buf.substr(paramsAt, j - paramsAt);
    // rxvt ends Shift+Home and friends on '$' (CSI 7$); a report with '$'
    // as an intermediate (CSI 1;2$y) has more than one parameter.
    if (j < n && buf[j] == '$' && !params.empty() &&
        params.find_first_not_of("0123456789") == std::string_view::npos)
        return Lookup(d, buf, i, j + 1 - i, CsiKey(params, {}, '$'));
    // Intermediates; a parameter byte after one is malformed but still part
    // of the sequence, so it must not escape as a typed character.
    const std::size_t intermediatesAt = j;
    while (j < n && InRange(buf[j], 0x20, 0x3F)) ++j;
    if (j == n) return Incomplete(KeyDecoder::Skip::Csi);
    if (!InRange(buf[j], 0x40, 0x7E)) return Dropped(j - i);  // broken off: drop what came
    return Lookup(d, buf, i, j + 1 - i,
                  CsiKey(params, buf.substr(intermediatesAt, j - intermediatesAt), buf[j]));
}

Item ParseSs3(const KeyDecoder& d, std::string_view buf, std::size_t i) {
    std::size_t j = i + 2;
    const std::size_t n = buf.size();
    while (j < n && InRange(buf[j], 0x20, 0x3F)) ++j;
    if (j == n) return Incomplete(KeyDecoder::Skip::Csi);
    if (!InRange(buf[j], 0x40, 0x7E)) return Dropped(j - i);
    return Lookup(d, buf, i, j + 1 - i, Ss3Key(buf.substr(i + 2, j - i - 2), buf[j]));
}

Item ParseString(std::string_view buf, std::size_t i) {
    const std::size_t n = buf.size();
    for (std::size_t j = i + 2; j < n; ++j) {
        if (buf[j] == '\a') return Decoded(j + 1 - i, std::nullopt, true);
        if (buf[j] == kEscChar) {
            if (j + 1 == n) return Incomplete(KeyDecoder::Skip::StringEsc);
            if (buf[j + 1] == '\\') return Decoded(j + 2 - i, std::nullopt, true);
            return Dropped(j - i);  // a new sequence cuts the string off
        }
    }
    return Incomplete(KeyDecoder::Skip::String);
}

Item ParseEscape(const KeyDecoder& d, std::string_view buf, std::size_t i) {
    const std::size_t n = buf.size();
    if (i + 1 == n) return Incomplete(KeyDecoder::Skip::None);
    const char c = buf[i + 1];
    if (c == '[') return ParseCsi(d, buf, i);
    if (c == 'O') return ParseSs3(d, buf, i);
    if (IsStringIntroducer(c)) return ParseString(buf, i);
    if (c == kEscChar) {
        if (i + 2 == n) return Incomplete(KeyDecoder::Skip::None);
        const char next = buf[i + 2];
        // Two Esc presses that arrive together (a fast double press, or
        // keys bundled by a slow link) are two Esc keys: each leaves one
        // screen.  Only ESC before a whole sequence is Alt on that key.
        if (next != '[' && next != 'O' && !IsStringIntroducer(next)) {
            Item both = Decoded(2, Plain(27));
            both.twice = true;
            return both;
        }
        Item inner = ParseEscape(d, buf, i + 1);
        if (inner.status == Status::Incomplete) return inner;
        if (!inner.sequence) return Dropped(1 + inner.length);
        const std::size_t length = 1 + inner.length;
        if (length > kMaxSequenceLength) return Decoded(length, std::nullopt, true);
        if (const KeyDecoder::Entry* e = FindExtra(d, buf.substr(i, length))) return Decoded(length, e->key, true);
        return Decoded(length, inner.key ? std::optional(AltFormOf(*inner.key)) : std::nullopt, true);
    }
    auto b = static_cast<unsigned char>(c);
    if (b < 0x80) return Decoded(2, AltKey(b));
    if (d.eightBit) {
        const char32_t letter = d.highBytes[b - 0x80];
        return Decoded(2, letter ? AltKey(letter) : std::nullopt);
    }
    Utf8Char u = DecodeUtf8(buf, i + 1);
    if (u.state == Utf8::Incomplete) return Incomplete(KeyDecoder::Skip::None);
    if (u.state == Utf8::Invalid) return Dropped(2);
    return Decoded(1 + u.length, AltKey(u.code));
}

Item ParseItem(const KeyDecoder& d, std::string_view buf, std::size_t i) {
    const auto b = static_cast<unsigned char>(buf[i]);
    if (b == 0x1B) return ParseEscape(d, buf, i);
    if (b >= 0x80 && d.eightBit) return Decoded(1, EightBitCharacter(d, b));
    // Learnt sequences that do not start with ESC (a single byte, as a
    // rule) are matched as they stand.
    const KeyDecoder::Entry* best = nullptr;
    for (const KeyDecoder::Entry& e : d.extra) {
        if (e.sequence.empty() || e.sequence[0] == kEscChar) continue;
        std::string_view rest = buf.substr(i);
        if (rest.size() < e.sequence.size()) {
            if (e.sequence.compare(0, rest.size(), rest) == 0) return Incomplete(KeyDecoder::Skip::None);
        } else if (rest.compare(0, e.sequence.size(), e.sequence) == 0 &&
                   (!best || e.sequence.size() > best->sequence.size())) {
            best = &e;
        }
    }
    if (best) return Decoded(best->sequence.size(), best->key);
    if (b < 0x80) return b >= 0x20 && b < 0x7F ? Decoded(1, Plain(b)) : Decoded(1, ControlKey(b));
    Utf8Char u = DecodeUtf8(buf, i);
    if (u.state == Utf8::Incomplete) return Incomplete(KeyDecoder::Skip::None);
    if (u.state == Utf8::Invalid) return Decoded(1, AltKey(b & 0x7Fu));  // raw 8-bit meta
    return Decoded(u.length, TypedCharacter(u.code, true));
}

// Inside a paste: drops everything up to and with the end marker.  Returns
// where decoding goes on; at the end of `buf` while the paste goes on, with
// `keep` set to the bytes that may be the start of the end marker.
std::size_t SkipPaste(KeyDecoder& d, std::string_view buf, std::size_t i, std::size_t& keep) {
    keep = 0;
    const std::size_t end = buf.find(kPasteEnd, i);
    if (end != std::string_view::npos) {
        d.inPaste = false;
        return end + kPasteEnd.size();
    }
    for (std::size_t k = std::min(kPasteEnd.size() - 1, buf.size() - i); k > 0; --k)
        if (kPasteEnd.starts_with(buf.substr(buf.size() - k))) {
            keep = k;
            break;
        }
    return buf.size();
}

// Consumes what belongs to an over-long sequence that is being skipped.
// Returns how many bytes of `bytes` it took; may leave an ESC in pending
// when the ESC that ended a string turns out to start something new.
std::size_t SkipOverlong(KeyDecoder& d, std::string_view bytes) {
    using Skip = KeyDecoder::Skip;
    std::size_t k = 0;
    while (d.skip != Skip::None && k < bytes.size()) {
        const char c = bytes[k];
        switch (d.skip) {
            case Skip::Csi:
                if (c == '$' && d.skipDigitsOnly) {  // the end of an rxvt key
                    ++k;
                    d.skip = Skip::None;
                    break;
                }
                if (!(c >= '0' && c <= '9')) d.skipDigitsOnly = false;
                if (InRange(c, 0x20, 0x3F)) { ++k; break; }
                if (InRange(c, 0x40, 0x7E)) ++k;
                d.skip = Skip::None;
                break;
            case Skip::String:
                ++k;
                if (c == '\a') d.skip = Skip::None;
                if (c == kEscChar) d.skip = Skip::StringEsc;
                break;
            case Skip::StringEsc:
                d.skip = Skip::None;
                if (c == '\\') ++k;
                else d.pending.assign(1, kEscChar);
                break;
            case Skip::None:
                break;
        }
    }
    return k;
}

}  // namespace

void DecoderFeed(KeyDecoder& decoder, std::string_view bytes, std::vector<KeyPress>& out) {
    bytes.remove_prefix(SkipOverlong(decoder, bytes));
    decoder.pending.append(bytes);
    const std::string_view buf = decoder.pending;
    std::size_t i = 0;
    std::size_t keep = 0;
    while (i < buf.size()) {
        if (decoder.inPaste) {
            i = SkipPaste(decoder, buf, i, keep);
            continue;
        }
        if (buf.substr(i).starts_with(kPasteStart)) {
            decoder.inPaste = true;
            i += kPasteStart.size();
            continue;
        }
        // An Esc key that arrived together with a paste is the Esc key,
        // not Alt on the paste's marker.
        if (buf[i] == kEscChar && buf.substr(i + 1).starts_with(kPasteStart)) {
            out.push_back(Plain(keys::kEsc));
            ++i;
            continue;
        }
        Item item = ParseItem(decoder, buf, i);
        if (item.status == Status::Incomplete) {
            if (buf.size() - i >= kMaxSequenceLength) {
                decoder.skip = item.skipAs;
                if (item.skipAs == KeyDecoder::Skip::Csi) {
                    // ESC [ params, or ESC ESC [ params for the Alt form.
                    const std::size_t at = buf[i + 1] == kEscChar ? i + 2 : i + 1;
                    const std::string_view params = buf.substr(at + 1);
                    decoder.skipDigitsOnly = buf[at] == '[' && !params.empty() &&
                                             params.find_first_not_of("0123456789") == std::string_view::npos;
                }
                i = buf.size();
            }
            break;
        }
        if (item.key) out.push_back(*item.key);
        if (item.key && item.twice) out.push_back(*item.key);
        i += item.length;
    }
    decoder.pending.erase(0, i - keep);
}

bool DecoderPending(const KeyDecoder& decoder) {
    return !decoder.pending.empty() || decoder.skip != KeyDecoder::Skip::None || decoder.inPaste;
}

void DecoderTimeout(KeyDecoder& decoder, std::vector<KeyPress>& out) {
    decoder.skip = KeyDecoder::Skip::None;
    if (decoder.inPaste) {
        decoder.inPaste = false;
        decoder.pending.clear();
        return;
    }
    std::string_view p = decoder.pending;
    std::optional<KeyPress> key;
    if (p.size() >= 2 && p[0] == kEscChar && p[1] == kEscChar) {
        if (p.size() == 2) {
            out.push_back(Plain(27));
            key = Plain(27);
        }
        p.remove_prefix(1);  // Alt on top of Alt
    }
    if (!key) {
        if (p.size() == 1 && p[0] == kEscChar) key = Plain(27);
        else if (p.size() == 2 && p[0] == kEscChar && InRange(p[1], 0x20, 0x7E)) key = AltKey(static_cast<unsigned char>(p[1]));
        else if (p.size() == 1 && InRange(p[0], 0x80, 0xFF)) key = AltKey(static_cast<unsigned char>(p[0]) & 0x7Fu);
    }
    if (key) out.push_back(*key);
    decoder.pending.clear();
}

void DecoderAddSequence(KeyDecoder& decoder, std::string_view sequence, KeyPress key) {
    if (sequence.empty()) return;
    for (KeyDecoder::Entry& e : decoder.extra)
        if (e.sequence == sequence) {
            e.key = key;
            return;
        }
    decoder.extra.push_back({std::string(sequence), key});
}

}  // namespace vellogv::term
