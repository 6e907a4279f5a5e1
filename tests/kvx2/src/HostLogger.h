#pragma once

// The logger the tests hand a host. A GL error that the debug build's check logs fails the
// running test: the check takes the error off the GL, so without this a fault that an
// optimised build (which has no check) leaves pending would pass here unseen.

#include "tests/kvx2/src/RecordingLogger.h"

#include "platform/kvutils/StringConversion.h"

#include <gtest/gtest.h>

#include <string_view>

namespace kvxtest {

class HostLogger : public RecordingLogger
{
public:
    using RecordingLogger::log;
    void log(int level, const wchar_t* text) override
    {
        RecordingLogger::log(level, text);
        if (failOnGLErrors && level == Error && text != nullptr && std::wstring_view(text).starts_with(L"GL: "))
            ADD_FAILURE() << "GL error logged: " << KVutils::wideToUtf8(text);
    }
    /// Off for a test that raises a GL error on purpose.
    bool failOnGLErrors = true;
};

} // namespace kvxtest
