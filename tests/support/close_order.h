// Records every CloseWindow call, in order, for the tests of the Alt+X exit.
// The test's link wraps CloseWindow (-Wl,--wrap, see CMakeLists.txt), so the
// calls of the screens come here first and then go on to the real one.
//
// Include it in exactly one source file of a test program.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "console/windows.h"
#include "screens/call_log_view.h"

extern "C" void __real__ZN7vellogv11CloseWindowERNS_12WindowHandleE(vellogv::WindowHandle& handle);

namespace vellogv::testing {

struct ClosedWindow {
    const WindowBlock* block = nullptr;  // null when the handle was not open
    int x = 0, y = 0, w = 0, h = 0;
    bool logFileOpen = false;            // whether the call log was still open then
};

inline std::vector<ClosedWindow>& ClosedWindows() {
    static std::vector<ClosedWindow> closed;
    return closed;
}

// Names the closed windows in order, one letter each, from the blocks the
// test knew beforehand; a window not among them is "?".
inline std::string CloseOrder(const std::vector<std::pair<const WindowBlock*, char>>& known) {
    std::string out;
    for (const ClosedWindow& c : ClosedWindows()) {
        char name = c.block == nullptr ? '-' : '?';
        for (const auto& [block, letter] : known)
            if (c.block != nullptr && c.block == block) name = letter;
        out.push_back(name);
    }
    return out;
}

}  // namespace vellogv::testing

extern "C" void __wrap__ZN7vellogv11CloseWindowERNS_12WindowHandleE(vellogv::WindowHandle& handle) {
    vellogv::testing::ClosedWindow c;
    if (const vellogv::WindowBlock* b = handle.block()) {
        c = {b, b->x, b->y, b->w, b->h, vellogv::LogView.fd >= 0};
    }
    vellogv::testing::ClosedWindows().push_back(c);
    __real__ZN7vellogv11CloseWindowERNS_12WindowHandleE(handle);
}
