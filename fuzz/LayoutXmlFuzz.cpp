// Layout files live in the user's folder, where anything may damage them: every input must
// load or be refused, a loaded layout must be walkable as the docking code walks it, and it
// must write and read back to the same text.

#include "framework/app/LayoutData.h"
#include "platform/kvdatabase/XmlIO.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void walk(const LayoutData::LayoutDB& layout)
{
    std::size_t characters = layout.auiPerspectiveString().get().size();
    for (std::size_t p = 0; p < layout.panes().size(); ++p) {
        const LayoutData::Pane& pane = layout.pane(p);
        characters += pane.getName().size() + std::size_t(pane.activeWindow().get() & 1);
        for (std::size_t w = 0; w < pane.windows().size(); ++w)
            characters += pane.window(w).displayName().get().size();
    }
    (void)characters;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    LayoutData::LayoutDB layout(L"Fuzzed");
    ORV::LayoutLoader loader(std::string(reinterpret_cast<const char*>(data), size), 0, nullptr, &layout);
    if (!loader.load(layout))
        return 0;
    walk(layout);
    const std::string written = db::SaverXML::toText(layout, L"Layouts", 5);
    LayoutData::LayoutDB reread(L"Fuzzed");
    ORV::LayoutLoader again(written, 0, nullptr, &reread);
    if (!again.load(reread))
        std::abort(); // our own output must load
    if (db::SaverXML::toText(reread, L"Layouts", 5) != written)
        std::abort();
    return 0;
}
