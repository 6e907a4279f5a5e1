// Writes the colour defaults file: the colour database as the built-in table rebuilds it,
// in the database library's format. tools/colour-defaults/generate.sh runs it.

#include "framework/scripting/ColourManager.h"

#include "platform/kvdatabase/XmlIO.h"
#include "platform/kvutils/FileStream.h"
#include "platform/kvutils/StringConversion.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <ColourSchemeDefault.xml>\n", argv[0]);
        return 2;
    }
    // No environment: no colour file is read, so the rebuild is the built-in table alone.
    ORV::ColourManager manager;
    manager.init();
    KVutils::FileOutputStream stream(KVutils::utf8ToWide(argv[1]), 0, 1, nullptr);
    db::SaverXML saver(stream, L"Colours", 1, 5);
    const bool saved = saver.save(*manager.getColourDatabase());
    saver.close();
    if (!stream.close() || !saved) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", argv[0], argv[1], stream.errorText().c_str());
        return 1;
    }
    return 0;
}
