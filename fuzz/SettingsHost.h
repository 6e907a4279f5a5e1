#pragma once

// The settings host the settings targets run under: made once per process, with one
// database per target.

#include "kvx2/src/Database.h"
#include "kvx2/src/HostApplication.h"
#include "kvx2/src/InternalUtilities.h"

#include <memory>

namespace fuzzsupport {

inline kvx::Settings& settingsDatabase(const wchar_t* name)
{
    static std::unique_ptr<kvx::HostApplication> host = [] {
        auto made = std::make_unique<kvx::HostApplication>();
        made->initCore(nullptr, L"fuzz");
        return made;
    }();
    static std::unique_ptr<kvx::Settings> database(kvx::InternalUtilities::createSettingsDatabase(name));
    return *database;
}

} // namespace fuzzsupport
