// A console backend without a terminal: keys come from a script, the cells
// are only inspected.  Every screen runs on it in the tests, the fuzzers and
// the benchmarks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"

namespace vellogv::headless {

// Installs the headless backend, resets the console and empties the script.
void Install();

void PushKey(std::uint8_t plain);
void PushExtended(std::uint8_t scanCode);
// Each byte of `text` as a plain key.
void PushText(std::string_view text);
std::size_t KeysLeft();

// Called each time the console is about to wait for a key, before the key is
// taken from the script: tests look at the screen there.
extern std::function<void()> OnWait;
// Called when a key is needed and the script is empty.  Must not return
// normally unless it pushed a key.  The default aborts with a message.
extern std::function<void()> OnKeysExhausted;
// Called by ExitScreen's process end and by the run-time error report.  The
// defaults print and _exit with the code; tests that run a scenario in a
// child process replace them.
extern std::function<void(int code)> OnExit;
extern std::function<void(int code, std::string_view message)> OnFatal;

struct Counters {
    long presents = 0;
    long bells = 0;
    long keysRead = 0;
};
Counters& Stats();

// The screen as text (one line per row, CP866 turned to UTF-8) and as
// attributes (two hex digits per cell), for golden comparisons and messages.
std::string DumpText();
std::string DumpAttributes();
// Row y's characters (CP866), columns x1..x2: of the console, or of a
// console state kept from elsewhere (a scenario run in a child process).
std::string RowText(int y, int x1 = 1, int x2 = kScreenColumns);
std::string RowText(const ConsoleState& console, int y, int x1 = 1, int x2 = kScreenColumns);

}  // namespace vellogv::headless
