// Runs a scenario that may end the process (ExitScreen, a run-time error) in
// a child process, and brings back how it ended and the console as it was
// at that moment.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "console/console.h"
#include "console/headless_backend.h"

namespace vellogv::testing {

struct IsolatedResult {
    enum class End { Returned, Exited, Fatal, Crashed } end = End::Crashed;
    int code = -1;            // exit code of ExitScreen or the run-time error
    std::string message;      // the run-time error report line
    ConsoleState console{};   // the console when the scenario ended
    std::uint8_t currentAttr = 0;
};

namespace detail {

struct Wire {
    int end;
    int code;
    std::uint8_t currentAttr;
    ConsoleState console;
    int messageLength;
    char message[512];
};

inline void SendAndExit(int fd, int end, int code, std::string_view message) {
    Wire w{};
    w.end = end;
    w.code = code;
    w.currentAttr = CurrentAttr;
    w.console = Console;
    w.messageLength = static_cast<int>(std::min<std::size_t>(message.size(), sizeof w.message));
    if (w.messageLength > 0) std::memcpy(w.message, message.data(), static_cast<std::size_t>(w.messageLength));
    const char* p = reinterpret_cast<const char*>(&w);
    std::size_t left = sizeof w;
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n <= 0) break;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    _exit(0);
}

}  // namespace detail

// Runs `scenario` in a child process.  The headless console must already be
// installed (keys may be pushed before or inside the scenario); installing
// it again inside the scenario would drop the hooks that report back.
inline IsolatedResult RunIsolated(const std::function<void()>& scenario) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const int fd = fds[1];
        headless::OnExit = [fd](int code) { detail::SendAndExit(fd, 1, code, {}); };
        headless::OnFatal = [fd](int code, std::string_view m) { detail::SendAndExit(fd, 2, code, m); };
        scenario();
        detail::SendAndExit(fd, 0, 0, {});
    }
    ::close(fds[1]);
    detail::Wire w{};
    char* p = reinterpret_cast<char*>(&w);
    std::size_t got = 0;
    while (got < sizeof w) {
        ssize_t n = ::read(fds[0], p + got, sizeof w - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    IsolatedResult r;
    if (got != sizeof w) return r;  // crashed before it could report
    r.end = w.end == 0 ? IsolatedResult::End::Returned
          : w.end == 1 ? IsolatedResult::End::Exited
                       : IsolatedResult::End::Fatal;
    r.code = w.code;
    r.message.assign(w.message, static_cast<std::size_t>(w.messageLength));
    r.console = w.console;
    r.currentAttr = w.currentAttr;
    return r;
}

}  // namespace vellogv::testing
