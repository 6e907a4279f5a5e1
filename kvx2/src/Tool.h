#pragma once

// A tool: an interaction mode of a viewport, registered by name and id through a module and
// made on demand. The framework only creates tools and registers their settings.

#include "kvx2/src/SettingsProvider.h"

namespace kvx {

class KVX2_API Tool : public SettingsProvider
{
public:
    virtual unsigned getToolId() const = 0;
};

using CreateToolFunction = Tool* (*)();

/// What a module registered for one tool.
struct ToolInfo
{
    CreateToolFunction create = nullptr;
    unsigned id = 0;
    String name;
};

} // namespace kvx
