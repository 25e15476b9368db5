// What the fuzz targets share: a check that stops the run with a message
// libFuzzer keeps next to the crashing input.
#pragma once

#include <cstdio>
#include <cstdlib>

// Not assert(): it must hold in every build type.
#define FUZZ_CHECK(cond, ...)                                                     \
    do {                                                                          \
        if (!(cond)) {                                                            \
            std::fprintf(stderr, "%s:%d: check failed: %s\n  ", __FILE__, __LINE__, \
                         #cond);                                                  \
            std::fprintf(stderr, __VA_ARGS__);                                    \
            std::fputc('\n', stderr);                                             \
            std::abort();                                                         \
        }                                                                         \
    } while (0)
