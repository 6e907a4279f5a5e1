/*
 * Writes text as UTF-8 to a duplicate of standard error taken at load time, so a later redirection
 * of descriptor 2 does not reach it.
 */
#include "framework/app/DebugOutput.h"

#include "platform/kvutils/StringConversion.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace ORV {

namespace {

int savedStandardError()
{
    static const int fd = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    return fd >= 0 ? fd : STDERR_FILENO;
}

// Forces the duplicate at library load; otherwise the first write would copy whatever descriptor 2
// had become.
[[maybe_unused]] const int savedAtLoad = savedStandardError();

} // namespace

void writeDebugOutput(std::wstring_view text)
{
    const std::string bytes = KVutils::wideToUtf8(text);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(savedStandardError(), bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        done += static_cast<std::size_t>(written);
    }
}

} // namespace ORV
