// Colour-scheme files come from the user's folder: any bytes must load or be refused
// cleanly, and whatever loads must read back through every colour query.

#include "framework/scripting/ColourDBLoader.h"
#include "framework/scripting/ColourManager.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static ORV::ColourManager* manager = [] {
        auto* made = new ORV::ColourManager();
        made->init();
        return made;
    }();
    ColourManagerData::ColourDB& database = *manager->getColourDatabase();
    ORV::ColourDBLoader loader(std::string(reinterpret_cast<const char*>(data), size), 0, nullptr, &database);
    if (loader.load(database)) {
        for (int i = 0; i < manager->getDisplayItemCount(); ++i) {
            const wxString group = manager->getDisplayItemGroupName(i), name = manager->getDisplayItemName(i);
            for (int s = -1; s <= manager->getColourSchemeCount(); ++s)
                (void)manager->getDisplayItemColour(manager->getColourSchemeName(s), group, name);
            manager->setActiveDisplayItemColour(group, name, wxColour(1, 2, 3));
        }
        for (int i = 0; i <= ORV::SWATCH_CUSTOM_COLOUR_COUNT; ++i)
            (void)manager->getSwatchCustomColour(i);
        manager->removeColourScheme(0);
        manager->init();
    }
    return 0;
}
