// For screen tests that must never end the process: an exit would cut the
// test run short and could even pass for success, so it aborts loudly.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "console/headless_backend.h"

namespace vellogv::testing {

inline void ForbidProcessEnd() {
    headless::OnExit = [](int code) {
        std::fprintf(stderr, "unexpected end of the program, code %d\n", code);
        std::abort();
    };
    headless::OnFatal = [](int code, std::string_view message) {
        std::fprintf(stderr, "unexpected run-time error %d: %.*s\n", code, static_cast<int>(message.size()),
                     message.data());
        std::abort();
    };
}

}  // namespace vellogv::testing
