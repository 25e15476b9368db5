// Inputs the fuzz targets (tests/fuzz) found wrong results or crashes with,
// each as a fixture, so a fault once found stays found in every build.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/call_table.h"
#include "analysis/log_scanner.h"
#include "console/console.h"
#include "console/headless_backend.h"
#include "console/terminal/key_decoder.h"
#include "console/windows.h"

namespace vellogv {
namespace {

std::string FromHex(std::string_view hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

std::string Show(const std::vector<KeyPress>& keys) {
    std::string s;
    char item[8];
    for (const KeyPress& k : keys) {
        std::snprintf(item, sizeof item, "%c%02X ", k.extended ? 'E' : 'P', k.code);
        s += item;
    }
    return s;
}

std::vector<KeyPress> Decode(const std::vector<std::string>& reads) {
    term::KeyDecoder d;
    std::vector<KeyPress> out;
    for (const std::string& r : reads) term::DecoderFeed(d, r, out);
    term::DecoderTimeout(d, out);
    return out;
}

// ---------------------------------------------------------------------------
// The log scan.  Both logs made the block reader shift by a negative count
// (undefined behaviour, caught by the sanitizer build) when a line end fell
// at the edge of a small block.  The table must hold only calls that start
// at a separator line of the target date, in log order.

struct ScanCase {
    const char* what;
    const char* logHex;
    std::string target;
    std::size_t blockSize;
};

TEST(FuzzRegressions, ScanOfLineEndsAtBlockEdges) {
    const ScanCase cases[] = {
        {"CRs, LFs and separators in blocks of one byte",
         "0040" "9b0d0dc40d0d0d0dc40ac4c40a0f2c0d0d0dc40dc40a0f2cc40d0d0d0d0d0dc40ac4c40a0f2c0d0d0dc40d7373737373"
         "c40a0d00232110ffff0000002bffffe7",
         FromHex("c40ac4c40a0f"), 1},
        {"a line of 116 bytes without a line end in blocks of nine",
         "a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3"
         "a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3"
         "a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3d2cdcfcfc5",
         FromHex("30352db39e8da3a3a3a3a3"), 9},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.what);
        headless::Install();
        const std::string log = FromHex(c.logHex);
        ScanLogBytes(log, c.target, c.blockSize);
        const std::int64_t inBlocks = CallCount;
        ScanLogBytes(log, c.target);
        EXPECT_EQ(inBlocks, CallCount) << "the block size changed the result";
        std::int64_t previous = -1;
        for (std::int64_t i = 1; i <= CallCount; ++i) {
            EXPECT_FALSE(Calls[i].UserName.empty());
            EXPECT_GT(Calls[i].StartOffset, previous);
            ASSERT_LT(static_cast<std::size_t>(Calls[i].StartOffset), log.size());
            EXPECT_EQ(static_cast<unsigned char>(log[static_cast<std::size_t>(Calls[i].StartOffset)]), 0xC4);
            previous = Calls[i].StartOffset;
        }
    }
}

// ---------------------------------------------------------------------------
// The key decoder.

// An rxvt-style key (digits and a final '$') whose digits run past the
// length cap: read at once, the sequence ends at the first '$' and the bytes
// after it are typed characters; read in two parts, the first of them
// longer than the cap, the over-long sequence is skipped on past that '$'
// (a '$' is also an intermediate byte), so the same bytes give other keys.  The keys must not depend on how the terminal's
// bytes were cut into reads.
TEST(FuzzRegressions, OverlongRxvtKeyGivesTheSameKeysHoweverItIsRead) {
    const std::string bytes = "\x1b[7" + std::string(70, '6') + "$66$\x1b[A";
    const std::vector<KeyPress> once = Decode({bytes});
    // The second read begins with the first '$': the first alone is past the cap.
    const std::vector<KeyPress> twice = Decode({bytes.substr(0, 73), bytes.substr(73)});
    EXPECT_EQ(Show(once), Show(twice));
}

// The same with ESC in front (rxvt's Alt on a whole key).
TEST(FuzzRegressions, OverlongAltRxvtKeyGivesTheSameKeysHoweverItIsRead) {
    const std::string bytes = "\x1b\x1b[7" + std::string(70, '7') + "0$00580~\x1b[A";
    const std::vector<KeyPress> once = Decode({bytes});
    const std::vector<KeyPress> twice = Decode({bytes.substr(0, 75), bytes.substr(75)});
    EXPECT_EQ(Show(once), Show(twice));
}

// The three bytes after ESC [ M are a mouse report's, but an X10 report's
// bytes are all 32 or more.  An ESC among them is the start of the next key:
// taken as a mouse byte, it lets the rest of that key ("[A" of Up) through
// as typed characters.
TEST(FuzzRegressions, EscAfterAMouseIntroducerIsNotSwallowed) {
    const std::vector<KeyPress> keys = Decode({std::string("\x1b[M!K\x1b[A")});
    for (const KeyPress& k : keys)
        EXPECT_TRUE(k.extended || (k.code != '[' && k.code != 'A')) << "keys: " << Show(keys);
}

// ---------------------------------------------------------------------------
// The framed windows.  A title longer than the top edge (outside what the
// screens ever pass, but the windows' choice to clip or refuse) was drawn
// past the window's corners, outside the rectangle the window saves, so
// closing the window left those cells changed.

TEST(FuzzRegressions, OverlongTitleLeavesNothingBehindWhenTheWindowCloses) {
    headless::Install();
    for (int y = 1; y <= kScreenRows; ++y)
        for (int x = 1; x <= kScreenColumns; ++x)
            WriteCell(x, y, static_cast<std::uint8_t>('a' + (x + y) % 26), static_cast<std::uint8_t>(x + y));
    const ConsoleState before = Console;
    WindowHandle w = OpenWindow(21, 7, 7, 7, "a title of 24 characters", 15, 1, FrameSingle);
    // Nothing outside columns 21..28, rows 7..14.
    int outside = 0;
    std::string first;
    for (int y = 1; y <= kScreenRows; ++y)
        for (int x = 1; x <= kScreenColumns; ++x) {
            if (x >= 21 && x <= 28 && y >= 7 && y <= 14) continue;
            if (ReadCell(x, y) == before.cells[(y - 1) * kScreenColumns + (x - 1)]) continue;
            if (outside++ == 0) first = "(" + std::to_string(x) + "," + std::to_string(y) + ")";
        }
    EXPECT_EQ(outside, 0) << "OpenWindow wrote cells outside its rectangle, the first at " << first;
    CloseWindow(w);
    int changed = 0;
    for (int i = 0; i < kScreenCells; ++i)
        if (!(Console.cells[i] == before.cells[i])) ++changed;
    EXPECT_EQ(changed, 0) << "cells left changed after CloseWindow";
}

}  // namespace
}  // namespace vellogv
