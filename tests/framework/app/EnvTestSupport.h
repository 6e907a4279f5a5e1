#pragma once

// Builds an environment over a made-up executable path inside a test folder, and small
// file helpers the framework tests share.

#include "framework/app/BuildStampBlock.h"
#include "framework/app/EnvData.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace envtest {

inline std::string readFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

inline void touch(const std::filesystem::path& file)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file).put('\n');
}

inline wxString dir(const std::filesystem::path& folder)
{
    return wxString(folder.wstring()) + L"/";
}

// Arguments as wide texts, kept alive for the environment's lifetime.
struct Arguments
{
    explicit Arguments(std::vector<std::wstring> values)
        : texts(std::move(values))
    {
        for (std::wstring& text : texts)
            pointers.push_back(text.data());
    }
    std::vector<std::wstring> texts;
    std::vector<wchar_t*> pointers;
};

/// Outside a development tree the environment reads the test program's own stamp.
inline std::unique_ptr<ORV::EnvData> makeEnv(const std::filesystem::path& executable, void* stamp = buildStampBlock(),
    std::vector<std::wstring> arguments = {L"qScope3"}, int release = 61, int revision = 0,
    const wxString& special = wxString())
{
    Arguments args(std::move(arguments));
    return std::make_unique<ORV::EnvData>(stamp, L"qScope3", L"qScope", static_cast<int>(args.pointers.size()),
        args.pointers.data(), 3, 0, release, revision, special, L"halvern/apps/qScope3", L"Corvane", 1000,
        wxString(executable.wstring()));
}

} // namespace envtest
