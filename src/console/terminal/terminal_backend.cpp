#include "console/terminal/terminal_backend.h"

#include "console/key_codes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/runtime_error.h"
#include "console/terminal/key_decoder.h"
#include "console/terminal/screen_writer.h"
#include "console/terminal/terminfo.h"

namespace vellogv {

namespace {

using term::ColourMode;

constexpr int kInput = STDIN_FILENO;
constexpr int kOutput = STDOUT_FILENO;

// A spinner may change the cells thousands of times a second; the terminal
// gets at most about 30 frames of that.
constexpr long kMinFrameGapNs = 33'000'000;
constexpr int kDefaultEscDelayMs = 35;

// --- State the signal handlers touch: plain data, set up before any
// handler is installed and only read by them.

struct termios g_savedTermios;
// The bytes that give the terminal back, made once so that a signal handler
// only has to write() them.
char g_restoreBytes[512];
std::size_t g_restoreLength = 0;
volatile sig_atomic_t g_terminalTaken = 0;
volatile sig_atomic_t g_resizePending = 0;
volatile sig_atomic_t g_resumePending = 0;
// A frame is being written; a Ctrl-Z meanwhile is left to the writer
// (g_suspendPending), which drops the rest of the frame first.
volatile sig_atomic_t g_writingFrame = 0;
volatile sig_atomic_t g_suspendPending = 0;
int g_wakePipe[2] = {-1, -1};
struct sigaction g_previousAction[NSIG];

// --- State of the main code only.

struct Session {
    bool open = false;
    bool hasAltScreen = false;
    std::string takeBytes;  // the alternate screen and kSessionModes on
    term::WriterConfig config;
    term::GlyphSet glyphs;  // where the terminal's set is not UTF-8
    term::SentScreen sent;
    term::KeyDecoder decoder;
    std::deque<KeyPress> keys;
    std::vector<KeyPress> decoded;
    int columns = kScreenColumns;
    int rows = kScreenRows;
    bool tooSmall = false;
    bool noticeShown = false;
    bool terminalGone = false;
    // When the last frame was built, or the last key taken, or the terminal
    // taken: a deferred frame waits a whole gap from it, so whatever a key
    // does within a gap reaches the terminal as one frame.
    timespec lastFrame{};
    int escDelayMs = kDefaultEscDelayMs;
};
Session g;

// --- Async-signal-safe pieces.

void WriteIgnoringErrors(int fd, const char* data, std::size_t length) {
    while (length > 0) {
        ssize_t n = ::write(fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        length -= static_cast<std::size_t>(n);
    }
}

// Gives the terminal back: modes, cursor, colours and, by leaving the
// alternate screen, the user's own screen content; `when` as for
// tcsetattr.  Safe in a signal handler; does nothing when the terminal is
// not ours.  SIGTTOU is held off meanwhile: a process sent to the
// background while it had the terminal (kill -STOP, then bg) still gives
// it back when it ends, instead of being stopped again by the restore.
void GiveBack(int when) {
    if (!g_terminalTaken) return;
    g_terminalTaken = 0;
    int savedErrno = errno;
    sigset_t ttou, old;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    ::pthread_sigmask(SIG_BLOCK, &ttou, &old);
    WriteIgnoringErrors(kOutput, g_restoreBytes, g_restoreLength);
    // Waiting for the output to drain, the call can be cut short by Ctrl-Z.
    while (::tcsetattr(kInput, when, &g_savedTermios) != 0 && errno == EINTR) {
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = savedErrno;
}

void EmergencyRestore() { GiveBack(TCSANOW); }

void WakeMainLoop() {
    int savedErrno = errno;
    char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(g_wakePipe[1], &byte, 1);
    errno = savedErrno;
}

// Ctrl-C, kill, a closed terminal: give the terminal back and die of the
// signal as if we had never caught it, so the parent sees the real cause.
void OnTerminatingSignal(int sig) {
    EmergencyRestore();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// A crash: the terminal back first, then whatever handled the signal
// before us (the default, or a sanitizer's report).
void OnCrashSignal(int sig) {
    EmergencyRestore();
    ::sigaction(sig, &g_previousAction[sig], nullptr);
    ::raise(sig);
}

// Ctrl-Z: the terminal back, then stopped.
void Suspend() {
    EmergencyRestore();
    ::raise(SIGSTOP);
    // Continued: the main code takes the terminal again when it next runs.
    g_resumePending = 1;
    WakeMainLoop();
}

// Installed without SA_RESTART, so that a frame write blocked on a slow
// terminal returns; the writer then suspends, and not one more byte of the
// frame follows the restore.
void OnSuspendSignal(int) {
    if (g_writingFrame) {
        g_suspendPending = 1;
        return;
    }
    Suspend();
}

void OnContinueSignal(int) {
    g_resumePending = 1;
    WakeMainLoop();
}

void OnResizeSignal(int) {
    g_resizePending = 1;
    WakeMainLoop();
}

// --- The main code.

constexpr int kTerminatingSignals[] = {
    SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGIO
    SIGIO,
#endif
};
// Signals a fault raises (besides kill): a sanitizer's handler, where one
// was installed before us, still gets them.
constexpr int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};

void Install(int sig, void (*handler)(int), bool keepIgnored, int flags = SA_RESTART) {
    struct sigaction action{};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    struct sigaction previous{};
    ::sigaction(sig, nullptr, &previous);
    // A signal the shell told us to ignore (nohup, a background job) stays
    // ignored.
    if (keepIgnored && previous.sa_handler == SIG_IGN) return;
    ::sigaction(sig, &action, &g_previousAction[sig]);
}

void AppendRestore(std::string_view bytes) {
    std::size_t room = sizeof g_restoreBytes - g_restoreLength;
    std::size_t n = bytes.size() < room ? bytes.size() : room;
    std::memcpy(g_restoreBytes + g_restoreLength, bytes.data(), n);
    g_restoreLength += n;
}

// The terminal's modes switched for the whole session, each with the bytes
// that put it back; taking the terminal sends them in this order, giving
// it back undoes them in reverse.  A terminal without a mode ignores it.
struct ModeSwitch {
    std::string_view take;
    std::string_view restore;
};
constexpr ModeSwitch kSessionModes[] = {
    // Alt+letter as ESC and the letter rather than xterm's 8-bit meta; the
    // old setting saved first and put back.
    {"\x1b[?1036s\x1b[?1036h", "\x1b[?1036r"},
    // Pasted text marked, so that the key decoder can drop it whole.
    {"\x1b[?2004h", "\x1b[?2004l"},
    // The mouse wheel as Up and Down in the alternate screen (xterm's
    // alternateScroll, on by default in VTE: saved and put back).  No
    // mouse reporting, so the terminal's own selection keeps working.
    {"\x1b[?1007s\x1b[?1007h", "\x1b[?1007r"},
};

void PrepareRestoreBytes(const term::TerminalInfo& info) {
    g_restoreLength = 0;
    AppendRestore("\x1b[0m");
    AppendRestore("\x1b[?7h");  // auto-wrap, switched off by every full frame
    AppendRestore(info.showCursor.empty() ? std::string_view("\x1b[?25h") : info.showCursor);
    AppendRestore(info.resetCursorShape);
    if (g.config.glyphs != nullptr) AppendRestore(g.config.glyphs->leaveLineDrawing);  // a frame cut short
    for (auto mode = std::rbegin(kSessionModes); mode != std::rend(kSessionModes); ++mode)
        AppendRestore(mode->restore);
    if (!info.leaveAltScreen.empty()) {
        AppendRestore(info.leaveAltScreen);
    } else {
        // No alternate screen: the console stays on view, and the shell's
        // prompt comes below it.
        AppendRestore("\x1b[25;1H\r\n");
    }
}

// The exact DOS colours where the terminal takes 24-bit colour: it says so
// in COLORTERM or in its terminfo entry, or it is tmux, which takes 24-bit
// SGR whatever is outside and passes it on, or brings it to the nearest of
// the outer terminal's 256 itself.  Otherwise the palette's nearest, or the
// terminal's own 16 or 8.
ColourMode ChooseColourMode(const term::TerminalInfo& info) {
    const char* termName = std::getenv("TERM");
    const std::string_view name = termName != nullptr ? termName : "";
    const char* colorTermValue = std::getenv("COLORTERM");
    const std::string_view colorTerm = colorTermValue != nullptr ? colorTermValue : "";
    // tmux's own entry, or the "screen" it used to give -- unless GNU screen
    // (STY), which drops 24-bit colour, runs inside the tmux.
    const bool inTmux = std::getenv("TMUX") != nullptr &&
                        (name.starts_with("tmux") || (name.starts_with("screen") && std::getenv("STY") == nullptr));
    if (colorTerm == "truecolor" || colorTerm == "24bit" || info.directColour || inTmux) return ColourMode::Direct;
    if (info.colours >= 256) return ColourMode::Palette256;
    if (info.colours >= 16) return ColourMode::Sixteen;
    if (name.starts_with("linux")) return ColourMode::EightBlinkBright;
    // Terminals that call themselves xterm, or announce COLORTERM, all do
    // the bright colours whatever their terminfo entry admits.  So does
    // GNU screen (whose plain "screen" entry says 8), which passes SGR
    // 90-97 and 100-107 on.
    if (name.starts_with("xterm") || name.starts_with("screen") || name.starts_with("tmux") ||
        !colorTerm.empty())
        return ColourMode::Sixteen;
    if (info.found && info.colours < 8) return ColourMode::Mono;
    return ColourMode::EightPlain;
}

int ReadEscDelay() {
    const char* text = std::getenv("ESCDELAY");
    if (text == nullptr || *text == '\0') return kDefaultEscDelayMs;
    char* end = nullptr;
    long ms = std::strtol(text, &end, 10);
    if (*end != '\0' || ms < 1 || ms > 2000) return kDefaultEscDelayMs;
    return static_cast<int>(ms);
}

[[noreturn]] void TerminalFailed(int error) {
    g.terminalGone = true;
    RunTimeError(error);
}

// One frame, one write(); a short write only continues it.  Ctrl-Z in the
// middle (the write interrupted on a slow terminal) drops the rest: the
// terminal is given back right after the part that went out, and the next
// frame, after the resume, repaints everything.
void WriteFrame(const std::string& bytes) {
    if (g.terminalGone) return;
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    g_writingFrame = 1;
    // Given back by a Ctrl-Z just before: none of it goes out.
    const bool ours = g_terminalTaken;
    while (ours && left > 0 && !g_suspendPending) {
        ssize_t n = ::write(kOutput, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                pollfd out{kOutput, POLLOUT, 0};
                ::poll(&out, 1, 100);
                continue;
            }
            g_writingFrame = 0;
            TerminalFailed(errno);
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    g_writingFrame = 0;
    if (!ours || g_suspendPending) term::ForgetSent(g.sent);
    if (g_suspendPending) {
        g_suspendPending = 0;
        Suspend();
    }
}

void ReadSize() {
    winsize ws{};
    if (::ioctl(kOutput, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        g.columns = ws.ws_col;
        g.rows = ws.ws_row;
    } else {
        g.columns = kScreenColumns;
        g.rows = kScreenRows;
    }
    g.tooSmall = g.columns < kScreenColumns || g.rows < term::kFewestRows;
    g.config.originRow = g.rows == term::kFewestRows ? 0 : 1;
    g.config.terminalRows = g.rows;
    g.noticeShown = false;
    term::ForgetSent(g.sent);
}

// A job started in the background (vellogv LOG &), or sent there with bg
// after Ctrl-Z, leaves the terminal to the shell and the foreground job:
// it stops as a background job that touches the terminal is stopped, and
// looks again when it is continued, by fg or by another bg.
void WaitForForeground() {
    for (;;) {
        const pid_t foreground = ::tcgetpgrp(kInput);
        if (foreground < 0) TerminalFailed(errno);
        if (foreground == ::getpgrp()) return;
        ::kill(0, SIGTTOU);
        // Not stopped: SIGTTOU is ignored, or no shell is left to continue
        // us (an orphaned process group).  Look again a little later.
        if (::tcgetpgrp(kInput) != ::getpgrp()) {
            const timespec pause{0, 100'000'000};
            ::nanosleep(&pause, nullptr);
        }
    }
}

// Bytes one at a time, no echo, no CR/LF translation either way, no flow
// control, 8-bit clean.  ISIG stays on so that Ctrl-C ends even a long scan
// and Ctrl-Z suspends; IEXTEN goes so that Ctrl-V and Ctrl-O are not
// swallowed.
termios RawModes(termios modes) {
    modes.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
    modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    modes.c_cflag |= CS8;
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    return modes;
}

void TakeTerminal() {
    if (g_terminalTaken) return;
    WaitForForeground();
    // The modes of now, not of the start: what the user set while we were
    // suspended is what they get back.
    termios modes{};
    if (::tcgetattr(kInput, &modes) != 0) TerminalFailed(errno);
    g_savedTermios = modes;
    const termios raw = RawModes(modes);
    // Ours from here: whatever of the taking goes out, every way out undoes.
    g_terminalTaken = 1;
    while (::tcsetattr(kInput, TCSAFLUSH, &raw) != 0) {
        if (errno != EINTR) TerminalFailed(errno);
        // Ctrl-Z while the output drained: taken again on the resume.
        if (!g_terminalTaken) return;
    }
    WriteFrame(g.takeBytes);
}

// Flushing drops keys typed after the last one we read, so they do not land
// in the shell.
void GiveTerminalBack() { GiveBack(TCSAFLUSH); }

void ServiceSignals() {
    if (g_resumePending) {
        g_resumePending = 0;
        TakeTerminal();
        g_resizePending = 1;
    }
    if (g_resizePending) {
        g_resizePending = 0;
        ReadSize();
    }
}

void DrainWakePipe() {
    char buffer[64];
    while (::read(g_wakePipe[0], buffer, sizeof buffer) > 0) {
    }
}

// The coarse clock: a scan asks once per separator line whether a frame is
// due, millions of times in a big log, and the coarse clock answers several
// times faster; its few milliseconds of resolution are nothing next to the
// frame gap.
bool FrameDue() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    long gap = (now.tv_sec - g.lastFrame.tv_sec) * 1'000'000'000L + (now.tv_nsec - g.lastFrame.tv_nsec);
    return gap >= kMinFrameGapNs;
}

void Present(bool mayDefer) {
    if (!g.open || g.terminalGone) return;
    ServiceSignals();
    if (!g_terminalTaken) return;
    if (g.tooSmall) {
        if (!g.noticeShown) {
            WriteFrame(term::BuildSizeNotice(g.columns, g.rows, g.config));
            g.noticeShown = true;
        }
        return;
    }
    if (mayDefer && !FrameDue()) return;
    std::string frame = term::BuildFrame(g.sent, Console, g.config);
    if (!frame.empty()) WriteFrame(frame);
    // Also after an empty frame: a deferred present builds at most one
    // frame a gap, however often the cells are written.
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &g.lastFrame);
}

KeyPress ReadKey() {
    for (;;) {
        // A resize or a resume while waiting repaints here.
        Present(false);
        if (!g.keys.empty()) {
            KeyPress key = g.keys.front();
            g.keys.pop_front();
            // The screen this key leads to goes out whole with the next
            // wait, unless the work takes longer than a frame gap.
            ::clock_gettime(CLOCK_MONOTONIC_COARSE, &g.lastFrame);
            return key;
        }
        pollfd fds[2] = {{kInput, POLLIN, 0}, {g_wakePipe[0], POLLIN, 0}};
        const int timeout = !term::DecoderPending(g.decoder) ? -1
                            : g.decoder.inPaste                ? term::kPasteSilenceMs
                                                               : g.escDelayMs;
        int ready = ::poll(fds, 2, timeout);
        if (ready < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            TerminalFailed(errno);
        }
        g.decoded.clear();
        if (ready == 0) {
            term::DecoderTimeout(g.decoder, g.decoded);
        } else {
            if (fds[1].revents != 0) DrainWakePipe();
            // Continued after Ctrl-Z: nothing is read before the terminal is
            // ours again, in the foreground and in raw mode.
            if (g_resumePending) continue;
            if (fds[0].revents != 0) {
                char buffer[256];
                ssize_t n = ::read(kInput, buffer, sizeof buffer);
                if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
                if (n < 0) TerminalFailed(errno);
                // Raw mode never reads end-of-file: the terminal is gone.
                if (n == 0) TerminalFailed(EIO);
                term::DecoderFeed(g.decoder, std::string_view(buffer, static_cast<std::size_t>(n)), g.decoded);
            }
        }
        // Keys typed while the screen cannot be shown are not acted on
        // blind, except the way out the notice names: Alt+X ends the
        // program as it would from any screen, and Ctrl-C ends it anyway.
        if (!g.tooSmall) {
            g.keys.insert(g.keys.end(), g.decoded.begin(), g.decoded.end());
        } else if (LeaveProgram != nullptr) {
            for (KeyPress key : g.decoded)
                if (key.extended && key.code == keys::kAltX) LeaveProgram();
        }
    }
}

void Bell() {
    if (g.open && g_terminalTaken) WriteFrame("\a");
}

[[noreturn]] void ExitProcess(int code) {
    // The cells hold the exit screen; it stays on the user's terminal as
    // ordinary lines, as it stayed on the DOS screen.
    const ConsoleState finalScreen = Console;
    // Clear before leaving the full-screen mode: where the alternate screen
    // works this only wipes it; where terminfo has one but the terminal
    // ignores it (GNU screen without altscreen, xterm with titeInhibit) the
    // last frame would otherwise stay under the exit lines.
    if (g.open && g_terminalTaken && !g.terminalGone) {
        static const char kClear[] = "\x1b[0m\x1b[H\x1b[2J";
        WriteIgnoringErrors(kOutput, kClear, sizeof kClear - 1);
    }
    const bool clearFirst = !g.hasAltScreen && g_terminalTaken;
    GiveTerminalBack();
    std::string text;
    if (clearFirst) text += "\x1b[0m\x1b[H\x1b[2J";
    for (int row = 1; row < finalScreen.cursorY; ++row) {
        text += term::BuildPlainLine(finalScreen, row, g.config);
        text += "\r\n";
    }
    WriteIgnoringErrors(kOutput, text.data(), text.size());
    std::fflush(nullptr);
    ::_exit(code);
}

[[noreturn]] void FatalError(int code, std::string_view message) {
    GiveTerminalBack();
    std::string line(message);
    line += '\n';
    WriteIgnoringErrors(STDERR_FILENO, line.data(), line.size());
    std::fflush(nullptr);
    ::_exit(code);
}

const ConsoleBackend kTerminalBackend{Present, ReadKey, Bell, ExitProcess, FatalError};

void RestoreAtExit() { GiveTerminalBack(); }

// The session as an object, for the paths that leave through the end of
// main or exit(): its destruction gives the terminal back.
struct TerminalSession {
    ~TerminalSession() { GiveTerminalBack(); }
};
TerminalSession g_session;

}  // namespace

TerminalOpen OpenTerminalConsole() {
    if (!::isatty(kInput) || !::isatty(kOutput)) return TerminalOpen::NotATerminal;
    if (g.open) return TerminalOpen::Opened;
    const term::TerminalInfo info = term::DescribeTerminal(kOutput);
    const char* termValue = std::getenv("TERM");
    const std::string_view termName = termValue != nullptr ? termValue : "";
    if (termName.empty() || termName == "dumb" || (info.found && !info.cursorAddressing))
        return TerminalOpen::CannotAddress;
    if (termios modes{}; ::tcgetattr(kInput, &modes) != 0) return TerminalOpen::Failed;

    g.hasAltScreen = !info.enterAltScreen.empty() && !info.leaveAltScreen.empty();
    g.config.colours = ChooseColourMode(info);
    g.config.cursorShape = info.cursorShape;
    g.config.moves = {info.setRegion, info.deleteLines, info.insertLines, info.scrollUp, info.scrollDown};
    if (const std::string charset = term::ChosenCharset(); !term::IsUtf8(charset)) {
        const term::LineDrawingCaps lineDrawing{info.lineDrawingPairs, info.enterLineDrawing, info.leaveLineDrawing,
                                                info.enableLineDrawing};
        // A set iconv does not know stays UTF-8.
        if (term::MakeGlyphSet(charset, lineDrawing, g.glyphs)) g.config.glyphs = &g.glyphs;
        g.decoder.eightBit = term::MakeHighBytes(charset, g.decoder.highBytes);
    }
    // rxvt-unicode draws its cursor in the default foreground, unseen on a
    // dark DOS field (the date dialog's): the cursor is drawn in the cells.
    if (termName.starts_with("rxvt"))
        g.config.cursorStyle = term::CursorStyle::Drawn;
    for (const auto& key : info.keys) term::DecoderAddSequence(g.decoder, key.sequence, key.key);
    // The Linux console keeps Alt+F1 to switch consoles, so the about
    // window would be out of reach there: Shift+F1 stands in for it.
    if (termName.starts_with("linux"))
        term::DecoderAddSequence(g.decoder, "\x1b[25~", KeyPress{true, keys::kAltF1});
    g.escDelayMs = ReadEscDelay();

    PrepareRestoreBytes(info);
    g.takeBytes = g.hasAltScreen ? info.enterAltScreen : std::string();
    for (const ModeSwitch& mode : kSessionModes) g.takeBytes += mode.take;

    if (g_wakePipe[0] < 0 && ::pipe2(g_wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) return TerminalOpen::Failed;

    // Every signal whose default action ends the process gives the terminal
    // back first: a stray kill -USR1, a CPU or file size limit, a timer
    // nobody set up here.
    for (int sig : kTerminatingSignals) Install(sig, OnTerminatingSignal, true);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) Install(sig, OnTerminatingSignal, true);
    for (int sig : kCrashSignals) Install(sig, OnCrashSignal, false);
    Install(SIGTSTP, OnSuspendSignal, true, 0);
    Install(SIGCONT, OnContinueSignal, false);
    Install(SIGWINCH, OnResizeSignal, false);
    // A vanished terminal shows as EIO or EPIPE from write(), handled there.
    ::signal(SIGPIPE, SIG_IGN);

    g.open = true;
    // Installed first: a failing first write already ends through it.
    SetConsoleBackend(&kTerminalBackend);
    std::atexit(RestoreAtExit);
    TakeTerminal();
    ReadSize();
    // The start-up screen likewise goes out whole with the first wait.
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &g.lastFrame);
    return TerminalOpen::Opened;
}

}  // namespace vellogv
