// What the terminfo database says about the user's terminal, read once at
// start-up into plain strings.  Kept apart because <term.h> defines macros
// named after every capability (bell, lines, columns ...), which must not
// leak into the rest of the terminal code.
#pragma once

#include <string>
#include <vector>

#include "console/console.h"

namespace vellogv::term {

struct TerminalInfo {
    bool found = false;         // TERM was in the database
    int colours = 0;            // 0 when unknown
    bool directColour = false;  // the RGB or Tc flag: 24-bit SGR understood
    bool cursorAddressing = false;  // cup: the cursor can be put anywhere
    std::string enterAltScreen;  // smcup / rmcup
    std::string leaveAltScreen;
    std::string showCursor;      // cnorm
    std::string cursorShape;     // Ss with the underline shape; empty if none
    // Ss with 0, the user's own shape; not Se, which is a fixed shape (a
    // steady block in xterm's entry) whatever the user had chosen.
    std::string resetCursorShape;
    std::string setRegion;    // csr
    std::string deleteLines;  // dl
    std::string insertLines;  // il
    std::string scrollUp;     // ind
    std::string scrollDown;   // ri
    std::string lineDrawingPairs;   // acsc
    std::string enterLineDrawing;   // smacs
    std::string leaveLineDrawing;   // rmacs
    std::string enableLineDrawing;  // enacs
    struct KeyString {
        std::string sequence;
        KeyPress key;
    };
    std::vector<KeyString> keys;  // the terminal's own strings of the keys we know
};

// A string capability with its parameters filled in (tiparm); pure, no
// terminal needed.
std::string FormatCapability(const std::string& capability, int first, int second = 0);

// Reads the entry for $TERM (for output on `fd`).
TerminalInfo DescribeTerminal(int fd);

}  // namespace vellogv::term
