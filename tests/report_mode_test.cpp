/*
 * Drives RunReportMode with whole command lines and compares its exit code, standard output and
 * standard error with expected text, mostly to the byte. Most cases run it inside the test
 * process, with descriptors 1 and 2 turned to files for the length of the call. The case that uses
 * up the descriptors runs it in a forked child. The fixture gives a case its own directory and the
 * path of a log, which the case must write itself before a run that is to find it. The last two
 * tests run no report: they hold the usage and help text against the man page.
 */
#include "shell/report_mode.h"
#include "shell/report_options.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "console/text.h"
#include "shell/usage.h"

namespace vellogv {
namespace {

// Runs the report mode with standard output and standard error going to
// files, and gives back what they received.
struct ReportRun {
    int code = -1;
    std::string out, err;
};

// Gives an empty string for a file that cannot be opened as well as for an empty one, so callers
// that need the file must check what they find in it. Binary mode keeps the "\r\n" of the CSV
// output as written.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// argv after the program's name.
ReportRun RunVellogv(std::vector<const char*> args) {
    // RunReportMode gets its arguments as main would, with the name at index 0. No null pointer
    // follows the last one here, so only the count passed with the array marks its end.
    std::vector<const char*> argv{"vellogv"};
    argv.insert(argv.end(), args.begin(), args.end());
    // Per process: ctest runs the cases of this file side by side.
    const std::string stem = "/tmp/vellogv_report_" + std::to_string(::getpid());
    const std::string outPath = stem + ".out", errPath = stem + ".err";
    // Anything the test framework still holds in the stdio buffers must go to the real output now.
    // Flushed later, it would land in the files and be taken for the program's text.
    std::fflush(stdout);
    std::fflush(stderr);
    // Copies of the real descriptors, the only way back to the test's own output once 1 and 2 are
    // replaced.
    const int savedOut = ::dup(1), savedErr = ::dup(2);
    // The same two names serve every call in this process, one after the other. They are removed
    // at the end of each call, and O_TRUNC empties any left by an earlier process with the same
    // number.
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ReportRun r;
    r.code = RunReportMode(static_cast<int>(argv.size()), argv.data());
    // Must come before the descriptors are put back: text still buffered would otherwise go to the
    // test's output and be missing from the files.
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(savedOut, 1);
    ::dup2(savedErr, 2);
    ::close(out), ::close(err), ::close(savedOut), ::close(savedErr);
    // Opened anew by path, since the descriptors used for writing stood at the end of what was
    // written.
    r.out = ReadAll(outPath);
    r.err = ReadAll(errPath);
    ::unlink(outPath.c_str());
    ::unlink(errPath.c_str());
    return r;
}

// Puts "--report" in front, so an empty list makes the command line "--report" without a date.
ReportRun RunReport(std::initializer_list<const char*> args) {
    std::vector<const char*> argv{"--report"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunVellogv(argv);
}

class ReportModeTest : public ::testing::Test {
protected:
    // Makes the directory but not the log: log_ is only a path until a test writes to it.
    void SetUp() override {
        // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the
        // X's in place.
        char dir[] = "/tmp/vellogv_report_XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        dir_ = dir;
        log_ = dir_ + "/day.log";
    }
    // rmdir takes only an empty directory, so a test that creates a file besides log_ must remove
    // it itself.
    void TearDown() override {
        ::unlink(log_.c_str());
        ::rmdir(dir_.c_str());
    }
    std::string dir_, log_;
};

TEST_F(ReportModeTest, PrintsTheCallTableAsTabSeparatedUtf8) {
    std::string log;
    // The views point into strings of the braced list, which live until the loop ends. The _cp
    // lines hold one byte per character, and the offsets expected below count those bytes: the
    // first line is 19 bytes and its "\r\n" 2, so the first call starts at 21; the seven lines of
    // that call take 199 more, so the second starts at 220.
    for (std::string_view line :
         {"# 01-Aug-01 created"_cp.str(), "─────── 07-Aug-01, Tue"_cp.str(), std::string("~ 10:00:05 Baud: 9600..."),
          "~ 10:00:10 Пётр\tСидоров on-line"_cp.str(), std::string("! 10:01:00 Password error"),
          std::string("* 10:02:00 ZS: File A.ZIP"), std::string("~ 10:20:00 User terminated call: -1 min."),
          std::string(": 10:20:01 Exiting"), "─────── 07-Aug-01, Tue"_cp.str(), std::string("~ 11:00:05 Baud: 2400..."),
          std::string("~ 11:00:10 Second\nLine on-line"), std::string("& 11:01:00 Page_SysOp"),
          std::string("+ 11:01:10 Paging SysOp")}) {
        log += std::string(line) + "\r\n";
    }
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // runs below read the file.
    std::ofstream(log_, std::ios::binary) << log;

    // The three spellings must give the same bytes: the month's case does not matter, and the form
    // with slashes has the day first. In the rows, the tab and the line feed inside the names come
    // out as spaces, so a name cannot break a column or a row; -1 minutes shows as ПЛН, and the
    // second call, which has no end line, has empty Minutes.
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
    // A date without calls is a result, not an error, so the exit code stays 0.
    const ReportRun none = RunReport({"08-Aug-2001", log_.c_str()});
    EXPECT_EQ(none.code, 0);
    EXPECT_EQ(none.out.find('\n') + 1, none.out.size());  // the header alone
}

TEST_F(ReportModeTest, DatesItCannotRead) {
    // The log exists, so that the code 64 can come only from the date: a missing log gives 1.
    std::ofstream(log_, std::ios::binary) << "";
    // Each entry breaks one rule: a one-digit day, a two-digit year, a day past the month's end,
    // 29 February outside a leap year, month 13 (the day is first), an unknown month name, dots as
    // separators, an empty text, day 0, a letter in the year.
    for (const char* date : {"7-Aug-2001", "07-Aug-01", "32-Jan-2001", "29-Feb-2001", "07/13/2001", "07-Xyz-2001",
                             "07.08.2001", "", "00/01/2001", "07/08/20a1"}) {
        const ReportRun r = RunReport({date, log_.c_str()});
        EXPECT_EQ(r.code, 64) << date;
        EXPECT_EQ(r.out, "") << date;
        EXPECT_NE(r.err.find("dd-Mmm-yyyy"), std::string::npos) << date << ": " << r.err;
    }
    // The counterpart of 29-Feb-2001 above: 2000 divides by 400 and so is a leap year.
    EXPECT_TRUE(ParseReportDate("29-Feb-2000").has_value());
    EXPECT_EQ(RunReport({}).code, 64);
}

TEST_F(ReportModeTest, NoUsableLog) {
    char here[4096];
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(::chdir(dir_.c_str()), 0);  // no VELKORA.LOG in here
    // The current directory belongs to the whole process, so both runs are made first and the old
    // directory is restored before any result is checked.
    const ReportRun r = RunReport({"07-Aug-2001", "/nonexistent/x.log"});
    const ReportRun bare = RunReport({"07-Aug-2001"});
    ASSERT_EQ(::chdir(here), 0);
    for (const ReportRun& run : {r, bare}) {
        // Code 1 and not 64, although the usage is shown here too: the command line was well
        // formed, only the log was not found.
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
    // A child takes the limit, because it lowers the hard limit as well, which an unprivileged
    // process cannot raise again; the test program would be left without descriptors.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(err[1], 2);
        ::close(err[0]);
        ::close(err[1]);
        // The lowest free descriptor: all below it are in use.
        const int lowest = ::dup(0);
        ::close(lowest);
        // RLIMIT_NOFILE is one more than the highest number a new descriptor may get. With 0, 1
        // and 2 in use the lowest free one is 3, and a limit of 3 leaves no number to give out.
        // Descriptors already open stay usable, so standard error still reaches the pipe.
        const rlimit limit{static_cast<rlim_t>(lowest), static_cast<rlim_t>(lowest)};
        // 100 differs from EMFILE, so a limit that could not be set is not mistaken for the
        // expected end.
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(100);
        const char* argv[] = {"vellogv", "--report", "07-Aug-2001", log_.c_str()};
        // _exit and not exit: the child must not flush stdio buffers copied from the parent or run
        // its exit handlers. The 4 is the number of elements in argv and must follow it.
        _exit(RunReportMode(4, argv));
    }
    ::close(err[1]);
    std::string message;
    char buffer[512];
    // Ends when the last write end is closed, which is why the parent has closed its own copy
    // first. Reading comes before waitpid so that a child with much to say cannot block on a full
    // pipe while the parent waits for it.
    for (ssize_t n; (n = ::read(err[0], buffer, sizeof buffer)) > 0;) message.append(buffer, static_cast<std::size_t>(n));
    ::close(err[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << message;
    // EMFILE is 24 on Linux, the number the message is searched for below.
    EXPECT_EQ(WEXITSTATUS(status), EMFILE) << message;
    EXPECT_NE(message.find("run-time error 24: "), std::string::npos) << message;
    EXPECT_EQ(message.find("Не найден файл лога велкора"), std::string::npos) << message;
}

// Three calls with what each format must take care of: a name with a comma,
// double quotes and a backslash, Cyrillic text, blank flags, an empty field.
void WriteFormatsLog(const std::string& path) {
    std::string log;
    // Flags has four fixed places, each filled by one kind of line: "New user" gives Н, "Very
    // important person" В, the password error О, "locked out" Т, and an unset place stays blank.
    // The three calls start at bytes 0, 340 and 508, so changing the length of a line here changes
    // the StartOffset values expected by the test below.
    for (const std::string& line :
         {"─────── 07-Aug-01, Tue"_cp.str(), std::string("~ 10:00:05 Baud: 9600..."),
          std::string("~ 10:00:10 Ivan \"Hawk\", Jr\\ on-line"), std::string("! 10:01:00 Password error"),
          std::string("! 10:01:30 Very important person"), std::string("* 10:02:00 ZS: File A.ZIP"),
          std::string("* 10:02:30 ZR: File B.ZIP"), std::string("+ 10:03:00 Posting message"),
          std::string("& 10:04:00 Page_SysOp"), std::string("+ 10:04:01 Paging SysOp"),
          std::string("~ 10:20:00 User terminated call: 12 min."), std::string(": 10:20:01 Exiting"),
          "─────── 07-Aug-01, Tue"_cp.str(), std::string("~ 11:00:05 Baud: 2400..."),
          std::string("~ 11:00:06 New user on-line"), "~ 11:00:10 Пётр on-line"_cp.str(),
          std::string("& 11:01:00 Page_SysOp"), std::string("~ 11:05:00 User terminated call: 5 min."),
          "─────── 07-Aug-01, Tue"_cp.str(), std::string("~ 12:00:05 Baud: 2400..."),
          std::string("~ 12:00:10 Ivan \"Hawk\", Jr\\ on-line"), std::string("! 12:00:20 User is locked out"),
          std::string("~ 12:01:00 User terminated call: 1 min.")}) {
        log += line + "\r\n";
    }
    std::ofstream(path, std::ios::binary) << log;
}

TEST_F(ReportModeTest, EachFormatWritesTheSameFields) {
    WriteFormatsLog(log_);
    struct Case {
        // Without the log, whose path is known only at run time: the loop below adds it as the
        // last argument.
        std::vector<const char*> args;
        std::string out;
    };
    // The formats differ in more than separators. TSV leaves quotes and backslashes alone and ends
    // rows with "\n"; CSV ends them with "\r\n", quotes only the name, which holds a comma and
    // quotes, and doubles the quotes inside it. In JSON the counts are numbers, but a call's
    // Minutes and Speed are strings, as Minutes may be empty. In the summary Minutes is a sum: 12
    // + 1 = 13, the second call adding nothing. The calls marked * and + are counted once each,
    // one under Paged and one under Answered.
    const Case cases[] = {
        {{"--report", "07-Aug-2001"},
         "StartTime\tMinutes\tFlags\tScriptErrors\tPasswordErrors\tFileOpenErrors\tOtherErrors\tUserName\tSpeed\t"
         "FilesReceived\tFilesSent\tMessagesPosted\tPageMark\tStartOffset\n"
         "10:00\t12\t ВО \t0\t1\t0\t0\tIvan \"Hawk\", Jr\\\t9600\t1\t1\t1\t*\t0\n"
         "11:00\t\tН   \t0\t0\t0\t0\tПётр\t2400\t0\t0\t0\t+\t340\n"
         "12:00\t1\t   Т\t0\t0\t0\t0\tIvan \"Hawk\", Jr\\\t2400\t0\t0\t0\t \t508\n"},
        {{"--report", "07-Aug-2001", "--format", "csv"},
         "StartTime,Minutes,Flags,ScriptErrors,PasswordErrors,FileOpenErrors,OtherErrors,UserName,Speed,"
         "FilesReceived,FilesSent,MessagesPosted,PageMark,StartOffset\r\n"
         "10:00,12, ВО ,0,1,0,0,\"Ivan \"\"Hawk\"\", Jr\\\",9600,1,1,1,*,0\r\n"
         "11:00,,Н   ,0,0,0,0,Пётр,2400,0,0,0,+,340\r\n"
         "12:00,1,   Т,0,0,0,0,\"Ivan \"\"Hawk\"\", Jr\\\",2400,0,0,0, ,508\r\n"},
        // A range of one date: the rows lead with their Date.
        {{"--format", "json", "--report", "07/08/2001..07-aug-2001"},
         "{\"Date\":\"07-Aug-2001\",\"StartTime\":\"10:00\",\"Minutes\":\"12\",\"Flags\":\" ВО \",\"ScriptErrors\":0,"
         "\"PasswordErrors\":1,\"FileOpenErrors\":0,\"OtherErrors\":0,\"UserName\":\"Ivan \\\"Hawk\\\", Jr\\\\\","
         "\"Speed\":\"9600\",\"FilesReceived\":1,\"FilesSent\":1,\"MessagesPosted\":1,\"PageMark\":\"*\","
         "\"StartOffset\":0}\n"
         "{\"Date\":\"07-Aug-2001\",\"StartTime\":\"11:00\",\"Minutes\":\"\",\"Flags\":\"Н   \",\"ScriptErrors\":0,"
         "\"PasswordErrors\":0,\"FileOpenErrors\":0,\"OtherErrors\":0,\"UserName\":\"Пётр\",\"Speed\":\"2400\","
         "\"FilesReceived\":0,\"FilesSent\":0,\"MessagesPosted\":0,\"PageMark\":\"+\",\"StartOffset\":340}\n"
         "{\"Date\":\"07-Aug-2001\",\"StartTime\":\"12:00\",\"Minutes\":\"1\",\"Flags\":\"   Т\",\"ScriptErrors\":0,"
         "\"PasswordErrors\":0,\"FileOpenErrors\":0,\"OtherErrors\":0,\"UserName\":\"Ivan \\\"Hawk\\\", Jr\\\\\","
         "\"Speed\":\"2400\",\"FilesReceived\":0,\"FilesSent\":0,\"MessagesPosted\":0,\"PageMark\":\" \","
         "\"StartOffset\":508}\n"},
        // Two distinct users in three calls; the second call's end line
        // follows a page request, so it gives no Minutes.
        {{"--summary", "07-Aug-2001"},
         "Date\tCalls\tUsers\tMinutes\tNewUsers\tVIP\tWithErrors\tLockedOut\tScriptErrors\tPasswordErrors\t"
         "FileOpenErrors\tOtherErrors\tFilesReceived\tFilesSent\tMessagesPosted\tPaged\tAnswered\n"
         "07-Aug-2001\t3\t2\t13\t1\t1\t1\t1\t0\t1\t0\t0\t1\t1\t1\t1\t1\n"
         "Total\t3\t2\t13\t1\t1\t1\t1\t0\t1\t0\t0\t1\t1\t1\t1\t1\n"},
        {{"--summary", "07-Aug-2001", "--format", "csv"},
         "Date,Calls,Users,Minutes,NewUsers,VIP,WithErrors,LockedOut,ScriptErrors,PasswordErrors,FileOpenErrors,"
         "OtherErrors,FilesReceived,FilesSent,MessagesPosted,Paged,Answered\r\n"
         "07-Aug-2001,3,2,13,1,1,1,1,0,1,0,0,1,1,1,1,1\r\n"
         "Total,3,2,13,1,1,1,1,0,1,0,0,1,1,1,1,1\r\n"},
        {{"--summary", "07-Aug-2001", "--format", "json"},
         "{\"Date\":\"07-Aug-2001\",\"Calls\":3,\"Users\":2,\"Minutes\":13,\"NewUsers\":1,\"VIP\":1,\"WithErrors\":1,"
         "\"LockedOut\":1,\"ScriptErrors\":0,\"PasswordErrors\":1,\"FileOpenErrors\":0,\"OtherErrors\":0,"
         "\"FilesReceived\":1,\"FilesSent\":1,\"MessagesPosted\":1,\"Paged\":1,\"Answered\":1}\n"
         "{\"Date\":\"Total\",\"Calls\":3,\"Users\":2,\"Minutes\":13,\"NewUsers\":1,\"VIP\":1,\"WithErrors\":1,"
         "\"LockedOut\":1,\"ScriptErrors\":0,\"PasswordErrors\":1,\"FileOpenErrors\":0,\"OtherErrors\":0,"
         "\"FilesReceived\":1,\"FilesSent\":1,\"MessagesPosted\":1,\"Paged\":1,\"Answered\":1}\n"},
        // No call on the date: the header, and a Total of nothing.
        {{"--summary", "08-Aug-2001", "--format", "csv"},
         "Date,Calls,Users,Minutes,NewUsers,VIP,WithErrors,LockedOut,ScriptErrors,PasswordErrors,FileOpenErrors,"
         "OtherErrors,FilesReceived,FilesSent,MessagesPosted,Paged,Answered\r\n"
         "Total,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\r\n"},
    };
    for (const Case& c : cases) {
        std::vector<const char*> args = c.args;
        args.push_back(log_.c_str());
        const ReportRun r = RunVellogv(args);
        EXPECT_EQ(r.code, 0) << c.args[1] << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, c.out) << c.args[0] << " " << c.args[1];
    }
}

// A command line it cannot follow: exit code 64, nothing on standard
// output, one line on standard error that says what is wrong and shows the
// form of the synopsis it concerns.
TEST_F(ReportModeTest, UsageErrorsExitWith64AndOneLine) {
    // An existing log again, so that no case can fail for want of one.
    std::ofstream(log_, std::ios::binary) << "";
    const std::string log = log_;
    struct Case {
        std::vector<const char*> args;
        // Only the middle of the message: the check below adds the program's name before it and
        // the synopsis line after it.
        const char* says;
        std::string_view form;
    };
    const std::string_view report = kSynopsisLines[kReportSynopsis], summary = kSynopsisLines[kSummarySynopsis];
    // Where both options are given, the form shown is that of the second; where neither is, it is
    // the report's. A date that cannot be read is quoted alone, without the other end of its
    // range, and a missing end is quoted as ""; a range in the wrong order is quoted whole.
    const Case cases[] = {
        {{"--report"}, "--report needs a DATE or FROM..TO", report},
        {{"--summary"}, "--summary needs a DATE or FROM..TO", summary},
        {{"--report", "07-Aug-2001..7-Aug-2001"}, "cannot read the date \"7-Aug-2001\": give it as dd-Mmm-yyyy or dd/mm/yyyy", report},
        {{"--summary", "32-Jan-2001..07-Aug-2001"}, "cannot read the date \"32-Jan-2001\": give it as dd-Mmm-yyyy or dd/mm/yyyy", summary},
        {{"--report", "07-Aug-2001.."}, "cannot read the date \"\": give it as dd-Mmm-yyyy or dd/mm/yyyy", report},
        {{"--summary", "08-Aug-2001..07-Aug-2001"}, "the range \"08-Aug-2001..07-Aug-2001\" ends before it begins",
         summary},
        {{"--report", "07-Aug-2001", "--format", "xml"}, "unknown format \"xml\": give tsv, csv or json", report},
        {{"--report", "07-Aug-2001", "--format"}, "--format needs tsv, csv or json", report},
        {{"--report", "07-Aug-2001", "--format", "csv", "--format", "csv"}, "--format is given twice", report},
        {{"--report", "07-Aug-2001", "--summary", "07-Aug-2001"}, "give one --report or one --summary", summary},
        {{"--format", "csv"}, "--format goes with --report or --summary", report},
        {{"--report", "07-Aug-2001", "--color"}, "unknown option \"--color\"", report},
        {{"--report", "07-Aug-2001", log.c_str(), "second.log"}, "one LOG at most, \"second.log\" is one too many",
         report},
        // A bidirectional override in an argument is escaped in the message.
        {{"--report", "07-Aug-2001\u202E"}, "cannot read the date \"07-Aug-2001\\xE2\\x80\\xAE\": give it as dd-Mmm-yyyy or dd/mm/yyyy", report},
    };
    for (const Case& c : cases) {
        const ReportRun r = RunVellogv(c.args);
        EXPECT_EQ(r.code, kExitUsage) << c.says;
        EXPECT_EQ(r.out, "") << c.says;
        // Compared whole, which also proves that there is just one line and that it ends with a
        // line feed.
        EXPECT_EQ(r.err, "vellogv: " + std::string(c.says) + "; usage: " + std::string(c.form) + "\n");
    }
    // A log whose name begins with "-" follows "--".
    const std::string dashed = dir_ + "/-day.log";
    std::ofstream(dashed, std::ios::binary) << "";
    char here[4096];
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    // The log must be named relative to its directory: a full path would begin with "/" and not
    // put "--" to the test.
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
    const ReportRun r = RunVellogv({"--report", "07-Aug-2001", "--", "-day.log"});
    ASSERT_EQ(::chdir(here), 0);
    EXPECT_EQ(r.code, 0) << r.err;
    // The log is empty, so the header is what shows that the run got as far as printing;
    // "StartTime" and its tab are 10 characters.
    EXPECT_EQ(r.out.substr(0, 10), "StartTime\t");
    ::unlink(dashed.c_str());
}

// The man page's synopsis is the program's: each line of its SYNOPSIS, its
// font changes taken out, is a line of the usage text.
TEST(ReportUsageTest, TheManPageShowsTheSynopsisOfTheProgram) {
    const std::string page = ReadAll(VELLOGV_SOURCE_DIR "/doc/vellogv.1");
    const std::size_t from = page.find(".SH SYNOPSIS\n.nf\n");
    ASSERT_NE(from, std::string::npos);
    const std::size_t to = page.find(".fi\n", from);
    ASSERT_NE(to, std::string::npos);
    // 17 is the length of the text searched for above, ".SH SYNOPSIS\n" (13) and ".nf\n" (4), and
    // must change with it. What remains is the lines between .nf and .fi.
    std::istringstream lines(page.substr(from + 17, to - from - 17));
    std::vector<std::string> shown;
    for (std::string line; std::getline(lines, line);) {
        std::string plain;
        // "\fB\-\-report\fR" comes out as "--report": a font change is three characters, two
        // skipped in the branch and the third by the loop's own step, while "\-" is two and leaves
        // a hyphen. Near the end of a line compare looks at fewer characters and finds no match,
        // so it does not read past the end.
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line.compare(i, 2, "\\f") == 0) ++i, ++i;        // \fB \fI \fR: a font change
            else if (line.compare(i, 2, "\\-") == 0) plain += '-', ++i;
            else plain += line[i];
        }
        shown.push_back(plain);
    }
    // Stops the test when the counts differ, as the loop below uses the index of one list in the
    // other.
    ASSERT_EQ(shown.size(), std::size(kSynopsisLines));
    for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i], kSynopsisLines[i]);
}

// A script reads the exit status: --help names the same codes as the man
// page's EXIT STATUS (each ".B N" there), no fewer and no more.
TEST(ReportUsageTest, TheHelpNamesTheExitCodesOfTheManPage) {
    const std::string page = ReadAll(VELLOGV_SOURCE_DIR "/doc/vellogv.1");
    const std::size_t from = page.find(".SH EXIT STATUS\n");
    ASSERT_NE(from, std::string::npos);
    // Ends at the next section heading. If there is none, the length becomes very large and substr
    // cuts it to the end of the page.
    std::istringstream lines(page.substr(from, page.find("\n.SH ", from + 1) - from));
    std::set<int> listed;
    // A line ".B 64" gives 64, as stoi stops at the first character that is not a digit. The
    // length is tested first because the fourth character is looked at.
    for (std::string line; std::getline(lines, line);)
        if (line.size() > 3 && line.compare(0, 3, ".B ") == 0 && std::isdigit(static_cast<unsigned char>(line[3])))
            listed.insert(std::stoi(line.substr(3)));
    // Two empty sets would be equal, and the test would pass without having compared anything.
    ASSERT_FALSE(listed.empty());

    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = ::open_memstream(&text, &size);
    ASSERT_NE(out, nullptr);
    PrintHelp(out);
    // The stream sets text and size for good only when it is flushed or closed, so they are read
    // after this. The buffer then belongs to the caller, hence the copy into help and the free.
    std::fclose(out);
    const std::string help(text, size);
    std::free(text);
    const std::size_t codes = help.find("Exit codes:");
    ASSERT_NE(codes, std::string::npos);
    std::set<int> named;
    // Takes each run of digits once, at its first digit: in "64" the 4 follows a digit and is
    // passed over. Every number from "Exit codes:" to the end of the help counts as a code, so a
    // number put there for another purpose fails the test. The look at i - 1 stays inside the text
    // even if the heading comes first, since it is made only at a digit and the heading starts
    // with a letter.
    for (std::size_t i = codes; i < help.size(); ++i)
        if (std::isdigit(static_cast<unsigned char>(help[i])) && !std::isdigit(static_cast<unsigned char>(help[i - 1]))) {
            named.insert(std::stoi(help.substr(i)));
        }
    EXPECT_EQ(named, listed) << help.substr(codes);
}

}  // namespace
}  // namespace vellogv
