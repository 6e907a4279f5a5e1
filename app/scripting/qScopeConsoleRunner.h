#pragma once

// What the console does with its script, apart from its window: compiling the text, running
// the compiled script once per decoded frame (or once per present agent), and turning the
// VM's prints and errors into output lines.

#include "app/scripting/sqp.h"

#include <cstddef>
#include <string>
#include <vector>

class qScopeData;
class qScopeSCUDVMData;

class qScopeConsoleRunner
{
public:
    /// Where the output lines go (the console's output list).
    class Output
    {
    public:
        virtual ~Output() = default;
        virtual void addOutputLine(const std::wstring& text, bool error) = 0;
    };

    /// Installs the print, error and compiler functions and the runtime error handler on the
    /// host's VM and becomes the runner they write through. Neither argument is owned.
    qScopeConsoleRunner(qScopeSCUDVMData* host, Output* output);
    ~qScopeConsoleRunner();
    qScopeConsoleRunner(const qScopeConsoleRunner&) = delete;
    qScopeConsoleRunner& operator=(const qScopeConsoleRunner&) = delete;

    /// Compiles the text as "CompiledBuffer"; on failure the compiled script is empty and
    /// the compiler's error is one output line.
    bool compile(const std::wstring& text);
    bool hasScript() const { return !m_script.isEmpty(); }
    void releaseScript() { m_script.release(); }

    /// Empties the host's line list, calls the script unless the text is under two
    /// characters or nothing compiled, and flushes the lines. In agent mode the script runs
    /// once per agent root with activeAgent set to it, each root name an output line first.
    /// A failing call ends only that call.
    void run(std::size_t textLength, bool agentMode, const std::vector<std::wstring>& agentRoots);

    qScopeSCUDVMData* host() const { return m_host; }
    /// The value-tree root names of the session's present agents, in slot order.
    static std::vector<std::wstring> presentAgentRoots(const qScopeData* session);

    /// One output line, formatted into 8192 characters (Windows printf meanings).
    void printLine(bool error, const wchar_t* format, ...);
    /// Set by the runtime error handler during a call.
    bool errorReported = false;

private:
    void call();

    qScopeSCUDVMData* m_host;
    Output* m_output;
    sqp::ObjectRef m_script;
};

/// The runner the VM's output functions write to: the most recently made one, null when
/// it is gone.
extern qScopeConsoleRunner* gConsoleRunner;
