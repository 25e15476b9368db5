#include "console/terminal/key_decoder.h"
#include "console/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vellogv::term {
namespace {

using namespace std::string_literals;

KeyPress E(int code) { return {true, static_cast<std::uint8_t>(code)}; }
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
        {"F1", "\x1bOP", {E(0x3B)}},
        {"F2", "\x1bOQ", {E(0x3C)}},
        {"F3", "\x1bOR", {E(0x3D)}},
        {"F4", "\x1bOS", {E(0x3E)}},
        {"F5", "\x1b[15~", {E(0x3F)}},
        {"F10", "\x1b[21~", {E(0x44)}},
        {"F11", "\x1b[23~", {E(0x85)}},
        {"F12", "\x1b[24~", {E(0x86)}},
        {"Alt+F1 (kf49)", "\x1b[1;3P", {E(0x68)}},
        {"Up", "\x1b[A", {E(0x48)}},
        {"Down", "\x1b[B", {E(0x50)}},
        {"Right", "\x1b[C", {E(0x4D)}},
        {"Left", "\x1b[D", {E(0x4B)}},
        {"Home", "\x1b[H", {E(0x47)}},
        {"End", "\x1b[F", {E(0x4F)}},
        {"PgUp", "\x1b[5~", {E(0x49)}},
        {"PgDn", "\x1b[6~", {E(0x51)}},
        {"Ins", "\x1b[2~", {E(0x52)}},
        {"Del", "\x1b[3~", {E(0x53)}},
        {"Shift+Tab", "\x1b[Z", {E(0x0F)}},
        {"app Up", "\x1bOA", {E(0x48)}},
        {"app Down", "\x1bOB", {E(0x50)}},
        {"app Right", "\x1bOC", {E(0x4D)}},
        {"app Left", "\x1bOD", {E(0x4B)}},
        {"app Home", "\x1bOH", {E(0x47)}},
        {"app End", "\x1bOF", {E(0x4F)}},
        {"Enter", "\r", {P(13)}},
        {"Backspace", "\x7f", {P(8)}},
        {"Alt+x, metaSendsEscape", "\x1bx", {E(0x2D)}},
        {"Alt+x, eight-bit meta", "\xc3\xb8", {E(0x2D)}},
        {"Alt+m, eight-bit meta", "\xc3\xad", {E(0x32)}},
    });
}

TEST(KeyDecoder, XtermModifierForms) {
    CheckCases({
        {"Shift+F1", "\x1b[1;2P", {E(0x54)}},
        {"Ctrl+F1", "\x1b[1;5P", {E(0x5E)}},
        {"Alt+F2", "\x1b[1;3Q", {E(0x69)}},
        {"Shift+F3 (kf15)", "\x1b[1;2R", {E(0x56)}},
        {"Alt+F4", "\x1b[1;3S", {E(0x6B)}},
        {"Alt+F5", "\x1b[15;3~", {E(0x6C)}},
        {"Shift+F10", "\x1b[21;2~", {E(0x5D)}},
        {"Ctrl+F10", "\x1b[21;5~", {E(0x67)}},
        {"Alt+F10", "\x1b[21;3~", {E(0x71)}},
        {"Shift+F11", "\x1b[23;2~", {E(0x87)}},
        {"Ctrl+F12", "\x1b[24;5~", {E(0x8A)}},
        {"Alt+F12", "\x1b[24;3~", {E(0x8C)}},
        {"Ctrl+Alt+F1: Alt wins", "\x1b[1;7P", {E(0x68)}},
        {"Ctrl+Shift+F1: Ctrl wins", "\x1b[1;6P", {E(0x5E)}},
        {"Meta bit as Alt", "\x1b[1;9P", {E(0x68)}},
        {"Alt+Up", "\x1b[1;3A", {E(0x98)}},
        {"Alt+Down", "\x1b[1;3B", {E(0xA0)}},
        {"Ctrl+Up", "\x1b[1;5A", {E(0x8D)}},
        {"Ctrl+Down", "\x1b[1;5B", {E(0x91)}},
        {"Ctrl+Right", "\x1b[1;5C", {E(0x74)}},
        {"Ctrl+Left", "\x1b[1;5D", {E(0x73)}},
        {"Shift+Up: no DOS code, plain Up", "\x1b[1;2A", {E(0x48)}},
        {"Ctrl+Home", "\x1b[1;5H", {E(0x77)}},
        {"Ctrl+End", "\x1b[1;5F", {E(0x75)}},
        {"Alt+PgUp", "\x1b[5;3~", {E(0x99)}},
        {"Ctrl+PgUp", "\x1b[5;5~", {E(0x84)}},
        {"Ctrl+PgDn", "\x1b[6;5~", {E(0x76)}},
        {"Alt+Del", "\x1b[3;3~", {E(0xA3)}},
        {"Ctrl+Ins", "\x1b[2;5~", {E(0x92)}},
        {"old SS3 modifier form Alt+F1", "\x1bO1;3P", {E(0x68)}},
        {"old SS3 modifier form Ctrl+F1", "\x1bO5P", {E(0x5E)}},
        {"modifyOtherKeys Alt+x", "\x1b[27;3;120~", {E(0x2D)}},
        {"CSI u Alt+x", "\x1b[120;3u", {E(0x2D)}},
        {"CSI u Ctrl+a", "\x1b[97;5u", {P(1)}},
        {"CSI u Esc", "\x1b[27u", {P(27)}},
    });
}

TEST(KeyDecoder, TmuxAndScreen) {
    CheckCases({
        {"tmux F1", "\x1bOP", {E(0x3B)}},
        {"tmux Alt+F1", "\x1b[1;3P", {E(0x68)}},
        {"tmux Home", "\x1b[1~", {E(0x47)}},
        {"tmux End", "\x1b[4~", {E(0x4F)}},
        {"tmux Alt+Home", "\x1b[1;3H", {E(0x97)}},
        {"tmux Ctrl+End", "\x1b[4;5~", {E(0x75)}},
        {"tmux Alt+x", "\x1bx", {E(0x2D)}},
        {"screen F2", "\x1bOQ", {E(0x3C)}},
        {"screen Home", "\x1b[1~", {E(0x47)}},
        {"screen End", "\x1b[4~", {E(0x4F)}},
        {"screen app Up", "\x1bOA", {E(0x48)}},
        {"screen PgDn", "\x1b[6~", {E(0x51)}},
    });
}

TEST(KeyDecoder, LinuxConsole) {
    CheckCases({
        {"F1", "\x1b[[A", {E(0x3B)}},
        {"F2", "\x1b[[B", {E(0x3C)}},
        {"F3", "\x1b[[C", {E(0x3D)}},
        {"F4", "\x1b[[D", {E(0x3E)}},
        {"F5", "\x1b[[E", {E(0x3F)}},
        {"F6", "\x1b[17~", {E(0x40)}},
        {"Shift+F1 (kf13)", "\x1b[25~", {E(0x54)}},
        {"Shift+F2", "\x1b[26~", {E(0x55)}},
        {"Home", "\x1b[1~", {E(0x47)}},
        {"End", "\x1b[4~", {E(0x4F)}},
        {"Up", "\x1b[A", {E(0x48)}},
        {"Alt+x", "\x1bx", {E(0x2D)}},
        // The console keeps Alt+F1 for itself; Esc then F1 stands in for it.
        {"Esc, F1 = Alt+F1", "\x1b\x1b[[A", {E(0x68)}},
        {"Esc, F2 = Alt+F2", "\x1b\x1b[[B", {E(0x69)}},
        {"Esc, Home = Alt+Home", "\x1b\x1b[1~", {E(0x97)}},
    });
}

TEST(KeyDecoder, Rxvt) {
    CheckCases({
        {"F1", "\x1b[11~", {E(0x3B)}},
        {"F2", "\x1b[12~", {E(0x3C)}},
        {"F4", "\x1b[14~", {E(0x3E)}},
        {"Alt+F1", "\x1b\x1b[11~", {E(0x68)}},
        {"Alt+F2", "\x1b\x1b[12~", {E(0x69)}},
        {"Home", "\x1b[7~", {E(0x47)}},
        {"End", "\x1b[8~", {E(0x4F)}},
        {"Shift+Home", "\x1b[7$", {E(0x47)}},
        {"Ctrl+Home", "\x1b[7^", {E(0x77)}},
        {"Ctrl+End", "\x1b[8^", {E(0x75)}},
        {"Ctrl+PgUp", "\x1b[5^", {E(0x84)}},
        {"Ctrl+F1", "\x1b[11^", {E(0x5E)}},
        {"Shift+F11", "\x1b[23$", {E(0x87)}},
        {"Ctrl+F12", "\x1b[24^", {E(0x8A)}},
        {"Ctrl+Shift+Ins", "\x1b[2@", {E(0x92)}},
        {"Shift+Up", "\x1b[a", {E(0x48)}},
        {"Shift+Left", "\x1b[d", {E(0x4B)}},
        {"Ctrl+Up", "\x1bOa", {E(0x8D)}},
        {"Ctrl+Right", "\x1bOc", {E(0x74)}},
        {"Alt+Up", "\x1b\x1b[A", {E(0x98)}},
        {"Alt+PgUp", "\x1b\x1b[5~", {E(0x99)}},
        {"Alt+Ctrl+Home: Alt wins", "\x1b\x1b[7^", {E(0x97)}},
        {"Alt+Ctrl+Up", "\x1b\x1bOa", {E(0x98)}},
        {"Alt+x", "\x1bx", {E(0x2D)}},
    });
}

TEST(KeyDecoder, VteAndWindowsTerminal) {
    CheckCases({
        {"VTE F1", "\x1bOP", {E(0x3B)}},
        {"VTE Alt+F1", "\x1b[1;3P", {E(0x68)}},
        {"VTE Home", "\x1b[H", {E(0x47)}},
        {"VTE app End", "\x1bOF", {E(0x4F)}},
        {"VTE Alt+x", "\x1bx", {E(0x2D)}},
        {"Windows Terminal Ctrl+Enter", "\n", {P(10)}},
        {"Windows Terminal Alt+PgDn", "\x1b[6;3~", {E(0xA1)}},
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
        {"Alt+keypad Enter", "\x1b\x1bOM", {E(0xA6)}},
    });
}

TEST(KeyDecoder, ControlBytes) {
    CheckCases({
        {"Ctrl+Space", "\0"s, {E(0x03)}},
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
    const std::pair<char, int> kAltCodes[] = {
        {'a', 0x1E}, {'b', 0x30}, {'c', 0x2E}, {'d', 0x20}, {'e', 0x12}, {'f', 0x21}, {'g', 0x22},
        {'h', 0x23}, {'i', 0x17}, {'j', 0x24}, {'k', 0x25}, {'l', 0x26}, {'m', 0x32}, {'n', 0x31},
        {'o', 0x18}, {'p', 0x19}, {'q', 0x10}, {'r', 0x13}, {'s', 0x1F}, {'t', 0x14}, {'u', 0x16},
        {'v', 0x2F}, {'w', 0x11}, {'x', 0x2D}, {'y', 0x15}, {'z', 0x2C},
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
        {"Alt+1", "\x1b" "1", {E(0x78)}},
        {"Alt+9", "\x1b" "9", {E(0x80)}},
        {"Alt+0", "\x1b" "0", {E(0x81)}},
        {"Alt+-", "\x1b-", {E(0x82)}},
        {"Alt+=", "\x1b=", {E(0x83)}},
        {"Alt+Shift+1 is Alt+1", "\x1b!", {E(0x78)}},
        {"Alt+Shift+= is Alt+=", "\x1b+", {E(0x83)}},
        {"Alt+;", "\x1b;", {E(0x27)}},
        {"Alt+,", "\x1b,", {E(0x33)}},
        {"Alt+Enter", "\x1b\r", {E(0x1C)}},
        {"Alt+Backspace", "\x1b\x7f", {E(0x0E)}},
        {"Alt+Tab", "\x1b\t", {E(0xA5)}},
        {"Ctrl+Alt+X is Alt+X", "\x1b\x18", {E(0x2D)}},
    });
}

// With a Russian layout the letter arrives, not the key; DOS gave the key.
TEST(KeyDecoder, CyrillicAltLetters) {
    const std::u32string letters = U"йцукенгшщзхъфывапролджэячсмитьбюё";
    const int codes[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A,
                         0x1B, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27,
                         0x28, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32, 0x33, 0x34, 0x29};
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
    EXPECT_EQ(Show(Decode("\x1b\xd1\x87")), "E2D");  // ESC ч: Alt+X ends the program
    EXPECT_EQ(Show(Decode("\x1b\xd1\x8c")), "E32");  // ESC ь: Alt+M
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
        {"C1 control in UTF-8: Alt+Enter", "\xc2\x8d", {E(0x1C)}},
        // Not UTF-8, so each byte is 8-bit meta: E0 Alt+`, 80 nothing, B8 Alt+8.
        {"over-long form of '8' is no digit", "\xe0\x80\xb8", {E(0x29), E(0x7F)}},
        {"a surrogate half is no character", "\xed\xa0\x80", {E(0x32)}},  // ED Alt+m, A0 80 nothing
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
    EXPECT_EQ(Show(Decode("\xf8")), "E2D");        // never a UTF-8 lead: Alt+x at once
    EXPECT_EQ(Show(Decode("\xe1z")), "E1E P7A");   // a lead byte that no continuation follows
    EXPECT_EQ(Show(Decode("\xed" "q")), "E32 P71");
    KeyDecoder d;
    std::vector<KeyPress> out;
    DecoderFeed(d, "\xe8", out);
    EXPECT_TRUE(DecoderPending(d));  // might be the start of a character
    DecoderTimeout(d, out);
    EXPECT_EQ(Show(out), "E23");     // alone after the wait: Alt+h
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
    EXPECT_EQ(Show(out), "P1B E3B");
}

TEST(KeyDecoder, WhatTheTimeoutMakesOfAPrefix) {
    const struct {
        const char* what;
        std::string bytes;
        std::string keys;
    } cases[] = {
        {"Esc", "\x1b", "P1B"},
        {"Esc Esc", "\x1b\x1b", "P1B P1B"},
        {"Alt+[", "\x1b[", "E1A"},
        {"Alt+Shift+O", "\x1bO", "E18"},
        {"Alt+Shift+P", "\x1bP", "E19"},
        {"Alt+Shift+X (Caps Lock on)", "\x1bX", "E2D"},
        {"half a CSI", "\x1b[1;", ""},
        {"half a modified key", "\x1b[15;3", ""},
        {"half a Linux F-key", "\x1b[[", ""},
        {"half a string", "\x1b]11;rgb:", ""},
        {"ESC and half a character", "\x1b\xd1", ""},
        {"a lone lead byte: 8-bit meta", "\xd0", "E19"},
        {"two bytes of a three-byte character", "\xe2\x95", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KeyDecoder d;
        std::vector<KeyPress> out;
        DecoderFeed(d, c.bytes, out);
        EXPECT_TRUE(out.empty());
        ASSERT_TRUE(DecoderPending(d));
        DecoderTimeout(d, out);
        EXPECT_EQ(Show(out), c.keys);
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
        {"OSC with UTF-8 inside", "\x1b]2;Привет\a\x1bOP", {E(0x3B)}},
        {"a string cut off by a new sequence", "\x1b]2;tit\x1b[A", {E(0x48)}},
        {"a CSI cut off by a control byte", "\x1b[12\r", {P(13)}},
        {"a CSI cut off by ESC", "\x1b[1;\x1b[B", {E(0x50)}},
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
        {"key sequences inside", "\x1b[200~\x1bOP\x1b[A\x1bx\x1b\x1b\x1b]0;t\a\x1b[201~\x1b[B", {E(0x50)}},
        {"a start marker inside", "\x1b[200~\x1b[200~x\x1b[201~y", {P('y')}},
        {"half an end marker inside", "\x1b[200~\x1b[201\x1b[20x\x1b[201~y", {P('y')}},
        {"Cyrillic and lone UTF-8 bytes", "\x1b[200~Привет\xd0\xc3\x1b[201~\r", {P(13)}},
        {"two pastes", "\x1b[200~1\x1b[201~2\x1b[200~3\x1b[201~", {P('2')}},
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
    EXPECT_EQ(Show(out), "P78 E3B");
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
        EXPECT_EQ(Show(Decode(longCsi + "Ax")), "P78");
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
    EXPECT_EQ(Show(Decode(longOsc + "\aq")), "P71");
    EXPECT_EQ(Show(Decode(longOsc + "\x1b\\q")), "P71");
    EXPECT_EQ(Show(Decode(longOsc + "\x1b[Aq")), "E48 P71");
    KeyDecoder d;
    EXPECT_EQ(Show(DecodeBytewise(d, longOsc + "\x1b\x1b[11~q")), "E68 P71");
}

TEST(KeyDecoder, LearntSequencesComeFirst) {
    KeyDecoder base;
    DecoderAddSequence(base, "\x1b[25~", E(0x56));  // rxvt: F13 is Shift+F3
    DecoderAddSequence(base, "\x1b[99~", E(0x43));  // a terminal's own F9
    DecoderAddSequence(base, "\x1b[M", E(0x3B));    // a terminal whose F1 looks like a mouse report
    CheckCases({
                   {"learnt over built-in", "\x1b[25~", {E(0x56)}},
                   {"unknown before, known now", "\x1b[99~", {E(0x43)}},
                   {"Alt on a learnt key", "\x1b\x1b[99~", {E(0x70)}},
                   {"not a mouse report any more", "\x1b[Mxy", {E(0x3B), P('x'), P('y')}},
                   {"built-ins still known", "\x1b[1;3P", {E(0x68)}},
               },
               base);
    // Learning the same sequence again replaces it.
    DecoderAddSequence(base, "\x1b[99~", E(0x44));
    EXPECT_EQ(Show(DecodePieces(base, {"\x1b[99~"})), "E44");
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
