/*
 * Compiles console text into a Squirrel script, runs it on the host's VM and turns prints, compile
 * errors and runtime errors into output lines. The VM's callbacks receive no runner argument, so
 * they find it through gConsoleRunner, which the constructor sets. A successful compile must come
 * before run, which picks the active agent and then makes each script call. errorReported links
 * the runtime error handler to call, so that a failure is shown once.
 */
#include "app/scripting/qScopeConsoleRunner.h"

#include "app/capture/AgentRecord.h"
#include "app/capture/DebugLineList.h"
#include "app/capture/qScopeData.h"
#include "app/capture/qStore.h"
#include "app/scripting/qScopeSCUDVMData.h"
#include "platform/kvutils/Format.h"

#include <cstdarg>

qScopeConsoleRunner* gConsoleRunner = nullptr;

namespace {

// Counted in wchar_t. A script's print holds two such buffers on the stack at once, one in
// appendFormatted and one in printLine.
constexpr std::size_t kLineCharacters = 8192;
const wchar_t* const kSourceName = L"CompiledBuffer";

void appendFormatted(bool error, const SQChar* format, va_list args)
{
    // The VM keeps these callbacks after the runner is destroyed, so a late print is dropped here.
    if (gConsoleRunner == nullptr)
        return;
    wchar_t buffer[kLineCharacters];
    const std::size_t length = KVutils::formatV(buffer, kLineCharacters, format, args);
    // The text is already formatted; passing it through %s keeps a percent sign printed by the
    // script from being read as a conversion.
    gConsoleRunner->printLine(error, L"%s", std::wstring(buffer, length).c_str());
}

void printFunction(HSQUIRRELVM, const SQChar* format, ...)
{
    va_list args;
    va_start(args, format);
    appendFormatted(false, format, args);
    va_end(args);
}

void errorFunction(HSQUIRRELVM, const SQChar* format, ...)
{
    va_list args;
    va_start(args, format);
    appendFormatted(true, format, args);
    va_end(args);
}

void compilerError(HSQUIRRELVM, const SQChar* description, const SQChar* source, SQInteger line, SQInteger)
{
    if (gConsoleRunner != nullptr)
        gConsoleRunner->printLine(true, L"%s(%d) - error: %s", source ? source : L"", int(line),
                                  description ? description : L"");
}

// Called with (root, error): the line is where the error was raised, one level up.
SQInteger runtimeError(HSQUIRRELVM v)
{
    const SQChar* message = L"";
    // A script can throw any type: throw 5 still gives a line with its position, but with an empty
    // message.
    if (sq_gettop(v) < 2 || sq_gettype(v, 2) != OT_STRING || SQ_FAILED(sq_getstring(v, 2, &message)))
        message = L"";
    SQStackInfos info{};
    const bool located = SQ_SUCCEEDED(sq_stackinfos(v, 1, &info));
    if (gConsoleRunner != nullptr)
        gConsoleRunner->errorReported = true;
    if (gConsoleRunner != nullptr)
        gConsoleRunner->printLine(true, L"%s(%d) - error: %s", located && info.source ? info.source : L"",
                                  located ? int(info.line) : 0, message);
    return 0;
}

} // namespace

qScopeConsoleRunner::qScopeConsoleRunner(qScopeSCUDVMData* host, Output* output)
    : m_host(host), m_output(output)
{
    gConsoleRunner = this;
    if (m_host == nullptr)
        return;
    HSQUIRRELVM v = m_host->handle();
    sq_setprintfunc(v, printFunction, errorFunction);
    sq_setcompilererrorhandler(v, compilerError);
    // sq_seterrorhandler pops this closure, which leaves the VM's stack balanced.
    sq_newclosure(v, runtimeError, 0);
    sq_seterrorhandler(v);
}

qScopeConsoleRunner::~qScopeConsoleRunner()
{
    m_script.release();
    // A newer runner may have taken over the global, and it must stay connected.
    if (gConsoleRunner == this)
        gConsoleRunner = nullptr;
}

void qScopeConsoleRunner::printLine(bool error, const wchar_t* format, ...)
{
    wchar_t buffer[kLineCharacters];
    va_list args;
    va_start(args, format);
    const std::size_t length = KVutils::formatV(buffer, kLineCharacters, format, args);
    va_end(args);
    if (m_output != nullptr)
        m_output->addOutputLine(std::wstring(buffer, length), error);
}

bool qScopeConsoleRunner::compile(const std::wstring& text)
{
    // Dropped first, so a failed compile leaves nothing to run instead of the previous script.
    m_script.release();
    if (m_host == nullptr)
        return false;
    sqp::CompileOptions options;
    options.sourceName = kSourceName;
    options.raiseErrors = true;
    m_script = sqp::compileBuffer(m_host->handle(), text, options);
    return hasScript();
}

// Needs a host and a compiled script; run checks both.
void qScopeConsoleRunner::call()
{
    // Reset for each call, or one agent's error would hide the fallback message for the next.
    errorReported = false;
    sqp::Call scriptCall(m_script);
    // The host caches root lookups until endCall, which must therefore follow a failed call too.
    m_host->beginCall();
    const SQRESULT result = scriptCall.call(true);
    m_host->endCall();
    if (SQ_SUCCEEDED(result) || errorReported)
        return;
    // At the frame limit the VM has no room left to run the handler: the error is still shown.
    HSQUIRRELVM v = m_host->handle();
    sq_getlasterror(v);
    const SQChar* message = L"";
    if (sq_gettype(v, -1) != OT_STRING || SQ_FAILED(sq_getstring(v, -1, &message)))
        message = L"";
    printLine(true, L"%s(%d) - error: %s", kSourceName, 0, message);
    // Popped only after printing, because message points into the string on the stack.
    sq_pop(v, 1);
}

void qScopeConsoleRunner::run(std::size_t textLength, bool agentMode, const std::vector<std::wstring>& agentRoots)
{
    if (m_host == nullptr)
        return;
    DebugLineList* lines = m_host->lineList;
    if (lines != nullptr)
        lines->clear();
    if (textLength >= 2 && hasScript()) {
        if (agentMode) {
            // Roots "a" and "b" give the line a, the output of a's call, then b and its output;
            // the drawings of both collect in one line list.
            for (const std::wstring& root : agentRoots) {
                printLine(false, L"%s", root.c_str());
                m_host->setActiveAgent(root);
                call();
            }
        } else {
            // Clears the agent left by an earlier agent-mode run.
            m_host->setActiveAgent(L"");
            call();
        }
    }
    if (lines != nullptr)
        lines->flush(false);
}

std::vector<std::wstring> qScopeConsoleRunner::presentAgentRoots(const qScopeData* session)
{
    std::vector<std::wstring> names;
    if (session == nullptr)
        return names;
    // Empty slots and agents without a root are skipped, so a position in the result is not a slot
    // number.
    for (const AgentRecord* agent : session->agents)
        if (agent != nullptr && agent->root)
            names.emplace_back(agent->root->name());
    return names;
}
