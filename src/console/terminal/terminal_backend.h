// The console shown in the user's terminal: raw keyboard input through our
// own key decoder, the cells through our own diffing writer, terminfo only
// to learn what this terminal is.
#pragma once

#include <cstdint>

namespace vellogv {

enum class TerminalOpen : std::uint8_t {
    Opened,
    NotATerminal,   // standard input or output is not a terminal
    CannotAddress,  // TERM unset, empty or dumb, or its entry has no cursor addressing
    Failed,         // errno says why
};

// Takes over the terminal (raw mode, the alternate screen where there is
// one) and installs it as the console backend.  The terminal is given back
// on every way out: ExitScreen, the run-time error report, a normal return
// from main, and every signal whose default action ends the process (which
// then ends as that signal would); Ctrl-Z suspends and the screen is
// repainted on resume.  The terminal is taken only while the process is in
// the foreground: started with & or continued with bg, it stops until fg.
//
// Takes nothing and sends nothing when there is no terminal to take or the
// terminal cannot show a full screen.  A TERM the terminfo database does
// not know is taken for an xterm-like one: that is what such terminals
// nearly always are (a newer emulator, a remote host without its entry).
TerminalOpen OpenTerminalConsole();

}  // namespace vellogv
