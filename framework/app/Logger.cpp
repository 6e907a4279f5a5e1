/*
 * Carries each message, from the log overloads or from redirected standard output, along one path
 * that ends in doLog. Off the main thread doLog only posts a LogEvent, whose handler calls doLog
 * again on the main thread, so the file handle and last-error text need no mutex there. On the
 * main thread it serves the file and the Lua events as m_options allows. The file is opened by the
 * first write that needs it, under an exclusive lock, with numbered names as fallback.
 */
#include "framework/app/Logger.h"

#include "framework/app/CrashReport.h"
#include "framework/app/DebugOutput.h"
#include "framework/app/ORVglobals.h"
#include "framework/app/ProcessClock.h"
#include "platform/kvutils/Format.h"
#include "platform/kvutils/StringConversion.h"

#include <wx/thread.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <sys/file.h>
#include <unistd.h>

namespace ORV {

wxDEFINE_EVENT(EVT_ORV_LOG, LogEvent);

namespace {

// Each known level gives nine characters, which keeps the columns of the file aligned. An unknown
// level gives no field, so its line starts with the seconds.
const wchar_t* typeField(int level)
{
    switch (level) {
    case KVutils::BasicLogger::Info: return L"Info   | ";
    case KVutils::BasicLogger::Warning: return L"Warn   | ";
    case KVutils::BasicLogger::Error: return L"ERROR  | ";
    case KVutils::BasicLogger::Debug: return L"Debug  | ";
    case KVutils::BasicLogger::StdOut: return L"StdOut | ";
    default: return L"";
    }
}

bool endsInLineBreak(const std::wstring& text)
{
    return !text.empty() && (text.back() == L'\n' || text.back() == L'\r');
}

} // namespace

LogEvent::LogEvent(int level, std::wstring text)
    : wxCommandEvent(EVT_ORV_LOG, 0)
    , m_level(level)
    , m_text(std::move(text))
{
}

LogEvent::LogEvent(const LogEvent& other) = default;

OutputDebugStringStdErrRedirector::OutputDebugStringStdErrRedirector()
    : m_wideBuffer(std::make_unique<editlog::basic_editstreambuf<wchar_t, OutputDebugStringStdErrRedirector>>(*this))
    , m_narrowBuffer(std::make_unique<editlog::basic_editstreambuf<char, OutputDebugStringStdErrRedirector>>(*this))
{
    m_formerWideBuffer = std::wcerr.rdbuf(m_wideBuffer.get());
    m_formerNarrowBuffer = std::cerr.rdbuf(m_narrowBuffer.get());
}

OutputDebugStringStdErrRedirector::~OutputDebugStringStdErrRedirector()
{
    // Pending text is passed on while this object and its buffers still exist; only then do the
    // streams get their former buffers back.
    m_wideBuffer->pubsync();
    m_narrowBuffer->pubsync();
    std::wcerr.rdbuf(m_formerWideBuffer);
    std::cerr.rdbuf(m_formerNarrowBuffer);
}

void OutputDebugStringStdErrRedirector::addTextFromEditStream(const wchar_t* text)
{
    writeDebugOutput(text);
}

void OutputDebugStringStdErrRedirector::addTextFromEditStream(const char* text)
{
    writeDebugOutput(KVutils::stringToWstring(text));
}

Logger::Logger()
    : m_wideBuffer(std::make_unique<editlog::basic_editstreambuf<wchar_t, Logger>>(*this))
    , m_narrowBuffer(std::make_unique<editlog::basic_editstreambuf<char, Logger>>(*this))
{
    // From here on text sent to std::wcout and std::cout comes back as StdOut messages. m_options
    // is still 0, so nothing reaches the file or Lua until enableLogging is called.
    m_formerWideBuffer = std::wcout.rdbuf(m_wideBuffer.get());
    m_formerNarrowBuffer = std::cout.rdbuf(m_narrowBuffer.get());
    m_stdErrRedirector = std::make_unique<OutputDebugStringStdErrRedirector>();
    Bind(EVT_ORV_LOG, &Logger::onLogEvent, this);
}

Logger::~Logger()
{
    forgetManager(gORV.logger, this);
    m_stdErrRedirector.reset();
    // Text still waiting for its line end is logged before the streams go back, to the file
    // only: at exit the script managers that would handle the events may be gone already.
    m_options &= ~LogToEvents;
    m_wideBuffer->pubsync();
    std::wcout.rdbuf(m_formerWideBuffer);
    // Destroyed only after std::wcout has its former buffer back, so the stream never points at a
    // dead one.
    m_wideBuffer.reset();
    m_narrowBuffer->pubsync();
    std::cout.rdbuf(m_formerNarrowBuffer);
    m_narrowBuffer.reset();
    // Comes last because the syncs above can still write lines, or even open the file.
    closeExistingLogFile();
}

void Logger::setFilename(const wxString& path)
{
    m_filename = path;
    closeExistingLogFile();
}

void Logger::closeExistingLogFile()
{
    if (m_file == nullptr)
        return;
    std::fclose(m_file); // also releases the lock
    m_file = nullptr;
}

void Logger::log(int level, const char* text)
{
    if (text == nullptr)
        return;
    // 8-bit text on this platform is UTF-8; bytes that are not read as themselves.
    const std::wstring wide = KVutils::stringToWstring(text);
    log(level, wide.c_str());
}

void Logger::log(int level, const wchar_t* text)
{
    if (text == nullptr)
        return;
    const std::wstring copy(text);
    // Text without a line break goes on unchanged, even when empty: an empty Error clears
    // m_lastError in doLog but is not written.
    if (endsInLineBreak(copy))
        trimTrailingNewlinesAndLog(level, copy);
    else
        doLog(level, copy);
}

void Logger::log(int level, const std::wstring& text)
{
    trimTrailingNewlinesAndLog(level, text);
}

void Logger::logf(int level, const wchar_t* format, ...)
{
    if (format == nullptr)
        return;
    wchar_t buffer[1024];
    va_list args;
    va_start(args, format);
    KVutils::formatV(buffer, 1024, format, args);
    va_end(args);
    log(level, buffer);
}

void Logger::trimTrailingNewlinesAndLog(int level, const std::wstring& text)
{
    std::wstring copy = text;
    // "done\r\n\n" becomes "done", and text made only of line breaks is dropped. Breaks inside the
    // text stay.
    while (endsInLineBreak(copy))
        copy.pop_back();
    if (!copy.empty())
        doLog(level, copy);
}

void Logger::doLog(int level, const std::wstring& text)
{
    if (!wxThread::IsMain()) {
        fireLogEvent(level, text);
        return;
    }
    // Recorded before the suppression test, so getLastError also works while logging is
    // suppressed.
    if (level == Error)
        m_lastError = text;
    if (text.empty() || m_suppressed)
        return;
    if ((m_options & LogToFile) != 0)
        writeLogStringToFile(level, text);
    if ((m_options & LogToEvents) != 0)
        raiseLevelEvent(level, text);
}

void Logger::fireLogEvent(int level, const std::wstring& text)
{
    // The event is cloned into the pending queue, so the text outlives the calling thread's
    // string.
    AddPendingEvent(LogEvent(level, text));
}

void Logger::onLogEvent(LogEvent& event)
{
    doLog(event.getLevel(), event.getText());
}

void Logger::writeLogStringToFile(int level, const std::wstring& text)
{
    // The flag is cleared before the file is opened, because openLogFile may log a notice that
    // comes back through here and must not close the new file.
    if (m_reopen) {
        closeExistingLogFile();
        m_reopen = false;
    }
    const wchar_t* field = typeField(level);
    openLogFile();
    if (m_file == nullptr)
        return;
    // Whole seconds: a Warning "low disk" at 65432 ms is written as "Warn   | 00065 | low disk".
    const long seconds = processClockMilliseconds() / 1000;
    const std::wstring line = KVutils::formatString(L"%s%05i | %s\n", field, static_cast<int>(seconds), text.c_str());
    const std::string bytes = KVutils::wideToUtf8(line);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), m_file) == bytes.size();
    // Flushing every line keeps lines already logged out of the process's own buffer if it dies.
    if (std::fflush(m_file) == 0 && written) {
        m_writeFailed = false;
        return;
    }
    // The log cannot say that it lost a line, so standard error does, once until the
    // writes work again (a full disk would otherwise repeat it for every line).
    const int error = errno;
    // errno was copied first, since the calls from here on may overwrite it.
    std::clearerr(m_file);
    if (!m_writeFailed)
        std::fprintf(stderr, "Logger:: Cannot write the log file %s (%s): log lines are being lost\n",
                     KVutils::wideToUtf8(m_filename.ToStdWstring()).c_str(), std::strerror(error));
    m_writeFailed = true;
}

// Opens for writing and takes an exclusive lock, so a second process logging to the same
// name moves to a numbered one instead of writing into this file. The file is truncated
// only once the lock is held.
bool Logger::tryOpen(const wxString& path)
{
    const std::string name = KVutils::wideToUtf8(path.ToStdWstring());
    // O_CLOEXEC keeps the descriptor, and with it the lock, from being inherited by programs this
    // process starts.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // LOCK_NB makes a held lock fail at once instead of blocking the main thread.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return false;
    }
    // On success the stream owns the descriptor, so fclose closes both. The mode "w" does not
    // truncate in fdopen.
    m_file = ::fdopen(fd, "w");
    if (m_file == nullptr) {
        ::close(fd);
        return false;
    }
    setCrashReportLogFile(name);
    return true;
}

void Logger::openLogFile()
{
    if (m_file != nullptr || m_filename.empty())
        return;
    if (tryOpen(m_filename))
        return;
    // The number goes before the extension of the file name; a name without one gets it
    // at its end.
    const int slash = m_filename.Find(L'/', true);
    int dot = m_filename.Find(L'.', true);
    // A dot before the last slash belongs to a directory: "/tmp/app.log" becomes
    // "/tmp/app(1).log", but "/var/my.app/log" becomes "/var/my.app/log(1)".
    if (dot == wxNOT_FOUND || dot < slash)
        dot = static_cast<int>(m_filename.length());
    for (int n = 1; n <= 9; ++n) {
        const wxString candidate = m_filename.Left(static_cast<size_t>(dot))
            + wxString(KVutils::formatString(L"(%d)", n)) + m_filename.Mid(static_cast<size_t>(dot));
        if (!tryOpen(candidate))
            continue;
        // tryOpen has set m_file, so this nested message finds an open file and becomes its first
        // line. It must run before m_filename is replaced, as it reports the name that failed.
        logf(Info, L"Unable to open log file :%s", m_filename.wc_str());
        m_filename = candidate;
        return;
    }
    // Goes to the debug output, because logging it would lead straight back here. m_file stays
    // null, so the next message tries all the names again.
    writeDebugOutput(L"Unable to open log file :\n  '");
    writeDebugOutput(m_filename.ToStdWstring());
    writeDebugOutput(L"'\n");
}

} // namespace ORV
