// Writes the shipped default layouts: the "Default" layout through the program's own layout
// file writer, and the current-layout file naming it. tools/layout-defaults/generate.sh runs it.

#include "tools/layout-defaults/DefaultLayout.h"

#include "framework/app/LayoutManager.h"

#include "platform/kvutils/FileStream.h"
#include "platform/kvutils/StringConversion.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <defaults/layouts folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    auto layout = layoutdefaults::buildDefaultLayout();
    if (!ORV::LayoutManager::writeLayoutFile(*layout, KVutils::utf8ToWide(folder + "Default.xml"))) {
        std::fprintf(stderr, "%s: cannot write %sDefault.xml\n", argv[0], folder.c_str());
        return 1;
    }
    KVutils::FileOutputStream current(KVutils::utf8ToWide(folder + "CurrentLayout.txt"), 0, 1, nullptr);
    current.write(std::string("Default\n"));
    if (!current.close()) {
        std::fprintf(stderr, "%s: %s\n", argv[0], current.errorText().c_str());
        return 1;
    }
    return 0;
}
