// A generator of realistic Velkora BBS daily logs, seeded and repeatable.
//
// Shared by the vellogv_genlog tool, the scan benchmark and the tests.  It
// writes what the BBS itself writes: CP866 text, CR LF line ends, a "#"
// creation line, a separator line each time the BBS starts, and then the
// events of one caller's session.  Alongside the bytes it hands out, for
// every call it wrote, the record the scan must make of that call, worked
// out from what the generator decided to write (who called, which files,
// which errors) rather than from the bytes: a cross-check for the scanner.
//
// Each day is made from its own random stream, seeded by the seed and the
// day's distance from the last day, so a day's content does not depend on
// how many days come before it and a size-limited log can be planned by
// generating days backwards before writing them forwards.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace vellogv::genlog {

// ---------------------------------------------------------------------------
// Dates.

struct Date {
    int year = 0;
    int month = 0;
    int day = 0;
};

inline constexpr std::string_view kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
inline constexpr std::string_view kWeekdays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// Days since 1 January 1970 (proleptic Gregorian calendar).
inline std::int64_t DayNumber(Date d) {
    const std::int64_t y = d.year - (d.month <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (d.month + (d.month > 2 ? -3 : 9)) + 2) / 5 + d.day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

inline Date DateFromDayNumber(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0)), static_cast<int>(m),
            static_cast<int>(d)};
}

inline int DaysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

inline void AppendTwoDigits(std::string& out, int n) {
    out.push_back(static_cast<char>('0' + n / 10 % 10));
    out.push_back(static_cast<char>('0' + n % 10));
}

// dd-Mmm-yyyy, or dd-Mmm-yy when `twoDigitYear`.
inline std::string DateText(Date d, bool twoDigitYear = false) {
    std::string out;
    AppendTwoDigits(out, d.day);
    out.push_back('-');
    out += kMonths[d.month - 1];
    out.push_back('-');
    if (!twoDigitYear) AppendTwoDigits(out, d.year / 100);
    AppendTwoDigits(out, d.year % 100);
    return out;
}

// Reads dd-Mmm-yyyy (07-Aug-2001).  False for anything else or a day the
// month does not have.
inline bool ParseDate(std::string_view text, Date& out) {
    auto digit = [&](std::size_t i) { return text[i] >= '0' && text[i] <= '9'; };
    if (text.size() != 11 || text[2] != '-' || text[6] != '-') return false;
    for (std::size_t i : {0u, 1u, 7u, 8u, 9u, 10u})
        if (!digit(i)) return false;
    Date d;
    d.day = (text[0] - '0') * 10 + (text[1] - '0');
    d.year = ((text[7] - '0') * 10 + (text[8] - '0')) * 100 + (text[9] - '0') * 10 + (text[10] - '0');
    for (int m = 0; m < 12; ++m)
        if (text.substr(3, 3) == kMonths[m]) d.month = m + 1;
    if (d.month == 0 || d.year < 1 || d.day < 1 || d.day > DaysInMonth(d.year, d.month)) return false;
    out = d;
    return true;
}

inline Date Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

// ---------------------------------------------------------------------------
// What to generate, and what came out.

struct Options {
    std::uint64_t seed = 1;
    Date lastDate{2001, 8, 7};
    std::int64_t days = 1;       // days ending at lastDate, when size is 0
    std::uint64_t size = 0;      // bytes to reach, adding days backwards; 0: use days
    bool oneDate = false;        // every line on lastDate
    int callsPerDay = 0;         // average; 0 chooses
    // The first calls of the last day made long: a regular caller doing
    // dozens of things, one of them a line wider than a screen.
    int longCalls = 0;
};

// The log of tools/demo.sh: three days ending `today`, today busy enough
// that the call list scrolls, and its first calls long and wide enough
// that the log view pages, scrolls right and shows a percentage under 100.
inline Options DemoOptions(Date today) {
    Options o;
    o.seed = 2001;
    o.lastDate = today;
    o.days = 3;
    o.callsPerDay = 40;
    o.longCalls = 2;
    return o;
}

// Raised whenever the same options start giving other bytes, so that logs
// kept from an earlier version are not taken for new ones.
inline constexpr int kGeneratorVersion = 1;

inline constexpr int kMaxCallsPerDay = 2000;
inline constexpr int kDefaultCallsPerDay = 14;

// One call as the generator wrote it, and the record the scan must make of
// it when it scans for `date`.  Texts are CP866, cut to the record's field
// lengths.
struct ExpectedCall {
    std::string date;           // dd-Mmm-yyyy of the separator line that opened it
    bool kept = false;          // it names its user, so the scan keeps it
    bool pastMidnight = false;  // it runs on after a separator line of the next date
    std::string startTime;
    std::string minutes;
    std::string flags = "    ";
    std::int64_t scriptErrors = 0;
    std::int64_t passwordErrors = 0;
    std::int64_t fileOpenErrors = 0;
    std::int64_t otherErrors = 0;
    std::string userName;       // as the record holds it (at most 31 characters)
    std::string fullUserName;   // as the log writes it
    std::string speed;
    std::int64_t filesReceived = 0;
    std::int64_t filesSent = 0;
    std::int64_t messagesPosted = 0;
    char pageMark = ' ';
    std::int64_t startOffset = 0;  // byte offset of its separator line
};

using CallSink = std::function<void(const ExpectedCall&)>;

// Which days the log holds, worked out before anything is written.
struct Plan {
    Options options;
    int callsPerDay = kDefaultCallsPerDay;
    std::int64_t dayCount = 1;       // days 0 (the last) .. dayCount - 1 (the first)
    std::size_t firstDayFromSession = 0;  // the first day may start with a later session
    Date firstDate;
};

struct Summary {
    std::uint64_t bytes = 0;
    std::int64_t days = 0;
    std::int64_t calls = 0;
    std::int64_t keptCalls = 0;
    Date firstDate;
    Date lastDate;
};

namespace detail {

// ---------------------------------------------------------------------------
// Random numbers: splitmix64, small and fast, and the same everywhere.

struct Rng {
    std::uint64_t state;
    std::uint64_t Next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. n-1
    std::uint32_t Below(std::uint32_t n) {
        return static_cast<std::uint32_t>(((Next() >> 32) * n) >> 32);
    }
    // lo .. hi inclusive
    int Range(int lo, int hi) { return lo + static_cast<int>(Below(static_cast<std::uint32_t>(hi - lo + 1))); }
    // true with probability perMille / 1000
    bool Chance(std::uint32_t perMille) { return Below(1000) < perMille; }
    template <std::size_t N>
    std::string_view Pick(const std::string_view (&table)[N]) { return table[Below(N)]; }
};

inline std::uint64_t Mix(std::uint64_t a, std::uint64_t b) {
    Rng r{a * 0xD1B54A32D192ED03ull ^ (b + 0x8CB92BA72F3D8DD7ull)};
    r.Next();
    return r.Next();
}

// ---------------------------------------------------------------------------
// Texts.  UTF-8 here, turned into CP866 once when a generator is made.

inline constexpr std::string_view kLatinFirst[] = {
    "John", "Alex", "Mike", "Peter", "Dmitry", "Sergey", "Andrew", "Igor", "Victor", "Oleg",
    "Paul", "Nick", "Max", "Vladimir", "Eugene", "Yuri", "Boris", "Roman", "Denis", "Anton"};
inline constexpr std::string_view kLatinLast[] = {
    "Smith", "Ivanov", "Petrov", "Sidorov", "Kuznetsov", "Popov", "Sokolov", "Lebedev",
    "Kozlov", "Novikov", "Morozov", "Volkov", "Solovyov", "Vasiliev", "Zaitsev", "Pavlov",
    "Semenov", "Golubev", "Vinogradov", "Bogdanov"};
inline constexpr std::string_view kCyrillicFirst[] = {
    "Иван", "Сергей", "Андрей", "Дмитрий", "Алексей", "Михаил", "Николай", "Ольга",
    "Татьяна", "Наталья", "Елена", "Владимир", "Юрий", "Евгений", "Павел", "Константин",
    "Александр", "Виктор", "Игорь", "Олег"};
inline constexpr std::string_view kCyrillicLast[] = {
    "Петров", "Иванов", "Сидоров", "Кузнецов", "Смирнов", "Попов", "Соколов", "Лебедев",
    "Козлов", "Новиков", "Морозов", "Волков", "Соловьёв", "Васильев", "Зайцев", "Павлов",
    "Семёнов", "Голубев", "Виноградов", "Богданов"};
// Handles and names at or past the 31 characters a record keeps.
inline constexpr std::string_view kOddNames[] = {
    "Константин Константинопольский",       // 30
    "Maximilian Alexander Featherstone",    // 33
    "Александр Вячеславович Дмитриевский",  // 35
    "Christopher Montgomery-Smithson",      // 31
    "Святослав Всеволодович Перепелицын",   // 34
    "Dark Avenger", "The Cyber Wizard", "Ёжик в Тумане", "Zorro", "Нюша"};
inline constexpr std::string_view kAreas[] = {
    "ОБЩИЙ", "МОДЕМЫ", "ФАЙЛЫ", "SYSOP", "FIDO.RU", "КУПЛЮ.ПРОДАМ", "ИГРЫ", "TECH"};
inline constexpr std::string_view kFiles[] = {
    "PKZ204G.EXE", "ARJ241A.EXE", "RAR250.EXE", "DN151.ZIP", "NC55.ARJ", "TP70FIX.ZIP",
    "VC400.RAR", "DOOM19.ZIP", "KEYRUS.COM", "FD224.ZIP", "NODELIST.A12", "BWAVE.ZIP",
    "AIDSTEST.ZIP", "DRWEB.ARJ", "QEMM82.ZIP", "FILES.LST"};
inline constexpr std::string_view kUploads[] = {
    "MYPROG.ZIP", "MUSIC.MOD", "PHOTO.GIF", "UTIL12.ARJ", "TEXTS.RAR", "DEMO.ZIP"};
inline constexpr std::string_view kSpeeds[] = {
    "2400", "9600", "14400", "14400", "16800", "19200", "21600", "24000", "26400",
    "28800", "28800", "31200", "33600", "33600", "38400", "57600", "115200"};
inline constexpr std::string_view kSpeedSuffixes[] = {"/ARQ", "/ARQ/V34", "/V42BIS", "/LAPM"};
inline constexpr std::string_view kProtocols[] = {
    "ARQ/V42BIS", "V34/LAPM/V42BIS", "MNP5", "ARQ", "V32BIS/LAPM", "HST/ARQ"};
inline constexpr std::string_view kOtherErrors[] = {
    "Carrier lost", "Time limit exceeded", "Inactivity timeout, caller dropped",
    "Invalid response from modem", "Transfer aborted by remote", "Out of memory for MENU.SCR",
    "Too many password errors"};  // lower-case "password": not a password error
inline constexpr std::string_view kModemLines[] = {
    "Modem: ATH0 OK", "Modem: ATS0=1 OK", "Modem: RING", "Modem: AT&V OK", "Fossil: X00 1.53"};
inline constexpr std::string_view kDoors[] = {"LORD", "TW2002", "BRE", "ANSIDRAW", "CHESS"};
inline constexpr std::string_view kMaintenance[] = {
    "Packing message base", "Renumbering messages", "Sorting user file", "Importing echomail",
    "Purging old files"};

struct Texts {
    std::string dash = std::string("─"_cp);
    std::string newUser = "New user on-line";
    std::vector<std::string> areas, latinFirst, latinLast, cyrFirst, cyrLast, odd, separatorTails;
    std::string registration = std::string("Анкета нового пользователя"_cp);
    std::string read = std::string("Чтение области"_cp);
    std::string newMessages = std::string("новых"_cp);
    std::string summary = std::string("Итого за день:"_cp);
    std::string noLength = std::string("ПЛН"_cp);
    char flagNew = static_cast<char>("Н"_cp.bytes[0]);
    char flagImportant = static_cast<char>("В"_cp.bytes[0]);
    char flagErrors = static_cast<char>("О"_cp.bytes[0]);
    char flagLocked = static_cast<char>("Т"_cp.bytes[0]);

    Texts() {
        auto convert = [](auto& from, std::vector<std::string>& to) {
            for (std::string_view s : from) to.push_back(Utf8ToCp866(s));
        };
        convert(kAreas, areas);
        convert(kLatinFirst, latinFirst);
        convert(kLatinLast, latinLast);
        convert(kCyrillicFirst, cyrFirst);
        convert(kCyrillicLast, cyrLast);
        convert(kOddNames, odd);
        separatorTails = {std::string("Velkora BBS 2.31, узел 1"_cp),
                          std::string("Velkora BBS 2.31 (узел 1) запущена"_cp),
                          std::string("Velkora BBS 2.31, node 1"_cp)};
    }
};

// The events of a session, planned before any line is written so that
// their times can be spread over the session.
enum class Ev : std::uint8_t {
    OpenError,     // a "!" line as the session's first line
    Connect,
    Retrain,       // a second "Baud:" line
    OnLine,
    NewUser,
    Registration,
    Important,
    LockedOut,
    PasswordError,
    ScriptError,
    FileOpenError,
    OtherError,
    ImportantScript,  // "Script error" and "Very important person" on one line
    Download,
    Upload,
    BothWays,
    LongDownload,  // a line longer than the 255 characters a reader keeps
    Post,
    Page,
    PageThenHangUp,  // the end line comes right after a page request
    Read,
    Memory,
    Modem,
    LoneLineFeed,
    Indented,
    Empty,
    Door,
    Terminated,
    Exiting,
    MaintenanceStart,
    MaintenanceWork,
    MaintenanceError,
};

struct User {
    std::string name;
    bool important = false;
};

// One day's text, cut into sessions so that the first day of a log of a
// given size can start at any session.
struct DayOut {
    std::string text;
    std::vector<std::size_t> sessionStarts;
    std::vector<ExpectedCall> calls;
    std::vector<std::size_t> callSession;  // the session each call is
};

struct Generator {
    Options options;
    int callsPerDay = kDefaultCallsPerDay;
    Texts texts;
    std::vector<User> users;
    std::vector<Ev> events;

    // While a day is built:
    DayOut* out = nullptr;
    Rng rng{0};
    std::int64_t dayIndex = 0;
    Date date;
    std::string dateText;  // dd-Mmm-yyyy, for the expected calls
    bool recordCalls = false;
    int messageNumber = 1;

    // While a session is written:
    ExpectedCall call;
    std::int64_t now = 0;       // seconds since the day's midnight; past 86400 after midnight
    bool crossing = false;      // this session runs past midnight
    bool midnightWritten = false;
    std::int64_t startSecond = 0;
    const std::string* caller = nullptr;  // the name the log uses for the caller

    Generator(const Options& o, int perDay) : options(o), callsPerDay(perDay) {
        Rng r{Mix(o.seed, 0xC0FFEE)};
        const int population = std::min(5000, 40 + 3 * perDay);
        users.reserve(static_cast<std::size_t>(population));
        for (int i = 0; i < population; ++i) {
            User u;
            const std::uint32_t kind = r.Below(100);
            if (kind < 4) {
                u.name = texts.odd[r.Below(static_cast<std::uint32_t>(texts.odd.size()))];
            } else {
                // One draw per statement: the order of operands is not
                // fixed, and the same seed must give the same log with any
                // compiler.
                const bool cyrillic = kind < 55;
                const std::uint32_t first = r.Below(20);
                const std::uint32_t last = r.Below(20);
                u.name = (cyrillic ? texts.cyrFirst : texts.latinFirst)[first] + " " +
                         (cyrillic ? texts.cyrLast : texts.latinLast)[last];
            }
            u.important = r.Chance(40);
            users.push_back(std::move(u));
        }
    }

    Date DateOfDay(std::int64_t i) const {
        return options.oneDate ? options.lastDate
                               : DateFromDayNumber(DayNumber(options.lastDate) - i);
    }

    // Seconds after midnight that day i's last call runs into the next day,
    // or 0.  A pure function of the seed and the day, so the next day can
    // start its first call after it without having built day i.
    std::int64_t TailSeconds(std::int64_t i) const {
        if (options.oneDate || i <= 0) return 0;
        Rng r{Mix(options.seed ^ 0x5EED, static_cast<std::uint64_t>(i))};
        if (!r.Chance(150)) return 0;
        return r.Range(120, 2400);
    }

    // ---- writing lines ----

    void Put(std::string_view s) { out->text.append(s); }
    void PutNumber(std::int64_t n) {
        char digits[24];
        int k = 0;
        const bool negative = n < 0;
        std::uint64_t v = negative ? static_cast<std::uint64_t>(-n) : static_cast<std::uint64_t>(n);
        do {
            digits[k++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0);
        if (negative) out->text.push_back('-');
        while (k > 0) out->text.push_back(digits[--k]);
    }
    void EndLine() { out->text.append("\r\n"); }

    static std::string TimeText(std::int64_t seconds) {
        seconds %= 86400;
        std::string t;
        AppendTwoDigits(t, static_cast<int>(seconds / 3600));
        t.push_back(':');
        AppendTwoDigits(t, static_cast<int>(seconds / 60 % 60));
        t.push_back(':');
        AppendTwoDigits(t, static_cast<int>(seconds % 60));
        return t;
    }

    // The 11-character prefix of an event line: marker, blank, hh:mm:ss, blank.
    void Prefix(char marker, std::int64_t seconds) {
        seconds %= 86400;
        auto& t = out->text;
        t.push_back(marker);
        t.push_back(' ');
        AppendTwoDigits(t, static_cast<int>(seconds / 3600));
        t.push_back(':');
        AppendTwoDigits(t, static_cast<int>(seconds / 60 % 60));
        t.push_back(':');
        AppendTwoDigits(t, static_cast<int>(seconds % 60));
        t.push_back(' ');
    }
    void Line(char marker, std::string_view text) {
        Prefix(marker, now);
        Put(text);
        EndLine();
    }

    // Dates up to 1989 and from 2090 need the four-digit form: the two-digit
    // one would be read into the wrong century.
    std::string LogDateText(Date d, bool preferLong) const {
        const bool twoDigitsFit = d.year >= 1990 && d.year <= 2089;
        return DateText(d, twoDigitsFit && !preferLong);
    }

    void Separator(Date d) {
        if (rng.Chance(100)) {
            for (int k = rng.Range(2, 20); k > 0; --k) Put(texts.dash);
        } else {
            Put(texts.dash);
        }
        Put(" ");
        Put(LogDateText(d, rng.Chance(50)));
        Put(", ");
        Put(kWeekdays[(DayNumber(d) % 7 + 7 + 4) % 7]);
        Put(", ");
        Put(texts.separatorTails[rng.Below(static_cast<std::uint32_t>(texts.separatorTails.size()))]);
        EndLine();
    }

    // Moves the clock of the session; a session running past midnight gets
    // the next day's separator line when its clock passes 24:00.  A moment
    // just before midnight is pushed past it, so that the few lines of one
    // event never straddle the separator.
    void At(std::int64_t t) {
        if (t > 86400 - 4 && t < 86400) t = 86400;
        now = t;
        if (crossing && !midnightWritten && now >= 86400) {
            Separator(DateFromDayNumber(DayNumber(date) + 1));
            midnightWritten = true;
            call.pastMidnight = true;
        }
    }

    // Moves the clock within one event, whose lines must not be parted by
    // the midnight separator: the clock stops short of midnight until the
    // next event.
    void Later(std::int64_t seconds) {
        if (crossing && !midnightWritten && now < 86400) now = std::min<std::int64_t>(now + seconds, 86399);
        else now += seconds;
    }

    // ---- the record the scan must make ----

    static std::string Cut(std::string_view s, std::size_t n) {
        return std::string(s.substr(0, std::min(n, s.size())));
    }
    void MarkError() { call.flags[2] = texts.flagErrors; }

    // ---- one event ----

    void WriteEvent(Ev e) {
        switch (e) {
            case Ev::OpenError:
                Line('!', "Modem: no carrier on first answer, retrying");
                ++call.otherErrors;
                MarkError();
                break;
            case Ev::Connect: {
                std::string speed(rng.Pick(kSpeeds));
                if (rng.Chance(100)) speed += rng.Pick(kSpeedSuffixes);
                Prefix('~', now);
                Put("Connect Baud: ");
                Put(speed);
                Put("... ");
                Put(rng.Pick(kProtocols));
                EndLine();
                if (call.startTime.empty()) {
                    call.startTime = TimeText(now).substr(0, 5);
                    call.speed = Cut(speed, 6);
                }
                break;
            }
            case Ev::Retrain:
                Prefix('~', now);
                Put("Retrain, Baud: ");
                Put(rng.Pick(kSpeeds));
                Put("...");
                EndLine();
                break;
            case Ev::OnLine:
                Prefix('~', now);
                Put(*caller);
                Put(" on-line");
                EndLine();
                if (call.userName.empty()) {
                    call.userName = Cut(*caller, 31);
                    call.fullUserName = *caller;
                }
                break;
            case Ev::NewUser:
                Line('~', texts.newUser);
                call.flags[0] = texts.flagNew;
                break;
            case Ev::Registration:
                Prefix('+', now);
                Put(texts.registration);
                EndLine();
                break;
            case Ev::Important:
                Line('!', "Very important person");
                call.flags[1] = texts.flagImportant;
                break;
            case Ev::LockedOut:
                Line('!', "User is locked out");
                call.flags[3] = texts.flagLocked;
                break;
            case Ev::PasswordError:
                Prefix('!', now);
                Put("Password error, attempt ");
                PutNumber(rng.Range(1, 3));
                EndLine();
                ++call.passwordErrors;
                MarkError();
                break;
            case Ev::ScriptError:
                Prefix('!', now);
                Put("Script error in MENU");
                PutNumber(rng.Range(1, 9));
                Put(".SCR, line ");
                PutNumber(rng.Range(1, 300));
                EndLine();
                ++call.scriptErrors;
                MarkError();
                break;
            case Ev::FileOpenError:
                Prefix('!', now);
                Put("File open error: C:\\VELKORA\\FILES\\AREA");
                PutNumber(rng.Range(1, 40));
                Put("\\FILES.BBS");
                EndLine();
                ++call.fileOpenErrors;
                MarkError();
                break;
            case Ev::OtherError:
                Line('!', rng.Pick(kOtherErrors));
                ++call.otherErrors;
                MarkError();
                break;
            case Ev::ImportantScript:
                Line('!', "Script error in LOGON.SCR ignored: Very important person");
                call.flags[1] = texts.flagImportant;
                break;
            case Ev::Download:
                if (rng.Chance(300)) Line('*', "Zmodem: CRC-32, 8K blocks");
                Prefix('*', now);
                Put("ZS: File ");
                Put(rng.Pick(kFiles));
                Put(", ");
                PutNumber(rng.Range(2000, 2000000));
                Put(" bytes, ");
                PutNumber(rng.Range(200, 3400));
                Put(" cps");
                EndLine();
                ++call.filesSent;
                break;
            case Ev::Upload:
                Prefix('*', now);
                Put("ZR: File ");
                Put(rng.Pick(kUploads));
                Put(", ");
                PutNumber(rng.Range(2000, 900000));
                Put(" bytes, ");
                PutNumber(rng.Range(200, 3400));
                Put(" cps");
                EndLine();
                ++call.filesReceived;
                break;
            case Ev::BothWays:
                Prefix('*', now);
                Put("Hydra: ZR: File ");
                Put(rng.Pick(kUploads));
                Put(", ZS: File ");
                Put(rng.Pick(kFiles));
                EndLine();
                ++call.filesReceived;
                ++call.filesSent;
                break;
            case Ev::LongDownload:
                Prefix('*', now);
                Put("ZS: File ");
                Put(rng.Pick(kFiles));
                Put(", description:");
                for (int k = rng.Range(28, 45); k > 0; --k) {
                    Put(" ");
                    Put(rng.Pick(kFiles));
                }
                EndLine();
                ++call.filesSent;
                break;
            case Ev::Post:
                Prefix('+', now);
                Put("Posting message #");
                PutNumber(messageNumber++);
                Put(" in area ");
                Put(texts.areas[rng.Below(static_cast<std::uint32_t>(texts.areas.size()))]);
                EndLine();
                ++call.messagesPosted;
                break;
            case Ev::Page:
            case Ev::PageThenHangUp: {
                Prefix('&', now);
                Put("Page_SysOp: ");
                Put(*caller);
                Put(" wants to chat");
                EndLine();
                Later(rng.Range(5, 40));
                bool answered = false;
                if (e == Ev::PageThenHangUp) {
                    // The end line is read as the page's answer line: the
                    // call's length never reaches the record.
                    WriteEnd(false);
                } else {
                    switch (rng.Below(6)) {
                        case 0:
                        case 1:
                            Line('+', "Paging SysOp... SysOp answered, chat started");
                            answered = true;
                            break;
                        case 2:
                            Line('+', "SysOp is not available");
                            break;
                        case 3:
                            // Not a posting: it is the page's answer line.
                            Prefix('+', now);
                            Put("Posting message #");
                            PutNumber(messageNumber++);
                            Put(" in area SYSOP");
                            EndLine();
                            break;
                        case 4:
                            // Right text, wrong marker: still unanswered.
                            Line('$', "Paging SysOp... no answer");
                            break;
                        default:
                            Line('=', "Modem: no answer from SysOp console");
                            break;
                    }
                }
                if (answered) call.pageMark = '*';
                else if (call.pageMark != '*') call.pageMark = '+';
                break;
            }
            case Ev::Read:
                Prefix('+', now);
                Put(texts.read);
                Put(" ");
                Put(texts.areas[rng.Below(static_cast<std::uint32_t>(texts.areas.size()))]);
                Put(", ");
                PutNumber(rng.Range(0, 120));
                Put(" ");
                Put(texts.newMessages);
                EndLine();
                break;
            case Ev::Memory:
                Prefix('$', now);
                Put("Free memory: ");
                PutNumber(rng.Range(380, 590));
                Put("K");
                EndLine();
                break;
            case Ev::Modem:
                Line('=', rng.Pick(kModemLines));
                break;
            case Ev::LoneLineFeed:
                // Some modems answer with a bare LF; the BBS logs it as it came.
                Line('=', "Modem response: OK\nNO CARRIER");
                break;
            case Ev::Indented:
                Put("           Time left: ");
                PutNumber(rng.Range(1, 90));
                Put(" minutes");
                EndLine();
                break;
            case Ev::Empty:
                EndLine();
                break;
            case Ev::Door: {
                const std::string_view door = rng.Pick(kDoors);
                Prefix(':', now);
                Put("Running door ");
                Put(door);
                EndLine();
                Later(rng.Range(30, 120));
                Prefix(':', now);
                Put("Door ");
                Put(door);
                Put(" exiting, back to BBS");  // lower case: not the BBS's own exit
                EndLine();
                break;
            }
            case Ev::Terminated:
                WriteEnd(true);
                break;
            case Ev::Exiting:
                Prefix(':', now);
                Put("Exiting, errorlevel ");
                PutNumber(rng.Range(0, 3));
                EndLine();
                break;
            case Ev::MaintenanceStart:
                Line(':', "Event NIGHTLY started");
                break;
            case Ev::MaintenanceWork:
                Line('$', rng.Pick(kMaintenance));
                break;
            case Ev::MaintenanceError:
                Prefix('!', now);
                Put("File open error: C:\\VELKORA\\MSG\\AREA");
                PutNumber(rng.Range(1, 40));
                Put(".IDX");
                EndLine();
                break;
        }
    }

    // The end line.  Its length is the difference of the clock's minutes,
    // as the BBS works it out, so a call past midnight logs a negative one.
    void WriteEnd(bool credited) {
        const std::int64_t endMinute = (now % 86400) / 60;
        const std::int64_t minutes = endMinute - (startSecond % 86400) / 60;
        Prefix('~', now);
        Put(call.userName.empty() ? std::string_view("Caller") : std::string_view(*caller));
        Put(" terminated call: ");
        PutNumber(minutes);
        Put(" min.");
        EndLine();
        if (!credited) return;
        if (minutes < 0) {
            call.minutes = texts.noLength;
        } else {
            call.minutes = Cut(std::to_string(minutes), 3);
        }
    }

    // ---- sessions ----

    enum class Kind { Regular, NewUser, NewUserHangsUp, FailedLogon, Noise, Maintenance };

    void PlanSession(Kind kind) {
        events.clear();
        auto add = [&](Ev e) { events.push_back(e); };
        if (kind == Kind::Maintenance) {
            add(Ev::MaintenanceStart);
            for (int k = rng.Range(1, 3); k > 0; --k) add(Ev::MaintenanceWork);
            if (rng.Chance(300)) add(Ev::MaintenanceError);
            add(Ev::Exiting);
            return;
        }
        if (!crossing && rng.Chance(20)) add(Ev::OpenError);
        add(Ev::Connect);
        switch (kind) {
            case Kind::Noise:
                add(Ev::OtherError);
                add(Ev::Terminated);
                add(Ev::Exiting);
                return;
            case Kind::FailedLogon:
                for (int k = 0; k < 3; ++k) add(Ev::PasswordError);
                add(Ev::OtherError);
                add(Ev::Terminated);
                add(Ev::Exiting);
                return;
            case Kind::NewUser:
            case Kind::NewUserHangsUp:
                add(Ev::NewUser);
                add(Ev::Registration);
                if (kind == Kind::NewUserHangsUp) {
                    add(Ev::OtherError);
                    add(Ev::Terminated);
                    add(Ev::Exiting);
                    return;
                }
                break;
            default:
                if (rng.Chance(50)) add(Ev::PasswordError);
                break;
        }
        add(Ev::OnLine);
        if (kind == Kind::Regular && !crossing && rng.Chance(10) && !longSession) {
            add(Ev::LockedOut);
            add(Ev::Terminated);
            add(Ev::Exiting);
            return;
        }
        const bool important = kind == Kind::Regular && caller != nullptr && userImportant;
        if (important) add(Ev::Important);
        // What the caller does: a weighted menu, a few to a dozen things.
        struct Weighted { Ev e; int weight; };
        static constexpr Weighted kMenu[] = {
            {Ev::Read, 250}, {Ev::Download, 150}, {Ev::Upload, 45}, {Ev::Post, 100},
            {Ev::Memory, 70}, {Ev::Modem, 50}, {Ev::Door, 25}, {Ev::Page, 30},
            {Ev::ScriptError, 18}, {Ev::FileOpenError, 15}, {Ev::OtherError, 25},
            {Ev::Indented, 40}, {Ev::Empty, 20}, {Ev::Retrain, 10}, {Ev::BothWays, 5},
            {Ev::LongDownload, 5}, {Ev::LoneLineFeed, 3}, {Ev::ImportantScript, 3}};
        int total = 0;
        for (const auto& w : kMenu) total += w.weight;
        if (longSession) add(Ev::LongDownload);
        for (int k = longSession ? rng.Range(30, 45) : rng.Range(2, 12); k > 0; --k) {
            int pick = static_cast<int>(rng.Below(static_cast<std::uint32_t>(total)));
            for (const auto& w : kMenu) {
                if (pick < w.weight) {
                    add(w.e);
                    break;
                }
                pick -= w.weight;
            }
        }
        if (!crossing && rng.Chance(10)) {
            add(Ev::PageThenHangUp);
        } else {
            add(Ev::Terminated);
        }
        add(Ev::Exiting);
    }
    bool userImportant = false;
    bool longSession = false;  // one of the last day's long calls

    // Writes one session from `start` to `end` (seconds of the day; `end`
    // past 86400 for the call that runs past midnight).
    void Session(Kind kind, std::int64_t start, std::int64_t end, bool runsPastMidnight) {
        out->sessionStarts.push_back(out->text.size());
        call = ExpectedCall{};
        call.date = dateText;
        call.startOffset = static_cast<std::int64_t>(out->text.size());
        crossing = runsPastMidnight;
        midnightWritten = false;
        startSecond = start;

        std::string newName;
        caller = nullptr;
        userImportant = false;
        if (kind == Kind::Regular) {
            // Regulars call most: a skewed pick from the users.
            const auto n = static_cast<std::uint32_t>(users.size());
            const User& u = users[rng.Below(rng.Below(n) + 1)];
            caller = &u.name;
            userImportant = u.important;
        } else if (kind == Kind::NewUser || kind == Kind::NewUserHangsUp) {
            const std::uint32_t first = rng.Below(20);
            const std::uint32_t last = rng.Below(20);
            newName = texts.cyrFirst[first] + " " + texts.latinLast[last];
            if (rng.Chance(200)) newName = texts.odd[rng.Below(static_cast<std::uint32_t>(texts.odd.size()))];
            caller = &newName;
        }
        PlanSession(kind);

        now = start;
        Separator(date);
        // Logging on takes up to a minute; the rest of the session spreads
        // over what is left of it.
        std::size_t logonEvents = 0;
        for (std::size_t k = 0; k < events.size(); ++k)
            if (events[k] == Ev::OnLine || events[k] == Ev::NewUser) logonEvents = k + 1;
        const std::int64_t logonEnd = std::min(start + rng.Range(15, 60), end);
        const std::int64_t logonStep = logonEvents > 0 ? (logonEnd - start) / static_cast<std::int64_t>(logonEvents) : 0;
        const std::size_t rest = events.size() - logonEvents;
        const std::int64_t restStep = rest > 0 ? (end - logonEnd) / static_cast<std::int64_t>(rest) : 0;
        for (std::size_t k = 0; k < events.size(); ++k) {
            std::int64_t t;
            if (k < logonEvents) t = start + logonStep * static_cast<std::int64_t>(k);
            else t = logonEnd + restStep * static_cast<std::int64_t>(k - logonEvents + 1);
            At(std::max(t, now));
            WriteEvent(events[k]);
        }

        if (kind == Kind::Maintenance) return;
        call.kept = !call.userName.empty();
        if (recordCalls) {
            out->calls.push_back(call);
            out->callSession.push_back(out->sessionStarts.size() - 1);
        }
    }

    Kind PickKind() {
        const std::uint32_t k = rng.Below(1000);
        if (k < 50) return Kind::NewUser;
        if (k < 60) return Kind::NewUserHangsUp;
        if (k < 90) return Kind::FailedLogon;
        if (k < 130) return Kind::Noise;
        return Kind::Regular;
    }

    // Builds day i (0 the last day) into `day`.
    void BuildDay(std::int64_t i, DayOut& day, bool withCalls) {
        day.text.clear();
        day.sessionStarts.clear();
        day.calls.clear();
        day.callSession.clear();
        out = &day;
        recordCalls = withCalls;
        dayIndex = i;
        date = DateOfDay(i);
        dateText = DateText(date);
        rng = Rng{Mix(options.seed, static_cast<std::uint64_t>(i) + 1)};
        messageNumber = 1000 + static_cast<int>(rng.Below(9000));

        const std::int64_t tail = TailSeconds(i);
        const std::int64_t earliest = TailSeconds(i + 1) > 0 ? TailSeconds(i + 1) + 60 : rng.Range(0, 600);
        const std::int64_t latest = tail > 0 ? 86400 - 2400 : 86400 - 900;

        const int spread = callsPerDay * 4 / 5;
        int sessions = std::max(1, callsPerDay - spread / 2 + static_cast<int>(rng.Below(static_cast<std::uint32_t>(spread + 1))));
        const bool maintenance = rng.Chance(300);
        if (maintenance) ++sessions;

        std::vector<std::int64_t> starts(static_cast<std::size_t>(sessions));
        for (auto& s : starts) s = earliest + rng.Below(static_cast<std::uint32_t>(latest - earliest));
        std::sort(starts.begin(), starts.end());
        const std::int64_t gap = std::clamp<std::int64_t>((latest - earliest) / (sessions + 1), 8, 40);
        for (std::size_t k = 1; k < starts.size(); ++k) starts[k] = std::max(starts[k], starts[k - 1] + gap);
        const std::size_t maintenanceAt = maintenance ? rng.Below(static_cast<std::uint32_t>(sessions)) : starts.size();

        int calls = 0;
        for (std::size_t k = 0; k < starts.size(); ++k) {
            const std::int64_t room = (k + 1 < starts.size() ? starts[k + 1] : std::max(latest, starts[k] + gap)) - starts[k] - gap / 2;
            const std::int64_t wanted = 30 + rng.Below(rng.Below(2700) + 1);
            const std::int64_t end = starts[k] + std::max<std::int64_t>(4, std::min(wanted, room));
            longSession = i == 0 && k < static_cast<std::size_t>(options.longCalls) && k != maintenanceAt;
            if (k == maintenanceAt) {
                Session(Kind::Maintenance, starts[k], end, false);
            } else {
                Session(longSession ? Kind::Regular : PickKind(), starts[k], end, false);
                ++calls;
            }
            longSession = false;
        }
        if (tail > 0) {
            const std::int64_t lastStart = starts.empty() ? earliest : starts.back() + gap;
            const std::int64_t start = std::min<std::int64_t>(std::max<std::int64_t>(86400 - rng.Range(300, 2000), lastStart), 86400 - 120);
            Session(Kind::Regular, start, 86400 + tail, true);
            ++calls;
        } else {
            // The day's statistics, under a rule line that has neither a
            // blank nor a date.
            for (int k = 0; k < 40; ++k) Put(texts.dash);
            EndLine();
            now = 86400 - 2;
            Prefix('$', now);
            Put(texts.summary);
            Put(" ");
            PutNumber(calls);
            EndLine();
        }
        out = nullptr;
    }

    std::string Header(Date first) const {
        std::string h = "# ";
        h += LogDateText(first, false);
        h += std::string(" Velkora BBS 2.31, журнал узла 1"_cp);
        h += "\r\n: 00:00:00 Velkora BBS 2.31 log opened\r\n";
        h += "~ 00:00:01 Modem init, Baud: 57600... locked\r\n";
        h += "! 00:00:01 NODELIST.IDX is older than NODELIST.TXT\r\n";
        return h;
    }
};

inline int ChooseCallsPerDay(const Options& o) {
    if (o.callsPerDay > 0) return std::min(o.callsPerDay, kMaxCallsPerDay);
    if (o.size == 0 || o.oneDate) return kDefaultCallsPerDay;
    // A big log of a busy board: about ten years of days.
    constexpr std::uint64_t kBytesPerCall = 560;
    const std::uint64_t perDay = o.size / (3650 * kBytesPerCall);
    return static_cast<int>(std::clamp<std::uint64_t>(perDay, kDefaultCallsPerDay, kMaxCallsPerDay));
}

}  // namespace detail

// Works out how many days the log holds.  With a size, days are generated
// backwards from the last date, without writing them, until the size is
// reached; the first day then starts at the session that makes the total
// come closest to the size without falling short.  False (and `error` set)
// when the log would start before the year 1900.
inline bool MakePlan(const Options& options, Plan& plan, std::string& error) {
    plan = Plan{};
    plan.options = options;
    plan.callsPerDay = detail::ChooseCallsPerDay(options);
    detail::Generator g(options, plan.callsPerDay);
    if (options.size == 0) {
        plan.dayCount = std::max<std::int64_t>(1, options.days);
    } else {
        detail::DayOut day;
        std::uint64_t total = 0;
        for (std::int64_t i = 0;; ++i) {
            const Date d = g.DateOfDay(i);
            if (d.year < 1900) {
                error = "the log would start before 1900; ask for more calls a day (--calls)";
                return false;
            }
            g.BuildDay(i, day, false);
            const std::uint64_t header = g.Header(d).size();
            const std::uint64_t need = options.size > total + header ? options.size - total - header : 0;
            if (day.text.size() >= need) {
                std::size_t from = 0;
                for (std::size_t k = 0; k < day.sessionStarts.size(); ++k)
                    if (day.text.size() - day.sessionStarts[k] >= need) from = k;
                plan.dayCount = i + 1;
                plan.firstDayFromSession = from;
                break;
            }
            total += day.text.size();
        }
    }
    if (!options.oneDate && g.DateOfDay(plan.dayCount - 1).year < 1900) {
        error = "the log would start before 1900";
        return false;
    }
    plan.firstDate = g.DateOfDay(plan.dayCount - 1);
    return true;
}

// Writes the planned log to `out` (nullptr: nothing is written, the calls
// are still handed out) and hands every call to `onCall` in log order.
// False when writing fails.
inline bool WriteLog(const Plan& plan, std::FILE* out, const CallSink& onCall, Summary& summary) {
    summary = Summary{};
    detail::Generator g(plan.options, plan.callsPerDay);
    detail::DayOut day;
    std::uint64_t offset = 0;
    auto write = [&](std::string_view bytes) {
        if (out != nullptr && !bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size())
            return false;
        offset += bytes.size();
        return true;
    };
    if (!write(g.Header(plan.firstDate))) return false;
    for (std::int64_t i = plan.dayCount - 1; i >= 0; --i) {
        g.BuildDay(i, day, true);
        const std::size_t from = i == plan.dayCount - 1 ? plan.firstDayFromSession : 0;
        const std::size_t begin = from < day.sessionStarts.size() ? day.sessionStarts[from] : 0;
        const std::uint64_t base = offset;
        if (!write(std::string_view(day.text).substr(begin))) return false;
        for (std::size_t k = 0; k < day.calls.size(); ++k) {
            if (day.callSession[k] < from) continue;
            ExpectedCall& c = day.calls[k];
            c.startOffset += static_cast<std::int64_t>(base) - static_cast<std::int64_t>(begin);
            ++summary.calls;
            if (c.kept) ++summary.keptCalls;
            if (onCall) onCall(c);
        }
        ++summary.days;
    }
    summary.bytes = offset;
    summary.firstDate = plan.firstDate;
    summary.lastDate = plan.options.lastDate;
    return true;
}

}  // namespace vellogv::genlog
