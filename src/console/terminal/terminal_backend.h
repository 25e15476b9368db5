// The console shown in the user's terminal: raw keyboard input through our
// own key decoder, the cells through our own diffing writer, terminfo only
// to learn what this terminal is.
#pragma once

namespace vellogv {

// Takes over the terminal (raw mode, the alternate screen where there is
// one) and installs it as the console backend.  The terminal is given back
// on every way out: ExitScreen, the run-time error report, a normal return
// from main, and every signal whose default action ends the process (which
// then ends as that signal would); Ctrl-Z suspends and the screen is
// repainted on resume.
//
// Returns false with errno set when there is no terminal to take: ENOTTY
// when standard input or output is not one.
bool OpenTerminalConsole();

}  // namespace vellogv
