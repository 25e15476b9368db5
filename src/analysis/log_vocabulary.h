// The log's vocabulary: the marks that open its lines and the texts its
// lines are searched for.  The scan and the call log view read the same
// log, so both take these from here.
#pragma once

#include <cstddef>
#include <string_view>

#include "text/text.h"

namespace vellogv::logtext {

// Line ends.  A line ends at a CR; an LF right after it belongs to the
// line end.  A Ctrl-Z ends the file.
inline constexpr char kCarriageReturn = '\r';
inline constexpr char kLineFeed = '\n';
inline constexpr char kEndOfFile = 26;
// The part of a line the scan keeps; the rest of a longer line is skipped.
inline constexpr std::size_t kStoredLineLength = 255;

// The first character of a line says what it is.
inline constexpr char kCreationMark = '#';                       // the log's creation date
inline constexpr char kSeparatorMark = static_cast<char>(0xC4);  // ─, a call's opening line, with its date
inline constexpr char kEventMark = '~';                          // connect, user, end of a call
inline constexpr char kErrorMark = '!';                          // errors and notices
inline constexpr char kPageMark = '&';                           // the caller paged the operator
inline constexpr char kPostingMark = '+';                        // messages posted
inline constexpr char kTransferMark = '*';                       // files sent and received
inline constexpr char kProgramMark = ':';                        // program events

// "~" lines.
inline constexpr std::string_view kConnectText = "Baud:";
inline constexpr std::string_view kSpeedStart = ": ";
inline constexpr std::string_view kSpeedEnd = "...";
inline constexpr std::string_view kOnLineText = "on-line";
inline constexpr std::string_view kNameEnd = " on-line";
inline constexpr std::string_view kNewUserText = "New user";
inline constexpr std::string_view kCallEndText = "terminated call";
inline constexpr std::string_view kMinutesStart = "call: ";
inline constexpr std::string_view kMinutesEnd = "min.";
// The event text of a "~" line begins after its fixed-width prefix; the
// hour and minute stand at positions 3 to 7 (1-based).
inline constexpr std::size_t kEventPrefixLength = 11;
inline constexpr long kTimeStart = 3;
inline constexpr long kTimeLength = 5;
// A call that ran past midnight logs its length negative; it is shown so.
inline constexpr auto kNoLength = "ПЛН"_cp;

// "!" lines.
inline constexpr std::string_view kScriptErrorText = "Script error";
inline constexpr std::string_view kPasswordErrorText = "Password error";
inline constexpr std::string_view kFileOpenErrorText = "File open error";
inline constexpr std::string_view kImportantText = "Very important person";
inline constexpr std::string_view kLockedOutText = "User is locked out";

// "&" and "+" lines.
inline constexpr std::string_view kPageRequestText = "Page_SysOp";
inline constexpr std::string_view kPageAnswerText = "Paging SysOp";
inline constexpr std::string_view kPostingText = "Posting message";

// "*" lines.
inline constexpr std::string_view kReceivedText = "ZR: File";
inline constexpr std::string_view kSentText = "ZS: File";

// ":" lines: the call's own "Exiting" ends it.
inline constexpr std::string_view kExitingText = "Exiting";

// The status letters of a call, each at its place in Flags.
inline constexpr char kNewUserFlag = static_cast<char>(141);    // Н, place 0
inline constexpr char kImportantFlag = static_cast<char>(130);  // В, place 1
inline constexpr char kErrorsFlag = static_cast<char>(142);     // О, place 2
inline constexpr char kLockedFlag = static_cast<char>(146);     // Т, place 3
inline constexpr std::size_t kNewUserPlace = 0;
inline constexpr std::size_t kImportantPlace = 1;
inline constexpr std::size_t kErrorsPlace = 2;
inline constexpr std::size_t kLockedPlace = 3;

}  // namespace vellogv::logtext
