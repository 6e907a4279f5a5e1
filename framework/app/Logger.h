#pragma once

// The framework's one logger. Each message goes to the log file (one line a message:
// type field, whole seconds since start, text), to the Lua level events, and, for errors,
// to the last-error text. Messages from other threads are handed to the main thread as
// posted LogEvents first. The logger also takes over the standard output streams (their
// text becomes StdOut messages) and sends the standard error streams to the debug output.

#include "framework/app/EditStreamBuf.h"
#include "framework/app/ORVCoreExport.h"
#include "platform/kvutils/BasicLogger.h"

#include <wx/event.h>
#include <wx/string.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace ORV {

class Logger;
class OutputDebugStringStdErrRedirector;

/// A message handed from another thread to the main thread.
class ORVCORE_API LogEvent : public wxCommandEvent
{
public:
    LogEvent(int level, std::wstring text);
    LogEvent(const LogEvent& other);

    wxEvent* Clone() const override { return new LogEvent(*this); }
    int getLevel() const { return m_level; }
    const std::wstring& getText() const { return m_text; }

private:
    int m_level;
    std::wstring m_text;
};

wxDECLARE_EXPORTED_EVENT(ORVCORE_API, EVT_ORV_LOG, LogEvent);

/// Sends the standard error streams to the debug output.
class ORVCORE_API OutputDebugStringStdErrRedirector
{
public:
    OutputDebugStringStdErrRedirector();
    virtual ~OutputDebugStringStdErrRedirector();
    OutputDebugStringStdErrRedirector(const OutputDebugStringStdErrRedirector&) = delete;
    OutputDebugStringStdErrRedirector& operator=(const OutputDebugStringStdErrRedirector&) = delete;

    void addTextFromEditStream(const wchar_t* text);
    void addTextFromEditStream(const char* text);

private:
    std::unique_ptr<editlog::basic_editstreambuf<wchar_t, OutputDebugStringStdErrRedirector>> m_wideBuffer;
    std::wstreambuf* m_formerWideBuffer = nullptr;
    std::unique_ptr<editlog::basic_editstreambuf<char, OutputDebugStringStdErrRedirector>> m_narrowBuffer;
    std::streambuf* m_formerNarrowBuffer = nullptr;
};

class ORVCORE_API Logger : public wxEvtHandler, public KVutils::BasicLogger
{
public:
    /// Bit set: LogToFile writes the file, LogToEvents raises the Lua level events.
    using LoggingOptions = std::uint32_t;
    static constexpr LoggingOptions LogToFile = 1;
    static constexpr LoggingOptions LogToEvents = 2;

    Logger();
    ~Logger() override;
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    /// Closes an open file; the next message written creates the new one.
    void setFilename(const wxString& path);
    /// The path in use (after a fallback, the numbered name actually opened).
    wxString getFilename() const { return m_filename; }
    void enableLogging(LoggingOptions options) { m_options = options; }
    LoggingOptions getLoggingOptions() const { return m_options; }
    /// The next message written recreates the file empty.
    void clearLog() { m_reopen = true; }
    /// Registers the logger's app functions and creates the level events.
    void registerWithScripting();
    const std::wstring& getLastError() const { return m_lastError; }
    void suppressLogging_l(bool suppress) { m_suppressed = suppress; }
    void closeExistingLogFile();

    // Any thread.
    void log(int level, const char* text) override;
    void log(int level, const wchar_t* text) override;
    void log(int level, const std::wstring& text) override;
    void logf(int level, const wchar_t* format, ...) override;
    void logc(const wchar_t* text) { log(Info, text); }
    void warningc(const wchar_t* text) { log(Warning, text); }
    void errorc(const wchar_t* text) { log(Error, text); }

    void addTextFromEditStream(const wchar_t* text) { log(StdOut, text); }
    void addTextFromEditStream(const char* text) { log(StdOut, text); }

private:
    void trimTrailingNewlinesAndLog(int level, const std::wstring& text);
    void doLog(int level, const std::wstring& text);
    void fireLogEvent(int level, const std::wstring& text);
    void onLogEvent(LogEvent& event);
    void writeLogStringToFile(int level, const std::wstring& text);
    void openLogFile();
    bool tryOpen(const wxString& path);
    void raiseLevelEvent(int level, const std::wstring& text);
    std::wstring luaGetLastError() { return m_lastError; }

    LoggingOptions m_options = 0;
    bool m_reopen = true;
    wxString m_filename;
    bool m_suppressed = false;
    std::wstring m_lastError;
    std::unique_ptr<editlog::basic_editstreambuf<wchar_t, Logger>> m_wideBuffer;
    std::wstreambuf* m_formerWideBuffer = nullptr;
    std::unique_ptr<editlog::basic_editstreambuf<char, Logger>> m_narrowBuffer;
    std::streambuf* m_formerNarrowBuffer = nullptr;
    std::unique_ptr<OutputDebugStringStdErrRedirector> m_stdErrRedirector;
    std::FILE* m_file = nullptr;
    bool m_writeFailed = false; // said on standard error; cleared by the next good write
};

} // namespace ORV
