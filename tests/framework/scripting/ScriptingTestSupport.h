#pragma once

#include "framework/app/Logger.h"
#include "framework/app/ORVglobals.h"
#include "framework/scripting/AutoCompleteManager.h"
#include "framework/scripting/ScriptManager.h"
#include "framework/scripting/ScriptServices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace scriptingtest {

/// The whole file as bytes (empty when it cannot be read).
std::string readFile(const std::filesystem::path& path);

/// Keeps every message with its level. A framework logger, so it can stand in the global record.
class RecordingLogger : public ORV::Logger
{
public:
    void log(int level, const char* text) override;
    void log(int level, const wchar_t* text) override;
    void log(int level, const std::wstring& text) override { log(level, text.c_str()); }
    void logf(int level, const wchar_t* format, ...) override;

    bool contains(int level, const std::wstring& part) const;
    std::vector<std::wstring> at(int level) const;

    std::vector<std::pair<int, std::wstring>> messages;
};

/// A manager set up as the host does: logger and auto-complete manager first, then Init.
class ScriptingTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /// Runs code and gives the first result through tostring (or "error: " and the message).
    std::wstring eval(const std::wstring& code);

    RecordingLogger logger;
    std::unique_ptr<ORV::AutoCompleteManager> autoComplete;
    std::unique_ptr<ORV::ScriptManager> manager;
    int exitLevel = -1000;
};

} // namespace scriptingtest
