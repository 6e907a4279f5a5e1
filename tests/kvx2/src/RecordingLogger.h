#pragma once

// A logger that keeps every message for the tests to read.

#include "platform/kvutils/BasicLogger.h"

#include <string>
#include <utility>
#include <vector>

namespace kvxtest {

class RecordingLogger : public KVutils::BasicLogger
{
public:
    using KVutils::BasicLogger::log;
    void log(int level, const wchar_t* text) override { messages.push_back({level, text}); }
    bool has(const std::wstring& text) const
    {
        for (const auto& m : messages)
            if (m.second == text)
                return true;
        return false;
    }
    bool hasStart(const std::wstring& start) const
    {
        for (const auto& m : messages)
            if (m.second.rfind(start, 0) == 0)
                return true;
        return false;
    }
    std::vector<std::pair<int, std::wstring>> messages;
};

} // namespace kvxtest
