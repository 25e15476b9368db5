// CP866 text: the compile-time literal, the glyph table, conversions.
#include <gtest/gtest.h>

#include "console/text.h"

namespace vellogv {
namespace {

TEST(TextTest, LiteralGivesCp866Bytes) {
    constexpr auto wait = "Подождите.."_cp;
    static_assert(wait.size() == 11);
    const unsigned char expected[] = {0x8F, 0xAE, 0xA4, 0xAE, 0xA6, 0xA4, 0xA8, 0xE2, 0xA5, '.', '.'};
    ASSERT_EQ(std::string_view(wait).size(), sizeof expected);
    for (std::size_t i = 0; i < sizeof expected; ++i)
        EXPECT_EQ(static_cast<unsigned char>(std::string_view(wait)[i]), expected[i]) << i;
    // The flag letters, the separator character and the exit mark.
    EXPECT_EQ(std::string_view("НВОТ"_cp), "\x8D\x82\x8E\x92");
    EXPECT_EQ(std::string_view("─"_cp), "\xC4");
    EXPECT_EQ(std::string_view("▌!▐"_cp), "\xDD!\xDE");
    EXPECT_EQ(std::string_view("Ёё№"_cp), "\xF0\xF1\xFC");
}

// The compile-time converter knows only a subset; wherever it answers, it
// must agree with the run-time table.
TEST(TextTest, CompileTimeSubsetAgreesWithTheTable) {
    for (int b = 0; b < 256; ++b) {
        char32_t c = kCp866ToUnicode[b];
        int compiled = detail::CompileTimeCp866(c);
        if (b < 0x20 || b == 0x7F) continue;  // control bytes show as pictures
        if (compiled >= 0) {
            EXPECT_EQ(compiled, b) << std::hex << b;
        }
    }
    for (int b = 0x80; b < 0x100; ++b)
        if (b <= 0xF1) {
            EXPECT_EQ(detail::CompileTimeCp866(kCp866ToUnicode[b]), b) << std::hex << b;
        }
}

TEST(TextTest, GlyphTableHasNoControlCodes) {
    for (int b = 0; b < 256; ++b) {
        char32_t c = kCp866ToUnicode[b];
        EXPECT_GE(c, 0x20u) << b;
        EXPECT_FALSE(c >= 0x7F && c <= 0x9F) << b;
    }
    EXPECT_EQ(kCp866ToUnicode[0x1B], U'←');
    EXPECT_EQ(kCp866ToUnicode[0x07], U'•');
    EXPECT_EQ(kCp866ToUnicode[0x7F], U'⌂');
    EXPECT_EQ(kCp866ToUnicode[0x00], U' ');
    EXPECT_EQ(kCp866ToUnicode[0xC4], U'─');
    EXPECT_EQ(kCp866ToUnicode[0x8D], U'Н');
    EXPECT_EQ(kCp866ToUnicode[0xEF], U'я');
    EXPECT_EQ(kCp866ToUnicode[0xFF], U'\u00A0');
}

TEST(TextTest, EveryByteRoundTripsThroughUnicode) {
    for (int b = 0; b < 256; ++b) {
        if (b == 0) continue;  // 0x00 and 0x20 both show as a blank
        EXPECT_EQ(UnicodeToCp866(kCp866ToUnicode[b]), b) << b;
    }
    EXPECT_EQ(UnicodeToCp866(U'\r'), 13);
    EXPECT_EQ(UnicodeToCp866(U'€'), -1);
}

TEST(TextTest, Utf8Conversions) {
    EXPECT_EQ(Cp866ToUtf8("\x8F\xE0\xA8\xA2\xA5\xE2 \x1B[2J"), "Привет ←[2J");
    EXPECT_EQ(Utf8ToCp866("Иван ╔═╗"), "\x88\xA2\xA0\xAD \xC9\xCD\xBB");
    EXPECT_EQ(Utf8ToCp866("a€b"), "a?b");
    EXPECT_EQ(Utf8ToCp866("a\xC3"), "a?");  // cut in the middle of a character
}

TEST(TextTest, SanitizeForTerminalEscapesControls) {
    EXPECT_EQ(SanitizeForTerminal("log\x1B]0;owned\x07.txt"), "log\\x1B]0;owned\\x07.txt");
    EXPECT_EQ(SanitizeForTerminal("имя.log"), "имя.log");
    EXPECT_EQ(SanitizeForTerminal("\xC2\x9B" "2J"), "\\xC2\\x9B2J");  // C1 CSI in UTF-8
    EXPECT_EQ(SanitizeForTerminal("\x9B" "2J"), "\\x9B2J");           // raw 8-bit CSI
    EXPECT_EQ(SanitizeForTerminal("a\x7F"), "a\\x7F");
}

// Characters that would reorder or corrupt what follows them in a message
// are escaped byte by byte; their neighbours in the code space pass.
TEST(TextTest, SanitizeForTerminalEscapesBidiControlsAndSurrogates) {
    struct Case {
        const char* utf8;
        bool escaped;
    };
    const Case cases[] = {
        {"\u202A", true},  {"\u202B", true},  {"\u202C", true},  {"\u202D", true},  {"\u202E", true},
        {"\u2066", true},  {"\u2067", true},  {"\u2068", true},  {"\u2069", true},
        {"\xED\xA0\x80", true},  // U+D800, the first surrogate, as CESU-style UTF-8
        {"\xED\xBF\xBF", true},  // U+DFFF, the last
        {"\u2029", false}, {"\u202F", false}, {"\u2065", false}, {"\u206A", false},
        {"\uD7FF", false}, {"\uE000", false},
    };
    for (const Case& c : cases) {
        const std::string in = std::string("a") + c.utf8 + "b";
        std::string hex = "a";
        for (unsigned char b : std::string_view(c.utf8)) {
            static const char kHex[] = "0123456789ABCDEF";
            hex += "\\x";
            hex += kHex[b >> 4];
            hex += kHex[b & 15];
        }
        hex += "b";
        EXPECT_EQ(SanitizeForTerminal(in), c.escaped ? hex : in) << hex;
    }
    // A name that would show as "gpj.exe" in a terminal.
    EXPECT_EQ(SanitizeForTerminal("photo\u202Egpj.exe"), "photo\\xE2\\x80\\xAEgpj.exe");
}

TEST(TextTest, ShortTextCutsAtItsCapacity) {
    ShortText<5> t;
    t.assign("12:34:56");
    EXPECT_EQ(t.view(), "12:34");
    t.assign("");
    EXPECT_TRUE(t.empty());
    ShortText<31> name;
    name.assign(std::string(40, 'x'));
    EXPECT_EQ(name.size(), 31u);
}

}  // namespace
}  // namespace vellogv
