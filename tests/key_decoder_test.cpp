#include "console/terminal/key_decoder.h"
#include "console/terminal/charset.h"
#include "console/key_codes.h"
#include "console/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vellogv::term {
namespace {

using namespace std::string_literals;

KeyPress E(std::uint8_t code) { return {true, code}; }
KeyPress P(int code) { return {false, static_cast<std::uint8_t>(code)}; }

// Keys as text, so a mismatch shows which keys came out: "E3B P0D".
std::string Show(const std::vector<KeyPress>& keys) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string s;
    for (const KeyPress& k : keys) {
        if (!s.empty()) s += ' ';
        s += k.extended ? 'E' : 'P';
        s += kHex[k.code >> 4];
        s += kHex[k.code & 15];
    }
    return s;
}

std::string Hex(std::string_view bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string s;
    for (unsigned char b : bytes) {
        s += kHex[b >> 4];
        s += kHex[b & 15];
        s += ' ';
    }
    return s;
}

// Feeds the pieces in turn; the wait runs out only at the end.
std::vector<KeyPress> DecodePieces(KeyDecoder& d, const std::vector<std::string>& pieces) {
    std::vector<KeyPress> out;
    for (const std::string& piece : pieces) DecoderFeed(d, piece, out);
    if (DecoderPending(d)) DecoderTimeout(d, out);
    EXPECT_FALSE(DecoderPending(d));
    return out;
}

std::vector<KeyPress> Decode(const std::string& bytes) {
    KeyDecoder d;
    return DecodePieces(d, {bytes});
}

std::vector<KeyPress> DecodeBytewise(KeyDecoder& d, const std::string& bytes) {
    std::vector<std::string> pieces;
    for (char c : bytes) pieces.emplace_back(1, c);
    return DecodePieces(d, pieces);
}

struct Case {
    const char* what;
    std::string bytes;
    std::vector<KeyPress> keys;
};

// A complete key must come out at once, without waiting for the timeout,
// and the same keys must come out whatever way the bytes are split.
void CheckCases(const std::vector<Case>& cases, KeyDecoder base = {}) {
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " = " + Hex(c.bytes));
        {
            KeyDecoder d = base;
            std::vector<KeyPress> out;
            DecoderFeed(d, c.bytes, out);
            EXPECT_FALSE(DecoderPending(d)) << "waits for more after a complete key";
            EXPECT_EQ(Show(out), Show(c.keys));
        }
        for (std::size_t split = 1; split < c.bytes.size(); ++split) {
            KeyDecoder d = base;
            EXPECT_EQ(Show(DecodePieces(d, {c.bytes.substr(0, split), c.bytes.substr(split)})), Show(c.keys))
                << "split after byte " << split;
        }
        KeyDecoder d = base;
        EXPECT_EQ(Show(DecodeBytewise(d, c.bytes)), Show(c.keys)) << "byte by byte";
    }
}

TEST(KeyDecoder, Xterm) {
    CheckCases({
        {"F1", "\x1bOP", {E(keys::F(1))}},
        {"F2", "\x1bOQ", {E(keys::F(2))}},
        {"F3", "\x1bOR", {E(keys::F(3))}},
        {"F4", "\x1bOS", {E(keys::F(4))}},
        {"F5", "\x1b[15~", {E(keys::F(5))}},
        {"F10", "\x1b[21~", {E(keys::F(10))}},
        {"F11", "\x1b[23~", {E(keys::kF11)}},
        {"F12", "\x1b[24~", {E(keys::kF12)}},
        {"Alt+F1 (kf49)", "\x1b[1;3P", {E(keys::AltF(1))}},
        {"Up", "\x1b[A", {E(keys::kUp)}},
        {"Down", "\x1b[B", {E(keys::kDown)}},
        {"Right", "\x1b[C", {E(keys::kRight)}},
        {"Left", "\x1b[D", {E(keys::kLeft)}},
        {"Home", "\x1b[H", {E(keys::kHome)}},
        {"End", "\x1b[F", {E(keys::kEnd)}},
        {"PgUp", "\x1b[5~", {E(keys::kPgUp)}},
        {"PgDn", "\x1b[6~", {E(keys::kPgDn)}},
        {"Ins", "\x1b[2~", {E(keys::kIns)}},
        {"Del", "\x1b[3~", {E(keys::kDel)}},
        {"Shift+Tab", "\x1b[Z", {E(keys::kShiftTab)}},
        {"app Up", "\x1bOA", {E(keys::kUp)}},
        {"app Down", "\x1bOB", {E(keys::kDown)}},
        {"app Right", "\x1bOC", {E(keys::kRight)}},
        {"app Left", "\x1bOD", {E(keys::kLeft)}},
        {"app Home", "\x1bOH", {E(keys::kHome)}},
        {"app End", "\x1bOF", {E(keys::kEnd)}},
        {"Enter", "\r", {P(13)}},
        {"Backspace", "\x7f", {P(8)}},
        {"Alt+x, metaSendsEscape", "\x1bx", {E(keys::kAltX)}},
        {"Alt+x, eight-bit meta", "\xc3\xb8", {E(keys::kAltX)}},
        {"Alt+m, eight-bit meta", "\xc3\xad", {E(keys::kAltM)}},
    });
}

TEST(KeyDecoder, XtermModifierForms) {
    CheckCases({
        {"Shift+F1", "\x1b[1;2P", {E(keys::ShiftF(1))}},
        {"Ctrl+F1", "\x1b[1;5P", {E(keys::CtrlF(1))}},
        {"Alt+F2", "\x1b[1;3Q", {E(keys::AltF(2))}},
        {"Shift+F3 (kf15)", "\x1b[1;2R", {E(keys::ShiftF(3))}},
        {"Alt+F4", "\x1b[1;3S", {E(keys::AltF(4))}},
        {"Alt+F5", "\x1b[15;3~", {E(keys::AltF(5))}},
        {"Shift+F10", "\x1b[21;2~", {E(keys::ShiftF(10))}},
        {"Ctrl+F10", "\x1b[21;5~", {E(keys::CtrlF(10))}},
        {"Alt+F10", "\x1b[21;3~", {E(keys::AltF(10))}},
        {"Shift+F11", "\x1b[23;2~", {E(keys::kShiftF11)}},
        {"Ctrl+F12", "\x1b[24;5~", {E(keys::kCtrlF12)}},
        {"Alt+F12", "\x1b[24;3~", {E(keys::kAltF12)}},
        {"Ctrl+Alt+F1: Alt wins", "\x1b[1;7P", {E(keys::AltF(1))}},
        {"Ctrl+Shift+F1: Ctrl wins", "\x1b[1;6P", {E(keys::CtrlF(1))}},
        {"Meta bit as Alt", "\x1b[1;9P", {E(keys::AltF(1))}},
        {"Alt+Up", "\x1b[1;3A", {E(keys::kAltUp)}},
        {"Alt+Down", "\x1b[1;3B", {E(keys::kAltDown)}},
        {"Ctrl+Up", "\x1b[1;5A", {E(keys::kCtrlUp)}},
        {"Ctrl+Down", "\x1b[1;5B", {E(keys::kCtrlDown)}},
        {"Ctrl+Right", "\x1b[1;5C", {E(keys::kCtrlRight)}},
        {"Ctrl+Left", "\x1b[1;5D", {E(keys::kCtrlLeft)}},
        {"Shift+Up: no DOS code, plain Up", "\x1b[1;2A", {E(keys::kUp)}},
        {"Ctrl+Home", "\x1b[1;5H", {E(keys::kCtrlHome)}},
        {"Ctrl+End", "\x1b[1;5F", {E(keys::kCtrlEnd)}},
        {"Alt+PgUp", "\x1b[5;3~", {E(keys::kAltPgUp)}},
        {"Ctrl+PgUp", "\x1b[5;5~", {E(keys::kCtrlPgUp)}},
        {"Ctrl+PgDn", "\x1b[6;5~", {E(keys::kCtrlPgDn)}},
        {"Alt+Del", "\x1b[3;3~", {E(keys::kAltDel)}},
        {"Ctrl+Ins", "\x1b[2;5~", {E(keys::kCtrlIns)}},
        {"old SS3 modifier form Alt+F1", "\x1bO1;3P", {E(keys::AltF(1))}},
        {"old SS3 modifier form Ctrl+F1", "\x1bO5P", {E(keys::CtrlF(1))}},
        {"modifyOtherKeys Alt+x", "\x1b[27;3;120~", {E(keys::kAltX)}},
        {"CSI u Alt+x", "\x1b[120;3u", {E(keys::kAltX)}},
        {"CSI u Ctrl+a", "\x1b[97;5u", {P(1)}},
        {"CSI u Esc", "\x1b[27u", {P(27)}},
    });
}

TEST(KeyDecoder, TmuxAndScreen) {
    CheckCases({
        {"tmux F1", "\x1bOP", {E(keys::F(1))}},
        {"tmux Alt+F1", "\x1b[1;3P", {E(keys::AltF(1))}},
        {"tmux Home", "\x1b[1~", {E(keys::kHome)}},
        {"tmux End", "\x1b[4~", {E(keys::kEnd)}},
        {"tmux Alt+Home", "\x1b[1;3H", {E(keys::kAltHome)}},
        {"tmux Ctrl+End", "\x1b[4;5~", {E(keys::kCtrlEnd)}},
        {"tmux Alt+x", "\x1bx", {E(keys::kAltX)}},
        {"screen F2", "\x1bOQ", {E(keys::F(2))}},
        {"screen Home", "\x1b[1~", {E(keys::kHome)}},
        {"screen End", "\x1b[4~", {E(keys::kEnd)}},
        {"screen app Up", "\x1bOA", {E(keys::kUp)}},
        {"screen PgDn", "\x1b[6~", {E(keys::kPgDn)}},
    });
}

TEST(KeyDecoder, LinuxConsole) {
    CheckCases({
        {"F1", "\x1b[[A", {E(keys::F(1))}},
        {"F2", "\x1b[[B", {E(keys::F(2))}},
        {"F3", "\x1b[[C", {E(keys::F(3))}},
        {"F4", "\x1b[[D", {E(keys::F(4))}},
        {"F5", "\x1b[[E", {E(keys::F(5))}},
        {"F6", "\x1b[17~", {E(keys::F(6))}},
        {"Shift+F1 (kf13)", "\x1b[25~", {E(keys::ShiftF(1))}},
        {"Shift+F2", "\x1b[26~", {E(keys::ShiftF(2))}},
        {"Home", "\x1b[1~", {E(keys::kHome)}},
        {"End", "\x1b[4~", {E(keys::kEnd)}},
        {"Up", "\x1b[A", {E(keys::kUp)}},
        {"Alt+x", "\x1bx", {E(keys::kAltX)}},
        // The console keeps Alt+F1 for itself; Esc then F1 stands in for it.
        {"Esc, F1 = Alt+F1", "\x1b\x1b[[A", {E(keys::AltF(1))}},
        {"Esc, F2 = Alt+F2", "\x1b\x1b[[B", {E(keys::AltF(2))}},
        {"Esc, Home = Alt+Home", "\x1b\x1b[1~", {E(keys::kAltHome)}},
    });
}

TEST(KeyDecoder, Rxvt) {
    CheckCases({
        {"F1", "\x1b[11~", {E(keys::F(1))}},
        {"F2", "\x1b[12~", {E(keys::F(2))}},
        {"F4", "\x1b[14~", {E(keys::F(4))}},
        {"Alt+F1", "\x1b\x1b[11~", {E(keys::AltF(1))}},
        {"Alt+F2", "\x1b\x1b[12~", {E(keys::AltF(2))}},
        {"Home", "\x1b[7~", {E(keys::kHome)}},
        {"End", "\x1b[8~", {E(keys::kEnd)}},
        {"Shift+Home", "\x1b[7$", {E(keys::kHome)}},
        {"Ctrl+Home", "\x1b[7^", {E(keys::kCtrlHome)}},
        {"Ctrl+End", "\x1b[8^", {E(keys::kCtrlEnd)}},
        {"Ctrl+PgUp", "\x1b[5^", {E(keys::kCtrlPgUp)}},
        {"Ctrl+F1", "\x1b[11^", {E(keys::CtrlF(1))}},
        {"Shift+F11", "\x1b[23$", {E(keys::kShiftF11)}},
        {"Ctrl+F12", "\x1b[24^", {E(keys::kCtrlF12)}},
        {"Ctrl+Shift+Ins", "\x1b[2@", {E(keys::kCtrlIns)}},
        {"Shift+Up", "\x1b[a", {E(keys::kUp)}},
        {"Shift+Left", "\x1b[d", {E(keys::kLeft)}},
        {"Ctrl+Up", "\x1bOa", {E(keys::kCtrlUp)}},
        {"Ctrl+Right", "\x1bOc", {E(keys::kCtrlRight)}},
        {"Alt+Up", "\x1b\x1b[A", {E(keys::kAltUp)}},
        {"Alt+PgUp", "\x1b\x1b[5~", {E(keys::kAltPgUp)}},
        {"Alt+Ctrl+Home: Alt wins", "\x1b\x1b[7^", {E(keys::kAltHome)}},
        {"Alt+Ctrl+Up", "\x1b\x1bOa", {E(keys::kAltUp)}},
        {"Alt+x", "\x1bx", {E(keys::kAltX)}},
    });
}

TEST(KeyDecoder, VteAndWindowsTerminal) {
    CheckCases({
        {"VTE F1", "\x1bOP", {E(keys::F(1))}},
        {"VTE Alt+F1", "\x1b[1;3P", {E(keys::AltF(1))}},
        {"VTE Home", "\x1b[H", {E(keys::kHome)}},
        {"VTE app End", "\x1bOF", {E(keys::kEnd)}},
        {"VTE Alt+x", "\x1bx", {E(keys::kAltX)}},
        {"Windows Terminal Ctrl+Enter", "\n", {P(10)}},
        {"Windows Terminal Alt+PgDn", "\x1b[6;3~", {E(keys::kAltPgDn)}},
    });
}

TEST(KeyDecoder, KeypadApplicationMode) {
    CheckCases({
        {"keypad Enter", "\x1bOM", {P(13)}},
        {"keypad 0", "\x1bOp", {P('0')}},
        {"keypad 5", "\x1bOu", {P('5')}},
        {"keypad 9", "\x1bOy", {P('9')}},
        {"keypad +", "\x1bOk", {P('+')}},
        {"keypad -", "\x1bOm", {P('-')}},
        {"keypad *", "\x1bOj", {P('*')}},
        {"keypad /", "\x1bOo", {P('/')}},
        {"Alt+keypad Enter", "\x1b\x1bOM", {E(keys::kAltKeypadEnter)}},
    });
}

TEST(KeyDecoder, ControlBytes) {
    CheckCases({
        {"Ctrl+Space", "\0"s, {E(keys::kCtrlAt)}},
        {"Ctrl+A", "\x01", {P(1)}},
        {"Ctrl+Z", "\x1a", {P(26)}},
        {"Tab", "\t", {P(9)}},
        {"Ctrl+H", "\x08", {P(8)}},
        {"Ctrl+Enter", "\n", {P(10)}},
        {"Ctrl+\\", "\x1c", {P(0x1C)}},
        {"Enter Enter", "\r\r", {P(13), P(13)}},
    });
}

// Alt+letter by ESC, upper case (Shift or Caps Lock) and eight-bit meta, in
// every form the same DOS code: the scan code of the key.
TEST(KeyDecoder, AltLetters) {
    using namespace keys;
    const std::pair<char, std::uint8_t> kAltCodes[] = {
        {'a', kAltA}, {'b', kAltB}, {'c', kAltC}, {'d', kAltD}, {'e', kAltE}, {'f', kAltF}, {'g', kAltG},
        {'h', kAltH}, {'i', kAltI}, {'j', kAltJ}, {'k', kAltK}, {'l', kAltL}, {'m', kAltM}, {'n', kAltN},
        {'o', kAltO}, {'p', kAltP}, {'q', kAltQ}, {'r', kAltR}, {'s', kAltS}, {'t', kAltT}, {'u', kAltU},
        {'v', kAltV}, {'w', kAltW}, {'x', kAltX}, {'y', kAltY}, {'z', kAltZ},
    };
    std::vector<Case> cases;
    for (auto [letter, code] : kAltCodes) {
        const char upper = static_cast<char>(letter - 'a' + 'A');
        cases.push_back({"ESC letter", "\x1b"s + letter, {E(code)}});
        // ESC O, ESC P and ESC X also start sequences: as Alt they are told
        // apart by the wait, like a lone Esc.
        if (upper == 'O' || upper == 'P' || upper == 'X') EXPECT_EQ(Show(Decode("\x1b"s + upper)), Show({E(code)}));
        else cases.push_back({"ESC capital", "\x1b"s + upper, {E(code)}});
        // xterm's eightBitInput: U+0080 + the letter, in UTF-8.
        const unsigned meta = 0x80u + static_cast<unsigned char>(letter);
        cases.push_back({"UTF-8 meta", std::string{static_cast<char>(0xC0 | (meta >> 6)),
                                                   static_cast<char>(0x80 | (meta & 0x3F))},
                         {E(code)}});
    }
    CheckCases(cases);
}

TEST(KeyDecoder, AltDigitsAndSymbols) {
    CheckCases({
        {"Alt+1", "\x1b" "1", {E(keys::AltDigit(1))}},
        {"Alt+9", "\x1b" "9", {E(keys::AltDigit(9))}},
        {"Alt+0", "\x1b" "0", {E(keys::kAlt0)}},
        {"Alt+-", "\x1b-", {E(keys::kAltMinus)}},
        {"Alt+=", "\x1b=", {E(keys::kAltEquals)}},
        {"Alt+Shift+1 is Alt+1", "\x1b!", {E(keys::AltDigit(1))}},
        {"Alt+Shift+= is Alt+=", "\x1b+", {E(keys::kAltEquals)}},
        {"Alt+;", "\x1b;", {E(keys::kAltSemicolon)}},
        {"Alt+,", "\x1b,", {E(keys::kAltComma)}},
        {"Alt+Enter", "\x1b\r", {E(keys::kAltEnter)}},
        {"Alt+Backspace", "\x1b\x7f", {E(keys::kAltBackspace)}},
        {"Alt+Tab", "\x1b\t", {E(keys::kAltTab)}},
        {"Ctrl+Alt+X is Alt+X", "\x1b\x18", {E(keys::kAltX)}},
    });
}

// With a Russian layout the letter arrives, not the key; DOS gave the key.
TEST(KeyDecoder, CyrillicAltLetters) {
    const std::u32string letters = U"йцукенгшщзхъфывапролджэячсмитьбюё";
    using namespace keys;
    const std::uint8_t codes[] = {kAltQ, kAltW, kAltE, kAltR, kAltT, kAltY, kAltU, kAltI, kAltO, kAltP,
                                  kAltLeftBracket, kAltRightBracket, kAltA, kAltS, kAltD, kAltF, kAltG,
                                  kAltH, kAltJ, kAltK, kAltL, kAltSemicolon, kAltQuote, kAltZ, kAltX,
                                  kAltC, kAltV, kAltB, kAltN, kAltM, kAltComma, kAltPeriod, kAltBackquote};
    ASSERT_EQ(letters.size(), std::size(codes));
    std::vector<Case> cases;
    for (std::size_t i = 0; i < letters.size(); ++i) {
        char32_t lower = letters[i];
        char32_t upper = lower == U'ё' ? U'Ё' : lower - 0x20;
        for (char32_t c : {lower, upper}) {
            std::string utf8 = "\x1b";
            AppendUtf8(utf8, c);
            cases.push_back({"ESC Cyrillic letter", utf8, {E(codes[i])}});
        }
    }
    CheckCases(cases);
    EXPECT_EQ(Show(Decode("\x1b\xd1\x87")), Show({E(keys::kAltX)}));  // ESC ч: Alt+X ends the program
    EXPECT_EQ(Show(Decode("\x1b\xd1\x8c")), Show({E(keys::kAltM)}));  // ESC ь: Alt+M
}

TEST(KeyDecoder, TypedCharacters) {
    CheckCases({
        {"Cyrillic word", "Привет", {P(0x8F), P(0xE0), P(0xA8), P(0xA2), P(0xA5), P(0xE2)}},
        {"Ё and ё", "Ёё", {P(0xF0), P(0xF1)}},
        {"box drawing", "═", {P(0xCD)}},
        {"degree sign", "°", {P(0xF8)}},
        {"no-break space", "\xc2\xa0", {P(0xFF)}},
        {"digits", "2024", {P('2'), P('0'), P('2'), P('4')}},
        {"no CP866 byte: dropped", "€x", {P('x')}},
        {"a control glyph does not act as Esc", "←x", {P('x')}},
        {"a control glyph does not act as Ctrl+A", "☺x", {P('x')}},
        {"C1 control in UTF-8: Alt+Enter", "\xc2\x8d", {E(keys::kAltEnter)}},
        // Not UTF-8, so each byte is 8-bit meta: E0 Alt+`, 80 nothing, B8 Alt+8.
        {"over-long form of '8' is no digit", "\xe0\x80\xb8", {E(keys::kAltBackquote), E(keys::AltDigit(8))}},
        {"a surrogate half is no character", "\xed\xa0\x80", {E(keys::kAltM)}},  // ED Alt+m, A0 80 nothing
    });
}

// Which of U+00A0..U+00FF are characters and which are Alt chords: only the
// four that CP866 can show as a printable byte are typed characters.
TEST(KeyDecoder, EightBitMetaRange) {
    std::vector<char32_t> typed;
    for (char32_t c = 0xA0; c <= 0xFF; ++c) {
        std::string utf8;
        AppendUtf8(utf8, c);
        std::vector<KeyPress> out = Decode(utf8);
        ASSERT_LE(out.size(), 1u) << std::hex << static_cast<unsigned>(c);
        if (!out.empty() && !out[0].extended) typed.push_back(c);
    }
    EXPECT_EQ(typed, (std::vector<char32_t>{0xA0, 0xA4, 0xB0, 0xB7}));
}

// Bytes 0x80 and above that are not UTF-8: an 8-bit terminal's meta.
TEST(KeyDecoder, RawMetaBytes) {
    EXPECT_EQ(Show(Decode("\xf8")), Show({E(keys::kAltX)}));        // never a UTF-8 lead: Alt+x at once
    EXPECT_EQ(Show(Decode("\xe1z")), Show({E(keys::kAltA), P('z')}));   // a lead byte that no continuation follows
    EXPECT_EQ(Show(Decode("\xed" "q")), Show({E(keys::kAltM), P('q')}));
    KeyDecoder d;
    std::vector<KeyPress> out;
    DecoderFeed(d, "\xe8", out);
    EXPECT_TRUE(DecoderPending(d));  // might be the start of a character
    DecoderTimeout(d, out);
    EXPECT_EQ(Show(out), Show({E(keys::kAltH)}));     // alone after the wait: Alt+h
}

// A terminal of an 8-bit set sends each character as one byte, which is
// that set's character: Alt+ч is still Alt+X, and a byte that is no
// character here (0x9B is CSI in C1, a KOI8-R or CP1251 sign CP866 lacks)
// is dropped, never the start of a sequence or 8-bit meta.
TEST(KeyDecoder, EightBitSets) {
    struct Set {
        const char* name;
        std::string che, bigChe, ef, yo, dropped;  // ч Ч ф ё, then bytes that are nothing
    };
    const Set sets[] = {
        {"KOI8-R", "\xde", "\xfe", "\xc6", "\xa3", "\x9b\x93\x9d\xbf"},  // ⌡ ⌠ ² ©
        {"CP1251", "\xf7", "\xd7", "\xf4", "\xb8", "\x9b\x98\x88\xa9"},  // › (none) € ©
        {"CP866", "\xe7", "\x97", "\xe4", "\xf1", ""},                    // every byte a glyph
        {"ISO-8859-5", "\xe7", "\xc7", "\xe4", "\xf1", "\x9b\x85\xfd"},  // CSI NEL §
    };
    using namespace keys;
    for (const Set& set : sets) {
        SCOPED_TRACE(set.name);
        KeyDecoder d;
        ASSERT_TRUE(MakeHighBytes(set.name, d.highBytes));
        d.eightBit = true;
        std::vector<Case> cases = {
            {"Alt+ч", "\x1b" + set.che, {E(kAltX)}},
            {"Alt+Ч", "\x1b" + set.bigChe, {E(kAltX)}},
            {"Alt+ф", "\x1b" + set.ef, {E(kAltA)}},
            {"Alt+ё", "\x1b" + set.yo, {E(kAltBackquote)}},
            {"typed ч Ч ё", set.che + set.bigChe + set.yo, {P(0xE7), P(0x97), P(0xF1)}},
            {"ч before a sequence", set.che + "\x1b[A", {P(0xE7), E(kUp)}},
        };
        for (char b : set.dropped) {
            cases.push_back({"no character: dropped", std::string(1, b) + "A", {P('A')}});
            cases.push_back({"Alt on no character: dropped", "\x1b" + std::string(1, b) + "A", {P('A')}});
        }
        CheckCases(cases, d);
    }
    // Every byte with a letter of the set means what the letter means in
    // UTF-8, typed and after ESC.
    for (const Set& set : sets) {
        KeyDecoder d;
        ASSERT_TRUE(MakeHighBytes(set.name, d.highBytes));
        d.eightBit = true;
        for (int b = 0x80; b <= 0xFF; ++b) {
            const char32_t c = d.highBytes[b - 0x80];
            if (c < 0x400) continue;  // the Latin-1 signs are 8-bit meta in UTF-8, not here
            SCOPED_TRACE(std::string(set.name) + " byte " + Hex(std::string(1, static_cast<char>(b))));
            std::string utf8;
            AppendUtf8(utf8, c);
            KeyDecoder e = d;
            EXPECT_EQ(Show(DecodePieces(e, {std::string(1, static_cast<char>(b))})), Show(Decode(utf8)));
            e = d;
            EXPECT_EQ(Show(DecodePieces(e, {"\x1b" + std::string(1, static_cast<char>(b))})),
                      Show(Decode("\x1b" + utf8)));
        }
    }
    // ASCII has nothing above 0x7F to read in: such a terminal is read as
    // a UTF-8 one (its high bytes, if any, are UTF-8 or 8-bit meta).
    char32_t none[128];
    EXPECT_FALSE(MakeHighBytes("ASCII", none));
}

TEST(KeyDecoder, LoneEscWaitsForTheTimeout) {
    KeyDecoder d;
    std::vector<KeyPress> out;
    DecoderFeed(d, "\x1b", out);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(DecoderPending(d));
    DecoderTimeout(d, out);
    EXPECT_EQ(Show(out), "P1B");
    EXPECT_FALSE(DecoderPending(d));
    // The decoder goes on normally afterwards.
    DecoderFeed(d, "\x1bOP", out);
    EXPECT_EQ(Show(out), Show({P(keys::kEsc), E(keys::kF1)}));
}

TEST(KeyDecoder, WhatTheTimeoutMakesOfAPrefix) {
    const struct {
        const char* what;
        std::string bytes;
        std::vector<KeyPress> keys;
    } cases[] = {
        {"Esc", "\x1b", {P(keys::kEsc)}},
        {"Esc Esc", "\x1b\x1b", {P(keys::kEsc), P(keys::kEsc)}},
        {"Alt+[", "\x1b[", {E(keys::kAltLeftBracket)}},
        {"Alt+Shift+O", "\x1bO", {E(keys::kAltO)}},
        {"Alt+Shift+P", "\x1bP", {E(keys::kAltP)}},
        {"Alt+Shift+X (Caps Lock on)", "\x1bX", {E(keys::kAltX)}},
        {"half a CSI", "\x1b[1;", {}},
        {"half a modified key", "\x1b[15;3", {}},
        {"half a Linux F-key", "\x1b[[", {}},
        {"half a string", "\x1b]11;rgb:", {}},
        {"ESC and half a character", "\x1b\xd1", {}},
        {"a lone lead byte: 8-bit meta", "\xd0", {E(keys::kAltP)}},
        {"two bytes of a three-byte character", "\xe2\x95", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KeyDecoder d;
        std::vector<KeyPress> out;
        DecoderFeed(d, c.bytes, out);
        EXPECT_TRUE(out.empty());
        ASSERT_TRUE(DecoderPending(d));
        DecoderTimeout(d, out);
        EXPECT_EQ(Show(out), Show(c.keys));
        EXPECT_FALSE(DecoderPending(d));
    }
}

TEST(KeyDecoder, EscEsc) {
    CheckCases({
        {"Esc Esc then a key: two Escs, not Esc and Alt+X", "\x1b\x1bx", {P(27), P(27), P('x')}},
        {"Esc Esc Esc Esc then a key", "\x1b\x1b\x1b\x1bx", {P(27), P(27), P(27), P(27), P('x')}},
    });
}

// Whatever the decoder does not know is dropped whole, and the key after it
// still comes through.
TEST(KeyDecoder, UnknownSequencesAreSwallowed) {
    CheckCases({
        {"a stray paste end marker", "\x1b[201~x", {P('x')}},
        {"X10 mouse report", "\x1b[M !!x", {P('x')}},
        {"X10 mouse report, high bytes", "\x1b[M\xff\xc3\xb8x", {P('x')}},
        {"SGR mouse press", "\x1b[<0;12;5Mx", {P('x')}},
        {"SGR mouse release", "\x1b[<0;12;5mx", {P('x')}},
        {"cursor position report", "\x1b[12;40Rx", {P('x')}},
        {"device attributes", "\x1b[?64;1;2;6;22cx", {P('x')}},
        {"secondary device attributes", "\x1b[>41;380;0cx", {P('x')}},
        {"mode report", "\x1b[?2004;2$yx", {P('x')}},
        {"focus in", "\x1b[Ix", {P('x')}},
        {"unknown function key", "\x1b[99~x", {P('x')}},
        {"unknown modified key", "\x1b[1;3Yx", {P('x')}},
        {"unknown SS3 key", "\x1bOzx", {P('x')}},
        {"malformed: parameter after intermediate", "\x1b[ 1Ax", {P('x')}},
        {"kitty key without a CP866 byte", "\x1b[57399ux", {P('x')}},
        {"OSC answer, BEL", "\x1b]11;rgb:ffff/ffff/ffff\ax", {P('x')}},
        {"OSC answer, ST", "\x1b]11;rgb:0000/0000/0000\x1b\\x", {P('x')}},
        {"DCS answer", "\x1bP>|xterm(380)\x1b\\x", {P('x')}},
        {"APC", "\x1b_Gi=31;OK\x1b\\x", {P('x')}},
        {"PM", "\x1b^privacy\ax", {P('x')}},
        {"OSC with UTF-8 inside", "\x1b]2;Привет\a\x1bOP", {E(keys::F(1))}},
        {"a string cut off by a new sequence", "\x1b]2;tit\x1b[A", {E(keys::kUp)}},
        {"a CSI cut off by a control byte", "\x1b[12\r", {P(13)}},
        {"a CSI cut off by ESC", "\x1b[1;\x1b[B", {E(keys::kDown)}},
        {"Esc before a string", "\x1b\x1b]0;x\ax", {P('x')}},
        {"Esc before an unknown sequence", "\x1b\x1b[99~x", {P('x')}},
    });
}

// A paste is dropped whole, whatever it holds and however it is split;
// the keys before and after it are kept.
TEST(KeyDecoder, BracketedPasteIsDroppedWhole) {
    CheckCases({
        {"a line with its newline", "\x1b[200~19/07/0821\r\x1b[201~", {}},
        {"around typed keys", "a\x1b[200~b\x1b[201~c", {P('a'), P('c')}},
        {"key sequences inside", "\x1b[200~\x1bOP\x1b[A\x1bx\x1b\x1b\x1b]0;t\a\x1b[201~\x1b[B", {E(keys::kDown)}},
        {"a start marker inside", "\x1b[200~\x1b[200~x\x1b[201~y", {P('y')}},
        {"half an end marker inside", "\x1b[200~\x1b[201\x1b[20x\x1b[201~y", {P('y')}},
        {"Cyrillic and lone UTF-8 bytes", "\x1b[200~Привет\xd0\xc3\x1b[201~\r", {P(13)}},
        {"two pastes", "\x1b[200~1\x1b[201~2\x1b[200~3\x1b[201~", {P('2')}},
        {"Esc just before it, in the same read", "\x1b\x1b[200~x\r\x1b[201~", {P(keys::kEsc)}},
    });
    // Longer than any sequence: still dropped, in reads of any size.
    const std::string text(5000, '\r');
    const std::string paste = std::string(kPasteStart) + text + std::string(kPasteEnd) + "x";
    KeyDecoder d;
    std::vector<KeyPress> out;
    for (std::size_t at = 0; at < paste.size(); at += 256) DecoderFeed(d, paste.substr(at, 256), out);
    EXPECT_EQ(Show(out), "P78");
    EXPECT_FALSE(DecoderPending(d));
}

// The end marker lost: the paste waits (the backend then waits
// kPasteSilenceMs), and when the wait runs out the paste is over and the
// next keys count again.
TEST(KeyDecoder, APasteWithoutItsEndEndsWithTheWait) {
    KeyDecoder d;
    std::vector<KeyPress> out;
    DecoderFeed(d, "\x1b[200~abc\r\x1b[20", out);
    EXPECT_TRUE(d.inPaste);
    EXPECT_TRUE(DecoderPending(d));
    DecoderTimeout(d, out);
    EXPECT_FALSE(DecoderPending(d));
    DecoderFeed(d, "x\x1bOP", out);
    EXPECT_EQ(Show(out), Show({P('x'), E(keys::kF1)}));
}

TEST(KeyDecoder, OverLongGarbageIsCapped) {
    const std::string longCsi = "\x1b[" + std::string(200, '1');
    const std::string longOsc = "\x1b]" + std::string(1000, 'a');
    {
        SCOPED_TRACE("a long CSI that ends");
        KeyDecoder d;
        std::vector<KeyPress> out;
        for (char c : longCsi + "A" + "x") {
            DecoderFeed(d, std::string(1, c), out);
            ASSERT_LE(d.pending.size(), kMaxSequenceLength);
        }
        EXPECT_EQ(Show(out), "P78");
        EXPECT_FALSE(DecoderPending(d));
        EXPECT_EQ(Show(Decode(longCsi + "Ax")), Show({P('x')}));
    }
    {
        SCOPED_TRACE("a long CSI that never ends does not stall the keys after the wait");
        KeyDecoder d;
        std::vector<KeyPress> out;
        DecoderFeed(d, longCsi, out);
        EXPECT_LE(d.pending.size(), kMaxSequenceLength);
        EXPECT_TRUE(DecoderPending(d));
        DecoderTimeout(d, out);
        DecoderFeed(d, "7", out);
        EXPECT_EQ(Show(out), "P37");
    }
    {
        SCOPED_TRACE("a long unterminated string");
        KeyDecoder d;
        std::vector<KeyPress> out;
        DecoderFeed(d, longOsc, out);
        EXPECT_LE(d.pending.size(), kMaxSequenceLength);
        DecoderFeed(d, "more", out);
        EXPECT_TRUE(out.empty());
        DecoderTimeout(d, out);
        DecoderFeed(d, "q", out);
        EXPECT_EQ(Show(out), "P71");
    }
    // Too long to be held whole, so not a key whichever way it arrives,
    // though its parameters (0...01;3) would read as Alt+F1.
    CheckCases({{"over-long key sequence", "\x1b[" + std::string(70, '0') + "1;3Px", {P('x')}}});
    EXPECT_EQ(Show(Decode(longOsc + "\aq")), Show({P('q')}));
    EXPECT_EQ(Show(Decode(longOsc + "\x1b\\q")), Show({P('q')}));
    EXPECT_EQ(Show(Decode(longOsc + "\x1b[Aq")), Show({E(keys::kUp), P('q')}));
    KeyDecoder d;
    EXPECT_EQ(Show(DecodeBytewise(d, longOsc + "\x1b\x1b[11~q")), Show({E(keys::kAltF1), P('q')}));
}

TEST(KeyDecoder, LearntSequencesComeFirst) {
    KeyDecoder base;
    DecoderAddSequence(base, "\x1b[25~", E(keys::ShiftF(3)));  // rxvt: F13 is Shift+F3
    DecoderAddSequence(base, "\x1b[99~", E(keys::F(9)));  // a terminal's own F9
    DecoderAddSequence(base, "\x1b[M", E(keys::F(1)));    // a terminal whose F1 looks like a mouse report
    CheckCases({
                   {"learnt over built-in", "\x1b[25~", {E(keys::ShiftF(3))}},
                   {"unknown before, known now", "\x1b[99~", {E(keys::F(9))}},
                   {"Alt on a learnt key", "\x1b\x1b[99~", {E(keys::AltF(9))}},
                   {"not a mouse report any more", "\x1b[Mxy", {E(keys::F(1)), P('x'), P('y')}},
                   {"built-ins still known", "\x1b[1;3P", {E(keys::AltF(1))}},
               },
               base);
    // Learning the same sequence again replaces it.
    DecoderAddSequence(base, "\x1b[99~", E(keys::F(10)));
    EXPECT_EQ(Show(DecodePieces(base, {"\x1b[99~"})), Show({E(keys::kF10)}));
}

// ---- properties over generated input ---------------------------------------

struct Random {
    std::uint64_t state;
    std::uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<std::uint32_t>(state >> 11);
    }
    int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint32_t>(n)); }
    char Between(int lo, int hi) { return static_cast<char>(lo + Below(hi - lo + 1)); }
};

std::vector<KeyPress> FeedInChunks(const std::string& bytes, Random& rng) {
    KeyDecoder d;
    std::vector<KeyPress> out;
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t n = 1 + static_cast<std::size_t>(rng.Below(8));
        DecoderFeed(d, std::string_view(bytes).substr(i, n), out);
        EXPECT_LE(d.pending.size(), kMaxSequenceLength);
        i += n;
    }
    if (DecoderPending(d)) DecoderTimeout(d, out);
    return out;
}

// Arbitrary bytes, weighted towards what sequences are made of: however the
// stream is cut into reads, the keys are the same and nothing piles up.
TEST(KeyDecoderProperty, SplittingNeverChangesTheKeys) {
    const std::string alphabet = "\x1b\x1b\x1b[[[O]P_\\\a;;0123456789$^@~ABCDHPMm<?\r\x7f\xd1\x87\xc3\xb8\xe2\x95";
    Random rng{0x9E3779B97F4A7C15ull};
    for (int round = 0; round < 200; ++round) {
        std::string bytes;
        for (int i = 0; i < 400; ++i)
            bytes += rng.Below(4) == 0 ? static_cast<char>(rng.Below(256))
                                       : alphabet[static_cast<std::size_t>(rng.Below(static_cast<int>(alphabet.size())))];
        std::vector<KeyPress> whole = Decode(bytes);
        ASSERT_EQ(Show(FeedInChunks(bytes, rng)), Show(whole)) << Hex(bytes);
        KeyDecoder d;
        ASSERT_EQ(Show(DecodeBytewise(d, bytes)), Show(whole)) << Hex(bytes);
    }
}

// A stream of typed characters and escape sequences, each generated whole,
// cut into random reads.  A sequence's bytes must never become plain keys:
// every random sequence alone gives no plain key at all, and the stream gives
// exactly the keys of its parts in order, so nothing leaks from a sequence
// into the keys around it.
TEST(KeyDecoderProperty, NoPlainKeyFromTheBytesOfASequence) {
    Random rng{12345};
    auto randomSequence = [&]() -> std::string {
        switch (rng.Below(7)) {
            case 0: {  // CSI with arbitrary parameters, intermediates and final
                std::string s = "\x1b[";
                const std::string params = "0123456789;:<=>?";
                for (int n = rng.Below(9); n > 0; --n) s += params[static_cast<std::size_t>(rng.Below(16))];
                for (int n = rng.Below(3); n > 0; --n) {
                    char c = rng.Between(0x20, 0x2F);
                    s += c == '$' ? '!' : c;  // CSI 7$ is rxvt's own final
                }
                char f = rng.Between(0x40, 0x7E);
                if (s == "\x1b[" && (f == 'M' || f == '[')) f = 'K';  // mouse and Linux keys take more bytes
                // Character reports (CSI 97u, CSI 27;1;97~) are typed keys by design.
                if (f == 'u' || (f == '~' && s.rfind("\x1b[27;", 0) == 0)) f = 'K';
                return s + f;
            }
            case 1: {  // SS3, keypad characters aside
                std::string s = "\x1bO";
                for (int n = rng.Below(3); n > 0; --n) s += rng.Between('0', '9');
                char f = rng.Between(0x40, 0x68);
                return s + (f == 'M' || f == 'I' || f == 'X' ? 'Z' : f);
            }
            case 2: {  // a string with its terminator
                const char intro[] = {']', 'P', '_', '^', 'X'};
                std::string s = "\x1b"s + intro[rng.Below(5)];
                for (int n = rng.Below(40); n > 0; --n) s += rng.Below(5) ? rng.Between(0x20, 0x7E) : '\xd0';
                return s + (rng.Below(2) ? "\a" : "\x1b\\");
            }
            case 3: {  // X10 mouse report
                std::string s = "\x1b[M";
                for (int k = 0; k < 3; ++k) s += rng.Between(0x20, 0xFF);
                return s;
            }
            case 4:  // SGR mouse report
                return "\x1b[<" + std::to_string(rng.Below(64)) + ";" + std::to_string(rng.Below(300)) + ";" +
                       std::to_string(rng.Below(100)) + (rng.Below(2) ? "M" : "m");
            case 5: {  // a whole bracketed paste, or a stray end marker
                if (rng.Below(4) == 0) return "\x1b[201~";
                std::string s(kPasteStart);
                // No '~' inside, so no end marker before the real one.
                for (int n = rng.Below(40); n > 0; --n) s += rng.Below(5) ? rng.Between(0x20, 0x7D) : "\r\x1b"[rng.Below(2)];
                return s + std::string(kPasteEnd);
            }
            default:  // over-long CSI
                return "\x1b[" + std::string(static_cast<std::size_t>(70 + rng.Below(100)), '1') + "~";
        }
    };
    auto typed = [&]() -> std::string {
        switch (rng.Below(4)) {
            case 0: return std::string(1, rng.Between(0x20, 0x7E));
            case 1: return rng.Below(2) ? "ч" : "Ж";
            case 2: return rng.Below(2) ? "\r" : "\t";
            default: return "\x1b"s + rng.Between('a', 'z');  // Alt+letter
        }
    };
    for (int round = 0; round < 300; ++round) {
        std::string stream;
        std::vector<KeyPress> expected;
        for (int t = 0; t < 30; ++t) {
            const bool isSequence = rng.Below(2) == 0;
            std::string token = isSequence ? randomSequence() : typed();
            std::vector<KeyPress> alone = Decode(token);
            if (isSequence) {
                ASSERT_LE(alone.size(), 1u) << Hex(token);
                for (const KeyPress& k : alone) ASSERT_TRUE(k.extended) << Hex(token) << " gave " << Show(alone);
            }
            stream += token;
            expected.insert(expected.end(), alone.begin(), alone.end());
        }
        ASSERT_EQ(Show(FeedInChunks(stream, rng)), Show(expected)) << Hex(stream);
    }
}

}  // namespace
}  // namespace vellogv::term
