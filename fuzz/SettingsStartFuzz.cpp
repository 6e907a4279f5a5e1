// The roaming settings file is read at every start of the host. Whatever bytes it holds, the
// start goes on: a file that does not load is set aside, the defaults are copied in its place,
// and the settings nodes exist with the user's file name kept for this run's saves.

#include "kvx2/src/Database.h"
#include "kvx2/src/HostApplication.h"

#include "platform/kvutils/BasicLogger.h"
#include "platform/kvutils/StringConversion.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

class QuietLogger : public KVutils::BasicLogger
{
public:
    using KVutils::BasicLogger::log;
    void log(int, const wchar_t*) override {}
};

const char* kDefaults = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<kvx format=\"1\" type=\"kvx\" generator=\"fuzz\">\n"
                        "  <node name=\"GlobalSettings\" type=\"GlobalRoamingSettingsNode\" module=\"kvx\">\n"
                        "    <a n=\"AngleUnits\" v=\"0\" c=\"Radians\" />\n"
                        "  </node>\n"
                        "</kvx>\n";

std::filesystem::path makeTree()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/settings-start-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        std::abort();
    const std::filesystem::path root(pattern);
    for (const char* folder : {"root", "resources/defaults/settings", "local", "roaming", "common"})
        std::filesystem::create_directories(root / folder);
    return root;
}

void write(const std::filesystem::path& file, const void* data, std::size_t size)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out)
        std::abort();
}

std::wstring folder(const std::filesystem::path& path)
{
    return KVutils::utf8ToWide(path.string()) + L"/";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QuietLogger logger;
    const std::filesystem::path tree = makeTree();
    write(tree / "resources/defaults/settings/DefaultRoamingUserSettings.xml", kDefaults, std::char_traits<char>::length(kDefaults));
    const std::filesystem::path user = tree / "roaming/RoamingUserSettings.xml";
    write(user, data, size);
    {
        auto host = std::make_unique<kvx::HostApplication>();
        kvx::String error;
        if (!host->init(L"qScope3", L"3.0.61.0", folder(tree / "root").c_str(), folder(tree / "resources").c_str(),
                        folder(tree / "root/scripts").c_str(), folder(tree / "local").c_str(), folder(tree / "roaming").c_str(),
                        folder(tree / "common").c_str(), false, &logger, nullptr, false, false, error))
            std::abort();
        host->init2();
        if (host->getGlobalRoamingSettingsNode() == nullptr)
            std::abort(); // the start must leave working settings whatever the file held
        if (host->getRoamingUserSettings()->getFilename() != KVutils::utf8ToWide(user.string()))
            std::abort(); // this run's settings still save under the user's name
        host->term();
    }
    std::error_code ignored;
    std::filesystem::remove_all(tree, ignored);
    return 0;
}
