#include "app/capture/CapturePreferences.h"

#include <map>
#include <mutex>

namespace {

// Values written during this run, until the settings host stores them.
std::mutex lock;
std::map<std::wstring, int> written;

} // namespace

int readIntPreference(const wchar_t* key, int defaultValue)
{
    std::lock_guard<std::mutex> guard(lock);
    auto it = written.find(key);
    return it != written.end() ? it->second : defaultValue;
}

std::wstring readStringPreference(const wchar_t*, const wchar_t* defaultValue)
{
    return defaultValue;
}

void setPreference(int value)
{
    std::lock_guard<std::mutex> guard(lock);
    written[L"qScope-RingBufferSize"] = value;
}
