// The configuration store file is the user's to edit or damage: any content must load,
// and a write must read back and leave a file that loads to the same values.

#include "framework/app/ConfigStore.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp != nullptr ? tmp : "/tmp") + "/qscope-fuzz-config-" + std::to_string(getpid()) + ".cfg";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    ORV::ConfigStore store(path, "/nonexistent/machine.cfg");
    wxString text;
    long number = 0;
    double floating = 0;
    bool flag = false;
    for (const wchar_t* key : {L"a", L"MainFrame/pos/x", L"sessionID", L"/a/b"}) {
        store.GetEntryType(key);
        store.Read(key, &text);
        store.Read(key, &number);
        store.Read(key, &floating);
        store.Read(key, &flag);
    }
    wxString name;
    long index = 0;
    for (bool more = store.GetFirstGroup(name, index); more; more = store.GetNextGroup(name, index))
        store.HasGroup(name);
    store.GetNumberOfEntries(true);
    store.GetNumberOfGroups(true);
    if (store.Write(L"fuzz/key\twith\ttabs", wxString(L"line\nbreak\\"))) {
        ORV::ConfigStore reloaded(path, "/nonexistent/machine.cfg");
        wxString back;
        if (!reloaded.Read(L"fuzz/key\twith\ttabs", &back) || back != L"line\nbreak\\")
            std::abort();
    }
    std::remove(path.c_str());
    // A damaged input was kept aside by the first write: remove that too.
    const std::filesystem::path written(path);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(written.parent_path(), error))
        if (entry.path().filename().string().rfind(written.filename().string() + ".corrupt-", 0) == 0)
            std::filesystem::remove(entry.path(), error);
    return 0;
}
