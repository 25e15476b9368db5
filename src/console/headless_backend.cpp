/*
 * Stands in for a terminal by feeding keys from a queue and counting presents, bells and keys
 * read. Install comes first, since it clears the queue, the counters and the hooks that a caller
 * sets afterwards. ReadKey runs OnWait, then takes the next key, calling OnKeysExhausted while
 * there is none. The dump functions read the cells directly, so they also see changes not yet
 * presented.
 */
#include "console/headless_backend.h"

#include <cstdio>
#include <cstdlib>
#include <deque>

#include <unistd.h>

#include "console/text.h"

namespace vellogv::headless {

std::function<void()> OnWait;
std::function<void()> OnKeysExhausted;
std::function<void(int)> OnExit;
std::function<void(int, std::string_view)> OnFatal;

namespace {

std::deque<KeyPress> g_script;
Counters g_stats;

void Present(bool) { ++g_stats.presents; }

KeyPress ReadKey() {
    if (OnWait) OnWait();
    // The queue is tested again after the hook, so a hook that returns without pushing a key is
    // simply called again.
    while (g_script.empty()) {
        if (OnKeysExhausted) {
            OnKeysExhausted();
            continue;
        }
        std::fputs("headless console: key script exhausted\n", stderr);
        std::abort();
    }
    KeyPress k = g_script.front();
    g_script.pop_front();
    // An extended key counts once here, although GetKey hands it out as two bytes.
    ++g_stats.keysRead;
    return k;
}

void Bell() { ++g_stats.bells; }

[[noreturn]] void ExitProcess(int code) {
    if (OnExit) OnExit(code);
    // _exit does not flush stdio buffers, so it is done by hand. A hook that returns does not stop
    // the process from ending.
    std::fflush(nullptr);
    _exit(code);
}

[[noreturn]] void FatalError(int code, std::string_view message) {
    if (OnFatal) OnFatal(code, message);
    // The length is passed because a string_view need not end in a null byte.
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(nullptr);
    _exit(code);
}

const ConsoleBackend kBackend{Present, ReadKey, Bell, ExitProcess, FatalError};

}  // namespace

void Install() {
    ResetConsole();
    g_script.clear();
    g_stats = Counters{};
    OnWait = nullptr;
    OnKeysExhausted = nullptr;
    OnExit = nullptr;
    OnFatal = nullptr;
    SetConsoleBackend(&kBackend);
}

void PushKey(std::uint8_t plain) { g_script.push_back(KeyPress{false, plain}); }
void PushExtended(std::uint8_t scanCode) { g_script.push_back(KeyPress{true, scanCode}); }
void PushText(std::string_view text) {
    for (char c : text) PushKey(static_cast<std::uint8_t>(c));
}
std::size_t KeysLeft() { return g_script.size(); }
Counters& Stats() { return g_stats; }

std::string RowText(const ConsoleState& console, int y, int x1, int x2) {
    std::string out;
    for (int x = x1; x <= x2; ++x)
        out.push_back(static_cast<char>(console.cells[(y - 1) * kScreenColumns + (x - 1)].ch));
    return out;
}

std::string RowText(int y, int x1, int x2) { return RowText(Console, y, x1, x2); }

std::string DumpText() {
    std::string out;
    for (int y = 1; y <= kScreenRows; ++y) {
        out += Cp866ToUtf8(RowText(y));
        out += '\n';
    }
    return out;
}

std::string DumpAttributes() {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (int y = 1; y <= kScreenRows; ++y) {
        for (int x = 1; x <= kScreenColumns; ++x) {
            std::uint8_t a = ReadCell(x, y).attr;
            // Attribute 0x1F becomes "1F", so column x starts at offset 2 * (x - 1) of its line.
            out.push_back(kHex[a >> 4]);
            out.push_back(kHex[a & 15]);
        }
        out += '\n';
    }
    return out;
}

}  // namespace vellogv::headless
