#pragma once

// The host's description, handed to the plug-in manager and to every plug-in that asks
// whether it runs in this host.

#include <string>

namespace ORV::Application {

struct Spec
{
    std::wstring applicationName;
    std::wstring vendorName;
};

} // namespace ORV::Application
