/*
 * Carries log lines, status texts and main-frame requests to whatever receiver is registered at
 * the moment of the call. The log and the status bar each keep a function pointer with its context
 * under a mutex of their own, and call it with that mutex held, so a receiver must not use the
 * same channel again from inside the call. Shell requests go through an atomic pointer instead,
 * with a headless object standing in while it is null.
 */
#include "app/shell/qScopeNetLog.h"
#include "app/shell/qScopeShellServices.h"
#include "app/shell/qScopeStatusBar.h"

#include "platform/kvutils/Format.h"
#include "platform/kvutils/StringConversion.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

// Lines and texts are cut to this many characters, as the panels show them.
constexpr std::size_t lineLimit = 1024;

std::mutex netLogLock;
qScopeNetLog::Output netLogOutput = nullptr;
void* netLogContext = nullptr;

std::mutex statusLock;
qScopeStatusBar::Output statusOutput = nullptr;
void* statusContext = nullptr;

class HeadlessShell : public qScopeShellServices
{
public:
    void setMainFrameTitle(const std::wstring&) override {}
    void repaintMainFrame() override {}
    void addRecentFile(const std::wstring&) override {}
    void getSelectedSlice(int& start, int& end) override { start = end = 0; }
    void showMessage(const std::wstring& text, bool) override
    {
        std::fprintf(stderr, "%s\n", KVutils::wideToUtf8(text).c_str());
    }
    void beginBusy() override {}
    void endBusy() override {}
};

HeadlessShell headless;
// Not owned: whoever installs an object keeps it alive until another, or null, is installed.
std::atomic<qScopeShellServices*> installed{nullptr};

std::wstring formatLine(const wchar_t* format, va_list args)
{
    wchar_t buffer[lineLimit];
    const std::size_t length = KVutils::formatV(buffer, lineLimit, format, args);
    return std::wstring(buffer, length);
}

void setStatusField(int field, const wchar_t* format, va_list args)
{
    // Formatted and handed over under one lock, so texts of the read thread and of the UI
    // thread reach the status bar in the order they were set.
    std::lock_guard<std::mutex> lock(statusLock);
    // The text is formatted even when no output is set; only the hand-off is skipped.
    const std::wstring text = formatLine(format, args);
    if (statusOutput != nullptr)
        statusOutput(statusContext, field, text);
}

} // namespace

// Without an output the line goes to standard error and its level is lost.
void qScopeNetLog::print(int level, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::wstring line = formatLine(format, args);
    va_end(args);
    // One lock for formatting and hand-off keeps lines of several threads in order.
    std::lock_guard<std::mutex> lock(netLogLock);
    if (netLogOutput != nullptr)
        netLogOutput(netLogContext, level, line);
    else
        std::fprintf(stderr, "%s\n", KVutils::wideToUtf8(line).c_str());
}

// Function and context change together under the lock, so print never pairs one with the other's
// predecessor. Once this returns, no call to the old output is still running.
void qScopeNetLog::setOutput(Output output, void* context)
{
    std::lock_guard<std::mutex> lock(netLogLock);
    netLogOutput = output;
    netLogContext = context;
}

void qScopeStatusBar::setStatusText(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    setStatusField(0, format, args);
    va_end(args);
}

void qScopeStatusBar::setDecodeTimeText(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    setStatusField(1, format, args);
    va_end(args);
}

void qScopeStatusBar::setOutput(Output output, void* context)
{
    std::lock_guard<std::mutex> lock(statusLock);
    statusOutput = output;
    statusContext = context;
}

// The answer holds only for the moment of the call, as another thread may change the output right
// after.
bool qScopeStatusBar::exists()
{
    std::lock_guard<std::mutex> lock(statusLock);
    return statusOutput != nullptr;
}

qScopeShellServices& qScopeShellServices::get()
{
    // Acquire pairs with the release in install, so a thread that sees the pointer also sees the
    // object as it was built before.
    qScopeShellServices* services = installed.load(std::memory_order_acquire);
    return services != nullptr ? *services : headless;
}

void qScopeShellServices::install(qScopeShellServices* services)
{
    installed.store(services, std::memory_order_release);
}

bool qScopeShellServices::isInstalled()
{
    return installed.load(std::memory_order_acquire) != nullptr;
}

bool qScopeNetLog::hasOutput()
{
    std::lock_guard<std::mutex> lock(netLogLock);
    return netLogOutput != nullptr;
}
