/*
 * A fatal signal is reported from inside its handler, after which the process ends by that same
 * signal. Installation prepares names, time offset and a separate stack in static storage, and the
 * log path can be set before or after it. On a crash the handler appends a line to the current
 * log, copies the log under a time-stamped name and prints a backtrace. It works with fixed
 * buffers and plain descriptor calls, because the crash may have interrupted an allocation or a
 * held lock.
 */
#include "framework/app/CrashReport.h"

#include "framework/app/ProcessClock.h"
#include "platform/kvutils/StringConversion.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace ORV {

namespace {

constexpr std::size_t pathCapacity = 4096;

// Prepared outside the handler; the log path is swapped in whole so a crash never sees
// half of a new name.
char crashFolder[pathCapacity];
char crashBaseName[pathCapacity];
char crashedText[pathCapacity];
char logPaths[2][pathCapacity];
// Index of the complete path in logPaths, or -1 until one has been set.
std::atomic<int> currentLogPath{-1};
long utcOffsetSeconds = 0;
// Set by the first fatal signal; later ones skip the report.
std::atomic<bool> crashReported{false};
alignas(16) char alternateStack[64 * 1024];

constexpr int fatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Refuses text that does not fit with its terminator and leaves the target unchanged, so a path is
// never cut to a different one.
bool copyInto(char* target, const std::string& text)
{
    if (text.size() >= pathCapacity)
        return false;
    std::memcpy(target, text.c_str(), text.size() + 1);
    return true;
}

// Appends to a fixed buffer; signal-safe, cuts at the capacity.
struct Text
{
    // Holds a terminated string only after the first add.
    char data[pathCapacity * 2];
    std::size_t length = 0;

    void add(const char* text)
    {
        while (*text != '\0' && length + 1 < sizeof data)
            data[length++] = *text++;
        data[length] = '\0';
    }
    void addNumber(long value, int width)
    {
        char digits[24];
        int count = 0;
        const bool negative = value < 0;
        // Negating in unsigned arithmetic also works for the smallest long, whose magnitude no
        // long can hold.
        unsigned long rest = negative ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
        do {
            digits[count++] = static_cast<char>('0' + rest % 10);
            rest /= 10;
        } while (rest != 0);
        // Digits are collected from the last to the first, so padding goes at the end before the
        // reversal: 7 with width 2 becomes '7', '0' and then "07". The sign is not part of the
        // width.
        while (count < width)
            digits[count++] = '0';
        if (negative)
            add("-");
        char ordered[24];
        for (int i = 0; i < count; ++i)
            ordered[i] = digits[count - 1 - i];
        ordered[count] = '\0';
        add(ordered);
    }
};

void writeAll(int fd, const char* data, std::size_t length)
{
    // write may accept only part of the data, so the loop goes on with the rest. An error or a
    // zero result ends it, which keeps the handler from looping forever.
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written <= 0)
            return;
        data += written;
        length -= static_cast<std::size_t>(written);
    }
}

void writeText(int fd, const char* text)
{
    writeAll(fd, text, std::strlen(text));
}

// Local date and time as "YYYY-MM-DD_HH_MM_SS" from the offset taken at installation;
// localtime itself may lock and is not safe here.
void addStamp(Text& out)
{
    const long long local = static_cast<long long>(::time(nullptr)) + utcOffsetSeconds;
    long long days = local / 86400;
    long long seconds = local % 86400;
    // Division rounds toward zero, so a time before 1970 leaves negative seconds. For -1 this
    // borrows a day and gives day -1, second 86399.
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    // Civil date from a day count (days since 1970-01-01).
    days += 719468;
    // Eras are 400 years long and years start in March, which puts the leap day last. Day 0
    // becomes 719468: era 4, dayOfEra 135080, yearOfEra 369, dayOfYear 306, monthIndex 10 and day
    // 1.
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long monthIndex = (5 * dayOfYear + 2) / 153;
    const long long day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    // Month index 0 is March, so 10 and 11 are January and February and belong to the next
    // calendar year. In the example, 10 gives month 1 and 369 + 1600 + 1 gives 1970.
    const long long month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    out.addNumber(static_cast<long>(year), 4);
    out.add("-");
    out.addNumber(static_cast<long>(month), 2);
    out.add("-");
    out.addNumber(static_cast<long>(day), 2);
    out.add("_");
    out.addNumber(static_cast<long>(seconds / 3600), 2);
    out.add("_");
    out.addNumber(static_cast<long>(seconds / 60 % 60), 2);
    out.add("_");
    out.addNumber(static_cast<long>(seconds % 60), 2);
}

void copyLogFile(const char* target)
{
    const int which = currentLogPath.load();
    if (which < 0)
        return;
    const int source = ::open(logPaths[which], O_RDONLY | O_CLOEXEC);
    if (source < 0)
        return;
    // The copy is created readable and writable by its owner only.
    const int destination = ::open(target, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (destination >= 0) {
        char buffer[8192];
        ssize_t count = 0;
        while ((count = ::read(source, buffer, sizeof buffer)) > 0)
            writeAll(destination, buffer, static_cast<std::size_t>(count));
        ::close(destination);
    }
    ::close(source);
}

// The Debug line "<display name> crashed." in the log file's own form, appended through a
// descriptor of its own: the logger cannot be called from here.
void appendCrashedLine()
{
    const int which = currentLogPath.load();
    if (which < 0)
        return;
    // Opened without O_CREAT, so a log that has been removed is not created again just for this
    // line.
    const int fd = ::open(logPaths[which], O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return;
    Text line;
    line.add("Debug  | ");
    line.addNumber(processClockMilliseconds() / 1000, 5);
    line.add(" | ");
    line.add(crashedText);
    line.add("\n");
    writeText(fd, line.data);
    ::close(fd);
}

// No dump file: the backtrace goes to standard error only.
void printBacktrace(int signal)
{
    Text header;
    header.add("Fatal signal ");
    header.addNumber(signal, 1);
    header.add(" (");
    // The abbreviation is null for a signal number the library does not know.
    header.add(sigabbrev_np(signal) != nullptr ? sigabbrev_np(signal) : "?");
    header.add(")\nBacktrace:\n");
    writeText(STDERR_FILENO, header.data);
    // backtrace_symbols_fd writes straight to the descriptor, whereas backtrace_symbols would
    // allocate its result.
    void* frames[128];
    const int count = ::backtrace(frames, 128);
    ::backtrace_symbols_fd(frames, count, STDERR_FILENO);
}

// The signal is blocked while its handler runs, so the final raise takes effect on return, when
// the default action is already back in place.
void onFatalSignal(int signal)
{
    if (!crashReported.exchange(true)) {
        // Comes before the copy so that the copied log contains the crash line too.
        appendCrashedLine();
        Text stamp;
        addStamp(stamp);
        Text crashLog;
        crashLog.add(crashFolder);
        crashLog.add(crashBaseName);
        crashLog.add("_crashLog_");
        crashLog.add(stamp.data);
        crashLog.add(".txt");
        copyLogFile(crashLog.data);

        printBacktrace(signal);
        writeText(STDERR_FILENO, crashMessage());
        writeText(STDERR_FILENO, "\n");
    }
    // End the process by the same signal, as it would have ended without us.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

} // namespace

const char* crashMessage()
{
    return "An internal error has been detected.\nThe application will terminate.";
}

void setCrashReportLogFile(const std::string& path)
{
    // Picks the slot not in use, so the handler can still read the current path while the new one
    // is written: -1 and 1 lead to 0, and 0 leads to 1. A path that is too long keeps the previous
    // one current.
    const int next = currentLogPath.load() == 0 ? 1 : 0;
    if (copyInto(logPaths[next], path))
        currentLogPath.store(next);
}

bool installFatalSignalHandler(const wxString& folder, const wxString& fileBaseName, const wxString& displayName)
{
    // The handler joins folder and base name without a separator, so folder has to end with "/".
    if (!copyInto(crashFolder, KVutils::wideToUtf8(folder.ToStdWstring()))
        || !copyInto(crashBaseName, KVutils::wideToUtf8(fileBaseName.ToStdWstring()))
        || !copyInto(crashedText, KVutils::wideToUtf8(displayName.ToStdWstring()) + " crashed."))
        return false;
    // The offset is fixed here, so a later change of daylight saving time does not alter the
    // stamp.
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    if (::localtime_r(&now, &local) != nullptr)
        utcOffsetSeconds = local.tm_gmtoff;
    // The first backtrace loads the unwinder, which allocates; do it now, not in the handler.
    void* frame[1];
    ::backtrace(frame, 1);

    // A stack overflow leaves no room for the handler on the normal stack. The alternate stack
    // applies to the calling thread only, and SA_ONSTACK below makes the handler use it.
    stack_t stack {};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    if (::sigaltstack(&stack, nullptr) != 0)
        return false;
    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int signal : fatalSignals)
        if (::sigaction(signal, &action, nullptr) != 0)
            return false;
    return true;
}

} // namespace ORV
