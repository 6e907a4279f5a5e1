#pragma once

// A window whose edit is only taken over when it loses the focus (a text field, a cell
// editor). Commands commit it first, so they act on what the user sees.

#include "platform/kvwidgets/KVWidgetsExport.h"

namespace kvui {

class KVWIDGETS_API FocusReliantWindow
{
public:
    virtual ~FocusReliantWindow();
    /// Takes over the pending edit now.
    virtual void commitFocusReliantChanges() = 0;
};

} // namespace kvui
