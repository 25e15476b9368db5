// Running out of memory is a run-time error, never an abort: a failed
// allocation anywhere ends the program with the report line and exit code
// 12, the terminal given back.  Tried as `ulimit -v` does it, by limiting
// the address space of a child process.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "console/headless_backend.h"
#include "log_generator.h"
#include "console/runtime_error.h"
#include "support/address_space.h"
#include "support/isolated_run.h"

extern char** environ;

namespace vellogv {
namespace {

using testing::kAddressSanitizer;
using testing::LimitAddressSpace;

constexpr const char* kReportLine = "vellogv: run-time error 12: Cannot allocate memory";

TEST(OutOfMemoryTest, AFailedAllocationEndsInTheRunTimeErrorReport) {
    if (kAddressSanitizer) GTEST_SKIP() << "the address space limit is not for a sanitized build";
    headless::Install();
    const testing::IsolatedResult r = testing::RunIsolated([] {
        rlimit now{};
        ::getrlimit(RLIMIT_AS, &now);
        LimitAddressSpace(std::min<rlim_t>(now.rlim_cur, rlim_t{1} << 40));
        // Far more than any limit leaves.
        std::vector<char> huge(std::size_t{1} << 41);
        huge[0] = 1;
    });
    ASSERT_EQ(r.end, testing::IsolatedResult::End::Fatal);
    EXPECT_EQ(r.code, 12);
    EXPECT_EQ(r.message, kReportLine);
    EXPECT_EQ(r.message, FormatRunTimeError(12, {}));
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct ProgramRun {
    int status = -1;  // as waitpid gives it
    std::string out, err;
};

// The real program, with standard output and error to files and its
// address space limited to `limit` bytes (0: no limit).
ProgramRun RunProgram(const std::vector<std::string>& args, rlim_t limit, const std::string& stem) {
    const std::string outPath = stem + ".out", errPath = stem + ".err";
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0) _exit(200);
        ::dup2(out, 1);
        ::dup2(err, 2);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (limit != 0) LimitAddressSpace(limit);
        ::execve(argv[0], argv.data(), environ);
        _exit(201);
    }
    ProgramRun r;
    ::waitpid(pid, &r.status, 0);
    r.out = ReadAll(outPath);
    r.err = ReadAll(errPath);
    ::unlink(outPath.c_str());
    ::unlink(errPath.c_str());
    return r;
}

// Runs the report mode on `log` under address space limits from `from` to
// `to` bytes: each run either prints the report as it is without a limit
// or ends with the one report line and code 12; none aborts.  Below some
// limit the dynamic loader fails before the program runs; those runs tell
// nothing.  Gives the counts of runs that reported and that printed.
std::pair<int, int> SweepLimits(const std::string& log, rlim_t from, rlim_t to, rlim_t step) {
    const std::string stem = log + ".run";
    const std::vector<std::string> args = {VELLOGV_BINARY_DIR "/vellogv", "--report", "07-Aug-2001", log};
    const ProgramRun free = RunProgram(args, 0, stem);
    EXPECT_TRUE(WIFEXITED(free.status) && WEXITSTATUS(free.status) == 0) << free.err;
    EXPECT_NE(free.out.find("\n"), free.out.rfind("\n")) << "no call in the report";
    int reported = 0, printed = 0;
    for (rlim_t limit = from; limit <= to; limit += step) {
        SCOPED_TRACE("limit " + std::to_string(limit >> 10) + " KiB");
        const ProgramRun r = RunProgram(args, limit, stem);
        if (!WIFEXITED(r.status)) {
            ADD_FAILURE() << "ended by signal " << WTERMSIG(r.status) << ": " << r.err;
            continue;
        }
        const int code = WEXITSTATUS(r.status);
        if (code == 127 && r.err.find("error while loading shared libraries") != std::string::npos) continue;
        if (code == 12) {
            // One line, however many threads ran out at once.
            EXPECT_EQ(r.err.rfind(kReportLine, 0), 0u) << r.err;
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
            ++reported;
        } else {
            EXPECT_EQ(code, 0) << r.err;
            EXPECT_EQ(r.out, free.out);
            ++printed;
        }
    }
    return {reported, printed};
}

std::string TempPath(const std::string& name) {
    return ::testing::TempDir() + "out_of_memory_test_" + std::to_string(::getpid()) + "_" + name;
}

// A small log: from too little memory to start, to enough.
TEST(OutOfMemoryTest, ReportModeUnderAnyAddressSpaceLimitNeverAborts) {
    if (kAddressSanitizer) GTEST_SKIP() << "the address space limit is not for a sanitized build";
    const std::string log = TempPath("small.log");
    {
        std::ofstream out(log, std::ios::binary);
        out << "# 07-Aug-01 Velkora BBS\r\n";
        for (int call = 0; call < 20; ++call) {
            char time[16];
            std::snprintf(time, sizeof time, "%02d:%02d:00", 10 + call / 6, call % 6 * 10);
            out << "\xC4\xC4\xC4\xC4\xC4 07-Aug-01, Tue, node 1\r\n"
                << "~ " << time << " Connect Baud: 2400... ARQ\r\n"
                << "~ " << time << " Caller " << call << " on-line\r\n"
                << "~ " << time << " Caller " << call << " terminated call: 5 min.\r\n"
                << ": " << time << " Exiting, errorlevel 0\r\n";
        }
    }
    const auto [reported, printed] = SweepLimits(log, rlim_t{2} << 20, rlim_t{48} << 20, rlim_t{128} << 10);
    std::remove(log.c_str());
    EXPECT_GT(reported, 0);
    EXPECT_GT(printed, 0);
}

// A log big enough to be scanned in parts by several threads at once, each
// of which may be the one to run out.
TEST(OutOfMemoryTest, ReportModeOfABigLogUnderAddressSpaceLimits) {
    if (kAddressSanitizer) GTEST_SKIP() << "the address space limit is not for a sanitized build";
    const std::string log = TempPath("big.log");
    genlog::Options options;
    options.size = std::uint64_t{32} << 20;
    options.oneDate = true;
    genlog::Plan plan;
    std::string error;
    ASSERT_TRUE(genlog::MakePlan(options, plan, error)) << error;
    std::FILE* f = std::fopen(log.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    genlog::Summary summary;
    ASSERT_TRUE(genlog::WriteLog(plan, f, [](const genlog::ExpectedCall&) {}, summary));
    ASSERT_EQ(std::fclose(f), 0);
    const auto [reported, printed] = SweepLimits(log, rlim_t{8} << 20, rlim_t{160} << 20, rlim_t{4} << 20);
    std::remove(log.c_str());
    EXPECT_GT(reported, 0);
}

}  // namespace
}  // namespace vellogv
