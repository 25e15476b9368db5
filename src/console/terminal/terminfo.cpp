#include "console/terminal/terminfo.h"

#include <cstdint>
#include <string_view>

#include <term.h>

#include "console/key_codes.h"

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
    {"kf1", keys::F(1)},         {"kf2", keys::F(2)},         {"kf3", keys::F(3)},
    {"kf4", keys::F(4)},         {"kf5", keys::F(5)},         {"kf6", keys::F(6)},
    {"kf7", keys::F(7)},         {"kf8", keys::F(8)},         {"kf9", keys::F(9)},
    {"kf10", keys::F(10)},       {"kf11", keys::kF11},        {"kf12", keys::kF12},
    {"kf13", keys::ShiftF(1)},   {"kf14", keys::ShiftF(2)},   {"kf15", keys::ShiftF(3)},
    {"kf16", keys::ShiftF(4)},   {"kf17", keys::ShiftF(5)},   {"kf18", keys::ShiftF(6)},
    {"kf19", keys::ShiftF(7)},   {"kf20", keys::ShiftF(8)},   {"kf21", keys::ShiftF(9)},
    {"kf22", keys::ShiftF(10)},  {"kf23", keys::kShiftF11},   {"kf24", keys::kShiftF12},
    {"kf25", keys::CtrlF(1)},    {"kf26", keys::CtrlF(2)},    {"kf27", keys::CtrlF(3)},
    {"kf28", keys::CtrlF(4)},    {"kf29", keys::CtrlF(5)},    {"kf30", keys::CtrlF(6)},
    {"kf31", keys::CtrlF(7)},    {"kf32", keys::CtrlF(8)},    {"kf33", keys::CtrlF(9)},
    {"kf34", keys::CtrlF(10)},   {"kf35", keys::kCtrlF11},    {"kf36", keys::kCtrlF12},
    {"kf49", keys::AltF(1)},     {"kf50", keys::AltF(2)},     {"kf51", keys::AltF(3)},
    {"kf52", keys::AltF(4)},     {"kf53", keys::AltF(5)},     {"kf54", keys::AltF(6)},
    {"kf55", keys::AltF(7)},     {"kf56", keys::AltF(8)},     {"kf57", keys::AltF(9)},
    {"kf58", keys::AltF(10)},    {"kf59", keys::kAltF11},     {"kf60", keys::kAltF12},
    {"khome", keys::kHome},      {"kend", keys::kEnd},        {"kpp", keys::kPgUp},
    {"knp", keys::kPgDn},        {"kcuu1", keys::kUp},        {"kcud1", keys::kDown},
    {"kcub1", keys::kLeft},      {"kcuf1", keys::kRight},     {"kich1", keys::kIns},
    {"kdch1", keys::kDel},
};

}  // namespace

std::string FormatCapability(const std::string& capability, int first, int second) {
    const char* formatted = tiparm(capability.c_str(), first, second);
    return formatted != nullptr ? formatted : std::string();
}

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
        // 3: blinking underline, as the PC's hardware cursor.
        info.cursorShape = FormatCapability(shape, 3);
        if (!info.cursorShape.empty()) info.resetCursorShape = FormatCapability(shape, 0);
    }
    info.setRegion = StringCap("csr");
    info.deleteLines = StringCap("dl");
    info.insertLines = StringCap("il");
    info.scrollUp = StringCap("ind");
    info.scrollDown = StringCap("ri");
    info.lineDrawingPairs = StringCap("acsc");
    info.enterLineDrawing = StringCap("smacs");
    info.leaveLineDrawing = StringCap("rmacs");
    info.enableLineDrawing = StringCap("enacs");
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
