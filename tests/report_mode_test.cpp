#include "shell/report_mode.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "console/text.h"

namespace vellogv {
namespace {

// Runs the report mode with standard output and standard error going to
// files, and gives back what they received.
struct ReportRun {
    int code = -1;
    std::string out, err;
};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

ReportRun RunReport(std::initializer_list<const char*> args) {
    std::vector<const char*> argv{"vellogv", "--report"};
    argv.insert(argv.end(), args.begin(), args.end());
    // Per process: ctest runs the cases of this file side by side.
    const std::string stem = "/tmp/vellogv_report_" + std::to_string(::getpid());
    const std::string outPath = stem + ".out", errPath = stem + ".err";
    std::fflush(stdout);
    std::fflush(stderr);
    const int savedOut = ::dup(1), savedErr = ::dup(2);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ReportRun r;
    r.code = RunReportMode(static_cast<int>(argv.size()), argv.data());
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(savedOut, 1);
    ::dup2(savedErr, 2);
    ::close(out), ::close(err), ::close(savedOut), ::close(savedErr);
    r.out = ReadAll(outPath);
    r.err = ReadAll(errPath);
    ::unlink(outPath.c_str());
    ::unlink(errPath.c_str());
    return r;
}

class ReportModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/vellogv_report_XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        dir_ = dir;
        log_ = dir_ + "/day.log";
    }
    void TearDown() override {
        ::unlink(log_.c_str());
        ::rmdir(dir_.c_str());
    }
    std::string dir_, log_;
};

TEST_F(ReportModeTest, PrintsTheCallTableAsTabSeparatedUtf8) {
    std::string log;
    for (std::string_view line :
         {"# 01-Aug-01 created"_cp.str(), "─────── 07-Aug-01, Tue"_cp.str(), std::string("~ 10:00:05 Baud: 9600..."),
          "~ 10:00:10 Пётр\tСидоров on-line"_cp.str(), std::string("! 10:01:00 Password error"),
          std::string("* 10:02:00 ZS: File A.ZIP"), std::string("~ 10:20:00 User terminated call: -1 min."),
          std::string(": 10:20:01 Exiting"), "─────── 07-Aug-01, Tue"_cp.str(), std::string("~ 11:00:05 Baud: 2400..."),
          std::string("~ 11:00:10 Second\nLine on-line"), std::string("& 11:01:00 Page_SysOp"),
          std::string("+ 11:01:10 Paging SysOp")}) {
        log += std::string(line) + "\r\n";
    }
    std::ofstream(log_, std::ios::binary) << log;

    for (const char* date : {"07-Aug-2001", "07/08/2001", "07-aug-2001"}) {
        const ReportRun r = RunReport({date, log_.c_str()});
        EXPECT_EQ(r.code, 0) << date << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out,
                  "StartTime\tMinutes\tFlags\tScriptErrors\tPasswordErrors\tFileOpenErrors\tOtherErrors\t"
                  "UserName\tSpeed\tFilesReceived\tFilesSent\tMessagesPosted\tPageMark\tStartOffset\n"
                  "10:00\tПЛН\t  О \t0\t1\t0\t0\tПётр Сидоров\t9600\t0\t1\t0\t \t21\n"
                  "11:00\t\t    \t0\t0\t0\t0\tSecond Line\t2400\t0\t0\t0\t*\t220\n")
            << date;
    }
    const ReportRun none = RunReport({"08-Aug-2001", log_.c_str()});
    EXPECT_EQ(none.code, 0);
    EXPECT_EQ(none.out.find('\n') + 1, none.out.size());  // the header alone
}

TEST_F(ReportModeTest, DatesItCannotRead) {
    std::ofstream(log_, std::ios::binary) << "";
    for (const char* date : {"7-Aug-2001", "07-Aug-01", "32-Jan-2001", "29-Feb-2001", "07/13/2001", "07-Xyz-2001",
                             "07.08.2001", "", "00/01/2001", "07/08/20a1"}) {
        const ReportRun r = RunReport({date, log_.c_str()});
        EXPECT_EQ(r.code, 2) << date;
        EXPECT_EQ(r.out, "") << date;
        EXPECT_NE(r.err.find("dd-Mmm-yyyy"), std::string::npos) << date << ": " << r.err;
    }
    EXPECT_TRUE(ParseReportDate("29-Feb-2000").has_value());
    EXPECT_EQ(RunReport({}).code, 2);
}

TEST_F(ReportModeTest, NoUsableLog) {
    char here[4096];
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(::chdir(dir_.c_str()), 0);  // no VELKORA.LOG in here
    const ReportRun r = RunReport({"07-Aug-2001", "/nonexistent/x.log"});
    const ReportRun bare = RunReport({"07-Aug-2001"});
    ASSERT_EQ(::chdir(here), 0);
    for (const ReportRun& run : {r, bare}) {
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("Не найден файл лога велкора"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("usage: vellogv"), std::string::npos) << run.err;
    }
}

// Every descriptor taken (`ulimit -n` at the descriptors in use): the log
// is there, so it is not reported missing; the failure ends the run with
// the run-time error report naming EMFILE, and its number as exit code.
TEST_F(ReportModeTest, NoDescriptorLeftIsARunTimeErrorNotAMissingLog) {
    std::ofstream(log_, std::ios::binary) << "";
    int err[2];
    ASSERT_EQ(::pipe(err), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(err[1], 2);
        ::close(err[0]);
        ::close(err[1]);
        // The lowest free descriptor: all below it are in use.
        const int lowest = ::dup(0);
        ::close(lowest);
        const rlimit limit{static_cast<rlim_t>(lowest), static_cast<rlim_t>(lowest)};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(100);
        const char* argv[] = {"vellogv", "--report", "07-Aug-2001", log_.c_str()};
        _exit(RunReportMode(4, argv));
    }
    ::close(err[1]);
    std::string message;
    char buffer[512];
    for (ssize_t n; (n = ::read(err[0], buffer, sizeof buffer)) > 0;) message.append(buffer, static_cast<std::size_t>(n));
    ::close(err[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << message;
    EXPECT_EQ(WEXITSTATUS(status), EMFILE) << message;
    EXPECT_NE(message.find("run-time error 24: "), std::string::npos) << message;
    EXPECT_EQ(message.find("Не найден файл лога велкора"), std::string::npos) << message;
}

}  // namespace
}  // namespace vellogv
