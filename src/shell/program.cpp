#include "shell/program.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "analysis/call_table.h"
#include "console/attributes.h"
#include "console/console.h"
#include "console/runtime_error.h"
#include "console/text.h"
#include "screens/date_dialog.h"

namespace vellogv {

SystemDate Today;

namespace {

SystemDate ReadClock() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    SystemDate d;
    d.year = static_cast<std::uint16_t>(local.tm_year + 1900);
    d.month = static_cast<std::uint16_t>(local.tm_mon + 1);
    d.day = static_cast<std::uint16_t>(local.tm_mday);
    d.dayOfWeek = static_cast<std::uint16_t>(local.tm_wday);
    return d;
}

constexpr auto kTitle = "Log Viewer for Velkora - просмотр и анализ дневного лога BBS"_cp;
constexpr auto kHintHelp = "Помощь"_cp;
constexpr auto kHintExit = "Немедленный выход"_cp;

// The answers of stat, open and opendir that say there is no usable file
// under a name.  Any other failure -- no descriptor or memory left, an I/O
// error -- says nothing about the file, and passing the log over for it
// would report a log that is there as missing.
bool MeansNoUsableFile(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
        case EACCES:
        case EPERM:
        case ELOOP:
        case ENAMETOOLONG:
        case ENXIO:
        case ENODEV:
        case EISDIR:
            return true;
        default:
            return false;
    }
}

// A failure that is not an answer about the file ends the program.
void CheckNoUsableFile(int error, const std::string& name) {
    if (!MeansNoUsableFile(error)) RunTimeError(error, name);
}

bool IsReadableRegularFile(const std::string& name) {
    struct stat st{};
    if (::stat(name.c_str(), &st) != 0) {
        CheckNoUsableFile(errno, name);
        return false;
    }
    if (!S_ISREG(st.st_mode)) return false;
    // Opening proves the read permission; O_NONBLOCK keeps a file that was
    // swapped for a FIFO after the stat from blocking us.
    int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        CheckNoUsableFile(errno, name);
        return false;
    }
    ::close(fd);
    return true;
}

// DOS names ignore case: a velkora.log made on a Unix system is still the
// default log.  The exact name wins; among other spellings the first in
// byte order, so the choice does not depend on the directory's order.
std::string FindDefaultLog() {
    const std::string exact(kDefaultLogName);
    if (FileExists(exact)) return exact;
    DIR* dir = ::opendir(".");
    if (dir == nullptr) {
        CheckNoUsableFile(errno, ".");
        return {};
    }
    std::vector<std::string> matches;
    while (dirent* entry = ::readdir(dir)) {
        if (EqualIgnoringCase(entry->d_name, kDefaultLogName)) matches.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    std::sort(matches.begin(), matches.end());
    for (const std::string& name : matches)
        if (FileExists(name)) return name;
    return {};
}

}  // namespace

std::function<SystemDate()> ReadSystemDate = ReadClock;

bool FileExists(std::string_view name) {
    if (name.empty()) return false;
    return IsReadableRegularFile(std::string(name));
}

std::string ChooseLogPath(int argc, const char* const* argv) {
    if (argc >= 2 && argv[1] != nullptr && FileExists(argv[1])) return argv[1];
    return FindDefaultLog();
}

void RunProgram(int argc, const char* const* argv) {
    LeaveProgram = [] { ExitScreen(0); };
    BlinkOff();
    CurrentAttr = attr::kMainBackground;
    ClearScreen();

    LogPath = ChooseLogPath(argc, argv);
    if (LogPath.empty()) ExitScreen(1);

    Today = ReadSystemDate();

    TopBarWindow = OpenWindow(1, 1, 79, 0, kTitle, kBlack, kLightGrey, FrameBlank);
    BottomBarWindow = OpenWindow(1, 25, 79, 0, "", kBlack, kLightGrey, FrameBlank);
    CurrentAttr = attr::kBarText;
    WriteAt(5, 25, kHintHelp);
    WriteAt(19, 25, kHintExit);
    SetForeground(kRed);
    WriteAt(2, 25, "F1");
    WriteAt(13, 25, "Alt+X");

    AnalysisDate = AnalysisDateValue{Today.day, Today.month, Today.year};
    RunDateDialog();

    CloseWindow(TopBarWindow);
    CloseWindow(BottomBarWindow);
    ExitScreen(0);
}

}  // namespace vellogv
