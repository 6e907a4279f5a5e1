#pragma once

// A full disk for the span of a scope: every write of this process to a regular file past
// its first few bytes fails with EFBIG (the file-size limit, its signal ignored), as writes
// to a full file system fail. Pipes and terminals are not affected; StderrPipe captures
// standard error meanwhile.

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace testsupport {

class FullDisk
{
public:
    explicit FullDisk(rlim_t bytes = 4)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_savedHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FullDisk()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_savedHandler);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    rlimit m_saved{};
    void (*m_savedHandler)(int) = nullptr;
};

/// What the scope writes to standard error, through a pipe (the test framework's own capture
/// goes through a file, which a full disk would cut short). Holds up to the pipe's size.
class StderrPipe
{
public:
    StderrPipe()
    {
        std::fflush(stderr);
        if (pipe(m_pipe) == 0) {
            m_saved = dup(2);
            dup2(m_pipe[1], 2);
        }
    }
    ~StderrPipe() { text(); }
    StderrPipe(const StderrPipe&) = delete;
    StderrPipe& operator=(const StderrPipe&) = delete;

    /// Ends the capture (the first call) and returns what was written.
    const std::string& text()
    {
        if (m_saved >= 0) {
            std::fflush(stderr);
            dup2(m_saved, 2);
            close(m_saved);
            close(m_pipe[1]);
            m_saved = -1;
            char buffer[4096];
            for (ssize_t n; (n = read(m_pipe[0], buffer, sizeof buffer)) > 0;)
                m_text.append(buffer, std::size_t(n));
            close(m_pipe[0]);
        }
        return m_text;
    }

private:
    int m_pipe[2] = {-1, -1};
    int m_saved = -1;
    std::string m_text;
};

} // namespace testsupport
