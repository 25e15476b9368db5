/*
 * Checks the log scanner through the table it fills: calls of one date, read from a log in memory
 * or from a file, must come out with the right fields and byte offsets. Small hand-made logs carry
 * their expected records as text lines and are scanned with many block sizes, because a block
 * boundary must not change a result. Random logs are compared with a slow line-by-line model of
 * the same rules, whole and cut into ranges. The last tests go through real files, with threads,
 * progress steps, offsets past 4 GB and input errors. Table, CallCount and creation date are
 * shared globals, so a test has to read them before the next scan, and the creation date must be
 * cleared where an older one would disturb.
 */
#include "analysis/log_scanner.h"

#include <algorithm>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "analysis/call_table.h"
#include "analysis/log_dates.h"
#include "console/console.h"
#include "console/headless_backend.h"
#include "console/text.h"
#include "screens/date_dialog.h"
#include "support/isolated_run.h"

namespace vellogv {
namespace {

// The target in the four-digit form the scanner compares with. The logs mostly write the same day
// as 07-Aug-01, so a match also depends on the year being expanded.
constexpr std::string_view kDate = "07-Aug-2001";

// A log: every line followed by CR LF.
std::string Log(std::initializer_list<std::string_view> lines) {
    std::string out;
    for (std::string_view l : lines) {
        out += l;
        out += "\r\n";
    }
    return out;
}

// The separator line of a date (as the log writes it: dd-Mmm-yy).
std::string Sep(std::string_view date) {
    // The blank after the dashes and the comma after the date are what the scanner cuts the date
    // out by; the text after the comma plays no part.
    return std::string("─────────────── "_cp) + std::string(date) + ", Tue, node 1";
}

// One call: separator, connect, user, and whatever is given, then the end.
std::string Call(std::string_view date, std::string_view time, std::string_view name,
                 std::initializer_list<std::string_view> middle = {}) {
    // With no `middle` the record is the time, 12 minutes, blank flags, zero counters and speed
    // 33600. The closing Exiting line ends the crediting, so lines put after the call go to no
    // record until another call opens.
    std::string out = Log({Sep(date), "~ " + std::string(time) + ":05 Baud: 33600...",
                           "~ " + std::string(time) + ":10 " + std::string(name) + " on-line"});
    for (std::string_view l : middle) out += std::string(l) + "\r\n";
    out += Log({"~ " + std::string(time) + ":59 User terminated call: 12 min.",
                ": " + std::string(time) + ":59 Exiting with errorlevel 0"});
    return out;
}

// One call of the table as one readable line.
std::string Describe(const CallRecord& c) {
    // The order is start|minutes|flags|script,password,file
    // open,other|name|speed|received,sent,posted|page mark|offset. The expected strings of the
    // cases below are written in this form, so a change here means changing all of them.
    std::string s = Cp866ToUtf8(c.StartTime) + "|" + Cp866ToUtf8(c.Minutes) + "|" + Cp866ToUtf8(c.Flags) + "|" +
                    std::to_string(c.ScriptErrors) + "," + std::to_string(c.PasswordErrors) + "," +
                    std::to_string(c.FileOpenErrors) + "," + std::to_string(c.OtherErrors) + "|" +
                    Cp866ToUtf8(c.UserName) + "|" + Cp866ToUtf8(c.Speed) + "|" + std::to_string(c.FilesReceived) +
                    "," + std::to_string(c.FilesSent) + "," + std::to_string(c.MessagesPosted) + "|" +
                    std::string(1, c.PageMark) + "|" + std::to_string(c.StartOffset);
    return s;
}

std::vector<std::string> Table() {
    std::vector<std::string> out;
    for (std::int64_t i = 1; i <= CallCount; ++i) out.push_back(Describe(Calls[i]));
    return out;
}

// Scans and returns the table as text, a copy that later scans do not touch.
std::vector<std::string> ScanBytes(const std::string& log, std::string_view date = kDate,
                                   std::size_t bufferSize = kScanBlockSize) {
    ScanLogBytes(log, date, bufferSize);
    return Table();
}

class ScannerTest : public ::testing::Test {
protected:
    void SetUp() override {
        headless::Install();
        // A scan without a "#" line leaves the creation date as it was, so a date from an earlier
        // test would show up in this one.
        LogCreatedDate.clear();
    }
};

// ---------------------------------------------------------------------------
// The worked cases, each scanned with many block sizes: a line end split
// between two blocks (CR in one, LF in the next), a line in several blocks,
// must all give the same table as one big block.

struct Case {
    // `expected` lists the records in Describe's form; an empty list means that the scan must find
    // no call.
    const char* name;
    std::string log;
    std::vector<std::string> expected;
};

std::vector<Case> Cases() {
    const std::string head = Log({"# 01-Jan-01 log opened"});  // 24 bytes + CR LF
    // Offsets are written as sizes of the text in front of the call, so they follow when the text
    // in front is edited.
    const auto at = [&](std::size_t n) { return std::to_string(n); };
    std::vector<Case> cases;

    {
        std::string log = head + Call("07-Aug-01", "12:01", "Иван Петров"_cp,
                                      {"! 12:02:00 Script error in menu", "! 12:02:01 Password error",
                                       "! 12:02:02 File open error: MENU.ANS", "! 12:02:03 Carrier lost",
                                       "* 12:03:00 ZR: File UP.ZIP", "* 12:03:01 ZS: File DOWN.ZIP",
                                       "* 12:03:02 ZS: File A.ZIP ZR: File B.ZIP", "+ 12:04:00 Posting message 1",
                                       "& 12:05:00 Page_SysOp", "+ 12:05:10 Paging SysOp"});
        // The line with both ZS: and ZR: counts once each way, which makes 2 received and 2 sent.
        // The Paging SysOp line is read as the answer to the page and gives the '*', and the one
        // posting is counted before it.
        cases.push_back({"a call with every kind of line", log,
                         {"12:01|12|  О |1,1,1,1|Иван Петров|33600|2,2,1|*|" + at(head.size())}});
    }
    {
        std::string first = head + Call("07-Aug-01", "10:00", "Anna");
        // The offset of a call is that of its separator line, here the size of everything before
        // the second call.
        std::string log = first + Call("07-Aug-01", "11:00", "Boris");
        cases.push_back({"two calls of the date and their offsets", log,
                         {"10:00|12|    |0,0,0,0|Anna|33600|0,0,0| |" + at(head.size()),
                          "11:00|12|    |0,0,0,0|Boris|33600|0,0,0| |" + at(first.size())}});
    }
    {
        std::string other = head + Call("06-Aug-01", "23:00", "Yesterday") + Call("08-Aug-01", "01:00", "Tomorrow");
        cases.push_back({"calls of other dates only", other, {}});
    }
    {
        // The first call of the date never names its user: its record is
        // reused, counters and flags cleared, by the next one.
        std::string nameless = head + Log({Sep("07-Aug-01"), "~ 09:00:05 Baud: 2400...",
                                           "~ 09:00:10 New user on-line", "! 09:00:20 Password error",
                                           "* 09:01:00 ZS: File X.ZIP", "~ 09:02:00 User terminated call: 2 min."});
        // The first call leaves a new-user flag, a password error and a sent file behind. The
        // expected record shows none of them, and its offset is that of the second separator.
        std::string log = nameless + Call("07-Aug-01", "10:00", "Second");
        cases.push_back({"a nameless call is dropped and its record reused", log,
                         {"10:00|12|    |0,0,0,0|Second|33600|0,0,0| |" + at(nameless.size())}});
        // Here no later call takes over the nameless record, so it has to be removed when the log
        // ends.
        cases.push_back({"a nameless last call is dropped at the end", Call("07-Aug-01", "08:00", "First") + nameless,
                         {"08:00|12|    |0,0,0,0|First|33600|0,0,0| |0"}});
        // "New user on-line" sets the flag but names nobody, so the following on-line line still
        // gives the name. No end line comes, and the minutes stay empty.
        cases.push_back({"the new-user flag belongs to the named call",
                         Log({Sep("07-Aug-01"), "~ 09:00:05 Baud: 2400...", "~ 09:00:10 New user on-line",
                              "~ 09:00:40 Novichok on-line"}),
                         {"09:00||Н   |0,0,0,0|Novichok|2400|0,0,0| |0"}});
    }
    {
        // Past midnight: a separator of the next day followed by a line that
        // opens no call; the call keeps collecting until its "Exiting".
        std::string log = Log({Sep("07-Aug-01"), "~ 23:50:05 Baud: 14400...", "~ 23:50:10 Night Owl on-line",
                               Sep("08-Aug-01"), "* 00:00:00 ZS: File AFTER.ZIP", "! 00:01:00 Password error",
                               "~ 00:10:00 User terminated call: 20 min.", ": 00:10:01 Exiting",
                               "* 00:11:00 ZS: File NOT.ZIP"});
        // After the separator of 08-Aug the previous date is still the target and the record has a
        // name, so one sent file, one password error and 20 minutes are credited. Exiting closes
        // the call, and NOT.ZIP is left out.
        cases.push_back({"a call past midnight keeps its lines until Exiting", log,
                         {"23:50|20|  О |0,1,0,0|Night Owl|14400|0,1,0| |0"}});
        // The second separator of 08-Aug moves 08-Aug into the previous date as well. Neither date
        // is the target any more, so AFTER.ZIP counts while NEXT.ZIP and the posting do not.
        std::string stop = Log({Sep("07-Aug-01"), "~ 23:50:05 Baud: 14400...", "~ 23:50:10 Night Owl on-line",
                                Sep("08-Aug-01"), "* 00:00:00 ZS: File AFTER.ZIP", Sep("08-Aug-01"),
                                "* 00:20:00 ZS: File NEXT.ZIP", "+ 00:21:00 Posting message"});
        cases.push_back({"and until the next separator line", stop, {"23:50||    |0,0,0,0|Night Owl|14400|0,1,0| |0"}});
        // A separator of the next day followed by a call: the first call
        // stays as it was.
        std::string next = Log({Sep("07-Aug-01"), "~ 23:50:05 Baud: 14400...", "~ 23:50:10 Night Owl on-line",
                                Sep("08-Aug-01"), "~ 00:00:05 Baud: 9600...", "~ 00:00:10 Early Bird on-line",
                                "* 00:01:00 ZS: File NEXT.ZIP"});
        // A "~" line opens a record if the separator has the target date, which 08-Aug has not.
        // Start and name are already set and keep their values, but NEXT.ZIP is counted for the
        // call still running.
        cases.push_back({"lines of a call of the next day go to the running call", next,
                         {"23:50||    |0,0,0,0|Night Owl|14400|0,1,0| |0"}});
    }
    {
        // The day before runs into the date: the separator of the date is
        // followed by a "*" line, credited to the (empty) record; a user
        // name turning up keeps it.
        std::string log = Log({Sep("06-Aug-01"), "~ 23:55:05 Baud: 9600...", "~ 23:55:10 Late on-line",
                               Sep("07-Aug-01"), "* 00:00:10 ZS: File A.ZIP", "~ 00:01:00 Someone on-line",
                               "~ 00:05:00 User terminated call: 10 min."});
        // The separator has the right date but is followed by a "*" line, so no call opens: start
        // and speed stay empty and the offset stays 0. The lines are credited all the same,
        // because the current date is the target.
        cases.push_back({"the part after midnight of yesterday's call is credited", log,
                         {"|10|    |0,0,0,0|Someone||0,1,0| |0"}});
        std::string dropped = Log({Sep("06-Aug-01"), "~ 23:55:05 Baud: 9600...", "~ 23:55:10 Late on-line",
                                   Sep("07-Aug-01"), "* 00:00:10 ZS: File A.ZIP", ": 00:05:00 Exiting"});
        // Exiting needs a named record to close anything. This one is still nameless at the end of
        // the log and is removed, its sent file with it.
        cases.push_back({"and dropped without a name", dropped, {}});
    }
    {
        // Lines before the first separator are never credited.
        std::string before = Log({"~ 08:00:05 Baud: 1200...", "~ 08:00:10 Ghost on-line", "* 08:01:00 ZS: File G.ZIP"});
        std::string log = before + Call("07-Aug-01", "09:00", "Real");
        // Before the first separator the current date is empty and no record has a name, so
        // neither way of crediting applies and the first user is not taken.
        cases.push_back({"lines before the first separator", log,
                         {"09:00|12|    |0,0,0,0|Real|33600|0,0,0| |" + at(before.size())}});
    }
    {
        // A separator read as the line after another separator, or after a
        // page request, is not a separator.
        std::string log = Log({Sep("07-Aug-01"), Sep("06-Aug-01"), "~ 10:00:05 Baud: 2400...",
                               "~ 10:00:10 Twice on-line"});
        // The line after a separator is consumed whatever it is, so 06-Aug does not replace 07-Aug
        // as the current date. The Baud: line that follows then fills the record without a call
        // having been opened.
        cases.push_back({"a separator after a separator is read as its next line", log,
                         {"10:00||    |0,0,0,0|Twice|2400|0,0,0| |0"}});
        std::string exiting = Log({Sep("07-Aug-01"), "~ 10:00:05 Baud: 2400...", "~ 10:00:10 Pager on-line",
                                   "& 10:01:00 Page_SysOp", Sep("07-Aug-01"), "~ 11:00:05 Baud: 9600...",
                                   "~ 11:00:10 Hidden on-line", "* 11:01:00 ZS: File H.ZIP"});
        // The page request reads the next line as its possible answer. That line is the separator,
        // so the page stays unanswered, no second call opens, and HiddenH.ZIP's line is credited
        // to the first caller.
        cases.push_back({"a separator after a page request opens no call", exiting,
                         {"10:00||    |0,0,0,0|Pager|2400|0,1,0|+|0"}});
        std::string posting = Log({Sep("07-Aug-01"), "~ 10:00:05 Baud: 2400...", "~ 10:00:10 Poster on-line",
                                   "& 10:01:00 Page_SysOp", "+ 10:01:05 Posting message", "+ 10:02:00 Posting message"});
        // The first posting is consumed as the line after the request; the second is counted,
        // which gives 1.
        cases.push_back({"a posting right after a page request is not counted", posting,
                         {"10:00||    |0,0,0,0|Poster|2400|0,0,1|+|0"}});
        std::string notFirst = Log({Sep("07-Aug-01"), "* 10:00:00 ZS: File EARLY.ZIP", "~ 10:00:10 Anyone on-line",
                                    "* 10:00:20 ZS: File LATE.ZIP"});
        // Both sent files count, the one right after the separator too. Start and speed are empty
        // because no Baud: line was seen.
        cases.push_back({"a separator followed by neither ~ nor ! opens no call but credits", notFirst,
                         {"||    |0,0,0,0|Anyone||0,2,0| |0"}});
        std::string bang = Log({Sep("07-Aug-01"), "! 10:00:00 Script error", "~ 10:00:10 Banger on-line"});
        // The opening line is itself processed after the record has been reset, so its script
        // error is not lost.
        cases.push_back({"a ! line after the separator opens the call and is credited", bang,
                         {"||  О |1,0,0,0|Banger||0,0,0| |0"}});
    }
    {
        std::string log = Log({Sep("07-Aug-01"), "~ 10:00:05 Baud: 2400...", "~ 10:00:10 Kinds on-line",
                               "! Script error; Very important person", "! Password error, File open error",
                               "! User is locked out", "! Something else", "!", "! File open error"});
        // Later tests override earlier ones. The first two lines count as a notice and as a file
        // open error; locked out is again a notice; "Something else" and the bare "!" are other
        // errors; the last is a second file open error. That makes 0,0,2,2 with the flags for
        // important, error and locked out.
        cases.push_back({"the order of the ! tests", log, {"10:00|| ВОТ|0,0,2,2|Kinds|2400|0,0,0| |0"}});
        std::string vipOnly = Log({Sep("07-Aug-01"), "~ 10:00:05 Baud: 2400...", "~ 10:00:10 Vip on-line",
                                   "! 10:00:11 Script error; Very important person", ""});
        // The script error on the same line is overridden by the notice, so neither its counter
        // nor the error flag changes.
        cases.push_back({"a notice counts nothing and sets no error flag", vipOnly,
                         {"10:00|| В  |0,0,0,0|Vip|2400|0,0,0| |0"}});
    }
    {
        std::string log = Log({Sep("07-Aug-01"), "~ 10:00:05 Baud: 2400...", "~ 10:00:10 Paging on-line",
                               "& 10:01:00 Page_SysOp", "+ 10:01:30 Paging SysOp", "& 10:05:00 Page_SysOp",
                               "* 10:05:30 nothing"});
        // The second request gets no answer, but an unanswered page may not overwrite the '*' of
        // the first.
        cases.push_back({"an answered page stays answered", log, {"10:00||    |0,0,0,0|Paging|2400|0,0,0|*|0"}});
        std::string unanswered = Log({Sep("07-Aug-01"), "~ 10:00:05 Baud: 2400...", "~ 10:00:10 Lonely on-line",
                                      "& 10:01:00 Page_SysOp", "* 10:01:30 Paging SysOp",
                                      "& 10:02:00 Other request", "+ 10:02:30 Paging SysOp"});
        // The answer has to start with "+", so the "*" line leaves the page unanswered. "Other
        // request" does not consume the line after it, and that "+" line then counts for nothing
        // because it holds no posting.
        cases.push_back({"a page answered by a non-+ line, and a request without Page_SysOp", unanswered,
                         {"10:00||    |0,0,0,0|Lonely|2400|0,0,0|+|0"}});
        std::string atEnd = Log({Sep("07-Aug-01"), "~ 10:00:05 Baud: 2400...", "~ 10:00:10 Last on-line",
                                 "& 10:01:00 Page_SysOp"});
        // Reading past the last line gives an empty line, which is no answer.
        cases.push_back({"a page request as the last line", atEnd, {"10:00||    |0,0,0,0|Last|2400|0,0,0|+|0"}});
    }
    {
        std::string log = Log({Sep("07-Aug-01"), "~ 10:00:05 Baud: 28800...", "~ 10:00:06 Baud: 1200...",
                               "~ 10:00:10 Twice Connected on-line", "~ 10:00:20 Second on-line",
                               "~ 10:30:00 User terminated call: -3 min."});
        // The first Baud: line and the first on-line name are kept: speed 28800 and the first
        // caller. A length that starts with a minus is replaced by the three letters shown.
        cases.push_back({"a second Baud: line and a negative length", log,
                         {"10:00|ПЛН|    |0,0,0,0|Twice Connected|28800|0,0,0| |0"}});
    }
    {
        // Malformed lines: fields come out empty or short by the position
        // rules, the scan goes on.
        std::string log = Log({Sep("07-Aug-01"), "~ 10:00:05 Baud:33600", "~ 10:00:10 NoDots on-line",
                               "~ 10:02:00 terminated call: 17min."});
        // Without ": " and "..." the computed length is negative and the speed is empty, while the
        // start time comes from fixed positions and is still found. The minutes stop one character
        // before "min.", where a blank is expected, so "17min." gives "1".
        cases.push_back({"no \": \", no \"...\", and the character before min. dropped", log,
                         {"10:00|1|    |0,0,0,0|NoDots||0,0,0| |0"}});
        std::string noCall = Log({Sep("07-Aug-01"), "~ 10:00:05 Baud: 9600...", "~ 10:00:10 NoCall on-line",
                                  "~ 10:01:00 terminated call 7 min."});
        // Without "call: " the minutes start at position 6 of the line.
        cases.push_back({"no \"call: \"", noCall, {"10:00|01:|    |0,0,0,0|NoCall|9600|0,0,0| |0"}});
        std::string noMin = Log({Sep("07-Aug-01"), "~ 10:00:05 Baud: 33600... x: y", "~ 10:00:10 X on-line",
                                 "~ 10:09:00 terminated call: 123"});
        // The first ": " and the first "..." count, so the text after the dots does no harm to the
        // speed. Without "min." the length of the minutes is negative, and the field stays empty.
        cases.push_back({"no min.", noMin, {"10:00||    |0,0,0,0|X|33600|0,0,0| |0"}});
        std::string shortUser = Log({Sep("07-Aug-01"), "~ 10:00:05 Baud: 9600...", "~ on-line",
                                     "* ZS: File"});
        // Removing the first 11 characters leaves nothing of the line. An empty name does not name
        // the record, so it is dropped at the end together with its sent file.
        cases.push_back({"a user line shorter than 11 characters names nobody", shortUser, {}});
        std::string longFields =
            Log({Sep("07-Aug-01"), "~ 10:00:05 Baud: 115200bps...",
                 "~ 10:00:10 Aleksandr Vladimirovich Konstantinopolsky on-line"});
        // Nine letters, a blank, thirteen letters, a blank and seven more make the 31 characters
        // kept. The speed "115200bps" loses its last three.
        cases.push_back({"a long name is cut to 31 and a long speed to 6", longFields,
                         {"10:00||    |0,0,0,0|Aleksandr Vladimirovich Konstan|115200|0,0,0| |0"}});
        std::string commaless = Log({"─────── 07-Aug-01 Tue"_cp.str(), "~ 10:00:05 Baud: 9600...",
                                     "~ 10:00:10 Lost on-line"});
        // The date is what stands before the comma. With no comma it is empty, matches no target,
        // and the lines below are not credited.
        cases.push_back({"a separator without a comma has no date", commaless, {}});
        std::string blankless = Log({"───07-Aug-01,"_cp.str(), "~ 10:00:05 Baud: 9600...", "~ 10:00:10 Lost on-line"});
        // The dashes are removed together with the blank after them. With no blank they stay in
        // front, and the text compared begins with three dashes.
        cases.push_back({"a separator without a blank keeps its marks in the date", blankless, {}});
        std::string fourDigits = Log({"─── 07-Aug-2001, Tue"_cp.str(), "~ 10:00:05 Baud: 9600...",
                                      "~ 10:00:10 Found on-line"});
        cases.push_back({"a separator with a four-digit year", fourDigits, {"10:00||    |0,0,0,0|Found|9600|0,0,0| |0"}});
    }
    {
        // Exiting closes a call for crediting; later lines of the date (even
        // after a separator that opens no call) are not credited.
        std::string log = Call("07-Aug-01", "10:00", "Closed") +
                          Log({"* 10:10:00 ZS: File LATE.ZIP", Sep("07-Aug-01"), "* 10:20:00 ZS: File LATER.ZIP"});
        // A separator that opens no call does not switch the crediting back on, so the file after
        // it is left out although the date is right.
        cases.push_back({"nothing is credited after Exiting", log, {"10:00|12|    |0,0,0,0|Closed|33600|0,0,0| |0"}});
        std::string unnamed = Log({Sep("07-Aug-01"), "~ 10:00:05 Baud: 9600...", ": 10:00:06 Exiting",
                                   "~ 10:00:10 Still on-line", "* 10:01:00 ZS: File A.ZIP"});
        // The record has no name yet when Exiting comes, so crediting goes on and both the name
        // and the file are taken.
        cases.push_back({"an Exiting before the user is named does not close", unnamed,
                         {"10:00||    |0,0,0,0|Still|9600|0,1,0| |0"}});
        // The user line is shortened before the end and Exiting tests.
        std::string shortened = Log({Sep("07-Aug-01"), "~ 10:00:05 Baud: 9600...",
                                     "~ 10:00:10 :Exiting on-line", "* 10:01:00 ZS: File A.ZIP"});
        // Cutting away marker, time and " on-line" leaves ":Exiting", and the test for the end of
        // a call runs on that. The call is closed by its own user line, and the sent file after it
        // is not counted.
        cases.push_back({"a user line that shortens to an Exiting line", shortened,
                         {"10:00||    |0,0,0,0|:Exiting|9600|0,0,0| |0"}});
        std::string cut = Log({Sep("07-Aug-01"), "~ 10:00:05 Baud: 9600...",
                               "~ 10:00:10 terminated call: 5 min. on-line"});
        // The shortened line is "terminated call: 5 min.". Counted from 1, "call: " stands at 12
        // and "min." at 20, so the minutes start at 18 with length 20 - 12 - 7 = 1: "5".
        cases.push_back({"the end test sees the shortened user line", cut,
                         {"10:00|5|    |0,0,0,0|terminated call: 5 min.|9600|0,0,0| |0"}});
    }
    {
        // Over-long lines: 255 characters are kept, the rest skipped; the
        // offsets stay the true byte positions.
        std::string longTail = "* 10:01:00 " + std::string(250, 'x') + " ZS: File LOST.ZIP";
        // Here the transfer text lies within the first 255 characters and counts. In the line
        // above, 11 characters and 250 filler letters push it past them, and it is not seen.
        std::string longHead = "* 10:01:00 ZS: File KEPT.ZIP " + std::string(400, 'y');
        std::string first = Log({Sep("07-Aug-01"), "~ 10:00:05 Baud: 9600...", "~ 10:00:10 Long on-line", longTail,
                                 longHead, ": Exiting"});
        std::string log = first + Call("07-Aug-01", "11:00", "After");
        // One file is counted for the two transfer lines. The second call's offset includes the
        // characters that were skipped.
        cases.push_back({"over-long lines", log,
                         {"10:00||    |0,0,0,0|Long|9600|0,1,0| |0",
                          "11:00|12|    |0,0,0,0|After|33600|0,0,0| |" + at(first.size())}});
        std::string longSep = Sep("07-Aug-01") + std::string(500, '-');
        std::string first2 = head + Log({longSep, "~ 10:00:05 Baud: 9600...", "~ 10:00:10 X on-line"});
        std::string log2 = first2 + Call("07-Aug-01", "11:00", "Y");
        // The date stands near the start of the separator and survives the cut. The 500 extra
        // characters must not be taken for the line after it, or the Baud: line would open no
        // call.
        cases.push_back({"an over-long separator line", log2,
                         {"10:00||    |0,0,0,0|X|9600|0,0,0| |" + at(head.size()),
                          "11:00|12|    |0,0,0,0|Y|33600|0,0,0| |" + at(first2.size())}});
    }
    {
        std::string before = Call("07-Aug-01", "10:00", "Before");
        std::string log = before + Log({Sep("07-Aug-01"), "~ 11:00:05 Baud: 9600...", "~ 11:00:10 Cut on-line"});
        // The Ctrl-Z comes right after "on-line", so the line it cuts is still complete enough to
        // name the user. The last line has no line end then.
        log.insert(log.size() - 2, "\x1A after the end\r\n");  // before the last line's CR
        log += Call("07-Aug-01", "12:00", "Never");
        // The call added after the Ctrl-Z has the right date and would be a third record if the
        // scan went on.
        cases.push_back({"Ctrl-Z ends the file, even inside a line", log,
                         {"10:00|12|    |0,0,0,0|Before|33600|0,0,0| |0",
                          "11:00||    |0,0,0,0|Cut|9600|0,0,0| |" + at(before.size())}});
        std::string atStart = "\x1A" + Call("07-Aug-01", "10:00", "Hidden");
        cases.push_back({"Ctrl-Z first", atStart, {}});
    }
    {
        // A lone LF is part of the line; a lone CR ends one.
        std::string log = Sep("07-Aug-01") + "\r\n~ 10:00:05 Baud: 9600...\r\n~ 10:00:10 Two\nLines on-line\r\n" +
                          "* ZS: File\r" + "* ZS: File\r\n";
        std::string second = Call("07-Aug-01", "11:00", "Next");
        // The LF inside the name is kept and shows as the symbol that CP866 has for byte 10. The
        // lone CR separates two transfer lines, which gives 2 sent files.
        cases.push_back({"a lone LF and a lone CR", log + second,
                         {"10:00||    |0,0,0,0|Two◙Lines|9600|0,2,0| |0",
                          "11:00|12|    |0,0,0,0|Next|33600|0,0,0| |" + at(log.size())}});
        std::string crOnly = Sep("07-Aug-01") + "\r~ 10:00:05 Baud: 9600...\r~ 10:00:10 Mac on-line\r";
        // The CR at the very end must not wait for an LF or add a line that changes the record.
        cases.push_back({"CR only, and a CR at the very end", crOnly, {"10:00||    |0,0,0,0|Mac|9600|0,0,0| |0"}});
        std::string noEnd = Sep("07-Aug-01") + "\r\n~ 10:00:05 Baud: 9600...\r\n~ 10:00:10 Open on-line";
        // The text after the last line end is a line like the others; here it holds the name, and
        // without it the record would be dropped.
        cases.push_back({"no line end after the last line", noEnd, {"10:00||    |0,0,0,0|Open|9600|0,0,0| |0"}});
        std::string lfFirst = Sep("07-Aug-01") + "\r\n\n~ 10:00:05 Baud: 9600...\r\n~ 10:00:10 Lf on-line\r\n";
        // The line after the separator begins with the LF: no call opens,
        // but the lines of the date are still credited.
        cases.push_back({"an LF that does not follow a CR starts a line", lfFirst,
                         {"||    |0,0,0,0|Lf||0,0,0| |0"}});
        std::string emptyLines = Log({Sep("07-Aug-01"), "", "~ 10:00:10 Empty on-line", "", "", "* ZS: File"}) +
                                 "\r\r\n\r";
        // The empty line after the separator is consumed and opens no call, but the lines below
        // are credited by date. The line ends at the end of the log make lines that match nothing.
        cases.push_back({"empty lines", emptyLines, {"||    |0,0,0,0|Empty||0,1,0| |0"}});
    }
    {
        std::string log = Log({"#x─ 07-Aug-01, creation line shortened to a separator"_cp.str(),
                               "~ 10:00:05 Baud: 9600...", "~ 10:00:10 Hashed on-line"});
        // Taking two characters off the "#" line leaves a dash in front, and the test for
        // separators runs after that. The Baud: line is then the line after a separator and opens
        // the call.
        cases.push_back({"a creation line is classified again after shortening", log,
                         {"10:00||    |0,0,0,0|Hashed|9600|0,0,0| |0"}});
        std::string afterSep = Log({Sep("07-Aug-01"), "#x~ 10:00:05 Baud: 9600...", "~ 10:00:10 Y on-line"});
        // The consumed line is not shortened, so it still starts with "#": it opens no call, and
        // its Baud: text sets neither start nor speed.
        cases.push_back({"the line after a separator is not a creation line", afterSep,
                         {"||    |0,0,0,0|Y||0,0,0| |0"}});
    }
    cases.push_back({"an empty log", "", {}});
    return cases;
}

TEST_F(ScannerTest, WorkedCasesWithEveryBlockSize) {
    // With block size 1 each CR and its LF are in different blocks; the sizes around 64 and 128
    // move the boundary through the lines a byte at a time. The large block is scanned first, so a
    // failure there means a rule is broken and not a block boundary.
    const std::size_t sizes[] = {kScanBlockSize, 1, 2, 3, 5, 16, 63, 64, 65, 127, 128, 257, 1000};
    for (const Case& c : Cases()) {
        for (std::size_t size : sizes) {
            const std::vector<std::string> got = ScanBytes(c.log, kDate, size);
            EXPECT_EQ(got, c.expected) << c.name << ", block size " << size;
            if (got != c.expected) break;  // one report per case
        }
    }
}

TEST_F(ScannerTest, CreationDateLastOneWinsAndIsKeptAcrossScans) {
    // The third line loses "# " and then begins with a blank, so its date is empty, and being the
    // last one it replaces the two before it.
    ScanBytes(Log({"# 01-Jan-99 first", "# 15-Mar-02 second", "#  no date"}));
    EXPECT_EQ(LogCreatedDate.view(), "");  // the last "#" line has nothing before its blank
    ScanBytes(Log({"# 01-Jan-99 first", "# 15-Mar-02 second"}));
    EXPECT_EQ(LogCreatedDate.view(), "15-Mar-2002");
    // Two characters are removed whatever they are, which leaves "1-Jan-99". No blank follows, so
    // the date is set to empty and not left as it was.
    ScanBytes(Log({"#01-Jan-99"}));  // no blank after character 3
    EXPECT_EQ(LogCreatedDate.view(), "");
    ScanBytes(Log({"# 05-May-2005 four digits"}));
    EXPECT_EQ(LogCreatedDate.view(), "05-May-2005");
    // With no "#" line nothing is assigned, and the date of the scan before stays; the empty log
    // below shows the same.
    ScanBytes(Call("07-Aug-01", "10:00", "NoHash"));
    EXPECT_EQ(LogCreatedDate.view(), "05-May-2005");
    ScanBytes("");
    EXPECT_EQ(LogCreatedDate.view(), "05-May-2005");
    EXPECT_EQ(CallCount, 0);
}

// 300 files do not fit in 8 bits and 40000 errors not in a signed 16-bit number, so a narrower
// counter would show a wrong value.
TEST_F(ScannerTest, TableGrowsPastTwoHundredAndCountersDoNotWrap) {
    std::string log;
    std::vector<std::string> files;
    for (int i = 0; i < 300; ++i) files.push_back("* 10:00:00 ZS: File F" + std::to_string(i));
    std::vector<std::string_view> views(files.begin(), files.end());
    std::string middle;
    for (auto v : views) middle += std::string(v) + "\r\n";
    for (int i = 0; i < 40000; ++i) middle += "! 10:00:01 Script error\r\n";
    // This call has no end line; the next separator that opens a call ends it. It is record 1,
    // ahead of the 250 calls added below.
    log += Log({Sep("07-Aug-01"), "~ 10:00:05 Baud: 9600...", "~ 10:00:10 Busy on-line"}) + middle;
    for (int i = 0; i < 250; ++i) log += Call("07-Aug-01", "11:00", "Caller " + std::to_string(i));
    ScanBytes(log);
    // An ASSERT, because the lines below read record 251, which exists if the count is right.
    ASSERT_EQ(CallCount, 251);
    EXPECT_EQ(Calls[1].FilesSent, 300);
    EXPECT_EQ(Calls[1].ScriptErrors, 40000);
    EXPECT_EQ(Calls[251].UserName.view(), "Caller 249");
    // A later scan with fewer calls starts again at record 1.
    ScanBytes(Call("07-Aug-01", "09:00", "Alone"));
    // The count must go back to 1, and record 1 must not keep the name from the long scan.
    ASSERT_EQ(CallCount, 1);
    EXPECT_EQ(Calls[1].UserName.view(), "Alone");
}

// A separator's date as written against the target: the same after
// ExpandYear, in both the short and the long form and cut to 11.
TEST_F(ScannerTest, SeparatorDatesInEveryWrittenForm) {
    // Nine characters are the one length that gets a century: 07-Aug-1 has eight and 07-Aug-011
    // ten, so both stay as written. A tens digit of 9 means 19xx, so 89 becomes 2089. The target
    // is not expanded, and a short target matches no row.
    struct DateCase {
        const char* written;
        const char* target;
        bool same;
    } cases[] = {
        {"07-Aug-01", "07-Aug-2001", true},      {"07-Aug-2001", "07-Aug-2001", true},
        {"07-Aug-2001xy", "07-Aug-2001", true},  {"07-Aug-01", "07-Aug-1901", false},
        {"31-Dec-99", "31-Dec-1999", true},      {"31-Dec-99", "31-Dec-2099", false},
        {"01-Jan-89", "01-Jan-2089", true},      {"07-Aug-1", "07-Aug-2001", false},
        {"07-Aug-011", "07-Aug-2001", false},    {"07-Aug-01", "07-Aug-01", false},
        {"07-Aug-01", "07-Aug-0001", false},     {"07-Aug-2001", "07-Aug-200", false},
    };
    for (const DateCase& c : cases) {
        // The "~" line after the separator opens the call and names it, so CallCount is 1 exactly
        // when the dates match.
        const std::string log = Log({Sep(c.written), "~ 10:00:10 Somebody on-line"});
        ScanLogBytes(log, c.target);
        EXPECT_EQ(CallCount, c.same ? 1 : 0) << c.written << " against " << c.target;
    }
}

TEST_F(ScannerTest, OnlyTheFirstElevenCharactersOfTheDateCount) {
    const std::string log = Call("07-Aug-01", "10:00", "X");
    // The target is cut to 11 characters before it is compared; the words after the date would
    // make it match nothing otherwise.
    EXPECT_EQ(ScanBytes(log, "07-Aug-2001 and more").size(), 1u);
    EXPECT_EQ(ScanBytes(log, "07-Aug-01").size(), 0u);  // the comparison form has four digits
}

// ---------------------------------------------------------------------------
// Random logs, checked against a line-by-line model of the scan that keeps
// nothing but the rules: every way the fast paths skip lines must give the
// same table.

struct ModelRecord {
    // Starts in the state of a record just opened: four blank flags, a blank page mark and zero
    // counters. Assigning a fresh one is how the model clears a reused record.
    std::string start, minutes, flags = "    ", user, speed;
    std::int64_t s = 0, p = 0, f = 0, o = 0, rx = 0, tx = 0, msg = 0;
    char page = ' ';
    std::int64_t offset = 0;
};

// Reads one line at a time and applies each rule to it in a fixed order, returning the table in
// Describe's form. It also sets the global creation date as a scan does, so the caller has to
// clear that date before and copy it after.
std::vector<std::string> Model(const std::string& data, std::string_view target) {
    // Without a Ctrl-Z `stop` is npos, and substr then takes the whole log.
    std::size_t stop = data.find('\x1A');
    const std::string file = data.substr(0, stop);
    std::size_t pos = 0;
    auto atEnd = [&] { return pos >= file.size(); };
    auto read = [&]() -> std::string {
        if (atEnd()) return {};
        std::size_t cr = file.find('\r', pos);
        std::string line = file.substr(pos, (cr == std::string::npos ? file.size() : cr) - pos);
        // Moves past the whole line before the result is cut to 255 characters, so the offsets of
        // later lines count the skipped part too. One LF directly after the CR belongs to the line
        // end; a second would start the next line.
        pos = cr == std::string::npos ? file.size() : cr + 1;
        if (cr != std::string::npos && pos < file.size() && file[pos] == '\n') ++pos;
        return line.substr(0, 255);
    };
    auto has = [](const std::string& l, const char* t) { return l.find(t) != std::string::npos; };
    // Positions count from 1, and 0 means not found. The field formulas below depend on that 0 for
    // malformed lines.
    auto posOf = [](const std::string& l, const char* t) -> long {
        auto at = l.find(t);
        return at == std::string::npos ? 0 : static_cast<long>(at) + 1;
    };
    // Bends bad arguments instead of failing: a start below 1 becomes 1, a negative length 0, and
    // a start past the end gives an empty text. The results expected for malformed lines come from
    // these rules.
    auto copy = [](const std::string& l, long start, long n) -> std::string {
        if (start < 1) start = 1;
        if (n < 0) n = 0;
        if (static_cast<std::size_t>(start) > l.size()) return {};
        return l.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(n));
    };
    // Cuts to 11 characters and then gives a nine-character date its century. Other lengths are
    // left alone, so a malformed date simply fails to match.
    auto expand = [](std::string d) {
        d = d.substr(0, 11);
        if (d.size() == 9) d.insert(7, static_cast<unsigned char>(d[7]) >= '9' ? "19" : "20");
        return d;
    };
    // One nameless record is there from the start, so back() is valid and lines can be credited
    // before a call has been opened.
    std::vector<ModelRecord> calls(1);
    std::string tdate(target.substr(0, 11)), current, previous = tdate;
    bool counting = true;
    while (!atEnd()) {
        // Taken before read() moves on. If the line is a separator that opens a call, this is the
        // call's offset.
        const std::int64_t lineOffset = static_cast<std::int64_t>(pos);
        std::string line = read();
        if (!line.empty() && line[0] == '#') {
            // The shortened line goes on to the separator test below, so a "#" line can turn into
            // a separator.
            line.erase(0, 2);
            auto b = line.find(' ');
            LogCreatedDate.assign(expand(b == std::string::npos ? "" : line.substr(0, b)));
        }
        if (!line.empty() && static_cast<unsigned char>(line[0]) == 0xC4) {
            // The old date is saved before the new one replaces it. It is what lets a call go on
            // past the first separator of the next day.
            previous = current;
            auto b = line.find(' ');
            if (b != std::string::npos) line.erase(0, b + 1);
            auto c = line.find(',');
            current = expand(c == std::string::npos ? "" : line.substr(0, c));
            // Replaces the separator by the line after it. That line has passed the "#" and
            // separator tests by now and is not put through them.
            line = read();
            if (!line.empty() && (line[0] == '~' || line[0] == '!') && current == tdate) {
                // A named record is finished and a new one added; a nameless one is overwritten by
                // the line below, which is how a call without a user disappears.
                if (!calls.back().user.empty()) calls.emplace_back();
                calls.back() = ModelRecord{};
                calls.back().offset = lineOffset;
                previous = current;
                counting = true;
            }
        }
        // Taken after emplace_back, which may move the records and leave an earlier reference
        // pointing nowhere.
        ModelRecord& r = calls.back();
        // Two ways to be credited: the current date is the target, or the one before it was and
        // the record has a name. The second covers a call past midnight; the name keeps an empty
        // record from collecting the next day's lines.
        if (counting && (current == tdate || (previous == tdate && !r.user.empty())) && !line.empty()) {
            switch (line[0]) {
                case '!': {
                    // The tests run without `else`, so the last match decides. "Password error,
                    // File open error" ends as kind 3 and counts once, and a notice sets 4 over
                    // whatever was found before.
                    int kind = 0;
                    if (has(line, "Script error")) kind = 1;
                    if (has(line, "Password error")) kind = 2;
                    if (has(line, "File open error")) kind = 3;
                    // The flag values are CP866 codes of capital Cyrillic letters: 130 is В, 146
                    // is Т, 142 is О and 141 is Н.
                    if (has(line, "Very important person")) kind = 4, r.flags[1] = static_cast<char>(130);
                    if (has(line, "User is locked out")) kind = 4, r.flags[3] = static_cast<char>(146);
                    if (kind == 0) ++r.o;
                    if (kind == 1) ++r.s;
                    if (kind == 2) ++r.p;
                    if (kind == 3) ++r.f;
                    // A line that matches nothing is kind 0 and sets the error flag as well; the
                    // two notices do not.
                    if (kind != 4) r.flags[2] = static_cast<char>(142);
                    break;
                }
                case '~':
                    if (r.start.empty() && has(line, "Baud:")) {
                        r.start = copy(line, 3, 5);
                        long p = posOf(line, ": "), q = posOf(line, "...");
                        // For "~ 10:00:05 Baud: 33600..." p is 16 and q is 23, so the copy starts
                        // at 18 with length 5 and gives "33600". The result is cut to six
                        // characters.
                        r.speed = copy(line, p + 2, q - p - 2).substr(0, 6);
                    }
                    if (has(line, "on-line")) {
                        if (has(line, "New user")) {
                            r.flags[0] = static_cast<char>(141);
                        } else if (r.user.empty()) {
                            // Changes the line itself and not a copy. The end test below and the
                            // Exiting test after the switch then see the bare name.
                            line.erase(0, 11);
                            auto at = line.find(" on-line");
                            if (at != std::string::npos) line.erase(at);
                            r.user = line.substr(0, 31);
                        }
                    }
                    if (has(line, "terminated call")) {
                        long c = posOf(line, "call: "), m = posOf(line, "min.");
                        // With "call: 12 min." m is c + 9, so the length is 2. The 7 covers the
                        // six characters of "call: " and the blank before "min.", which is dropped
                        // even if it is something else.
                        r.minutes = copy(line, c + 6, m - c - 7).substr(0, 3);
                        if (!r.minutes.empty() && r.minutes[0] == '-') r.minutes = "ПЛН"_cp.str();
                    }
                    break;
                case '&':
                    if (has(line, "Page_SysOp")) {
                        // The line after the request takes the request's place. It is not credited
                        // by the switch, but an Exiting line read here still closes the call in
                        // the test below.
                        line = read();
                        if (!line.empty() && line[0] == '+' && has(line, "Paging SysOp")) r.page = '*';
                        else if (r.page != '*') r.page = '+';
                    }
                    break;
                case '*':
                    // Two separate tests, so a line with both texts counts in both directions.
                    if (has(line, "ZR: File")) ++r.rx;
                    if (has(line, "ZS: File")) ++r.tx;
                    break;
                case '+':
                    if (has(line, "Posting message")) ++r.msg;
                    break;
                default: break;
            }
        }
        // Runs for lines that were not credited too, but needs a named record. Crediting comes
        // back when a separator of the target date opens a call.
        if (!r.user.empty() && !line.empty() && line[0] == ':' && has(line, "Exiting")) counting = false;
    }
    // At most the last record can be nameless, since a new one is added after a named one.
    if (calls.back().user.empty()) calls.pop_back();
    std::vector<std::string> out;
    for (const ModelRecord& m : calls) {
        // Goes through a real CallRecord so that both tables are formatted by the same function
        // and compare as plain strings.
        CallRecord c;
        c.StartTime.assign(m.start);
        c.Minutes.assign(m.minutes);
        c.Flags.assign(m.flags);
        c.ScriptErrors = m.s, c.PasswordErrors = m.p, c.FileOpenErrors = m.f, c.OtherErrors = m.o;
        c.UserName.assign(m.user);
        c.Speed.assign(m.speed);
        c.FilesReceived = m.rx, c.FilesSent = m.tx, c.MessagesPosted = m.msg;
        c.PageMark = m.page;
        c.StartOffset = m.offset;
        out.push_back(Describe(c));
    }
    return out;
}

// Builds a log from whole lines in random order, with no regard to whether they make sense
// together. Zero lines are possible and give an empty log.
std::string RandomLog(std::mt19937& rng) {
    const std::string pieces[] = {
        Sep("07-Aug-01"), Sep("07-Aug-01"), Sep("06-Aug-01"), Sep("08-Aug-01"), "─── 07-Aug-2001,"_cp.str(),
        "~ 10:00:05 Baud: 33600...", "~ 10:00:10 Ivan on-line", "~ 10:00:11 New user on-line",
        "~ 10:00:12 Петя on-line"_cp.str(), "~ 10:30:00 User terminated call: 12 min.",
        "~ 10:30:00 terminated call: -1 min.", ": 10:30:01 Exiting", ": 10:30:02 Started", "! Script error",
        "! Password error", "! File open error", "! Very important person", "! User is locked out", "! other",
        "& Page_SysOp", "& other", "+ Paging SysOp", "+ Posting message", "* ZR: File", "* ZS: File",
        "# 01-Jan-01 created", "#x─ 07-Aug-01,"_cp.str(), "", "plain text", "#", "─"_cp.str(), ":", "~", "!",
        std::string(300, 'z') + "\r", "* " + std::string(260, 'w') + " ZS: File",
    };
    const std::string ends[] = {"\r\n", "\r\n", "\r\n", "\r\n", "\r", "\n", "\r\n\n", "\x1A"};
    std::string log;
    const int lines = std::uniform_int_distribution<int>(0, 120)(rng);
    for (int i = 0; i < lines; ++i) {
        log += pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(rng)];
        // Ctrl-Z rarely, so most logs are scanned to their end.
        std::size_t e = std::uniform_int_distribution<std::size_t>(0, std::size(ends) - 1)(rng);
        // A Ctrl-Z is drawn once in eight and kept once in ten, so about one line in eighty ends
        // the log; the others become CR LF.
        if (e == std::size(ends) - 1 && std::uniform_int_distribution<int>(0, 9)(rng) != 0) e = 0;
        log += ends[e];
    }
    return log;
}

// The places to give as cuts so that a range begins at each separator
// line in turn: a cut goes to the first separator line after the line it
// falls in whose predecessor consumes nothing, so each is the start of the
// line two lines before a separator line.  Lines start after a CR, and
// after the LF of a CR LF.
std::vector<std::int64_t> CutPlaces(const std::string& log) {
    std::vector<std::int64_t> starts = {0};
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (log[i] != '\r') continue;
        // The LF of a CR LF is skipped; after a lone CR the next line starts at once.
        const std::size_t next = i + 1 < log.size() && log[i + 1] == '\n' ? i + 2 : i + 1;
        starts.push_back(static_cast<std::int64_t>(next));
    }
    std::vector<std::int64_t> places;
    // With lines starting at 0, 30 and 60 and a separator at 60, the place recorded is 0. A
    // separator among the first two lines gets none, as there is no line two before it.
    for (std::size_t i = 0; i + 2 < starts.size(); ++i) {
        const auto at = static_cast<std::size_t>(starts[i + 2]);
        // The last start can equal the size of the log, hence the first test. 0xC4 is cast because
        // plain char may be signed, and the comparison would then fail for each dash.
        if (at < log.size() && log[at] == static_cast<char>(0xC4)) places.push_back(starts[i]);
    }
    return places;
}

// `rounds` logs made by `make`, each scanned in blocks of the next of
// `sizes`, against the line-by-line model; every `cutEvery`th also cut
// into ranges at each place a range may begin.
void ExpectModelTables(std::string (*make)(std::mt19937&), std::uint32_t seed, int rounds,
                       const std::vector<std::size_t>& sizes, int cutEvery = 1) {
    // A fixed seed gives the same engine output on each run, so a round number in a failure
    // message can be found again.
    std::mt19937 rng(seed);
    for (int round = 0; round < rounds; ++round) {
        const std::string log = make(rng);
        // Model and scans must start from the same creation date. A log without a "#" line leaves
        // it unchanged, and a leftover from the round before would look like a difference.
        LogCreatedDate.clear();
        const std::vector<std::string> expected = Model(log, kDate);
        const std::string expectedCreated(LogCreatedDate.view());
        const std::size_t size = sizes[static_cast<std::size_t>(round) % sizes.size()];
        LogCreatedDate.clear();
        ASSERT_EQ(ScanBytes(log, kDate, size), expected) << "round " << round << ", block size " << size;
        ASSERT_EQ(LogCreatedDate.view(), expectedCreated) << "round " << round;
        // The log cut into two ranges at every separator line in turn, and
        // into three at two of them.
        if (round % cutEvery != 0) continue;
        const std::vector<std::int64_t> starts = CutPlaces(log);
        for (std::size_t i = 0; i < starts.size(); ++i) {
            std::vector<std::int64_t> cuts = {starts[i]};
            // The second cut lies half the list further on, wrapping round: with 10 places, 0 is
            // paired with 5 and 6 with 1. With a single place both cuts are the same.
            if (i % 3 == 0) cuts.push_back(starts[(i + starts.size() / 2) % starts.size()]);
            // Needed because wrapping round can put the second place before the first.
            std::sort(cuts.begin(), cuts.end());
            LogCreatedDate.clear();
            ScanLogBytesInParts(log, kDate, cuts, size);
            ASSERT_EQ(Table(), expected) << "round " << round << ", cut at " << cuts[0] << (cuts.size() > 1 ? " and " + std::to_string(cuts[1]) : "");
            ASSERT_EQ(LogCreatedDate.view(), expectedCreated) << "round " << round << ", cut at " << cuts[0];
        }
    }
}

TEST_F(ScannerTest, RandomLogsMatchTheLineByLineModel) {
    ExpectModelTables(RandomLog, 20010807, 3000, {kScanBlockSize, 1, 2, 3, 7, 64, 65, 100, 4096});
}

// Lines of every kind with the texts the line rules look for put anywhere:
// overlapping, repeated, cut short by one byte, right at the end of the
// stored 255 characters or straddling that cut, in lines long and short,
// and in logs long enough that the read-ahead of line ends runs through
// several blocks.  Every one of them must give what the model gives.
std::string RandomRuleLine(std::mt19937& rng) {
    // Gives 0 to n - 1, so n must be at least 1.
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    static const std::string kTexts[] = {
        "Baud:", "on-line", "New user", " on-line", "terminated call", "call: ", "min.", "Script error",
        "Password error", "File open error", "Very important person", "User is locked out", "Page_SysOp",
        "Paging SysOp", "ZR: File", "ZS: File", "Posting message", "Exiting", ": ", "...",
        // overlapping and repeated
        "on-on-line", "Baud:Baud:", "ZR: ZS: File", "ZZS: File", "terminated terminated call", "call: call: 7 min.",
        "min.min.", "Script Script error", "User is User is locked out", "Very important Very important person",
        "Exiting Exiting", "Posting Posting message", " on-line on-line",
        // one byte short, or one byte wrong at the end
        "Baud", "on-lin", "New use", "terminated cal", "Script erro", "Password erro", "File open erro",
        "Very important perso", "User is locked ou", "Page_SysO", "Paging SysO", "ZR: Fil", "ZS: Fil",
        "Posting messag", "Exitin", "Baud;", "on-linE", "ZS: FilE",
    };
    static const char kFirst[] = {'!', '~', '*', '+', ':', '&', '#', static_cast<char>(0xC4), ' ', 'x'};
    std::string line(1, kFirst[pick(sizeof kFirst)]);
    if (line[0] == '~' && pick(2) == 0) line += " 10:00:05 ";
    // A quarter of the lines aim at 240 to 279 characters, around the 255 that are stored; the
    // rest at 0 to 59.
    const std::size_t target = pick(4) == 0 ? 240 + pick(40) : pick(60);
    // Holds an LF, which is part of a line when no CR comes before it, but no CR, which would
    // split the line in two. The other characters are taken from the texts searched for, so near
    // matches come up by chance.
    const std::string filler = "ab :.-eEnlZ\n";
    while (line.size() < target) {
        if (pick(3) == 0) line += kTexts[pick(std::size(kTexts))];
        else line += filler[pick(filler.size())];
    }
    if (pick(3) == 0) {
        // A text that ends at, or runs across, the 255th character.
        const std::string& t = kTexts[pick(std::size(kTexts))];
        // The text ends at character 252 to 259. "ZS: File" ending at 255 is stored whole and
        // counts; ending at 256 it loses its last letter and must not.
        const std::size_t endAt = 252 + pick(8);
        const std::size_t startAt = endAt > t.size() ? endAt - t.size() : 0;
        if (line.size() < startAt) line.append(startAt - line.size(), 'a');
        // Cuts a longer line back, as the append above fills up a shorter one, so the text starts
        // exactly at startAt.
        line.resize(startAt);
        line += t;
        // Puts a "min." behind the text, which may then lie past the stored part while the text
        // before it does not.
        if (pick(2) == 0) line += " 5 min. tail";
    }
    return line;
}

std::string RandomRuleLog(std::mt19937& rng) {
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    const std::string calls[] = {Sep("07-Aug-01"), Sep("07-Aug-01"), Sep("08-Aug-01"), Sep("06-Aug-01"),
                                 "~ 10:00:10 Ivan on-line", "~ 10:00:05 Baud: 33600...", ": 10:30:01 Exiting"};
    std::string log;
    // A quarter of the logs have 300 to 1199 lines, the others up to 59.
    const std::size_t lines = pick(4) == 0 ? 300 + pick(900) : pick(60);
    for (std::size_t i = 0; i < lines; ++i) {
        // One line in four comes from the fixed list, so that calls open and close often enough
        // for the random lines to be credited to a record.
        log += pick(4) == 0 ? calls[pick(std::size(calls))] : RandomRuleLine(rng);
        log += pick(20) == 0 ? "\r" : "\r\n";
    }
    return log;
}

TEST_F(ScannerTest, RandomRuleLinesMatchTheLineByLineModel) {
    // The 4 means that one round in four is also cut into ranges; the logs are longer here, and
    // each has many places to cut.
    ExpectModelTables(RandomRuleLog, 19960413, 1500, {kScanBlockSize, 1, 5, 63, 64, 97, 128, 300, 4096, 20000}, 4);
}

// ---------------------------------------------------------------------------
// ScanLog on real files.

class ScanFileTest : public ScannerTest {
protected:
    // Runs the base SetUp first, then points the global LogPath at an empty file of its own. The
    // name is an array because mkstemp writes the real name into it.
    void SetUp() override {
        ScannerTest::SetUp();
        char name[] = "/tmp/vellogv_scan_XXXXXX";
        const int fd = ::mkstemp(name);
        ASSERT_GE(fd, 0);
        ::close(fd);
        path_ = name;
        LogPath = path_;
    }
    void TearDown() override { ::unlink(path_.c_str()); }
    // Opening with "wb" empties the file first, so each call replaces the content. A failed ASSERT
    // leaves this function but not the test that called it.
    void Write(const std::string& bytes) {
        FILE* f = std::fopen(path_.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    std::string path_;
};

TEST_F(ScanFileTest, FillsTheTableSetsTheFileDateAndClearsTheStatusArea) {
    Write(Log({"# 05-Jun-00 created"}) + Call("07-Aug-01", "10:00", "File Caller", {"* ZS: File A"}));
    // 2001-08-07 12:00 local time as the file's modification time.
    std::tm t{};
    // tm counts years from 1900 and months from 0, so 101 and 7 are August 2001. The -1 lets
    // mktime work out summer time, and noon keeps the date the same if that shifts the hour.
    t.tm_year = 101, t.tm_mon = 7, t.tm_mday = 7, t.tm_hour = 12, t.tm_isdst = -1;
    const std::time_t when = std::mktime(&t);
    struct timeval times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimes(path_.c_str(), times), 0);

    // Fills more of the status row than the scan may clear, so both edges of the cleared area can
    // be seen.
    for (int x = 60; x <= 80; ++x) WriteCell(x, 25, 'x', 0x1F);
    AnalysisDate = {7, 8, 2001};
    ScanAnalysisDate();
    ASSERT_EQ(CallCount, 1);
    EXPECT_EQ(Cp866ToUtf8(Calls[1].UserName), "File Caller");
    // The creation line has 19 characters and its CR LF 2, so the separator starts at byte 21.
    EXPECT_EQ(Calls[1].StartOffset, 21);
    EXPECT_EQ(Calls[1].FilesSent, 1);
    EXPECT_EQ(LogUpdatedDate.view(), "07-Aug-2001");
    EXPECT_EQ(LogCreatedDate.view(), "05-Jun-2000");
    EXPECT_EQ(CurrentAttr, 0x78);
    // Columns 60 to 65 keep their six x, 66 to 78 are thirteen blanks, and 79 and 80 keep theirs.
    // The attributes below confirm that column 65 was not touched.
    EXPECT_EQ(headless::RowText(25, 60, 80), "xxxxxx" + std::string(13, ' ') + "xx") << headless::DumpText();
    for (int x = 66; x <= 78; ++x) EXPECT_EQ(ReadCell(x, 25).attr, 0x78) << x;
    EXPECT_EQ(ReadCell(65, 25).attr, 0x1F);
}

TEST_F(ScanFileTest, LineEndsSplitAcrossBlocksOfTheFile) {
    // Lines of 1 MB - 1 bytes put a CR LF right on the block boundary.
    std::string log = Log({Sep("07-Aug-01"), "~ 10:00:05 Baud: 9600...", "~ 10:00:10 Big on-line"});
    // The line adds 2 characters, the filler and 2 more for the CR LF. With 3 taken off the filler
    // the log comes to one byte more than a block.
    log += "* " + std::string(kScanBlockSize - log.size() - 3, 'p') + "\r\n";
    ASSERT_EQ(log.size(), kScanBlockSize + 1);  // the CR is the block's last byte, the LF the next one's first
    const std::size_t second = log.size();
    log += Call("07-Aug-01", "11:00", "Boundary", {"* ZS: File"});
    Write(log);
    ScanLog(kDate);
    ASSERT_EQ(CallCount, 2);
    // If the split line end were taken for two, or the LF for the start of a line, the separator
    // would not be recognised or its offset would be wrong.
    EXPECT_EQ(Calls[2].StartOffset, static_cast<std::int64_t>(second));
    EXPECT_EQ(Calls[2].FilesSent, 1);
    EXPECT_EQ(Calls[1].FilesSent, 0);
}

// A file cut into ranges, each scanned on a thread of its own and joined:
// the table must be the one-range scan's whatever the number of ranges and
// the size of the blocks, also when a Ctrl-Z ends the log in one range.
TEST_F(ScanFileTest, RangesOnThreadsGiveTheTableOfTheWholeLogInMemory) {
    std::mt19937 rng(20010807);
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 0; i < 6; ++i) {
        std::string log;
        while (log.size() < 3 * 4096 * 8) log += i % 2 == 0 ? RandomRuleLog(rng) : RandomLog(rng);
        // Exchanges one byte for another, so the length the loop above has reached stays the same.
        std::replace(log.begin(), log.end(), '\x1a', 'z');  // the pieces' own Ctrl-Zs would end it early
        files.push_back({"log " + std::to_string(i), log});
    }
    std::string stopped = files[0].second;
    // One range holds the end of the log and the ranges after it hold text that must not be
    // counted, although they may be scanned at the same time.
    stopped[stopped.size() / 3] = '\x1a';
    files.push_back({"a Ctrl-Z in the first third", stopped});

    for (const auto& [name, bytes] : files) {
        // The in-memory scan is the reference here, and the random tests above compare it with the
        // model.
        const std::vector<std::string> expected = ScanBytes(bytes);
        ASSERT_FALSE(expected.empty()) << name;
        Write(bytes);
        // The logs are at least 98304 bytes, so even 24 parts come to 4096 bytes each, one block
        // of the smaller size.
        for (int parts : {1, 2, 3, 8, 24}) {
            for (std::size_t blockSize : {std::size_t{4096}, std::size_t{3 * 4096}}) {
                const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
                ASSERT_GE(fd, 0);
                // A result of 0 means no error. The empty braces pass no progress callback, and
                // the descriptor stays the caller's to close.
                EXPECT_EQ(ScanLogFile(fd, kDate, parts, {}, blockSize), 0);
                ::close(fd);
                EXPECT_EQ(Table(), expected) << name << ", " << parts << " parts, blocks of " << blockSize;
            }
        }
    }
}

// A call far longer than a range: its lines are counted by the ranges it
// runs through, and the join must take them from the scan again.
TEST_F(ScanFileTest, ACallLongerThanARange) {
    // Two separators of the next day: the call goes on past the first
    // (midnight) and no further than the second; ranges may begin at both.
    std::string middle;
    std::int64_t posted = 0, sent = 0, script = 0, other = 0;
    int nextDay = 0;
    // Runs until the text reaches 786432 bytes. At about 29 bytes a line that is some 27000 lines,
    // well past both separators; cut in 16 parts, the call still covers many of them.
    for (int i = 0; middle.size() < (std::size_t{3} << 18); ++i) {
        if (i == 8000 || i == 16000) {
            middle += Sep("08-Aug-01") + "\r\n";
            ++nextDay;
        }
        // True until the second separator has been written. Added to the counters as 0 or 1, it
        // makes the expected totals stop where the crediting does.
        const bool credited = nextDay < 2;
        switch (i % 7) {
            case 0: case 1: case 2: middle += "+ 10:01:00 Posting message #1\r\n"; posted += credited; break;
            case 3: middle += "* 10:02:00 ZS: File GAME.ZIP\r\n"; sent += credited; break;
            case 4: middle += "! 10:03:00 Script error\r\n"; script += credited; break;
            case 5: middle += "! 10:03:01 Carrier lost\r\n"; other += credited; break;
            default: middle += "$ 10:04:00 Free memory: 476K\r\n"; break;
        }
    }
    // The short call in front makes the long one record 2, so the join must also place it after a
    // finished record.
    const std::string log = Call("07-Aug-01", "10:00", "Long Caller") + Call("07-Aug-01", "11:00", "Busy Caller", {middle});
    Write(log);
    for (int parts : {1, 4, 16}) {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(ScanLogFile(fd, kDate, parts, {}, 4096), 0);
        ::close(fd);
        ASSERT_EQ(CallCount, 2) << parts;
        EXPECT_EQ(Calls[2].MessagesPosted, posted) << parts;
        EXPECT_EQ(Calls[2].FilesSent, sent) << parts;
        EXPECT_EQ(Calls[2].ScriptErrors, script) << parts;
        EXPECT_EQ(Calls[2].OtherErrors, other) << parts;
        EXPECT_EQ(Calls[2].Minutes.view(), "") << parts;  // its end came after the second separator
    }
}

// The progress the caller is told: one step per separator line, on the
// caller's thread, however many ranges the log was cut into.
TEST_F(ScanFileTest, ProgressCountsTheSeparatorLines) {
    std::string log;
    int separators = 0;
    // `separators` goes up once per call written, and each call has one separator line, so it ends
    // as the number of separators in the log, whatever their date.
    for (int i = 0; log.size() < 64 * 4096; ++i, ++separators) {
        log += Call(i % 3 == 0 ? "07-Aug-01" : "06-Aug-01", "10:00", "Caller " + std::to_string(i));
    }
    Write(log);
    // `thread` is set where the object is made, in the test's own thread, and the callback
    // compares each later step with it.
    struct Told {
        std::uint64_t steps = 0;
        int calls = 0;
        pthread_t thread = pthread_self();
        bool elsewhere = false;
    };
    for (int parts : {1, 4}) {
        Told told;
        // The lambda captures nothing and reaches the counters through the context pointer. Steps
        // are added up because one call may report several.
        const ScanProgress progress{[](void* context, std::uint64_t steps) {
                                        auto& t = *static_cast<Told*>(context);
                                        t.steps += steps;
                                        ++t.calls;
                                        if (!pthread_equal(t.thread, pthread_self())) t.elsewhere = true;
                                    },
                                    &told};
        const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(ScanLogFile(fd, kDate, parts, progress, 4096), 0);
        ::close(fd);
        EXPECT_EQ(told.steps, static_cast<std::uint64_t>(separators)) << parts;
        EXPECT_GE(told.calls, 1) << parts;
        EXPECT_FALSE(told.elsewhere) << parts;
    }
}

TEST_F(ScanFileTest, OffsetsBeyondFourGigabytes) {
    // A sparse file: just over 4 GB of zero bytes (one long line of no
    // kind), then two calls.  The hole takes no disk space.
    const std::int64_t hole = (std::int64_t{1} << 32) + 1000;
    // The leading CR LF ends the long line of zeros. Without it the first separator would be part
    // of that line and the first call would not be found.
    const std::string calls = "\r\n" + Call("07-Aug-01", "10:00", "Far") + Call("07-Aug-01", "11:00", "Farther");
    const int fd = ::open(path_.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    // Writing past the end of the emptied file leaves the hole, which reads as zero bytes.
    ASSERT_EQ(::pwrite(fd, calls.data(), calls.size(), hole), static_cast<ssize_t>(calls.size()));
    ::close(fd);
    ScanLog(kDate);
    ASSERT_EQ(CallCount, 2);
    // The 2 is the CR LF in front of the first separator.
    EXPECT_EQ(Calls[1].StartOffset, hole + 2);
    EXPECT_EQ(Calls[2].StartOffset, hole + 2 + static_cast<std::int64_t>(Call("07-Aug-01", "10:00", "Far").size()));
}

TEST_F(ScanFileTest, InputErrorsEndTheProgramWithTheirNumber) {
    struct ErrorCase {
        std::string path;
        // Two points of failure: the first path cannot be opened, while a directory can be opened
        // for reading and fails when it is read.
        int code;
    } cases[] = {{"/nonexistent/VELKORA.LOG", ENOENT}, {"/tmp", EISDIR}};
    for (const ErrorCase& c : cases) {
        LogPath = c.path;
        AnalysisDate = {7, 8, 2001};
        // The scan is expected to end the program, so it runs isolated and the way it ended is
        // examined from outside. LogPath and AnalysisDate are set before, for the isolated run to
        // find.
        auto result = testing::RunIsolated([] { ScanAnalysisDate(); });
        EXPECT_EQ(result.end, testing::IsolatedResult::End::Fatal) << c.path;
        EXPECT_EQ(result.code, c.code) << c.path;
        EXPECT_NE(result.message.find(c.path), std::string::npos) << result.message;
    }
}

TEST_F(ScanFileTest, EmptyLogStillSetsTheFileDate) {
    Write("");
    // Stands for the date left by an earlier scan; an empty log has no "#" line to replace it.
    LogCreatedDate.assign("01-Jan-1999");
    ScanLog(kDate);
    EXPECT_EQ(CallCount, 0);
    EXPECT_EQ(LogCreatedDate.view(), "01-Jan-1999");
    struct stat info {};
    ASSERT_EQ(::stat(path_.c_str(), &info), 0);
    std::tm local{};
    ::localtime_r(&info.st_mtime, &local);
    // The expected text is built from the file's real modification time in local time, so it holds
    // on whatever day the test runs. tm counts months from 0 and years from 1900, hence the
    // additions.
    EXPECT_EQ(LogUpdatedDate.view(), FormatDate(static_cast<std::uint16_t>(local.tm_mday),
                                                static_cast<std::uint16_t>(local.tm_mon + 1),
                                                static_cast<std::uint16_t>(local.tm_year + 1900), 5));
}

}  // namespace
}  // namespace vellogv
