#pragma once

// An input device: its buttons, keys and pointer are reflection properties of the device,
// every change announced to its observers.

#include "platform/scenix/Reflection.h"

#include <string>

class HumanInterfaceDevice : public nvutil::Reflection
{
public:
    /// Number of further inputs a device may have beyond its keys.
    virtual unsigned extraCount() const = 0;
    virtual std::string extraLabel(unsigned index) const = 0;
    /// Number of rows of the device's key table.
    virtual unsigned keyCount() const = 0;
    /// The label of key row index (below keyCount).
    virtual std::string keyLabel(unsigned index) const = 0;
};
