#include "console/terminal/terminfo.h"

#include <cstdint>
#include <string_view>

#include <term.h>

namespace vellogv::term {

namespace {

// Drops the $<...> delays of old entries (vt100's "\EM$<5>"): tputs would
// wait there, we send none.
std::string WithoutPadding(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '$' && i + 1 < value.size() && value[i + 1] == '<') {
            const std::size_t end = value.find('>', i);
            if (end != std::string_view::npos) {
                i = end;
                continue;
            }
        }
        out.push_back(value[i]);
    }
    return out;
}

std::string StringCap(const char* name) {
    char* value = tigetstr(name);
    // NULL: the terminal lacks it; (char*)-1: not a string capability of
    // this entry (user-defined ones like Ss are only known where present).
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
    return WithoutPadding(value);
}

struct KeyCap {
    const char* name;
    std::uint8_t scanCode;
};

// The usual terminfo numbering: kf1-kf12 plain, kf13-kf24 with Shift,
// kf25-kf36 with Ctrl, kf49-kf60 with Alt.
constexpr KeyCap kKeyCaps[] = {
    {"kf1", 0x3B},  {"kf2", 0x3C},  {"kf3", 0x3D},  {"kf4", 0x3E},  {"kf5", 0x3F},  {"kf6", 0x40},
    {"kf7", 0x41},  {"kf8", 0x42},  {"kf9", 0x43},  {"kf10", 0x44}, {"kf11", 0x85}, {"kf12", 0x86},
    {"kf13", 0x54}, {"kf14", 0x55}, {"kf15", 0x56}, {"kf16", 0x57}, {"kf17", 0x58}, {"kf18", 0x59},
    {"kf19", 0x5A}, {"kf20", 0x5B}, {"kf21", 0x5C}, {"kf22", 0x5D}, {"kf23", 0x87}, {"kf24", 0x88},
    {"kf25", 0x5E}, {"kf26", 0x5F}, {"kf27", 0x60}, {"kf28", 0x61}, {"kf29", 0x62}, {"kf30", 0x63},
    {"kf31", 0x64}, {"kf32", 0x65}, {"kf33", 0x66}, {"kf34", 0x67}, {"kf35", 0x89}, {"kf36", 0x8A},
    {"kf49", 0x68}, {"kf50", 0x69}, {"kf51", 0x6A}, {"kf52", 0x6B}, {"kf53", 0x6C}, {"kf54", 0x6D},
    {"kf55", 0x6E}, {"kf56", 0x6F}, {"kf57", 0x70}, {"kf58", 0x71}, {"kf59", 0x8B}, {"kf60", 0x8C},
    {"khome", 0x47}, {"kend", 0x4F},  {"kpp", 0x49},   {"knp", 0x51},
    {"kcuu1", 0x48}, {"kcud1", 0x50}, {"kcub1", 0x4B}, {"kcuf1", 0x4D},
    {"kich1", 0x52}, {"kdch1", 0x53},
};

}  // namespace

TerminalInfo DescribeTerminal(int fd) {
    TerminalInfo info;
    int status = 0;
    if (setupterm(nullptr, fd, &status) != 0) return info;  // 0 is ncurses' OK
    info.found = true;
    info.colours = tigetnum("colors");
    if (info.colours < 0) info.colours = 0;
    // Extended flags: -1 where the entry does not know them.
    info.directColour = tigetflag("RGB") > 0 || tigetflag("Tc") > 0 || info.colours >= (1 << 24);
    info.cursorAddressing = !StringCap("cup").empty();
    info.enterAltScreen = StringCap("smcup");
    info.leaveAltScreen = StringCap("rmcup");
    info.showCursor = StringCap("cnorm");
    const std::string shape = StringCap("Ss");
    if (!shape.empty()) {
        // 3: blinking underline, as the PC's hardware cursor.  (tiparm
        // answers in one buffer of its own: copied before the next call.)
        const char* underline = tiparm(shape.c_str(), 3);
        if (underline != nullptr) info.cursorShape = underline;
        const char* reset = tiparm(shape.c_str(), 0);
        if (reset != nullptr && !info.cursorShape.empty()) info.resetCursorShape = reset;
    }
    for (const KeyCap& cap : kKeyCaps) {
        std::string sequence = StringCap(cap.name);
        // Only escape sequences: a single byte such as kbs is a plain key.
        if (sequence.size() >= 2 && sequence[0] == '\x1b')
            info.keys.push_back({std::move(sequence), KeyPress{true, cap.scanCode}});
    }
    // The strings are copied; the ncurses copy of the entry is not needed.
    del_curterm(cur_term);
    return info;
}

}  // namespace vellogv::term
