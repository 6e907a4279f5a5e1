#pragma once

// The "Default" layout the program ships: the viewport in the centre, the agent control at
// the top, the session, environment and inspector each in a notebook of its own, and the
// network, log, watch, console, packet debugger and storage debugger as tabs below.

#include "framework/app/LayoutData.h"

#include <memory>
#include <string>
#include <vector>

namespace layoutdefaults {

/// The names the default layout places, in its panes' order.
const std::vector<std::wstring>& defaultWindowNames();

/// The default layout's database, as the program's saver writes it.
std::unique_ptr<LayoutData::LayoutDB> buildDefaultLayout();

} // namespace layoutdefaults
